// quenzar-test: backend
// quenzar-test: timeout 240
#include "models/usuario.h"
#include "platform/settings.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/buscar_orden_screen.h"
#include "screens/ordenes/pantalla_carga_busqueda.h"
#include "screens/ordenes/resultados_busqueda_screen.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/local_http_server.h"
#include "support/ordenes_table_rig.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/ordenes/tarjeta_resultado_busqueda.h"
#include "widgets/shell_pages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

using namespace std::chrono_literals;

// The order search through its pages against the local backend: the form's criteria, the fixed wait, the
// company's orders only, failures back on the form, and the result cards' steps and photo.
namespace {

// Sorting takes the order of the cards out of the comparison, so expected lists have to be written
// in ascending text order. Duplicates stay in, so an order shown twice fails the comparison.
QStringList numerosDe(const ResultadosBusquedaScreen *page) {
    QStringList out;
    for (const TarjetaResultadoBusqueda *t : page->tarjetas())
        out << t->fila().value(QStringLiteral("numero_orden")).toString();
    out.sort();
    return out;
}

} // namespace

// Tests put rows straight into the backend, then work the real pages inside an AppHarness. A
// FakeClock moves the search's wait along without real time passing, while backend reads and photo
// loads still take real time and are waited for with bounds. The HTTP server is shared by the
// whole run; the client and its credential store are renewed before each test in init().
class TestBuscarOrdenScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Holds the photo answers for the whole run. Cards fetch from it while a test is running, so
    // it has to live as long as the test object.
    LocalHttpServer server;

    // Makes a company with the given tenant columns and signs the client in as a new administrator
    // of it. QVERIFY cannot be used in a function that returns a value, so a refused sign-in ends
    // the whole run through qFatal.
    TestBackend::Company signedIn(const QVariantMap &tenant = {}) {
        TestBackend::CompanyOptions options;
        options.tenantColumns = tenant;
        const auto company = backend.createCompany(options);
        const auto admin = backend.createUser(company, Rol::Administrador);
        if (!signInClient(admin.email, admin.password))
            qFatal("sign-in failed");
        return company;
    }

    // Types the criteria, presses the button and lets the wait pass; answers the page on top afterwards.
    QWidget *search(AppHarness &app, FakeClock &clock, const QString &numero, const QString &provincia) {
        auto *form = app.find<BuscarOrdenScreen>();
        form->campoNumero()->setText(numero);
        // An empty province leaves the list untouched. On a new form that means nothing is
        // selected, which is how a search by number alone is made.
        if (!provincia.isEmpty())
            form->listaProvincias()->setCurrentText(provincia);
        // The null returned here and below turns into a null qobject_cast in the callers, where
        // their QVERIFY reports it.
        if (!Ui::click(form, QStringLiteral("Buscar Órdenes")))
            return nullptr;
        // Three seconds is the full length of the wait, as
        // theWaitComesFirstAndLeavingDropsTheSearch() pins down. With less, the loading page would
        // stay up until the bound below runs out.
        clock.advance(3s);
        // Waits for the loading page to go, not for a results page to come. A failed search ends
        // on the form, so this helper serves both outcomes and the caller checks which page it
        // got.
        if (!QTest::qWaitFor([&app] { return !qobject_cast<PantallaCargaBusqueda *>(app.current()); }, kEsperaLarga))
            return nullptr;
        if (!waitForLayout())
            return nullptr;
        return app.current();
    }

