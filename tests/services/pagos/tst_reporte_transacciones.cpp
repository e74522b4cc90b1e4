#include "models/pago_repartidor.h"
#include "services/pagos/reporte_transacciones.h"
#include "services/pagos/textos_copia.h"
#include "support/test_app.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <ctime>

namespace {

QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The shipping settings of a company that charges `envio` per order and `libra` per pound.
ConfiguracionEnvios precios(double envio, double libra) {
    ConfiguracionEnvios c;
    c.costoEnvio = envio;
    c.precioPorLibra = libra;
    return c;
}

// A report over rows written as JSON objects, for a company charging $10 an order and $5 a pound.
ReporteTransacciones reporteDe(const QList<QJsonObject> &rows, ConfiguracionEnvios configuracion = precios(10, 5)) {
    QVector<FilaReporte> filas;
    for (const QJsonObject &r : rows)
        filas.append(FilaReporte::fromJson(r));
    ReporteTransacciones reporte;
    reporte.setFilas(filas);
    reporte.setConfiguracion(configuracion);
    return reporte;
}

QStringList numeros(const ReporteTransacciones &reporte, const QVector<int> &lista) {
    QStringList out;
    for (int i : lista)
        out << reporte.fila(i).numeroOrden.value_or(QStringLiteral("-"));
    return out;
}

QString totales(const MontosPorMoneda &m) {
    return m.vacio() ? QString() : m.texto();
}

const QDate kHoy(2025, 3, 12); // a Wednesday

// Orders around the windows of kHoy: creation days at each edge, one a UTC instant whose local day (UTC-5) is the
// day before its UTC day, one without any date.
QList<QJsonObject> ordenesDeFechas() {
    return {
        json(R"({"numero_orden":"HOY","fecha_creacion":"2025-03-12T23:59:59"})"),
        json(R"({"numero_orden":"HOY-MEDIANOCHE","fecha_creacion":"2025-03-12T00:00:00"})"),
        json(R"({"numero_orden":"HACE-6","fecha_creacion":"2025-03-06T08:00:00"})"),
        json(R"({"numero_orden":"HACE-7","fecha_creacion":"2025-03-05T23:59:00"})"),
        json(R"({"numero_orden":"DIA-1","fecha_creacion":"2025-03-01T00:00:00"})"),
        json(R"({"numero_orden":"FEBRERO","fecha_creacion":"2025-02-28T23:00:00"})"),
        json(R"({"numero_orden":"HACE-30","fecha_creacion":"2025-02-10T10:00:00"})"),
        json(R"({"numero_orden":"HACE-31","fecha_creacion":"2025-02-09T10:00:00"})"),
        // 02:30 UTC on the 13th is 21:30 on the 12th here: today, not tomorrow.
        json(R"({"numero_orden":"UTC","fecha_creacion":"2025-03-13T02:30:00Z"})"),
        json(R"({"numero_orden":"SIN-FECHA"})"),
        json(R"({"numero_orden":"MANANA","fecha_creacion":"2025-03-13T08:00:00"})"),
    };
}

} // namespace

