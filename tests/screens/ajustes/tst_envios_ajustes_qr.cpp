// quenzar-test: backend
// quenzar-test: timeout 400
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/settings.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/ajustes/envios_ajustes_screen.h"
#include "screens/ajustes/integraciones_screen.h"
#include "screens/autoservicio/autoservicio_form_screen.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/fake_print_service.h"
#include "support/orden_form_driver.h"
#include "support/pdf_tools.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/ajustes/qr_view.h"
#include "widgets/shared_layout.h"
#include "widgets/shell_pages.h"
#include "widgets/sidebar_menu_item.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace OrdenFormDriver;

namespace {

// Base address shared by the deployment settings and the expected links. It has no trailing slash,
// since the link builder adds "/app/" itself.
const QString kWeb = QStringLiteral("https://app.quenzar.test");

} // namespace

// The self-service link with its QR sheet, the trial of the self-service form, the receipt-code section and the
// integrations page, as the settings page offers them.
class TestEnviosAjustesQr : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // What abrir() hands back. The harness is owned here, while page is a bare pointer to a widget
    // inside the shell that the harness was given, so use it only while this struct is alive. The
    // company's id is the key the self-service link must carry.
    struct Pagina {
        std::unique_ptr<AppHarness> app;
        EnviosAjustesScreen *page = nullptr;
        TestBackend::Company company;
    };
    // Creates a company with an administrator, signs in, and starts the settings page inside its
    // full shell, as the "envios" route builds it. It returns once the page has reported the end
    // of its load, so tests can press controls straight away.
    Pagina abrir() {
        Pagina p;
        p.company = backend.createCompany();
        const TestBackend::User admin = backend.createUser(p.company, Rol::Administrador);
        // QVERIFY expands to a plain return, which does not compile in a method that returns a
        // value. A failed sign-in is therefore logged here, and the wait below uses its own macro.
        if (!signInClient(admin.email, admin.password))
            qWarning("sign-in failed");
        p.app = std::make_unique<AppHarness>();
        p.app->window()->resize(1366, 900);
        QWidget *shell = ShellPages::pageForRoute(QStringLiteral("envios"));
        p.page = shell->findChild<EnviosAjustesScreen *>();
        // The spy is attached before start(), so a load that ends quickly is still counted.
        QSignalSpy cargada(p.page, &EnviosAjustesScreen::cargaTerminada);
        p.app->start(shell);
        p.app->window()->show();
        ESPERAR_O_FALLAR([&] { return !cargada.isEmpty(); }, kEsperaLarga);
        // Lets events already queued by the end of the load run before a test looks at the
        // widgets.
        QTest::qWait(0);
        return p;
    }

    // Presses "Imprimir QR" and waits for the print to end.
    void imprimir(EnviosAjustesScreen *page) {
        // The button belongs to this section, so the section has to be open before it can be
        // pressed.
        page->abrirSeccion(QStringLiteral("envios_calculos"));
        QSignalSpy fin(page, &EnviosAjustesScreen::impresionTerminada);
        tocar(page->findChild<QPushButton *>(QStringLiteral("imprimirQr")));
        // The print may end during the press itself. The signal is then already counted, and
        // wait() would sit out its time for a second one, so the size is looked at first.
        QVERIFY(fin.size() == 1 || fin.wait(kEsperaLarga));
    }

