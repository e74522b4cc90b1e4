// quenzar-test: backend
// quenzar-test: timeout 900
// quenzar-test: cost 80
#include "models/cargo_orden.h"
#include "models/orden.h"
#include "models/usuario.h"
#include "platform/ui/snack_bar.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/orden_form_driver.h"
#include "support/orden_paginas_rig.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace OrdenFormDriver;
using namespace OrdenPaginasRig;

// A save changes a currency only where the user chose it, and charges every part of an order in the currency it is
// counted in: the price (`moneda_precio_total_envio`), the amount to collect (`moneda`) and the remittance
// (`moneda_remesa`) keep their own currencies. An automatic price, dollars, holds a dollar remittance and its fee;
// a remittance in pesos, and a percentage fee on it, stand beside it. The fee is kept with the order (`fee_remesa`
// in `moneda_fee_remesa`): a kept fee, or keeping none, stands while the remittance is as stored; a changed
// remittance is charged today's fee. With nothing to collect the amount to collect is the price, in the price's
// currency. What the page said the sender pays before the save is what every reader charges after it. The company
// charges 2.50 USD a pound, 10 USD a delivery (waived for a branch pickup) and a 3 % remittance fee.
//
// The edit page opens six stored orders:
//  - CUP with a CUP remittance: 6 lb, 650 CUP holding a remittance of 100 CUP, no fee kept, nothing to collect;
//  - USD: 8 lb, 70 USD, 70 USD to collect;
//  - two currencies: 8 lb, priced 122.50 USD, 1200 CUP to collect;
//  - no stored price: 6 lb, `moneda` CUP, nothing to collect (the page prices it 25 USD as it opens);
//  - a peso remittance with its fee kept: 8 lb, 30 USD, 650 CUP to collect, 100 CUP and a fee of 2 CUP kept (the
//    company charged 2 % then);
//  - a dollar remittance with its fee kept inside: 8 lb, 132 USD (20 + 10 + 100 + 2), nothing to collect.
// The create page fills a new order of 6 lb (25 USD) to the same shapes: nothing to collect; 650 CUP to collect
// with a remittance of 100 CUP; 1200 CUP to collect.
// Each row changes one input and reads the row back.
namespace {

enum class Pagina { Editar, Crear };
enum class Caso { CupConRemesa, Usd, DosMonedas, SinPrecio, FeeCup, FeeUsd };
enum class Cambio { Notas, Peso, Remesa, Items, Sucursal, MonedaCobro, MonedaPrecio };

struct Esperado {
    double precio;
    QString monedaPrecio;
    QString moneda;
    double monto;
    // "100.00 CUP + 3.00 CUP": the remittance and the fee kept with it as stored, each in its currency; "100.00
    // CUP": no fee kept; "-": no remittance.
    QString remesa;
};

} // namespace

Q_DECLARE_METATYPE(Pagina)
Q_DECLARE_METATYPE(Caso)
Q_DECLARE_METATYPE(Cambio)

