#include "models/moneda_de.h"
#include "models/recibo_desglose.h"
#include "support/test_app.h"

#include <QJsonArray>

// The receipt's price breakdown and total, from the company's prices and the order, to the cent.
namespace {

QJsonObject item(const QJsonValue &nombre, const QJsonValue &tipo, const QJsonValue &ppl, const QJsonValue &peso,
                 const QJsonValue &fijo) {
    QJsonObject o;
    if (!nombre.isUndefined())
        o.insert("nombre", nombre);
    if (!tipo.isUndefined())
        o.insert("tipo", tipo);
    if (!ppl.isUndefined())
        o.insert("precio_por_libra", ppl);
    if (!peso.isUndefined())
        o.insert("peso", peso);
    if (!fijo.isUndefined())
        o.insert("precio_fijo", fijo);
    return o;
}

const QJsonValue kFalta(QJsonValue::Undefined);

using Lineas = QList<LineaDesglose>;

} // namespace

Q_DECLARE_METATYPE(ConfiguracionPrecios)
Q_DECLARE_METATYPE(Orden)
Q_DECLARE_METATYPE(Lineas)

class TestReciboDesglose : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void linesAndTotal_data() {
        QTest::addColumn<Orden>("orden");
        QTest::addColumn<ConfiguracionPrecios>("precios");
        QTest::addColumn<Lineas>("lineas");
        QTest::addColumn<QString>("total");

        Orden base;
        base.montoCobrar = Money::fromCents(4550);
        base.moneda = QStringLiteral("CUP");

        QTest::newRow("nothing applies: amount to collect")
            << base << ConfiguracionPrecios{} << Lineas{} << "$45.50 CUP";

        ConfiguracionPrecios porLibra;
        porLibra.precioPorLibra = 3;
        porLibra.costoEnvio = 0;
        Orden pesada = base;
        pesada.peso = 2.6;
        pesada.moneda = QStringLiteral("USD");
        QTest::newRow("weight 2.6 at 3") << pesada << porLibra << Lineas{{"2.6 LB a $3.00 USD", "$7.80 USD"}}
                                         << "$7.80 USD";

        Orden mitad = pesada;
        mitad.peso = 2.5;
        QTest::newRow("weight 2.5 shows as charged")
            << mitad << porLibra << Lineas{{"2.5 LB a $3.00 USD", "$7.50 USD"}} << "$7.50 USD";

        // The line multiplies out: 12.5 × 2.50 = 31.25 (it printed "13 LB").
        ConfiguracionPrecios aDosCincuenta;
        aDosCincuenta.precioPorLibra = 2.5;
        Orden docena = pesada;
        docena.peso = 12.5;
        QTest::newRow("weight 12.5 at 2.50")
            << docena << aDosCincuenta << Lineas{{"12.5 LB a $2.50 USD", "$31.25 USD"}} << "$31.25 USD";
        // A whole weight has no decimals; one past the thousandth is charged as printed, to the thousandth.
        Orden entera = pesada;
        entera.peso = 13;
        QTest::newRow("whole weight") << entera << aDosCincuenta << Lineas{{"13 LB a $2.50 USD", "$32.50 USD"}}
                                      << "$32.50 USD";
        Orden fina = pesada;
        fina.peso = 12.3456;
        QTest::newRow("weight past the thousandth: 12.346 × 2.50")
            << fina << aDosCincuenta << Lineas{{"12.346 LB a $2.50 USD", "$30.87 USD"}} << "$30.87 USD";

        ConfiguracionPrecios entrega;
        entrega.precioPorLibra = 2.35;
        entrega.costoEnvio = 5;
        Orden exacta = base;
        exacta.peso = 10.1;
        QTest::newRow("no drift: 10.1 × 2.35 + 5")
            << exacta << entrega << Lineas{{"10.1 LB a $2.35 USD", "$23.74 USD"}, {"Entrega / Delivery", "$5.00 USD"}}
            << "$28.74 USD";

