// quenzar-test: backend
// quenzar-test: timeout 240
// quenzar-test: cost 46
#include "models/usuario.h"
#include "platform/qr_code.h"
#include "platform/settings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/document_view.h"
#include "platform/ui/snack_bar.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/fake_print_service.h"
#include "support/local_http_server.h"
#include "support/orden_de_prueba.h"
#include "support/pdf_tools.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/ordenes/recibo_print_modal.h"

#include <QBuffer>
#include <QDir>
#include <QUrlQuery>

using namespace std::chrono_literals;

// The receipt dialog against the local backend and a stand-in QR-image service that can answer, fail, stall or
// be gone.
namespace {

// PNG loses nothing, so the modules of a code and the flat colour of the logo reach the dialog
// exactly as drawn.
QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The first three values choose the answer in the server's handler. Ausente works differently:
// qrServiceOutcomes() points the settings at a closed port, so the request does not reach the
// handler at all.
enum class Servicio { Responde, Falla, Cuelga, Ausente };

} // namespace

// Lets QTest::addColumn and QFETCH carry the enum. The macro specialises a Qt template, so it has
// to stand at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Servicio)

class TestReciboPrintModal : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Set anew by init() before each test; it records the print requests and decides how they are
    // answered.
    FakePrintService *printer = nullptr;
    // One server for the whole run. It starts listening in initTestCase(), and init() only clears
    // its recorded requests.
    LocalHttpServer server;
    // Read by the handler when a request arrives, not when the dialog opens. A test that wants
    // another answer has to set it before open(), since the dialog fetches codes while it starts.
    Servicio servicio = Servicio::Responde;
    QStringList pedidosQR; // the texts asked of the QR service

    // Call this before open(): the dialog loads the data of whoever is signed in. The two maps
    // hold column values for the company's settings and for its own record. A failed sign-in ends
    // the program through qFatal, because QVERIFY leaves its function with a plain return and
    // cannot be used in one that has to give back a value.
    TestBackend::Company signedInCompany(const QVariantMap &settings, const QVariantMap &tenant = {}) {
        TestBackend::CompanyOptions options;
        options.nombre = QStringLiteral("Envíos Caribe");
        options.settingsColumns = settings;
        options.tenantColumns = tenant;
        const auto company = backend.createCompany(options);
        const auto admin = backend.createUser(company, Rol::Administrador);
        if (!signInClient(admin.email, admin.password))
            qFatal("sign-in failed");
        return company;
    }

    // Opens the dialog and waits for its three start-up loads (moving `clock` when the loads wait on it).
    ReciboPrintModal *open(QWidget *host, const Orden &orden = ordenDePrueba(), FakeClock *clock = nullptr) {
        // The host is the parent and so deletes the dialog at the end of a test that leaves it
        // open.
        auto *modal = new ReciboPrintModal(orden, host);
        // A dialog that closes itself is deleted, so a test that goes on after a successful print
        // has to hold it in a QPointer.
        modal->setAttribute(Qt::WA_DeleteOnClose);
        modal->show();
        const auto loaded = [modal] {
            // All three have to hold. Prices, QR settings and company data come in separately, and
            // a preview read too early would lack some of its lines.
            return !modal->cargando() && modal->preciosCargados() && modal->configuracionQRCargada();
        };
        // With a fake clock a plain wait could hang, as a pause inside the loads ends only when
        // the clock is moved. The time answered here is dropped, so start-up does not count in
        // what a test measures after its click.
        if (clock)
            advanceUntil(*clock, loaded);
        else
            ESPERAR_O_FALLAR(loaded, kEsperaLarga);
        return modal;
    }

    // Lets the dialog work until `done`: the fake clock moves in steps of 100 ms while one of its pauses is
    // pending, and each step leaves real time for replies that are on their way, so the time that passes on the
    // clock is the dialog's own waiting. Answers that time; `done` never coming is a failure of the running test.
    static std::chrono::milliseconds
    advanceUntil(FakeClock &clock, const std::function<bool()> &done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(kEsperaLarga)) {
        // Two limits end the loop: passed counts the fake clock, the deadline counts real time.
        // The second is needed because passed stands still while no pause is armed, for instance
        // when a reply never comes.
        std::chrono::milliseconds passed{0};
        QDeadlineTimer deadline(kEsperaLarga);
        while (!done() && passed < limit && !deadline.hasExpired()) {
            // Runs the event loop for 40 ms of real time, so replies from the server and the
            // backend can be handled before the clock moves again.
            QTest::qWait(40);
            // done() is asked again because the wait may have finished the job; one more step
            // would make the measured time 100 ms too long. With no timer armed the dialog is
            // waiting for a reply, and that adds nothing to passed.
            if (!done() && clock.armedTimers() > 0) {
                clock.advance(100ms);
                passed += 100ms;
            }
        }
        // qFail records the failure but does not leave the caller, which runs on with its next
        // line.
        if (!done())
            QTest::qFail("what the dialog was to do did not happen", __FILE__, __LINE__);
        return passed;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(server.listen());
        // Installed once, but it reads servicio and pedidosQR through this, so it follows what the
        // running test has set.
        server.setHandler([this](const LocalHttpServer::Request &request) {
            // The request target is only a path with its query; a made-up scheme and host turn it
            // into a full url that QUrl can take apart.
            const QUrl url(QStringLiteral("http://x") + request.target);
            if (url.path() == QLatin1String("/logo.png")) {
                QImage logo(80, 80, QImage::Format_RGB32);
                logo.fill(QColor(0x1E, 0x88, 0xE5));
                return LocalHttpServer::Response{200, png(logo)};
            }
            // A wrongly built service path gets a 404 and is not recorded, so it shows up as a
            // missing code.
            if (url.path() != QLatin1String("/qr/v1/create-qr-code/"))
                return LocalHttpServer::Response{404, "not found"};
            const QUrlQuery query(url);
            const QString data = query.queryItemValue(QStringLiteral("data"), QUrl::FullyDecoded);
            // Recorded before the answer is chosen, so requests that fail or stall are counted
            // too.
            pedidosQR << data;
            LocalHttpServer::Response response;
            switch (servicio) {
            case Servicio::Responde:
                // Encodes the very text that was asked for. A code read back from the printed page
                // therefore proves what the dialog requested.
                response.body = png(QrCode::encode(data)->toImage(200, Qt::black, Qt::white, 4));
                response.contentType = "image/png";
                break;
            case Servicio::Falla:
                response.status = 500;
                response.body = "fallo interno";
                break;
            case Servicio::Cuelga:
                // Announces 5000 bytes and sends none, so the reply neither finishes nor fails by
                // itself and the dialog's own time limit has to end the wait.
                response.stall = true;
                response.declaredLength = 5000;
                response.sendBytes = 0;
                break;
            case Servicio::Ausente:
                // Unused while the settings point at the closed port; the case keeps the switch
                // complete.
                break;
            }
            return response;
        });
        QVERIFY(!PdfTools::missingTools().size());
    }

    // Gives each test a new client, print service and settings. Resetting the service address here
    // matters, because the unreachable row of qrServiceOutcomes() leaves the settings pointing at
    // a closed port.
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        // s is a copy, so the changes take effect only through setSettings().
        DeploymentSettings s = settings();
        // Only the base is set here; the dialog adds the rest of the path that the handler
        // expects.
        s.qrImageService = server.url(QStringLiteral("/qr")).toString();
        s.webAppUrl = QStringLiteral("https://web.quenzar.example");
        setSettings(s);
        printer = FakePrintService::install();
        servicio = Servicio::Responde;
        pedidosQR.clear();
        server.requests.clear();
    }

    void previewShowsCompanyAndPrices() {
        // The order weighs 2.6 lb, so with these prices the preview must show 2.6 × 3.00 = 7.80
        // and, with 5.00 for delivery, a total of 12.80.
        signedInCompany({{"precio_por_libra", 3}, {"costo_envio", 5}},
                        {{"telefono", "+1 305 555 0100"},
                         {"sitio_web", "caribe.example"},
                         {"logo_url", server.url(QStringLiteral("/logo.png")).toString()}});
        QWidget host;
        host.resize(900, 800);
        host.show();
        Orden orden = ordenDePrueba();
        orden.requierePago = true;
        orden.tieneRemesa = true;
        ReciboPrintModal *modal = open(&host, orden);
        // One entry per label, and contains() on the list wants the whole entry. That is why a
        // label and its value are looked for apart here, while the tests on the PDF search one
        // running text.
        const QStringList texts = modal->vistaPrevia()->texts();
        for (const QString &t :
             {QStringLiteral("Envíos Caribe"),
              QStringLiteral("Gracias por preferir a Envíos Caribe la agencia más rápida en envíos a Cuba, en nuestras "
                             "manos tu paquete llega volando!!"),
              QStringLiteral("RECIBO DE ENVÍO"),
              QStringLiteral("Número de Orden:"),
              QStringLiteral("#2077"),
              QStringLiteral("Dirección de Entrega:"),
              QStringLiteral("2.6 LB a $3.00 USD"), // as charged: 2.6 × 3.00 = 7.80
              QStringLiteral("$7.80 USD"),
              QStringLiteral("Entrega / Delivery"),
              QStringLiteral("$5.00 USD"),
              QStringLiteral("PRECIO TOTAL:"),
              QStringLiteral("$12.80 USD"),
              QStringLiteral("Remesa Enviada"),
              QStringLiteral("El cliente envió una cantidad no especificada a Ana López"),
              QStringLiteral("⚠️ PAGO CONTRA ENTREGA"),
              QStringLiteral("MONTO A COBRAR:"),
              QStringLiteral("$15.00 USD"),
              QStringLiteral("Datos de Contacto"),
              QStringLiteral("Teléfono:"),
              QStringLiteral("+1 305 555 0100"),
              QStringLiteral("Sitio Web:")})
            QVERIFY2(texts.contains(t), qPrintable(t + QStringLiteral(" / ") + texts.join(QStringLiteral(" | "))));
        QVERIFY(modal->tieneLogo());
        QVERIFY(modal->findChild<QLabel *>(QStringLiteral("logoEmpresa")));
        // The company's site has neither scheme nor path; both are added, as the document's
        // webAppAddress() test lays down.
        QCOMPARE(modal->direccionWebApp(), std::optional<QString>(QStringLiteral("https://caribe.example/app")));
        // The default code is fetched as soon as the company data is there.
        QTRY_VERIFY(modal->tieneImagen(ReciboPrintModal::Codigo::PorDefecto));
        // Exactly one request: the default code is asked for once, with the complete address as
        // its text.
        QCOMPARE(pedidosQR, QStringList{"https://caribe.example/app"});
        QVERIFY(!texts.contains(QStringLiteral("Escanea para descargar")));
        Pictures::keep(modal, QStringLiteral("recibo-dialogo"));
        Pictures::keep(modal->vistaPrevia(), QStringLiteral("recibo-vista-previa"));
    }

    // The receipt's total is what the order was charged: its stored price in its own currency, on the preview
    // and on the printed page alike. Today's prices make order #1003 (12.5 lb, delivery, a television) 66.25 USD;
    // that breakdown stands beside the total only when it makes exactly that total, since its lines are dollars.
    void totalIsWhatTheOrderWasCharged_data() {
        // centavos and monedaPrecio are the stored price, moneda is the currency of the amount to
        // collect, conLineas says whether the breakdown must appear, and total is the expected
        // figure.
        QTest::addColumn<qint64>("centavos");
        QTest::addColumn<QString>("monedaPrecio");
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<bool>("conLineas");
        QTest::addColumn<QString>("total");
        // Price and currency set on the edit page: it printed "$66.25 CUP", the dollar lines' sum.
        QTest::newRow("CUP order") << qint64(50000) << "CUP"
                                   << "CUP" << false << "$500.00 CUP";
        QTest::newRow("USD order priced by hand") << qint64(5000) << "USD"
                                                  << "USD" << false << "$50.00 USD";
        // Priced when a pound cost 2.00 (12.5 × 2 + 10 + 25); it costs 2.50 now.
        QTest::newRow("priced before the settings changed") << qint64(6000) << "USD"
                                                            << "USD" << false << "$60.00 USD";
        // Today's lines give 31.25 + 10.00 + 25.00 = 66.25, exactly the stored price, so they may
        // be shown.
        QTest::newRow("priced with today's settings") << qint64(6625) << "USD"
                                                      << "USD" << true << "$66.25 USD";
        // The price's own currency, not the amount to collect's.
        QTest::newRow("price in USD, amount to collect in CUP") << qint64(6625) << "USD"
                                                                << "CUP" << true << "$66.25 USD";
    }

    void totalIsWhatTheOrderWasCharged() {
        QFETCH(qint64, centavos);
        QFETCH(QString, monedaPrecio);
        QFETCH(QString, moneda);
        QFETCH(bool, conLineas);
        QFETCH(QString, total);
        // These settings are the same for every row. Only the stored price and the two currencies
        // vary, so they alone decide whether the lines appear.
        signedInCompany({{"precio_por_libra", 2.5}, {"costo_envio", 10}}, {{"sitio_web", "caribe.example"}});
        Orden orden = ordenDePrueba();
        orden.numeroOrden = QStringLiteral("1003");
        orden.peso = 12.5;
        orden.itemsAdicionales = QList<QJsonObject>{{{"nombre", "Televisor 32\""},
                                                     {"tipo", "PRECIO_FIJO"},
                                                     {"precio_por_libra", 0},
                                                     {"peso", 0},
                                                     {"precio_fijo", 25}}};
        orden.precioTotalEnvio = Money::fromCents(centavos);
        orden.monedaPrecioTotalEnvio = monedaPrecio;
        orden.moneda = moneda;
        // The amount to collect has the same figure as the price, so in the last row a mix-up
        // between the two would show in the currency.
        orden.montoCobrar = Money::fromCents(centavos);
        // Label and amount are kept apart because the preview has them as two entries; on the
        // printed page they are joined with a blank.
        const QList<QPair<QString, QString>> lineas{{"12.5 LB a $2.50 USD", "$31.25 USD"},
                                                    {"Entrega / Delivery", "$10.00 USD"},
                                                    {"Televisor 32\" (Precio fijo)", "$25.00 USD"}};
        FakeClock clock(QDateTime::currentDateTime());
        QWidget host;
        host.resize(900, 800);
        host.show();
        // Guarded, since a print that succeeds closes the dialog and so deletes it.
        QPointer<ReciboPrintModal> modal = open(&host, orden, &clock);
        QVERIFY(modal);

        // The preview.
        const QStringList texts = modal->vistaPrevia()->texts();
        // The amount is the entry right after its label. indexOf gives -1 when the label is
        // missing, and without the check for that, value(0) would quietly compare the first text
        // of the preview.
        const qsizetype enTotal = texts.indexOf(QStringLiteral("PRECIO TOTAL:"));
        QVERIFY2(enTotal >= 0 && texts.value(enTotal + 1) == total, qPrintable(texts.join(QStringLiteral(" | "))));
        for (const auto &[etiqueta, importe] : lineas) {
            // Compared with conLineas rather than just required: in the rows without a breakdown,
            // finding a line is the failure.
            QVERIFY2(texts.contains(etiqueta) == conLineas, qPrintable(etiqueta));
            QVERIFY2(texts.contains(importe) == conLineas, qPrintable(importe));
        }
        // No lines, no breakdown heading over nothing.
        QCOMPARE(texts.contains(QStringLiteral("DESGLOSE DE PRECIOS")), conLineas);
        // Makes the row's name usable in a picture name: "CUP order" becomes "CUP-order".
        const QString nombre = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').replace(u',', u'-');
        Pictures::keep(modal->vistaPrevia(), QStringLiteral("recibo-total-") + nombre + QStringLiteral("-vista"));

        // The printed page, as "Imprimir Recibo" hands it over.
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir Recibo")));
        // Waits for the request itself, as the dialog pauses and may fetch a code before it hands
        // the page over.
        advanceUntil(clock, [this] { return !printer->requests.isEmpty(); });
        QCOMPARE(printer->requests.size(), 1);
        const QByteArray pdf = printer->requests.first().pdf;
        const QString text = PdfTools::text(pdf).simplified();
        QVERIFY2(text.contains(QStringLiteral("PRECIO TOTAL: ") + total), qPrintable(text));
        // A second total, such as the sum of the lines next to the stored price, would fail here.
        QCOMPARE(text.count(QStringLiteral("PRECIO TOTAL:")), 1);
        for (const auto &[etiqueta, importe] : lineas)
            QVERIFY2(text.contains(etiqueta + u' ' + importe) == conLineas, qPrintable(etiqueta + "\n" + text));
        // The sum of the dollar lines must not come out under the peso label.
        QVERIFY2(!text.contains(QStringLiteral("66.25 CUP")), qPrintable(text));
        QCOMPARE(text.contains(QStringLiteral("DESGLOSE DE PRECIOS")), conLineas);
        Pictures::keep(PdfTools::render(pdf, 100), QStringLiteral("recibo-total-") + nombre + QStringLiteral("-pdf"));
    }

    void withoutCompanyDataTheTitleRepeats() {
        // A user who belongs to no company. The start-up loads still have to finish, or open()
        // would not get past its wait.
        const auto user = backend.createUser({.rol = Rol::Administrador, .tenantId = QString()});
        QVERIFY(signInClient(user.email, user.password));
        QWidget host;
        ReciboPrintModal *modal = open(&host);
        const QStringList texts = modal->vistaPrevia()->texts();
        // The title stands once in its own place and once where the company's name would be.
        QCOMPARE(texts.count(QStringLiteral("RECIBO DE ENVÍO")), 2);
        QVERIFY(texts.join(' ').contains(QStringLiteral("Gracias por preferir a nuestra empresa la agencia")));
        QVERIFY(!texts.contains(QStringLiteral("Empresa:")));
        // No company data means no address, not the deployment's fallback set in init().
        QVERIFY(!modal->direccionWebApp());
        QVERIFY(modal->findChild<QLabel *>(QStringLiteral("logoMarcador")));
        // No prices: the total is the amount to collect.
        QVERIFY(texts.contains(QStringLiteral("$15.00 USD")));
    }

    void printSendsTheReceiptAndCloses() {
        signedInCompany({{"precio_por_libra", 3}, {"texto_promocional_recibo", "¡Envíos cada martes!"}},
                        {{"sitio_web", "caribe.example"}});
        FakeClock clock(QDateTime::currentDateTime());
        QWidget host;
        host.resize(900, 800);
        host.show();
        // The dialog deletes itself in this test, so it is held by a guarded pointer.
        QPointer<ReciboPrintModal> modal = open(&host, ordenDePrueba(), &clock);
        // Connected before the click, so a close that comes early is not missed.
        QSignalSpy finished(modal.data(), &QDialog::finished);
        // Keeps the print request unanswered, so the state between hand-over and answer can be
        // looked at. It has to be set before the click.
        printer->hold = true;
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir Recibo")));
        QVERIFY(Ui::showsText(modal->findChild<ProgressDialog *>(), QStringLiteral("Preparando recibo...")));
        advanceUntil(clock, [this] { return !printer->requests.isEmpty(); });
        QCOMPARE(printer->requests.size(), 1);
        // The progress dialog is gone before the print dialog opens.
        QVERIFY(modal);
        // Either deleted or merely hidden will do; it must not cover the print dialog.
        QVERIFY(!modal->findChild<ProgressDialog *>() || !modal->findChild<ProgressDialog *>()->isVisible());
        printer->release();
        const PrintRequest request = printer->requests.first();
        QCOMPARE(request.jobName, QStringLiteral("Document"));
        QCOMPARE(request.title, QStringLiteral("Imprimir Recibo")); // the job's name is no title
        QCOMPARE(PdfTools::pageSize(request.pdf), QSizeF(595.28, 841.89));
        const QString text = PdfTools::text(request.pdf).simplified();
        // Only the price per pound is set for this company, so the total is 2.6 × 3.00 = 7.80 with
        // no delivery charge.
        QVERIFY(text.contains(QStringLiteral("PRECIO TOTAL: $7.80 USD")));
        QVERIFY(text.contains(QStringLiteral("¡Envíos cada martes!")));
        QCOMPARE(PdfTools::decodeQr(PdfTools::render(request.pdf, 200)), QStringList{"https://caribe.example/app"});
        QTRY_COMPARE(finished.size(), 1);
        // Looked for on the host because the dialog has closed by now; a message inside it would
        // have gone with it.
        SnackBar *bar = SnackBar::current(&host);
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("Recibo enviado a impresión"));
        QCOMPARE(bar->background(), QColor(0x4C, 0xAF, 0x50));
        // The message runs on the same clock, so it has to be gone 4.1 s later without any real
        // waiting.
        clock.advance(4100ms);
        QVERIFY(!SnackBar::current(&host));
    }

    // Whatever the QR service does, the print goes on after the waits, with "QR no disponible" when no code came.
    void qrServiceOutcomes_data() {
        QTest::addColumn<Servicio>("servicio");
        QTest::addColumn<bool>("code");
        QTest::newRow("200") << Servicio::Responde << true;
        QTest::newRow("500") << Servicio::Falla << false;
        QTest::newRow("slow") << Servicio::Cuelga << false;
        QTest::newRow("unreachable") << Servicio::Ausente << false;
    }

    void qrServiceOutcomes() {
        QFETCH(Servicio, servicio);
        QFETCH(bool, code);
        // The fetched local hides the member of the same name, and the handler reads the member.
        this->servicio = servicio;
        // Listening and then closing yields an address whose port was free a moment ago, so
        // connecting is refused. The url has to be taken before close().
        LocalHttpServer gone;
        QVERIFY(gone.listen());
        const QUrl goneUrl = gone.url(QStringLiteral("/qr"));
        gone.close();
        if (servicio == Servicio::Ausente) {
            DeploymentSettings s = settings();
            s.qrImageService = goneUrl.toString();
            setSettings(s);
        }
        signedInCompany({}, {{"sitio_web", "caribe.example"}});
        FakeClock clock(QDateTime::currentDateTime());
        QWidget host;
        host.show();
        ReciboPrintModal *modal = open(&host, ordenDePrueba(), &clock);
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir Recibo")));
        // Counted from the click. With no code the dialog's waits add up to 500 + 5000 = 5500 ms;
        // since the clock moves in steps of 100, the upper bound of 5700 leaves room for two more.
        const auto waited = advanceUntil(clock, [this] { return !printer->requests.isEmpty(); });
        QCOMPARE(printer->requests.size(), 1);
        // 500 ms of pause, then at most 5 s for the missing code.
        if (code)
            QVERIFY2(waited <= 1000ms, qPrintable(QString::number(waited.count())));
        else
            QVERIFY2(waited >= 5000ms && waited <= 5700ms, qPrintable(QString::number(waited.count())));
        const QByteArray pdf = printer->requests.first().pdf;
        QCOMPARE(PdfTools::text(pdf).contains(QStringLiteral("QR no disponible")), !code);
        QCOMPARE(PdfTools::decodeQr(PdfTools::render(pdf, 200)).size(), code ? 1 : 0);
    }

    void customCodesAreFetchedWithTheirTexts() {
        // The first text has & and #, which have to survive the trip through the query. The second
        // is no web address at all and must be passed on unchanged.
        signedInCompany({{"activar_qr1_recibo", true},
                         {"url_qr1_recibo", "https://tienda.example/?a=1&b=2#inicio"},
                         {"texto_qr1_recibo", "Nuestra tienda"},
                         {"activar_qr2_recibo", true},
                         {"url_qr2_recibo", "WIFI:T:WPA;S:Caribe;P:1234;;"},
                         {"texto_qr2_recibo", ""}},
                        {{"sitio_web", "caribe.example"}});
        FakeClock clock(QDateTime::currentDateTime());
        QWidget host;
        host.show();
        ReciboPrintModal *modal = open(&host, ordenDePrueba(), &clock);
        // Checked without waiting: open() returns only when the QR settings count as loaded, and
        // that has to include the pictures of the custom codes.
        QVERIFY(modal->tieneImagen(ReciboPrintModal::Codigo::Uno));
        QVERIFY(modal->tieneImagen(ReciboPrintModal::Codigo::Dos));
        // Looks for single entries and does not compare the whole list, so a request for the
        // default code would do no harm here.
        QVERIFY(pedidosQR.contains(QStringLiteral("https://tienda.example/?a=1&b=2#inicio")));
        QVERIFY(pedidosQR.contains(QStringLiteral("WIFI:T:WPA;S:Caribe;P:1234;;")));
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir Recibo")));
        advanceUntil(clock, [this] { return !printer->requests.isEmpty(); });
        const QByteArray pdf = printer->requests.first().pdf;
        QStringList codes = PdfTools::decodeQr(PdfTools::render(pdf, 200));
        // Sorting compares character codes, so the capital W comes before the small h in the
        // expected list.
        codes.sort();
        QCOMPARE(codes, (QStringList{"WIFI:T:WPA;S:Caribe;P:1234;;", "https://tienda.example/?a=1&b=2#inicio"}));
        const QString text = PdfTools::text(pdf);
        QVERIFY(text.contains(QStringLiteral("Nuestra tienda")));
        QVERIFY(text.contains(QStringLiteral("Escanea para descargar")));
        QVERIFY(!text.contains(QStringLiteral("QR no disponible")));
    }

    void codesOffFetchNothingAtPrint() {
        signedInCompany({{"mostrar_qr_recibo", false}}, {{"sitio_web", "caribe.example"}});
        // Keeps the default picture from ever arriving. A print that still wanted it would have to
        // ask again or wait, and the checks below would notice either.
        servicio = Servicio::Falla;
        FakeClock clock(QDateTime::currentDateTime());
        QWidget host;
        host.show();
        ReciboPrintModal *modal = open(&host, ordenDePrueba(), &clock);
        // The start-up fetch of the default code.
        QTRY_COMPARE(pedidosQR.count(QStringLiteral("https://caribe.example/app")), 1);
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir Recibo")));
        const auto waited = advanceUntil(clock, [this] { return !printer->requests.isEmpty(); });
        // Leaves room for the 500 ms pause but not for the 5 s wait for a missing code.
        QVERIFY(waited <= 1000ms);
        // Still the single request from start-up: the print added none.
        QCOMPARE(pedidosQR.count(QStringLiteral("https://caribe.example/app")), 1);
        const QByteArray pdf = printer->requests.first().pdf;
        QVERIFY(!PdfTools::text(pdf).contains(QStringLiteral("QR no disponible")));
        QVERIFY(PdfTools::decodeQr(PdfTools::render(pdf, 200)).isEmpty());
    }

    void cancelledPrintKeepsTheDialog() {
        signedInCompany({}, {{"sitio_web", "caribe.example"}});
        // Set before the click, as the answer is given when the request comes in.
        printer->answer = FakePrintService::Answer::Cancel;
        FakeClock clock(QDateTime::currentDateTime());
        QWidget host;
        host.show();
        ReciboPrintModal *modal = open(&host, ordenDePrueba(), &clock);
        // The request is recorded before its answer is dealt with, so waiting for the request
        // alone would look at the dialog too early. This signal comes once the print has ended,
        // also when it was cancelled.
        QSignalSpy done(modal, &ReciboPrintModal::impresionTerminada);
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir Recibo")));
        advanceUntil(clock, [&done] { return !done.isEmpty(); });
        QCOMPARE(printer->requests.size(), 1);
        QVERIFY(modal->isVisible());
        QVERIFY(!SnackBar::current(&host));
    }

    void failedPrintShowsRedMessageAndStays() {
        signedInCompany({}, {{"sitio_web", "caribe.example"}});
        // The print service answers with an error, and its reason must appear in the message after
        // "Error al imprimir".
        printer->answer = FakePrintService::Answer::Fail;
        FakeClock clock(QDateTime::currentDateTime());
        QWidget host;
        host.resize(900, 700);
        host.show();
        ReciboPrintModal *modal = open(&host, ordenDePrueba(), &clock);
        QSignalSpy done(modal, &ReciboPrintModal::impresionTerminada);
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir Recibo")));
        advanceUntil(clock, [&done] { return !done.isEmpty(); });
        // The dialog stays open after an error, so the user can try again without opening the
        // receipt anew.
        QVERIFY(modal->isVisible());
        // Said inside the dialog, which stays; not in the page's bar under it.
        QCOMPARE(Ui::dialogCheck(modal), QStringLiteral("Error al imprimir: no hay impresora"));
        QVERIFY(!SnackBar::current(&host));
    }

    // Closing the dialog while a print waits for a code ends the print quietly.
    void closingDuringThePrintEndsIt() {
        signedInCompany({}, {{"sitio_web", "caribe.example"}});
        // A reply that never completes keeps the print waiting, so the dialog can be destroyed in
        // the middle of it.
        servicio = Servicio::Cuelga;
        FakeClock clock(QDateTime::currentDateTime());
        QWidget host;
        host.show();
        QPointer<ReciboPrintModal> modal = open(&host, ordenDePrueba(), &clock);
        QVERIFY(Ui::click(modal, QStringLiteral("Imprimir Recibo")));
        // Goes past the 500 ms pause and into the wait for the code, which would last until about
        // 5500 ms.
        clock.advance(700ms);
        delete modal.data();
        // Its pauses end with it: nothing is left to wait for, and no print follows.
        QTRY_COMPARE(clock.armedTimers(), 0);
        // Moves the clock to 6700 ms, beyond the moment when the wait would have run out and the
        // print gone ahead.
        clock.advance(6s);
        // Runs whatever is still queued, so a late call would have made its request before the
        // list is checked.
        drainQueuedCalls();
        QVERIFY(printer->requests.isEmpty());
    }
};

QUENZAR_TEST_MAIN(TestReciboPrintModal)
#include "tst_recibo_print_modal.moc"
