/*
 * Writes a courier's profile, balance, payment history and statistics through the cache's static
 * calls and reads them back, going to preferences() directly where the stored text itself matters.
 * An OfflineEnv is built first in each test that touches the cache, and its user field decides
 * whose values the later calls see. Three readers give a result that tests false when there is
 * nothing usable, while the history reader gives an empty list. Missing and damaged data must
 * therefore look the same to a caller.
 */
#include "platform/preferences.h"
#include "services/repartidor/repartidor_perfil_cache_service.h"
#include "support/offline_env.h"
#include "support/test_app.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

using Cache = RepartidorPerfilCacheService;

class TestRepartidorPerfilCacheService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules("quenzar.*.info=false"); }

    void nothingStoredAnswersEmpty() {
        OfflineEnv env;
        QVERIFY(!Cache::getCachedPerfilData());
        QVERIFY(!Cache::getCachedSaldo());
        QVERIFY(!Cache::getCachedEstadisticas());
        QVERIFY(Cache::getCachedHistorialPagos().isEmpty());
    }

    void writesReadBackWhatWasGiven() {
        OfflineEnv env;
        // The empty strings and the null must come back as they went in: the whole object is
        // compared, so a writer that dropped blank fields would fail.
        const QJsonObject perfil{{"id", "u1"},     {"tenant_id", "t1"}, {"nombre", "Ana"},
                                 {"telefono", ""}, {"email", ""},       {"foto_perfil", QJsonValue::Null}};
        const QList<QJsonObject> historial{{{"id", "p2"}, {"monto", 12.5}, {"fecha_solicitud", "2026-03-02"}},
                                           {{"id", "p1"}, {"monto", 3}, {"fecha_solicitud", "2026-02-01"}}};
        const QJsonObject stats{{"ordenes_pendientes", 3},
                                {"ordenes_entregadas", 10},
                                {"cantidad_remesas_entregadas", 0},
                                {"total_ordenes_cobradas", 4},
                                {"total_dinero_remesas", 150.75}};
        Cache::cachePerfilData(perfil);
        // Zero is a balance like any other and must not read as nothing stored; the -1 default
        // further down tells a real 0.0 from a missing or non-numeric field.
        Cache::cacheSaldo(0.0, "CUP");
        Cache::cacheHistorialPagos(historial);
        Cache::cacheEstadisticas(stats);

        QCOMPARE(*Cache::getCachedPerfilData(), perfil);
        QCOMPARE(Cache::getCachedHistorialPagos(), historial);
        QCOMPARE(*Cache::getCachedEstadisticas(), stats);
        const QJsonObject saldo = *Cache::getCachedSaldo();
        // keys() lists names in alphabetical order, whatever the order of insertion, and the exact
        // match also rules out any extra field.
        QCOMPARE(saldo.keys(), (QStringList{"moneda", "saldo"}));
        QCOMPARE(saldo.value("saldo").toDouble(-1), 0.0);
        QCOMPARE(saldo.value("moneda").toString(), QString("CUP"));
        // Stored as JSON text under the named keys.
        QCOMPARE(QJsonDocument::fromJson(preferences().getString("cached_repartidor_saldo").toUtf8()).object(), saldo);

        Cache::cacheSaldo(250.5, "USD"); // a write replaces the whole value
        QCOMPARE(Cache::getCachedSaldo()->value("saldo").toDouble(), 250.5);
        QCOMPARE(Cache::getCachedSaldo()->value("moneda").toString(), QString("USD"));
    }

    void unreadableValuesAnswerEmpty_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("perfil not json") << "cached_repartidor_perfil"
                                         << "{nombre:";
        QTest::newRow("perfil a list") << "cached_repartidor_perfil"
                                       << "[1]";
        QTest::newRow("saldo empty text") << "cached_repartidor_saldo"
                                          << "";
        QTest::newRow("historial an object") << "cached_repartidor_historial_pagos"
                                             << "{\"id\":1}";
        // One element that is not an object spoils the whole list: the good {"id":1} before it is
        // not returned either.
        QTest::newRow("historial with a number") << "cached_repartidor_historial_pagos"
                                                 << "[{\"id\":1},2]";
        QTest::newRow("estadisticas a number") << "cached_repartidor_estadisticas"
                                               << "7";
    }
    void unreadableValuesAnswerEmpty() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        OfflineEnv env;
        // Only one key gets the raw text, past the cache's own writers; the other three stay
        // unset, so all four readers must answer empty in each row.
        preferences().setString(key, stored);
        QVERIFY(!Cache::getCachedPerfilData());
        QVERIFY(!Cache::getCachedSaldo());
        QVERIFY(!Cache::getCachedEstadisticas());
        QVERIFY(Cache::getCachedHistorialPagos().isEmpty());
    }

    void anotherCourierSeesNoneOfIt() {
        OfflineEnv env;
        env.user = "courier-a";
        Cache::cacheSaldo(80, "USD");
        Cache::cachePerfilData({{"nombre", "Ana"}});

        env.user = "courier-b";
        QVERIFY(!Cache::getCachedSaldo());
        QVERIFY(!Cache::getCachedPerfilData());
        Cache::cacheSaldo(5, "CUP");
        QCOMPARE(Cache::getCachedSaldo()->value("moneda").toString(), QString("CUP"));

        // Going back without writing again shows that B's 5 CUP did not replace A's 80 USD.
        env.user = "courier-a";
        QCOMPARE(Cache::getCachedSaldo()->value("saldo").toDouble(), 80.0);
        QCOMPARE(Cache::getCachedPerfilData()->value("nombre").toString(), QString("Ana"));
        env.user = "courier-b";
        QCOMPARE(Cache::getCachedSaldo()->value("saldo").toDouble(), 5.0);
        QVERIFY(!Cache::getCachedPerfilData());
    }
};

QUENZAR_TEST_MAIN(TestRepartidorPerfilCacheService)
#include "tst_repartidor_perfil_cache_service.moc"
