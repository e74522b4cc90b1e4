// quenzar-test: backend
// quenzar-test: timeout 400
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/ui/snack_bar.h"
#include "screens/ajustes/envios_ajustes_screen.h"
#include "services/sucursales_service.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/geografia_fixture.h"
#include "support/orden_form_driver.h"
#include "support/ordenes_table_rig.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/ajustes/dialogo_sucursal.h"
#include "widgets/seccion_orden.h"
#include "widgets/shell_pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace OrdenFormDriver;

namespace {

// Answers the empty QString while the page has no bar yet, so a caller can poll it with startsWith
// and simply get false until the message shows.
QString textoSnack(QWidget *page) {
    SnackBar *bar = Ui::newestSnack(page);
    return bar ? bar->text() : QString();
}

} // namespace

// The pickup-and-branches section of the settings page against the local backend: the main branch made from the
// company's address, the list, the add, edit and delete dialogs with their rules and messages, the count of
// active master couriers, and who may write branches.
class TestEnviosAjustesSucursales : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // A company with one administrator of its own. The tests each make new ones, so the rows
    // counted by company id come from that test alone.
    struct Empresa {
        TestBackend::Company company;
        TestBackend::User admin;
    };
    // The columns given are stored on the company record itself, where the main branch later takes
    // its address from. With the default empty map the company has no address at all.
    Empresa empresa(const QVariantMap &tenantColumns = {}) {
        TestBackend::CompanyOptions o;
        o.tenantColumns = tenantColumns;
        Empresa e;
        e.company = backend.createCompany(o);
        e.admin = backend.createUser(e.company, Rol::Administrador);
        return e;
    }
    // Reads the table through the test backend and not through the signed-in client, so a test can
    // see rows that its current user may not read. Descending order puts true before false, so
    // first() is the main branch and last() the newest name in the alphabet. PostgreSQL puts null
    // first in descending order, so first() is not the main branch once a row has a null flag.
    QList<QVariantMap> sucursales(const QString &tenantId) {
        return backend.query(QStringLiteral("select id::text as id, nombre, pais, provincia, municipio, direccion, "
                                            "es_principal, tenant_id::text as tenant_id from sucursales "
                                            "where tenant_id = ?::uuid order by es_principal desc, nombre"),
                             {tenantId});
    }
    // Inserts straight into the table, past the dialog and its rules. The municipality is left
    // out, so it stays null, and the rest of the address is fixed, which is why the list test can
    // expect "Calle 1, , Florida, Estados Unidos". An empty id means that the insert returned no
    // row.
    QString sucursal(const QString &tenantId, const QString &nombre, bool principal = false) {
        const auto r = backend.query(QStringLiteral("insert into sucursales (tenant_id, nombre, pais, provincia, "
                                                    "direccion, es_principal) values (?::uuid, ?, 'Estados Unidos', "
                                                    "'Florida', 'Calle 1', ?) returning id::text as id"),
                                     {tenantId, nombre, principal});
        return r.isEmpty() ? QString() : r.first().value("id").toString();
    }
    // Fills the options by hand because the courier tests need extra user columns, such as the
    // master flag or the suspension, on top of role and company.
    TestBackend::User repartidor(const QString &tenantId, const QVariantMap &extra) {
        TestBackend::UserOptions o;
        o.rol = Rol::Repartidor;
        o.tenantId = tenantId;
        o.extra = extra;
        return backend.createUser(o);
    }
    // The page is a plain pointer to a widget inside the shell handed to the harness, so keep the
    // whole Pagina alive for as long as the page is used.
    struct Pagina {
        std::unique_ptr<AppHarness> app;
        EnviosAjustesScreen *page = nullptr;
    };
    // Signs in, starts the "envios" page in a harness of its own, waits for its first load and
    // opens the pickup section. When it returns, the main branch has been made and the list can be
    // read. Rows that the page must show have to be inserted before this call.
    Pagina abrir(const TestBackend::User &user) {
        // QVERIFY returns without a value, so it cannot be used in a method that returns one. A
        // failed sign-in is therefore only logged, and the test goes on to fail at a later check.
        if (!signInClient(user.email, user.password))
            qWarning("sign-in failed");
        Pagina p;
        p.app = std::make_unique<AppHarness>();
        p.app->window()->resize(1366, 900);
        QWidget *shell = ShellPages::pageForRoute(QStringLiteral("envios"));
        p.page = shell->findChild<EnviosAjustesScreen *>();
        // The spy must exist before start(), or a load that ends early would go unseen and the
        // wait below would run to its limit.
        QSignalSpy cargada(p.page, &EnviosAjustesScreen::cargaTerminada);
        p.app->start(shell);
        p.app->window()->show();
        ESPERAR_O_FALLAR([&] { return !cargada.isEmpty(); }, kEsperaLarga);
        p.page->abrirSeccion(QStringLiteral("ajustes_recogida"));
        // Gives events already posted by opening the section one turn of the loop, since the
        // callers go on to read which widgets are visible.
        QTest::qWait(0);
        return p;
    }

    // Reads the names from the labels on screen, in child order. isVisible() is false as soon as a
    // parent is hidden, so names in a closed section do not count and the answer is then an empty
    // list.
    QStringList nombresMostrados(EnviosAjustesScreen *page) {
        QStringList out;
        auto *lista = page->findChild<QWidget *>(QStringLiteral("listaSucursales"));
        for (QLabel *l : lista->findChildren<QLabel *>(QStringLiteral("nombreSucursal")))
            if (l->isVisible())
                out << l->text();
        return out;
    }

    // Opens the dialog with its button and answers it once it shows.
    DialogoSucursal *abrirDialogo(EnviosAjustesScreen *page, QAbstractButton *boton) {
        tocar(boton);
        DialogoSucursal *d = nullptr;
        // The search is repeated on each poll because the dialog may not exist right after the
        // tap. A null answer means that it did not show in time, so check it before use.
        const bool visible = QTest::qWaitFor(
            [&d, page] { return (d = page->findChild<DialogoSucursal *>()) && d->isVisible(); }, kEsperaLarga);
        return visible ? d : nullptr;
    }
    // A disabled button gives false at once instead of after the full timeout. A true answer means
    // that the page has also reloaded its branches, so both the table and the list on screen can
    // be compared next.
    bool aceptarYRecargar(EnviosAjustesScreen *page, DialogoSucursal *d) {
        QSignalSpy recarga(page, &EnviosAjustesScreen::sucursalesCargadas);
        if (!d->aceptar()->isEnabled())
            return false;
        tocar(d->aceptar());
        // wait() reports only signals that arrive while it is waiting, so this counts on the
        // reload ending after the tap has returned.
        return recarga.wait(kEsperaLarga);
    }