        Orden conItems = base;
        conItems.itemsAdicionales = QList<QJsonObject>{
            item("TV", "LB", 4, 12.25, kFalta), item(kFalta, "PRECIO_FIJO", kFalta, kFalta, 20),
            item("Caja", "OTRO", 1, 1, 1),      item("Gratis", "PRECIO_FIJO", kFalta, kFalta, 0),
            item("Sin tipo", kFalta, 3, 3, 3),  item("Texto", "LB", "2.5", "2", kFalta),
        };
        QTest::newRow("extra items") << conItems << ConfiguracionPrecios{}
                                     << Lineas{{"TV (12.25 LB a $4.00 USD)", "$49.00 USD"},
                                               {"Item (Precio fijo)", "$20.00 USD"},
                                               {"Texto (2 LB a $2.50 USD)", "$5.00 USD"}}
                                     << "$74.00 USD";

        // An item is charged whatever its sign, as the automatic price adds it.
        Orden negativos = base;
        negativos.itemsAdicionales =
            QList<QJsonObject>{item("Raro", "LB", -2, -3, kFalta), item("Descuento", "PRECIO_FIJO", 0, 0, -1.5)};
        QTest::newRow("items of any sign")
            << negativos << ConfiguracionPrecios{}
            << Lineas{{"Raro (-3 LB a $-2.00 USD)", "$6.00 USD"}, {"Descuento (Precio fijo)", "$-1.50 USD"}}
            << "$4.50 USD";
        Orden nada = base;
        nada.itemsAdicionales =
            QList<QJsonObject>{item("Caja", "PRECIO_FIJO", 0, 0, 5), item("Descuento", "PRECIO_FIJO", 0, 0, -5)};
        QTest::newRow("lines that come to nothing")
            << nada << ConfiguracionPrecios{}
            << Lineas{{"Caja (Precio fijo)", "$5.00 USD"}, {"Descuento (Precio fijo)", "$-5.00 USD"}} << "$0.00 USD";
        ConfiguracionPrecios entregaNegativa;
        entregaNegativa.costoEnvio = -2.5;
        QTest::newRow("a negative delivery charge")
            << pesada << entregaNegativa << Lineas{{"Entrega / Delivery", "$-2.50 USD"}} << "$-2.50 USD";

        ConfiguracionPrecios porcentaje;
        porcentaje.cobrarFeeRemesa = true;
        porcentaje.tipoFeeRemesa = QStringLiteral("porcentaje");
        porcentaje.porcentajeFeeRemesa = 2.5;
        Orden sinFee = base;
        sinFee.tieneRemesa = true;
        sinFee.cantidadRemesa = Money::fromCents(10010);
        // The fee kept with the order, in the currency it was charged in.
        const auto conFee = [&sinFee](qint64 centavos, const QString &moneda) {
            Orden o = sinFee;
            o.feeRemesa = Money::fromCents(centavos);
            o.monedaFeeRemesa = moneda;
            return o;
        };
        const Orden remesa = conFee(250, "CUP");
        // The remittance is in the order's currency, and so is a percentage of it.
        QTest::newRow("remittance with a percentage fee")
            << remesa << porcentaje << Lineas{{"Remesa", "$100.10 CUP"}, {"Fee remesa (2.5%)", "$2.50 CUP"}}
            << "$102.60 CUP";
        // An order keeps the fee it was charged: a fee the settings give today is no part of it.
        QTest::newRow("a fee kept under other settings")
            << conFee(200, "CUP") << porcentaje << Lineas{{"Remesa", "$100.10 CUP"}, {"Fee remesa", "$2.00 CUP"}}
            << "$102.10 CUP";
        QTest::newRow("no fee kept: none charged")
            << sinFee << porcentaje << Lineas{{"Remesa", "$100.10 CUP"}} << "$100.10 CUP";
        // A fee without its currency says nothing of what it is in: none is charged.
        Orden sinMonedaFee = remesa;
        sinMonedaFee.monedaFeeRemesa.reset();
        QTest::newRow("a fee without its currency")
            << sinMonedaFee << porcentaje << Lineas{{"Remesa", "$100.10 CUP"}} << "$100.10 CUP";

