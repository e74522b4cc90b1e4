// quenzar-test: backend
#include "models/cargo_orden.h"
#include "models/moneda_de.h"
#include "models/orden.h"
#include "models/precio_envio.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QJsonArray>
#include <QJsonDocument>

// An order's charge has one rule and two writings of it: CargoOrden, which the client's pages and documents read,
// and `public.cargo_orden`, which the backend's figures (the console's month) read. One table of orders holds both
// to the same per-currency totals, and holds the automatic price to the rule it is part of: priced and stored, an
// order charges what it charged without a stored price.
//
// The company charges 2.50 USD a pound, 10 USD a delivery and a 3 % remittance fee, prices automatically, and
// (where a row says so) waives the delivery for a branch pickup or charges a fixed fee of 5 USD.
namespace {

QJsonObject json(const char *texto) {
    return QJsonDocument::fromJson(texto).object();
}

QJsonObject ajustes(const QJsonObject &cambios = {}) {
    QJsonObject c{{"calculo_automatico_por_libras", true},
                  {"precio_por_libra", 2.5},
                  {"costo_envio", 10},
                  {"cobrar_fee_remesa", true},
                  {"tipo_fee_remesa", "porcentaje"},
                  {"porcentaje_fee_remesa", 3}};
    for (auto it = cambios.begin(); it != cambios.end(); ++it)
        c.insert(it.key(), it.value());
    return c;
}

QJsonObject item(const char *tipo, double precioPorLibra, double peso, double precioFijo) {
    return {{"nombre", "x"},
            {"tipo", tipo},
            {"precio_por_libra", precioPorLibra},
            {"peso", peso},
            {"precio_fijo", precioFijo}};
}

// A total as amounts per currency, whatever the order the currencies come in.
QMap<QString, qint64> porMoneda(const MontosPorMoneda &m) {
    QMap<QString, qint64> out;
    for (const MontosPorMoneda::Total &t : m.totales())
        out.insert(t.moneda, t.monto.cents());
    return out;
}

QString texto(const QMap<QString, qint64> &m) {
    QStringList partes;
    for (auto it = m.begin(); it != m.end(); ++it)
        partes << MonedaDe::texto(Money::fromCents(it.value()), it.key());
    return partes.join(QStringLiteral(" + "));
}

} // namespace

