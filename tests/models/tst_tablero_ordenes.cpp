/*
 * Checks how the order board narrows, sorts and words its list. The tests build small lists of
 * orders, run them through the static functions of TableroOrdenes and compare the ids that come
 * back, in sequence, so both membership and order count. Criteria and priorities travel as plain
 * structs, and the current time is passed in as an argument. The remaining tests cover the
 * priority row read from JSON and the texts for dates, addresses and counters.
 */
#include "models/tablero_ordenes.h"
#include "support/test_app.h"

#include <QTest>

namespace {

// Every call here that needs the current time gets this constant, so ages and overdue estimates
// come out the same on any day.
const QDateTime kAhora(QDate(2025, 3, 7), QTime(12, 0));

// Builds an order whose age is given in hours before kAhora; a negative value puts its creation in
// the future. The id doubles as the order number until a test overwrites it, and the estimated
// delivery is left unset.
Orden orden(const QString &id, const QString &estado, qint64 horas = 0, bool urgente = false) {
    Orden o;
    o.id = id;
    o.numeroOrden = id;
    o.estado = estado;
    o.esUrgente = urgente;
    o.fechaCreacion = kAhora.addSecs(-horas * 3600);
    return o;
}

QStringList ids(const QList<Orden> &ordenes) {
    QStringList out;
    for (const Orden &o : ordenes)
        out << o.id;
    return out;
}

} // namespace

