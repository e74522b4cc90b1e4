// quenzar-test: backend
// quenzar-test: timeout 300
#include "models/orden.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/settings.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/supabase_client.h"
#include "screens/panel/page_registry.h"
#include "screens/personal/mapa_repartidor_screen.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/net_fault.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/mapa_teselas.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace std::chrono_literals;

// The live map of an order's courier against the local backend: which courier it follows, the first fix, the
// poll and the channel moving it, the company taken from the signed-in user (never from the order row), the
// messages with "Reintentar", and the zoom limits.
class TestMapaRepartidorScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // One company with its signed-in administrator, its courier and the window that shows the map.
    // The harness is held by unique_ptr, so a Caso can be moved but not copied; page is a plain
    // pointer that the Caso never deletes, and it stays null until a test opens the screen.
    struct Caso {
        TestBackend::Company company;
        TestBackend::User admin;
        TestBackend::User courier;
        std::unique_ptr<AppHarness> app;
        MapaRepartidorScreen *page = nullptr;
    };

    // Writes a position straight into the table, as a courier's device would leave it. The age
    // counts back from the database's own now(), not from a FakeClock: 60 gives a fix one minute
    // old, and -30 gives one stamped 30 s in the future. A failed insert is recorded as a test
    // failure, but the QVERIFY returns only from this helper.
    void fix(const QString &tenant, const QString &repartidorId, double lat, double lon, int segundosAtras = 0) {
        QVERIFY(backend.exec("insert into ubicaciones_repartidores (repartidor_id, tenant_id, latitude, longitude, "
                             "ubicacion_timestamp) values (?, ?::uuid, ?, ?, now() - interval '1 second' * ?)",
                             {repartidorId, tenant, lat, lon, segundosAtras}));
    }

    // Builds the order in memory from JSON; no row is inserted for it, so the fixed id can serve
    // every test. The courier is given by name, and the tenant is whatever the row claims, which
    // may differ from the user's own company.
    Orden orden(const QString &repartidor, const QString &tenant, const QString &estado = "EN REPARTO") {
        Orden o = Orden::fromJson(QJsonObject{{"id", "6f1f0c1e-1111-4222-8333-944444444444"},
                                              {"numero_orden", "1042"},
                                              {"estado", estado},
                                              {"repartidor_nombre", repartidor},
                                              {"destinatario_nombre", "Carmen"},
                                              {"direccion_destino", "Calle 23 #104, Vedado"},
                                              {"tenant_id", tenant}});
        return o;
    }

    // Signs in, opens the map on a fresh window and returns once its first load has ended, whether
    // that load left a map or a message. Signing in comes first because the page takes its company
    // from the signed-in user.
    void abrir(Caso &c, const Orden &o) {
        QVERIFY(signInClient(c.admin.email, c.admin.password));
        c.app = std::make_unique<AppHarness>();
        c.app->window()->resize(1366, 900);
        // A blank root widget, so that the map is pushed on top of another page as in real
        // navigation.
        c.app->start(new QWidget);
        c.page = new MapaRepartidorScreen(o);
        // The spy must exist before the push; a load that ended earlier would leave wait() waiting
        // for a second signal.
        QSignalSpy inicio(c.page, &MapaRepartidorScreen::inicioTerminado);
        c.app->navigator()->push(c.page, Transition::None);
        c.app->window()->show();
        QVERIFY(inicio.wait(kEsperaLarga));
    }

    // The courier goes through UserOptions because his name matters here: the orders point at
    // "Beto Ruiz" by name, and the page has to find that same name among the company's couriers.
    Caso empresa() {
        Caso c;
        c.company = backend.createCompany();
        c.admin = backend.createUser(c.company, Rol::Administrador);
        TestBackend::UserOptions o;
        o.rol = Rol::Repartidor;
        o.tenantId = c.company.id;
        o.nombre = QStringLiteral("Beto Ruiz");
        c.courier = backend.createUser(o);
        return c;
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so every case starts
    // with a new client and no session left from the one before.
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        DeploymentSettings s = settings();
        // Tiles are asked of the local backend, so the map can be drawn without an outside tile
        // server. The other settings are kept as they were, since only this field of the copy
        // changes.
        s.tileServer = backend.url() + QStringLiteral("/outside/tiles/{z}/{x}/{y}.png");
        setSettings(s);
    }

    // The state decides whose name counts. The first two rows hold the same two names and differ
    // only in the state, so the switch from Beto to Ana can come from nothing else.
    void whichCourier_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("repartidor");
        QTest::addColumn<QString>("entregadoPor");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("in delivery: the deliverer") << "EN REPARTO"
                                                    << "Ana"
                                                    << "Beto"
                                                    << "Beto";
        QTest::newRow("delivered: the courier") << "ENTREGADO"
                                                << "Ana"
                                                << "Beto"
                                                << "Ana";
        // Without a deliverer, an order in delivery falls back to its assigned courier.
        QTest::newRow("no deliverer") << "EN REPARTO"
                                      << "Ana"
                                      << ""
                                      << "Ana";
        QTest::newRow("nobody") << "EN REPARTO"
                                << ""
                                << ""
                                << "";
        // "Sin asignar" is a text standing in the name field, yet it must count as no courier;
        // otherwise the page would look for a person of that name.
        QTest::newRow("unassigned") << "EN TRANSITO"
                                    << "Sin asignar"
                                    << ""
                                    << "";
    }
    void whichCourier() {
        QFETCH(QString, estado);
        QFETCH(QString, repartidor);
        QFETCH(QString, entregadoPor);
        QFETCH(QString, nombre);
        QJsonObject row{{"estado", estado}, {"repartidor_nombre", repartidor}};
        // An empty deliverer is left out of the row altogether, so the order is read with the key
        // absent rather than with an empty name.
        if (!entregadoPor.isEmpty())
            row.insert("entregado_por", entregadoPor);
        QCOMPARE(MapaRepartidorScreen::nombreAElegir(Orden::fromJson(row)), nombre);
    }

    // The map opens on the newest fix at zoom 15 and follows new fixes by the channel and by the poll, keeping
    // the zoom the user chose; the order row naming another company changes nothing.
    void followsTheCourier() {
        // The page's timers (the first view's second move, the 5 s poll) run on this clock, which outlives it.
        FakeClock clock(QDateTime::currentDateTime());
        Caso c = empresa();
        // The order will name this second company, which has no fix at this point. A page that
        // trusted the order row would therefore end with a message instead of a map.
        const TestBackend::Company otra = backend.createCompany();
        fix(c.company.id, c.courier.usuarioId, 23.10, -82.30, 60);
        fix(c.company.id, c.courier.usuarioId, 23.11, -82.31, 5);
        abrir(c, orden("Beto Ruiz", otra.id));
        MapaRepartidorScreen *page = c.page;
        QVERIFY(!page->mensaje());
        // Positions are kept as latitude in x and longitude in y, the reverse of the usual x/y
        // reading of a map.
        QCOMPARE(page->posicion(), std::optional<QPointF>(QPointF(23.11, -82.31)));
        QCOMPARE(page->mapa()->zoom(), 15);
        QVERIFY(page->botonCentrar()->isVisible());
        QVERIFY(Ui::showsTextContaining(page, "1042"));
        QVERIFY(Ui::showsTextContaining(page, "Calle 23 #104, Vedado"));
        QVERIFY(Ui::showsTextContaining(page, "Carmen"));
        // Waits for at least one tile request and for none still in flight. The first half is
        // needed because the in-flight count is also 0 before the map has asked for anything.
        QTRY_VERIFY_WITH_TIMEOUT(page->mapa()->pedidas() > 0 && page->mapa()->enVuelo() == 0, kEsperaLarga);
        // The picture is kept only when the environment names a folder for it; the checks do not
        // depend on it.
        const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir)) {
            QVERIFY(waitForLayout());
            c.app->window()->grab().save(QDir(dir).filePath("mapa_repartidor.png"));
        }

        // By the channel, once the first view has settled (it is moved again 100 ms after the first fix).
        clock.advance(100ms);
        // Zoom 13 plays the user's choice. It differs from the opening 15, so finding 13 after the
        // next fixes proves that following moves the centre and leaves the zoom alone.
        page->mapa()->mover(page->mapa()->latitud(), page->mapa()->longitud(), 13);
        QSignalSpy movida(page, &MapaRepartidorScreen::posicionActualizada);
        // An insert made before the join would not be delivered. The fake clock has moved only 100
        // ms so far, short of the 5 s poll, so the move that follows has to come from the channel.
        QVERIFY(waitChannelJoined("ubicaciones_repartidor_" + c.courier.usuarioId));
        fix(c.company.id, c.courier.usuarioId, 23.12, -82.32);
        QVERIFY(movida.wait(kEsperaLarga));
        QCOMPARE(page->posicion(), std::optional<QPointF>(QPointF(23.12, -82.32)));
        QCOMPARE(page->mapa()->zoom(), 13);
        // The centre is compared within a millionth of a degree, not for exact equality of
        // floating-point numbers.
        QVERIFY(qAbs(page->mapa()->latitud() - 23.12) < 1e-6);

        // By the poll, with the channel gone: only a fix of this courier in this company counts.
        QVERIFY(page->sondeoActivo());
        for (RealtimeChannel *ch : supabase().channels())
            if (ch->name() == "ubicaciones_repartidor_" + c.courier.usuarioId)
                supabase().removeChannel(ch);
        // A poll that filtered by courier alone would pick this row and jump to 10, 10.
        fix(otra.id, c.courier.usuarioId, 10.0, 10.0, -30); // the newest of all, but of another company
        fix(c.company.id, c.courier.usuarioId, 23.13, -82.33);
        // Exactly one poll period. The clock fires the timer, but the answer still travels over
        // the real network, hence the wait on the next line.
        clock.advance(5s);
        QTRY_COMPARE_WITH_TIMEOUT(page->posicion(), std::optional<QPointF>(QPointF(23.13, -82.33)), kEsperaLarga);
        QCOMPARE(page->mapa()->zoom(), 13);

        // "Centrar en repartidor" goes back to 15.
        QTest::mouseClick(page->botonCentrar(), Qt::LeftButton);
        QCOMPARE(page->mapa()->zoom(), 15);
        // The zoom stays between 10 and 18.
        page->mapa()->mover(23.13, -82.33, 3);
        // A zoom outside the limits is moved to the nearest one, not ignored: 3 becomes 10, and 19
        // below becomes 18.
        QCOMPARE(page->mapa()->zoom(), 10);
        page->mapa()->mover(23.13, -82.33, 19);
        QCOMPARE(page->mapa()->zoom(), 18);
    }

    // The first column is a key that messages() branches on. "sinfix" has no branch there: the
    // company as created already has a courier without a position.
    void messages_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("no courier on the order") << "sin"
                                                 << "No hay repartidor asignado a esta orden";
        QTest::newRow("name of no courier here") << "otro"
                                                 << "No se encontró el repartidor en la base de datos";
        QTest::newRow("a courier of another company") << "ajeno"
                                                      << "No se encontró el repartidor en la base de datos";
        QTest::newRow("no fix") << "sinfix"
                                << "No hay ubicación disponible para este repartidor";
        QTest::newRow("newest fix without latitude") << "nula"
                                                     << "No hay ubicación disponible para este repartidor";
    }
    // Each case starts from the same company and courier and changes one thing, then expects the
    // message in place of the map, with the retry button shown and the centring button hidden.
    void messages() {
        QFETCH(QString, caso);
        QFETCH(QString, mensaje);
        Caso c = empresa();
        QString nombre = QStringLiteral("Beto Ruiz");
        if (caso == "sin")
            nombre.clear();
        else if (caso == "otro")
            nombre = QStringLiteral("Nadie");
        else if (caso == "ajeno") {
            // This courier exists under exactly the name on the order and even has a fix, so only
            // the company filter can make him not found.
            const TestBackend::Company otra = backend.createCompany();
            TestBackend::UserOptions o;
            o.rol = Rol::Repartidor;
            o.tenantId = otra.id;
            o.nombre = QStringLiteral("Ajeno");
            const auto ajeno = backend.createUser(o);
            fix(otra.id, ajeno.usuarioId, 20, -80);
            nombre = QStringLiteral("Ajeno");
        } else if (caso == "nula") {
            // The row exists but its latitude is null. It has to count as no position; read as a
            // number it would put the courier on the equator.
            backend.exec("insert into ubicaciones_repartidores (repartidor_id, tenant_id, latitude, longitude) "
                         "values (?, ?::uuid, null, -82.3)",
                         {c.courier.usuarioId, c.company.id});
        }
        abrir(c, orden(nombre, c.company.id));
        QCOMPARE(c.page->mensaje(), std::optional<QString>(mensaje));
        QVERIFY(Ui::showsText(c.page, mensaje));
        QVERIFY(c.page->botonReintentar()->isVisible());
        QVERIFY(!c.page->botonCentrar()->isVisible());
    }

    // The signed-in user's own row that cannot be read is a failed load with its reason and "Reintentar", not a
    // courier missing from the database.
    void ownRowUnreadable_data() {
        QTest::addColumn<bool>("sinConexion"); // else the user has no row of his own
        QTest::newRow("no row of one's own") << false;
        QTest::newRow("no connection") << true;
    }
    // Repeats the steps of abrir() by hand, because the connection has to fail after the sign-in
    // and before the page is opened.
    void ownRowUnreadable() {
        QFETCH(bool, sinConexion);
        Caso c = empresa();
        // Replaces the administrator with an account that can sign in but has no row in usuarios,
        // so the page cannot learn its company.
        if (!sinConexion) {
            TestBackend::UserOptions o;
            o.rol = Rol::Administrador;
            o.tenantId = c.company.id;
            o.withUsuarioRow = false;
            c.admin = backend.createUser(o);
        }
        // With a courier and a fix in place, the load can fail only because of the user's own row
        // or the connection.
        fix(c.company.id, c.courier.usuarioId, 23.1, -82.3);
        QVERIFY(signInClient(c.admin.email, c.admin.password));
        // Declared outside the branch so that the fault lasts until the end of the test and covers
        // the whole load.
        std::unique_ptr<NetFault> sinRed;
        if (sinConexion)
            sinRed = std::make_unique<NetFault>(NetFault::Mode::Refuse);
        c.app = std::make_unique<AppHarness>();
        c.app->start(new QWidget);
        c.page = new MapaRepartidorScreen(orden("Beto Ruiz", c.company.id));
        QSignalSpy inicio(c.page, &MapaRepartidorScreen::inicioTerminado);
        c.app->navigator()->push(c.page, Transition::None);
        QVERIFY(inicio.wait(kEsperaLarga));
        const QString mensaje = c.page->mensaje().value_or(QString());
        // The text must be longer than its prefix, so an error shown without its reason fails too.
        QVERIFY2(mensaje.startsWith("Error al cargar información del repartidor: ") &&
                     mensaje.size() > QStringLiteral("Error al cargar información del repartidor: ").size(),
                 qPrintable(mensaje));
        QVERIFY(c.page->botonReintentar()->isVisible());
        // A load that failed must not leave the poll running behind the message.
        QVERIFY(!c.page->sondeoActivo());
    }

    // "Reintentar" starts over: once a fix exists the map shows, with one poll and one channel, however often it
    // was pressed.
    void retry() {
        Caso c = empresa();
        abrir(c, orden("Beto Ruiz", c.company.id));
        QCOMPARE(c.page->mensaje(), std::optional<QString>("No hay ubicación disponible para este repartidor"));
        fix(c.company.id, c.courier.usuarioId, 23.2, -82.4);
        QSignalSpy inicio(c.page, &MapaRepartidorScreen::inicioTerminado);
        QTest::mouseClick(c.page->botonReintentar(), Qt::LeftButton);
        // The second click does not wait for the first load, so two restarts can overlap; the
        // checks below then find whether each left its own channel.
        QTest::mouseClick(c.page->botonReintentar(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!c.page->cargando() && !c.page->mensaje(), kEsperaLarga);
        QCOMPARE(c.page->posicion(), std::optional<QPointF>(QPointF(23.2, -82.4)));
        // Polling and the channel start once the fix is shown, a turn of the event loop later.
        QTRY_VERIFY(c.page->sondeoActivo());
        QTRY_VERIFY(c.page->canalAbierto());
        const auto canales = [&] {
            // The list is kept in a variable so that both iterators belong to the same list.
            const QList<RealtimeChannel *> todos = supabase().channels();
            return std::count_if(todos.cbegin(), todos.cend(), [&](RealtimeChannel *ch) {
                return ch->name() == "ubicaciones_repartidor_" + c.courier.usuarioId;
            });
        };
        QTRY_COMPARE(canales(), 1);
    }

    // The orders table's map row action opens this page.
    void registryOpensThePage() {
        // The registry hands back a widget without a parent, so the test owns it. It is only
        // created, not shown, which is why the order can do without a company.
        std::unique_ptr<QWidget> page(
            PageRegistry::createForOrden(OrdenPageId::MapaRepartidorScreen, orden("Beto", QString())));
        QVERIFY(qobject_cast<MapaRepartidorScreen *>(page.get()));
    }
};

// The macro supplies the program's main. The moc file is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QUENZAR_TEST_MAIN(TestMapaRepartidorScreen)
#include "tst_mapa_repartidor_screen.moc"