// The report worked out from memory: date windows at their edges, the remittance rules, totals per currency, the
// price breakdown, and the clipboard texts compared whole.
class TestReporteTransacciones : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        qputenv("TZ", "QZT5"); // a fixed zone, five hours behind UTC, without summer time
        tzset();
    }

    void windows_data() {
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QDate>("desde");
        QTest::addColumn<QDate>("hasta");
        QTest::addColumn<QStringList>("transacciones");
        const QDate no;
        QTest::newRow("todo: every order, also without a date, newest first")
            << "TOTAL" << no << no
            << QStringList{"MANANA", "HOY",     "UTC",     "HOY-MEDIANOCHE", "HACE-6",   "HACE-7",
                           "DIA-1",  "FEBRERO", "HACE-30", "HACE-31",        "SIN-FECHA"};
        QTest::newRow("hoy: both ends of the day, a UTC instant on its local day")
            << "HOY" << no << no << QStringList{"HOY", "UTC", "HOY-MEDIANOCHE"};
        QTest::newRow("semana: today and the six days before")
            << "SEMANAL" << no << no << QStringList{"HOY", "UTC", "HOY-MEDIANOCHE", "HACE-6"};
        QTest::newRow("mes: from the first of the month")
            << "MENSUAL" << no << no << QStringList{"HOY", "UTC", "HOY-MEDIANOCHE", "HACE-6", "HACE-7", "DIA-1"};
        QTest::newRow("rango sin fechas: the last 31 days")
            << "RANGO_FECHAS" << no << no
            << QStringList{"HOY", "UTC", "HOY-MEDIANOCHE", "HACE-6", "HACE-7", "DIA-1", "FEBRERO", "HACE-30"};
        QTest::newRow("rango con una fecha: still the last 31 days")
            << "RANGO_FECHAS" << QDate(2025, 3, 1) << no
            << QStringList{"HOY", "UTC", "HOY-MEDIANOCHE", "HACE-6", "HACE-7", "DIA-1", "FEBRERO", "HACE-30"};
        QTest::newRow("rango elegido: both days included")
            << "RANGO_FECHAS" << QDate(2025, 2, 28) << QDate(2025, 3, 5) << QStringList{"HACE-7", "DIA-1", "FEBRERO"};
        QTest::newRow("unknown key: no window")
            << "OTRO" << no << no << QStringList{"MANANA", "HOY",     "UTC",     "HOY-MEDIANOCHE", "HACE-6",   "HACE-7",
                                                 "DIA-1",  "FEBRERO", "HACE-30", "HACE-31",        "SIN-FECHA"};
    }
    void windows() {
        QFETCH(QString, filtro);
        QFETCH(QDate, desde);
        QFETCH(QDate, hasta);
        QFETCH(QStringList, transacciones);
        const ReporteTransacciones reporte = reporteDe(ordenesDeFechas());
        FiltrosReporte f;
        f.fecha = filtro;
        if (desde.isValid())
            f.desde = desde;
        if (hasta.isValid())
            f.hasta = hasta;
        const ResultadoReporte r = reporte.calcular(f, kHoy);
        QCOMPARE(numeros(reporte, r.transacciones), transacciones);
    }

    // Instants are placed in the local zone also on the day its clock moves forward: the day and the order come
    // from the offset of each instant, not of its day.
    void instantsOnTheDayTheClockChanges() {
        qputenv("TZ", "QST5QDT,M3.2.0,M11.1.0"); // five hours behind UTC, four from the second Sunday of March
        tzset();
        const ReporteTransacciones reporte = reporteDe({
            json(R"({"numero_orden":"ANTES","fecha_creacion":"2025-03-09T03:15:00"})"),
            json(R"({"numero_orden":"DESPUES","fecha_creacion":"2025-03-09T07:30:00Z"})"),   // 03:30 summer time
            json(R"({"numero_orden":"VISPERA","fecha_creacion":"2025-03-09T04:30:00Z"})"),   // 23:30 the day before
            json(R"({"numero_orden":"SIGUIENTE","fecha_creacion":"2025-03-10T04:30:00Z"})"), // 00:30 on the 10th
        });
        FiltrosReporte f;
        f.fecha = FiltroFecha::Hoy;
        const QStringList hoy = numeros(reporte, reporte.calcular(f, QDate(2025, 3, 9)).transacciones);
        const QStringList todas = numeros(reporte, reporte.calcular({}, QDate(2025, 3, 9)).transacciones);
        qputenv("TZ", "QZT5");
        tzset();
        QCOMPARE(hoy, (QStringList{"DESPUES", "ANTES"}));
        QCOMPARE(todas, (QStringList{"SIGUIENTE", "DESPUES", "ANTES", "VISPERA"}));
    }

    // Which remittances a window and a state keep, in which order, and their figures per currency (in the order
    // the currencies first appear in the list).
    void remittances_data() {
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<QDate>("desde");
        QTest::addColumn<QDate>("hasta");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QStringList>("remesas");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("pendientes");
        QTest::addColumn<QString>("entregadas");
        QTest::addColumn<QString>("sobre");
        QTest::addColumn<int>("ordenesSobre");
        const QDate no;
        // Newest first by delivery, else creation: R1 (still POR ENVIAR) lists by its delivery date of the 11th.
        // R5 (cancelled) counts as pending; it has no date, so every window drops it.
        QTest::newRow("todas, todo") << "TOTAL" << no << no << "TODAS"
                                     << QStringList{"R3", "R2", "R1", "R4", "R6", "R5"} << "$100.00 CUP + $10.00 USD"
                                     << "$10.00 USD + $80.00 CUP"
                                     << "$20.00 CUP"
                                     << "$10.00 USD + $50.00 CUP" << 3;
        QTest::newRow("por enviar: totals, pending and envelope agree")
            << "TOTAL" << no << no << "POR ENVIAR" << QStringList{"R2", "R1", "R6"} << "$10.00 USD + $50.00 CUP"
            << "$10.00 USD + $50.00 CUP"
            << ""
            << "$10.00 USD + $50.00 CUP" << 3;
        QTest::newRow("entregadas: an empty envelope")
            << "TOTAL" << no << no << "ENTREGADO" << QStringList{"R3"} << "$20.00 CUP"
            << ""
            << "$20.00 CUP"
            << "" << 0;
        // R3 is placed by its delivery today although created long ago; R1 (POR ENVIAR) by its creation on the 7th.
        QTest::newRow("hoy") << "HOY" << no << no << "TODAS" << QStringList{"R3", "R2"} << "$20.00 CUP + $10.00 USD"
                             << "$10.00 USD"
                             << "$20.00 CUP"
                             << "$10.00 USD" << 1;
        QTest::newRow("semana") << "SEMANAL" << no << no << "TODAS" << QStringList{"R3", "R2", "R1"}
                                << "$60.00 CUP + $10.00 USD"
                                << "$10.00 USD + $40.00 CUP"
                                << "$20.00 CUP"
                                << "$10.00 USD + $40.00 CUP" << 2;
        QTest::newRow("past POR ENVIAR without delivery: by creation")
            << "RANGO_FECHAS" << QDate(2025, 3, 5) << QDate(2025, 3, 5) << "TODAS" << QStringList{"R4"} << "$27.50 CUP"
            << "$27.50 CUP"
            << ""
            << "" << 0;
        QTest::newRow("POR ENVIAR: not by its delivery date")
            << "RANGO_FECHAS" << QDate(2025, 3, 11) << QDate(2025, 3, 11) << "TODAS" << QStringList{} << ""
            << ""
            << ""
            << "" << 0;
    }
    void remittances() {
        QFETCH(QString, fecha);
        QFETCH(QDate, desde);
        QFETCH(QDate, hasta);
        QFETCH(QString, estado);
        QFETCH(QStringList, remesas);
        QFETCH(QString, total);
        QFETCH(QString, pendientes);
        QFETCH(QString, entregadas);
        QFETCH(QString, sobre);
        QFETCH(int, ordenesSobre);
        const ReporteTransacciones reporte = reporteDe({
            json(R"({"numero_orden":"R1","estado":"POR ENVIAR","tiene_remesa":true,"cantidad_remesa":40,
                     "moneda":"CUP","fecha_creacion":"2025-03-07T10:00:00","fecha_entrega":"2025-03-11T10:00:00"})"),
            json(R"({"numero_orden":"R2","estado":"POR ENVIAR","tiene_remesa":true,"cantidad_remesa":"10.00",
                     "moneda":"USD","fecha_creacion":"2025-03-12T09:00:00"})"),
            json(R"({"numero_orden":"R3","estado":"ENTREGADO","tiene_remesa":true,"cantidad_remesa":20,
                     "fecha_creacion":"2024-12-01T10:00:00","fecha_entrega":"2025-03-12T11:00:00"})"),
            json(R"({"numero_orden":"R4","estado":"EN REPARTO","tiene_remesa":true,"cantidad_remesa":27.5,
                     "moneda":"CUP","fecha_creacion":"2025-03-05T10:00:00"})"),
            json(R"({"numero_orden":"R5","estado":"CANCELADA","tiene_remesa":true,"cantidad_remesa":2.5})"),
            json(R"({"numero_orden":"R6","estado":"POR ENVIAR","tiene_remesa":true,"cantidad_remesa":10,
                     "fecha_creacion":"2025-01-01T10:00:00"})"),
            // No amount: a transaction, no remittance; no remittance flag: likewise.
            json(R"({"numero_orden":"SIN-MONTO","estado":"POR ENVIAR","tiene_remesa":true,"cantidad_remesa":null,
                     "fecha_creacion":"2025-03-12T10:00:00"})"),
            json(R"({"numero_orden":"SIN-REMESA","estado":"POR ENVIAR","tiene_remesa":false,"cantidad_remesa":99,
                     "fecha_creacion":"2025-03-12T10:00:00"})"),
        });
        FiltrosReporte f;
        f.fecha = fecha;
        if (desde.isValid())
            f.desde = desde;
        if (hasta.isValid())
            f.hasta = hasta;
        f.estado = estado;
        const ResultadoReporte r = reporte.calcular(f, kHoy);
        QCOMPARE(numeros(reporte, r.remesas), remesas);
        QCOMPARE(totales(r.totalRemesas), total);
        QCOMPARE(totales(r.remesasPendientes), pendientes);
        QCOMPARE(totales(r.remesasEntregadas), entregadas);
        QCOMPARE(totales(r.sobre), sobre);
        QCOMPARE(r.ordenesSobre, ordenesSobre);
        QCOMPARE(r.totalRemesas.cantidad(), remesas.size());
        // The state filter never touches the transactions: every order of the window stays.
        FiltrosReporte todas = f;
        todas.estado = QStringLiteral("TODAS");
        QCOMPARE(r.transacciones, reporte.calcular(todas, kHoy).transacciones);
    }

    void breakdown_data() {
        QTest::addColumn<QString>("fila");
        QTest::addColumn<QString>("librasItems");
        QTest::addColumn<QString>("envio");
        QTest::addColumn<QString>("remesa");
        QTest::addColumn<QString>("total");
        QTest::newRow("no stored price: weight, shipping") << R"({"peso":4})"
                                                           << "20.00"
                                                           << "10.00"
                                                           << "0.00"
                                                           << "$30.00 USD";
        QTest::newRow("stored price 0 counts as none") << R"({"peso":4,"precio_total_envio":0})"
                                                       << "20.00"
                                                       << "10.00"
                                                       << "0.00"
                                                       << "$30.00 USD";
        // Parts that do not make the stored price are none of it.
        QTest::newRow("stored price stands; parts need not add up") << R"({"peso":2,"precio_total_envio":25})"
                                                                    << "0.00"
                                                                    << "0.00"
                                                                    << "0.00"
                                                                    << "$25.00 USD";
        // The remittance is charged beside the dollar lines, in its own currency (pesos without one).
        QTest::newRow("remittance beside the computed total, in its currency")
            << R"({"peso":1,"tiene_remesa":true,"cantidad_remesa":100})"
            << "5.00"
            << "10.00"
            << "100.00"
            << "$15.00 USD + $100.00 CUP";
        // A remittance in the price's currency is inside it: the price holds the dollar lines and the remittance.
        QTest::newRow("remittance inside a price of its currency")
            << R"({"peso":4,"precio_total_envio":130,"moneda_precio_total_envio":"USD","moneda":"USD",
                   "tiene_remesa":true,"cantidad_remesa":100})"
            << "20.00"
            << "10.00"
            << "100.00"
            << "$130.00 USD";
        QTest::newRow("remittance amount without the flag") << R"({"tiene_remesa":false,"cantidad_remesa":100})"
                                                            << "0.00"
                                                            << "10.00"
                                                            << "0.00"
                                                            << "$10.00 USD";
        QTest::newRow("flag without an amount") << R"({"tiene_remesa":true,"cantidad_remesa":null})"
                                                << "0.00"
                                                << "10.00"
                                                << "0.00"
                                                << "$10.00 USD";
        QTest::newRow("extras: by the pound, fixed, unknown, missing values, not maps")
            << R"({"peso":null,"items_adicionales":[{"tipo":"LB","precio_por_libra":2.5,"peso":3},
                   {"tipo":"PRECIO_FIJO","precio_fijo":"4.10"},{"tipo":"OTRO","precio_fijo":50},
                   {"tipo":"LB","peso":9},{"precio_fijo":7},"x",3]})"
            << "11.60"
            << "10.00"
            << "0.00"
            << "$21.60 USD";
        QTest::newRow("exact cents: 0.1 + 0.2 pounds") << R"({"peso":0.30000000000000004,
                                                             "items_adicionales":[{"tipo":"PRECIO_FIJO","precio_fijo":0.1},
                                                             {"tipo":"PRECIO_FIJO","precio_fijo":0.2}]})"
                                                       << "1.80"
                                                       << "10.00"
                                                       << "0.00"
                                                       << "$11.80 USD";
    }
    void breakdown() {
        QFETCH(QString, fila);
        QFETCH(QString, librasItems);
        QFETCH(QString, envio);
        QFETCH(QString, remesa);
        QFETCH(QString, total);
        const FilaReporte f = FilaReporte::fromJson(QJsonDocument::fromJson(fila.toUtf8()).object());
        const DesglosePrecio d = ReporteTransacciones::desglose(f, precios(10, 5));
        QCOMPARE(d.precioLibrasItems.toString(), librasItems);
        QCOMPARE(d.precioEnvio.toString(), envio);
        QCOMPARE(d.remesa.toString(), remesa);
        QCOMPARE(d.total.texto(), total);
    }

    // A branch pickup is charged no delivery where the settings waive it, as its receipt prints it.
    void branchPickupWaivesTheDelivery_data() {
        QTest::addColumn<bool>("desestima");
        QTest::addColumn<QString>("envio");
        QTest::addColumn<QString>("total");
        QTest::newRow("waived") << true << "0.00"
                                << "$20.00 USD";
        QTest::newRow("not waived") << false << "10.00"
                                    << "$30.00 USD";
    }
    void branchPickupWaivesTheDelivery() {
        QFETCH(bool, desestima);
        QFETCH(QString, envio);
        QFETCH(QString, total);
        ConfiguracionEnvios c = precios(10, 5);
        c.desestimarCargoEnvioRecogida = desestima;
        const ReporteTransacciones reporte = reporteDe(
            {json(R"({"peso":4,"moneda":"USD","recoger_en_sucursal":true,"fecha_creacion":"2025-03-12T10:00:00"})")},
            c);
        const DesglosePrecio d = reporte.desglose(reporte.fila(0));
        QCOMPARE(d.precioEnvio.toString(), envio);
        QCOMPARE(d.total.texto(), total);
        QCOMPARE(reporte.calcular({}, kHoy).totalTransacciones.texto(), total);
    }

    // Today's settings stand beside a card's total as its parts only when they make it, in its currency (2 lb at
    // 5 USD and 10 USD shipping make 20 USD); the card listed them under "Total: $500.00 CUP".
    void partsOnlyWhenTheyMakeTheTotal_data() {
        QTest::addColumn<QString>("fila");
        QTest::addColumn<bool>("partes");
        QTest::newRow("no stored price") << R"({"peso":2,"moneda":"CUP"})" << true;
        QTest::newRow("stored in dollars, made by the parts")
            << R"({"peso":2,"precio_total_envio":20,"moneda_precio_total_envio":"USD"})" << true;
        QTest::newRow("stored in dollars, another amount")
            << R"({"peso":2,"precio_total_envio":70,"moneda_precio_total_envio":"USD"})" << false;
        QTest::newRow("stored in pesos, the same number")
            << R"({"peso":2,"precio_total_envio":20,"moneda_precio_total_envio":"CUP"})" << false;
        QTest::newRow("stored in pesos by `moneda`") << R"({"peso":2,"precio_total_envio":20,"moneda":"CUP"})" << false;
    }
    void partsOnlyWhenTheyMakeTheTotal() {
        QFETCH(QString, fila);
        QFETCH(bool, partes);
        const FilaReporte f = FilaReporte::fromJson(QJsonDocument::fromJson(fila.toUtf8()).object());
        QCOMPARE(ReporteTransacciones::desglose(f, precios(10, 5)).partesHacenTotal, partes);
    }

    // The report reads the company's shipping settings as every reader of them does: what its row holds, and the
    // settings record's own defaults (as the order forms have them) where the row, or the company, has none.
    void settings_data() {
        QTest::addColumn<QString>("configuracion"); // the settings row; empty: the company has none
        QTest::addColumn<QString>("total");         // of 2 lb without a stored price
        QTest::newRow("no settings row") << ""
                                         << "$0.00 CUP";
        QTest::newRow("both null") << R"({"costo_envio":null,"precio_por_libra":null})"
                                   << "$0.00 CUP";
        QTest::newRow("shipping only") << R"({"costo_envio":3,"precio_por_libra":null})"
                                       << "$3.00 USD";
        QTest::newRow("pound price as numeric text") << R"({"precio_por_libra":"1.5"})"
                                                     << "$3.00 USD";
        QTest::newRow("both") << R"({"costo_envio":10,"precio_por_libra":5})"
                              << "$20.00 USD";
    }
    void settings() {
        QFETCH(QString, configuracion);
        QFETCH(QString, total);
        const FilaReporte f = FilaReporte::fromJson(json(R"({"peso":2})"));
        const ConfiguracionEnvios c =
            ConfiguracionEnvios::desdeFila(QJsonDocument::fromJson(configuracion.toUtf8()).object());
        QCOMPARE(ReporteTransacciones::desglose(f, c).total.texto(), total);
        QCOMPARE(ReporteTransacciones().configuracion(), ConfiguracionEnvios());
    }

    // The company's prices usually come after its orders: the figures of a recompute follow them. Without a
    // stored price a total is the settings' dollars, whatever the order's currency.
    void pricesAfterTheRows() {
        ReporteTransacciones reporte =
            reporteDe({json(R"({"peso":2,"moneda":"USD"})"), json(R"({"peso":1,"moneda":"CUP"})")});
        QCOMPARE(reporte.calcular({}, kHoy).totalTransacciones.texto(), QStringLiteral("$35.00 USD"));
        reporte.setConfiguracion(precios(1, 2));
        QCOMPARE(reporte.calcular({}, kHoy).totalTransacciones.texto(), QStringLiteral("$8.00 USD"));
    }

    // The transactions' totals: one basis for a price (the card's total equals the list's), per currency,
    // pounds, suitcases and parcels; cancelled orders and pickups count.
    // Pounds add exactly, as money does: at a multiple of 70 the suitcases are not one too many.
    void transactionTotals_data() {
        QTest::addColumn<QList<double>>("pesos");
        QTest::addColumn<int>("maletas");
        QTest::addColumn<QString>("libras");
        QTest::newRow("none") << QList<double>{} << 0 << "0.00";
        QTest::newRow("zero pounds") << QList<double>{0} << 0 << "0.00";
        QTest::newRow("70 pounds: one suitcase") << QList<double>{30, 40} << 1 << "70.00";
        QTest::newRow("70.5 pounds: two") << QList<double>{70, 0.5} << 2 << "70.50";
        QTest::newRow("a hundred parcels of 0.7 pounds: one") << QList<double>(100, 0.7) << 1 << "70.00";
        QTest::newRow("two hundred of 0.7 pounds: two") << QList<double>(200, 0.7) << 2 << "140.00";
        QTest::newRow("0.1 and 0.2 pounds") << QList<double>{0.1, 0.2} << 1 << "0.30";
    }
    void transactionTotals() {
        QFETCH(QList<double>, pesos);
        QFETCH(int, maletas);
        QFETCH(QString, libras);
        QList<QJsonObject> rows;
        for (double p : pesos)
            rows << QJsonObject{{"peso", p}, {"cantidad_bultos", 2}, {"precio_total_envio", 1}};
        const ReporteTransacciones reporte = reporteDe(rows);
        const ResultadoReporte r = reporte.calcular({}, kHoy);
        QCOMPARE(r.maletas, maletas);
        QCOMPARE(r.libras.texto(), libras);
        QCOMPARE(r.bultos, 2 * int(pesos.size()));
    }
    void transactionTotalsPerCurrency() {
        const ReporteTransacciones reporte = reporteDe({
            json(R"({"numero_orden":"A","moneda":"CUP","precio_total_envio":100,"cantidad_bultos":1,"peso":1.5})"),
            json(
                R"({"numero_orden":"B","moneda":"USD","moneda_precio_total_envio":"USD","precio_total_envio":"10.10"})"),
            json(R"({"numero_orden":"C","estado":"CANCELADA","moneda":"CUP","peso":4,"cantidad_bultos":2.9})"),
            json(R"({"numero_orden":"D","tipo_orden":"RECOGIDA","precio_total_envio":0.1,"tiene_remesa":true,
                     "cantidad_remesa":5,"moneda":"USD","moneda_precio_total_envio":"CUP"})"),
            // Neither currency: the price is read as USD, as the order record reads it.
            json(R"({"numero_orden":"E","moneda":null,"moneda_precio_total_envio":null,"precio_total_envio":2})"),
        });
        const ResultadoReporte r = reporte.calcular({}, kHoy);
        QCOMPARE(r.transacciones.size(), 5);
        // C has no stored price: its breakdown total (4 lb × 5 + 10 = 30) counts, the same figure its card shows,
        // in the dollars of the settings it was worked out from (not in C's pesos). D's remittance is charged
        // beside its price, in its own currency.
        QCOMPARE(r.totalTransacciones.texto(), QStringLiteral("$100.10 CUP + $47.10 USD"));
        QCOMPARE(ReporteTransacciones::desglose(reporte.fila(2), precios(10, 5)).total.texto(),
                 QStringLiteral("$30.00 USD"));
        QCOMPARE(r.remesasDeTransacciones.texto(), QStringLiteral("$5.00 USD"));
        QCOMPARE(r.bultos, 3);
        QCOMPARE(r.libras, Peso::deMilesimas(5500));
    }

    void dateText_data() {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("texto");
        QTest::newRow("none") << ""
                              << "N/A";
        QTest::newRow("local, two-digit day and month") << "2025-03-05T23:10:00"
                                                        << "05/03/2025";
        QTest::newRow("date only") << "2025-11-20"
                                   << "20/11/2025";
        QTest::newRow("instant on its local day") << "2025-03-06T02:00:00+00:00"
                                                  << "05/03/2025";
        QTest::newRow("not a date: as stored") << "mañana"
                                               << "mañana";
    }
    void dateText() {
        QFETCH(QString, guardado);
        QFETCH(QString, texto);
        QCOMPARE(ReporteTransacciones::formatearFecha(guardado), texto);
    }

    void description_data() {
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QDate>("desde");
        QTest::addColumn<QDate>("hasta");
        QTest::addColumn<QString>("texto");
        const QDate no;
        QTest::newRow("todo") << "TOTAL" << no << no << "Todo";
        QTest::newRow("hoy") << "HOY" << no << no << "Hoy";
        QTest::newRow("semana") << "SEMANAL" << no << no << "Última semana";
        QTest::newRow("mes") << "MENSUAL" << no << no << "Este mes";
        QTest::newRow("rango incompleto") << "RANGO_FECHAS" << QDate(2025, 1, 2) << no << "Rango de fechas";
        QTest::newRow("rango") << "RANGO_FECHAS" << QDate(2025, 1, 2) << QDate(2025, 2, 3) << "02/01/2025 - 03/02/2025";
    }
    void description() {
        QFETCH(QString, filtro);
        QFETCH(QDate, desde);
        QFETCH(QDate, hasta);
        QFETCH(QString, texto);
        FiltrosReporte f;
        f.fecha = filtro;
        if (desde.isValid())
            f.desde = desde;
        if (hasta.isValid())
            f.hasta = hasta;
        QCOMPARE(ReporteTransacciones::descripcion(f), texto);
    }

    // What each order charged its sender: a remittance in the price's currency inside the price (1001's 25 USD),
    // one in another currency beside it (1002's pesos beside its settings' dollar lines).
    void clipboardTexts() {
        const ReporteTransacciones reporte = reporteDe({
            json(R"({"numero_orden":"1001","emisor_nombre":"Juan","moneda":"USD","moneda_precio_total_envio":"USD",
                     "precio_total_envio":25,"fecha_creacion":"2025-03-12T10:00:00","estado":"ENTREGADO",
                     "tiene_remesa":true,"cantidad_remesa":25,"fecha_entrega":"2025-03-12T15:00:00"})"),
            json(R"({"numero_orden":"1002","emisor_nombre":"Un emisor de nombre largo","moneda":"CUP","peso":4,
                     "fecha_creacion":"2025-03-11T10:00:00","estado":"POR ENVIAR","tiene_remesa":true,
                     "cantidad_remesa":1500})"),
            json(R"({"emisor_nombre":null,"moneda":"CUP","fecha_creacion":"2025-03-10T10:00:00"})"),
        });
        const ResultadoReporte r = reporte.calcular({}, kHoy);
        QCOMPARE(TextosCopia::transacciones(reporte, r, QStringLiteral("TOTAL")),
                 QStringLiteral("HISTORIAL DE TRANSACCIONES\n"
                                "Filtro: TOTAL\n"
                                "Total: $65.00 USD + $1500.00 CUP\n"
                                "Cantidad de órdenes: 3\n"
                                "\n"
                                "======================================================================\n"
                                "Orden                     Monto Emisor                      Fecha\n"
                                "----------------------------------------------------------------------\n"
                                "1001                 $25.00 USD Juan                   12/03/2025\n"
                                "1002            $30.00 USD + $1500.00 CUP Un emisor de nombre largo   11/03/2025\n"
                                "N/A                  $10.00 USD N/A                    10/03/2025\n"));
        // Remittances under a range: the key alone on line 2; a remittance without delivery date shows "N/A".
        FiltrosReporte rango;
        rango.fecha = QStringLiteral("RANGO_FECHAS");
        rango.desde = QDate(2025, 3, 1);
        rango.hasta = QDate(2025, 3, 12);
        const ResultadoReporte rr = reporte.calcular(rango, kHoy);
        QCOMPARE(TextosCopia::remesas(reporte, rr, rango.fecha),
                 QStringLiteral("HISTORIAL DE REMESAS\n"
                                "Filtro: RANGO_FECHAS\n"
                                "Total: $25.00 USD + $1500.00 CUP\n"
                                "Cantidad de remesas: 2\n"
                                "\n"
                                "======================================================================\n"
                                "Orden                  Cantidad Emisor                      Fecha\n"
                                "----------------------------------------------------------------------\n"
                                "1001                 $25.00 USD Juan                   12/03/2025\n"
                                "1002               $1500.00 CUP Un emisor de nombre largo          N/A\n"));
        // An empty list: the head alone, with a zero total.
        const ReporteTransacciones vacio;
        const ResultadoReporte nada = vacio.calcular({}, kHoy);
        const QString soloCabeza = TextosCopia::remesas(vacio, nada, QStringLiteral("HOY"));
        QCOMPARE(soloCabeza.count(u'\n'), 8);
        QVERIFY(soloCabeza.endsWith(QString(70, u'-') + u'\n'));
        QVERIFY(soloCabeza.contains(QStringLiteral("\nTotal: $0.00 CUP\nCantidad de remesas: 0\n")));
    }

    void payrollText() {
        const NominaPago n = NominaPago::fromJson(json(R"({
            "id":"a1b2c3d4-e5f6","fecha_envio":"2025-03-05T09:07:00","total_pagado":150,"moneda":"USD",
            "total_repartidores":3,"total_ordenes":7,"total_kilometros":0,"enviado_por_nombre":"Laura",
            "detalle_repartidores":[
              {"nombre":"Ana","apellido":"Pérez Gómez","total_ordenes":4,"kilometros":12.5,"monto_pagado":100,
               "moneda":"USD"},
              {"nombre":"","apellido":"","total_ordenes":0,"monto_pagado":20},
              {"nombre":"Maximiliano Alejandro","apellido":"de la Santísima Trinidad","total_ordenes":3,
               "kilometros":1,"monto_pagado":30.5,"moneda":"CUP"}]})"));
        QCOMPARE(
            TextosCopia::nomina(n, QDateTime(QDate(2026, 1, 1), QTime(8, 0))),
            QStringLiteral("NÓMINA DE PAGO A REPARTIDORES\n"
                           "Fecha: 5/3/2025 09:07\n"
                           "Nómina #: a1b2c3d4\n"
                           "Total Repartidores: 3\n"
                           "Total Órdenes: 7\n"
                           "Total Kilómetros: 0.00 km\n"
                           "Enviado por: Laura\n"
                           "\n"
                           "DETALLE DE REPARTIDORES:\n"
                           "Repartidor                        Órdenes   Kilómetros           Monto\n"
                           "----------------------------------------------------------------------\n"
                           "Ana Pérez Gómez                         4        12.50     $100.00 USD\n"
                           "                                        0          N/A      $20.00 CUP\n"
                           "Maximiliano Alejandro de la Santísima Trinidad          3         1.00      $30.50 CUP\n"
                           "\n"
                           "======================================================================\n"
                           "TOTAL PAGADO: $150.00 USD"));
        // No send date: the moment of the copy; no kilometres and no couriers: no line, both rules together.
        const NominaPago sin = NominaPago::fromJson(json(R"({"id":"12345678x","total_pagado":10})"));
        const QString t = TextosCopia::nomina(sin, QDateTime(QDate(2026, 1, 2), QTime(8, 5)));
        QVERIFY2(t.startsWith(QStringLiteral("NÓMINA DE PAGO A REPARTIDORES\nFecha: 2/1/2026 08:05\n")), qPrintable(t));
        QVERIFY(!t.contains(QStringLiteral("Kilómetros:")));
        QVERIFY(t.contains(QStringLiteral("Enviado por: Admin\n")));
        QVERIFY(t.endsWith(QString(70, u'-') + QStringLiteral("\n\n") + QString(70, u'=') +
                           QStringLiteral("\nTOTAL PAGADO: $10.00 CUP")));
    }
};

QUENZAR_TEST_MAIN(TestReporteTransacciones)
#include "tst_reporte_transacciones.moc"