class TestMonedasAlGuardar : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    struct Empresa {
        TestBackend::Company company;
        TestBackend::User admin;
    };

    // A company with a main branch's address (the order pages make the branch), a sender and a recipient.
    Empresa empresa() {
        Empresa e;
        e.company = backend.createCompany({.tenantColumns = {{"direccion", "Calle Ocho 100"}},
                                           .settingsColumns = {{"calculo_automatico_por_libras", true},
                                                               {"precio_por_libra", 2.5},
                                                               {"costo_envio", 10},
                                                               {"cobrar_fee_remesa", true},
                                                               {"tipo_fee_remesa", "porcentaje"},
                                                               {"porcentaje_fee_remesa", 3},
                                                               {"desestimar_cargo_envio_recogida", true}}});
        e.admin = backend.createUser(e.company, Rol::Administrador);
        backend.exec(QStringLiteral("insert into emisores (tenant_id, nombre, telefono) values (?::uuid, 'Rosa Díaz', "
                                    "'3055550100')"),
                     {e.company.id});
        backend.exec(QStringLiteral("insert into destinatarios (tenant_id, nombre, telefono, direccion, provincia, "
                                    "municipio) values (?::uuid, 'Pedro Pérez', '+5352345678', 'Calle 23', "
                                    "'Granma', 'Bayamo')"),
                     {e.company.id});
        return e;
    }

    static QVariantMap columnasDe(Caso caso) {
        switch (caso) {
        case Caso::CupConRemesa:
            return {{"peso", 6},
                    {"precio_total_envio", 650},
                    {"moneda_precio_total_envio", "CUP"},
                    {"moneda", "CUP"},
                    {"requiere_pago", false},
                    {"monto_cobrar", 650},
                    {"tiene_remesa", true},
                    {"cantidad_remesa", 100}};
        case Caso::Usd:
            return {{"peso", 8},       {"precio_total_envio", 70}, {"moneda_precio_total_envio", "USD"},
                    {"moneda", "USD"}, {"requiere_pago", true},    {"monto_cobrar", 70}};
        case Caso::DosMonedas:
            return {{"peso", 8},       {"precio_total_envio", 122.5}, {"moneda_precio_total_envio", "USD"},
                    {"moneda", "CUP"}, {"requiere_pago", true},       {"monto_cobrar", 1200}};
        case Caso::SinPrecio:
            return {{"peso", 6}, {"moneda", "CUP"}, {"requiere_pago", false}, {"monto_cobrar", 0}};
        case Caso::FeeCup:
            return {{"peso", 8},
                    {"precio_total_envio", 30},
                    {"moneda_precio_total_envio", "USD"},
                    {"moneda", "CUP"},
                    {"requiere_pago", true},
                    {"monto_cobrar", 650},
                    {"tiene_remesa", true},
                    {"cantidad_remesa", 100},
                    {"moneda_remesa", "CUP"},
                    {"fee_remesa", 2},
                    {"moneda_fee_remesa", "CUP"}};
        case Caso::FeeUsd:
            return {{"peso", 8},
                    {"precio_total_envio", 132},
                    {"moneda_precio_total_envio", "USD"},
                    {"moneda", "USD"},
                    {"requiere_pago", false},
                    {"monto_cobrar", 132},
                    {"tiene_remesa", true},
                    {"cantidad_remesa", 100},
                    {"moneda_remesa", "USD"},
                    {"fee_remesa", 2},
                    {"moneda_fee_remesa", "USD"}};
        }
        return {};
    }

    // The stored order of the case, read back whole.
    QJsonObject insertarOrden(const QString &tenant, QVariantMap columnas) {
        columnas.insert("estado", "POR ENVIAR");
        columnas.insert("emisor_nombre", "Rosa Díaz");
        columnas.insert("destinatario_nombre", "Pedro Pérez");
        columnas.insert("direccion_destino", "Calle 23");
        columnas.insert("fecha_entrega", QDateTime::currentDateTime().addDays(2).toString(Qt::ISODate));
        const QString id = CourierData::insertOrden(tenant, columnas).id;
        for (const QJsonObject &o : filas(tenant))
            if (o.value("id").toString() == id)
                return o;
        return {};
    }

    QList<QJsonObject> filas(const QString &tenant) {
        QList<QJsonObject> out;
        for (const QVariantMap &r :
             backend.query(QStringLiteral("select row_to_json(o)::text as fila from ordenes o where tenant_id = "
                                          "?::uuid order by created_at"),
                           {tenant}))
            out << QJsonDocument::fromJson(r.value("fila").toString().toUtf8()).object();
        return out;
    }

    Abierta abrirCrear() {
        return OrdenPaginasRig::abrirCrear(QStringLiteral("Rosa Díaz"), QStringLiteral("Pedro Pérez"),
                                           QStringLiteral("6"));
    }

    static void cobrarEn(Abierta &a, const QString &moneda) {
        conPago(a);
        tocar(moneda == QLatin1String("USD") ? a.pago->usdCobro() : a.pago->cupCobro());
    }
    static void remesa(Abierta &a, const QString &cantidad) {
        if (!a.estado->tieneRemesa)
            tocar(a.remesa->fila()->interruptor());
        escribir(a.remesa->cantidad(), cantidad);
    }

    // The create page's form brought to the case's shape.
    static void formaDe(Abierta &a, Caso caso) {
        if (caso == Caso::CupConRemesa) {
            cobrarEn(a, QStringLiteral("CUP"));
            escribir(a.pago->monto(), QStringLiteral("650"));
            remesa(a, QStringLiteral("100"));
            tocar(a.remesa->cup());
        } else if (caso == Caso::DosMonedas) {
            cobrarEn(a, QStringLiteral("CUP"));
            escribir(a.pago->monto(), QStringLiteral("1200"));
        }
    }

    // False when the page did not take the change.
    static bool cambiar(Abierta &a, Caso caso, Cambio cambio) {
        switch (cambio) {
        case Cambio::Notas:
            QTest::keyClicks(a.page->findChild<QPlainTextEdit *>(QStringLiteral("campoNotas")),
                             QStringLiteral("Llamar antes"));
            break;
        case Cambio::Peso:
            escribir(a.bultos->peso(),
                     a.bultos->peso()->text() == QLatin1String("6") || a.bultos->peso()->text() == QLatin1String("6.0")
                         ? QStringLiteral("8")
                         : QStringLiteral("10"));
            break;
        case Cambio::Remesa:
            remesa(a, a.estado->tieneRemesa ? QStringLiteral("200") : QStringLiteral("100"));
            break;
        case Cambio::Items: {
            tocar(a.items->agregar());
            if (!QTest::qWaitFor([&a] { return a.items->tarjetas().size() == 1; }, kEsperaLarga))
                return false;
            escribir(a.items->tarjetas().at(0).nombre, QStringLiteral("Televisor"));
            if (!elegirEnLista(a.items->tarjetas().at(0).tipo, QStringLiteral("Precio Fijo")) ||
                !QTest::qWaitFor([&a] { return a.items->tarjetas().at(0).precioFijo != nullptr; }, kEsperaLarga))
                return false;
            escribir(a.items->tarjetas().at(0).precioFijo, QStringLiteral("5"));
            break;
        }
        case Cambio::Sucursal:
            tocar(a.sucursal->fila()->interruptor());
            if (!QTest::qWaitFor([&a] { return a.estado->sucursalId.has_value(); }, kEsperaLarga))
                return false;
            break;
        case Cambio::MonedaCobro:
            // Another currency than the one the amount is collected in now.
            cobrarEn(a, a.estado->monedaCobro == QLatin1String("USD") ? QStringLiteral("CUP") : QStringLiteral("USD"));
            // An amount of its own, where none was typed (a price copied in its own currency is taken back).
            if (a.pago->monto()->text().isEmpty())
                escribir(a.pago->monto(), QStringLiteral("40"));
            break;
        case Cambio::MonedaPrecio:
            // Only the price box's currency, the other one.
            tocar(a.estado->monedaPrecio == QLatin1String("USD") ? a.pago->cup() : a.pago->usd());
            break;
        }
        return true;
    }

    static void fila(Pagina pagina, Caso caso, Cambio cambio, const char *nombre, const Esperado &e) {
        QTest::newRow(nombre) << pagina << caso << cambio << e.precio << e.monedaPrecio << e.moneda << e.monto
                              << e.remesa;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(backend.available(), qPrintable(backend.problem())); }
    void init() { prepararEscritorio(); }

    void unaMonedaNoSeVuelveOtra_data() {
        QTest::addColumn<Pagina>("pagina");
        QTest::addColumn<Caso>("caso");
        QTest::addColumn<Cambio>("cambio");
        QTest::addColumn<double>("precio");
        QTest::addColumn<QString>("monedaPrecio");
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<double>("monto");
        QTest::addColumn<QString>("remesa");
        using enum Pagina;
        using enum Caso;
        using enum Cambio;
        const QString sin = QStringLiteral("-");
        const QString cien = QStringLiteral("100.00 CUP + 3.00 CUP");
        const QString cienUsd = QStringLiteral("100.00 USD + 3.00 USD");
        const QString cienSinFee = QStringLiteral("100.00 CUP");
        const QString cup = QStringLiteral("CUP");
        const QString usd = QStringLiteral("USD");

        // The peso remittance stays pesos, inside the peso price it was stored in and beside a dollar price made
        // in its place; the order kept no fee, and a save that leaves the remittance charges none. A changed
        // remittance is priced again with today's fee. With nothing to collect, the amount to collect is the price
        // in the price's currency (it was 30 "CUP" beside a 30 USD price).
        fila(Editar, CupConRemesa, Notas, "edit, CUP + remittance: notes", {650, cup, cup, 650, cienSinFee});
        fila(Editar, CupConRemesa, Peso, "edit, CUP + remittance: weight", {30, usd, usd, 30, cienSinFee});
        fila(Editar, CupConRemesa, Remesa, "edit, CUP + remittance: remittance",
             {25, usd, usd, 25, "200.00 CUP + 6.00 CUP"});
        fila(Editar, CupConRemesa, Items, "edit, CUP + remittance: extra item", {30, usd, usd, 30, cienSinFee});
        fila(Editar, CupConRemesa, Sucursal, "edit, CUP + remittance: branch pickup", {15, usd, usd, 15, cienSinFee});
        // The price copied in pesos is taken back when the amount goes to dollars; the amount typed stands.
        fila(Editar, CupConRemesa, MonedaCobro, "edit, CUP + remittance: collection currency",
             {650, cup, usd, 40, cienSinFee});
        // Only the price's currency: the remittance stays pesos.
        fila(Editar, CupConRemesa, MonedaPrecio, "edit, CUP + remittance: price currency",
             {650, usd, usd, 650, cienSinFee});

        fila(Editar, Usd, Notas, "edit, USD: notes", {70, usd, usd, 70, sin});
        fila(Editar, Usd, Peso, "edit, USD: weight", {35, usd, usd, 70, sin});
        // A dollar remittance and its fee go into the dollar price: 20 + 10 + 100 + 3.
        fila(Editar, Usd, Remesa, "edit, USD: remittance", {133, usd, usd, 70, cienUsd});
        fila(Editar, Usd, Items, "edit, USD: extra item", {35, usd, usd, 70, sin});
        fila(Editar, Usd, Sucursal, "edit, USD: branch pickup", {20, usd, usd, 70, sin});
        fila(Editar, Usd, MonedaCobro, "edit, USD: collection currency", {70, usd, cup, 70, sin});
        // Only the price's currency: the dollars to collect stay dollars.
        fila(Editar, Usd, MonedaPrecio, "edit, USD: price currency", {70, cup, usd, 70, sin});

        fila(Editar, DosMonedas, Notas, "edit, two currencies: notes", {122.5, usd, cup, 1200, sin});
        fila(Editar, DosMonedas, Peso, "edit, two currencies: weight", {35, usd, cup, 1200, sin});
        // A remittance in the order's pesos stands beside the dollar price, which is made again.
        fila(Editar, DosMonedas, Remesa, "edit, two currencies: remittance", {30, usd, cup, 1200, cien});
        fila(Editar, DosMonedas, Items, "edit, two currencies: extra item", {35, usd, cup, 1200, sin});
        fila(Editar, DosMonedas, Sucursal, "edit, two currencies: branch pickup", {20, usd, cup, 1200, sin});
        fila(Editar, DosMonedas, MonedaCobro, "edit, two currencies: collection currency",
             {122.5, usd, usd, 1200, sin});
        fila(Editar, DosMonedas, MonedaPrecio, "edit, two currencies: price currency", {122.5, cup, cup, 1200, sin});

        fila(Editar, SinPrecio, Notas, "edit, no price: notes", {25, usd, usd, 25, sin});
        fila(Editar, SinPrecio, Peso, "edit, no price: weight", {30, usd, usd, 30, sin});
        fila(Editar, SinPrecio, Remesa, "edit, no price: remittance", {25, usd, usd, 25, cien});
        fila(Editar, SinPrecio, Items, "edit, no price: extra item", {30, usd, usd, 30, sin});
        fila(Editar, SinPrecio, Sucursal, "edit, no price: branch pickup", {15, usd, usd, 15, sin});
        fila(Editar, SinPrecio, MonedaCobro, "edit, no price: collection currency", {25, usd, usd, 40, sin});
        fila(Editar, SinPrecio, MonedaPrecio, "edit, no price: price currency", {25, cup, cup, 25, sin});

        // A kept fee stands while the remittance does (2 CUP, where the company charges 3 % today); a changed
        // remittance is charged today's fee on it, not the kept one.
        fila(Editar, FeeCup, Notas, "edit, kept peso fee: notes", {30, usd, cup, 650, "100.00 CUP + 2.00 CUP"});
        fila(Editar, FeeCup, Peso, "edit, kept peso fee: weight", {35, usd, cup, 650, "100.00 CUP + 2.00 CUP"});
        fila(Editar, FeeCup, Remesa, "edit, kept peso fee: remittance", {30, usd, cup, 650, "200.00 CUP + 6.00 CUP"});
        fila(Editar, FeeCup, Sucursal, "edit, kept peso fee: branch pickup",
             {20, usd, cup, 650, "100.00 CUP + 2.00 CUP"});
        // Inside the price: 25 + 10 + 100 + 2 at 10 lb, 20 + 10 + 200 + 6 for a remittance of 200.
        fila(Editar, FeeUsd, Notas, "edit, kept dollar fee: notes", {132, usd, usd, 132, "100.00 USD + 2.00 USD"});
        fila(Editar, FeeUsd, Peso, "edit, kept dollar fee: weight", {137, usd, usd, 137, "100.00 USD + 2.00 USD"});
        fila(Editar, FeeUsd, Remesa, "edit, kept dollar fee: remittance",
             {236, usd, usd, 236, "200.00 USD + 6.00 USD"});
        fila(Editar, FeeUsd, Sucursal, "edit, kept dollar fee: branch pickup",
             {122, usd, usd, 122, "100.00 USD + 2.00 USD"});

        // A new order: its amount to collect follows the dollar price until its currency is chosen; the
        // remittance's currency is its own choice (dollars until chosen), and a dollar remittance and its fee are
        // inside the price (15 + 10 + 100 + 3).
        fila(Crear, Usd, Notas, "create, USD: notes", {25, usd, usd, 25, sin});
        fila(Crear, Usd, Peso, "create, USD: weight", {30, usd, usd, 30, sin});
        fila(Crear, Usd, Remesa, "create, USD: remittance", {128, usd, usd, 128, cienUsd});
        fila(Crear, Usd, Items, "create, USD: extra item", {30, usd, usd, 30, sin});
        fila(Crear, Usd, Sucursal, "create, USD: branch pickup", {15, usd, usd, 15, sin});
        fila(Crear, Usd, MonedaCobro, "create, USD: collection currency", {25, usd, cup, 40, sin});

        fila(Crear, CupConRemesa, Notas, "create, CUP + remittance: notes", {25, usd, cup, 650, cien});
        fila(Crear, CupConRemesa, Peso, "create, CUP + remittance: weight", {30, usd, cup, 650, cien});
        fila(Crear, CupConRemesa, Remesa, "create, CUP + remittance: remittance",
             {25, usd, cup, 650, "200.00 CUP + 6.00 CUP"});
        fila(Crear, CupConRemesa, Items, "create, CUP + remittance: extra item", {30, usd, cup, 650, cien});
        fila(Crear, CupConRemesa, Sucursal, "create, CUP + remittance: branch pickup", {15, usd, cup, 650, cien});
        fila(Crear, CupConRemesa, MonedaCobro, "create, CUP + remittance: collection currency",
             {25, usd, usd, 650, cien});

        fila(Crear, DosMonedas, Notas, "create, two currencies: notes", {25, usd, cup, 1200, sin});
        fila(Crear, DosMonedas, Peso, "create, two currencies: weight", {30, usd, cup, 1200, sin});
        fila(Crear, DosMonedas, Remesa, "create, two currencies: remittance", {128, usd, cup, 1200, cienUsd});
        fila(Crear, DosMonedas, Items, "create, two currencies: extra item", {30, usd, cup, 1200, sin});
        fila(Crear, DosMonedas, Sucursal, "create, two currencies: branch pickup", {15, usd, cup, 1200, sin});
        fila(Crear, DosMonedas, MonedaCobro, "create, two currencies: collection currency", {25, usd, usd, 1200, sin});
    }

    void unaMonedaNoSeVuelveOtra() {
        QFETCH(Pagina, pagina);
        QFETCH(Caso, caso);
        QFETCH(Cambio, cambio);
        QFETCH(double, precio);
        QFETCH(QString, monedaPrecio);
        QFETCH(QString, moneda);
        QFETCH(double, monto);
        QFETCH(QString, remesa);
        const Empresa em = empresa();
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        QString id;
        Abierta a;
        if (pagina == Pagina::Editar) {
            const QJsonObject row = insertarOrden(em.company.id, columnasDe(caso));
            id = row.value("id").toString();
            a = abrirEditar(row);
        } else {
            a = abrirCrear();
            QVERIFY(a.page);
            formaDe(a, caso);
        }
        QVERIFY2(a.page, "the page did not load");
        QVERIFY(cambiar(a, caso, cambio));
        // The remittance field shows the currency it is counted in, by its sign and by name.
        const QString monedaRemesa = remesa.section(u' ', 1, 1);
        if (a.estado->tieneRemesa) {
            QCOMPARE(a.remesa->monedaMostrada(), monedaRemesa);
            QVERIFY((monedaRemesa == QLatin1String("USD") ? a.remesa->usd() : a.remesa->cup())->isChecked());
        }
        // What the page says the sender pays, before the save.
        const QString dicho = a.pago->resumen()->text().section(QStringLiteral(": "), 1);
        tocar(a.guardar);
        QTRY_VERIFY_WITH_TIMEOUT(a.resultado->has_value(), kEsperaLarga);
        const QList<QJsonObject> ordenes = filas(em.company.id);
        QCOMPARE(ordenes.size(), 1);
        const QJsonObject o = ordenes.first();
        if (!id.isEmpty())
            QCOMPARE(o.value("id").toString(), id);
        const auto resumen = [](double p, const QString &mp, const QString &m, double c, const QString &r) {
            return QStringLiteral("precio %1 %2, cobrar %3 %4, remesa %5")
                .arg(p, 0, 'f', 2)
                .arg(mp)
                .arg(c, 0, 'f', 2)
                .arg(m, r);
        };
        const auto importe = [&o](const char *monto, const char *moneda) {
            return QString::number(o.value(QLatin1String(monto)).toDouble(), 'f', 2) + QLatin1Char(' ') +
                   o.value(QLatin1String(moneda)).toString();
        };
        QString remesaGuardada = QStringLiteral("-");
        if (!o.value("cantidad_remesa").isNull()) {
            // A remittance stored without its own currency is in `moneda`, as every reader takes it.
            remesaGuardada =
                importe("cantidad_remesa", o.value("moneda_remesa").isString() ? "moneda_remesa" : "moneda");
            if (!o.value("fee_remesa").isNull())
                remesaGuardada += QStringLiteral(" + ") + importe("fee_remesa", "moneda_fee_remesa");
        }
        QCOMPARE(resumen(o.value("precio_total_envio").toDouble(), o.value("moneda_precio_total_envio").toString(),
                         o.value("moneda").toString(), o.value("monto_cobrar").toDouble(), remesaGuardada),
                 resumen(precio, monedaPrecio, moneda, monto, remesa));

        // What the saved order charges its sender, as every reader takes it (the client's rule and the backend's
        // alike), is what the page said before the save.
        const QList<QVariantMap> config = backend.query(
            QStringLiteral("select row_to_json(c)::text as j from configuracion_envios c where tenant_id = ?::uuid"),
            {em.company.id});
        QCOMPARE(config.size(), 1);
        const ConfiguracionPrecios precios = ConfiguracionPrecios::fromJson(
            QJsonDocument::fromJson(config.first().value("j").toString().toUtf8()).object());
        const auto ordenadas = [](const MontosPorMoneda &m) {
            QStringList partes = m.texto().split(QStringLiteral(" + "));
            partes.sort();
            return partes.join(QStringLiteral(" + "));
        };
        QVERIFY2(!dicho.isEmpty(), "the page said nothing of what the sender pays");
        MontosPorMoneda leido;
        for (const QString &parte : dicho.split(QStringLiteral(" + ")))
            leido.sumar(parte.section(u' ', 1, 1), *Money::parse(parte.section(u' ', 0, 0).mid(1)));
        QCOMPARE(ordenadas(CargoOrden::de(Orden::fromJson(o), precios).total), ordenadas(leido));
        const QList<QVariantMap> sql = backend.query(
            QStringLiteral("select public.cargo_orden(o, c)::text as j from ordenes o left join configuracion_envios c "
                           "on c.tenant_id = o.tenant_id where o.id = ?::uuid"),
            {o.value("id").toString()});
        QCOMPARE(sql.size(), 1);
        const QJsonObject porMoneda = QJsonDocument::fromJson(sql.first().value("j").toString().toUtf8()).object();
        MontosPorMoneda backendTotal;
        for (auto it = porMoneda.begin(); it != porMoneda.end(); ++it)
            backendTotal.sumar(it.key(), Money::fromDouble(it.value().toDouble()));
        QCOMPARE(ordenadas(backendTotal), ordenadas(leido));
    }

    // With payment required and the amount left empty, the courier collects the price: a dollar remittance and
    // its fee with it (20 + 10 + 100 + 3), as the price holds them.
    void pagoSinMontoCobraElPrecio() {
        const Empresa em = empresa();
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Abierta a = OrdenPaginasRig::abrirCrear(QStringLiteral("Rosa Díaz"), QStringLiteral("Pedro Pérez"),
                                                QStringLiteral("8"));
        QVERIFY2(a.page, "the page did not load");
        remesa(a, QStringLiteral("100"));
        conPago(a);
        QCOMPARE(a.pago->monto()->text(), QString());
        tocar(a.guardar);
        QTRY_VERIFY_WITH_TIMEOUT(a.resultado->has_value(), kEsperaLarga);
        const QJsonObject o = filas(em.company.id).value(0);
        QCOMPARE(QString::number(o.value("monto_cobrar").toDouble(), 'f', 2) + QLatin1Char(' ') +
                     o.value("moneda").toString(),
                 QStringLiteral("133.00 USD"));
        QCOMPARE(o.value("precio_total_envio").toDouble(), 133.0);
        QVERIFY(o.value("requiere_pago").toBool());
    }

    // An amount to collect left empty is the price, in the price's currency; where the user chose another
    // collection currency, the save asks for the amount and writes nothing.
    void montoVacioEnOtraMoneda_data() {
        QTest::addColumn<Pagina>("pagina");
        QTest::newRow("edit") << Pagina::Editar;
        QTest::newRow("create") << Pagina::Crear;
    }
    void montoVacioEnOtraMoneda() {
        QFETCH(Pagina, pagina);
        const Empresa em = empresa();
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Abierta a;
        QJsonObject row;
        if (pagina == Pagina::Editar) {
            row = insertarOrden(em.company.id, columnasDe(Caso::CupConRemesa));
            a = abrirEditar(row);
            QVERIFY(a.page);
            QVERIFY(cambiar(a, Caso::CupConRemesa, Cambio::Peso));
        } else {
            a = abrirCrear();
            QVERIFY(a.page);
            formaDe(a, Caso::CupConRemesa);
        }
        conPago(a);
        escribir(a.pago->monto(), QString());
        QCOMPARE(a.estado->monedaPrecio, QStringLiteral("USD"));
        QCOMPARE(a.remesa->monedaMostrada(), QStringLiteral("CUP"));
        tocar(a.guardar);
        QTRY_VERIFY_WITH_TIMEOUT(Ui::newestSnack(a.page) != nullptr, kEsperaLarga);
        QCOMPARE(Ui::newestSnack(a.page)->text(), OrdenFormEstado::MensajeMontoEnOtraMoneda);
        QVERIFY(!a.resultado->has_value());
        const QList<QJsonObject> ordenes = filas(em.company.id);
        if (pagina == Pagina::Crear) {
            QVERIFY(ordenes.isEmpty());
        } else {
            QCOMPARE(ordenes.size(), 1);
            QCOMPARE(ordenes.first().value("precio_total_envio").toDouble(), 650.0);
            QCOMPARE(ordenes.first().value("moneda_precio_total_envio").toString(), QStringLiteral("CUP"));
        }
    }

    // On "Editar Orden" of an order priced 30 USD with nothing to collect, turning "Requiere Pago" on copies the
    // price into the amount only where the amount is collected in dollars, and a copied price is taken back when
    // the collection currency is then changed: no figure goes from one currency into another (the save stored
    // "30 USD price, 30 CUP to collect", and 650 CUP to collect became 650 USD).
    void pagoNoCopiaEntreMonedas_data() {
        QTest::addColumn<QString>("moneda");   // the stored collection currency
        QTest::addColumn<QString>("elegida");  // chosen after turning payment on ("": none)
        QTest::addColumn<QString>("mostrado"); // the amount field then
        QTest::addColumn<bool>("guarda");      // the save writes (else it asks for the amount)
        QTest::newRow("collected in pesos: nothing copied") << "CUP"
                                                            << ""
                                                            << "" << false;
        QTest::newRow("collected in dollars: the price copied") << "USD"
                                                                << ""
                                                                << "30.0" << true;
        QTest::newRow("copied, then pesos chosen: taken back") << "USD"
                                                               << "CUP"
                                                               << "" << false;
        QTest::newRow("pesos, then dollars chosen: nothing carried") << "CUP"
                                                                     << "USD"
                                                                     << "" << true;
    }
    void pagoNoCopiaEntreMonedas() {
        QFETCH(QString, moneda);
        QFETCH(QString, elegida);
        QFETCH(QString, mostrado);
        QFETCH(bool, guarda);
        const Empresa em = empresa();
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        const QJsonObject row = insertarOrden(em.company.id, {{"peso", 8},
                                                              {"precio_total_envio", 30},
                                                              {"moneda_precio_total_envio", "USD"},
                                                              {"moneda", moneda},
                                                              {"requiere_pago", false},
                                                              {"monto_cobrar", 30}});
        Abierta a = abrirEditar(row);
        QVERIFY2(a.page, "the page did not load");
        conPago(a);
        if (!elegida.isEmpty())
            tocar(elegida == QLatin1String("USD") ? a.pago->usdCobro() : a.pago->cupCobro());
        QCOMPARE(a.pago->monto()->text(), mostrado);
        tocar(a.guardar);
        const QString cobrar = guarda ? QStringLiteral("30.00 USD") : QStringLiteral("30.00 ") + moneda;
        if (guarda) {
            QTRY_VERIFY_WITH_TIMEOUT(a.resultado->has_value(), kEsperaLarga);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(Ui::newestSnack(a.page) != nullptr, kEsperaLarga);
            QCOMPARE(Ui::newestSnack(a.page)->text(), OrdenFormEstado::MensajeMontoEnOtraMoneda);
            QVERIFY(!a.resultado->has_value());
        }
        const QJsonObject o = filas(em.company.id).value(0);
        QCOMPARE(QString::number(o.value("monto_cobrar").toDouble(), 'f', 2) + QLatin1Char(' ') +
                     o.value("moneda").toString(),
                 cobrar);
        QCOMPARE(o.value("requiere_pago").toBool(), guarda);
    }
};

QUENZAR_TEST_MAIN(TestMonedasAlGuardar)
#include "tst_monedas_al_guardar.moc"
