/*
 * Checks how an order's automatic shipping price is worked out, from the company's price settings
 * and what was entered for the order. Small builders at the top make the settings, items and
 * entries, and table-driven slots feed them to the pricing, fee, comparison and number-reading
 * functions. Prices and fees are compared as text, so the cents and a fee's currency are checked
 * along with the amount. The remaining slots check when two entries count as the same and how a
 * stored settings record is read.
 */
#include "models/precio_envio.h"
#include "support/test_app.h"

#include <QJsonDocument>

// Test table columns carry their values through Qt's meta-type system, so both structs are
// registered here, outside the anonymous namespace, before a slot uses them as a column.
Q_DECLARE_METATYPE(ConfiguracionPrecios)
Q_DECLARE_METATYPE(EntradaPrecio)

namespace {

// The expected figures below are worked out from these numbers: $5 a pound, $10 delivery and a 5%
// remittance fee. Changing one of them changes most price rows. Each call returns a fresh value,
// so a row's variation never reaches another row.
ConfiguracionPrecios base() {
    ConfiguracionPrecios c;
    c.calculoAutomaticoPorLibras = true;
    c.precioPorLibra = 5;
    c.costoEnvio = 10;
    c.cobrarFeeRemesa = true;
    c.tipoFeeRemesa = QStringLiteral("porcentaje");
    c.porcentajeFeeRemesa = 5;
    return c;
}

// Leaves the kind at the struct's default, which the expected prices count by weight: 3.5 a pound
// for 2 lb adds 7.00.
ItemAdicional libra(double precio, double peso) {
    ItemAdicional i;
    i.nombre = QStringLiteral("TV");
    i.precioPorLibra = precio;
    i.peso = peso;
    return i;
}

// The kind can be replaced while the amount stays in the fixed price, which lets a row show that
// the kind decides whether that amount counts.
ItemAdicional fijo(double precio, const QString &tipo = ItemAdicional::TipoPrecioFijo) {
    ItemAdicional i;
    i.nombre = QStringLiteral("Caja");
    i.tipo = tipo;
    i.precioFijo = precio;
    return i;
}

// The weight stays text, as typed, so rows can pass blanks, a comma or nothing at all.
EntradaPrecio entrada(const QString &peso, QList<ItemAdicional> items = {}, bool sucursal = false) {
    EntradaPrecio e;
    e.peso = peso;
    e.items = std::move(items);
    e.recogerEnSucursal = sucursal;
    return e;
}

// The same with a remittance and the fee the save keeps with it (the settings' fee for it, unless given).
EntradaPrecio conRemesa(EntradaPrecio e, const ConfiguracionPrecios &config, qint64 centavos, const QString &moneda,
                        std::optional<CargoOrden::Fee> fee = std::nullopt) {
    // Set before the fee is worked out, because the fee call below reads the amount back from this
    // field.
    e.remesa = Money::fromCents(centavos);
    e.monedaRemesa = moneda;
    // A missing fee argument means "work it out from the settings", so this helper cannot build a
    // remittance without a fee; a test that needs one clears the field afterwards.
    e.fee = fee ? fee : CargoOrden::feeRemesa(config, *e.remesa, moneda);
    return e;
}

} // namespace