private Q_SLOTS:
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        // The web address is set before any page is opened, so the link a page shows starts with
        // kWeb.
        DeploymentSettings s = settings();
        s.webAppUrl = kWeb;
        setSettings(s);
    }

    // The company key travels unchanged in form, and safely whatever it holds.
    void theLink_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("enlace");
        // Hex digits and hyphens need no escaping, so the key appears in the link just as it is.
        QTest::newRow("a company key") << "0b9a1f5e-1c2d-4e5f-8a9b-0c1d2e3f4a5b"
                                       << "https://app.quenzar.test/app/?tenant_id=0b9a1f5e-1c2d-4e5f-8a9b-0c1d2e3f4a5b"
                                          "#/autoservicio";
        // Left bare, "&" would end the tenant_id value and "#" would start the fragment, cutting
        // the key short. Escaped, "&" becomes %26, "=" %3D, "#" %23, the space %20 and "/" %2F,
        // while "ñ" becomes its two UTF-8 bytes, %C3%B1. The one bare "#" left is the link's own,
        // before /autoservicio.
        QTest::newRow("characters of an address")
            << "a&b=c#d e/ñ"
            << "https://app.quenzar.test/app/?tenant_id=a%26b%3Dc%23d%20e%2F%C3%B1#/autoservicio";
    }
    // Builder and reader are both static, so no page is opened. Checking the round trip as well as
    // the text keeps the two in step: a change to the link's form has to be made in both.
    void theLink() {
        QFETCH(QString, clave);
        QFETCH(QString, enlace);
        QCOMPARE(EnviosAjustesScreen::enlaceAutoservicio(kWeb, clave), enlace);
        // The form reads back the key the link carries.
        QCOMPARE(AutoservicioFormScreen::tenantIdDeEnlace(enlace), std::optional<QString>(clave));
    }

    // The sheet: one A4 page whatever the printer's paper, the heading, the code in its frame and the line under
    // it, centred; the code reads back as the link; the text is in an embedded font.
    void theSheet() {
        // The sheet is judged through external PDF tools. Without them the test is skipped, with
        // the missing ones named, before a company is created.
        if (!PdfTools::missingTools().isEmpty())
            QSKIP(qPrintable(PdfTools::missingTools()));
        // Stands in for the system's print dialog and keeps each request, so the PDF can be taken
        // apart below.
        FakePrintService *impresora = FakePrintService::install();
        Pagina p = abrir();
        const QString enlace = EnviosAjustesScreen::enlaceAutoservicio(kWeb, p.company.id);
        QCOMPARE(p.page->findChild<QrView *>(QStringLiteral("qrAutoservicio"))->texto(), enlace);
        // The mark is taken before printing, so the last check covers just the messages shown
        // since then.
        const qsizetype marca = Ui::snackMark();
        imprimir(p.page);
        QCOMPARE(impresora->requests.size(), 1);
        QCOMPARE(impresora->requests.first().jobName, QStringLiteral("QR de Autoservicio"));
        QCOMPARE(impresora->requests.first().title, QStringLiteral("Imprimir QR de Autoservicio"));
        const QByteArray pdf = impresora->requests.first().pdf;
        // With the variable set, the sheet is also saved for viewing by eye. No check depends on
        // the file.
        if (const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QFile archivo(QDir(dir).filePath(QStringLiteral("hoja_qr.pdf")));
            if (archivo.open(QIODevice::WriteOnly))
                archivo.write(pdf);
        }
        QString quejas;
        const QSizeF tamano = PdfTools::pageSize(pdf, &quejas);
        // A4 is 210 x 297 mm. At 72 points to the 25.4 mm inch, that gives 595.28 x 841.89 points.
        QVERIFY2(qAbs(tamano.width() - 595.28) < 0.01 && qAbs(tamano.height() - 841.89) < 0.01,
                 qPrintable(QStringLiteral("%1 x %2 %3").arg(tamano.width()).arg(tamano.height()).arg(quejas)));
        QCOMPARE(PdfTools::pageCount(pdf), 1);
        QVERIFY(!PdfTools::fonts(pdf).isEmpty());
        const QString texto = PdfTools::text(pdf);
        QVERIFY(texto.contains(QStringLiteral("QR de Autoservicio")));
        QVERIFY(texto.contains(QStringLiteral("Escanea este código para crear una orden")));
        // The page is rendered and the code read from the picture, so this fails if the code is
        // printed in a form a reader cannot decode. Comparing with a list of one also rules out a
        // second code on the sheet.
        QCOMPARE(PdfTools::decodeQr(PdfTools::render(pdf)), QStringList{enlace});
        // Centred across the page, heading above the line under the code, the block in the middle height.
        const auto palabras = PdfTools::words(pdf);
        // One word stands for its whole line: "Autoservicio" for the heading and "código" for the
        // line under the code. Just their vertical positions are used below.
        const QRectF titulo = PdfTools::word(palabras, QStringLiteral("Autoservicio")).box;
        const QRectF pie = PdfTools::word(palabras, QStringLiteral("código")).box;
        QVERIFY(titulo.isValid() && pie.isValid());
        // The sum is 355 points: at least that much must lie between the bottom of the heading and
        // the top of the lower line, which leaves room for the framed code.
        QVERIFY2(pie.top() - titulo.bottom() > 300 + 40 + 20 - 5,
                 qPrintable(QString::number(pie.top() - titulo.bottom())));
        // Midpoint of the block from the top of the heading to the bottom of the lower line. Half
        // the page height is about 420.9, so it must fall between roughly 406 and 436.
        const qreal centro = (titulo.top() + pie.bottom()) / 2;
        QVERIFY2(qAbs(centro - 841.89 / 2) < 15, qPrintable(QString::number(centro)));
        // A cancelled dialog is no failure (read after the sheet's checks: said since the print).
        QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
    }

    // Every third pixel in both directions gives 100 x 100 samples. The mask drops the alpha byte,
    // and the set must equal exactly two colours, so a blended shade at a module's edge would show
    // up as a third entry and fail.
    void theCodesInk() {
        const QImage imagen = EnviosAjustesScreen::imagenQr(QStringLiteral("https://app.quenzar.test/x"));
        QCOMPARE(imagen.size(), QSize(300, 300));
        QSet<QRgb> colores;
        for (int y = 0; y < imagen.height(); y += 3)
            for (int x = 0; x < imagen.width(); x += 3)
                colores.insert(imagen.pixel(x, y) & 0xFFFFFF);
        QCOMPARE(colores, (QSet<QRgb>{0x37474F, 0xFFFFFF}));
    }

    // The service's answer travels as an int and is cast back in the test. An empty message means
    // that nothing may be shown.
    void printingOutcomes_data() {
        QTest::addColumn<int>("respuesta");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("cancelled") << int(FakePrintService::Answer::Cancel) << "";
        QTest::newRow("failed") << int(FakePrintService::Answer::Fail) << "Error al imprimir: no hay impresora";
    }
    void printingOutcomes() {
        QFETCH(int, respuesta);
        QFETCH(QString, mensaje);
        FakePrintService *impresora = FakePrintService::install();
        impresora->answer = FakePrintService::Answer(respuesta);
        Pagina p = abrir();
        const qsizetype dicho = Ui::snackMark();
        imprimir(p.page);
        if (mensaje.isEmpty()) {
            // No waiting is needed here, as imprimir() returns after the print has ended.
            QVERIFY2(Ui::snacksSince(dicho).isEmpty(), qPrintable(Ui::snacksSince(dicho).join(" | ")));
        } else {
            QTRY_COMPARE(Ui::newestSnackSince(dicho), mensaje);
            QCOMPARE(Ui::snackSaid(dicho, mensaje).kind, SnackKind::Error);
        }
        // Printing is no edit: whatever its outcome, the page must not ask to be saved.
        QVERIFY(!p.page->hayCambiosSinGuardar());
    }

    // "Probar Formulario" opens the company's self-service form over the page; its visible back arrow returns to
    // the page as it was.
    void tryingTheForm() {
        Pagina p = abrir();
        p.page->abrirSeccion(QStringLiteral("envios_calculos"));
        // An unsaved change is made on purpose, so the return from the form can be seen to keep
        // it.
        tocar(p.page->findChild<QCheckBox *>(QStringLiteral("cobrar_fee_remesa")));
        QVERIFY(p.page->hayCambiosSinGuardar());
        tocar(p.page->findChild<QPushButton *>(QStringLiteral("probarFormulario")));
        // The cast yields null if some other page is on top, which the next check catches before
        // the pointer is used.
        auto *formulario = qobject_cast<AutoservicioFormScreen *>(p.app->current());
        QVERIFY(formulario);
        QCOMPARE(formulario->tenantId(), std::optional<QString>(p.company.id));
        QSignalSpy cargada(formulario, &AutoservicioFormScreen::empresaCargada);
        QVERIFY(cargada.size() == 1 || cargada.wait(kEsperaLarga));
        auto *atras = formulario->findChild<QToolButton *>(QStringLiteral("atras"));
        QVERIFY(atras);
        // The arrow is waited for, since a press on it makes sense only once it is on screen.
        QTRY_VERIFY(atras->isVisible());
        tocar(atras);
        QTRY_VERIFY(p.page->isVisible());
        QCOMPARE(p.page->seccionActual(), QStringLiteral("envios_calculos"));
        // Section, value and unsaved mark together show that the same page came back, not one
        // loaded afresh from the backend.
        QVERIFY(p.page->configuracion().cobrarFeeRemesa);
        QVERIFY(p.page->hayCambiosSinGuardar());
    }

    // The receipt codes: what shows while which switch is on, and the preview following the address as typed.
    void theReceiptCodes() {
        Pagina p = abrir();
        EnviosAjustesScreen *page = p.page;
        page->abrirSeccion(QStringLiteral("qr_recibo"));
        QTest::qWait(0);
        // True when the widget exists and it and its ancestors are shown. The page is thus free
        // either to hide a field or not to build it, and hiding a container counts for everything
        // inside it.
        const auto visible = [page](const char *nombre) {
            QWidget *w = page->findChild<QWidget *>(QLatin1String(nombre));
            return w && w->isVisible();
        };
        // Starting state of a new company: the receipt codes and the promotional text are on, the
        // first code is off, and so its address field is not shown.
        QVERIFY(visible("activar_qr1_recibo"));
        QVERIFY(visible("mostrar_texto_promocional_recibo"));
        QVERIFY(visible("texto_promocional_recibo"));
        QVERIFY(!visible("url_qr1_recibo"));
        tocar(page->findChild<QCheckBox *>(QStringLiteral("activar_qr1_recibo")));
        QVERIFY(visible("url_qr1_recibo"));
        QVERIFY(visible("texto_qr1_recibo"));
        // The caption is already filled in when the code is first switched on.
        QCOMPARE(page->findChild<QLineEdit *>(QStringLiteral("texto_qr1_recibo"))->text(),
                 QStringLiteral("Escanea para descargar"));
        QVERIFY(!visible("vistaPreviaQr1")); // no address, no preview
        // Typing alone must bring up the preview and encode the address, with no save in between.
        escribir(page->findChild<QLineEdit *>(QStringLiteral("url_qr1_recibo")), QStringLiteral("https://x.test/a"));
        QVERIFY(visible("vistaPreviaQr1"));
        QCOMPARE(page->findChild<QrView *>(QStringLiteral("qr1Recibo"))->texto(), QStringLiteral("https://x.test/a"));
        QVERIFY(page->findChild<QrView *>(QStringLiteral("qr1Recibo"))->tieneCodigo());
        QVERIFY(page->hayCambiosSinGuardar());
        // Off hides every part below it, values kept.
        tocar(page->findChild<QCheckBox *>(QStringLiteral("mostrar_qr_recibo")));
        QVERIFY(!visible("activar_qr1_recibo"));
        QVERIFY(!visible("url_qr1_recibo"));
        QVERIFY(!visible("mostrar_texto_promocional_recibo"));
        // The values are read from the configuration, not from the hidden fields, so hiding must
        // not clear what would be saved.
        QVERIFY(page->configuracion().activarQr1Recibo);
        QCOMPARE(page->configuracion().urlQr1Recibo, QStringLiteral("https://x.test/a"));
        // With the main switch on again, the promotional switch is turned off by itself to show
        // that it governs its own text field.
        tocar(page->findChild<QCheckBox *>(QStringLiteral("mostrar_qr_recibo")));
        tocar(page->findChild<QCheckBox *>(QStringLiteral("mostrar_texto_promocional_recibo")));
        QVERIFY(!visible("texto_promocional_recibo"));
    }

    // The integrations page: opened from the grid over the page, the connected services fixed on, a coming one's
    // notice, and back to the settings as they were.
    void theIntegrationsPage() {
        Pagina p = abrir();
        p.page->abrirSeccion(QStringLiteral("prioridad"));
        // Leaves an unsaved change for the end of the test, where it must have survived the visit
        // to the other page.
        tocar(p.page->findChild<QCheckBox *>(QStringLiteral("ordenar_por_fecha")));
        // Going to no section brings back the grid, which holds the card pressed next.
        p.page->abrirSeccion(QString());
        QTest::mouseClick(p.page->findChild<QWidget *>(QStringLiteral("tarjeta_integraciones")), Qt::LeftButton);
        // The integrations page comes in a shell of its own, laid over the settings shell.
        auto *shell = qobject_cast<SharedLayout *>(p.app->current());
        QVERIFY(shell);
        QCOMPARE(shell->currentRoute(), QStringLiteral("ajustes"));
        // The route "ajustes" must light up no entry of the side menu. Each entry in the table
        // needs a matching menu item, because the result is used without a null check.
        for (const SharedLayout::MenuEntry &entrada : SharedLayout::menuTable())
            QVERIFY(!shell->menuItem(entrada.route)->isSelected());
        auto *integraciones = shell->findChild<IntegracionesScreen *>();
        QVERIFY(integraciones);
        QTRY_VERIFY(integraciones->isVisible());
        QStringList titulos;
        for (const auto &i : IntegracionesScreen::integraciones())
            titulos << i.titulo;
        // The list comparison fixes the order as well as the titles, so a service added or moved
        // has to be changed here too.
        QCOMPARE(titulos, (QStringList{"Twilio - Mensajería / WhatsApp", "Resend - Email", "Stripe - Pasarela de Pago",
                                       "GoodBarber - Creador de App", "Shopify - E-commerce",
                                       "Square - Pasarela de Pago", "PayPal - Pasarela de Pago"}));
        if (const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR"); !dir.isEmpty()) {
            // The layout has to settle before the window is grabbed, or the picture could show it
            // half arranged.
            QVERIFY(waitForLayout());
            p.app->window()->grab().save(QDir(dir).filePath(QStringLiteral("integraciones.png")));
        }
        QCheckBox *twilio = integraciones->interruptor(QStringLiteral("Twilio - Mensajería / WhatsApp"));
        QVERIFY(twilio->isChecked());
        tocar(twilio);
        // A connected service stays on: the press must leave the switch as it was.
        QVERIFY(twilio->isChecked());
        QCheckBox *shopify = integraciones->interruptor(QStringLiteral("Shopify - E-commerce"));
        tocar(shopify);
        QDialog *aviso = nullptr;
        // The macro evaluates its condition repeatedly, so the assignment inside it keeps the
        // dialog from the try that succeeded for the checks below.
        QTRY_VERIFY_WITH_TIMEOUT((aviso = Ui::dialog(QStringLiteral("Integración en Curso"))) != nullptr, kEsperaLarga);
        QVERIFY(Ui::showsText(aviso, QStringLiteral("Estamos trabajando para terminar la integración con Shopify - "
                                                    "E-commerce y nuestro sistema. Esta funcionalidad estará "
                                                    "disponible próximamente.")));
        QVERIFY(Ui::click(aviso, QStringLiteral("Entendido")));
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Integración en Curso")));
        // A service still to come cannot be switched on, so after the notice is closed its switch
        // must be off.
        QVERIFY(!shopify->isChecked());
        // A logo that cannot be loaded: the grey square stands in.
        QVERIFY(!IntegracionesScreen::logo(QStringLiteral(":/assets/integraciones/no-existe.svg"), 1).isNull());
        tocar(integraciones->findChild<QPushButton *>(QStringLiteral("volverIntegraciones")));
        QTRY_VERIFY(p.page->isVisible());
        // The settings page returns to the grid it was left on, with no section open.
        QCOMPARE(p.page->seccionActual(), QString());
        QVERIFY(p.page->configuracion().ordenarPorFecha);
        QVERIFY(p.page->hayCambiosSinGuardar());
    }
};

QUENZAR_TEST_MAIN(TestEnviosAjustesQr)
#include "tst_envios_ajustes_qr.moc"
