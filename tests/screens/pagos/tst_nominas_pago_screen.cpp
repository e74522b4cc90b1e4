// quenzar-test: backend
// quenzar-test: timeout 300
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_client.h"
#include "screens/pagos/detalle_nomina_screen.h"
#include "screens/pagos/nominas_pago_screen.h"
#include "screens/pagos/pagos_repartidores_screen.h"
#include "services/pagos/textos_copia.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/lista_tarjetas.h"
#include "widgets/pagos/tarjetas_pago.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>

namespace {

// A payroll record of the company straight into the backend; answers its id.
QString nomina(const QString &tenantId, const QVariantMap &columnas, const QString &detalle = QStringLiteral("[]")) {
    // Column names, placeholders and values are three lists that must stay in step: the nth
    // placeholder binds the nth value. The company and the detail come first because they need
    // casts. With {"total_pagado", 5} the statement names tenant_id, detalle_repartidores and
    // total_pagado, and takes ?::uuid, ?::jsonb and ?.
    QStringList nombres{QStringLiteral("tenant_id"), QStringLiteral("detalle_repartidores")};
    QStringList marcas{QStringLiteral("?::uuid"), QStringLiteral("?::jsonb")};
    QVariantList valores{tenantId, detalle};
    // Columns that are not passed are left out of the insert and take the table's defaults, which
    // the tests use to get records with missing data.
    for (auto it = columnas.cbegin(); it != columnas.cend(); ++it) {
        nombres << it.key();
        marcas << QStringLiteral("?");
        valores << it.value();
    }
    const auto rows = TestBackend::instance().query(
        QStringLiteral("insert into public.nominas_pago (%1) values (%2) returning id::text as id")
            .arg(nombres.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
        valores);
    // A failed insert answers an empty id. The tests build the expected cards from the id, so the
    // failure shows in their comparison.
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("id")).toString();
}

// One text per card in list order. There is no totals card here, so the size equals the number of
// records.
QStringList tarjetas(ModeloTarjetas *modelo) {
    QStringList out;
    for (int i = 0; i < modelo->rowCount(); ++i)
        out << modelo->index(i).data().toString();
    return out;
}

} // namespace