        ConfiguracionPrecios cero = porcentaje;
        cero.porcentajeFeeRemesa = 0;
        QTest::newRow("percentage of 0: line shows 0.0 and 0.00")
            << conFee(0, "CUP") << cero << Lineas{{"Remesa", "$100.10 CUP"}, {"Fee remesa (0.0%)", "$0.00 CUP"}}
            << "$100.10 CUP";

        ConfiguracionPrecios fijo;
        fijo.cobrarFeeRemesa = true;
        fijo.tipoFeeRemesa = QStringLiteral("fijo");
        fijo.feeFijoRemesa = 3.75;
        // A fixed fee is a setting, in dollars: it is never added to the pesos of the remittance.
        QTest::newRow("fixed fee") << conFee(375, "USD") << fijo
                                   << Lineas{{"Remesa", "$100.10 CUP"}, {"Fee remesa", "$3.75 USD"}}
                                   << "$100.10 CUP + $3.75 USD";
        Orden remesaUsd = conFee(375, "USD");
        remesaUsd.moneda = QStringLiteral("USD");
        QTest::newRow("fixed fee on a remittance in USD")
            << remesaUsd << fijo << Lineas{{"Remesa", "$100.10 USD"}, {"Fee remesa", "$3.75 USD"}} << "$103.85 USD";
        Orden pesoYRemesa = remesa;
        pesoYRemesa.peso = 2;
        ConfiguracionPrecios porLibraYPorcentaje = porcentaje;
        porLibraYPorcentaje.precioPorLibra = 3;
        QTest::newRow("dollar lines and a remittance in pesos")
            << pesoYRemesa << porLibraYPorcentaje
            << Lineas{{"2 LB a $3.00 USD", "$6.00 USD"}, {"Remesa", "$100.10 CUP"}, {"Fee remesa (2.5%)", "$2.50 CUP"}}
            << "$6.00 USD + $102.60 CUP";

        ConfiguracionPrecios otro = fijo;
        otro.tipoFeeRemesa = QStringLiteral("mixto");
        QTest::newRow("unknown kind: fee 0, line kept")
            << conFee(0, "CUP") << otro << Lineas{{"Remesa", "$100.10 CUP"}, {"Fee remesa", "$0.00 CUP"}}
            << "$100.10 CUP";

        ConfiguracionPrecios sinCobro = porcentaje;
        sinCobro.cobrarFeeRemesa = false;
        QTest::newRow("fee not charged: no fee line")
            << conFee(0, "CUP") << sinCobro << Lineas{{"Remesa", "$100.10 CUP"}} << "$100.10 CUP";

        Orden sinCantidad = base;
        sinCantidad.tieneRemesa = true;
        QTest::newRow("remittance without amount") << sinCantidad << porcentaje << Lineas{} << "$45.50 CUP";
        Orden cantidadCero = sinCantidad;
        cantidadCero.cantidadRemesa = Money();
        QTest::newRow("remittance of 0") << cantidadCero << porcentaje << Lineas{} << "$45.50 CUP";

