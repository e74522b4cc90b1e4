// quenzar-test: backend
// quenzar-test: timeout 300
// quenzar-test: cost 62
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/snack_bar.h"
#include "screens/ajustes/envios_ajustes_screen.h"
#include "screens/ajustes/envios_ajustes_screen_hooks.h"
#include "screens/clientes/detalle_destinatario_screen.h"
#include "screens/clientes/detalle_emisor_screen.h"
#include "screens/panel/dashboard_screen.h"
#include "screens/panel/page_registry.h"
#include "support/app_harness.h"
#include "support/backend_client.h"
#include "support/clientes_rig.h"
#include "support/courier_ui.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/write_fault.h"
#include "widgets/company_avatar.h"
#include "widgets/notificacion_push_dialog.h"
#include "widgets/shared_layout.h"
#include "widgets/shell_pages.h"
#include "widgets/sidebar_menu_item.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Runs the event loop and moves the fake clock on in small steps until `done` holds (or `ms` of real time pass).
bool settle(FakeClock &clock, const std::function<bool()> &done, int ms = kEsperaLarga) {
    // Two clocks run here: real time bounds the wait and gives the backend's answers room to
    // arrive, while the fake clock drives the shell's own delays. A round takes about 20 ms and
    // moves the fake clock by 100 ms, so a delay of 500 ms is over after five rounds. `done` is
    // asked first, so a condition that already holds moves no clock. The steps are coarse: a test
    // of an exact delay calls clock.advance itself.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(20);
        clock.advance(100ms);
    }
    return true;
}

// The shell of the page on top.
SharedLayout *shellOf(AppHarness &app) {
    // Some pages are the shell themselves, others, such as the dashboard, hold it as a descendant,
    // so both are tried. Null when there is no page or the page has no shell. Every section switch
    // builds a new shell, so a pointer got here is good until the next switch; ask again
    // afterwards.
    QWidget *page = app.current();
    if (auto *shell = qobject_cast<SharedLayout *>(page))
        return shell;
    return page ? page->findChild<SharedLayout *>() : nullptr;
}

// A removed channel may still be listed by the client for a while, so its state is looked at as
// well as its name. The count shows what channelNamed cannot: that a retry or a section switch
// replaced a channel and did not add a second one beside it.
int channelsNamed(const QString &name) {
    int n = 0;
    for (RealtimeChannel *channel : supabase().channels())
        if (channel->name() == name && channel->state() != RealtimeChannel::State::Removed)
            ++n;
    return n;
}

// Gives the first live channel of that name, or null. The callers that wait for a state test the
// pointer first where the channel may not exist yet, and keep it in a QPointer where it may be
// replaced while the event loop runs.
RealtimeChannel *channelNamed(const QString &name) {
    for (RealtimeChannel *channel : supabase().channels())
        if (channel->name() == name && channel->state() != RealtimeChannel::State::Removed)
            return channel;
    return nullptr;
}

// Dialogs are windows of their own, so they are looked for among the application's top-level
// widgets and not under the page. A hidden one does not count: a dialog that was closed but not
// yet deleted is taken as gone. Null when none is open.
QDialog *openDialog(const QString &objectName) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == objectName)
            return d;
    return nullptr;
}

// Deletes every dialog, hidden ones too, whatever its name. One left over from a test that failed
// half way would otherwise be found by openDialog or counted by openDialogs in the next test.
void closeDialogs() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(w))
            delete w;
}

// Counts where openDialog would stop at the first: two notices stacked over each other look like
// one to openDialog, and the tests of "one broadcast, one dialog" need to tell them apart.
int openDialogs(const QString &objectName) {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == objectName)
            ++n;
    return n;
}

// Reads the label's tool tip, not its text. The label must exist in the shell, since the result of
// the search is used as it comes.
QString shownText(const SharedLayout *shell, const char *label) {
    return shell->findChild<QLabel *>(QLatin1String(label))->toolTip();
}

// The window as the user sees it, the dialogs open over it included; saved when QUENZAR_SCREENSHOT_DIR is set.
void saveScreenshot(AppHarness &app, const QString &name) {
    // With the variable unset or empty the function ends here, before the wait for the layout, so
    // an ordinary run spends no time on pictures.
    const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    ESPERAR_LAYOUT_O_FALLAR();
    QWidget *window = app.window();
    // Grabbing the window leaves out the dialogs, which are windows of their own. Each visible one
    // is grabbed too and painted at its place: its top left corner goes to screen coordinates and
    // from there to the window's.
    QPixmap shot = window->grab();
    QPainter painter(&shot);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
            painter.drawPixmap(window->mapFromGlobal(d->mapToGlobal(QPoint(0, 0))), d->grab());
    // The painter has to let go of the pixmap before the pixmap is saved.
    painter.end();
    QDir().mkpath(dir);
    shot.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// A settings page stand-in that has unsaved changes and answers as told (or fails).
class FakeSettingsPage : public QObject, public EnviosAjustesPagina {
public:
    // As constructed, the page has unsaved changes and answers "cancelar", which keeps the user
    // where he is. A test overwrites what its case needs and then reads `preguntas`, the number of
    // times the navigation asked.
    bool cambios = true;
    QString respuesta = QStringLiteral("cancelar");
    bool falla = false;
    int preguntas = 0;
    bool hayCambiosSinGuardar() const override { return cambios; }
    PageTask<QString> manejarNavegacionConCambios() override {
        // Counted before the throw, so a failing question counts as asked: the row "hook fails"
        // expects 1. The co_return below makes the whole body a coroutine, so the exception passes
        // through the task's promise instead of leaving an ordinary call.
        ++preguntas;
        if (falla)
            throw std::runtime_error("la página falló");
        co_return respuesta;
    }
};

} // namespace

// Runs the shell around the staff's pages (menu, header, badges, notices, sign-out) against the
// test backend. A test usually signs in with signedIn, opens a page with open, writes rows
// straight into the database and looks at what the shell makes of them. Delays of the shell run on
// a FakeClock that stands still until a test moves it, while network answers take real time; most
// waits therefore name which of the two they need. The backend is shared by all the tests, so each
// makes its own company and filters by its id.
class TestSharedLayout : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // The company and its signed-in user are kept together because the tests need both: the
    // company's id for the rows they insert and for the channel names built from it, the user's
    // ids and address for what the header shows and for messages of his own.
    struct Staff {
        TestBackend::Company company;
        TestBackend::User user;
    };

    // Makes a new company on each call, so rows and channel names of earlier tests cannot mix with
    // this one's. The order is fixed: the user needs the company's id, and the sign-in needs the
    // user. It must run before a page opens, since the shell reads its data for the signed-in
    // user.
    Staff signedIn(const QString &rol, TestBackend::CompanyOptions options = {}) {
        Staff s;
        s.company = backend.createCompany(options);
        // Every role gets the company key here, the platform administrator too.
        TestBackend::UserOptions user;
        user.rol = rol;
        user.tenantId = s.company.id;
        s.user = backend.createUser(user);
        // QVERIFY returns without a value and cannot stand in a function that returns one, so a
        // failure leaves a line in the log and the test goes on to fail at its own checks.
        if (!signInClient(s.user.email, s.user.password))
            qWarning("sign-in failed");
        return s;
    }

    // Opens `route`'s page the way the menu does and waits for the shell's user data.
    SharedLayout *open(AppHarness &app, FakeClock &clock, const QString &route) {
        // Gives back the shell once its company name is known, or null when the page has no shell
        // or the data did not come in time, so callers verify the pointer. A company without a
        // name does not block it: the shell then puts a default name in its place. The pending
        // count, the notices and the channels may still be on their way at that point; tests wait
        // for those separately.
        app.start(route == QLatin1String("dashboard") ? new DashboardScreen : ShellPages::pageForRoute(route));
        SharedLayout *shell = shellOf(app);
        // The user data needs no clock time; the clock stays where it is, so the shell's own delays start at 0.
        Q_UNUSED(clock);
        // A real timer bounds the wait because the fake clock, which is not moved here, would
        // never reach a limit.
        QElapsedTimer timer;
        timer.start();
        while (shell && !shell->companyName().has_value() && timer.elapsed() < kEsperaLarga)
            QTest::qWait(10);
        return shell && shell->companyName() ? shell : nullptr;
    }

    // A sender or recipient "Rosa" of the company, as the list hands it to its detail.
    QJsonObject cliente(const QString &tabla, const QString &tenantId) {
        // A table name cannot be a bound parameter, so it goes into the text through arg, which
        // fills both places marked %1; the company's id is bound. to_jsonb gives the whole
        // inserted row, with the id and the defaults the database filled in, which is the form the
        // detail screens take. A failed insert gives an empty object, and callers check for that.
        const auto filas = backend.query(QStringLiteral("insert into %1 (tenant_id, nombre) values (?::uuid, 'Rosa') "
                                                        "returning to_jsonb(%1)::text as j")
                                             .arg(tabla),
                                         {tenantId});
        return filas.isEmpty() ? QJsonObject()
                               : QJsonDocument::fromJson(filas.first().value("j").toString().toUtf8()).object();
    }

    bool insertPending(const QString &tenantId, int count, const QString &estado = QStringLiteral("PENDIENTE")) {
        // generate_series yields one row per number, so one statement inserts `count` requests, be
        // it 1 or 1001. Of the states used here just PENDIENTE counts for the badge; rows in
        // another state serve to show that they leave it alone.
        return backend.exec(QStringLiteral("insert into solicitudes_pago_repartidores (tenant_id, repartidor_nombre, "
                                           "estado, monto) select ?::uuid, 'Rosa', ?, 10 from generate_series(1, ?)"),
                            {tenantId, estado, count});
    }

    QString insertNotice(const QString &tenantId, const QString &titulo, const QString &createdAt,
                         const QVariant &repartidorId = QVariant(), const QVariant &tipo = QStringLiteral("general")) {
        // An invalid QVariant stands for SQL null. It is turned into a null that still has the
        // string type, so that the driver has a type to bind. A null `repartidorId` makes a notice
        // for the company's staff, a set one a notice for that courier. `createdAt` is given by
        // the test because the newest unread notice is shown first: fixed dates decide the order,
        // not the moment of the insert.
        const auto rows = backend.query(
            QStringLiteral("insert into notificaciones_repartidores (tenant_id, titulo, mensaje, tipo, repartidor_id, "
                           "leida, created_at) values (?::uuid, ?, '  Texto del aviso  ', ?, ?, false, ?::timestamptz) "
                           "returning id::text"),
            {tenantId, titulo, tipo.isValid() ? tipo : QVariant(QMetaType::fromType<QString>()),
             repartidorId.isValid() ? repartidorId : QVariant(QMetaType::fromType<QString>()), createdAt});
        // QList::value gives a default row when the insert returned nothing, so a failure ends as
        // an empty id and not as an index out of range.
        return rows.value(0).value("id").toString();
    }

