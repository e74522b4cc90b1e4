// quenzar-test: backend
// quenzar-test: timeout 240
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/clock.h"
#include "platform/supabase/supabase_client.h"
#include "screens/panel/page_registry.h"
#include "screens/repartidor/historial_pagos_completo_screen.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/pagos_rig.h"
#include "support/pictures.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/lista_tarjetas.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>

#include <ctime>

using namespace CourierData;

namespace {

// Flattens the model into one string per row, in model order, so a single comparison checks card
// count, order and full text together. The text is what the model returns for the display role,
// the default of data().
QStringList tarjetas(ModeloTarjetas *modelo) {
    QStringList out;
    for (int i = 0; i < modelo->rowCount(); ++i)
        out << modelo->index(i).data().toString();
    return out;
}

// Converts to UTC before the literal Z is appended; without toUTC() a local time would be labelled
// as UTC. Milliseconds are kept because one request below lies just 1 ms outside the window.
QString instante(const QDateTime &d) {
    return d.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

} // namespace

// The courier's payment history on the phone form: his own requests of the last 30 days, newest first, each
// state shown as it is.
class TestHistorialPagosCompletoScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    void initTestCase() {
        // POSIX TZ offsets count westwards, so the positive 5 means local time is UTC minus 5:
        // 12:00 UTC becomes 07:00. tzset() makes the C library read the new value before any test
        // formats a time.
        qputenv("TZ", "QZT5"); // instants are shown in local time: five hours behind UTC here
        tzset();
    }

    // Qt Test runs this before every test function and every data row, so each starts on the phone
    // form with a freshly installed credential store and a new backend client. A failed QVERIFY2
    // here keeps that test from running.
    void init() {
        setAppForm(AppForm::Phone);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void cleanup() { setAppForm(AppForm::Desktop); }

    void presentation_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<QString>("color");
        QTest::newRow("pending") << "PENDIENTE"
                                 << "Pendiente"
                                 << "#ff9800";
        QTest::newRow("accepted") << "ACEPTADO"
                                  << "Aceptado"
                                  << "#4caf50";
        QTest::newRow("rejected") << "RECHAZADO"
                                  << "Rechazado"
                                  << "#dc2626";
        QTest::newRow("cancelled") << "CANCELADA"
                                   << "Cancelada"
                                   << "#dc2626";
        // The state is matched case-sensitively: "aceptado" is not "ACEPTADO", so the stored text
        // itself becomes the label and the colour falls back to grey.
        QTest::newRow("lower case: as stored, grey") << "aceptado"
                                                     << "aceptado"
                                                     << "#666666";
    }
    // Runs once per row above and calls the static mapping directly, without building a page.
    // QColor::name() returns lower-case #rrggbb, so the expected colours must be written that way.
    void presentation() {
        QFETCH(QString, estado);
        QFETCH(QString, etiqueta);
        QFETCH(QString, color);
        const auto p = HistorialPagosCompletoScreen::presentacion(estado);
        QCOMPARE(p.etiqueta, etiqueta);
        QCOMPARE(p.color.name(), color);
    }

