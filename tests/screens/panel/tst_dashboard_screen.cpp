// quenzar-test: backend
// quenzar-test: timeout 120
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/ui/cards.h"
#include "screens/acceso/role_redirect_screen.h"
#include "screens/panel/dashboard_screen.h"
#include "screens/panel/page_registry.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"
#include "widgets/company_avatar.h"
#include "widgets/shared_layout.h"
#include "widgets/sidebar_menu_item.h"

#include <QDir>

using namespace std::chrono_literals;

namespace {

// The shell can be the current page itself, as when frameGeometry starts a SharedLayout directly,
// or a widget somewhere below it. Both shapes are tried, and null comes back when there is no page
// or no shell in it.
SharedLayout *shellOf(AppHarness &app) {
    QWidget *page = app.current();
    if (auto *shell = qobject_cast<SharedLayout *>(page))
        return shell;
    // findChild looks at descendants only, so a page that is itself the shell has to be caught by
    // the cast above. The cast accepts a null page, but the member call here does not, hence the
    // test.
    return page ? page->findChild<SharedLayout *>() : nullptr;
}

// The rectangle of `widget` in `root`'s coordinates.
QRect placed(const QWidget *widget, const QWidget *root) {
    // mapTo needs `root` to be an ancestor of `widget`. Putting both rectangles into one
    // coordinate system is what lets the tests subtract their edges.
    return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
}

} // namespace