private Q_SLOTS:
    // Runs once. "/rota.png" answers status 200 with bytes that are no image, so that failure
    // comes from decoding and not from the request. "/nada.png", used further down, gets no answer
    // registered here.
    void initTestCase() {
        QVERIFY(server.listen());
        server.setResponse(QStringLiteral("/foto.png"), {200, Pictures::png(QColor(0x1E, 0x88, 0xE5), {300, 200})});
        server.setResponse(QStringLiteral("/rota.png"), {200, QByteArray("not a picture")});
        // Settings are taken as a copy, so the change counts from setSettings() on.
        DeploymentSettings s = settings();
        s.contactPhone = QStringLiteral("+53 7 000 0000");
        setSettings(s);
    }

    // Runs before each test and again before each data row. The fake credential store goes in
    // ahead of the new client, so the client starts against the fake one.
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        // freshBackendClient applies the backend's settings; keep the fallback phone.
        DeploymentSettings s = settings();
        s.contactPhone = QStringLiteral("+53 7 000 0000");
        setSettings(s);
    }

    void theShellRouteOpensTheForm() {
        signedIn();
        // The page is never given to a navigator, so the unique_ptr is its owner; `form` below is
        // the same object seen through its real type.
        std::unique_ptr<QWidget> page(ShellPages::pageForRoute(QStringLiteral("buscar_orden")));
        auto *form = qobject_cast<BuscarOrdenScreen *>(page.get());
        QVERIFY(form);
        // Cuba's fifteen provinces plus the special municipality Isla de la Juventud, which stands
        // last. Checking the count and both ends catches a list that was shortened or sorted.
        QCOMPARE(form->listaProvincias()->count(), 16);
        QCOMPARE(form->listaProvincias()->itemText(0), QStringLiteral("Pinar del Río"));
        QCOMPARE(form->listaProvincias()->itemText(15), QStringLiteral("Isla de la Juventud"));
        // Nothing is preselected. A preselected province would count as a criterion, and the empty
        // form would search instead of refusing.
        QCOMPARE(form->listaProvincias()->currentIndex(), -1);
        QCOMPARE(form->campoNumero()->placeholderText(), QStringLiteral("Ej: #1001"));
    }

    void missingCriteriaShowTheRedMessage_data() {
        // The second row shows that a number of blanks counts as no number at all.
        QTest::addColumn<QString>("numero");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "    ";
    }

    void missingCriteriaShowTheRedMessage() {
        QFETCH(QString, numero);
        signedIn();
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.start(new BuscarOrdenScreen);
        auto *form = app.find<BuscarOrdenScreen>();
        form->campoNumero()->setText(numero);
        // Enter in the field does not search either.
        QTest::keyClick(form->campoNumero(), Qt::Key_Return);
        // Checked before the button is pressed, because afterwards a message could no longer be
        // traced to the Enter key.
        QVERIFY(!SnackBar::current(form));
        QVERIFY(Ui::click(form, QStringLiteral("Buscar Órdenes")));
        SnackBar *bar = SnackBar::current(form);
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("Por favor, ingrese al menos un criterio de búsqueda"));
        QCOMPARE(bar->kind(), SnackKind::Error);
        // Depth 1 is the form alone: the refusal comes before a loading page is pushed.
        QCOMPARE(app.navigator()->depth(), 1);
        // The blanks are still in the field, so deciding that they are no criterion does not
        // rewrite what was typed.
        QCOMPARE(form->campoNumero()->text(), numero);
    }

    void criteriaFindTheCompanysOrders_data() {
        // An empty `provincia` leaves the list unselected in search(). `found` is in the order
        // numerosDe() gives, so new rows must list their numbers sorted.
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("provincia");
        QTest::addColumn<QStringList>("found");
        // One hit, although the same company has "#7701" and the other company has a "7701" too:
        // the number is compared whole and within the company.
        QTest::newRow("number only") << "7701"
                                     << "" << QStringList{"7701"};
        QTest::newRow("number trimmed") << "  7702 "
                                        << "" << QStringList{"7702"};
        // The hash is part of the number. Typing it finds "#7701" and not "7701", so it is not
        // stripped from the input.
        QTest::newRow("hash is compared") << "#7701"
                                          << "" << QStringList{"#7701"};
        // "#7701" is missing from the result because its province was stored as "matanzas": upper
        // and lower case make a difference here.
        QTest::newRow("province only") << ""
                                       << "Matanzas" << QStringList{"7701", "7703"};
        QTest::newRow("province with accent") << ""
                                              << "Camagüey" << QStringList{"7702"};
        QTest::newRow("both match") << "7703"
                                    << "Matanzas" << QStringList{"7703"};
        // Criteria narrow each other. 7702 exists but lies in Camagüey, so together with Matanzas
        // nothing is left.
        QTest::newRow("both, different orders") << "7702"
                                                << "Matanzas" << QStringList{};
        QTest::newRow("other company's number") << "9901"
                                                << "" << QStringList{};
    }

    void criteriaFindTheCompanysOrders() {
        QFETCH(QString, numero);
        QFETCH(QString, provincia);
        QFETCH(QStringList, found);
        // The rows below name no `pais_destino`. Finding "Uruguay" on the cards shows the
        // company's country of operation reaching its orders.
        const auto company = signedIn({{"pais_operacion", "Uruguay"}});
        rig::insertOrden(company.id, {{"numero_orden", "7701"}, {"provincia_destino", "Matanzas"}});
        rig::insertOrden(company.id, {{"numero_orden", "7702"}, {"provincia_destino", "Camagüey"}});
        rig::insertOrden(company.id, {{"numero_orden", "7703"}, {"provincia_destino", "Matanzas"}});
        rig::insertOrden(company.id, {{"numero_orden", "#7701"}, {"provincia_destino", "matanzas"}});
        // Creating this company does not sign anyone in, so the client stays with the first one.
        // Its "7701" in Matanzas would show up in two of the data rows if the company were not
        // part of the search.
        const auto other = backend.createCompany();
        rig::insertOrden(other.id, {{"numero_orden", "9901"}, {"provincia_destino", "Matanzas"}});
        rig::insertOrden(other.id, {{"numero_orden", "7701"}, {"provincia_destino", "Matanzas"}});

        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.start(new BuscarOrdenScreen);
        auto *page = qobject_cast<ResultadosBusquedaScreen *>(search(app, clock, numero, provincia));
        QVERIFY(page);
        QCOMPARE(numerosDe(page), found);
        for (const TarjetaResultadoBusqueda *t : page->tarjetas())
            QCOMPARE(t->fila().value(QStringLiteral("pais_destino")).toString(), QStringLiteral("Uruguay"));
        // A search without hits still opens the results page and says so there; it does not fall
        // back to the form as a failed search does.
        if (found.isEmpty()) {
            QVERIFY(Ui::showsText(page, QStringLiteral("No se encontraron órdenes")));
            QVERIFY(Ui::showsText(page, QStringLiteral("No se encontraron órdenes con los criterios especificados")));
        }
        // The back arrow shows the form again, inputs kept.
        QVERIFY(page->findChild<QToolButton *>(QStringLiteral("volverAtras")));
        QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("volverAtras")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<BuscarOrdenScreen *>(app.current()));
        auto *form = app.find<BuscarOrdenScreen>();
        QCOMPARE(form->campoNumero()->text(), numero);
        // An unselected list has an empty current text, which equals the empty `provincia` of the
        // rows that search by number alone.
        QCOMPARE(form->listaProvincias()->currentText(), provincia);
    }

    void theWaitComesFirstAndLeavingDropsTheSearch() {
        const auto company = signedIn();
        rig::insertOrden(company.id, {{"numero_orden", "5501"}});
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.start(new BuscarOrdenScreen);
        auto *form = app.find<BuscarOrdenScreen>();
        form->campoNumero()->setText(QStringLiteral("5501"));
        QVERIFY(Ui::click(form, QStringLiteral("Buscar Órdenes")));
        // Checked right after the click, without waiting: the loading page has to be up by the
        // time the click returns.
        QVERIFY(qobject_cast<PantallaCargaBusqueda *>(app.current()));
        QVERIFY(Ui::showsText(app.current(), QStringLiteral("Buscando órdenes...")));
        QVERIFY(Ui::showsText(app.current(), QStringLiteral("Verificando datos de seguridad...")));
        // 2.9 of the 3 seconds have passed, so the search may not show results yet, however
        // quickly the backend might answer.
        clock.advance(2900ms);
        QVERIFY(qobject_cast<PantallaCargaBusqueda *>(app.current()));
        // Completes the three seconds. What follows may still depend on the backend's answer,
        // which takes real time, hence the long bound.
        clock.advance(100ms);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ResultadosBusquedaScreen *>(app.current()), kEsperaLarga);
        // The form and the results make two. A loading page left underneath would make it three,
        // and the back arrow would lead to it.
        QCOMPARE(app.navigator()->depth(), 2);

        // Leaving the loading page during the wait: no results page afterwards.
        app.navigator()->pop();
        QTRY_VERIFY(qobject_cast<BuscarOrdenScreen *>(app.current()));
        QVERIFY(Ui::click(form, QStringLiteral("Buscar Órdenes")));
        QVERIFY(qobject_cast<PantallaCargaBusqueda *>(app.current()));
        // One second, then back, then three more: four in all, which is past the end of the wait.
        // A search still pending after its page was left would show itself by then.
        clock.advance(1s);
        QVERIFY(app.navigator()->back());
        clock.advance(3s);
        // The pointer taken at the start is compared, so the page on top is the same form and not
        // a new one.
        QCOMPARE(app.current(), form);
        QCOMPARE(app.navigator()->depth(), 1);
        QVERIFY(!SnackBar::current(form));
    }

    void aFailedSearchReturnsToTheForm() {
        const auto company = backend.createCompany();
        // The account can sign in but has no row in `usuarios`. That gets the test past the
        // sign-in and makes the search itself fail.
        const auto user =
            backend.createUser({.rol = Rol::Administrador, .tenantId = company.id, .withUsuarioRow = false});
        QVERIFY(signInClient(user.email, user.password));
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.start(new BuscarOrdenScreen);
        // search() returns whatever is on top once the loading page is gone, which has to be the
        // form here.
        QWidget *top = search(app, clock, QStringLiteral("1"), QStringLiteral("Granma"));
        auto *form = qobject_cast<BuscarOrdenScreen *>(top);
        QVERIFY(form);
        SnackBar *bar = SnackBar::current(form);
        QVERIFY(bar);
        // Just the opening words are fixed; the rest is the text of the error that occurred.
        QVERIFY2(bar->text().startsWith(QStringLiteral("Error al buscar órdenes: ")), qPrintable(bar->text()));
        QCOMPARE(bar->kind(), SnackKind::Error);
        QCOMPARE(form->campoNumero()->text(), QStringLiteral("1"));
        QCOMPARE(form->listaProvincias()->currentText(), QStringLiteral("Granma"));
    }

    void resultCardsShowStepsAndTheCompanyPhone() {
        const auto company = signedIn({{"telefono", "+1 305 555 0100"}});
        rig::insertOrden(company.id, {{"numero_orden", "8801"},
                                      {"estado", "EN TRANSITO"},
                                      {"fecha_entrega", "2026-12-17T10:00:00"},
                                      {"emisor_nombre", "Pedro Sánchez"},
                                      {"destinatario_nombre", "Ana López"},
                                      {"municipio_destino", "Cárdenas"},
                                      {"provincia_destino", "Matanzas"}});
        rig::insertOrden(company.id,
                         {{"numero_orden", "8802"}, {"estado", "CANCELADA"}, {"provincia_destino", "Matanzas"}});
        rig::insertOrden(company.id,
                         {{"numero_orden", "8803"}, {"estado", "ATRASADO"}, {"provincia_destino", "Matanzas"}});
        rig::insertOrden(company.id, {{"numero_orden", "8804"},
                                      {"estado", "EN REPARTO"},
                                      {"repartidor_nombre", "Luis"},
                                      {"provincia_destino", "Matanzas"}});
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.window()->resize(1200, 900);
        app.start(new BuscarOrdenScreen);
        // No number is given, so the summary of criteria has to name the province and leave out
        // the number line.
        auto *page = qobject_cast<ResultadosBusquedaScreen *>(search(app, clock, {}, QStringLiteral("Matanzas")));
        QVERIFY(page);
        // The company's phone may arrive after the cards do. The cancelled order's text below
        // includes it, so it has to be there first.
        QTRY_VERIFY(page->telefonoEmpresa().has_value());
        QVERIFY(Ui::showsText(page, QStringLiteral("Criterios de Búsqueda")));
        QVERIFY(Ui::showsText(page, QStringLiteral("Provincia: Matanzas")));
        QVERIFY(!Ui::showsTextContaining(page, QStringLiteral("Número de Orden: ")));
        // Keyed by order number, so the checks do not depend on the order of the cards. Equal
        // numbers would fall together in the map, so a size of 4 also means four different orders.
        QMap<QString, TarjetaResultadoBusqueda *> porNumero;
        for (TarjetaResultadoBusqueda *t : page->tarjetas())
            porNumero.insert(t->fila().value(QStringLiteral("numero_orden")).toString(), t);
        QCOMPARE(porNumero.size(), 4);
        // Only the order out for delivery carries the live courier card, above its steps.
        QVERIFY(porNumero.value(QStringLiteral("8804"))->ubicacion());
        QVERIFY(!porNumero.value(QStringLiteral("8803"))->ubicacion());
        // Index 3 is the fourth step, the one "EN REPARTO" has reached. The order in transit below
        // still has it grey.
        QCOMPARE(porNumero.value(QStringLiteral("8804"))->pasos().at(3)->colorInsignia(), QColor(0x4C, 0xAF, 0x50));

        TarjetaResultadoBusqueda *transito = porNumero.value(QStringLiteral("8801"));
        for (const QString &text : {QStringLiteral("Orden #8801"), QStringLiteral("Emisor: Pedro Sánchez"),
                                    QStringLiteral("Destinatario: Ana López"), QStringLiteral("Cárdenas, Matanzas"),
                                    QStringLiteral("Seguimiento de la Orden")})
            QVERIFY2(Ui::showsText(transito, text), qPrintable(text));
        // Two parallel lists, one entry per step from top to bottom. A connector is optional
        // because the first step has no step before it to be joined to.
        QList<QColor> colores;
        QList<std::optional<QColor>> conectores;
        for (const PasoSeguimientoWidget *p : transito->pasos()) {
            colores << p->colorInsignia();
            conectores << p->colorConector();
        }
        const QColor verde(0x4C, 0xAF, 0x50), gris(0xE0, 0xE0, 0xE0);
        // "EN TRANSITO" is the third of five steps: three badges are green and two grey.
        QCOMPARE(colores, (QList<QColor>{verde, verde, verde, gris, gris}));
        // Connectors run one step ahead of the badges. The fourth step's badge is grey but the
        // line leading to it is green, because the third step is reached; the line to the fifth is
        // grey.
        QCOMPARE(conectores, (QList<std::optional<QColor>>{std::nullopt, verde, verde, verde, gris}));
        QVERIFY(!transito->ubicacion());
        // The estimated delivery the backend fills in is the end of the chosen day, which the text names.
        QVERIFY2(transito->pasos().at(2)->paso().descripcion.endsWith(
                     QStringLiteral("Su paquete debe ser entregado el día 17/12/2026")),
                 qPrintable(transito->pasos().at(2)->paso().descripcion));
        // The order went in with 10:00 as its delivery time and the stored estimate is 23:59:59 of
        // that day. Casting to text in the query keeps time zones out of the comparison.
        QCOMPARE(rig::backend()
                     .query(QStringLiteral("select fecha_estimada_entrega::text as v from ordenes where tenant_id = "
                                           "?::uuid and numero_orden = '8801'"),
                            {company.id})
                     .value(0)
                     .value("v")
                     .toString(),
                 QStringLiteral("2026-12-17 23:59:59"));

        // A cancelled order shows one red step in place of the five, and with a single step there
        // is nothing to connect.
        const auto cancelada = porNumero.value(QStringLiteral("8802"))->pasos();
        QCOMPARE(cancelada.size(), 1);
        QCOMPARE(cancelada[0]->colorInsignia(), QColor(0xDC, 0x26, 0x26));
        QVERIFY(!cancelada[0]->colorConector());
        // The company's own number wins over the fallback phone set in init().
        QVERIFY(cancelada[0]->paso().descripcion.endsWith(QStringLiteral("teléfono +1 305 555 0100")));
        QVERIFY(Ui::showsTextContaining(porNumero.value(QStringLiteral("8802")), QStringLiteral("+1 305 555 0100")));
        // A delayed order is also reduced to a single step, known here by its name.
        const auto atraso = porNumero.value(QStringLiteral("8803"))->pasos();
        QCOMPARE(atraso.size(), 1);
        QCOMPARE(atraso[0]->paso().nombre, QStringLiteral("En Atraso"));
        Pictures::keep(page, QStringLiteral("busqueda-resultados"));
    }

    void cancelledWithoutCompanyPhoneUsesTheFallback() {
        const auto company = signedIn();
        // Clears the phone explicitly, so the test does not depend on what createCompany() puts
        // there.
        backend.exec(QStringLiteral("update tenants set telefono = null where id = ?::uuid"), {company.id});
        rig::insertOrden(company.id, {{"numero_orden", "6601"}, {"estado", "CANCELADA"}});
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.start(new BuscarOrdenScreen);
        auto *page = qobject_cast<ResultadosBusquedaScreen *>(search(app, clock, QStringLiteral("6601"), {}));
        QVERIFY(page);
        // A phone not read yet and a phone that is null both give nullopt. Waiting for the read to
        // end makes the next check mean the second.
        QTRY_VERIFY_WITH_TIMEOUT(page->telefonoLeido(), kEsperaLarga);
        QCOMPARE(page->telefonoEmpresa(), std::nullopt);
        // The blank in front of the number makes sure the text ends in the whole fallback phone
        // and not in the tail of a longer one.
        QVERIFY(page->tarjetas().at(0)->pasos().at(0)->paso().descripcion.endsWith(QStringLiteral(" +53 7 000 0000")));
    }

    void deliveredOrderShowsItsPhoto_data() {
        QTest::addColumn<QString>("foto");
        // The state travels as an int and is turned back by comparing ints, so the enum needs no
        // registration with the test data.
        QTest::addColumn<int>("estado");
        QTest::newRow("loads") << "/foto.png" << int(FotoEntregaWidget::Estado::Cargada);
        QTest::newRow("not a picture") << "/rota.png" << int(FotoEntregaWidget::Estado::Fallida);
        QTest::newRow("missing") << "/nada.png" << int(FotoEntregaWidget::Estado::Fallida);
        QTest::newRow("no address") << "" << int(FotoEntregaWidget::Estado::SinFoto);
    }

    void deliveredOrderShowsItsPhoto() {
        QFETCH(QString, foto);
        QFETCH(int, estado);
        // Records the addresses handed to the system instead of opening a browser; the pointer is
        // kept to read them at the end.
        auto *opener = FakeUrlOpener::install();
        const auto company = signedIn();
        // An empty path stays an empty string and is stored as null below, which is the "no
        // address" case. The others become full addresses on the local server.
        const QString direccion = foto.isEmpty() ? QString() : server.url(foto).toString();
        rig::insertOrden(company.id, {{"numero_orden", "4401"},
                                      {"estado", "ENTREGADO"},
                                      {"repartidor_nombre", "Luis"},
                                      {"fecha_entrega", "2025-03-05T09:05:00"},
                                      {"foto_entrega", direccion.isEmpty() ? QVariant() : QVariant(direccion)}});
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.start(new BuscarOrdenScreen);
        auto *page = qobject_cast<ResultadosBusquedaScreen *>(search(app, clock, QStringLiteral("4401"), {}));
        QVERIFY(page);
        TarjetaResultadoBusqueda *card = page->tarjetas().at(0);
        QVERIFY(card->foto());
        // The picture loads on its own after the card is built, so its final state has to be
        // waited for. A file that is missing and one that cannot be decoded both end as Fallida.
        QTRY_COMPARE_WITH_TIMEOUT(int(card->foto()->estado()), estado, kEsperaLarga);
        // 2025-03-05T09:05 reads "5/3/2025" and "9:05": day before month, no leading zeros on day,
        // month or hour, two digits for the minutes.
        QVERIFY(Ui::showsText(card, QStringLiteral("Nuestro repartidor Luis ya entregó su paquete a las 5/3/2025 a "
                                                   "las 9:05")));
        // Without an address the card keeps the heading but offers no download. The checks after
        // this need an address, so the row ends here.
        if (estado == int(FotoEntregaWidget::Estado::SinFoto)) {
            QTRY_VERIFY(Ui::showsText(card, QStringLiteral("Foto de Entrega")));
            QVERIFY(!Ui::button(card, QStringLiteral("Descargar")));
            return;
        }
        if (estado == int(FotoEntregaWidget::Estado::Fallida))
            QTRY_VERIFY(Ui::showsText(card, QStringLiteral("No se pudo cargar la imagen")));
        // The download is offered for a failed picture as well: it hands the stored address to the
        // system and does not need the loaded image.
        QVERIFY(Ui::click(card, QStringLiteral("Descargar")));
        QCOMPARE(opener->opened, QList<QUrl>{QUrl(direccion)});
        if (estado == int(FotoEntregaWidget::Estado::Cargada)) {
            QVERIFY(Ui::click(card, QStringLiteral("Ampliar")));
            // The enlarged view may be a dialog or a popup, and either is accepted. An open popup
            // is closed so that it does not hold the input of what runs next.
            QTRY_VERIFY(Ui::dialog() || QApplication::activePopupWidget());
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        }
    }
};

// The test class is defined in this .cpp, so the moc code for its Q_OBJECT has to be included
// below, after the definition.
QUENZAR_TEST_MAIN(TestBuscarOrdenScreen)
#include "tst_buscar_orden_screen.moc"
