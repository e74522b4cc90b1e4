// quenzar-test: backend
// quenzar-test: timeout 240
// quenzar-test: cost 67
#include "platform/app_form.h"
#include "platform/fallo_propio.h"
#include "platform/settings.h"
#include "platform/ui/cards.h"
#include "platform/ui/snack_bar.h"
#include "screens/repartidor/detalle_orden_screen.h"
#include "services/repartidor/orden_cache_service.h"
#include "support/app_harness.h"
#include "support/courier_fixture.h"
#include "support/courier_ui.h"
#include "support/fake_platform.h"
#include "support/page_probe.h"
#include "support/pictures.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/window_fit.h"

#include <QDir>
#include <QGraphicsDropShadowEffect>

using CourierUi::saveShot;
using CourierUi::snack;

// Each case writes an order to the backend, opens it with open() and compares the page's texts,
// properties, snack bars or opened addresses. The device is shared by the whole run, while init()
// renews the fakes, the client, the settings and the fixture's company before each data row.
class TestDetalleOrdenScreen : public QObject {
    Q_OBJECT

    CourierDevice *device = nullptr;
    CourierFixture fx;
    // Records the addresses the page asks the platform to open. A case may set its "answer" to
    // refuse or throw; init() installs it again, so an answer does not reach the next case.
    FakeUrlOpener *opener = nullptr;

    // Opens the page over a first page, as the board does, with the order as the board read it.
    DetalleOrdenScreen *open(AppHarness &app, const Orden &orden, bool waitForReload = true) {
        // The wait sits in a lambda because the QTRY macros leave with a bare "return", which a
        // function returning a pointer cannot contain. A timeout therefore ends just the lambda:
        // the failure is recorded, but the page is still returned and the case goes on.
        app.start(new QWidget);
        auto *page = new DetalleOrdenScreen(orden);
        app.navigator()->push(page, Transition::None);
        if (waitForReload)
            [&] { QTRY_VERIFY_WITH_TIMEOUT(page->recargasTerminadas() >= 1, kEsperaLarga); }();
        return page;
    }

private Q_SLOTS:
    void initTestCase() {
        // Set before the first window is built, so each page of the run is laid out for a phone.
        setAppForm(AppForm::Phone);
        device = new CourierDevice;
    }

    void init() {
        FakeCredentialStore::install();
        opener = FakeUrlOpener::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        // Starts from the current settings and replaces four addresses, so the rest stays as the
        // run configured it. Invented hosts let the cases compare whole links without opening a
        // real service.
        DeploymentSettings s = settings();
        s.webMapsUrl = QStringLiteral("https://maps.example");
        s.appleMapsUrl = QStringLiteral("https://apple.example/maps");
        s.whatsappUrl = QStringLiteral("https://wa.example");
        // Ends in a slash, unlike the other three: the expected link is this text followed
        // directly by "send?phone=".
        s.whatsappWebUrl = QStringLiteral("https://wa-web.example/");
        setSettings(s);
        device->attach();
        // Also puts right a case that failed while offline, since this class has no cleanup() of
        // its own.
        device->setOnline(true);
        QVERIFY(fx.create());
    }

