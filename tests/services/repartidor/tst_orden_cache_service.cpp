/*
 * Checks the courier's stored order list by writing it, reading it back, looking orders up by id
 * and updating them one at a time. Each test opens its own OfflineEnv before touching the cache,
 * and the cache itself is reached through static calls, so the preferences behind them are the
 * state that a test's steps share. Some tests write or read those preferences directly, to plant
 * damaged text or to see the time stamp. Where the stamp matters, a FakeClock created before the
 * first write fixes it.
 */
#include "platform/preferences.h"
#include "services/repartidor/orden_cache_service.h"
#include "support/fake_clock.h"
#include "support/offline_env.h"
#include "support/test_app.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

namespace {

// The number is derived from the id, so orden("9") is "N-9", and the creation date is fixed, so
// two orders built from the same arguments are alike.
Orden orden(const QString &id, const QString &estado = "EN REPARTO") {
    Orden o;
    o.id = id;
    o.numeroOrden = "N-" + id;
    o.estado = estado;
    o.fechaCreacion = QDateTime(QDate(2026, 3, 1), QTime(8, 30));
    return o;
}

// An order with every field set, dates in both time specs included.
Orden fullOrden() {
    Orden o = orden("full-1", "ENTREGADO");
    o.emisor = "Emisor Uno";
    o.receptor = "Receptor Uno";
    o.descripcion = "Caja";
    o.direccionDestino = "Calle 1 #2";
    o.telefonoDestinatario = "+5355551234";
    o.provinciaDestino = "Holguín";
    o.ciudadDestino = "Holguín";
    o.municipioDestino = "Banes";
    o.consejoPopularBatey = "Batey 3";
    o.peso = 2.5;
    o.largo = 10;
    o.ancho = 20;
    o.alto = 30.25;
    // The 123 milliseconds make the equality check fail if storing the order drops fractions of a
    // second.
    o.fechaEntrega = QDateTime(QDate(2026, 3, 2), QTime(14, 5, 7, 123));
    o.fechaEstimadaEntrega = QDateTime(QDate(2026, 3, 4), QTime(0, 0), Qt::UTC);
    o.notas = "Frágil";
    o.repartidor = "Pedro";
    o.entregadoPor = "Pedro";
    o.esUrgente = true;
    o.fotoEntrega = "https://x/storage/v1/object/public/fotos-perfil/entrega_full-1_1.jpg";
    o.creadoPorNombre = "Empresa";
    o.creadoPorEmail = "e@x.com";
    o.cantidadBultos = 3;
    o.requierePago = true;
    // Money is built from whole cents: 2550 is 25.50.
    o.montoCobrar = Money::fromCents(2550);
    o.moneda = "USD";
    o.precioTotalEnvio = Money::fromCents(1999);
    o.monedaPrecioTotalEnvio = "CUP";
    o.pagado = true;
    o.fechaPago = QDateTime(QDate(2026, 3, 2), QTime(15, 0));
    o.notasPago = "Pagó en efectivo";
    o.pagada = true;
    o.tieneRemesa = true;
    o.cantidadRemesa = Money::fromCents(10000);
    o.requiereFirma = true;
    o.firmaUrl = "https://x/storage/v1/object/public/firmas/firma_full-1_1.png";
    o.itemsAdicionales = QList<QJsonObject>{
        {{"nombre", "Extra"}, {"tipo", "LB"}, {"precio_por_libra", 2}, {"peso", 1.5}, {"precio_fijo", 0}}};
    o.tenantId = "tenant-1";
    o.tipoOrden = "ENVIO";
    o.recogerEnSucursal = true;
    o.sucursalId = "suc-1";
    return o;
}

// Keeps the order of the list, so comparing the result checks positions as well as content.
QStringList ids(const QList<Orden> &orders) {
    QStringList out;
    for (const Orden &o : orders)
        out << o.id;
    return out;
}

} // namespace

