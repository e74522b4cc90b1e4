/*
 * Checks how an order becomes the card that couriers and collectors see, with expected values
 * written out as literals. Each test builds an order and a context, passes both to
 * TarjetaOrdenes::describir with a fixed time, and compares fields of the returned TarjetaOrden or
 * the flat list from its textos(). The table tests vary state, role and branch pickup for the
 * action button, the status chip and the state colours. The plain tests change one order step by
 * step, so their later checks depend on the fields set earlier.
 */
#include "support/test_app.h"
#include "widgets/repartidor/tarjeta_orden.h"

#include <QTest>

namespace {
// Passed as the current time, so lateness depends on the dates in a test and not on the day it
// runs. The tests place their own dates around it: a day earlier is overdue, and 9 March lies two
// days ahead.
const QDateTime kAhora(QDate(2025, 3, 7), QTime(12, 0));

// Sets only what the tests share. The address, courier, delivery dates and payment stay unset on
// purpose, because several checks expect the fallback texts such as "No definida" and "Dirección
// no especificada".
Orden orden(const QString &estado) {
    Orden o;
    o.id = "o-1";
    o.numeroOrden = "Q-00017";
    o.estado = estado;
    o.emisor = "Luis Gómez";
    o.receptor = "Rosa Díaz";
    o.fechaCreacion = kAhora;
    return o;
}
} // namespace