// Runs the panel shell against the test backend: first the way in from the role redirect, then the
// measures of the frame. Each test creates its own company and user, signs in, and only then
// starts the page, so that the page loads with that session.
class TestDashboardScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // Saves a picture of `widget` when QUENZAR_SCREENSHOT_DIR names a folder (for looking at the shell).
    static void keepPicture(QWidget *widget, const QString &name) {
        // An unset variable reads as an empty string, so an ordinary run writes nothing. The
        // result of save() is not checked: a picture that can't be written does not fail the test.
        const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    // generate_series yields one row per number, so a count of 7 inserts seven pending requests in
    // a single statement, and 0 inserts none.
    bool insertPending(const QString &tenantId, int count) {
        return backend.exec(QStringLiteral("insert into solicitudes_pago_repartidores (tenant_id, repartidor_nombre, "
                                           "estado) select ?::uuid, 'Rosa', 'PENDIENTE' from generate_series(1, ?)"),
                            {tenantId, count});
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, and skips the test when a
    // check in here fails.
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void administratorLandsOnTheOrdersTable() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        QVERIFY(signInClient(admin.email, admin.password));
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.start(new RoleRedirectScreen(Rol::Administrador, QStringLiteral("Ana"), admin.email));
        clock.advance(500ms);
        clock.advance(500ms);
        QTRY_COMPARE_WITH_TIMEOUT(app.currentName(), QStringLiteral("DashboardScreen"), kEsperaLarga);
        // A depth of 1 means the dashboard took the place of the redirect screen instead of being
        // pushed over it, so there is nothing to go back to.
        QCOMPARE(app.navigator()->depth(), 1);
        SharedLayout *shell = shellOf(app);
        QVERIFY(shell);
        QCOMPARE(shell->currentRoute(), QStringLiteral("ordenes"));
        // The comparison works both ways: the "ordenes" entry must be selected and the others must
        // not be.
        for (SidebarMenuItem *item : shell->findChildren<SidebarMenuItem *>())
            QCOMPARE(item->isSelected(), item->route() == QLatin1String("ordenes"));
        auto *card = qobject_cast<ContentCard *>(shell->child());
        QVERIFY(card);
        QCOMPARE(card->content()->objectName(), QStringLiteral("OrdenesTableScreen"));
        // Choosing "Órdenes" again keeps this very page.
        QWidget *page = app.current();
        // The queued calls are drained before the comparison, so that a page change put off to the
        // event loop would have happened by then.
        shell->menuItem(QStringLiteral("ordenes"))->click();
        drainQueuedCalls();
        QCOMPARE(app.current(), page);
    }

    // The frame's measures, for the administrator and for an employee (whose start page has no card).
    void frameGeometry_data() {
        QTest::addColumn<QString>("rol");
        QTest::newRow("administrator") << Rol::Administrador;
        QTest::newRow("employee") << Rol::Empleado;
    }

    void frameGeometry() {
        QFETCH(QString, rol);
        // The avatar check below expects the letter "E", which comes from this name.
        const auto company = backend.createCompany({.nombre = QStringLiteral("Envíos Caribe Express")});
        const auto user = backend.createUser(company, rol);
        // The requests are in the table before the shell starts, so its own load finds all seven.
        QVERIFY(insertPending(company.id, 7));
        QVERIFY(signInClient(user.email, user.password));
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.window()->resize(1280, 800);
        const bool admin = rol == Rol::Administrador;
        // The cast gives the two branches of the conditional the common type QWidget *.
        app.start(admin ? static_cast<QWidget *>(new DashboardScreen)
                        : new SharedLayout(PageRegistry::create(PageId::OrdenesTableScreen),
                                           QStringLiteral("empleado_ordenes")));
        SharedLayout *shell = shellOf(app);
        // The count comes from the backend after the page is shown, so it is polled for, and the
        // layout is left to settle before anything is measured.
        QTRY_VERIFY_WITH_TIMEOUT(shell->solicitudesPendientes() == 7, kEsperaLarga);
        QVERIFY(waitForLayout());
        QWidget *root = app.window();

        const QRect sidebar = placed(shell->findChild<QWidget *>(QStringLiteral("sidebar")), root);
        QCOMPARE(sidebar.width(), 280);
        QCOMPARE(sidebar.height(), root->height());
        const QRect header = placed(shell->findChild<QWidget *>(QStringLiteral("shellHeader")), root);
        QCOMPARE(header.height(), 70);
        QCOMPARE(header.left(), 280);
        // QRect::right() is left + width - 1, so in a window 1280 wide the header spans 280 to
        // 1279.
        QCOMPARE(header.right(), root->width() - 1);
        QCOMPARE(shell->findChild<CompanyAvatar *>()->size(), QSize(60, 60));
        QCOMPARE(shell->findChild<CompanyAvatar *>()->letra(), QStringLiteral("E"));
        const QRect content = placed(shell->findChild<QWidget *>(QStringLiteral("shellContent")), root);
        QVERIFY(content.top() > header.bottom());
        if (admin) {
            auto *card = qobject_cast<ContentCard *>(shell->child());
            QVERIFY(card);
            const QRect panel = placed(card->panel(), root);
            // Right and bottom edges are inclusive in both rectangles, so the differences are the
            // plain margins, with no pixel to correct.
            QCOMPARE(panel.left() - content.left(), 20);
            QCOMPARE(panel.top() - content.top(), 20);
            QCOMPARE(content.right() - panel.right(), 20);
            QCOMPARE(content.bottom() - panel.bottom(), 20);
            QCOMPARE(shell->menuItem(QStringLiteral("repartidores"))->badgeText(), QStringLiteral("7"));
        } else {
            // Without a card there is no margin either: the page fills the content area exactly.
            QCOMPARE(placed(shell->child(), root), content);
            // The route "empleado_ordenes" given to the shell above must not light up an entry of
            // the menu table.
            for (const SharedLayout::MenuEntry &entry : SharedLayout::menuTable())
                QVERIFY(!shell->menuItem(entry.route)->isSelected());
            QVERIFY(shell->menuItem(QStringLiteral("repartidores"))->isBarred());
        }
        keepPicture(root, admin ? QStringLiteral("shell-administrador") : QStringLiteral("shell-empleado"));
    }
};

QUENZAR_TEST_MAIN(TestDashboardScreen)
#include "tst_dashboard_screen.moc"