private Q_SLOTS:
    // QTest runs this once before the tests, and if it fails none of them is run.
    void initTestCase() { QVERIFY(asegurarEstadosUnidos()); }

    // QTest calls this before each test and again before each data row, so no row starts from the
    // desktop state the previous one left.
    void init() { prepararEscritorio(); }

    // The main branch is made from the company's address when the page opens and no branch is marked main; it
    // is shown as the main address, never in the list.
    void theMainBranchComesFromTheAddress_data() {
        QTest::addColumn<QVariantMap>("columnas");
        QTest::addColumn<bool>("otraSucursal");
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<QString>("linea");
        // The expected line joins the parts with a comma and puts "ZIP: " before the code: street,
        // municipality, province, code, country.
        QTest::newRow("full address") << QVariantMap{{"direccion", "Calle Ocho 100"},
                                                     {"pais_direccion_principal", "Estados Unidos"},
                                                     {"provincia", "Florida"},
                                                     {"municipio", "Miami"},
                                                     {"zip_code", "33135"}}
                                      << false << "Estados Unidos"
                                      << "Calle Ocho 100"
                                      << "Calle Ocho 100, Miami, Florida, ZIP: 33135, Estados Unidos";
        // With no columns set the country falls back to "Estados Unidos" and the address is an
        // empty text. The line then holds the country alone, with no separators for the missing
        // parts.
        QTest::newRow("no address at all") << QVariantMap{} << false << "Estados Unidos"
                                           << ""
                                           << "Estados Unidos";
        // A country on the company record wins over the default, even when there is no street.
        QTest::newRow("another country") << QVariantMap{{"pais_direccion_principal", "México"}} << false << "México"
                                         << ""
                                         << "México";
        // An existing branch that is not marked main must not stop the main one from being made,
        // so this row ends with two branches.
        QTest::newRow("only other branches") << QVariantMap{{"direccion", "Av 1"}} << true << "Estados Unidos"
                                             << "Av 1"
                                             << "Av 1, Estados Unidos";
    }
    void theMainBranchComesFromTheAddress() {
        QFETCH(QVariantMap, columnas);
        QFETCH(bool, otraSucursal);
        QFETCH(QString, pais);
        QFETCH(QString, direccion);
        QFETCH(QString, linea);
        const Empresa e = empresa(columnas);
        // Inserted before the page opens, so that the load finds a company that has a branch but
        // no main one.
        if (otraSucursal)
            sucursal(e.company.id, QStringLiteral("Centro"));
        Pagina p = abrir(e.admin);
        const auto filas = sucursales(e.company.id);
        QCOMPARE(filas.size(), otraSucursal ? 2 : 1);
        // The main branch comes first because sucursales() sorts the true flag ahead of false.
        const QVariantMap principal = filas.first();
        QCOMPARE(principal.value("nombre").toString(), QStringLiteral("Sucursal Principal"));
        QVERIFY(principal.value("es_principal").toBool());
        QCOMPARE(principal.value("pais").toString(), pais);
        QCOMPARE(principal.value("direccion").toString(), direccion);
        // toString() turns null into an empty text, so in the rows without a street the comparison
        // above would also pass for null. This line makes sure that an empty text was stored.
        QVERIFY(!principal.value("direccion").isNull());
        QCOMPARE(p.page->findChild<QLabel *>(QStringLiteral("lineaDireccionPrincipal"))->text(), linea);
        QVERIFY(p.page->findChild<QWidget *>(QStringLiteral("cajaDireccionPrincipal"))->isVisible());
        QCOMPARE(nombresMostrados(p.page), otraSucursal ? QStringList{"Centro"} : QStringList());
        // The notice for an empty list is checked by its existence, not its visibility. The main
        // branch does not count as a listed one, so a company with only that branch still gets the
        // notice.
        QCOMPARE(p.page->findChild<QWidget *>(QStringLiteral("sinSucursales")) != nullptr, !otraSucursal);
        // Opening again makes no second one.
        Pagina otra = abrir(e.admin);
        QCOMPARE(sucursales(e.company.id).size(), otraSucursal ? 2 : 1);
    }

    // Two settings pages of one company opened at once make one main branch.
    void twoPagesMakeOneMainBranch() {
        const Empresa e = empresa({{"direccion", "Calle 5"}});
        auto primera = std::make_unique<AppHarness>();
        auto segunda = std::make_unique<AppHarness>();
        QVERIFY(signInClient(e.admin.email, e.admin.password));
        QWidget *a = ShellPages::pageForRoute(QStringLiteral("envios"));
        QWidget *b = ShellPages::pageForRoute(QStringLiteral("envios"));
        // Both pages work under the single sign-in above. The spies are set before either page
        // starts, so neither load can end unseen.
        QSignalSpy ca(a->findChild<EnviosAjustesScreen *>(), &EnviosAjustesScreen::cargaTerminada);
        QSignalSpy cb(b->findChild<EnviosAjustesScreen *>(), &EnviosAjustesScreen::cargaTerminada);
        // Both are started before the test waits for either, so that each page can look for a main
        // branch while the other is doing the same. Waiting between the two would turn this into
        // the plain reopening case.
        primera->start(a);
        segunda->start(b);
        QTRY_VERIFY_WITH_TIMEOUT(ca.size() == 1 && cb.size() == 1, kEsperaLarga);
        QCOMPARE(sucursales(e.company.id).size(), 1);
        // Both lists hold it.
        for (QWidget *w : {a, b}) {
            const auto &lista = w->findChild<EnviosAjustesScreen *>()->sucursales();
            QCOMPARE(lista.size(), 1);
            // Compared as a JSON value, so only a real true passes; null or a text would not.
            QCOMPARE(lista.first().value("es_principal"), QJsonValue(true));
        }
    }

    // Branches are listed Z to A after any marked main, the main one never among them, each with its address and both
    // separators even around a missing municipality.
    void theList() {
        const Empresa e = empresa({{"direccion", "Calle 5"}});
        // Inserted in neither rising nor falling order, so a list that kept the order of insertion
        // would fail the check.
        sucursal(e.company.id, QStringLiteral("Beta"));
        sucursal(e.company.id, QStringLiteral("Zeta"));
        sucursal(e.company.id, QStringLiteral("Alfa"));
        // Written by hand because the helper always sets the flag, while this row needs a null one
        // and no address.
        QVERIFY(backend.exec(QStringLiteral("insert into sucursales (tenant_id, nombre, es_principal) values "
                                            "(?::uuid, 'Norte', null)"),
                             {e.company.id}));
        Pagina p = abrir(e.admin);
        // Not main before unmarked, each Z to A.
        QCOMPARE(nombresMostrados(p.page), (QStringList{"Zeta", "Beta", "Alfa", "Norte"}));
        QStringList direcciones;
        // Collected in the same order as the names, so the first is the address of "Zeta" and the
        // last that of "Norte".
        for (QLabel *l : p.page->findChildren<QLabel *>(QStringLiteral("direccionSucursal")))
            if (l->isVisible())
                direcciones << l->text();
        // The four parts are street, municipality, province and country, joined by ", " even when
        // empty. A missing municipality leaves ", , " in the middle, and four empty parts leave
        // three separators, ", , , ".
        QCOMPARE(direcciones.first(), QStringLiteral("Calle 1, , Florida, Estados Unidos"));
        QCOMPARE(direcciones.last(), QStringLiteral(", , , "));
    }

    // The add dialog: its button waits for a name, an address and a province; a province change clears the
    // municipality; the new branch is in "Estados Unidos", not main, without municipality when none is chosen.
    void addingABranch() {
        const Empresa e = empresa({{"direccion", "Calle 5"}});
        Pagina p = abrir(e.admin);
        EnviosAjustesScreen *page = p.page;
        QVERIFY(!page->hayCambiosSinGuardar());
        DialogoSucursal *d = abrirDialogo(page, page->findChild<QPushButton *>(QStringLiteral("agregarSucursal")));
        QVERIFY(d);
        QCOMPARE(d->provincia()->count(), 2);
        QCOMPARE(d->provincia()->itemText(0), QStringLiteral("Texas")); // Z to A
        QVERIFY(!d->municipio()->isEnabled());
        QCOMPARE(d->municipio()->placeholderText(), QStringLiteral("Selecciona primero la provincia"));
        QVERIFY(Ui::showsText(d, QStringLiteral("Fijo")));
        // Address and province are filled in as well, so the name of spaces is the one thing left
        // that can hold the button back.
        escribir(d->nombre(), QStringLiteral("   "));
        d->direccion()->setPlainText(QStringLiteral("Calle 9"));
        QVERIFY(elegirEnLista(d->provincia(), QStringLiteral("Florida")));
        QVERIFY(!d->aceptar()->isEnabled()); // a name of spaces only
        escribir(d->nombre(), QStringLiteral(" Sucursal Miami "));
        // No municipality has been chosen yet, which shows that it is not needed for saving.
        QVERIFY(d->aceptar()->isEnabled());
        // The municipalities arrive some time after the province is chosen, so the count is
        // polled, and the enabled state and the hint are read only after it.
        QTRY_COMPARE_WITH_TIMEOUT(d->municipio()->count(), 2, kEsperaLarga);
        QVERIFY(d->municipio()->isEnabled());
        QCOMPARE(d->municipio()->placeholderText(), QStringLiteral("Selecciona el municipio (opcional)"));
        QVERIFY(elegirEnLista(d->municipio(), QStringLiteral("Miami")));
        // Changing the province after choosing "Miami" is what tests the clearing: a municipality
        // left over from Florida would otherwise be saved under Texas. The null municipality in
        // the stored row below confirms it.
        QVERIFY(elegirEnLista(d->provincia(), QStringLiteral("Texas")));
        QCOMPARE(d->municipio()->currentIndex(), -1); // cleared with the province
        QVERIFY(d->aceptar()->isEnabled());
        if (const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR"); !dir.isEmpty())
            d->grab().save(QDir(dir).filePath(QStringLiteral("dialogo_sucursal.png")));
        // Taken before the action, so that a message from an earlier step cannot be mistaken for
        // the answer to this one.
        const qsizetype dicho = Ui::snackMark();
        QVERIFY(aceptarYRecargar(page, d));
        QTRY_COMPARE(Ui::newestSnackSince(dicho), QStringLiteral("Sucursal agregada exitosamente"));
        QCOMPARE(Ui::snackSaid(dicho, QStringLiteral("Sucursal agregada exitosamente")).kind, SnackKind::Success);
        const auto filas = sucursales(e.company.id);
        QCOMPARE(filas.size(), 2);
        // The main branch sorts first, so with two rows the last is the new one. Its name was
        // typed with spaces around it and must be stored without them.
        const QVariantMap nueva = filas.last();
        QCOMPARE(nueva.value("nombre").toString(), QStringLiteral("Sucursal Miami"));
        QCOMPARE(nueva.value("pais").toString(), QStringLiteral("Estados Unidos"));
        QCOMPARE(nueva.value("provincia").toString(), QStringLiteral("Texas"));
        QVERIFY(nueva.value("municipio").isNull());
        QCOMPARE(nueva.value("direccion").toString(), QStringLiteral("Calle 9"));
        QVERIFY(!nueva.value("es_principal").toBool());
        QCOMPARE(nombresMostrados(page), QStringList{"Sucursal Miami"});
        // A branch write is no unsaved change of the page.
        QVERIFY(!page->hayCambiosSinGuardar());
    }

    // Name and address are filled in and the province is not, so the missing province alone keeps
    // the button disabled.
    void aProvinceIsRequiredAndCancelWritesNothing() {
        const Empresa e = empresa({{"direccion", "Calle 5"}});
        Pagina p = abrir(e.admin);
        DialogoSucursal *d = abrirDialogo(p.page, p.page->findChild<QPushButton *>(QStringLiteral("agregarSucursal")));
        escribir(d->nombre(), QStringLiteral("Norte"));
        d->direccion()->setPlainText(QStringLiteral("Calle 2"));
        QVERIFY(!d->aceptar()->isEnabled());
        tocar(d->findChild<QPushButton *>(QStringLiteral("cancelarSucursal")));
        QTRY_VERIFY(!p.page->findChild<DialogoSucursal *>());
        // Waits for the client to finish its requests before counting, so that a write sent by
        // mistake would already be in the table. The one row left is the main branch.
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(sucursales(e.company.id).size(), 1);
    }

    // Editing writes name, province, municipality and address; the company and the main flag stay.
    void editingABranch() {
        const Empresa e = empresa({{"direccion", "Calle 5"}});
        const QString id = sucursal(e.company.id, QStringLiteral("Centro"));
        // The helper leaves the municipality null, so it is set here, before the page loads, to
        // give the dialog a value to show.
        QVERIFY(backend.exec(QStringLiteral("update sucursales set municipio = 'Miami' where id = ?::uuid"), {id}));
        Pagina p = abrir(e.admin);
        // Each row in the list is named after its branch id, so the button found inside it belongs
        // to this branch.
        QWidget *fila = p.page->findChild<QWidget *>(QStringLiteral("sucursal_") + id);
        QVERIFY(fila);
        DialogoSucursal *d = abrirDialogo(p.page, fila->findChild<QPushButton *>(QStringLiteral("editarSucursal")));
        QCOMPARE(d->nombre()->text(), QStringLiteral("Centro"));
        QCOMPARE(d->provincia()->currentText(), QStringLiteral("Florida"));
        // Read without polling: the stored municipality must already be selected when the dialog
        // shows.
        QCOMPARE(d->municipio()->currentText(), QStringLiteral("Miami"));
        QCOMPARE(d->municipio()->placeholderText(), QStringLiteral("Selecciona el municipio"));
        escribir(d->nombre(), QStringLiteral("Centro Nuevo "));
        QVERIFY(elegirEnLista(d->municipio(), QStringLiteral("Hialeah")));
        const qsizetype dicho = Ui::snackMark();
        QVERIFY(aceptarYRecargar(p.page, d));
        QTRY_COMPARE(Ui::newestSnackSince(dicho), QStringLiteral("Sucursal actualizada exitosamente"));
        const auto filas = sucursales(e.company.id);
        const QVariantMap cambiada = filas.last();
        // The same id shows that the row was changed in place and not replaced by a new one.
        QCOMPARE(cambiada.value("id").toString(), id);
        QCOMPARE(cambiada.value("nombre").toString(), QStringLiteral("Centro Nuevo"));
        QCOMPARE(cambiada.value("municipio").toString(), QStringLiteral("Hialeah"));
        QCOMPARE(cambiada.value("tenant_id").toString(), e.company.id);
        QVERIFY(!cambiada.value("es_principal").toBool());
    }

    // Adding and editing are one dialog: both have the close × (closing writes nothing), the fixed country and the
    // same fields and buttons; only the title, the symbol and the button's word differ.
    void addAndEditAreOneDialog_data() {
        QTest::addColumn<bool>("agregar");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("add") << true << "Agregar Sucursal";
        QTest::newRow("edit") << false << "Editar Sucursal";
    }
    void addAndEditAreOneDialog() {
        QFETCH(bool, agregar);
        QFETCH(QString, titulo);
        const Empresa e = empresa({{"direccion", "Calle 5"}});
        const QString id = sucursal(e.company.id, QStringLiteral("Centro"));
        Pagina p = abrir(e.admin);
        QWidget *fila = p.page->findChild<QWidget *>(QStringLiteral("sucursal_") + id);
        QVERIFY(fila);
        // The add button belongs to the page and the edit button to the branch's row. From here on
        // both cases go through the same checks.
        DialogoSucursal *d =
            abrirDialogo(p.page, agregar ? p.page->findChild<QPushButton *>(QStringLiteral("agregarSucursal"))
                                         : fila->findChild<QPushButton *>(QStringLiteral("editarSucursal")));
        QVERIFY(d);
        QTRY_VERIFY(Ui::showsText(d, titulo));
        // These object names must be found and visible in both cases. The name is passed to
        // QVERIFY2 so that a failure says which widget is missing.
        for (const char *nombre :
             {"cerrarDialogo", "nombreSucursal", "paisSucursal", "insigniaFijo", "provinciaSucursal",
              "municipioSucursal", "direccionSucursal", "cancelarSucursal", "aceptarSucursal"}) {
            QWidget *w = d->findChild<QWidget *>(QLatin1String(nombre));
            QVERIFY2(w && w->isVisible(), nombre);
        }
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("paisSucursal"))->text(), QStringLiteral("Estados Unidos"));
        QVERIFY(waitForLayout());
        if (const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR"); !dir.isEmpty())
            d->grab().save(
                QDir(dir).filePath(QStringLiteral("dialogo_sucursal_%1.png").arg(agregar ? "agregar" : "editar")));
        // Changes the name before closing, so that a save made by the close button would leave a
        // trace in the table.
        escribir(d->nombre(), QStringLiteral("Otra"));
        tocar(d->findChild<QPushButton *>(QStringLiteral("cerrarDialogo")));
        QTRY_VERIFY(!p.page->findChild<DialogoSucursal *>());
        QVERIFY(waitUntilClientIdle());
        QStringList nombres;
        for (const QVariantMap &f : sucursales(e.company.id))
            nombres << f.value("nombre").toString();
        // One check serves both cases: a wrong save would add "Otra" as a new row when adding, or
        // rename "Centro" when editing.
        QVERIFY2(nombres.contains(QStringLiteral("Centro")) && !nombres.contains(QStringLiteral("Otra")),
                 qPrintable(nombres.join(", ")));
    }

    void deletingABranch_data() {
        QTest::addColumn<QString>("boton");
        QTest::addColumn<bool>("borrada");
        QTest::newRow("Eliminar") << "Eliminar" << true;
        QTest::newRow("Cancelar") << "Cancelar" << false;
    }
    // The main branch stays in the table in both cases, so one row is left after deleting and two
    // after cancelling, while the list on screen is empty after deleting.
    void deletingABranch() {
        QFETCH(QString, boton);
        QFETCH(bool, borrada);
        const Empresa e = empresa({{"direccion", "Calle 5"}});
        const QString id = sucursal(e.company.id, QStringLiteral("Centro"));
        Pagina p = abrir(e.admin);
        QWidget *fila = p.page->findChild<QWidget *>(QStringLiteral("sucursal_") + id);
        tocar(fila->findChild<QPushButton *>(QStringLiteral("eliminarSucursal")));
        QDialog *d = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((d = Ui::dialog(QStringLiteral("Eliminar Sucursal"))) != nullptr, kEsperaLarga);
        QVERIFY(Ui::showsText(d, QStringLiteral("¿Estás seguro de que deseas eliminar la sucursal \"Centro\"?")));
        // Spy and mark are both taken before the click, so that neither the reload nor the message
        // can slip past.
        QSignalSpy recarga(p.page, &EnviosAjustesScreen::sucursalesCargadas);
        const qsizetype dicho = Ui::snackMark();
        QVERIFY(Ui::click(d, boton));
        if (borrada) {
            QVERIFY(recarga.wait(kEsperaLarga));
            QTRY_COMPARE(Ui::newestSnackSince(dicho), QStringLiteral("Sucursal eliminada exitosamente"));
            QCOMPARE(nombresMostrados(p.page), QStringList());
        } else {
            // No reload is expected after cancelling, so there is no signal to wait for; an idle
            // client is the sign that the rows can be counted.
            QVERIFY(waitUntilClientIdle());
        }
        QCOMPARE(sucursales(e.company.id).size(), borrada ? 1 : 2);
    }

    // A branch still named by an order cannot go: the backend's refusal shows in the failure message.
    void aBranchInUseIsNotDeleted() {
        const Empresa e = empresa({{"direccion", "Calle 5"}});
        const QString id = sucursal(e.company.id, QStringLiteral("Centro"));
        // An empty answer means that the order was not stored. Without the order nothing would
        // hold the branch, and the deletion would go through.
        QVERIFY(!rig::insertOrden(e.company.id, {{"emisor_nombre", "Ana"},
                                                 {"destinatario_nombre", "Luis"},
                                                 {"recoger_en_sucursal", true},
                                                 {"sucursal_id", id}})
                     .isEmpty());
        Pagina p = abrir(e.admin);
        QWidget *fila = p.page->findChild<QWidget *>(QStringLiteral("sucursal_") + id);
        tocar(fila->findChild<QPushButton *>(QStringLiteral("eliminarSucursal")));
        QDialog *d = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((d = Ui::dialog(QStringLiteral("Eliminar Sucursal"))) != nullptr, kEsperaLarga);
        QVERIFY(Ui::click(d, QStringLiteral("Eliminar")));
        // Only the start of the message is compared, since the rest is the text of the backend's
        // refusal.
        QTRY_VERIFY_WITH_TIMEOUT(textoSnack(p.page).startsWith(QStringLiteral("Error al eliminar sucursal: ")),
                                 kEsperaLarga);
        QCOMPARE(Ui::newestSnack(p.page)->kind(), SnackKind::Error);
        QCOMPARE(sucursales(e.company.id).size(), 2);
    }

    // The master switch's line counts the company's master couriers and collectors whose account is not
    // suspended, read again each time the switch is turned on.
    void theMasterCouriersCount() {
        const Empresa e = empresa({{"direccion", "Calle 5"}});
        Pagina p = abrir(e.admin);
        // The object name belongs to the switch inside the row, not to the row, so the rows are
        // searched by their switch.
        FilaInterruptor *fila = p.page->findChildren<FilaInterruptor *>(QString()).value(0);
        for (FilaInterruptor *f : p.page->findChildren<FilaInterruptor *>())
            if (f->interruptor()->objectName() == QLatin1String("recoger_en_sucursal_solo_master"))
                fila = f;
        // Takes the first label that is not the title, which is the explanatory line. It is read
        // anew on each call, because its text changes with the switch and the count.
        const auto linea = [fila] {
            for (QLabel *l : fila->findChildren<QLabel *>())
                if (l != fila->tituloLabel())
                    return l->text();
            return QString();
        };
        QCOMPARE(linea(), QStringLiteral("Si está activado, solo los repartidores Master podrán entregar órdenes "
                                         "marcadas como \"Recoger en sucursal\""));
        QSignalSpy contados(p.page, &EnviosAjustesScreen::mastersCargados);
        tocar(fila->interruptor());
        QVERIFY(contados.wait(kEsperaLarga));
        QCOMPARE(linea(), QStringLiteral("Las órdenes marcadas como \"Recoger en sucursal\" solo pueden ser entregadas "
                                         "por repartidores Master. ⚠️ No hay repartidores Master activos"));
        // Turning the switch on is an edit that is not saved yet, unlike the branch writes, which
        // go to the backend at once.
        QVERIFY(p.page->hayCambiosSinGuardar());
        // Of the six couriers made here three count: the one with no suspension set, the one with
        // it set to false, and the collector. The suspended one, the one who is not a master and
        // the one from the other company are left out.
        repartidor(e.company.id, {{"repartidor_master", true}});
        repartidor(e.company.id, {{"repartidor_master", true}, {"cuenta_suspendida", false}});
        repartidor(e.company.id, {{"repartidor_master", true}, {"tipo_repartidor", "RECOLECTOR"}});
        repartidor(e.company.id, {{"repartidor_master", true}, {"cuenta_suspendida", true}});
        repartidor(e.company.id, {{"repartidor_master", false}});
        const Empresa otra = empresa();
        repartidor(otra.company.id, {{"repartidor_master", true}});
        // Off is the stored state, so nothing is left to save. The couriers above were added after
        // the first count, so the 3 can only come from a new reading when the switch goes on
        // again.
        tocar(fila->interruptor());
        QVERIFY(!p.page->hayCambiosSinGuardar());
        tocar(fila->interruptor());
        QVERIFY(contados.wait(kEsperaLarga));
        QCOMPARE(linea(), QStringLiteral("Las órdenes marcadas como \"Recoger en sucursal\" solo pueden ser entregadas "
                                         "por repartidores Master. Repartidores Master activos: 3"));
    }

    // Only administrators write branches: an employee's crafted insert is refused, an administrator's write of
    // another company's branch changes nothing, and the main branch an employee's order page makes is built from
    // the company's own address.
    void onlyAdministratorsWriteBranches() {
        const Empresa a = empresa({{"direccion", "Calle A"}});
        const Empresa b = empresa({{"direccion", "Calle B"}});
        const QString ajena = sucursal(b.company.id, QStringLiteral("Ajena"));
        const TestBackend::User empleado = backend.createUser(a.company, Rol::Empleado);
        QVERIFY(signInClient(empleado.email, empleado.password));
        // The service's answer holds a value when the write did not go through, so has_value()
        // stands for a refusal here and below.
        const auto escrita = runTask(SucursalesService::agregar(
            a.company.id, {QStringLiteral("Mía"), QStringLiteral("Calle 1"), QStringLiteral("Florida"), QString()}));
        QVERIFY(escrita.has_value());
        // Zero and not one, because no page or service call has loaded this company's branches yet
        // and so its main branch does not exist.
        QCOMPARE(sucursales(a.company.id).size(), 0);
        // His order pages still get the main branch, from the company's record.
        const auto r = runTask(SucursalesService::cargarSucursales(a.company.id));
        QCOMPARE(r.sucursales.size(), 1);
        QCOMPARE(sucursales(a.company.id).first().value("direccion").toString(), QStringLiteral("Calle A"));
        // Nor another company's, nor the settings page's main branch, which is an administrator's.
        QVERIFY(runTask(SucursalesService::cargarSucursalesAjustes(b.company.id, true)).sucursales.isEmpty());
        // The first company already has its main branch by now. A new company without one is
        // needed to show that the settings load makes none for an employee.
        const Empresa c = empresa();
        const TestBackend::User empleadoC = backend.createUser(c.company, Rol::Empleado);
        QVERIFY(signInClient(empleadoC.email, empleadoC.password));
        QVERIFY(runTask(SucursalesService::cargarSucursalesAjustes(c.company.id, true)).sucursales.isEmpty());
        QCOMPARE(sucursales(c.company.id).size(), 0);

        QVERIFY(signInClient(a.admin.email, a.admin.password));
        // Pairs the administrator's own company with a branch of the other one. The next call
        // names the branch's real company, so there the user's own rights are what must stop the
        // write.
        const auto cambio = runTask(SucursalesService::actualizar(
            a.company.id, ajena, {QStringLiteral("Mía"), QStringLiteral("x"), QStringLiteral("Florida"), QString()}));
        QVERIFY(cambio.has_value());
        const auto cambioCruzado = runTask(SucursalesService::actualizar(
            b.company.id, ajena, {QStringLiteral("Mía"), QStringLiteral("x"), QStringLiteral("Florida"), QString()}));
        QVERIFY(cambioCruzado.has_value());
        QVERIFY(runTask(SucursalesService::eliminar(b.company.id, ajena)).has_value());
        QCOMPARE(sucursales(b.company.id).first().value("nombre").toString(), QStringLiteral("Ajena"));
        QVERIFY(runTask(SucursalesService::cargarSucursalesAjustes(b.company.id, true)).sucursales.isEmpty());
        // Still one row: the load above neither returned the other company's branches nor made a
        // main branch for it.
        QCOMPARE(sucursales(b.company.id).size(), 1);
    }
};

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// below it for the program to link.
QUENZAR_TEST_MAIN(TestEnviosAjustesSucursales)
#include "tst_envios_ajustes_sucursales.moc"