    // Each row changes a few columns of the fixture's default order, then lists texts that must be
    // visible and texts that must not. The second list matters as much as the first: it catches an
    // action offered in a state that does not allow it.
    void sections_data() {
        QTest::addColumn<QVariantMap>("columns");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");

        QTest::newRow("shipment waiting at the warehouse")
            << QVariantMap{{"estado", "POR ENVIAR"}}
            << QStringList{"Información del Destinatario",
                           "Detalles del Paquete",
                           "Orden Bloqueada",
                           "Esta orden aún está en la bodega de la empresa.",
                           "Historial de Estados",
                           "Estado actual"}
            << QStringList{"Iniciar Reparto", "Marcar Entregado", "Información de Pago", "Información de Remesa"};
        // Leaving the warehouse is what unlocks the order: the start of the delivery appears, and
        // the blocked notice goes.
        QTest::newRow("in transit") << QVariantMap{{"estado", "EN TRANSITO"}}
                                    << QStringList{"Acciones", "Iniciar Reparto"}
                                    << QStringList{"Orden Bloqueada", "Marcar Entregado"};
        // Late is no step of the timeline, so no step can be marked as the current state, yet the
        // delivery can still be started.
        QTest::newRow("late") << QVariantMap{{"estado", "ATRASADO"}} << QStringList{"Iniciar Reparto", "ATRASADO"}
                              << QStringList{"Estado actual"};
        // A delivery to an address gets the button to deliver and no offer to make the parcel
        // ready for pickup; the next row is the opposite.
        QTest::newRow("out for delivery")
            << QVariantMap{{"estado", "EN REPARTO"}} << QStringList{"Marcar Entregado", "EN REPARTO"}
            << QStringList{"Listo para recoger"};
        QTest::newRow("branch pickup out for delivery")
            << QVariantMap{{"estado", "EN REPARTO"}, {"recoger_en_sucursal", true}}
            << QStringList{"Listo para recoger", "Recogida en Sucursal"}
            << QStringList{"Detalles del Paquete", "Marcar Entregado"};
        // A closed order has no actions left; sections() also checks that its options button is
        // hidden.
        QTest::newRow("delivered") << QVariantMap{{"estado", "ENTREGADO"}} << QStringList{"ENTREGADO"}
                                   << QStringList{"Acciones", "Marcar Entregado"};
        QTest::newRow("cancelled") << QVariantMap{{"estado", "CANCELADA"}} << QStringList{"CANCELADA"}
                                   << QStringList{"Acciones"};
        // On a pickup the person to visit is the sender, so the recipient's name and the parcel's
        // details must stay off the page. The steps have their own names as well.
        QTest::newRow("pickup order") << QVariantMap{{"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}}
                                      << QStringList{"Información del Cliente",
                                                     "Dirección de Recogida",
                                                     "País",
                                                     "Ana Emisora",
                                                     "POR RECOGER",
                                                     "EN CAMINO",
                                                     "RECOGIDO"}
                                      << QStringList{"Detalles del Paquete", "Información del Destinatario",
                                                     "Luis Destinatario"};
        // A shipment's start would move a pickup off its road (the backend refuses it; offline it sat queued).
        QTest::newRow("late pickup") << QVariantMap{{"estado", "ATRASADO"}, {"tipo_orden", "RECOGIDA"}}
                                     << QStringList{"ATRASADO", "Información del Cliente", "EN CAMINO"}
                                     << QStringList{"Iniciar Reparto", "Marcar Entregado", "Estado actual"};
        QTest::newRow("payment in dollars")
            << QVariantMap{{"requiere_pago", true}, {"monto_cobrar", 10}, {"moneda", "USD"}}
            << QStringList{"Información de Pago", "Monto a Cobrar", "$ 10.00 USD"} << QStringList{};
        // A remittance with no amount is still shown, as zero in CUP, so the courier learns that
        // there is something to hand over.
        QTest::newRow("remittance without an amount")
            << QVariantMap{{"tiene_remesa", true}}
            << QStringList{"Información de Remesa", "$0.00 CUP", "No especificada",
                           "Debes entregar esta remesa al cliente al momento de la entrega"}
            << QStringList{};
        // The amount must not stand without its currency: "$25.50" is absent while "$25.50 CUP" is
        // shown. Both can hold only because whole texts are compared, not parts of them.
        QTest::newRow("remittance with an amount") << QVariantMap{{"tiene_remesa", true}, {"cantidad_remesa", 25.5}}
                                                   << QStringList{"$25.50 CUP"} << QStringList{"$25.50"};
        QTest::newRow("remittance in dollars")
            << QVariantMap{{"tiene_remesa", true}, {"cantidad_remesa", 25.5}, {"moneda", "USD"}}
            << QStringList{"$25.50 USD"} << QStringList{"$25.50 CUP"};
        // The weight keeps its one decimal, and whole sizes gain one: 30 is written as 30.0.
        QTest::newRow("three parcels, weight and size")
            << QVariantMap{{"cantidad_bultos", 3}, {"peso", 2.5}, {"largo", 30}, {"ancho", 20}, {"alto", 10}}
            << QStringList{"3 bultos", "2.5 lb", "30.0 x 20.0 x 10.0 cm"} << QStringList{"No especificadas"};
        // A zero counts as not given. One side missing, here a width of 0 between 30 and 10, voids
        // the size as a whole, since two sides would mislead. A single parcel takes the singular.
        QTest::newRow("one parcel, no weight, one side missing")
            << QVariantMap{{"cantidad_bultos", 1}, {"peso", 0}, {"largo", 30}, {"ancho", 0}, {"alto", 10}}
            << QStringList{"1 bulto", "No especificado", "No especificadas"} << QStringList{"1 bultos"};
        QTest::newRow("notes and phone") << QVariantMap{{"notas", "Dejar con el portero"},
                                                        {"telefono_destinatario", "+53 5 1234567"}}
                                         << QStringList{"Notas Adicionales", "Dejar con el portero",
                                                        "Teléfono del Destinatario", "+53 5 1234567"}
                                         << QStringList{"No hay teléfono disponible"};
        // The heading goes together with the number; a sentence takes its place, not an empty
        // line.
        QTest::newRow("no phone") << QVariantMap{} << QStringList{"No hay teléfono disponible"}
                                  << QStringList{"Teléfono del Destinatario"};
        // Day first and without leading zeros: 2025-03-05 becomes 5/3/2025. With no pickup date in
        // the row, its label is left out.
        QTest::newRow("dates") << QVariantMap{{"fecha_creacion", "2025-03-05T10:00:00"},
                                              {"fecha_entrega", "2025-12-24T18:30:00"}}
                               << QStringList{"5/3/2025", "Fecha de Entrega", "24/12/2025"}
                               << QStringList{"Fecha de Recogida"};
    }
    void sections() {
        QFETCH(QVariantMap, columns);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        const QString id = fx.insertOrder(columns);
        // An empty id means that the backend did not take the row; stopping here gives a clearer
        // failure than a page without an order.
        QVERIFY(!id.isEmpty());
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        for (const QString &text : shown)
            QVERIFY2(Ui::showsText(page, text), qPrintable(text + " | " + Ui::visibleTexts(page).join(" | ")));
        for (const QString &text : absent)
            QVERIFY2(!Ui::showsText(page, text), qPrintable(text));
        // The number is read from the backend because it is not among the columns the rows set.
        QVERIFY(Ui::showsText(page, QStringLiteral("Orden #") + fx.orden(id).numeroOrden));
        const bool closedState = columns.value("estado") == "ENTREGADO" || columns.value("estado") == "CANCELADA";
        // isVisibleTo(page) asks whether the button itself is hidden within the page, so the
        // result does not depend on the window being on screen.
        QCOMPARE(page->findChild<QWidget *>("opciones")->isVisibleTo(page), !closedState);
    }

    // "done" lists the steps to be ticked, the current one included; "current" names the single
    // step to be highlighted.
    void timelineMarksStepsUpToTheCurrentOne_data() {
        QTest::addColumn<QVariantMap>("columns");
        QTest::addColumn<QStringList>("done");
        QTest::addColumn<QString>("current");
        QTest::newRow("waiting") << QVariantMap{{"estado", "POR ENVIAR"}} << QStringList{"POR ENVIAR"} << "POR ENVIAR";
        QTest::newRow("out for delivery") << QVariantMap{{"estado", "EN REPARTO"}}
                                          << QStringList{"POR ENVIAR", "EN TRANSITO", "EN REPARTO"} << "EN REPARTO";
        // The branch adds a fourth step after "EN REPARTO", so all four are ticked here.
        QTest::newRow("branch pickup ready")
            << QVariantMap{{"estado", "LISTO PARA RECOGER"}, {"recoger_en_sucursal", true}}
            << QStringList{"POR ENVIAR", "EN TRANSITO", "EN REPARTO", "LISTO PARA RECOGER"} << "LISTO PARA RECOGER";
        // An empty name matches no step, so with this row each step must be neither done nor
        // current.
        QTest::newRow("late is no step") << QVariantMap{{"estado", "ATRASADO"}} << QStringList{} << "";
        QTest::newRow("pickup on the way") << QVariantMap{{"estado", "EN CAMINO"}, {"tipo_orden", "RECOGIDA"}}
                                           << QStringList{"POR RECOGER", "EN CAMINO"} << "EN CAMINO";
    }
    void timelineMarksStepsUpToTheCurrentOne() {
        QFETCH(QVariantMap, columns);
        QFETCH(QStringList, done);
        QFETCH(QString, current);
        const QString id = fx.insertOrder(columns);
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        auto *timeline = page->findChild<QWidget *>("lineaEstados");
        QVERIFY(timeline);
        // The steps are found by the start of their object names, so the case needs no list of
        // them and covers both the shipment's and the pickup's road.
        const auto steps = timeline->findChildren<QWidget *>(QRegularExpression("^paso_"));
        // With no steps the loop below would check nothing and the case would pass.
        QVERIFY(!steps.isEmpty());
        for (QWidget *step : steps) {
            // "paso_" has five characters, so "paso_EN REPARTO" leaves "EN REPARTO".
            const QString name = step->objectName().mid(5);
            // Compared for each step and in both directions: with "EN REPARTO" three steps must be
            // ticked, and a later one that is ticked fails as well.
            QCOMPARE(step->property("hecho").toBool(), done.contains(name));
            QCOMPARE(step->property("actual").toBool(), name == current);
        }
    }

    void stateChipColours_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("late") << "ATRASADO"
                              << "ATRASADO" << QColor(0x9E, 0x9E, 0x9E);
        QTest::newRow("cancelled") << "CANCELADA"
                                   << "CANCELADA" << QColor(0xE5, 0x39, 0x35);
        QTest::newRow("delivered") << "ENTREGADO"
                                   << "ENTREGADO" << QColor(0x43, 0xA0, 0x47);
        // The one state here whose text is shortened to fit the chip; the page keeps the full name
        // as its state.
        QTest::newRow("ready") << "LISTO PARA RECOGER"
                               << "LISTO PARA REC." << QColor(0xFB, 0x8C, 0x00);
        QTest::newRow("transit") << "EN TRANSITO"
                                 << "EN TRANSITO" << QColor(0x1E, 0x88, 0xE5);
    }
    void stateChipColours() {
        QFETCH(QString, estado);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        // The branch flag is set for all rows because of "LISTO PARA RECOGER": without a branch
        // the page would turn that state into "EN REPARTO" as it loads, and the chip would show
        // another text and colour.
        const QString id = fx.insertOrder({{"estado", estado}, {"recoger_en_sucursal", true}});
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        auto *chip = page->findChild<QWidget *>("chipEstado");
        QVERIFY(chip);
        QCOMPARE(chip->findChild<QLabel *>("textoChip")->text(), text);
        // The chip publishes its colour as a property, so the comparison is exact and does not
        // depend on how its edges are drawn.
        QCOMPARE(chip->property("color").value<QColor>(), colour);
    }

    void readyForPickupWithoutBranchIsWrittenBackAsOutForDelivery() {
        // The fixture's order has no branch pickup, which makes this state one that the courier
        // could not go on from.
        const QString id = fx.insertOrder({{"estado", "LISTO PARA RECOGER"}});
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        // Read without waiting after open(), so the correction must be written before the page
        // counts its reload as finished. The page and the cache are compared too: were one left
        // behind, the old state would come back with the next offline visit.
        QCOMPARE(fx.row(id).value("estado").toString(), QString("EN REPARTO"));
        QCOMPARE(page->ordenActual().estado, QString("EN REPARTO"));
        QCOMPARE(OrdenCacheService::getCachedOrderById(id)->estado, QString("EN REPARTO"));
        QVERIFY(Ui::showsText(page, "Marcar Entregado"));
    }

    // Three ways for the read to bring nothing. The message tells the courier which data he sees,
    // and the address proves it: the cached copy has a street of its own.
    void cacheFallback_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("otherCompany"); // the order read finds no row
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shownAddress");
        QTest::newRow("offline, cached") << false << true << false << "📴 Modo offline - Mostrando datos en caché"
                                         << "Calle del caché 1";
        // With no copy in the cache, the page keeps the order it was opened with.
        QTest::newRow("offline, not cached")
            << false << false << false << "⚠️ Sin conexión - Usando datos disponibles"
            << "Calle 23 #456";
        // Being online is not enough: a read that finds no row is treated like a lost connection
        // and falls back to the cache.
        QTest::newRow("online, read finds nothing, cached")
            << true << true << true << "📴 Modo offline - Mostrando datos en caché"
            << "Calle del caché 1";
    }
    void cacheFallback() {
        QFETCH(bool, online);
        QFETCH(bool, cached);
        QFETCH(bool, otherCompany);
        QFETCH(QString, message);
        QFETCH(QString, shownAddress);
        QString id = fx.insertOrder();
        // The second fixture joins another company with the same courier, so the order is real but
        // lies outside what he may read.
        if (otherCompany) {
            // An order of another company: the courier's read finds no row.
            CourierFixture other;
            other.company = fx.backend.createCompany();
            other.courier = fx.courier;
            id = other.insertOrder();
            QVERIFY(!id.isEmpty());
        }
        const Orden opened = fx.orden(id);
        // Makes sure the order was really found; an empty one would open a page that could pass
        // for the wrong reason.
        QCOMPARE(opened.id, id);
        if (cached) {
            Orden copy = opened;
            // The street is the one field changed, so seeing it on the page can only mean that the
            // cache was used.
            copy.direccionDestino = QStringLiteral("Calle del caché 1");
            OrdenCacheService::updateCachedOrder(copy);
        }
        // Before the page opens, so its very first load already meets this state of the network.
        device->setOnline(online);
        AppHarness app;
        // Said as the page loads; open() waits for the load to end, by when the bar may be gone.
        const qsizetype marca = Ui::snackMark();
        DetalleOrdenScreen *page = open(app, opened);
        QTRY_COMPARE(Ui::newestSnackSince(marca), message);
        QVERIFY(Ui::showsText(page, shownAddress));
        device->setOnline(true);
    }