class TestOrdenCacheService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules("quenzar.*.info=false"); }

    void emptyCacheAnswersNothing_data() {
        // The optional tells a key that was not written from one that holds an empty text.
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("empty text") << std::optional<QString>("");
        QTest::newRow("not json") << std::optional<QString>("[{\"id\":");
        QTest::newRow("not a list") << std::optional<QString>("{\"id\":\"1\"}");
        // The first element is a readable order with id "1", yet the lookup of "1" must fail: one
        // bad element discards the whole list.
        QTest::newRow("an element not an order") << std::optional<QString>("[{\"id\":\"1\"},\"2\"]");
        // 1.5 is valid JSON but no whole count of packages, so the second order cannot be read and
        // takes the first down with it.
        QTest::newRow("an unreadable order")
            << std::optional<QString>("[{\"id\":\"1\"},{\"id\":\"2\",\"cantidad_bultos\":1.5}]");
    }
    void emptyCacheAnswersNothing() {
        QFETCH(std::optional<QString>, stored);
        OfflineEnv env;
        if (stored)
            preferences().setString("cached_orders", *stored);
        QVERIFY(OrdenCacheService::getCachedOrders().isEmpty());
        QVERIFY(!OrdenCacheService::getCachedOrderById("1"));

        // The next update leaves a list holding only the updated order.
        OrdenCacheService::updateCachedOrder(orden("9"));
        QCOMPARE(ids(OrdenCacheService::getCachedOrders()), QStringList{"9"});
    }

    void cachedOrdersComeBackEqualInEveryField() {
        OfflineEnv env;
        FakeClock clock;
        const QList<Orden> orders{fullOrden(), orden("b", "POR ENVIAR"), orden("a")};
        OrdenCacheService::cacheOrders(orders);
        const QList<Orden> back = OrdenCacheService::getCachedOrders();
        QCOMPARE(back.size(), 3);
        // Comes back in the order stored; sorting by id would give a, b, full-1.
        QCOMPARE(ids(back), (QStringList{"full-1", "b", "a"}));
        QVERIFY(back[0] == orders[0]);
        // QDateTime equality compares moments, not how they are expressed, so the time specs need
        // checks of their own.
        QCOMPARE(back[0].fechaEstimadaEntrega->timeSpec(), Qt::UTC);
        QCOMPARE(back[0].fechaEntrega->timeSpec(), Qt::LocalTime);
        QCOMPARE(preferences().getString("last_sync_timestamp"), QString("2026-03-02T09:00:00.000"));
        QVERIFY(OrdenCacheService::getCachedOrderById("full-1").value() == orders[0]);
        QVERIFY(!OrdenCacheService::getCachedOrderById("zzz"));
    }

    void updateAppendsThenReplacesInPlace() {
        OfflineEnv env;
        FakeClock clock;
        OrdenCacheService::cacheOrders({orden("a"), orden("b")});
        // Moves the clock between the two writes, so 09:05 below can only come from the update and
        // not from cacheOrders at 09:00.
        clock.advance(std::chrono::minutes(5));
        OrdenCacheService::updateCachedOrder(orden("c", "POR ENVIAR"));
        QCOMPARE(ids(OrdenCacheService::getCachedOrders()), (QStringList{"a", "b", "c"}));
        QCOMPARE(preferences().getString("last_sync_timestamp"), QString("2026-03-02T09:05:00.000"));

        Orden delivered = orden("b", "ENTREGADO");
        delivered.entregadoPor = "Pedro";
        // The id "b" is already at index 1, so the new version takes that place and the neighbours
        // keep theirs.
        OrdenCacheService::updateCachedOrder(delivered);
        const QList<Orden> back = OrdenCacheService::getCachedOrders();
        QCOMPARE(ids(back), (QStringList{"a", "b", "c"}));
        QCOMPARE(back[1].estado, QString("ENTREGADO"));
        QCOMPARE(back[1].entregadoPor, std::optional<QString>("Pedro"));
        QCOMPARE(back[2].estado, QString("POR ENVIAR"));
    }

    void anotherCourierSeesNoneOfIt() {
        OfflineEnv env;
        env.user = "courier-a";
        OrdenCacheService::cacheOrders({orden("a1"), orden("a2")});
        // Nothing is cleared on the switch: the stored list has to belong to the user who wrote
        // it.
        env.user = "courier-b";
        QVERIFY(OrdenCacheService::getCachedOrders().isEmpty());
        QVERIFY(!OrdenCacheService::getCachedOrderById("a1"));
        OrdenCacheService::updateCachedOrder(orden("b1"));
        QCOMPARE(ids(OrdenCacheService::getCachedOrders()), QStringList{"b1"});
        // The first courier's list must survive both the reads and the update made under the
        // second one.
        env.user = "courier-a";
        QCOMPARE(ids(OrdenCacheService::getCachedOrders()), (QStringList{"a1", "a2"}));
    }
};

// The test class is declared in this source, so moc's output is included here, after the class,
// rather than built from a header.
QUENZAR_TEST_MAIN(TestOrdenCacheService)
#include "tst_orden_cache_service.moc"