class TestTableroOrdenes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The same chip means different things by role. For a courier, ACTIVAS drops delivered and
    // cancelled orders; for a collector it drops picked-up and cancelled ones, so the delivered b
    // and j stay. ATRASADAS takes d for its state and i for its passed estimate, but not j, which
    // is just as overdue yet already delivered.
    void filtroEstado_data() {
        QTest::addColumn<bool>("recolector");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QStringList>("esperados");
        // a EN REPARTO, b ENTREGADO, c CANCELADA, d ATRASADO, e POR RECOGER, f EN CAMINO, g RECOGIDO,
        // h EN TRANSITO urgent, i EN REPARTO past its estimate, j ENTREGADO past its estimate
        QTest::newRow("courier active") << false << "ACTIVAS" << QStringList{"a", "d", "e", "f", "g", "h", "i"};
        QTest::newRow("courier delivered") << false << "ENTREGADAS" << QStringList{"b", "j"};
        QTest::newRow("courier urgent") << false << "URGENTES" << QStringList{"h"};
        QTest::newRow("courier late") << false << "ATRASADAS" << QStringList{"d", "i"};
        QTest::newRow("collector active") << true << "ACTIVAS" << QStringList{"a", "b", "d", "e", "f", "h", "i", "j"};
        QTest::newRow("collector to pick up") << true << "POR RECOGER" << QStringList{"e"};
        QTest::newRow("collector on the way") << true << "EN CAMINO" << QStringList{"f"};
        QTest::newRow("collector picked up") << true << "RECOGIDO" << QStringList{"g"};
        // A chip that the role doesn't know filters nothing, so all ten orders come back, the
        // cancelled one included. The last row shows the same for a courier.
        QTest::newRow("collector with a courier chip")
            << true << "URGENTES" << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
        QTest::newRow("unknown chip") << false << "OTRO"
                                      << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    }
    void filtroEstado() {
        QFETCH(bool, recolector);
        QFETCH(QString, filtro);
        QFETCH(QStringList, esperados);
        QList<Orden> ordenes{orden("a", "EN REPARTO"),  orden("b", "ENTREGADO"),
                             orden("c", "CANCELADA"),   orden("d", "ATRASADO"),
                             orden("e", "POR RECOGER"), orden("f", "EN CAMINO"),
                             orden("g", "RECOGIDO"),    orden("h", "EN TRANSITO", 0, true),
                             orden("i", "EN REPARTO"),  orden("j", "ENTREGADO")};
        // Positions 8 and 9 are orders i and j, so the list above can't be reordered without
        // changing these indices. One minute past the estimate is enough to make i late.
        ordenes[8].fechaEstimadaEntrega = kAhora.addSecs(-60);
        ordenes[9].fechaEstimadaEntrega = kAhora.addDays(-3);
        CriteriosTablero c;
        c.filtroEstado = filtro;
        c.esRecolector = recolector;
        QCOMPARE(ids(TableroOrdenes::filtrar(ordenes, c, kAhora)), esperados);
    }

    // Covers the courier chip and the search text, which both narrow the list. MÍAS works only for
    // a master courier and compares names with exact case, so "ana pérez" on order 2 is not a
    // match for "Ana Pérez". The search ignores case and looks at the order number, the sender and
    // the destination address, among others.
    void soloMiasYBusqueda_data() {
        QTest::addColumn<bool>("master");
        QTest::addColumn<QString>("chip"); // "" = TODAS
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QStringList>("esperados");
        QTest::newRow("master, all") << true << ""
                                     << "" << QStringList{"1", "2", "3"};
        QTest::newRow("master, mine (exact case)") << true << "MÍAS"
                                                   << "" << QStringList{"1"};
        QTest::newRow("plain courier ignores the chip") << false << "MÍAS"
                                                        << "" << QStringList{"1", "2", "3"};
        QTest::newRow("search upper case") << false << ""
                                           << "HAVANA" << QStringList{"2"};
        QTest::newRow("search lower case") << false << ""
                                           << "havana" << QStringList{"2"};
        QTest::newRow("search by number") << false << ""
                                          << "Q-3" << QStringList{"3"};
        QTest::newRow("search by sender") << false << ""
                                          << "luis" << QStringList{"1"};
        // The search text is not trimmed. Three blanks would keep all orders if they were cut down
        // to nothing, but here they must occur in a row within an order, and none has them. The
        // single blank of the next row is found in all three, as in "Pedro Ruiz".
        QTest::newRow("spaces only keep orders containing them") << false << ""
                                                                 << "   " << QStringList{};
        QTest::newRow("one space") << false << ""
                                   << " " << QStringList{"1", "2", "3"};
    }
    void soloMiasYBusqueda() {
        QFETCH(bool, master);
        QFETCH(QString, chip);
        QFETCH(QString, busqueda);
        QFETCH(QStringList, esperados);
        Orden a = orden("1", "EN REPARTO");
        a.numeroOrden = "Q-1";
        a.repartidor = "Ana Pérez";
        a.emisor = "Luis Gómez";
        a.receptor = "Rosa Díaz";
        Orden b = orden("2", "EN REPARTO");
        b.numeroOrden = "Q-2";
        b.repartidor = "ana pérez";
        b.emisor = "Pedro";
        b.receptor = "Marta";
        b.direccionDestino = "Calle 5, Havana";
        // Order 3 gets no courier, so it can't count as the master's own.
        Orden c = orden("3", "EN REPARTO");
        c.numeroOrden = "Q-3";
        c.emisor = "Pedro Ruiz";
        c.receptor = "Juan";
        CriteriosTablero cr;
        cr.esRepartidorMaster = master;
        cr.nombreRepartidor = "Ana Pérez";
        // An empty chip leaves the struct's own default in place instead of overwriting it with
        // empty text.
        if (!chip.isEmpty())
            cr.filtroRepartidor = chip;
        cr.busqueda = busqueda;
        QCOMPARE(ids(TableroOrdenes::filtrar({a, b, c}, cr, kAhora)), esperados);
    }

    // The key grows by 1000 for each full day of age, so 23 hours give 0, 25 give 1000 and 49 give
    // 2000. Division cuts towards zero: 30 hours ahead is -1.25 days and gives -1000, where
    // rounding down would give -2000.
    void claveDeDistancia_data() {
        QTest::addColumn<qint64>("horas");
        QTest::addColumn<double>("clave");
        QTest::newRow("1 hour") << qint64(1) << 0.0;
        QTest::newRow("23 hours") << qint64(23) << 0.0;
        QTest::newRow("25 hours") << qint64(25) << 1000.0;
        QTest::newRow("49 hours") << qint64(49) << 2000.0;
        QTest::newRow("created in the future") << qint64(-30) << -1000.0;
    }
    void claveDeDistancia() {
        QFETCH(qint64, horas);
        QFETCH(double, clave);
        const auto keys = TableroOrdenes::calcularDistancias({orden("x", "EN REPARTO", horas)}, true, kAhora);
        QCOMPARE(keys.value("x"), clave);
        // With the flag off the map is empty rather than filled with zeros, so a caller can't
        // count on finding an id in it.
        QVERIFY(TableroOrdenes::calcularDistancias({orden("x", "EN REPARTO", horas)}, false, kAhora).isEmpty());
    }

    // Orders in POR ENVIAR come last under every setting, and p1 stays ahead of p2 even where the
    // others run oldest first. Among the rest, urgency decides first, then the distance key, then
    // the creation time, newest first unless porFecha turns it round.
    void ordenamiento_data() {
        QTest::addColumn<bool>("urgentes");
        QTest::addColumn<bool>("porFecha");
        QTest::addColumn<bool>("porDistancia");
        QTest::addColumn<bool>("ubicacion");
        QTest::addColumn<QStringList>("esperados");
        // u1: urgent 30 h; w1: 2 h; w2: 5 h; w3: 26 h; p1: POR ENVIAR 1 h urgent; p2: POR ENVIAR 10 h
        QTest::newRow("defaults with a position")
            << true << false << true << true << QStringList{"u1", "w1", "w2", "w3", "p1", "p2"};
        QTest::newRow("defaults without a position")
            << true << false << true << false << QStringList{"u1", "w1", "w2", "w3", "p1", "p2"};
        QTest::newRow("no urgency, by distance")
            << false << false << true << true << QStringList{"w1", "w2", "w3", "u1", "p1", "p2"};
        // The distance key outranks the date: w2 and w1 share key 0, u1 and w3 share 1000, and the
        // oldest leads within each pair. Without the distance, the next row lets age run straight
        // through from 30 hours to 2.
        QTest::newRow("oldest first within a day")
            << false << true << true << true << QStringList{"w2", "w1", "u1", "w3", "p1", "p2"};
        QTest::newRow("oldest first, no distance")
            << false << true << false << true << QStringList{"u1", "w3", "w2", "w1", "p1", "p2"};
        QTest::newRow("newest first, nothing else")
            << false << false << false << true << QStringList{"w1", "w2", "w3", "u1", "p1", "p2"};
    }
    void ordenamiento() {
        QFETCH(bool, urgentes);
        QFETCH(bool, porFecha);
        QFETCH(bool, porDistancia);
        QFETCH(bool, ubicacion);
        QFETCH(QStringList, esperados);
        // The input sequence matches none of the expected results, so returning the list untouched
        // would fail. The padded lower-case state of p1 must still land it in the last group
        // beside p2.
        const QList<Orden> ordenes{orden("p2", "POR ENVIAR", 10),        orden("w3", "EN REPARTO", 26),
                                   orden("p1", " por enviar ", 1, true), orden("w1", "EN TRANSITO", 2),
                                   orden("u1", "ATRASADO", 30, true),    orden("w2", "EN REPARTO", 5)};
        // The three flags are filled by position and are all bool, so swapping two of them would
        // compile without complaint.
        PrioridadTablero p{urgentes, porFecha, porDistancia};
        QCOMPARE(ids(TableroOrdenes::aplicarOrdenamiento(ordenes, p, ubicacion, kAhora)), esperados);
    }

    // A null column and a missing one both take the defaults: urgency on, date off, distance on.
    // The second row stores the opposite of each default, so a column that was not read would show
    // up.
    void prioridadDeLaFila_data() {
        QTest::addColumn<QJsonObject>("fila");
        QTest::addColumn<bool>("urgentes");
        QTest::addColumn<bool>("porFecha");
        QTest::addColumn<bool>("porDistancia");
        QTest::newRow("empty columns") << QJsonObject{{"prioridad_urgentes", QJsonValue::Null}} << true << false
                                       << true;
        QTest::newRow("all set") << QJsonObject{{"prioridad_urgentes", false},
                                                {"ordenar_por_fecha", true},
                                                {"ordenar_por_distancia", false}}
                                 << false << true << false;
    }
    void prioridadDeLaFila() {
        QFETCH(QJsonObject, fila);
        QFETCH(bool, urgentes);
        QFETCH(bool, porFecha);
        QFETCH(bool, porDistancia);
        const PrioridadTablero p = PrioridadTablero::fromRow(fila);
        QCOMPARE(p.prioridadUrgentes, urgentes);
        QCOMPARE(p.ordenarPorFecha, porFecha);
        QCOMPARE(p.ordenarPorDistancia, porDistancia);
    }

    void formatos() {
        QCOMPARE(TableroOrdenes::formatearFecha(QDateTime(QDate(2025, 3, 7), QTime(9, 5))), QStringLiteral("7/3/2025"));
        QCOMPARE(TableroOrdenes::formatearFecha(std::nullopt), QStringLiteral("No definida"));
        Orden o;
        QCOMPARE(TableroOrdenes::formatearDireccionCompleta(o), QStringLiteral("Dirección no especificada"));
        o.direccionDestino = "Calle 23 #405";
        o.provinciaDestino = "La Habana";
        // Empty parts are skipped along with their separator, so no doubled comma appears. Once
        // filled in, the municipality goes between the street and the province.
        o.municipioDestino = "";
        QCOMPARE(TableroOrdenes::formatearDireccionCompleta(o), QStringLiteral("Calle 23 #405, La Habana"));
        o.municipioDestino = "Plaza";
        QCOMPARE(TableroOrdenes::formatearDireccionCompleta(o), QStringLiteral("Calle 23 #405, Plaza, La Habana"));
        // The branch address comes from a JSON row instead of an Orden, and a null part is left
        // out just like an empty one.
        QCOMPARE(TableroOrdenes::formatearDireccionSucursal(
                     {{"direccion", "Ave 1"}, {"pais", "Cuba"}, {"municipio", QJsonValue::Null}}),
                 QStringLiteral("Ave 1, Cuba"));
        QCOMPARE(TableroOrdenes::formatearDireccionSucursal({}), QStringLiteral("Dirección no especificada"));
        // 99 is the last number shown as it is; from 100 on the text stays "99+", however large
        // the count.
        QCOMPARE(TableroOrdenes::textoContador(99), QStringLiteral("99"));
        QCOMPARE(TableroOrdenes::textoContador(100), QStringLiteral("99+"));
        QCOMPARE(TableroOrdenes::textoContador(250), QStringLiteral("99+"));
    }
};

QUENZAR_GUILESS_TEST_MAIN(TestTableroOrdenes)
#include "tst_tablero_ordenes.moc"