    void branchBlock_data() {
        QTest::addColumn<QVariantMap>("branch");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("principal");
        // The parts are joined in a fixed order with commas: "Línea 5", "Plaza", "La Habana" and
        // "Cuba" give one line.
        QTest::newRow("main branch")
            << QVariantMap{{"nombre", "Sucursal Centro"}, {"direccion", "Línea 5"}, {"municipio", "Plaza"},
                           {"provincia", "La Habana"},    {"pais", "Cuba"},         {"es_principal", true}}
            << QStringList{"Sucursal Centro", "Línea 5, Plaza, La Habana, Cuba"} << true;
        // Missing parts leave no stray commas; a name or an address that is not there gets a
        // sentence of its own.
        QTest::newRow("no address, no name")
            << QVariantMap{{"es_principal", false}} << QStringList{"Sin nombre", "Dirección no especificada"} << false;
    }
    void branchBlock() {
        QFETCH(QVariantMap, branch);
        QFETCH(QStringList, shown);
        QFETCH(bool, principal);
        const QString branchId = fx.insertBranch(branch);
        QVERIFY(!branchId.isEmpty());
        // Both columns are needed: the flag makes it a branch pickup, the id says which branch to
        // read.
        const QString id = fx.insertOrder({{"recoger_en_sucursal", true}, {"sucursal_id", branchId}});
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        // The branch has a read of its own, which can end after the order's reload that open()
        // waits for.
        QTRY_VERIFY(page->sucursalInfo().has_value());
        for (const QString &text : shown)
            QTRY_VERIFY2(Ui::showsText(page, text), qPrintable(text));
        // Checked for both values, so the mark must also be missing from a branch that is not the
        // main one.
        QCOMPARE(Ui::showsText(page, "Sucursal Principal"), principal);
        QVERIFY(!Ui::showsText(page, "Cargando información de la sucursal..."));
    }

