#include "services/repartidores_en_linea_service.h"
#include "support/test_app.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// The online rule at its edges: fixes of the last 120 s, the newest one at most 45 whole seconds old.
class TestRepartidoresEnLinea : public QObject {
    Q_OBJECT

    const QDateTime ahora = QDateTime(QDate(2026, 3, 2), QTime(12, 0, 0), Qt::UTC);

    static QJsonObject fix(const QString &id, const QDateTime &ubicacion, const QDateTime &creado = {}) {
        QJsonObject o{{"repartidor_id", id}};
        o.insert("ubicacion_timestamp", ubicacion.isValid() ? QJsonValue(ubicacion.toString(Qt::ISODateWithMs))
                                                            : QJsonValue(QJsonValue::Null));
        o.insert("created_at",
                 creado.isValid() ? QJsonValue(creado.toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null));
        return o;
    }

private Q_SLOTS:
    void ageOfTheNewestFix_data() {
        QTest::addColumn<qint64>("edadMs"); // how old the fix is; negative: in the future
        QTest::addColumn<bool>("enLinea");
        QTest::newRow("fresh") << qint64(0) << true;
        QTest::newRow("45.0 s") << qint64(45000) << true;
        QTest::newRow("45.9 s still counts") << qint64(45900) << true;
        QTest::newRow("46.0 s is offline") << qint64(46000) << false;
        QTest::newRow("90 s") << qint64(90000) << false;
        QTest::newRow("in the future") << qint64(-30000) << true;
    }

    void ageOfTheNewestFix() {
        QFETCH(qint64, edadMs);
        QFETCH(bool, enLinea);
        const QJsonArray usuarios{QJsonObject{{"id", "u1"}, {"nombre", "Beto"}}};
        const QJsonArray fixes{fix("u1", ahora.addMSecs(-edadMs))};
        const RepartidoresEnLinea r = RepartidoresEnLineaService::clasificar(usuarios, fixes, ahora);
        QCOMPARE(r.activos.size(), enLinea ? 1 : 0);
        QCOMPARE(r.offline.size(), enLinea ? 0 : 1);
    }

    // The newest counting fix is kept; a fix without a place time is judged by its storing time; fixes that do
    // not name a courier or a time, or whose time does not parse, are passed over.
    void whichFixCounts() {
        const QJsonArray usuarios{
            QJsonObject{{"id", "u1"}, {"nombre", "Beto"}}, QJsonObject{{"id", "u2"}, {"nombre", "Carla"}},
            QJsonObject{{"id", "u3"}, {"nombre", "Dora"}}, QJsonObject{{"id", 42}, {"nombre", "Numérico"}}};
        QJsonObject sinHora{{"repartidor_id", "u3"}, {"ubicacion_timestamp", "ayer"}, {"created_at", QJsonValue()}};
        const QJsonArray fixes{fix("u1", ahora.addSecs(-40)),
                               fix("u1", ahora.addSecs(-10)),
                               fix("u1", ahora.addSecs(-100)),
                               fix("u2", QDateTime(), ahora.addSecs(-20)),
                               sinHora,
                               QJsonObject{{"ubicacion_timestamp", ahora.toString(Qt::ISODate)}},
                               fix("42", ahora.addSecs(-1))};
        const RepartidoresEnLinea r = RepartidoresEnLineaService::clasificar(usuarios, fixes, ahora);
        QCOMPARE(r.activos.size(), 3);
        QCOMPARE(r.activos.at(0).nombre, QStringLiteral("Beto"));
        QCOMPARE(QDateTime::fromString(r.activos.at(0).ubicacionTimestamp, Qt::ISODateWithMs), ahora.addSecs(-10));
        QCOMPARE(r.activos.at(1).nombre, QStringLiteral("Carla"));
        QCOMPARE(r.activos.at(2).nombre, QStringLiteral("Numérico"));
        QCOMPARE(r.offline.size(), 1);
        QCOMPARE(r.offline.at(0).nombre, QStringLiteral("Dora"));
    }

    // Plain character order (upper case first), "Sin nombre" for a missing name, users without an id left out.
    void namesAndOrder() {
        const QJsonArray usuarios{QJsonObject{{"id", "a"}, {"nombre", "ana"}},
                                  QJsonObject{{"id", "b"}, {"nombre", "Beto"}},
                                  QJsonObject{{"id", "c"}, {"nombre", QJsonValue()}}, QJsonObject{{"nombre", "Sin id"}},
                                  QJsonObject{{"id", "d"}, {"nombre", "Ángel"}}};
        const RepartidoresEnLinea r = RepartidoresEnLineaService::clasificar(usuarios, {}, ahora);
        QStringList nombres;
        for (const RepartidorEnLinea &e : r.offline)
            nombres << e.nombre;
        QCOMPARE(nombres, QStringList({"Beto", "Sin nombre", "ana", "Ángel"}));
        QVERIFY(r.activos.isEmpty());
    }
};

QUENZAR_GUILESS_TEST_MAIN(TestRepartidoresEnLinea)
#include "tst_repartidores_en_linea.moc"