class TestCargoOrden : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // The backend's rule for a row and a settings record as they would be stored.
    std::optional<QMap<QString, qint64>> cargoSql(const QJsonObject &orden, const QJsonObject &config) {
        QString error;
        const QList<QVariantMap> filas = backend.query(
            QStringLiteral("select public.cargo_orden(jsonb_populate_record(null::public.ordenes, ?::jsonb), "
                           "jsonb_populate_record(null::public.configuracion_envios, ?::jsonb))::text as j"),
            {QString::fromUtf8(QJsonDocument(orden).toJson(QJsonDocument::Compact)),
             QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))},
            &error);
        if (filas.size() != 1) {
            qWarning().noquote() << "cargo_orden:" << error;
            return std::nullopt;
        }
        const QJsonObject cargo = QJsonDocument::fromJson(filas.first().value("j").toString().toUtf8()).object();
        QMap<QString, qint64> out;
        for (auto it = cargo.begin(); it != cargo.end(); ++it) {
            // The backend writes each sum as it is: one past the cent would be a second rounding here.
            const std::optional<Money> monto = Money::parse(QString::number(it.value().toDouble(), 'g', 17));
            const bool centavos = monto && qAbs(monto->toDouble() - it.value().toDouble()) < 1e-9;
            out.insert(it.key(), centavos ? monto->cents() : -999999);
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(backend.available(), qPrintable(backend.problem())); }

    void unaReglaDosEscrituras_data() {
        QTest::addColumn<QJsonObject>("orden");
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<QString>("total");

        const auto fila = [](const char *nombre, const char *orden, const QJsonObject &config, const char *total) {
            QTest::newRow(nombre) << json(orden) << config << QString::fromUtf8(total);
        };
        const QJsonObject fijo = ajustes({{"tipo_fee_remesa", "fijo"}, {"fee_fijo_remesa", 5}});
        const QJsonObject desestima = ajustes({{"desestimar_cargo_envio_recogida", true}});

        // No stored price: the settings' lines, the remittance and the fee kept, each in its currency.
        fila("no price, a dollar remittance and its fee",
             R"({"peso": 8, "moneda": "USD", "tiene_remesa": true, "cantidad_remesa": 100, "fee_remesa": 3,
                 "moneda_fee_remesa": "USD"})",
             ajustes(), "$133.00 USD");
        fila("no price, a peso remittance and its percentage fee",
             R"({"peso": 8, "moneda": "CUP", "tiene_remesa": true, "cantidad_remesa": 100, "moneda_remesa": "CUP",
                 "fee_remesa": 3, "moneda_fee_remesa": "CUP"})",
             ajustes(), "$103.00 CUP + $30.00 USD");
        fila("no price, a peso remittance and a fixed fee",
             R"({"peso": 8, "moneda": "CUP", "tiene_remesa": true, "cantidad_remesa": 100, "fee_remesa": 5,
                 "moneda_fee_remesa": "USD"})",
             fijo, "$100.00 CUP + $35.00 USD");
        fila("no price, no fee kept: none charged",
             R"({"peso": 8, "moneda": "USD", "tiene_remesa": true, "cantidad_remesa": 100})", ajustes(), "$130.00 USD");

        // A stored price holds what is counted in its currency; the rest stands beside it.
        fila("a dollar price with the dollar remittance and fee inside",
             R"({"peso": 8, "precio_total_envio": 133, "moneda_precio_total_envio": "USD", "moneda": "USD",
                 "tiene_remesa": true, "cantidad_remesa": 100, "fee_remesa": 3, "moneda_fee_remesa": "USD"})",
             ajustes(), "$133.00 USD");
        fila("a dollar price made under other settings, no fee kept",
             R"({"peso": 8, "precio_total_envio": 129, "moneda_precio_total_envio": "USD", "moneda": "USD",
                 "tiene_remesa": true, "cantidad_remesa": 100})",
             ajustes(), "$129.00 USD");
        fila("a dollar price, the peso remittance and its fee beside",
             R"({"peso": 8, "precio_total_envio": 30, "moneda_precio_total_envio": "USD", "moneda": "CUP",
                 "tiene_remesa": true, "cantidad_remesa": 100, "moneda_remesa": "CUP", "fee_remesa": 3,
                 "moneda_fee_remesa": "CUP"})",
             ajustes(), "$103.00 CUP + $30.00 USD");
        fila("a dollar price with a fixed fee inside, the peso remittance beside",
             R"({"peso": 8, "precio_total_envio": 35, "moneda_precio_total_envio": "USD", "moneda": "CUP",
                 "tiene_remesa": true, "cantidad_remesa": 100, "fee_remesa": 5, "moneda_fee_remesa": "USD"})",
             fijo, "$100.00 CUP + $35.00 USD");
        fila("a dollar price, a peso remittance beside, no fee kept",
             R"({"peso": 8, "precio_total_envio": 30, "moneda_precio_total_envio": "USD", "moneda": "CUP",
                 "tiene_remesa": true, "cantidad_remesa": 100})",
             ajustes(), "$100.00 CUP + $30.00 USD");
        fila("a peso price with its peso remittance inside",
             R"({"peso": 6, "precio_total_envio": 650, "moneda_precio_total_envio": "CUP", "moneda": "CUP",
                 "tiene_remesa": true, "cantidad_remesa": 100})",
             ajustes(), "$650.00 CUP");
        fila("a dollar remittance of an order in pesos, beside its peso price",
             R"({"peso": 6, "precio_total_envio": 650, "moneda_precio_total_envio": "CUP", "moneda": "CUP",
                 "tiene_remesa": true, "cantidad_remesa": 100, "moneda_remesa": "USD", "fee_remesa": 3,
                 "moneda_fee_remesa": "USD"})",
             ajustes(), "$650.00 CUP + $103.00 USD");
        fila("a stored price of 0 is no price",
             R"({"peso": 6, "precio_total_envio": 0, "moneda_precio_total_envio": "CUP", "moneda": "CUP"})", ajustes(),
             "$25.00 USD");

        // The settings' lines: a branch pickup, a charge or an item of any sign, lines that come to nothing.
        fila("a branch pickup waives the delivery", R"({"peso": 8, "recoger_en_sucursal": true})", desestima,
             "$20.00 USD");
        fila("a branch pickup without the waiver", R"({"peso": 8, "recoger_en_sucursal": true})", ajustes(),
             "$30.00 USD");
        fila("a negative delivery charge", R"({"peso": 8})", ajustes({{"costo_envio", -5}}), "$15.00 USD");
        QTest::newRow("items of any sign")
            << QJsonObject{{"peso", 8},
                           {"items_adicionales",
                            QJsonArray{item("PRECIO_FIJO", 0, 0, -5), item("LB", -2, 3, 0), item("LB", 0, 0, 0)}}}
            << ajustes() << QStringLiteral("$19.00 USD");
        fila("lines that come to nothing", R"({"peso": 8, "monto_cobrar": 12, "moneda": "CUP"})",
             ajustes({{"costo_envio", -20}}), "$0.00 USD");
        fila("no line at all: the amount to collect", R"({"monto_cobrar": 45.5, "moneda": "CUP"})",
             ajustes({{"costo_envio", 0}}), "$45.50 CUP");
        fila("no line and no currency: pesos", R"({"monto_cobrar": 45.5})", ajustes({{"costo_envio", 0}}),
             "$45.50 CUP");

        // Every amount to the cent, halves away from zero, as the client reads it.
        fila("stored amounts past the cent",
             R"({"peso": 8, "precio_total_envio": 30.005, "moneda_precio_total_envio": "USD", "moneda": "CUP",
                 "tiene_remesa": true, "cantidad_remesa": 100.005, "moneda_remesa": "CUP", "fee_remesa": 3,
                 "moneda_fee_remesa": "CUP"})",
             ajustes(), "$103.01 CUP + $30.01 USD");
        fila("an amount to collect past the cent", R"({"monto_cobrar": 45.505, "moneda": "CUP"})",
             ajustes({{"costo_envio", 0}}), "$45.51 CUP");
        // 3.333 × 2.555 = 8.515815 → 8.52; 10.005 → 10.01; 0.125 → 0.13; 1.112 × 2.345 = 2.60764 → 2.61.
        QTest::newRow("lines past the cent")
            << QJsonObject{{"peso", 3.3333},
                           {"items_adicionales",
                            QJsonArray{item("PRECIO_FIJO", 0, 0, 0.125), item("LB", 2.345, 1.1115, 0)}}}
            << ajustes({{"precio_por_libra", 2.555}, {"costo_envio", 10.005}}) << QStringLiteral("$21.27 USD");
        fila("a remittance under half a cent is none",
             R"({"peso": 8, "moneda": "USD", "tiene_remesa": true, "cantidad_remesa": 0.004})", ajustes(),
             "$30.00 USD");
        // A fee without its currency says nothing of what it is in (the backend refuses to store one).
        fila("a fee without its currency",
             R"({"peso": 8, "moneda": "CUP", "tiene_remesa": true, "cantidad_remesa": 100, "fee_remesa": 3})",
             ajustes(), "$100.00 CUP + $30.00 USD");
        fila("a remittance switched off",
             R"({"peso": 8, "moneda": "USD", "tiene_remesa": false, "cantidad_remesa": 100, "fee_remesa": 3,
                 "moneda_fee_remesa": "USD"})",
             ajustes(), "$30.00 USD");
    }

    void unaReglaDosEscrituras() {
        QFETCH(QJsonObject, orden);
        QFETCH(QJsonObject, config);
        QFETCH(QString, total);
        const ConfiguracionPrecios precios = ConfiguracionPrecios::fromJson(config);
        const Orden o = Orden::fromJson(orden);
        const CargoOrden::Cargo cargo = CargoOrden::de(o, precios);
        QCOMPARE(texto(porMoneda(cargo.total)), total);
        const std::optional<QMap<QString, qint64>> sql = cargoSql(orden, config);
        QVERIFY(sql);
        QCOMPARE(texto(*sql), total);
        // The printed lines make the total.
        MontosPorMoneda lineas;
        for (const CargoOrden::Linea &l : cargo.lineas)
            if (!l.monto.isZero())
                lineas.sumar(l.moneda, l.monto);
        if (!cargo.lineas.isEmpty())
            QCOMPARE(texto(porMoneda(lineas)), total);

        // Priced automatically and stored, the order charges what it charged without a stored price.
        if (orden.contains("precio_total_envio"))
            return;
        const std::optional<Money> precio = PrecioEnvio::calcularAutomatico(precios, EntradaPrecio::de(o));
        if (!precio)
            return;
        QJsonObject conPrecio = orden;
        conPrecio.insert("precio_total_envio", precio->toDouble());
        conPrecio.insert("moneda_precio_total_envio", "USD");
        QCOMPARE(texto(porMoneda(CargoOrden::de(Orden::fromJson(conPrecio), precios).total)), total);
        const std::optional<QMap<QString, qint64>> sqlConPrecio = cargoSql(conPrecio, config);
        QVERIFY(sqlConPrecio);
        QCOMPARE(texto(*sqlConPrecio), total);
    }

    // A fee is kept with its currency, or not at all.
    void feeSinMonedaRechazado_data() {
        QTest::addColumn<QVariant>("fee");
        QTest::addColumn<QVariant>("moneda");
        QTest::addColumn<bool>("guarda");
        QTest::newRow("with its currency") << QVariant(3) << QVariant("CUP") << true;
        QTest::newRow("none") << QVariant() << QVariant() << true;
        QTest::newRow("without its currency") << QVariant(3) << QVariant() << false;
        QTest::newRow("a currency without a fee") << QVariant() << QVariant("USD") << false;
        QTest::newRow("past the cent") << QVariant(3.005) << QVariant("CUP") << false;
    }
    void feeSinMonedaRechazado() {
        QFETCH(QVariant, fee);
        QFETCH(QVariant, moneda);
        QFETCH(bool, guarda);
        const TestBackend::Company company = backend.createCompany();
        QString error;
        const bool ok = backend.exec(
            QStringLiteral("insert into ordenes (tenant_id, numero_orden, tiene_remesa, cantidad_remesa, fee_remesa, "
                           "moneda_fee_remesa) values (?::uuid, 'F-1', true, 100, ?::numeric, ?)"),
            {company.id, fee.isValid() ? fee : QVariant(QMetaType::fromType<double>()),
             moneda.isValid() ? moneda : QVariant(QMetaType::fromType<QString>())},
            &error);
        QVERIFY2(ok == guarda, qPrintable(error.isEmpty() ? QStringLiteral("stored") : error));
    }
};

QUENZAR_TEST_MAIN(TestCargoOrden)
#include "tst_cargo_orden.moc"