    void branchOfAnotherCompanyStaysLoading() {
        const TestBackend::Company other = fx.backend.createCompany();
        // Written straight into the database, since the courier's own client belongs to the other
        // company.
        const auto result = fx.backend.query("insert into sucursales (tenant_id, nombre) values (?::uuid, 'Ajena') "
                                             "returning id::text as id",
                                             {other.id});
        QVERIFY(!result.isEmpty());
        // The order names a branch the courier's company does not own (written behind the rules' back).
        const QString id = fx.insertOrder({{"recoger_en_sucursal", true}});
        QVERIFY(fx.backend.exec("update ordenes set sucursal_id = ?::uuid where id = ?::uuid",
                                {result.first().value("id"), id}));
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        QTRY_VERIFY(Ui::showsText(page, "Cargando información de la sucursal..."));
        // The name of a branch that belongs to another company must not reach the page. The
        // loading text is awaited first, so the pickup block is known to be there when this is
        // checked.
        QVERIFY(!Ui::showsText(page, "Ajena"));
    }

    void localProofSurvivesAReloadUntilTheServerHasOne() {
        const QString id = fx.insertOrder();
        Orden opened = fx.orden(id);
        // As an order looks after a proof was taken offline: the addresses point at the phone,
        // while the server's row still has none.
        opened.fotoEntrega = QStringLiteral("local:///tmp/foto.jpg");
        opened.firmaUrl = QStringLiteral("local:///tmp/firma.png");
        {
            // First opening: the reload brings empty columns, which must not wipe the proofs that
            // exist only on the phone.
            AppHarness app;
            DetalleOrdenScreen *page = open(app, opened);
            QCOMPARE(page->fotoEntrega(), std::optional<QString>("local:///tmp/foto.jpg"));
            QCOMPARE(page->firmaUrl(), std::optional<QString>("local:///tmp/firma.png"));
        }
        // Now the server has the photo but still no signature. The same opened order is used again
        // below, so each of the two fields must be decided by itself: the photo is replaced, the
        // signature stays local.
        fx.update(id, {{"foto_entrega", "https://s/foto.jpg"}});
        AppHarness app;
        DetalleOrdenScreen *page = open(app, opened);
        QCOMPARE(page->fotoEntrega(), std::optional<QString>("https://s/foto.jpg"));
        QCOMPARE(page->firmaUrl(), std::optional<QString>("local:///tmp/firma.png"));
    }