// Qt Test runs a slot once for each row of the slot of the same name ending in _data. Column names
// and types there must match the QFETCH lines of its partner.
class TestPrecioEnvio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The automatic price, as the price field shows it ("" when no price is produced): the settings' lines, and the
    // remittance and its fee where they are dollars; pesos stand beside the price.
    void automatico_data() {
        QTest::addColumn<ConfiguracionPrecios>("config");
        QTest::addColumn<EntradaPrecio>("entrada");
        QTest::addColumn<QString>("precio");

        // The two items add 7.00 (3.5 × 2) and 20.00, so 27.00 in each row that prices them.
        const QList<ItemAdicional> dos{libra(3.5, 2), fijo(20)};
        // 50 + 10 + 100 + 5 + 7 + 20
        QTest::newRow("everything, a dollar remittance")
            << base() << conRemesa(entrada("10", dos), base(), 10000, "USD") << "192.00";
        // Only the $10 delivery charge is waived at a branch: 192.00 becomes 182.00, with
        // remittance, fee and items untouched.
        ConfiguracionPrecios desestima = base();
        desestima.desestimarCargoEnvioRecogida = true;
        QTest::newRow("the same, picked up at a branch")
            << desestima << conRemesa(entrada("10", dos, true), desestima, 10000, "USD") << "182.00";
        // 50 + 10 + 7 + 20: the pesos and their percentage fee stand beside the price.
        QTest::newRow("everything, a peso remittance")
            << base() << conRemesa(entrada("10", dos), base(), 10000, "CUP") << "87.00";
        // With a fixed fee of 4, the peso remittance stays out but its fee goes in: 87 + 4 = 91.
        // For dollars both go in: 87 + 100 + 4 = 191.
        ConfiguracionPrecios fijo4 = base();
        fijo4.tipoFeeRemesa = QStringLiteral("fijo");
        fijo4.feeFijoRemesa = 4;
        // A fixed fee is dollars: inside the price whatever the remittance is counted in.
        QTest::newRow("a fixed fee beside a peso remittance")
            << fijo4 << conRemesa(entrada("10", dos), fijo4, 10000, "CUP") << "91.00";
        QTest::newRow("a fixed fee on a dollar remittance")
            << fijo4 << conRemesa(entrada("10", dos), fijo4, 10000, "USD") << "191.00";
        // The fee an edited order keeps, not today's.
        QTest::newRow("the fee kept with the order")
            << base() << conRemesa(entrada("10"), base(), 10000, "USD", CargoOrden::Fee{Money::fromCents(300), "USD"})
            << "163.00";
        QTest::newRow("today's fee") << base() << conRemesa(entrada("10"), base(), 10000, "USD") << "165.00";
        // The fee is cleared by hand because the helper fills it in. The price must then be 50 +
        // 10 + 100, without falling back on the 5% of the settings.
        EntradaPrecio sinFee = conRemesa(entrada("10"), base(), 10000, "USD");
        sinFee.fee.reset();
        QTest::newRow("a remittance whose order keeps no fee") << base() << sinFee << "160.00";
        QTest::newRow("everything, no remittance") << base() << entrada("10", dos) << "87.00";
        // The waiver needs both the setting and the branch pickup; the two rows after this one
        // have just one of them and keep the $10.
        QTest::newRow("branch pickup waives the charge") << desestima << entrada("10", dos, true) << "77.00";
        QTest::newRow("branch pickup without the waiver") << base() << entrada("10", dos, true) << "87.00";
        QTest::newRow("waiver without branch pickup") << desestima << entrada("10", dos) << "87.00";
        QTest::newRow("manual pricing") << ConfiguracionPrecios{} << entrada("10") << "";
        // Without a usable weight there is no price at all, even though the items and the delivery
        // charge would come to 37.00.
        QTest::newRow("no weight") << base() << entrada("", dos) << "";
        QTest::newRow("zero weight") << base() << entrada("0") << "";
        // A comma is refused rather than read as a decimal point or skipped: 10,5 must become
        // neither 10.5 nor 105.
        QTest::newRow("weight with a comma is no number") << base() << entrada("10,5") << "";
        ConfiguracionPrecios sinLibra = base();
        sinLibra.precioPorLibra = 0;
        QTest::newRow("no price per pound, items ignored") << sinLibra << entrada("10", dos) << "";
        // Blanks around the weight are ignored: 2.5 × 5 + 10 = 22.50.
        QTest::newRow("weight and charge only") << base() << entrada(" 2.5 ") << "22.50";
        ConfiguracionPrecios negativo = base();
        negativo.costoEnvio = -3;
        QTest::newRow("a negative charge is added as it is") << negativo << entrada("2") << "7.00";
        // 10 + 10 − 4 − 3 = 13.00; negative items lower the price instead of being dropped.
        QTest::newRow("an item of a negative price is added as it is")
            << base() << entrada("2", {fijo(-4), libra(-2, 1.5)}) << "13.00";
        // 0.6 × 5 − 3 + 0 is exactly zero, and that is still a price: it shows as "0.00", unlike
        // the empty text of the rows with no price.
        QTest::newRow("lines that come to nothing") << negativo << entrada("0.6", {fijo(0)}) << "0.00";
        // The 30 of the unknown kind is left out, while the item beside it still adds 2 × 1.5 = 3.
        QTest::newRow("an item of another kind adds nothing")
            << base() << entrada("2", {fijo(30, QStringLiteral("OTRO")), libra(2, 1.5)}) << "23.00";
        ItemAdicional sinNombre = fijo(15);
        sinNombre.nombre.clear();
        QTest::newRow("an unnamed item still counts") << base() << entrada("2", {sinNombre}) << "35.00";
        // Binary reals would drift here (0.1 × 3 and 0.7 + 0.1); the exact rule does not.
        ConfiguracionPrecios decimal = base();
        decimal.precioPorLibra = 0.1;
        decimal.costoEnvio = 0.7;
        QTest::newRow("exact decimals") << decimal << entrada("3", {libra(0.1, 3)}) << "1.30";
        // Each line is counted to the cent, halves away from zero: 3.333 × 2.555 = 8.515815, and 10.005.
        ConfiguracionPrecios pasado = base();
        pasado.precioPorLibra = 2.555;
        pasado.costoEnvio = 10.005;
        // The weight is first taken to the thousandth, then each line is rounded before adding:
        // 8.52 + 10.01 + 0.13 = 18.66. Rounding only the sum, 18.645815, would give 18.65.
        QTest::newRow("past the cent") << pasado << entrada("3.3333", {fijo(0.125)}) << "18.66";
    }
    void automatico() {
        QFETCH(ConfiguracionPrecios, config);
        QFETCH(EntradaPrecio, entrada);
        QFETCH(QString, precio);
        const std::optional<Money> total = PrecioEnvio::calcularAutomatico(config, entrada);
        // An absent price becomes an empty string, which keeps it distinct from a price of zero.
        QCOMPARE(total ? total->toString() : QString(), precio);
    }

    // The fee the settings charge on a remittance, in the currency it is counted in: a percentage of the
    // remittance in the remittance's currency, a fixed fee in dollars.
    void feeRemesa_data() {
        QTest::addColumn<ConfiguracionPrecios>("config");
        QTest::addColumn<QString>("remesa");
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<QString>("fee");
        QTest::newRow("percentage of dollars") << base() << "100"
                                               << "USD"
                                               << "$5.00 USD";
        QTest::newRow("percentage of pesos") << base() << "100"
                                             << "CUP"
                                             << "$5.00 CUP";
        // 5% of 10.01 is 0.5005, which goes down to 0.50.
        QTest::newRow("percentage rounds to the cent") << base() << "10.01"
                                                       << "USD"
                                                       << "$0.50 USD";
        ConfiguracionPrecios fijoCfg = base();
        fijoCfg.tipoFeeRemesa = QStringLiteral("fijo");
        fijoCfg.feeFijoRemesa = 4;
        QTest::newRow("fixed fee beside pesos is dollars") << fijoCfg << "50"
                                                           << "CUP"
                                                           << "$4.00 USD";
        // The fixed fee of 4 is not charged on a remittance of zero, and the zero is given in the
        // remittance's currency, not in the dollars of a fixed fee.
        QTest::newRow("no remittance, no fee") << fijoCfg << "0"
                                               << "CUP"
                                               << "$0.00 CUP";
        // The rows already added hold their own copies of the settings, so reusing the variable
        // leaves them at 4.
        fijoCfg.feeFijoRemesa = 0;
        QTest::newRow("fixed fee of 0") << fijoCfg << "50"
                                        << "USD"
                                        << "$0.00 USD";
        ConfiguracionPrecios cero = base();
        cero.porcentajeFeeRemesa = 0;
        QTest::newRow("percentage of 0") << cero << "50"
                                         << "USD"
                                         << "$0.00 USD";
        // Both a percentage and a fixed amount are set, so a zero here shows that an unknown kind
        // falls back on neither.
        ConfiguracionPrecios otro = base();
        otro.tipoFeeRemesa = QStringLiteral("otro");
        otro.feeFijoRemesa = 4;
        QTest::newRow("unknown fee kind") << otro << "50"
                                          << "USD"
                                          << "$0.00 USD";
        // The switch wins over the 5% still present in the settings, which would otherwise make
        // 2.50.
        ConfiguracionPrecios apagado = base();
        apagado.cobrarFeeRemesa = false;
        QTest::newRow("fee switched off") << apagado << "50"
                                          << "CUP"
                                          << "$0.00 CUP";
    }
    void feeRemesa() {
        QFETCH(ConfiguracionPrecios, config);
        QFETCH(QString, remesa);
        QFETCH(QString, moneda);
        QFETCH(QString, fee);
        // The parsed amount is dereferenced directly, so each row must give a remittance that
        // Money can read.
        const CargoOrden::Fee f = CargoOrden::feeRemesa(config, *Money::parse(remesa), moneda);
        QCOMPARE(QStringLiteral("$") + f.monto.toString() + QLatin1Char(' ') + f.moneda, fee);
    }

    // What a stored price is made of, read as numbers: the edit page prices an order again only when one of these
    // changed from what was stored.
    void mismaEntrada_data() {
        QTest::addColumn<EntradaPrecio>("otra");
        QTest::addColumn<bool>("misma");
        // Must stay equal to the entry built in the slot below, which is what the rows are really
        // compared with.
        const EntradaPrecio guardada = entrada("6.0", {libra(3, 2), fijo(25)});
        // Only the name differs; it plays no part in the price, so the entry still counts as the
        // same.
        ItemAdicional renombrado = libra(3, 2);
        renombrado.nombre = QStringLiteral("Televisor");
        QTest::newRow("as stored") << guardada << true;
        QTest::newRow("the weight written another way") << entrada("6", {libra(3, 2), fijo(25)}) << true;
        QTest::newRow("an item renamed") << entrada("6.0", {renombrado, fijo(25)}) << true;
        QTest::newRow("weight") << entrada("6.5", {libra(3, 2), fijo(25)}) << false;
        QTest::newRow("weight cleared") << entrada("", {libra(3, 2), fijo(25)}) << false;
        QTest::newRow("an item's price") << entrada("6.0", {libra(3.5, 2), fijo(25)}) << false;
        QTest::newRow("an item's weight") << entrada("6.0", {libra(3, 2.5), fijo(25)}) << false;
        // The amounts are identical and only the kind differs, which is enough to make it another
        // entry.
        QTest::newRow("an item's kind") << entrada("6.0", {libra(3, 2), fijo(25, ItemAdicional::TipoLibra)}) << false;
        QTest::newRow("an item removed") << entrada("6.0", {libra(3, 2)}) << false;
        QTest::newRow("branch pickup") << entrada("6.0", {libra(3, 2), fijo(25)}, true) << false;
        QTest::newRow("a remittance added") << conRemesa(guardada, base(), 10000, "USD") << false;
    }
    void mismaEntrada() {
        QFETCH(EntradaPrecio, otra);
        QFETCH(bool, misma);
        const EntradaPrecio guardada = entrada("6.0", {libra(3, 2), fijo(25)});
        // Compared in both directions, since the answer must not depend on which entry is the
        // stored one.
        QCOMPARE(PrecioEnvio::mismaEntrada(guardada, otra), misma);
        QCOMPARE(PrecioEnvio::mismaEntrada(otra, guardada), misma);
    }

    // A stored remittance, its currency and its amount are part of what the price is made of; its fee follows it.
    void mismaEntradaConRemesa() {
        const EntradaPrecio guardada = conRemesa(entrada("6"), base(), 10000, "USD");
        // Passing no fee makes the helper work out the same $5.00, so the two entries differ only
        // in how the weight is written.
        QVERIFY(PrecioEnvio::mismaEntrada(guardada, conRemesa(entrada("6.0"), base(), 10000, "USD", std::nullopt)));
        QVERIFY(!PrecioEnvio::mismaEntrada(guardada, conRemesa(entrada("6"), base(), 20000, "USD")));
        QVERIFY(!PrecioEnvio::mismaEntrada(guardada, conRemesa(entrada("6"), base(), 10000, "CUP")));
        QVERIFY(!PrecioEnvio::mismaEntrada(guardada, entrada("6")));
    }

    // The settings record: defaults for missing and null keys, numbers in every stored shape.
    void configuracionDesdeRegistro() {
        // The record mixes plain numbers, a number stored as text and nulls, and leaves out the
        // fixed fee, so one reading covers each shape.
        const auto registro = QJsonDocument::fromJson(R"({"calculo_automatico_por_libras": true, "precio_por_libra": 5,
            "costo_envio": "2.5", "cobrar_fee_remesa": null, "tipo_fee_remesa": null, "porcentaje_fee_remesa": 3.5,
            "desestimar_cargo_envio_recogida": true})")
                                  .object();
        const ConfiguracionPrecios c = ConfiguracionPrecios::fromJson(registro);
        QVERIFY(c.calculoAutomaticoPorLibras);
        QCOMPARE(c.precioPorLibra, 5.0);
        QCOMPARE(c.costoEnvio, 2.5);
        QVERIFY(!c.cobrarFeeRemesa);
        // A null kind reads as the percentage kind, and a null switch as off.
        QCOMPARE(c.tipoFeeRemesa, QStringLiteral("porcentaje"));
        QCOMPARE(c.porcentajeFeeRemesa, 3.5);
        QCOMPARE(c.feeFijoRemesa, 0.0);
        QVERIFY(c.desestimarCargoEnvioRecogida);
        // An empty record must give the same settings as a default-constructed struct, so the two
        // sets of defaults cannot drift apart.
        QCOMPARE(ConfiguracionPrecios::fromJson({}), ConfiguracionPrecios{});
    }

    // The whole text must be one finite number with a point for decimals. Blanks around it are
    // allowed; a comma, a unit or an infinity makes it no number. The value column is not compared
    // in the refused rows.
    void numerosTecleados_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("esNumero");
        QTest::addColumn<double>("valor");
        QTest::newRow("integer") << "50" << true << 50.0;
        QTest::newRow("blanks") << "  12.5 " << true << 12.5;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("exponent") << "1e2" << true << 100.0;
        QTest::newRow("comma") << "12,5" << false << 0.0;
        QTest::newRow("thousands") << "1,000" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("words") << "diez" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("trailing letters") << "12kg" << false << 0.0;
    }
    void numerosTecleados() {
        QFETCH(QString, texto);
        QFETCH(bool, esNumero);
        QFETCH(double, valor);
        const std::optional<double> leido = leerNumeroTexto(texto);
        QCOMPARE(leido.has_value(), esNumero);
        // A refused text leaves the optional empty, so the value is read only where a number is
        // expected.
        if (esNumero)
            QCOMPARE(*leido, valor);
    }
};

QUENZAR_TEST_MAIN(TestPrecioEnvio)
#include "tst_precio_envio.moc"