        Orden apagada = remesa;
        apagada.tieneRemesa = false;
        QTest::newRow("remittance switch off") << apagada << porcentaje << Lineas{} << "$45.50 CUP";
    }

    void linesAndTotal() {
        QFETCH(Orden, orden);
        QFETCH(ConfiguracionPrecios, precios);
        QFETCH(Lineas, lineas);
        QFETCH(QString, total);
        const Lineas got = ReciboDesglose::lineas(orden, precios);
        if (got != lineas) {
            for (const LineaDesglose &l : got)
                qWarning() << l.etiqueta << l.importe;
        }
        QCOMPARE(got, lineas);
        QCOMPARE(ReciboDesglose::textoTotal(orden, precios), total);
    }

    // An order that stores its price prints that price in its own currency; today's breakdown (dollars) stands
    // beside it only when it makes exactly that price. Order #1003: 12.5 lb, delivery and a television, which
    // today's prices make 66.25 USD.
    void storedPriceIsTheTotal_data() {
        QTest::addColumn<Orden>("orden");
        QTest::addColumn<bool>("conLineas");
        QTest::addColumn<QString>("total");

        Orden base;
        base.numeroOrden = QStringLiteral("1003");
        base.peso = 12.5;
        base.itemsAdicionales = QList<QJsonObject>{item("Televisor 32\"", "PRECIO_FIJO", kFalta, kFalta, 25)};
        const auto conPrecio = [&base](qint64 centavos, const QString &monedaPrecio, const QString &moneda) {
            Orden o = base;
            o.precioTotalEnvio = Money::fromCents(centavos);
            o.monedaPrecioTotalEnvio = monedaPrecio;
            o.moneda = moneda;
            o.montoCobrar = Money::fromCents(centavos);
            return o;
        };
        // Price and currency set on the edit page: it printed the dollar lines' sum as "$66.25 CUP".
        QTest::newRow("CUP order") << conPrecio(50000, "CUP", "CUP") << false << "$500.00 CUP";
        QTest::newRow("USD order priced by hand") << conPrecio(5000, "USD", "USD") << false << "$50.00 USD";
        // Priced at 2.00 a pound (12.5 × 2 + 10 + 25), the company charges 2.50 now.
        QTest::newRow("priced before the settings changed") << conPrecio(6000, "USD", "USD") << false << "$60.00 USD";
        QTest::newRow("priced with today's settings") << conPrecio(6625, "USD", "USD") << true << "$66.25 USD";
        // The lines are dollars: the same figure in pesos is another amount.
        QTest::newRow("today's figure in CUP") << conPrecio(6625, "CUP", "CUP") << false << "$66.25 CUP";
        // The price's own currency rules, not the amount to collect's.
        QTest::newRow("price in USD, amount to collect in CUP")
            << conPrecio(6625, "USD", "CUP") << true << "$66.25 USD";
        QTest::newRow("price in CUP, amount to collect in USD")
            << conPrecio(50000, "CUP", "USD") << false << "$500.00 CUP";
        // No stored price (null or 0): the lines' sum, in the dollars they were counted in, whatever the order's
        // currency (order #1012 printed "PRECIO TOTAL: $25.00 CUP" under dollar lines).
        Orden sinPrecio = base;
        sinPrecio.moneda = QStringLiteral("USD");
        QTest::newRow("no stored price") << sinPrecio << true << "$66.25 USD";
        Orden sinPrecioCup = base;
        sinPrecioCup.moneda = QStringLiteral("CUP");
        QTest::newRow("no stored price, order in CUP") << sinPrecioCup << true << "$66.25 USD";
        Orden precioCero = conPrecio(0, "USD", "USD");
        QTest::newRow("stored price of 0") << precioCero << true << "$66.25 USD";
        QTest::newRow("stored price of 0, order in CUP") << conPrecio(0, "CUP", "CUP") << true << "$66.25 USD";
    }

    void storedPriceIsTheTotal() {
        QFETCH(Orden, orden);
        QFETCH(bool, conLineas);
        QFETCH(QString, total);
        ConfiguracionPrecios hoy;
        hoy.precioPorLibra = 2.5;
        hoy.costoEnvio = 10;
        const Lineas todas{{"12.5 LB a $2.50 USD", "$31.25 USD"},
                           {"Entrega / Delivery", "$10.00 USD"},
                           {"Televisor 32\" (Precio fijo)", "$25.00 USD"}};
        const CuadroPrecios cuadro = ReciboDesglose::cuadro(orden, hoy);
        QCOMPARE(cuadro.lineas, conLineas ? todas : Lineas{});
        QCOMPARE(cuadro.total, total);
        QCOMPARE(ReciboDesglose::lineas(orden, hoy), cuadro.lineas);
        QCOMPARE(ReciboDesglose::textoTotal(orden, hoy), total);
    }

    // A stored price holds the remittance and the fee counted in its currency; one in another currency stands
    // beside it. The settings' lines stand for what the price holds besides them only when they are in its
    // currency and make it; otherwise that is one line, and a price smaller than what it should hold is one line.
    void storedPriceWithARemittance_data() {
        QTest::addColumn<QString>("monedaPrecio");
        QTest::addColumn<qint64>("centavos");
        QTest::addColumn<QString>("monedaRemesa");
        QTest::addColumn<qint64>("fee"); // kept in the remittance's currency (-1: none)
        QTest::addColumn<Lineas>("lineas");
        QTest::addColumn<QString>("total");
        const Lineas tarifa{{"10 LB a $2.50 USD", "$25.00 USD"}, {"Entrega / Delivery", "$10.00 USD"}};
        QTest::newRow("all in USD, exact") << "USD" << qint64(13500) << "USD" << qint64(-1)
                                           << tarifa + Lineas{{"Remesa", "$100.00 USD"}} << "$135.00 USD";
        QTest::newRow("all in USD with the fee inside")
            << "USD" << qint64(13800) << "USD" << qint64(300)
            << tarifa + Lineas{{"Remesa", "$100.00 USD"}, {"Fee remesa (3.0%)", "$3.00 USD"}} << "$138.00 USD";
        QTest::newRow("all in USD, a cent off")
            << "USD" << qint64(13501) << "USD" << qint64(-1)
            << Lineas{{"Envío", "$35.01 USD"}, {"Remesa", "$100.00 USD"}} << "$135.01 USD";
        QTest::newRow("in CUP, the same figure")
            << "CUP" << qint64(13500) << "CUP" << qint64(-1)
            << Lineas{{"Envío", "$35.00 CUP"}, {"Remesa", "$100.00 CUP"}} << "$135.00 CUP";
        QTest::newRow("a peso remittance beside a dollar price")
            << "USD" << qint64(3500) << "CUP" << qint64(300)
            << tarifa + Lineas{{"Remesa", "$100.00 CUP"}, {"Fee remesa (3.0%)", "$3.00 CUP"}}
            << "$35.00 USD + $103.00 CUP";
        QTest::newRow("a price that holds no more than the remittance")
            << "USD" << qint64(10000) << "USD" << qint64(-1) << Lineas{{"Remesa", "$100.00 USD"}} << "$100.00 USD";
        // Typed by hand under the remittance it should hold: the price is what was charged, one line, no breakdown.
        QTest::newRow("a price smaller than its remittance")
            << "USD" << qint64(5000) << "USD" << qint64(-1) << Lineas{} << "$50.00 USD";
    }
    void storedPriceWithARemittance() {
        QFETCH(QString, monedaPrecio);
        QFETCH(qint64, centavos);
        QFETCH(QString, monedaRemesa);
        QFETCH(qint64, fee);
        QFETCH(Lineas, lineas);
        QFETCH(QString, total);
        ConfiguracionPrecios hoy;
        hoy.precioPorLibra = 2.5;
        hoy.costoEnvio = 10;
        hoy.cobrarFeeRemesa = true;
        hoy.porcentajeFeeRemesa = 3;
        Orden o;
        o.peso = 10;
        o.tieneRemesa = true;
        o.cantidadRemesa = Money::fromCents(10000);
        o.moneda = monedaRemesa;
        o.monedaPrecioTotalEnvio = monedaPrecio;
        o.precioTotalEnvio = Money::fromCents(centavos);
        if (fee >= 0) {
            o.feeRemesa = Money::fromCents(fee);
            o.monedaFeeRemesa = monedaRemesa;
        }
        QCOMPARE(ReciboDesglose::lineas(o, hoy), lineas);
        QCOMPARE(ReciboDesglose::textoTotal(o, hoy), total);
        QCOMPARE(ReciboDesglose::textoRemesaEnviada(o),
                 "El cliente envió $100.00 " + monedaRemesa + " a Sin destinatario");
    }

    // Whatever the amounts, the printed lines add up to the printed total, or are not printed.
    void linesAlwaysAddUpToTheTotal() {
        ConfiguracionPrecios p;
        p.precioPorLibra = 1.115;
        p.costoEnvio = 0.335;
        p.cobrarFeeRemesa = true;
        p.porcentajeFeeRemesa = 3.3;
        for (int i = 1; i < 200; ++i) {
            Orden o;
            o.moneda = QStringLiteral("USD"); // its remittance in dollars, like the lines
            o.peso = i * 0.37;
            o.tieneRemesa = true;
            o.cantidadRemesa = Money::fromCents(i * 101);
            o.feeRemesa = o.cantidadRemesa->percent(3.3);
            o.monedaFeeRemesa = QStringLiteral("USD");
            o.itemsAdicionales = QList<QJsonObject>{item("x", "LB", 0.07 * i, 1.3, kFalta)};
            const auto sumaDeLineas = [&p](const Orden &orden) {
                qint64 sum = 0;
                for (const LineaDesglose &l : ReciboDesglose::lineas(orden, p))
                    sum += Money::parse(l.importe.section(' ', 0, 0).remove(u'$'))->cents();
                return sum;
            };
            const qint64 sum = sumaDeLineas(o);
            QCOMPARE(sum, ReciboDesglose::total(o, p).de("USD").cents());
            // A stored price of that sum (the automatic price: the remittance and its fee inside) keeps the
            // settings' lines; a cent more or less is one line for the shipping; the lines make the total either way.
            for (const qint64 delta : {0, 1, -1}) {
                Orden guardada = o;
                guardada.precioTotalEnvio = Money::fromCents(sum + delta);
                guardada.monedaPrecioTotalEnvio = QStringLiteral("USD");
                QCOMPARE(ReciboDesglose::total(guardada, p).de("USD").cents(), sum + delta);
                QCOMPARE(sumaDeLineas(guardada), sum + delta);
                QCOMPARE(ReciboDesglose::lineas(guardada, p).first().etiqueta == QStringLiteral("Envío"), delta != 0);
            }
        }
    }

    void settingsRowNullsAndTexts() {
        const ConfiguracionPrecios p = ConfiguracionPrecios::fromJson({{"precio_por_libra", "2.75"},
                                                                       {"costo_envio", QJsonValue::Null},
                                                                       {"cobrar_fee_remesa", QJsonValue::Null},
                                                                       {"tipo_fee_remesa", QJsonValue::Null},
                                                                       {"porcentaje_fee_remesa", 4},
                                                                       {"fee_fijo_remesa", "x"}});
        QCOMPARE(p.precioPorLibra, 2.75);
        QCOMPARE(p.costoEnvio, 0.0);
        QVERIFY(!p.cobrarFeeRemesa);
        QCOMPARE(p.tipoFeeRemesa, QStringLiteral("porcentaje"));
        QCOMPARE(p.porcentajeFeeRemesa, 4.0);
        QCOMPARE(p.feeFijoRemesa, 0.0);
    }

    void decimals_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.6 to 0") << 2.6 << 0 << "3";
        QTest::newRow("2.5 to 0 rounds up") << 2.5 << 0 << "3";
        QTest::newRow("2.4 to 0") << 2.4 << 0 << "2";
        QTest::newRow("12.25 to 1") << 12.25 << 1 << "12.3";
        QTest::newRow("0 to 1") << 0.0 << 1 << "0.0";
        QTest::newRow("9.96 to 1 carries") << 9.96 << 1 << "10.0";
        QTest::newRow("99.5 to 0 carries") << 99.5 << 0 << "100";
        QTest::newRow("3 to 2") << 3.0 << 2 << "3.00";
        QTest::newRow("1.005 to 2 (decimal form)") << 1.005 << 2 << "1.01";
        QTest::newRow("negative") << -2.5 << 0 << "-3";
        QTest::newRow("negative to zero") << -0.04 << 1 << "0.0";
        QTest::newRow("large") << 123456789.5 << 0 << "123456790";
    }

    void decimals() {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(ReciboDesglose::decimales(value, decimals), text);
    }
};

QUENZAR_TEST_MAIN(TestReciboDesglose)
#include "tst_recibo_desglose.moc"