    // "expected" is the full list of attempts in their order, failed ones included; the chain
    // stops at the first address that opens.
    void mapsChain_data() {
        QTest::addColumn<QStringList>("failing"); // address prefixes the platform cannot open
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("message");
        // The address as it must stand in a link: a space is %20, a comma %2C and "#" %23. Left as
        // it is, the "#" of "#456" would start the fragment, and the search would end at "Calle
        // 23".
        const QString q = "Calle%2023%20%23456%2C%20Vedado%2C%20Plaza%2C%20La%20Habana%2C%20Cuba";
        const QString web = "https://maps.example/maps/search/?api=1&query=" + q;
        QTest::newRow("web maps opens") << QStringList{} << QStringList{web} << "";
        QTest::newRow("web maps fails, app opens")
            << QStringList{"https://maps.example"} << QStringList{web, "comgooglemaps://?q=" + q} << "";
        // Four attempts fail before the fifth opens. With the "geo:" one the fake throws an
        // exception instead of answering false.
        QTest::newRow("only waze") << QStringList{"https://maps.example",
                                                  "comgooglemaps:", "geo:", "https://apple.example"}
                                   << QStringList{web, "comgooglemaps://?q=" + q, "geo:0,0?q=" + q,
                                                  "https://apple.example/maps?q=" + q, "waze://?q=" + q}
                                   << "";
        // When nothing opens the web address is tried once more, which makes six attempts. The
        // message then gives the address in plain text, so the courier can still find the place.
        QTest::newRow("nothing opens")
            << QStringList{"https:", "comgooglemaps:", "geo:", "waze:"}
            << QStringList{web,
                           "comgooglemaps://?q=" + q,
                           "geo:0,0?q=" + q,
                           "https://apple.example/maps?q=" + q,
                           "waze://?q=" + q,
                           web}
            << "No se pudo abrir el GPS. Dirección: Calle 23 #456, Vedado, Plaza, La Habana, Cuba";
    }
    void mapsChain() {
        QFETCH(QStringList, failing);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        // The remaining parts come from elsewhere: the street is the fixture's default, and the
        // country closes the address.
        const QString id = fx.insertOrder(
            {{"consejo_popular_batey", "Vedado"}, {"municipio_destino", "Plaza"}, {"provincia_destino", "La Habana"}});
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        // The list is captured by value because the answer is stored in the opener and must not
        // depend on a local of this case.
        opener->answer = [failing](const QUrl &url) {
            const QString text = url.toString(QUrl::FullyEncoded);
            for (const QString &prefix : failing) {
                if (text.startsWith(prefix)) {
                    // The platform can report a missing application by throwing as well as by
                    // answering false. The chain has to go on to the next address after either.
                    if (prefix.startsWith("geo"))
                        throw FalloPropio("no hay aplicación de mapas");
                    return false;
                }
            }
            return true;
        };
        auto *gps = page->findChild<QPushButton *>("abrirGps");
        QVERIFY(gps);
        const qsizetype marca = Ui::snackMark();
        QTest::mouseClick(gps, Qt::LeftButton);
        // The attempts may follow one another after the click, so the full number is awaited
        // before the order is compared.
        QTRY_COMPARE(opener->opened.size(), expected.size());
        QStringList opened;
        for (const QUrl &url : opener->opened)
            opened << url.toString(QUrl::FullyEncoded);
        QCOMPARE(opened, expected);
        // The success rows carry no message, so for them just the addresses are compared.
        if (!message.isEmpty())
            QTRY_COMPARE(Ui::newestSnackSince(marca), message);
    }