class TestTarjetaOrden : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The same state can call for different actions by role: "ATRASADO" gives a collector "En
    // Camino" but a courier "Iniciar Reparto". The branch flag matters too: a courier's "EN
    // REPARTO" ends in "Marcar Entregado" normally and in "Listo para recoger" for a branch
    // pickup.
    void accion_data() {
        QTest::addColumn<bool>("recolector");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("sucursal");
        QTest::addColumn<QString>("texto"); // "" = no control; "aviso" = the grey notice
        QTest::newRow("collector to pick up") << true << "POR RECOGER" << false << "En Camino";
        QTest::newRow("collector on the way") << true << "EN CAMINO" << false << "Marcar Recogido";
        // Marked late by the orders table before he set out: still his to fetch, as a courier's late shipment.
        QTest::newRow("collector late pickup") << true << "ATRASADO" << false << "En Camino";
        QTest::newRow("collector in transit") << true << "EN TRANSITO" << false << "";
        QTest::newRow("collector out for delivery") << true << "EN REPARTO" << false << "";
        QTest::newRow("collector picked up") << true << "RECOGIDO" << false << "";
        QTest::newRow("collector not sent") << true << "POR ENVIAR" << false << "";
        QTest::newRow("collector cancelled") << true << "CANCELADA" << false << "";
        QTest::newRow("collector delivered keeps a control slot") << true << "ENTREGADO" << false << "";
        QTest::newRow("courier not sent") << false << "POR ENVIAR" << false << "aviso";
        QTest::newRow("courier in transit") << false << "EN TRANSITO" << false << "Iniciar Reparto";
        QTest::newRow("courier late") << false << "ATRASADO" << false << "Iniciar Reparto";
        QTest::newRow("courier out, branch pickup") << false << "EN REPARTO" << true << "Listo para recoger";
        QTest::newRow("courier out") << false << "EN REPARTO" << false << "Marcar Entregado";
        QTest::newRow("courier at the branch") << false << "LISTO PARA RECOGER" << true << "Marcar Entregado";
        QTest::newRow("courier delivered") << false << "ENTREGADO" << false << "";
        QTest::newRow("courier cancelled") << false << "CANCELADA" << false << "";
        QTest::newRow("courier picked up") << false << "RECOGIDO" << false << "";
        QTest::newRow("courier to pick up") << false << "POR RECOGER" << false << "";
        QTest::newRow("courier on the way") << false << "EN CAMINO" << false << "";
    }
    // Turns the expected text back into three kinds of check: no action, the notice, or a button.
    // For a button the enumerator is not named in the table; textoAccion must translate it to the
    // label, and the card's own texts must carry that same label.
    void accion() {
        QFETCH(bool, recolector);
        QFETCH(QString, estado);
        QFETCH(bool, sucursal);
        QFETCH(QString, texto);
        Orden o = orden(estado);
        o.recogerEnSucursal = sucursal;
        ContextoTarjeta c;
        c.esRecolector = recolector;
        const TarjetaOrden t = TarjetaOrdenes::describir(o, c, kAhora);
        // Only the enumerator is compared here, since there is no label to look for among the
        // texts.
        if (texto.isEmpty()) {
            QCOMPARE(t.accion, AccionTarjeta::Ninguna);
        } else if (texto == "aviso") {
            QCOMPARE(t.accion, AccionTarjeta::AvisoPorEnviar);
            QVERIFY(t.textos().contains(
                "Orden esperando para ser recolectada por repartidor asignado cuando arriba a Cuba"));
        } else {
            QCOMPARE(TarjetaOrdenes::textoAccion(t.accion), texto);
            QVERIFY(t.textos().contains(texto));
        }
    }

    // Every row gets the same overdue date, so the chip differs only through state and role. A
    // delivered order keeps its own state as the chip, while a collector's "RECOGIDO" is still
    // open to being late.
    void chipVencido_data() {
        QTest::addColumn<bool>("recolector");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("chip");
        QTest::newRow("late delivery") << false << "EN REPARTO"
                                       << "ATRASADO";
        QTest::newRow("delivered is never late") << false << "ENTREGADO"
                                                 << "ENTREGADO";
        QTest::newRow("a collector's picked-up order") << true << "RECOGIDO"
                                                       << "ATRASADO";
    }
    void chipVencido() {
        QFETCH(bool, recolector);
        QFETCH(QString, estado);
        QFETCH(QString, chip);
        Orden o = orden(estado);
        // The estimate falls at noon on 6 March against a current time of noon on 7 March, so it
        // is a full day past. This is the estimated date; the pickup order in textos() sets
        // fechaEntrega instead.
        o.fechaEstimadaEntrega = kAhora.addDays(-1);
        ContextoTarjeta c;
        c.esRecolector = recolector;
        const TarjetaOrden t = TarjetaOrdenes::describir(o, c, kAhora);
        QCOMPARE(t.chipTexto, chip);
        // Colour and date style are checked just for rows that expect the late chip; the delivered
        // row is judged by its chip text alone.
        if (chip == "ATRASADO") {
            QCOMPARE(t.chipColor, QColor("#DC2626"));
            QCOMPARE(t.estiloFecha, TarjetaOrden::EstiloFecha::Vencida);
        }
    }

    void coloresDeEstado_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("color");
        QTest::newRow("delivered") << "ENTREGADO"
                                   << "#4caf50";
        QTest::newRow("picked up") << "RECOGIDO"
                                   << "#4caf50";
        QTest::newRow("at the branch") << "LISTO PARA RECOGER"
                                       << "#ff9800";
        QTest::newRow("out") << "EN REPARTO"
                             << "#ff9800";
        QTest::newRow("on the way") << "EN CAMINO"
                                    << "#ff9800";
        QTest::newRow("in transit") << "EN TRANSITO"
                                    << "#2196f3";
        QTest::newRow("not sent") << "POR ENVIAR"
                                  << "#9e9e9e";
        QTest::newRow("cancelled") << "CANCELADA"
                                   << "#9e9e9e";
        // A state outside the known set must still get a colour, the same grey as unsent and
        // cancelled orders.
        QTest::newRow("anything else") << "RARO"
                                       << "#9e9e9e";
    }
    void coloresDeEstado() {
        QFETCH(QString, estado);
        QFETCH(QString, color);
        // QColor::name() returns lower-case "#rrggbb", so the expected colours in the table have
        // to be lower case as well.
        QCOMPARE(TarjetaOrdenes::colorEstado(estado).name(), color);
    }

    // Looks for whole lines in the flat text list, so a changed label, space or accent fails as
    // surely as a wrong value. The amount 12.5 with currency "CUP" must read "$ 12.50 CUP", padded
    // to two decimals.
    void textos() {
        Orden o = orden("EN REPARTO");
        o.requierePago = true;
        o.montoCobrar = Money::fromDouble(12.5);
        o.moneda = "CUP";
        o.cantidadBultos = 3;
        ContextoTarjeta c;
        const QStringList t = TarjetaOrdenes::describir(o, c, kAhora).textos();
        QVERIFY(t.contains("#Q-00017"));
        QVERIFY(t.contains("Cobrar: $ 12.50 CUP"));
        QVERIFY(t.contains("De: Luis Gómez"));
        QVERIFY(t.contains("Para: Rosa Díaz"));
        QVERIFY(t.contains("Dirección: Dirección no especificada"));
        QVERIFY(t.contains("Bultos: 3"));
        // No delivery date was set on this order, so the deadline line falls back to "No definida"
        // instead of disappearing.
        QVERIFY(t.contains("Entregar orden a más tardar No definida"));
        QVERIFY(!t.contains("URGENTE"));

        // The pickup type rewords the card: the sender appears as "Cliente" instead of "De", and
        // the deadline says "Recoger" instead of "Entregar".
        Orden recogida = orden("POR ENVIAR");
        recogida.tipoOrden = "RECOGIDA";
        recogida.telefonoDestinatario = "+5355555555";
        // Expected as "9/3/2025": day first, no leading zeros and no time of day.
        recogida.fechaEntrega = QDateTime(QDate(2025, 3, 9), QTime(10, 0));
        const QStringList r = TarjetaOrdenes::describir(recogida, c, kAhora).textos();
        QVERIFY(r.contains("ORDEN DE RECOGIDA"));
        QVERIFY(r.contains("Cliente: Luis Gómez"));
        QVERIFY(r.contains("Teléfono: +5355555555"));
        QVERIFY(r.contains("Recoger orden a más tardar 9/3/2025"));
        // A pickup order waiting to be sent has no lock notice.
        QVERIFY(!r.contains("Orden bloqueada: Aún procesándose en la agencia, esperando ser enviada a Cuba"));
        // The counterpart of the check above: the same state without the pickup type does show the
        // notice, which proves that the type is what removes it.
        QVERIFY(TarjetaOrdenes::describir(orden("POR ENVIAR"), c, kAhora)
                    .textos()
                    .contains("Orden bloqueada: Aún procesándose en la agencia, esperando ser enviada a Cuba"));
    }

    // One order and one context are reused throughout, so each step inherits the flags and names
    // set before it.
    void propiedadYSucursal() {
        ContextoTarjeta c;
        c.esRepartidorMaster = true;
        c.nombreRepartidor = "Ana Pérez";
        Orden o = orden("EN REPARTO");
        o.repartidor = "Ana Pérez";
        // The value_or("") turns a missing ownership line into an ordinary mismatch instead of
        // reading an empty optional.
        QCOMPARE(TarjetaOrdenes::describir(o, c, kAhora).propiedad.value_or(""), QStringLiteral("MI ORDEN"));
        // Only the letter case changes, and the order no longer counts as the courier's own: names
        // are compared exactly, and the label repeats the name as stored.
        o.repartidor = "ana pérez";
        QCOMPARE(TarjetaOrdenes::describir(o, c, kAhora).propiedad.value_or(""),
                 QStringLiteral("Asignada a: ana pérez"));
        // Without the master role there is no ownership line at all, even though the order still
        // has a courier.
        c.esRepartidorMaster = false;
        QVERIFY(!TarjetaOrdenes::describir(o, c, kAhora).propiedad);

        // A branch pickup whose branch came with the load shows the branch box; without it the plain address.
        o.recogerEnSucursal = true;
        // The date line already speaks of the branch because it follows the order's flag, while
        // the branch box also needs an entry in c.sucursales.
        TarjetaOrden sin = TarjetaOrdenes::describir(o, c, kAhora);
        QVERIFY(!sin.conSucursal);
        QVERIFY(sin.textos().contains("Dirección: Dirección no especificada"));
        QCOMPARE(sin.fechaTexto, QStringLiteral("Entregar en Sucursal"));
        // The entry is keyed by the order's id, "o-1", not by an id of the branch. Its null name
        // must become "Sin nombre", and street and province are joined into "Calle 1, Holguín".
        c.sucursales.insert(o.id, QJsonObject{{"nombre", QJsonValue::Null},
                                              {"direccion", "Calle 1"},
                                              {"provincia", "Holguín"},
                                              {"es_principal", true}});
        const QStringList con = TarjetaOrdenes::describir(o, c, kAhora).textos();
        QVERIFY(con.contains("Recogida en Sucursal"));
        QVERIFY(con.contains("Sucursal: Sin nombre"));
        QVERIFY(con.contains("Dirección: Calle 1, Holguín"));
        QVERIFY(con.contains("Sucursal Principal"));
    }
};

// The Q_OBJECT class is defined in this .cpp, so moc's output has to be included after it;
// otherwise its meta-object would be missing at link time.
QUENZAR_GUILESS_TEST_MAIN(TestTarjetaOrden)
#include "tst_tarjeta_orden.moc"