    // Only his own requests, from the window's first instant on, newest first; the accepted lines only on
    // accepted requests.
    void ownRequestsOfTheLastThirtyDays() {
        const auto company = backend.createCompany();
        const auto otra = backend.createCompany();
        const auto ana = createCourier(company, QStringLiteral("Ana Pérez"));
        const auto beto = createCourier(company, QStringLiteral("Beto Ruiz"));
        const auto ajena = createCourier(otra, QStringLiteral("Carla Gómez"));
        // Now is 12:00 UTC, 07:00 local; the window starts 30 × 24 hours before.
        FakeClock clock(QDateTime(QDate(2026, 3, 31), QTime(12, 0), Qt::UTC));
        setClock(&clock);
        // Declared after the clock, so it is destroyed first and the global pointer is cleared
        // before the clock dies, even when a failed check returns early. The harness comes later
        // still, so it is torn down with the fake clock in place.
        const auto restaurar = qScopeGuard([] { setClock(nullptr); });
        const QDateTime ahora = clock.now();
        // 2592000 s is 30 × 86400, which gives 1 March 2026 12:00 UTC, or 07:00 local.
        const QDateTime inicio = ahora.addSecs(-2592000);
        using PagosRig::solicitud;
        // The request time carries a Z and is shown shifted, 12:00 UTC as 07:00. The acceptance
        // time has no zone and is expected unchanged, 18:05. A total of 1 must give the singular
        // "1 orden".
        const QString aceptada = solicitud(company, ana,
                                           {{"estado", "ACEPTADO"},
                                            {"monto", 150},
                                            {"moneda", "USD"},
                                            {"total_ordenes_entregadas", 1},
                                            {"fecha_solicitud", instante(ahora.addDays(-1))},
                                            {"fecha_aceptacion", "2026-03-30T18:05:00"},
                                            {"aceptado_por_nombre", "Laura"}});
        // Carries acceptance data although it is cancelled, so its card proves that the state
        // decides whether those lines appear, not the presence of the fields.
        solicitud(company, ana,
                  {{"estado", "CANCELADA"},
                   {"monto", 20},
                   {"total_ordenes_entregadas", 3},
                   {"fecha_solicitud", instante(ahora.addDays(-2))},
                   {"fecha_aceptacion", "2026-03-29T10:00:00"},
                   {"aceptado_por_nombre", "Laura"}});
        // Dated exactly at the window's start, which must count as inside. The null state has to
        // read as Pendiente and the null currency as CUP.
        solicitud(company, ana,
                  {{"estado", QVariant()}, {"moneda", QVariant()}, {"fecha_solicitud", instante(inicio)}});
        // One millisecond earlier, 11:59:59.999 UTC, and so left out; with the request above it
        // pins the edge from both sides.
        solicitud(company, ana, {{"fecha_solicitud", instante(inicio.addMSecs(-1))}});
        // This request and the next are dated well inside the window, so only the restriction to
        // the signed-in courier can keep them out: one is from a colleague, the other from another
        // company.
        solicitud(company, beto, {{"fecha_solicitud", instante(ahora.addDays(-1))}});
        solicitud(otra, ajena, {{"fecha_solicitud", instante(ahora.addDays(-1))}});
        QVERIFY(signInClient(ana.email, ana.password));

        AppHarness app;
        app.window()->resize(420, 800);
        app.start(new QWidget);
        QWidget *pagina = PageRegistry::createHistorialPagosCompleto(ana.usuarioId);
        auto *page = qobject_cast<HistorialPagosCompletoScreen *>(pagina);
        QVERIFY(page);
        // The spy is attached before the page is pushed, so a load that finishes early is still
        // recorded.
        QSignalSpy cargado(page, &HistorialPagosCompletoScreen::historialCargado);
        app.navigator()->push(page);
        app.window()->show();
        QTRY_VERIFY_WITH_TIMEOUT(!cargado.isEmpty(), kEsperaLarga);
        QCOMPARE(page->pagos().size(), 3);
        QCOMPARE(page->pagos().first().id, aceptada);
        // Expected order is 30 March, 29 March, 1 March. The last card has no order count, so its
        // second line holds the currency alone.
        QCOMPARE(tarjetas(page->modelo()),
                 QStringList({QStringLiteral("Aceptado $150.00\n1 orden USD\nSolicitado: 30/3/2026 07:00\n"
                                             "Aceptado: 30/3/2026 18:05\nPor: Laura"),
                              QStringLiteral("Cancelada $20.00\n3 ordenes CUP\nSolicitado: 29/3/2026 07:00"),
                              QStringLiteral("Pendiente $100.00\nCUP\nSolicitado: 1/3/2026 07:00")}));
        QTRY_VERIFY(Ui::showsText(page, QStringLiteral("Historial de Pagos")));
        Pictures::keep(app.window(), QStringLiteral("historial_pagos_completo"));
    }

    // Uses the real clock: a request 31 days old stays a full day outside the 30-day window, so
    // the time the test takes cannot change the result.
    void noRequestsInTheWindow() {
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, QStringLiteral("Ana Pérez"));
        PagosRig::solicitud(company, ana,
                            {{"fecha_solicitud", instante(QDateTime::currentDateTimeUtc().addDays(-31))}});
        QVERIFY(signInClient(ana.email, ana.password));
        AppHarness app;
        auto *page = new HistorialPagosCompletoScreen(ana.usuarioId);
        QSignalSpy cargado(page, &HistorialPagosCompletoScreen::historialCargado);
        app.start(page);
        // The loaded signal must come for an empty result too; waiting for it shows that the list
        // is empty after loading, not merely before it.
        QTRY_VERIFY_WITH_TIMEOUT(!cargado.isEmpty(), kEsperaLarga);
        QVERIFY(page->pagos().isEmpty());
        QTRY_VERIFY(Ui::showsText(page, QStringLiteral("No hay pagos en el último mes")));
    }
};

QUENZAR_TEST_MAIN(TestHistorialPagosCompletoScreen)
#include "tst_historial_pagos_completo_screen.moc"