    // The country alone is no address: with nothing else the page says so and opens nothing. As
    // soon as one part is there, the country is added to it, as in "Matanzas, Cuba".
    void mapsWithoutAddress_data() {
        QTest::addColumn<QVariantMap>("columns");
        QTest::addColumn<QString>("opened");
        QTest::newRow("nothing") << QVariantMap{{"direccion_destino", ""}} << "";
        QTest::newRow("province only") << QVariantMap{{"direccion_destino", ""}, {"provincia_destino", "Matanzas"}}
                                       << "https://maps.example/maps/search/?api=1&query=Matanzas%2C%20Cuba";
    }
    void mapsWithoutAddress() {
        QFETCH(QVariantMap, columns);
        QFETCH(QString, opened);
        const QString id = fx.insertOrder(columns);
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        QTest::mouseClick(page->findChild<QPushButton *>("abrirGps"), Qt::LeftButton);
        if (opened.isEmpty()) {
            QTRY_COMPARE(snack(page), QString("No hay dirección disponible para abrir en el GPS"));
            // The opener must stay unused: an empty search would open the map at a place that has
            // nothing to do with the order.
            QVERIFY(opener->opened.isEmpty());
        } else {
            QTRY_COMPARE(opener->opened.size(), 1);
            QCOMPARE(opener->opened.first().toString(QUrl::FullyEncoded), opened);
        }
    }