private Q_SLOTS:
    void init() {
        // Runs before each test. The credential store and the URL opener are replaced before the
        // new client is made, and the new client starts without the session and the channels of
        // the previous test; several tests count channels and would be off by the old ones.
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        FakeUrlOpener::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void cleanup() {
        // Dialogs go first and the calls still queued run after, so that what the deletions leave
        // behind is handled within this test and not at the start of the next.
        closeDialogs();
        drainQueuedCalls();
    }

    void administratorShell() {
        // The name begins with a small letter on purpose: the header must show it as written,
        // while the avatar's letter is its capital, "M".
        const Staff s = signedIn(Rol::Administrador, {.nombre = QStringLiteral("mensajería del Sur")});
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.start(new DashboardScreen);
        SharedLayout *shell = shellOf(app);
        QVERIFY(shell);
        // Before the user data arrives.
        QCOMPARE(shownText(shell, "companyName"), QStringLiteral("Cargando..."));
        // Nothing has been waited for since the page was started, so the shell has no user data
        // yet: a placeholder name, a hidden address and the avatar's letter "D" for a company not
        // loaded.
        QVERIFY(!shell->findChild<QLabel *>(QStringLiteral("userEmail"))->isVisible());
        QCOMPARE(shell->findChild<CompanyAvatar *>()->letra(), QStringLiteral("D"));
        QVERIFY(settle(clock, [shell] { return shell->companyName().has_value(); }));
        QCOMPARE(shownText(shell, "companyName"), QStringLiteral("mensajería del Sur"));
        QCOMPARE(shownText(shell, "userEmail"), s.user.email);
        QCOMPARE(shell->findChild<CompanyAvatar *>()->letra(), QStringLiteral("M"));
        QCOMPARE(shell->userRole(), std::optional<QString>(Rol::Administrador));

        // The twelve entries in menu order; "Órdenes" selected; nothing barred for an administrator.
        const QStringList titles = {"Ajustes de Envíos",
                                    "Destinatario/Recive",
                                    "Emisores/Envia",
                                    "Repartidores",
                                    "Empleados",
                                    "Órdenes",
                                    "Recogida",
                                    "Información de la Empresa",
                                    "Soporte / Repartidores",
                                    "Soporte",
                                    "Buscar Orden",
                                    "Enviar Email Masivo"};
        // Collected in the order the children were added, so comparing the list with `titles`
        // tests the order as well as the words. Items with an empty route open no section and are
        // left out of the list and of the selection check.
        QStringList shown;
        for (SidebarMenuItem *item : shell->findChildren<SidebarMenuItem *>())
            if (!item->route().isEmpty()) {
                shown << item->text();
                QCOMPARE(item->isSelected(), item->route() == QLatin1String("ordenes"));
                QVERIFY(!item->isBarred());
            }
        QCOMPARE(shown, titles);
        QVERIFY(Ui::showsText(shell, QStringLiteral("RECURSOS")));
        QVERIFY(Ui::showsText(shell, QStringLiteral("Quenzar Pro 1.0.6")));
        QVERIFY(Ui::showsText(shell, QStringLiteral("Sistema de logística")));
        QVERIFY(Ui::button(shell, QStringLiteral("Cerrar Sesión")));
        // The dashboard holds the orders table in the content card.
        auto *card = qobject_cast<ContentCard *>(shell->child());
        QVERIFY(card);
        QCOMPARE(card->content()->objectName(), QStringLiteral("OrdenesTableScreen"));
    }

    void headerWithoutCompanyName_data() {
        QTest::addColumn<bool>("withCompany");
        QTest::newRow("company without name") << true;
        QTest::newRow("user without company") << false;
    }

    void headerWithoutCompanyName() {
        QFETCH(bool, withCompany);
        // The company is made for both rows, but in the second the user is not attached to it. The
        // two ways of having no name must end in the same header, with the product's name and its
        // letter, yet differ in the rest: without a company there is nothing to count and no
        // channel to open.
        const auto company = backend.createCompany();
        QVERIFY(backend.exec(QStringLiteral("update tenants set nombre = null where id = ?::uuid"), {company.id}));
        TestBackend::UserOptions options;
        options.rol = Rol::Administrador;
        options.tenantId = withCompany ? company.id : QString();
        options.email = QStringLiteral("admin-%1@sin-nombre.test").arg(TestBackend::randomToken(6));
        const auto user = backend.createUser(options);
        QVERIFY(signInClient(user.email, user.password));
        if (withCompany)
            QVERIFY(insertPending(company.id, 3));
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        QCOMPARE(shownText(shell, "companyName"), QStringLiteral("Quenzar Pro"));
        QCOMPARE(shownText(shell, "userEmail"), user.email);
        QCOMPARE(shell->findChild<CompanyAvatar *>()->letra(), QStringLiteral("Q"));
        if (!withCompany) {
            // Two seconds are past the shell's delays at the start, among them the notice check at
            // 1500 ms. Without this step the missing channels could just be channels not opened
            // yet.
            clock.advance(2s);
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(channelsNamed(QStringLiteral("notificaciones_chat_admin")), 0);
            QVERIFY(supabase().channels().isEmpty());
            QCOMPARE(shell->menuItem(QStringLiteral("repartidores"))->badgeText(), QString());
        } else {
            // The count still works for a company whose name is null: the missing name affects the
            // header and nothing else.
            QVERIFY(settle(clock, [shell] { return shell->solicitudesPendientes() == 3; }));
        }
    }

    // The count of pending payment requests is the backend's, also beyond the 1,000 rows a read returns.
    void pendingCountBeyondTheReadCap() {
        const Staff s = signedIn(Rol::Administrador);
        // One row more than a read returns. A count made from the rows read would stop at 1000, so
        // 1001 can only come from a count made by the backend.
        QVERIFY(insertPending(s.company.id, 1001));
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        QVERIFY(settle(clock, [shell] { return shell->solicitudesPendientes() == 1001; }));
        // The shell keeps the exact number, and just the badge is cut: 99 is shown as "99", while
        // 100 and more become "99+".
        QCOMPARE(shell->menuItem(QStringLiteral("repartidores"))->badgeText(), QStringLiteral("99+"));
    }

    void employeeSeesBarredEntries() {
        const Staff s = signedIn(Rol::Empleado);
        QVERIFY(insertPending(s.company.id, 4));
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("ordenes"));
        QVERIFY(shell);
        // The count is waited for so that the empty badge checked below is known to come from the
        // bar on the entry, not from a count that has not arrived.
        QVERIFY(settle(clock, [shell] { return shell->solicitudesPendientes() == 4; }));
        const QStringList barred = {"envios", "repartidores", "empleados", "informacion_empresa", "soporte_empresa"};
        for (const SharedLayout::MenuEntry &entry : SharedLayout::menuTable())
            QCOMPARE(shell->menuItem(entry.route)->isBarred(), barred.contains(entry.route));
        // Pending requests exist, but the barred entry shows no badge.
        QCOMPARE(shell->menuItem(QStringLiteral("repartidores"))->badgeText(), QString());

        // Two barred entries are tapped one after the other. Each tap must leave the very same
        // shell in place, not an equal new one, and show the warning; the bar is looked up again
        // each time because the second tap may bring a new one.
        for (const QString &title : {QStringLiteral("Empleados"), QStringLiteral("Ajustes de Envíos")}) {
            QVERIFY(Ui::click(shell, title));
            QCOMPARE(shellOf(app), shell);
            SnackBar *bar = SnackBar::current(shell);
            QVERIFY(bar);
            QCOMPARE(bar->text(),
                     QStringLiteral("No tienes acceso a esta sección. Solo los administradores pueden acceder."));
            QCOMPARE(bar->kind(), SnackKind::Warning);
        }
        // The warning lasts 3 s on the clock: after 2900 ms it still stands, and at 3100 ms it is
        // over. The last check waits in real time because the bar's removal goes through the event
        // loop.
        clock.advance(2900ms);
        QVERIFY(SnackBar::current(shell));
        clock.advance(200ms);
        QTRY_VERIFY(!SnackBar::current(shell));
        // The same through the navigation itself.
        shell->_navigateToScreen(QStringLiteral("informacion_empresa"));
        // A page change would show once queued calls have run, so they run before the shell is
        // compared. The bar on the section therefore lies in the navigation too and does not
        // depend on the menu's item refusing the click.
        drainQueuedCalls();
        QCOMPARE(shellOf(app), shell);
        QVERIFY(SnackBar::current(shell));
        // Open sections still switch.
        QVERIFY(Ui::click(shell, QStringLiteral("Recogida")));
        QCOMPARE(shellOf(app)->currentRoute(), QStringLiteral("recogida"));
    }

    // In a window shorter than the menu, whose scroll bar then shows, every entry keeps its whole title: drawn in
    // bold as the selected one, and with its padlock where it is barred.
    void theMenuKeepsRoomForItsBoldEntry_data() {
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QString>("route");
        QTest::newRow("administrator") << Rol::Administrador << "informacion_empresa";
        QTest::newRow("employee") << Rol::Empleado << "ordenes";
    }

    void theMenuKeepsRoomForItsBoldEntry() {
        QFETCH(QString, rol);
        QFETCH(QString, route);
        signedIn(rol);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        // The height makes the menu longer than its view. The scroll bar that then appears takes
        // width from the entries, which is the tight case for the bold text and the padlock. The
        // check of the visible scroll bar below keeps this true if the menu changes: without the
        // bar the test would prove little.
        app.window()->resize(1024, 560);
        SharedLayout *shell = open(app, clock, route);
        QVERIFY(shell);
        app.window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window(), kEsperaLarga));
        // The padlocks depend on the role, so it must be known before the titles are measured.
        QVERIFY(settle(clock, [shell] { return shell->userRole().has_value(); }));
        // Layouts are redone from the event loop.
        QVERIFY(waitForLayout());
        drainQueuedCalls();
        CourierUi::saveShot(app.window(), QStringLiteral("menu_corto_") + route);
        auto *menu = shell->findChild<QScrollArea *>(QStringLiteral("sidebarMenu"));
        QVERIFY(menu && menu->verticalScrollBar()->isVisible());
        QCOMPARE(shell->menuItem(route)->isSelected(), true);
        for (const SharedLayout::MenuEntry &entry : SharedLayout::menuTable()) {
            SidebarMenuItem *item = shell->menuItem(entry.route);
            // Ties each item's bar to the shared table of barred routes, so both roles run through
            // the same loop: for an administrator the left side of the && is false and no entry is
            // barred.
            QCOMPARE(item->isBarred(), rol == Rol::Empleado && SharedLayout::isEmployeeBarredRoute(entry.route));
            QCOMPARE(item->textoMostrado(), entry.title);
            // Whichever entry is the selected one.
            if (!item->isBarred()) {
                // Bold text is wider, so each open entry is selected for a moment, measured and
                // put back as it was. The one entry selected on this page would not show whether a
                // longer title fits. Barred entries are left out, since an employee cannot be on
                // their pages.
                const bool selected = item->isSelected();
                item->setSelected(true);
                QCOMPARE(item->textoMostrado(), entry.title);
                item->setSelected(selected);
            }
        }
    }

    // In a window lower than the menu, the entry the user chose stays in sight on the page it opens (each section
    // builds a new shell, whose menu started at its top: "Enviar Email Masivo" and "Buscar Orden" were out of
    // sight), and a menu the user scrolled stays where he left it; the window's height changing keeps it in view.
    void theChosenEntryStaysInView_data() {
        QTest::addColumn<QStringList>("titulos"); // chosen one after the other, each from the page the last opened
        QTest::newRow("the last two entries") << QStringList{"Enviar Email Masivo", "Buscar Orden"};
        QTest::newRow("down, up and down again")
            << QStringList{"Enviar Email Masivo", "Ajustes de Envíos", "Soporte / Repartidores", "Buscar Orden"};
    }
    void theChosenEntryStaysInView() {
        QFETCH(QStringList, titulos);
        signedIn(Rol::Administrador);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.window()->resize(1100, 600);
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        app.window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window(), kEsperaLarga));
        // True when the whole entry lies in what the menu shows; a partly cut entry counts as out
        // of sight. The entry's corner is mapped to the viewport because its own position is
        // relative to the scrolled content and does not change when the menu scrolls. A missing or
        // hidden entry gives false, so the waits below simply try again.
        const auto enVista = [](SharedLayout *s, const QString &route) {
            auto *menu = s->findChild<QScrollArea *>(QStringLiteral("sidebarMenu"));
            SidebarMenuItem *item = s->menuItem(route);
            if (!menu || !item || !item->isVisible())
                return false;
            const QRect donde(item->mapTo(menu->viewport(), QPoint(0, 0)), item->size());
            return menu->viewport()->rect().contains(donde);
        };
        // `shell` is replaced in each round: the next title is chosen from the page the last one
        // opened, so the second row goes down, up and down again through four different shells.
        for (const QString &titulo : titulos) {
            QString route;
            for (const SharedLayout::MenuEntry &entry : SharedLayout::menuTable())
                if (entry.title == titulo)
                    route = entry.route;
            QVERIFY(!route.isEmpty());
            // The user scrolls to the entry and taps it.
            auto *menu = shell->findChild<QScrollArea *>(QStringLiteral("sidebarMenu"));
            // The scroll range is known only after the layout has run. A maximum of 0 would mean
            // that the whole menu fits, and then the test would pass without testing anything.
            QVERIFY(waitForLayout());
            QVERIFY(menu && menu->verticalScrollBar()->maximum() > 0);
            menu->ensureWidgetVisible(shell->menuItem(route));
            QVERIFY(Ui::click(shell, titulo));
            // The assignment inside the condition is made again at each try, so `shell` follows
            // the page on top until it is the chosen section. The null check comes before
            // currentRoute because there may be a moment without a shell.
            QTRY_VERIFY((shell = shellOf(app)) && shell->currentRoute() == route);
            QVERIFY(waitForLayout());
            QTRY_VERIFY2(enVista(shell, route), qPrintable(titulo + QStringLiteral(" is out of sight")));
        }
        // A shorter window keeps it in view too.
        const QString ultima = shell->currentRoute();
        // The entry was in view at 600 px; 120 px less can push it below the edge without any
        // click, so the menu has to react to the resize itself.
        app.window()->resize(1100, 480);
        QVERIFY(waitForLayout());
        QTRY_VERIFY2(enVista(shell, ultima), qPrintable(ultima + QStringLiteral(" is out of sight at 480 px")));
    }

    // The user scrolls the menu and taps an entry in view: the next section's new shell opens its menu scrolled
    // where he left it, not at its top with a jump to the entry (which was in view, so the menu moves not at all).
    void theMenuOpensWhereTheUserLeftIt_data() {
        QTest::addColumn<QList<double>>("pasos"); // where the user scrolls each menu, as a share of its range
        QTest::newRow("scrolled to its end") << QList<double>{1.0};
        QTest::newRow("scrolled part way") << QList<double>{0.5};
        QTest::newRow("to its end, then back up part way") << QList<double>{1.0, 0.3};
    }
    void theMenuOpensWhereTheUserLeftIt() {
        QFETCH(QList<double>, pasos);
        signedIn(Rol::Administrador);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.window()->resize(1100, 600);
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        app.window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window(), kEsperaLarga));
        // Each share applies to the menu of the shell on screen at that moment, so a second step
        // starts from where the first one left a new shell, not from the top.
        for (const double paso : pasos) {
            auto *menu = shell->findChild<QScrollArea *>(QStringLiteral("sidebarMenu"));
            QVERIFY(menu);
            QVERIFY(waitForLayout());
            QScrollBar *barra = menu->verticalScrollBar();
            QVERIFY(barra->maximum() > 0);
            // Dragged there, as a user does.
            barra->setSliderPosition(qRound(barra->maximum() * paso));
            QVERIFY(waitForLayout());
            // Read back from the bar after the layout has settled, so the value expected of the
            // next shell is the one really reached and not the one asked for. It must be above 0:
            // a new menu always starts at 0, and a shell that forgot the position would otherwise
            // pass.
            const int dejado = barra->value();
            QVERIFY(dejado > 0);
            // The entry nearest the middle of what the menu shows, well inside it, other than the section shown.
            const QRect vista = menu->viewport()->rect();
            QString titulo;
            int distancia = std::numeric_limits<int>::max();
            for (const SharedLayout::MenuEntry &entry : SharedLayout::menuTable()) {
                SidebarMenuItem *item = shell->menuItem(entry.route);
                const QRect donde(item->mapTo(menu->viewport(), QPoint(0, 0)), item->size());
                // An entry counts when it lies at least 20 px away from the upper and lower edge.
                // In a viewport 400 px high that means the rows from 20 to 379. An entry closer to
                // the edge might make the new menu scroll a little to show it, and the comparison
                // of positions would fail for a reason this test is not about. The current section
                // is left out because tapping it opens no other section.
                if (entry.route == shell->currentRoute() || !vista.adjusted(0, 20, 0, -20).contains(donde))
                    continue;
                // Keeps the entry whose middle is nearest the view's middle. With the strict
                // comparison the earlier one in the menu wins a tie, so the choice is the same in
                // every run.
                if (const int d = std::abs(donde.center().y() - vista.center().y()); d < distancia) {
                    distancia = d;
                    titulo = entry.title;
                }
            }
            QVERIFY2(!titulo.isEmpty(), "no entry lies well inside the menu");
            const QString antes = shell->currentRoute();
            QVERIFY(Ui::click(shell, titulo));
            // Waits for another route and not just for another pointer, since a new shell could be
            // built at the address of the old one.
            QTRY_VERIFY((shell = shellOf(app)) && shell->currentRoute() != antes);
            QVERIFY(waitForLayout());
            menu = shell->findChild<QScrollArea *>(QStringLiteral("sidebarMenu"));
            QVERIFY(menu);
            // Compared exactly, to the pixel. This works because both shells have the same menu in
            // a window of the same size, so their scroll ranges are equal.
            QVERIFY2(menu->verticalScrollBar()->value() == dejado,
                     qPrintable(QStringLiteral("after \"%1\" the new menu stands at %2 of %3; the user left it at %4")
                                    .arg(titulo)
                                    .arg(menu->verticalScrollBar()->value())
                                    .arg(menu->verticalScrollBar()->maximum())
                                    .arg(dejado)));
        }
    }

    // A sender deleted at 1100 × 750: the green bar stands beside the menu, in the page's area, never over the menu;
    // and it goes with its page: another section from the menu or the sign-out's sign-in page shows no bar of the
    // page left (it stayed on the next section and on the sign-in page).
    void theNoticeStandsBesideTheMenuAndGoesWithItsPage_data() {
        QTest::addColumn<QString>("salida");
        QTest::newRow("another section") << "Destinatario/Recive";
        QTest::newRow("sign-out") << "Cerrar Sesión";
    }
    void theNoticeStandsBesideTheMenuAndGoesWithItsPage() {
        QFETCH(QString, salida);
        const Staff s = signedIn(Rol::Administrador);
        // The sender is written to the database before the page opens, so that the list finds it
        // in its first read.
        const QString id = ClientesTableModel::idDe(cliente(QStringLiteral("emisores"), s.company.id));
        QVERIFY(!id.isEmpty());
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.window()->resize(1100, 750);
        app.window()->show();
        SharedLayout *shell = open(app, clock, QStringLiteral("emisores"));
        QVERIFY(shell);
        QVERIFY(QTest::qWaitForWindowExposed(app.window(), kEsperaLarga));
        auto *lista = app.window()->findChild<PaginaClientes *>();
        QVERIFY(lista);
        // The shell's company name may arrive before the list's rows, so the row is waited for
        // separately; filaDe gives a negative number while it is not there.
        QTRY_VERIFY_WITH_TIMEOUT(ClientesRig::filaDe(lista->modelo(), id) >= 0, kEsperaLarga);
        QVERIFY(waitForLayout());
        // The row's action with index 1 is the one that asks before deleting: the dialog awaited
        // next is its question.
        QVERIFY(ClientesRig::pulsar(lista, id, ClientesTableModel::ColAcciones, 1));
        QDialog *pregunta = ClientesRig::esperarDialogo(QStringLiteral("Confirmar Eliminación"));
        QVERIFY(pregunta && Ui::click(pregunta, QStringLiteral("Eliminar")));
        QTRY_COMPARE_WITH_TIMEOUT(Ui::newestSnackText(lista), QStringLiteral("Emisor eliminado exitosamente"),
                                  kEsperaLarga);
        SnackBar *bar = SnackBar::current(app.window());
        QVERIFY(bar && bar->isVisible());
        auto *menu = shell->findChild<QWidget *>(QStringLiteral("sidebar"));
        auto *area = shell->findChild<QWidget *>(QStringLiteral("shellContent"));
        QVERIFY(menu && area);
        // Bar, menu and content have different parents, so all three rectangles are mapped to the
        // window before they are compared. The bar has to miss the menu altogether and lie wholly
        // inside the content: missing the menu alone would let it stick out elsewhere.
        const QRect donde(bar->mapTo(app.window(), QPoint(0, 0)), bar->size());
        const QString dondeTexto = QStringLiteral("the bar at %1,%2 %3×%4")
                                       .arg(donde.x())
                                       .arg(donde.y())
                                       .arg(donde.width())
                                       .arg(donde.height());
        QVERIFY2(!donde.intersects(QRect(menu->mapTo(app.window(), QPoint(0, 0)), menu->size())),
                 qPrintable(dondeTexto));
        QVERIFY2(QRect(area->mapTo(app.window(), QPoint(0, 0)), area->size()).contains(donde), qPrintable(dondeTexto));

        // The bar may be deleted with its page. The QPointer turns null then, and the check at the
        // end accepts a bar that is gone as well as one that is merely hidden.
        QPointer<SnackBar> mostrado = bar;
        QVERIFY(Ui::click(shell, salida));
        if (salida == QStringLiteral("Cerrar Sesión")) {
            QDialog *dialog = openDialog(QStringLiteral("cerrarSesionDialog"));
            QVERIFY(dialog && Ui::click(dialog, QStringLiteral("Cerrar Sesión")));
            QTRY_COMPARE(app.currentName(), QStringLiteral("LoginSupabaseScreen"));
            // The backend's sign-out, 500 ms later on the test's clock, runs before the clock goes.
            clock.advance(500ms);
            QTRY_VERIFY_WITH_TIMEOUT(!supabase().auth().currentSession(), kEsperaLarga);
        } else {
            QTRY_VERIFY(shellOf(app) && shellOf(app) != shell);
        }
        QTRY_VERIFY(!mostrado || !mostrado->isVisible());
        QVERIFY(!SnackBar::current(app.window()));
    }

    // An administrator-only section tapped before the role has arrived waits for it instead of opening.
    void employeeTappingBeforeTheRoleArrives() {
        signedIn(Rol::Empleado);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.start(ShellPages::pageForRoute(QStringLiteral("ordenes")));
        SharedLayout *shell = shellOf(app);
        // Holds because nothing has waited since the page was started: the role has been asked for
        // but its answer is not in. Any wait added above this line would let the role arrive and
        // turn this into the plain barred case.
        QVERIFY(!shell->userRole());
        QVERIFY(!shell->menuItem(QStringLiteral("empleados"))->isBarred());
        QVERIFY(Ui::click(shell, QStringLiteral("Empleados")));
        // The click itself could not refuse yet. The warning comes once the role is known, and by
        // then the entry has its bar as well.
        QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(shell), kEsperaLarga);
        QCOMPARE(SnackBar::current(shell)->text(),
                 QStringLiteral("No tienes acceso a esta sección. Solo los administradores pueden acceder."));
        QCOMPARE(shellOf(app), shell);
        QVERIFY(shell->menuItem(QStringLiteral("empleados"))->isBarred());
    }

    void badgeCountsFollowRowsWrittenElsewhere() {
        const Staff s = signedIn(Rol::Administrador);
        const auto courier = backend.createUser(s.company, Rol::Repartidor);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        SidebarMenuItem *repartidores = shell->menuItem(QStringLiteral("repartidores"));
        SidebarMenuItem *chat = shell->menuItem(QStringLiteral("chat_soporte"));
        // A change written before the channel has joined is not delivered on it, so both channels
        // must be joined before the first row is inserted; otherwise the badges could stay empty
        // and the test would hang on timing.
        QTRY_COMPARE_WITH_TIMEOUT(
            channelNamed(QStringLiteral("notificaciones_pagos_pendientes_") + s.company.id)->state(),
            RealtimeChannel::State::Joined, kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(channelNamed(QStringLiteral("notificaciones_chat_admin"))->state(),
                                  RealtimeChannel::State::Joined, kEsperaLarga);
        QCOMPARE(repartidores->badgeText(), QString());

        // Requests of another company and requests that are not pending leave the count alone. Proof that their
        // events had their chance: a pending request inserted after them, on the same channel, reloads once.
        QVERIFY(waitUntilClientIdle()); // the shell's first count has come
        // Counts reloads, not values: a needless reload gives the same number again and cannot be
        // seen on the badge.
        QSignalSpy pendingReloads(shell, &SharedLayout::solicitudesPendientesCargadas);
        const auto other = backend.createCompany();
        QVERIFY(insertPending(other.id, 5));
        QVERIFY(insertPending(s.company.id, 2, QStringLiteral("ACEPTADO")));
        QVERIFY(insertPending(s.company.id, 1));
        QVERIFY(settle(clock, [&] { return repartidores->badgeText() == QLatin1String("1"); }));
        // A reload runs 500 ms after its event. One more second and an idle client mean that
        // reloads due to the six rejected rows, had there been any, would be in the count by now;
        // exactly one is expected, for the single pending row.
        clock.advance(1s);
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(pendingReloads.size(), 1);

        // The sums lead up to the badge's limit: 1 + 98 = 99 is still shown in full, and one
        // request more makes 100 and "99+".
        QVERIFY(insertPending(s.company.id, 98));
        QVERIFY(settle(clock, [&] { return repartidores->badgeText() == QLatin1String("99"); }));
        QVERIFY(insertPending(s.company.id, 1));
        QVERIFY(settle(clock, [&] { return repartidores->badgeText() == QLatin1String("99+"); }));
        // Moves all 100 requests on at once. None is pending afterwards, and a count of 0 is shown
        // as no badge rather than as "0".
        QVERIFY(backend.exec(QStringLiteral("update solicitudes_pago_repartidores set estado = 'ACEPTADO' "
                                            "where tenant_id = ?::uuid"),
                             {s.company.id}));
        QVERIFY(settle(clock, [&] { return repartidores->badgeText().isEmpty(); }));

        // Unread chat messages from others count; the user's own do not.
        const auto conversation =
            backend.query(QStringLiteral("insert into conversaciones_soporte (tenant_id, repartidor_auth_id, estado) "
                                         "values (?::uuid, ?::uuid, 'abierta') returning id::text"),
                          {s.company.id, courier.authId});
        const QString conversationId = conversation.value(0).value("id").toString();
        // The sender's id decides whether a message counts: the same text in the same conversation
        // raises the badge when the courier wrote it and not when the signed-in user did.
        const auto writeMessage = [&](const QString &authId) {
            return backend.exec(QStringLiteral("insert into mensajes_soporte (conversacion_id, remitente_auth_id, "
                                               "mensaje, tenant_id) values (?::uuid, ?::uuid, 'hola', ?::uuid)"),
                                {conversationId, authId, s.company.id});
        };
        QVERIFY(writeMessage(courier.authId));
        QVERIFY(settle(clock, [&] { return chat->badgeText() == QLatin1String("1"); }));
        // The reload for the first message must be over before the spy is set, or it would be
        // counted with those that follow.
        QVERIFY(waitUntilClientIdle());
        QSignalSpy reloads(shell, &SharedLayout::mensajesNoLeidosCargados);
        QVERIFY(writeMessage(s.user.authId));
        // A courier's message after it, on the same channel, shows that the user's own had its chance: only the
        // courier's reloads the count.
        QVERIFY(writeMessage(courier.authId));
        QVERIFY(settle(clock, [&] { return chat->badgeText() == QLatin1String("2"); }));
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(reloads.size(), 1);
        // Reading the messages clears the badge through the update event.
        QVERIFY(backend.exec(QStringLiteral("update mensajes_soporte set leido = true where conversacion_id = ?::uuid"),
                             {conversationId}));
        QVERIFY(settle(clock, [&] { return chat->badgeText().isEmpty(); }));
    }

    void pendingRequestUpdateTiming() {
        // Two requests, one pending and one accepted, so each of the updates below can touch its
        // own row by filtering on the state.
        const Staff s = signedIn(Rol::Administrador);
        QVERIFY(insertPending(s.company.id, 1));
        QVERIFY(insertPending(s.company.id, 1, QStringLiteral("ACEPTADO")));
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        QVERIFY(settle(clock, [shell] { return shell->solicitudesPendientes() == 1; }));
        QTRY_COMPARE_WITH_TIMEOUT(
            channelNamed(QStringLiteral("notificaciones_pagos_pendientes_") + s.company.id)->state(),
            RealtimeChannel::State::Joined, kEsperaLarga);
        clock.advance(2s); // the notice check and its channel settle
        QVERIFY(waitUntilClientIdle());
        QSignalSpy reloads(shell, &SharedLayout::solicitudesPendientesCargadas);

        // Another column of an accepted request: the old row comes as its key only (as the hosted service sends
        // it), so the page cannot tell that the state stayed and reloads as for a change of state.
        const int armed = clock.armedTimers();
        QVERIFY(backend.exec(QStringLiteral("update solicitudes_pago_repartidores set monto = 20 where tenant_id = "
                                            "?::uuid and estado = 'ACEPTADO'"),
                             {s.company.id}));
        // Real time has to pass for the event to travel here. Moving the clock earlier would be in
        // vain: the timer starts at the clock's time when the event comes.
        QTRY_VERIFY_WITH_TIMEOUT(clock.armedTimers() > armed, kEsperaLarga);
        clock.advance(500ms);
        QTRY_COMPARE_WITH_TIMEOUT(reloads.size(), 1, kEsperaLarga);
        QCOMPARE(shell->solicitudesPendientes(), 1);
        // Back to the resting number, so that the next difference belongs to the next event alone.
        QTRY_COMPARE_WITH_TIMEOUT(clock.armedTimers(), armed, kEsperaLarga);
        reloads.clear();

        // Pending to accepted: one reload timer, and the count reloads 500 ms after the event, not before.
        QVERIFY(backend.exec(QStringLiteral("update solicitudes_pago_repartidores set estado = 'ACEPTADO' where "
                                            "tenant_id = ?::uuid and estado = 'PENDIENTE'"),
                             {s.company.id}));
        QTRY_VERIFY_WITH_TIMEOUT(clock.armedTimers() > armed, kEsperaLarga);
        // One change arms one timer. Two would mean that the same event is handled twice.
        QCOMPARE(clock.armedTimers(), armed + 1);
        QCOMPARE(reloads.size(), 0);
        // 450 ms is short of the delay: the client is idle, no reload was counted and the old
        // count of 1 still stands. The 50 ms that follow complete the 500, and the count falls to
        // 0.
        clock.advance(450ms);
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(reloads.size(), 0);
        QCOMPARE(shell->solicitudesPendientes(), 1);
        clock.advance(50ms);
        QTRY_COMPARE_WITH_TIMEOUT(reloads.size(), 1, kEsperaLarga);
        QCOMPARE(shell->solicitudesPendientes(), 0);
    }

    void paymentChannelResubscribesAfterATimeOut() {
        const Staff s = signedIn(Rol::Administrador);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        const QString name = QStringLiteral("notificaciones_pagos_pendientes_") + s.company.id;
        QTRY_VERIFY_WITH_TIMEOUT(channelNamed(name) && channelNamed(name)->state() == RealtimeChannel::State::Joined,
                                 kEsperaLarga);
        // Kept as a QPointer because the shell discards this channel when it makes the next one;
        // the raw pointer would be left dangling.
        QPointer<RealtimeChannel> first = channelNamed(name);
        first->forceStatusForTesting(RealtimeSubscribeStatus::TimedOut);
        clock.advance(1900ms); // the new attempt is due on the clock, so it would have been made by now
        QCOMPARE(channelNamed(name), first.data());
        // 1900 + 100 makes the 2 s after which the shell tries again. The old channel was still
        // the live one just before.
        clock.advance(100ms);
        QTRY_VERIFY(channelNamed(name) && channelNamed(name) != first.data());
        RealtimeChannel *second = channelNamed(name);
        QVERIFY(second != first.data());
        // The timed-out channel must be removed, not just left aside, or a single request would be
        // reported by two channels later.
        QCOMPARE(channelsNamed(name), 1);
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), RealtimeChannel::State::Joined, kEsperaLarga);
        // The new channel delivers.
        QVERIFY(insertPending(s.company.id, 2));
        QVERIFY(settle(clock, [shell] { return shell->solicitudesPendientes() == 2; }));
    }

    void paymentChannelKeepsRetryingWhileJoinsFail() {
        const Staff s = signedIn(Rol::Administrador);
        const QString name = QStringLiteral("notificaciones_pagos_pendientes_") + s.company.id;
        // Set before the page opens, so that the first join is already refused. The fault goes by
        // channel name, and the name holds this company's id.
        backend.setChannelJoin(name, QStringLiteral("error"));
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        // Three failures in a row, each waited for before the clock moves: a shell that tried
        // again just once would leave the channel in its error state in the second round.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QTRY_VERIFY_WITH_TIMEOUT(
                channelNamed(name) && channelNamed(name)->state() == RealtimeChannel::State::Errored, kEsperaLarga);
            QPointer<RealtimeChannel> failed = channelNamed(name);
            // The next attempt is due 2 s after a failure. The failed channel is then either
            // deleted, which empties the QPointer, or marked as removed.
            clock.advance(2s);
            // A new channel replaced the failed one.
            QTRY_VERIFY(!failed || failed->state() == RealtimeChannel::State::Removed);
            QCOMPARE(channelsNamed(name), 1);
        }
        // A request filed while no channel listened reaches no channel: the join counts again.
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(shell->solicitudesPendientes(), 0);
        // The order matters: the request is written while joins are still refused, and only then
        // are they let through. No event can announce it, so the count of 1 has to come from the
        // read made when the channel joins.
        QVERIFY(insertPending(s.company.id, 1));
        backend.setChannelJoin(name, QString());
        QTRY_VERIFY_WITH_TIMEOUT(channelNamed(name) && channelNamed(name)->state() == RealtimeChannel::State::Joined,
                                 kEsperaLarga);
        QCOMPARE(channelsNamed(name), 1);
        QVERIFY(settle(clock, [shell] { return shell->solicitudesPendientes() == 1; }));
        // A request written after the join shows that the recovered channel also delivers events,
        // and does not just count once.
        QVERIFY(insertPending(s.company.id, 1));
        QVERIFY(settle(clock, [shell] { return shell->solicitudesPendientes() == 2; }));
    }

    // The messages badge counts again when its channel joins, as the payments badge does: a message written while
    // the channel was not listening reaches no channel.
    void messagesBadgeCountsAgainWhenItsChannelJoins() {
        const Staff s = signedIn(Rol::Administrador);
        const auto courier = backend.createUser(s.company, Rol::Repartidor);
        // A message belongs to a conversation, so one is made for the courier before the shell
        // opens. It has no messages yet, and the badge starts empty.
        const QString conversation =
            backend
                .query(QStringLiteral("insert into conversaciones_soporte (tenant_id, repartidor_auth_id, estado) "
                                      "values (?::uuid, ?::uuid, 'ABIERTA') returning id::text"),
                       {s.company.id, courier.authId})
                .value(0)
                .value("id")
                .toString();
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        SidebarMenuItem *chat = shell->menuItem(QStringLiteral("chat_soporte"));
        QPointer<RealtimeChannel> channel = channelNamed(QStringLiteral("notificaciones_chat_admin"));
        QVERIFY(channel);
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), RealtimeChannel::State::Joined, kEsperaLarga);
        QVERIFY(waitUntilClientIdle()); // the first count and the join's have come
        QCOMPARE(chat->badgeText(), QString());

        // The channel fails and joins again by itself a second later; it hands on no change meanwhile. The message
        // is committed before the event loop runs again, so before that join is even sent: its change reaches the
        // failed channel, which drops it, and the new join only hears what is committed after it.
        channel->forceStatusForTesting(RealtimeSubscribeStatus::ChannelError);
        // Read at once, without running the event loop. The insert that follows blocks in the same
        // way, so the channel has no chance to join again in between.
        QCOMPARE(channel->state(), RealtimeChannel::State::Errored);
        QVERIFY(
            backend.exec(QStringLiteral("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje, "
                                        "tenant_id) values (?::uuid, ?::uuid, 'hola', ?::uuid)"),
                         {conversation, courier.authId, s.company.id}));
        // The fake clock is not moved here: the channel joins again in real time, unlike the
        // payments channel, whose new attempts wait on the clock.
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), RealtimeChannel::State::Joined, kEsperaLarga);
        QVERIFY(settle(clock, [chat] { return chat->badgeText() == QLatin1String("1"); }));
        // The same channel joined again and was not replaced; a second one would count each
        // message twice.
        QCOMPARE(channelsNamed(QStringLiteral("notificaciones_chat_admin")), 1);
    }

    // Nine of the menu's twelve sections, with the object name their page must carry. `inCard` is
    // true for "Empleados" alone: there the shell's child is a ContentCard and the page sits
    // inside it.
    void menuOpensEverySection_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("inCard");
        QTest::newRow("envios") << "Ajustes de Envíos"
                                << "envios"
                                << "EnviosAjustesScreen" << false;
        QTest::newRow("destinatarios") << "Destinatario/Recive"
                                       << "destinatarios"
                                       << "DestinatariosScreen" << false;
        QTest::newRow("emisores") << "Emisores/Envia"
                                  << "emisores"
                                  << "EmisoresScreen" << false;
        QTest::newRow("repartidores") << "Repartidores"
                                      << "repartidores"
                                      << "RepartidoresScreen" << false;
        QTest::newRow("empleados") << "Empleados"
                                   << "empleados"
                                   << "EmpleadosScreen" << true;
        QTest::newRow("informacion_empresa") << "Información de la Empresa"
                                             << "informacion_empresa"
                                             << "InformacionEmpresaScreen" << false;
        QTest::newRow("chat_soporte") << "Soporte / Repartidores"
                                      << "chat_soporte"
                                      << "ChatAdminScreen" << false;
        QTest::newRow("soporte_empresa") << "Soporte"
                                         << "soporte_empresa"
                                         << "SoporteEmpresaScreen" << false;
        QTest::newRow("enviar_push_emisores") << "Enviar Email Masivo"
                                              << "enviar_push_emisores"
                                              << "EnviarPushEmisoresScreen" << false;
    }

    void menuOpensEverySection() {
        QFETCH(QString, title);
        QFETCH(QString, route);
        QFETCH(QString, page);
        QFETCH(bool, inCard);
        signedIn(Rol::Administrador);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        // Held as a QPointer so that its turning null proves that the old shell was deleted and
        // not just covered.
        QPointer<SharedLayout> first = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(first);
        // The first shell must have its chat channel before it is left. Otherwise the single
        // channel found at the end could be that of the new shell with nothing ever having been
        // closed.
        QTRY_COMPARE_WITH_TIMEOUT(channelsNamed(QStringLiteral("notificaciones_chat_admin")), 1, kEsperaLarga);
        QPointer<RealtimeChannel> firstChannel = channelNamed(QStringLiteral("notificaciones_chat_admin"));
        QVERIFY(Ui::click(first, title));
        // Replaced at once, without a transition and without a way back.
        SharedLayout *shell = shellOf(app);
        QVERIFY(shell && shell != first.data());
        QCOMPARE(shell->currentRoute(), route);
        // A depth of 1 says that the page was replaced: a pushed one would give 2 and leave the
        // old shell alive below.
        QCOMPARE(app.navigator()->depth(), 1);
        QVERIFY(shell->menuItem(route)->isSelected());
        QVERIFY(!shell->menuItem(QStringLiteral("ordenes"))->isSelected());
        QWidget *content = shell->child();
        // The cast without a check is backed by the QVERIFY just before it, which ends the test
        // when the child is no card.
        if (inCard) {
            QVERIFY(qobject_cast<ContentCard *>(content));
            content = static_cast<ContentCard *>(content)->content();
        }
        // The section's page, or its stand-in until it is built: both carry the page's name. A built page that
        // frames itself holds the shell.
        QCOMPARE((app.current() == shell ? content : app.current())->objectName(), page);
        // The old shell and its channels are gone; the new shell has its own.
        QTRY_VERIFY(!first);
        QVERIFY(settle(clock, [shell] { return shell->companyName().has_value(); }));
        // A channel deleted outright and one marked as removed are both accepted; what must not
        // happen is that it goes on listening next to the new shell's.
        QVERIFY(!firstChannel || firstChannel->state() == RealtimeChannel::State::Removed);
        QTRY_COMPARE_WITH_TIMEOUT(channelsNamed(QStringLiteral("notificaciones_chat_admin")), 1, kEsperaLarga);
    }

    void theCurrentEntryDoesNothing() {
        signedIn(Rol::Administrador);
        // Declared before the harness and so destroyed after it. The hooks keep a pointer to it,
        // which retirar at the end takes back.
        FakeSettingsPage settings;
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("envios"));
        QVERIFY(shell);
        // In place of the settings page the shell opened (registered later, it takes over).
        EnviosAjustesScreenHooks::registrar(&settings, &settings);
        QVERIFY(Ui::click(shell, QStringLiteral("Ajustes de Envíos")));
        drainQueuedCalls();
        QCOMPARE(shellOf(app), shell);
        QCOMPARE(settings.preguntas, 0);
        EnviosAjustesScreenHooks::retirar(&settings);
    }

    // The entry of the section shown takes it back to its start: the settings page from one of its sections to its
    // grid, as "Volver a Ajustes" does (nothing asked, its edits kept), and a sender's detail, opened over the list
    // with the list's key, to a new list.
    void theCurrentEntryReturnsToTheSectionsStart() {
        const Staff s = signedIn(Rol::Administrador);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("envios"));
        QVERIFY(shell);
        auto *ajustes = qobject_cast<EnviosAjustesScreen *>(shell->child());
        QVERIFY(ajustes);
        // The cards can be used once the page has finished loading; the shell's own data says
        // nothing about that.
        QTRY_VERIFY_WITH_TIMEOUT(!ajustes->cargando(), kEsperaLarga);
        QWidget *tarjeta = ajustes->findChild<QWidget *>(QStringLiteral("tarjeta_notificaciones"));
        QVERIFY(tarjeta && tarjeta->isVisible());
        // Goes into a section the way a user does, through its card. The empty section name
        // checked further down stands for the grid of cards.
        QTest::mouseClick(tarjeta, Qt::LeftButton);
        QCOMPARE(ajustes->seccionActual(), QStringLiteral("notificaciones"));
        QVERIFY(Ui::click(shell, QStringLiteral("Ajustes de Envíos")));
        drainQueuedCalls();
        QCOMPARE(ajustes->seccionActual(), QString());
        QVERIFY(tarjeta->isVisible());
        QCOMPARE(shellOf(app), shell);

        const QJsonObject emisor = cliente(QStringLiteral("emisores"), s.company.id);
        QVERIFY(!emisor.isEmpty());
        SharedLayout *lista = open(app, clock, QStringLiteral("emisores"));
        QVERIFY(lista);
        // Pushed over the list, so two pages with two shells are on the stack. The detail has the
        // route "emisores" like the list below it, which makes the tapped entry its current one.
        app.navigator()->push(new DetalleEmisorScreen(emisor));
        QPointer<SharedLayout> detalle = shellOf(app);
        QVERIFY(detalle && detalle != lista);
        QCOMPARE(detalle->currentRoute(), QStringLiteral("emisores"));
        QVERIFY(Ui::click(detalle, QStringLiteral("Emisores/Envia")));
        // The detail is gone and the depth is 1: the list under it was replaced as well. A plain
        // step back would have given the old list again, with the same depth.
        QTRY_VERIFY(!detalle);
        QCOMPARE(app.navigator()->depth(), 1);
        QCOMPARE(shellOf(app)->child()->objectName(), QStringLiteral("EmisoresScreen"));
    }

    void leavingTheSettingsSection_data() {
        QTest::addColumn<bool>("cambios");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<bool>("falla");
        QTest::addColumn<int>("preguntas");
        QTest::addColumn<bool>("leaves");
        // The page's answer counts only if it was asked. The last row holds "cancelar" and still
        // leaves, since without changes nobody asks. In the third the question fails, and the user
        // leaves all the same: an error in the page must not lock him in.
        QTest::newRow("stay") << true << "cancelar" << false << 1 << false;
        QTest::newRow("saved or undone") << true << "continuar" << false << 1 << true;
        QTest::newRow("hook fails") << true << "cancelar" << true << 1 << true;
        QTest::newRow("no unsaved changes") << false << "cancelar" << false << 0 << true;
    }

    void leavingTheSettingsSection() {
        QFETCH(bool, cambios);
        QFETCH(QString, respuesta);
        QFETCH(bool, falla);
        QFETCH(int, preguntas);
        QFETCH(bool, leaves);
        signedIn(Rol::Administrador);
        // Lives longer than the harness below, which is destroyed first, so the page registered
        // with the hooks is there for as long as the shell may ask it.
        FakeSettingsPage settings;
        settings.cambios = cambios;
        settings.respuesta = respuesta;
        settings.falla = falla;
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("envios"));
        QVERIFY(shell);
        // In place of the settings page the shell opened (registered later, it takes over).
        EnviosAjustesScreenHooks::registrar(&settings, &settings);
        QVERIFY(Ui::click(shell, QStringLiteral("Emisores/Envia")));
        drainQueuedCalls(); // the navigation asks the page and goes on (or not) without a backend call
        QCOMPARE(settings.preguntas, preguntas);
        QCOMPARE(shellOf(app)->currentRoute(), leaves ? QStringLiteral("emisores") : QStringLiteral("envios"));
        // The registration is global and would carry over to later tests, which would then ask an
        // object that no longer exists.
        EnviosAjustesScreenHooks::retirar(&settings);
        // Without a registered page the hooks answer "no changes" and "continuar".
        QVERIFY(!EnviosAjustesScreenHooks::hayCambiosSinGuardar());
    }

    void signOutLeavesNoWayBack() {
        const Staff s = signedIn(Rol::Administrador);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        QTRY_VERIFY_WITH_TIMEOUT(channelNamed(QStringLiteral("notificaciones_chat_admin")), kEsperaLarga);
        // The notice check runs 1500 ms after the start and the channel for broadcasts opens with
        // it. The test needs that channel open to show that the sign-out closes it.
        clock.advance(1600ms); // the broadcast channel opens
        QTRY_VERIFY_WITH_TIMEOUT(channelNamed(QStringLiteral("notificaciones_push_") + s.company.id), kEsperaLarga);

        // "Cancelar" keeps everything.
        QVERIFY(Ui::click(shell, QStringLiteral("Cerrar Sesión")));
        QDialog *dialog = openDialog(QStringLiteral("cerrarSesionDialog"));
        QVERIFY(dialog);
        QVERIFY(Ui::showsText(dialog, QStringLiteral("¿Estás seguro de que quieres cerrar sesión?")));
        // Escape would normally reject a QDialog. This one stays: the user has to choose one of
        // its buttons.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        QVERIFY(Ui::click(dialog, QStringLiteral("Cancelar")));
        QTRY_VERIFY(!openDialog(QStringLiteral("cerrarSesionDialog")));
        QCOMPARE(shellOf(app), shell);

        QVERIFY(Ui::click(shell, QStringLiteral("Cerrar Sesión")));
        dialog = openDialog(QStringLiteral("cerrarSesionDialog"));
        QVERIFY(dialog);
        QVERIFY(Ui::click(dialog, QStringLiteral("Cerrar Sesión")));
        // Compared without a wait: the sign-in page is there as soon as the button is pressed and
        // does not depend on the backend's answer.
        QCOMPARE(app.currentName(), QStringLiteral("LoginSupabaseScreen"));
        QCOMPARE(app.navigator()->depth(), 1);
        // The stack holds nothing but the sign-in page, so there is no page of the signed-in user
        // to go back to.
        QVERIFY(!app.navigator()->back());
        // The channels end with the shell, half a second before the session does. They are
        // therefore closed while the session they were opened with is still in place.
        QCOMPARE(channelsNamed(QStringLiteral("notificaciones_chat_admin")), 0);
        QVERIFY(!channelNamed(QStringLiteral("notificaciones_push_") + s.company.id));
        // The backend sign-out follows 500 ms later.
        QVERIFY(supabase().auth().currentSession());
        // 400 ms is too early and the session still stands, although the client is idle and would
        // have finished a sign-out already begun. Another 100 ms make the 500 at which it is sent.
        clock.advance(400ms);
        QVERIFY(waitUntilClientIdle());
        QVERIFY(supabase().auth().currentSession());
        clock.advance(100ms);
        QTRY_VERIFY_WITH_TIMEOUT(!supabase().auth().currentSession(), kEsperaLarga);
        QCOMPARE(app.currentName(), QStringLiteral("LoginSupabaseScreen"));
        // Looks at channels of any name and state: after the sign-out the client's list must be
        // empty. Their names go into the failure message.
        QStringList open;
        for (RealtimeChannel *channel : supabase().channels())
            open << channel->name();
        QVERIFY2(open.isEmpty(), qPrintable(open.join(", ")));
    }

    void companyCheck_data() {
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QVariant>("activo"); // invalid = null
        QTest::addColumn<bool>("suspended");
        // A null `activo` counts as not active: just true lets the company's staff in. The
        // platform administrator is not held back even by a company that is switched off.
        QTest::newRow("active") << Rol::Administrador << QVariant(true) << false;
        QTest::newRow("inactive") << Rol::Administrador << QVariant(false) << true;
        QTest::newRow("activo empty") << Rol::Empleado << QVariant() << true;
        QTest::newRow("platform administrator") << Rol::SuperAdmin << QVariant(false) << false;
    }

    void companyCheck() {
        QFETCH(QString, rol);
        QFETCH(QVariant, activo);
        QFETCH(bool, suspended);
        const Staff s = signedIn(rol);
        // The null is given the bool type, so that it can be bound to the column like a true or
        // false value.
        QVERIFY(backend.exec(QStringLiteral("update tenants set activo = ? where id = ?::uuid"),
                             {activo.isValid() ? activo : QVariant(QMetaType::fromType<bool>()), s.company.id}));
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.start(new DashboardScreen);
        if (suspended) {
            // The suspended page replaces the dashboard without any movement of the clock: the
            // company is checked straight away and not after the start-up delays.
            QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("AccountSuspendedScreen"), kEsperaLarga);
            QCOMPARE(app.navigator()->depth(), 1);
        } else {
            SharedLayout *shell = shellOf(app);
            QVERIFY(settle(clock, [shell] { return shell->companyName().has_value(); }));
            // The company name may come before the check's answer. Looking at the page too early
            // would find the dashboard even if the check were about to replace it.
            QVERIFY(waitUntilClientIdle()); // the company check has answered
            QCOMPARE(app.currentName(), QStringLiteral("DashboardScreen"));
        }
    }

    void broadcastNoticeShownOnceAndMarkedRead() {
        const Staff s = signedIn(Rol::Empleado);
        // Inserted in the order old, new, middle, so that neither the first nor the last row is
        // the right one: the choice has to go by created_at.
        const QString older = insertNotice(s.company.id, QStringLiteral("Aviso viejo"), "2026-01-01T10:00:00Z");
        const QString newest = insertNotice(s.company.id, QStringLiteral("Aviso nuevo"), "2026-01-03T10:00:00Z");
        insertNotice(s.company.id, QStringLiteral("Aviso medio"), "2026-01-02T10:00:00Z");
        // Newer, but a courier's notice, and one of another company.
        const auto courier = backend.createUser(s.company, Rol::Repartidor);
        // This notice and the next are dated after "Aviso nuevo" (4 and 5 January against 3
        // January). A check that forgot to filter by courier or by company would show one of them
        // first.
        insertNotice(s.company.id, QStringLiteral("Para el repartidor"), "2026-01-04T10:00:00Z", courier.usuarioId);
        const auto other = backend.createCompany();
        insertNotice(other.id, QStringLiteral("Otra empresa"), "2026-01-05T10:00:00Z");

        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        QSignalSpy shown(shell, &SharedLayout::notificacionPushMostrada);
        // The check is due 1500 ms after the shell starts: after 1400 ms and an idle client
        // nothing is shown, and the next 100 ms bring the dialog. open leaves the clock alone, so
        // the count really starts at 0.
        clock.advance(1400ms);
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(shown.size(), 0);
        clock.advance(100ms);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, kEsperaLarga);
        QCOMPARE(shown.first().first().toString(), newest);
        auto *dialog = qobject_cast<NotificacionPushDialog *>(openDialog(QStringLiteral("notificacionPushDialog")));
        QVERIFY(dialog);
        QVERIFY(Ui::showsText(dialog, QStringLiteral("Aviso nuevo")));
        QVERIFY(Ui::showsText(dialog, QStringLiteral("Texto del aviso")));
        QVERIFY(Ui::click(dialog, QStringLiteral("Cerrar")));
        QTRY_VERIFY_WITH_TIMEOUT(!openDialog(QStringLiteral("notificacionPushDialog")), kEsperaLarga);
        // Asked from the database, since a closed dialog says nothing about whether the read mark
        // was written. The missing error bar afterwards is the other half of that.
        QCOMPARE(
            backend.query(QStringLiteral("select leida from notificaciones_repartidores where id = ?::uuid"), {newest})
                .value(0)
                .value("leida")
                .toBool(),
            true);
        QVERIFY(!SnackBar::current(shell));

        // The next section switch looks again and finds the next newest.
        QVERIFY(Ui::click(shell, QStringLiteral("Buscar Orden")));
        // The new shell is there right after the click, and its own check has not run, as it waits
        // on the clock. The spy is therefore in place before the signal can be sent.
        SharedLayout *next = shellOf(app);
        QSignalSpy shownNext(next, &SharedLayout::notificacionPushMostrada);
        QVERIFY(settle(clock, [&] { return !shownNext.isEmpty(); }));
        // With 3 January read, 2 January is next. Falling back to the old notice would mean an
        // order other than newest first.
        QVERIFY(shownNext.first().first().toString() != older);
        QVERIFY(Ui::showsText(openDialog(QStringLiteral("notificacionPushDialog")), QStringLiteral("Aviso medio")));
    }

    void liveBroadcastNotices() {
        const Staff s = signedIn(Rol::Administrador);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        QSignalSpy shown(shell, &SharedLayout::notificacionPushMostrada);
        // Past the check at 1500 ms, which finds nothing because no notice has been written yet.
        // From here on, a dialog can only come from a live event.
        clock.advance(1600ms);
        const QString channel = QStringLiteral("notificaciones_push_") + s.company.id;
        QTRY_VERIFY_WITH_TIMEOUT(
            channelNamed(channel) && channelNamed(channel)->state() == RealtimeChannel::State::Joined, kEsperaLarga);
        QCOMPARE(shown.size(), 0);

        // A notice without a kind and a courier's notice open nothing live.
        const auto courier = backend.createUser(s.company, Rol::Repartidor);
        // The last argument, an invalid QVariant, leaves the kind null, unlike the default
        // "general".
        const QString sinTipo =
            insertNotice(s.company.id, QStringLiteral("Sin tipo"), "2026-01-01T10:00:00Z", QVariant(), QVariant());
        insertNotice(s.company.id, QStringLiteral("Del repartidor"), "2026-01-02T10:00:00Z", courier.usuarioId);

        // A staff notice opens 500 ms after it arrives; the newest unread staff notice is the one shown. Coming
        // after the two above on the same channel, it also shows that they had their chance: one dialog only.
        const QString live = insertNotice(s.company.id, QStringLiteral("En vivo"), "2026-01-03T10:00:00Z");
        QVERIFY(settle(clock, [&] { return !shown.isEmpty(); }));
        // A second dialog would be due 500 ms after its event, so after one more second it would
        // have been counted.
        clock.advance(1s);
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().first().toString(), live);
        saveScreenshot(app, QStringLiteral("aviso_plataforma_en_vivo_panel"));
        auto *dialog = openDialog(QStringLiteral("notificacionPushDialog"));
        QVERIFY(Ui::click(dialog, QStringLiteral("Cerrar")));
        QTRY_VERIFY_WITH_TIMEOUT(!openDialog(QStringLiteral("notificacionPushDialog")), kEsperaLarga);
        // The notice without a kind is found at the next check.
        QVERIFY(Ui::click(shell, QStringLiteral("Emisores/Envia")));
        SharedLayout *next = shellOf(app);
        QSignalSpy shownNext(next, &SharedLayout::notificacionPushMostrada);
        // "En vivo" has been read by now and the courier's notice is not for the staff, so the one
        // without a kind is the newest left, although it is the oldest of the three.
        QVERIFY(settle(clock, [&] { return !shownNext.isEmpty(); }));
        QCOMPARE(shownNext.first().first().toString(), sinTipo);
        saveScreenshot(app, QStringLiteral("aviso_plataforma_emisores"));
    }

    // A page with its own shell opened over a section before the section's check (a recipient's detail): only
    // the shell on screen looks, so the notice opens once; the section's shell, shown again, finds it read.
    void aNoticeOpensOnceUnderAPageWithItsOwnShell() {
        const Staff s = signedIn(Rol::Administrador);
        const QString id = insertNotice(s.company.id, QStringLiteral("Aviso único"), "2026-01-01T10:00:00Z");
        const QJsonObject destinatario = cliente(QStringLiteral("destinatarios"), s.company.id);
        QVERIFY(!destinatario.isEmpty());
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *lista = open(app, clock, QStringLiteral("destinatarios"));
        QVERIFY(lista);
        // Pushed while the clock still stands at the start, so the list's check is pending and
        // comes due under the detail page.
        app.navigator()->push(new DetalleDestinatarioScreen(destinatario));
        SharedLayout *detalle = shellOf(app);
        QVERIFY(detalle && detalle != lista);
        QTRY_VERIFY_WITH_TIMEOUT(detalle->companyName().has_value(), kEsperaLarga);
        QSignalSpy enLista(lista, &SharedLayout::notificacionPushMostrada);
        QSignalSpy enDetalle(detalle, &SharedLayout::notificacionPushMostrada);
        clock.advance(1600ms); // both shells' checks are due
        QTRY_COMPARE_WITH_TIMEOUT(openDialogs(QStringLiteral("notificacionPushDialog")), 1, kEsperaLarga);
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(openDialogs(QStringLiteral("notificacionPushDialog")), 1);
        // The signals tell which shell opened the dialog: the one on top did, and the one below
        // kept still although its time had come too.
        QCOMPARE(enDetalle.size(), 1);
        QCOMPARE(enLista.size(), 0);

        QVERIFY(Ui::click(openDialog(QStringLiteral("notificacionPushDialog")), QStringLiteral("Cerrar")));
        QTRY_VERIFY_WITH_TIMEOUT(!openDialog(QStringLiteral("notificacionPushDialog")), kEsperaLarga);
        // Waited for before going back. The list looks again when it is shown, and would find the
        // notice unread if the mark were still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(backend
                                     .query(QStringLiteral("select leida from notificaciones_repartidores where "
                                                           "id = ?::uuid"),
                                            {id})
                                     .value(0)
                                     .value("leida")
                                     .toBool(),
                                 kEsperaLarga);
        app.navigator()->pop();
        QTRY_COMPARE(shellOf(app), lista);
        // Gives a look made on return the time to finish; without it the zero below would prove
        // nothing.
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(enLista.size(), 0);
        QCOMPARE(openDialogs(QStringLiteral("notificacionPushDialog")), 0);
    }

    void aFailedMarkReadShowsTheMessageAndCloses() {
        const Staff s = signedIn(Rol::Administrador);
        const QString id = insertNotice(s.company.id, QStringLiteral("Se borrará"), "2026-01-01T10:00:00Z");
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        QVERIFY(settle(clock, [] { return openDialog(QStringLiteral("notificacionPushDialog")) != nullptr; }));
        // Deleted behind the open dialog, so the update that marks it as read touches no row. The
        // shell has to take that as a failure although the backend reports no error for it.
        QVERIFY(backend.exec(QStringLiteral("delete from notificaciones_repartidores where id = ?::uuid"), {id}));
        QVERIFY(Ui::click(openDialog(QStringLiteral("notificacionPushDialog")), QStringLiteral("Cerrar")));
        QTRY_VERIFY_WITH_TIMEOUT(!openDialog(QStringLiteral("notificacionPushDialog")), kEsperaLarga);
        SnackBar *bar = SnackBar::current(shell);
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("⚠️ Error al marcar notificación como leída."));
        QCOMPARE(bar->kind(), SnackKind::Error);
        // This error bar lasts 2 s, less than the 3 s of the warning about barred sections.
        clock.advance(2100ms);
        QTRY_VERIFY(!SnackBar::current(shell));
    }

    // The console writes one alike row per administrator and employee of the company (administrators first); the
    // notice is the company's, so it opens once: the administrator closes it, and neither his next page nor the
    // employee sees it again. The same notice to a courier and to another company stays unread.
    void aStaffBroadcastOpensOnceForTheCompany() {
        const Staff s = signedIn(Rol::Administrador);
        const auto empleado = backend.createUser(s.company, Rol::Empleado);
        const auto courier = backend.createUser(s.company, Rol::Repartidor);
        const auto otra = backend.createCompany();
        const auto adminOtra = backend.createUser(otra, Rol::Administrador);
        const auto plataforma = backend.createUser({.rol = Rol::SuperAdmin, .tenantId = QString()});
        // A second client with a session of its own, so that calling as the platform administrator
        // does not disturb the session the application under test uses.
        const std::unique_ptr<SupabaseClient> consola = clienteAparte(plataforma);
        QVERIFY(consola);
        const QString titulo = QStringLiteral("Mantenimiento ") + TestBackend::randomToken(6);
        // Sends one copy through the function the console calls and returns the id of the new row,
        // or an empty string when none came back. A JSON null as `repartidorId` addresses the
        // staff. The title, random per run, and the text are the same in each copy, which is what
        // makes them one notice.
        const auto enviar = [&](const QString &tenantId, const QJsonValue &repartidorId) {
            const QJsonValue filas =
                runTask(consola->rpc(QStringLiteral("insertar_notificacion_push"),
                                     {{"p_titulo", titulo},
                                      {"p_mensaje", "El sistema no estará disponible el domingo de 2:00 a 4:00."},
                                      {"p_tenant_id", tenantId},
                                      {"p_repartidor_id", repartidorId},
                                      {"p_tipo", "general"},
                                      {"p_tiene_adjunto", true},
                                      {"p_tipo_adjunto", "url"},
                                      {"p_url_adjunto", "https://estado.example/mantenimiento"}}));
            return filas.toArray().first().toObject().value("id").toString();
        };
        // The copies for the two members of staff are not written one after the other: the other
        // company's lies between them. They must be recognised by what they say and whose they
        // are, not by standing next to each other.
        const QString alRepartidor = enviar(s.company.id, courier.usuarioId);
        const QString alAdministrador = enviar(s.company.id, QJsonValue::Null);
        const QString aLaOtra = enviar(otra.id, QJsonValue::Null);
        const QString alEmpleado = enviar(s.company.id, QJsonValue::Null);

        {
            // The braces end this shell and its clock before other users sign in below, so that
            // two shells never run at once on the shared client.
            FakeClock clock(QDateTime::currentDateTime());
            AppHarness app;
            SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
            QVERIFY(shell);
            QSignalSpy shown(shell, &SharedLayout::notificacionPushMostrada);
            QVERIFY(settle(clock, [&] { return !shown.isEmpty(); }));
            // Long enough for a second dialog, for the employee's copy, to have opened if the
            // copies were treated as separate notices.
            clock.advance(2s);
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(shown.size(), 1);
            QCOMPARE(openDialogs(QStringLiteral("notificacionPushDialog")), 1);
            QDialog *dialog = openDialog(QStringLiteral("notificacionPushDialog"));
            QTRY_VERIFY_WITH_TIMEOUT(Ui::showsText(dialog, titulo), kEsperaLarga);
            QVERIFY(Ui::button(dialog, QStringLiteral("Ver Enlace")));
            saveScreenshot(app, QStringLiteral("aviso_plataforma_panel"));
            QVERIFY(Ui::click(dialog, QStringLiteral("Cerrar")));
            QTRY_VERIFY_WITH_TIMEOUT(!openDialog(QStringLiteral("notificacionPushDialog")), kEsperaLarga);
            QVERIFY(!SnackBar::current(shell));
            // Closing one dialog marks both staff copies, while the courier's copy and the other
            // company's, with the very same title and text, stay unread.
            QVERIFY(backend.noticeRead(alAdministrador));
            QVERIFY(backend.noticeRead(alEmpleado));
            QVERIFY(!backend.noticeRead(alRepartidor));
            QVERIFY(!backend.noticeRead(aLaOtra));

            // Another page: its shell looks again and finds nothing.
            QVERIFY(Ui::click(shell, QStringLiteral("Buscar Orden")));
            SharedLayout *next = shellOf(app);
            QVERIFY(next && next != shell);
            // The new shell's check is 1500 ms away on the clock, so the spy misses nothing; the 2
            // s below bring that check and a margin.
            QSignalSpy shownNext(next, &SharedLayout::notificacionPushMostrada);
            QTRY_VERIFY_WITH_TIMEOUT(next->companyName().has_value(), kEsperaLarga);
            clock.advance(2s);
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(shownNext.size(), 0);
            QCOMPARE(openDialogs(QStringLiteral("notificacionPushDialog")), 0);
        }

        // The employee signs in later: nothing for him either; the other company's administrator still gets his.
        for (const auto &[usuario, espera] : {std::pair{empleado, QString()}, std::pair{adminOtra, aLaOtra}}) {
            QVERIFY(signInClient(usuario.email, usuario.password));
            FakeClock clock(QDateTime::currentDateTime());
            AppHarness app;
            SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
            QVERIFY(shell);
            QSignalSpy shown(shell, &SharedLayout::notificacionPushMostrada);
            clock.advance(2s);
            // Nothing shown can only be asserted once the client is idle; something shown can
            // simply be waited for.
            if (espera.isEmpty()) {
                QVERIFY(waitUntilClientIdle());
                QCOMPARE(shown.size(), 0);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, kEsperaLarga);
                QCOMPARE(shown.first().first().toString(), espera);
            }
            // The notice opened for the second user is still on screen here and is deleted before
            // the harness goes.
            closeDialogs();
        }
    }

    // A notice whose read mark failed stays unread and opens again at the next check (a section switch, a live
    // notice), not each time its shell is shown again under a page that was popped.
    void aNoticeWhoseMarkFailedDoesNotReopenOnReturn() {
        const Staff s = signedIn(Rol::Administrador);
        const QString id = insertNotice(s.company.id, QStringLiteral("No se marca"), "2026-01-01T10:00:00Z");
        const QJsonObject destinatario = cliente(QStringLiteral("destinatarios"), s.company.id);
        QVERIFY(!destinatario.isEmpty());
        // Makes the backend refuse updates of this company's notices while reads and inserts go
        // on. The shell therefore finds and shows the notice, and fails just when it marks it. The
        // fault lasts as long as this object, so to the end of the test.
        WriteFault rechazo(QStringLiteral("notificaciones_repartidores"), QStringLiteral("tenant_id"), s.company.id,
                           WriteFault::failure(QStringLiteral("permission denied"), QStringLiteral("42501"),
                                               {QStringLiteral("UPDATE")}));
        QVERIFY(rechazo.made());
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *lista = open(app, clock, QStringLiteral("destinatarios"));
        QVERIFY(lista);
        QSignalSpy shown(lista, &SharedLayout::notificacionPushMostrada);
        QVERIFY(settle(clock, [&] { return !shown.isEmpty(); }));
        QVERIFY(Ui::click(openDialog(QStringLiteral("notificacionPushDialog")), QStringLiteral("Cerrar")));
        QTRY_VERIFY_WITH_TIMEOUT(!openDialog(QStringLiteral("notificacionPushDialog")), kEsperaLarga);
        QVERIFY(SnackBar::current(lista));
        QCOMPARE(SnackBar::current(lista)->text(), QStringLiteral("⚠️ Error al marcar notificación como leída."));
        // Confirms that the fault worked: the notice is unread, and the shell would find it again
        // whenever it looked.
        QVERIFY(!backend.noticeRead(id));

        // Twice, so that a shell which keeps quiet on the first return but looks again on the
        // second is caught as well.
        for (int vez = 0; vez < 2; ++vez) {
            app.navigator()->push(new DetalleDestinatarioScreen(destinatario));
            QPointer<SharedLayout> detalle = shellOf(app);
            QVERIFY(detalle && detalle != lista);
            QTRY_VERIFY_WITH_TIMEOUT(detalle->companyName().has_value(), kEsperaLarga);
            app.navigator()->pop();
            // The detail must be destroyed first, so that no check of its own can open the notice
            // and be mistaken for the list's.
            QTRY_VERIFY_WITH_TIMEOUT(!detalle, kEsperaLarga);
            QCOMPARE(shellOf(app), lista);
            QVERIFY(lista->isVisible());
            // Beyond both delays, the 1500 ms at the start and the 500 ms after a live event. The
            // notice is still unread, so the count staying at 1 shows that the shell did not look,
            // or remembered what it had shown.
            clock.advance(2s);
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(shown.size(), 1);
            QCOMPARE(openDialogs(QStringLiteral("notificacionPushDialog")), 0);
        }

        // The next section's check finds it, unread.
        QVERIFY(Ui::click(lista, QStringLiteral("Emisores/Envia")));
        SharedLayout *next = shellOf(app);
        QSignalSpy shownNext(next, &SharedLayout::notificacionPushMostrada);
        QVERIFY(settle(clock, [&] { return !shownNext.isEmpty(); }));
        QCOMPARE(shownNext.first().first().toString(), id);
    }

    // One broadcast, one dialog. The console writes a copy for each of the company's staff, and each copy that
    // arrives asks the shell to look: copies that arrive together, one that arrives while the notice is open, and one
    // that arrives after it was closed (the console's copies for every company can take a while) open nothing more.
    void aLiveBroadcastOpensOnce_data() {
        QTest::addColumn<QString>("llegada");
        QTest::newRow("copies together") << "juntas";
        QTest::newRow("a copy while the notice is open") << "abierto";
        QTest::newRow("a copy after it was closed") << "cerrado";
    }
    void aLiveBroadcastOpensOnce() {
        QFETCH(QString, llegada);
        const Staff s = signedIn(Rol::Administrador);
        backend.createUser(s.company, Rol::Empleado);
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        QSignalSpy shown(shell, &SharedLayout::notificacionPushMostrada);
        // The check at the start is over before any copy exists, so each look from here on is
        // caused by an event.
        clock.advance(1600ms);
        QVERIFY(waitChannelJoined(QStringLiteral("notificaciones_push_") + s.company.id));
        // A channel of the test's own on the same socket: a copy it has received has reached the shell too.
        const auto llegadas = std::make_shared<QStringList>();
        QObject dueno;
        RealtimeChannel *testigo = supabase().channel(QStringLiteral("testigo_avisos_") + s.company.id, &dueno);
        testigo
            ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("notificaciones_repartidores"),
                                ChangeFilter::eq(QStringLiteral("tenant_id"), s.company.id),
                                [llegadas](const PostgresChangePayload &p) {
                                    *llegadas << p.newRecord.value(QLatin1String("id")).toString();
                                })
            .subscribe();
        QVERIFY(waitChannelJoined(QStringLiteral("testigo_avisos_") + s.company.id));
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(shown.size(), 0);

        const QString titulo = QStringLiteral("Mantenimiento ") + TestBackend::randomToken(6);
        // All copies come from one statement and have the same company, title, text and kind. The
        // ids are returned so that the test can wait for each copy and later ask whether it was
        // read.
        const auto copias = [&](int cuantas) {
            const auto filas = backend.query(
                QStringLiteral("insert into notificaciones_repartidores (tenant_id, titulo, mensaje, tipo, leida) "
                               "select ?::uuid, ?, 'El domingo no habrá servicio.', 'general', false "
                               "from generate_series(1, ?) returning id::text"),
                {s.company.id, titulo, cuantas});
            QStringList ids;
            for (const QVariantMap &fila : filas)
                ids << fila.value("id").toString();
            return ids;
        };
        // Each copy's look is due 500 ms after it arrives: the clock moves past it, and every look has ended.
        const auto lookedAt = [&](const QStringList &ids) {
            // The order of these steps is the point. First the copies must have arrived, then
            // queued calls run so that the shell has set its timers, and only then does the clock
            // move 600 ms, past the 500 ms delay. Moving it sooner would leave a timer set
            // afterwards waiting on a clock that stands still, and the missing dialog would look
            // like success.
            const bool llegaron = QTest::qWaitFor(
                [&] {
                    return std::all_of(ids.cbegin(), ids.cend(),
                                       [&](const QString &id) { return llegadas->contains(id); });
                },
                kEsperaLarga);
            drainQueuedCalls();
            clock.advance(600ms);
            return llegaron && waitUntilClientIdle();
        };
        // False when no dialog is open, when the button is not found or when the dialog does not
        // go away. The && stops at the first failure, so a null dialog is never clicked.
        const auto cerrarAviso = [&] {
            QDialog *dialogo = openDialog(QStringLiteral("notificacionPushDialog"));
            return dialogo && Ui::click(dialogo, QStringLiteral("Cerrar")) &&
                   QTest::qWaitFor([] { return !openDialog(QStringLiteral("notificacionPushDialog")); }, kEsperaLarga);
        };

        // "juntas" writes two copies in one go and is then complete. The other two cases write one
        // now and the second later, with the dialog still open or already closed.
        QStringList ids = copias(llegada == QLatin1String("juntas") ? 2 : 1);
        QVERIFY(lookedAt(ids));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(openDialogs(QStringLiteral("notificacionPushDialog")), 1);
        if (llegada == QLatin1String("cerrado"))
            QVERIFY(cerrarAviso());
        if (llegada != QLatin1String("juntas")) {
            const QStringList otra = copias(1);
            QVERIFY(lookedAt(otra));
            ids << otra;
        }
        // Two copies in each of the three cases and one dialog in total. After "cerrado" none is
        // open, since the later copy did not bring it back; in the other two the first is still
        // there to be closed.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(openDialogs(QStringLiteral("notificacionPushDialog")), llegada == QLatin1String("cerrado") ? 0 : 1);
        if (llegada != QLatin1String("cerrado"))
            QVERIFY(cerrarAviso());
        // Closed once, every copy is read, and no look opens it again.
        for (const QString &id : std::as_const(ids))
            QTRY_VERIFY_WITH_TIMEOUT(backend.noticeRead(id), kEsperaLarga);
        // A last chance for a late look: with both copies read it would find nothing to show.
        clock.advance(1s);
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(openDialogs(QStringLiteral("notificacionPushDialog")), 0);
    }

    void onlyCompanyStaffSeeBroadcastNotices() {
        // The platform administrator has no notices, even with a company key.
        const Staff s = signedIn(Rol::SuperAdmin);
        // The notice is one that staff of the company would see, and the user has the company's
        // key, so nothing but his role keeps it from him.
        insertNotice(s.company.id, QStringLiteral("Aviso"), "2026-01-01T10:00:00Z");
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        SharedLayout *shell = open(app, clock, QStringLiteral("dashboard"));
        QVERIFY(shell);
        QSignalSpy shown(shell, &SharedLayout::notificacionPushMostrada);
        clock.advance(2s);
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(shown.size(), 0);
        // The chat channel exists while the broadcast one does not: the shell did start its
        // channels and left this one out on purpose.
        QVERIFY(!channelNamed(QStringLiteral("notificaciones_push_") + s.company.id));
        QVERIFY(channelNamed(QStringLiteral("notificaciones_chat_admin")));
    }
};

QUENZAR_TEST_MAIN(TestSharedLayout)
#include "tst_shared_layout.moc"