// The payroll records pages: the company's records newest first, a record's detail and its copy, reached from the
// payments page.
class TestNominasPagoScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    void init() { prepararEscritorio(); }

    // Follows one record from the list to its detail, its copy and back. The records differ in
    // what they lack, so the one run also covers the texts shown for missing values.
    void listDetailAndCopy() {
        const auto company = backend.createCompany();
        const auto otra = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        // The older dated record, with three couriers: one complete, one without name, kilometres
        // or currency, and one with zero kilometres and a currency other than the record's.
        const QString conKm = nomina(company.id,
                                     {{"fecha_envio", "2025-03-05T09:07:00"},
                                      {"total_pagado", 150},
                                      {"moneda", "USD"},
                                      {"total_repartidores", 3},
                                      {"total_ordenes", 7},
                                      {"total_kilometros", 12.5},
                                      {"enviado_por_nombre", "Laura"}},
                                     QStringLiteral(R"([{"nombre":"Ana","apellido":"Pérez","total_ordenes":4,
                                         "kilometros":12.5,"monto_pagado":100,"moneda":"USD"},
                                         {"nombre":"","apellido":"","total_ordenes":0,"monto_pagado":20},
                                         {"nombre":"Luis","apellido":"","total_ordenes":3,"kilometros":0,
                                          "monto_pagado":30,"moneda":"CUP"}])"));
        // Newer than the one above but inserted after it with zero kilometres and no sender, so
        // its card must leave the kilometres out and name "Admin".
        const QString sinKm = nomina(company.id, {{"fecha_envio", "2025-03-06T10:00:00"},
                                                  {"total_pagado", 100},
                                                  {"moneda", "CUP"},
                                                  {"total_repartidores", 1},
                                                  {"total_ordenes", 2},
                                                  {"total_kilometros", 0}});
        // Has an amount and nothing else. It must come last for want of a date, and its card shows
        // the currency alone on the date's line.
        const QString sinFecha = nomina(company.id, {{"total_pagado", 5}});
        // The newest record of all belongs to the other company; it would head the list if
        // companies were mixed.
        nomina(otra.id, {{"fecha_envio", "2025-03-07T10:00:00"}, {"total_pagado", 999}});
        QVERIFY(signInClient(admin.email, admin.password));

        AppHarness app;
        app.window()->resize(1200, 800);
        // An empty page is the base of the navigator, so that the list is pushed onto it as in
        // normal navigation.
        app.start(new QWidget);
        auto *lista = new NominasPagoScreen(company.id);
        // Connected before the push, since the load may be announced soon after it.
        QSignalSpy cargadas(lista, &NominasPagoScreen::nominasCargadas);
        app.navigator()->push(lista);
        app.window()->show();
        QTRY_VERIFY_WITH_TIMEOUT(!cargadas.isEmpty(), kEsperaLarga);
        // Order is by sending date, 6 March, 5 March, then the undated one. Cards carry the first
        // eight characters of the id, and dates have no leading zeros in day and month.
        QCOMPARE(tarjetas(lista->modelo()),
                 QStringList({QStringLiteral("Nómina #%1 $100.00\n6/3/2025 10:00 CUP\n1 Repartidores    2 Órdenes\n"
                                             "Enviado por: Admin")
                                  .arg(sinKm.left(8)),
                              QStringLiteral("Nómina #%1 $150.00\n5/3/2025 09:07 USD\n3 Repartidores    7 Órdenes "
                                             "12.5 Kilómetros\nEnviado por: Laura")
                                  .arg(conKm.left(8)),
                              QStringLiteral("Nómina #%1 $5.00\nCUP\n0 Repartidores    0 Órdenes\nEnviado por: Admin")
                                  .arg(sinFecha.left(8))}));
        QTRY_VERIFY(Ui::showsText(lista, QStringLiteral("Historial de Pagos Enviados")));
        Pictures::keep(app.window(), QStringLiteral("nominas_pago"));

        // A tap on a card opens its record.
        VistaTarjetas *vista = lista->lista();
        // Cards are painted by the view and are not widgets, so the click needs a rectangle, which
        // has no height until the view is laid out. Index 1 is the record with kilometres.
        QTRY_VERIFY(vista->visualRect(lista->modelo()->index(1)).height() > 0);
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the view.
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, vista->visualRect(lista->modelo()->index(1)).center());
        QTRY_COMPARE(app.currentName(), QStringLiteral("DetalleNominaScreen"));
        auto *detalle = qobject_cast<DetalleNominaScreen *>(app.current());
        QVERIFY(detalle);
        QVERIFY(waitForLayout());
        // The detail writes kilometres with two decimals, "12.50 km", where the card had "12.5".
        // The texts go through fromUtf8 because of their accents.
        for (const char *texto :
             {"Detalle de Nómina", "NÓMINA DE PAGO A REPARTIDORES", "Fecha de Envío: 5/3/2025 09:07",
              "Información General", "Total Kilómetros", "12.50 km", "Laura", "TOTAL PAGADO:", "$150.00 USD"})
            QVERIFY2(Ui::showsText(detalle, QString::fromUtf8(texto)), texto);
        QTableWidget *tabla = detalle->tabla();
        QCOMPARE(tabla->rowCount(), 3);
        QCOMPARE(tabla->item(0, 0)->text(), QStringLiteral("Ana Pérez"));
        QCOMPARE(tabla->item(0, 2)->text(), QStringLiteral("12.50 km"));
        QCOMPARE(tabla->item(0, 3)->text(), QStringLiteral("$100.00 USD"));
        // The second courier shows the fallbacks: empty names read "Sin nombre", absent kilometres
        // read "N/A km", and a missing currency reads CUP even though the record itself is in USD.
        QCOMPARE(tabla->item(1, 0)->text(), QStringLiteral("Sin nombre"));
        QCOMPARE(tabla->item(1, 2)->text(), QStringLiteral("N/A km"));
        QCOMPARE(tabla->item(1, 3)->text(), QStringLiteral("$20.00 CUP"));
        Pictures::keep(app.window(), QStringLiteral("detalle_nomina"));

        QApplication::clipboard()->clear();
        QTest::mouseClick(detalle->botonImprimir(), Qt::LeftButton);
        // The copy must equal what the text builder gives for the record on screen. The next check
        // pins its head, where the date is the record's sending date.
        QCOMPARE(QApplication::clipboard()->text(), TextosCopia::nomina(detalle->nomina(), QDateTime()));
        QVERIFY(QApplication::clipboard()->text().startsWith(
            QStringLiteral("NÓMINA DE PAGO A REPARTIDORES\nFecha: 5/3/2025 09:07\nNómina #: ") + conKm.left(8)));
        QTRY_COMPARE(Ui::newestSnackText(detalle), QStringLiteral("Nómina copiada al portapapeles"));

        // Back to the list, read as it was.
        auto *volver = detalle->findChild<QToolButton *>(QStringLiteral("volverAtras"));
        // Checked before the click, which needs a real button.
        QVERIFY(volver);
        QTest::mouseClick(volver, Qt::LeftButton);
        QTRY_COMPARE(app.currentName(), QStringLiteral("NominasPagoScreen"));
    }

    // The signal comes for an empty answer too. Waiting for it first makes sure the empty list is
    // the result of the read and not the state before it.
    void companyWithoutRecords() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        QVERIFY(signInClient(admin.email, admin.password));
        AppHarness app;
        auto *lista = new NominasPagoScreen(company.id);
        QSignalSpy cargadas(lista, &NominasPagoScreen::nominasCargadas);
        app.start(lista);
        QTRY_VERIFY_WITH_TIMEOUT(!cargadas.isEmpty(), kEsperaLarga);
        QVERIFY(lista->nominas().isEmpty());
        QTRY_VERIFY(Ui::showsText(lista, QStringLiteral("No hay nóminas de pago enviadas")));
    }

    // The payments page opens the list with "Ver Todo" and a record with a tap on one of its newest three.
    void reachedFromThePaymentsPage() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        // No currency is given, so the detail opened at the end must show the 40 in CUP.
        nomina(company.id, {{"fecha_envio", "2025-03-06T10:00:00"}, {"total_pagado", 40}, {"total_repartidores", 1}});
        QVERIFY(signInClient(admin.email, admin.password));
        AppHarness app;
        app.window()->resize(1366, 900);
        auto *pagos = new PagosRepartidoresScreen;
        QSignalSpy nominas(pagos, &PagosRepartidoresScreen::nominasCargadas);
        app.start(pagos);
        app.window()->show();
        QTRY_VERIFY_WITH_TIMEOUT(!nominas.isEmpty(), kEsperaLarga);
        QTest::mouseClick(pagos->botonVerTodo(), Qt::LeftButton);
        QTRY_COMPARE(app.currentName(), QStringLiteral("NominasPagoScreen"));
        auto *lista = qobject_cast<NominasPagoScreen *>(app.current());
        QVERIFY(lista);
        // The list page does its own read after it opens, so its single record is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(lista->nominas().size(), 1, kEsperaLarga);
        // Going back must bring up the same payments page object, which is then used again for the
        // tap on its recent card.
        QVERIFY(app.navigator()->pop());
        // Both sides of the comparison need the same type, hence the cast to QWidget.
        QTRY_COMPARE(app.current(), static_cast<QWidget *>(pagos));
        // The company has one record, so the first card found is the one to open.
        auto *tarjeta = pagos->findChild<TarjetaNominaReciente *>();
        QVERIFY(tarjeta);
        QTest::mouseClick(tarjeta, Qt::LeftButton);
        QTRY_COMPARE(app.currentName(), QStringLiteral("DetalleNominaScreen"));
        QTRY_VERIFY(Ui::showsText(app.current(), QStringLiteral("$40.00 CUP")));
    }
};

QUENZAR_TEST_MAIN(TestNominasPagoScreen)
#include "tst_nominas_pago_screen.moc"