    // "button" is the object name of the shortcut to press, and "expected" lists each address
    // tried, refused ones included.
    void contactShortcuts_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("message");
        const QString phone = "+53 (5) 123-4567";
        // Spaces, brackets and the hyphen go, the leading plus stays: "+53 (5) 123-4567" becomes
        // "+5351234567".
        QTest::newRow("call") << phone << "llamar" << QStringList{} << QStringList{"tel:+5351234567"} << "";
        QTest::newRow("call refused") << phone << "llamar" << QStringList{"tel:"} << QStringList{"tel:+5351234567"}
                                      << "No se puede realizar la llamada";
        QTest::newRow("text") << phone << "mensaje" << QStringList{} << QStringList{"sms:+5351234567"} << "";
        QTest::newRow("text refused") << phone << "mensaje" << QStringList{"sms:"} << QStringList{"sms:+5351234567"}
                                      << "No se puede enviar mensaje";
        // Just the digits survive, 5551234 and the 9 of "ext=9", which makes 55512349. Without
        // ";", "&" and "=" the text cannot add a parameter, such as a message body, to the link.
        QTest::newRow("crafted number keeps digits only")
            << "5551234;ext=9&body=hola"
            << "mensaje" << QStringList{} << QStringList{"sms:55512349"} << "";
        // The WhatsApp links take the number without its plus, unlike "tel:" and "sms:".
        QTest::newRow("whatsapp") << phone << "whatsapp" << QStringList{}
                                  << QStringList{"https://wa.example/5351234567"} << "";
        QTest::newRow("whatsapp through the web")
            << phone << "whatsapp" << QStringList{"https://wa.example"}
            << QStringList{"https://wa.example/5351234567", "https://wa-web.example/send?phone=5351234567"} << "";
        // The prefix refuses both hosts, so the message comes after the second attempt and not
        // after the first.
        QTest::newRow("whatsapp nowhere")
            << phone << "whatsapp" << QStringList{"https:"}
            << QStringList{"https://wa.example/5351234567", "https://wa-web.example/send?phone=5351234567"}
            << "No se puede abrir WhatsApp. Verifica que esté instalado.";
        // With no digit left there is nothing to dial, so no address is tried and the message
        // names the number as the cause.
        QTest::newRow("symbols only, whatsapp")
            << "+-() "
            << "whatsapp" << QStringList{} << QStringList{} << "Número de teléfono inválido";
        QTest::newRow("symbols only, call")
            << "+-() "
            << "llamar" << QStringList{} << QStringList{} << "Número de teléfono inválido";
    }
    void contactShortcuts() {
        QFETCH(QString, phone);
        QFETCH(QString, button);
        QFETCH(QStringList, failing);
        QFETCH(QStringList, expected);
        QFETCH(QString, message);
        const QString id = fx.insertOrder({{"telefono_destinatario", phone}});
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        opener->answer = [failing](const QUrl &url) {
            for (const QString &prefix : failing) {
                if (url.toString(QUrl::FullyEncoded).startsWith(prefix))
                    return false;
            }
            return true;
        };
        auto *b = page->findChild<QPushButton *>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QStringList opened;
        for (const QUrl &url : opener->opened)
            opened << url.toString(QUrl::FullyEncoded);
        // Compared right after the click, without waiting: the shortcut runs its attempts before
        // the click returns.
        QCOMPARE(opened, expected);
        // In the rows that succeed the message is empty, so this also proves that no snack bar is
        // shown.
        QCOMPARE(snack(page), message);
    }

    void callThatThrowsSaysWhy() {
        const QString id = fx.insertOrder({{"telefono_destinatario", "5551234"}});
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        // An exception, where the rows above answer false: its words must reach the courier after
        // the page's own sentence.
        opener->answer = [](const QUrl &) -> bool { throw FalloPropio("sin permiso"); };
        QTest::mouseClick(page->findChild<QPushButton *>("llamar"), Qt::LeftButton);
        QCOMPARE(snack(page), QString("Error al realizar la llamada: sin permiso"));
    }

    // The sheet offers the call even with no number stored; the second row checks that the page
    // then says so instead of opening an empty "tel:" link.
    void optionsSheetCallsTheRecipient_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("message");
        // Typed without a plus, so none is added: "7 830 1234" becomes "tel:78301234".
        QTest::newRow("with phone") << "7 830 1234"
                                    << "tel:78301234"
                                    << "";
        QTest::newRow("without phone") << ""
                                       << ""
                                       << "No hay teléfono disponible";
    }
    void optionsSheetCallsTheRecipient() {
        QFETCH(QString, phone);
        QFETCH(QString, opened);
        QFETCH(QString, message);
        const QString id = fx.insertOrder({{"telefono_destinatario", phone}});
        AppHarness app;
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        app.window()->resize(412, 860);
        // The window system may apply a new size later, and the sheet is placed by the window's
        // size, so the width is awaited before it opens.
        QTRY_COMPARE(app.window()->width(), 412);
        QTest::mouseClick(page->findChild<QPushButton *>("opciones"), Qt::LeftButton);
        QDialog *sheet = nullptr;
        // Looked up again at each try, because the sheet may not exist yet on the first; "sheet"
        // keeps the last one found for the checks below.
        QTRY_VERIFY((sheet = page->findChild<QDialog *>("hojaOpciones")) && sheet->isVisible());
        // The sheet stands against the bottom of its window, also once what runs after a dialog shows has run
        // (the placement of dialogs centred it over the window).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // (A window taller than its screen has the sheet at the screen's bottom.)
        const int fondo =
            std::min(app.window()->frameGeometry().bottom(), sheet->screen()->availableGeometry().bottom());
        // Two pixels either way are allowed. Both positions go into the failure text, which tells
        // a centred sheet from one that is slightly off.
        QVERIFY2(std::abs(sheet->frameGeometry().bottom() - fondo) <= 2,
                 qPrintable(QStringLiteral("the sheet ends at y %1, its window at y %2")
                                .arg(sheet->frameGeometry().bottom())
                                .arg(fondo)));
        // A phone's margin from the window's sides, as every dialog keeps (WindowFit::dialogProblems).
        const QStringList fuera = WindowFit::dialogProblems(sheet);
        QVERIFY2(fuera.isEmpty(), qPrintable(fuera.join('\n')));
        saveShot(app.window(), "detalle_opciones");
        // Marked just before the click, so a message shown while the page was loading is not taken
        // for the answer to it.
        const qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(sheet, "Llamar al Destinatario"));
        // Waits until the object is gone, not merely hidden: findChild also finds hidden children,
        // and a sheet kept there would pile up with each opening.
        QTRY_VERIFY(!page->findChild<QDialog *>("hojaOpciones"));
        if (opened.isEmpty()) {
            QVERIFY(opener->opened.isEmpty());
        } else {
            // One address exactly: pressing the entry once must not dial twice.
            QTRY_COMPARE(opener->opened.size(), 1);
            QCOMPARE(opener->opened.first().toString(), opened);
        }
        if (message.isEmpty())
            QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
        else
            QTRY_COMPARE(Ui::newestSnackSince(marca), message);
    }

    void screenshot() {
        const QString branchId = fx.insertBranch({{"nombre", "Sucursal Vedado"},
                                                  {"direccion", "Calle L #10"},
                                                  {"provincia", "La Habana"},
                                                  {"es_principal", true}});
        // Fills the optional blocks together, payment, remittance, parcels, weight and notes, so
        // the picture shows many cards and the shadow comparison below has enough of them.
        const QString id = fx.insertOrder({{"estado", "EN REPARTO"},
                                           {"telefono_destinatario", "+53 5 1234567"},
                                           {"provincia_destino", "La Habana"},
                                           {"municipio_destino", "Plaza"},
                                           {"requiere_pago", true},
                                           {"monto_cobrar", 35},
                                           {"moneda", "USD"},
                                           {"tiene_remesa", true},
                                           {"cantidad_remesa", 100},
                                           {"cantidad_bultos", 2},
                                           {"peso", 4.5},
                                           {"notas", "Tocar el timbre dos veces"},
                                           {"fecha_creacion", "2026-03-01T09:00:00"}});
        AppHarness app;
        // Far taller than a phone, so that much more of the long page is drawn in one picture.
        app.window()->resize(420, 2200);
        DetalleOrdenScreen *page = open(app, fx.orden(id));
        Q_UNUSED(branchId);
        QVERIFY(Ui::showsText(page, "Marcar Entregado"));
        saveShot(app.window(), "detalle_orden");
        // The cards draw their shadows themselves, and look as under Qt's drop shadow, which the page had.
        const QImage propia = app.window()->grab().toImage();
        int sombreadas = 0;
        for (RoundedCard *card : page->findChildren<RoundedCard *>()) {
            // A card without an effect draws no shadow, and giving it one would create a
            // difference of its own.
            if (!card->graphicsEffect())
                continue;
            auto *qt = new QGraphicsDropShadowEffect(card);
            // Blur 12, two pixels down, black at 40 of 255, about 16 percent: the shadow that the
            // cards' own drawing has to match.
            qt->setBlurRadius(12);
            qt->setOffset(0, 2);
            qt->setColor(QColor(0, 0, 0, 40));
            // The card takes ownership of the new effect and deletes the one it had, so the old
            // pointer must not be used after this.
            card->setGraphicsEffect(qt);
            ++sombreadas;
        }
        // Had no card been changed, the two pictures would be the same and the comparison would
        // pass without proving anything.
        QVERIFY(sombreadas >= 4);
        QPoint donde;
        // "donde" receives the place of the greatest difference, which the failure text prints so
        // that the card concerned can be found.
        const int diferencia = Pictures::greatestDifference(propia, app.window()->grab().toImage(), &donde);
        // One step is allowed, as two ways of blending the same shadow may round differently. A
        // negative result fails too, so it cannot pass for a small difference.
        QVERIFY2(diferencia >= 0 && diferencia <= 1,
                 qPrintable(QStringLiteral("%1 at %2,%3").arg(diferencia).arg(donde.x()).arg(donde.y())));
    }
};

QUENZAR_TEST_MAIN(TestDetalleOrdenScreen)
#include "tst_detalle_orden_screen.moc"
