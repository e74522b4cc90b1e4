// quenzar-test: backend
// quenzar-test: timeout 300
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/snack_bar.h"
#include "screens/personal/detalle_empleado_screen.h"
#include "screens/personal/empleados_screen.h"
#include "support/app_harness.h"
#include "support/fake_capture.h"
#include "support/fake_platform.h"
#include "support/orden_form_driver.h"
#include "support/pagos_rig.h"
#include "support/pictures.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/shared_layout.h"
#include "widgets/shell_pages.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace OrdenFormDriver;

namespace {

// The result is only kept as a picture; nothing is compared with it, so a changed look does not
// fail a test.
void guardarImagen(QWidget *widget, const QString &nombre) {
    Pictures::keep(widget, nombre);
}

} // namespace

// The employees page and the employee detail against the local backend: the company's employees only,
// create through the account function, delete and edit by id, company and role, the password reset and the
// photo.
class TestEmpleadosScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // One company with its administrator and, once abrir has run, the open window. The unique_ptr
    // makes the struct move-only and ties the window's life to it; page is a plain pointer that
    // stays null until abrir sets it.
    struct Pagina {
        TestBackend::Company company;
        TestBackend::User admin;
        std::unique_ptr<AppHarness> app;
        EmpleadosScreen *page = nullptr;
    };

    // Expects a Pagina from empresa. Rows a test wants on the first list must be in the database
    // before this call, because it returns after that list has loaded.
    void abrir(Pagina &p) {
        // The app's shared client signs in as the company's administrator before the page exists,
        // so the first load already runs in that session.
        QVERIFY(signInClient(p.admin.email, p.admin.password));
        p.app = std::make_unique<AppHarness>();
        p.app->window()->resize(1366, 900);
        p.page = new EmpleadosScreen;
        // The spy is connected before the page is pushed, so the signal of the first load cannot
        // be missed.
        QSignalSpy cargada(p.page, &EmpleadosScreen::listaCargada);
        p.app->start(new SharedLayout(new QWidget, QStringLiteral("empleados")));
        p.app->navigator()->push(p.page, Transition::None);
        p.app->window()->show();
        QVERIFY(cargada.wait(kEsperaLarga));
    }

    // Creates only the rows and opens no window, so a test can add employees first, or use a
    // second company just as a source of foreign rows.
    Pagina empresa() {
        Pagina p;
        p.company = backend.createCompany();
        p.admin = backend.createUser(p.company, Rol::Administrador);
        return p;
    }

    // Reads the row straight from the database, past the page. A missing row gives an empty map,
    // which is how the tests see a deletion; a column that is NULL gives a null QVariant, but so
    // does a key of an empty map, so check that the row exists before relying on isNull.
    QVariantMap fila(const QString &id) {
        const auto r = backend.query("select * from usuarios where id = ?::uuid", {id});
        return r.isEmpty() ? QVariantMap() : r.first();
    }

private Q_SLOTS:
    // Qt Test runs this before each test function, so each one starts with the desktop form, a
    // fake credential store and a fresh client, whatever the test before it left behind.
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // The shell's "empleados" entry shows the page in the white card.
    void shellSection() {
        // The caller owns the returned widget, hence the unique_ptr. findChild searches at every
        // depth, so the check holds however deeply the page is nested in its card.
        std::unique_ptr<QWidget> page(ShellPages::pageForRoute(QStringLiteral("empleados")));
        QVERIFY(page->findChild<EmpleadosScreen *>());
    }

    void listOfTheCompany() {
        Pagina p = empresa();
        const Pagina otra = empresa();
        // The same options object serves both named employees, so whatever is set for Zoe carries
        // over to Bea unless it is overwritten. The phone is added only after Zoe is created,
        // which leaves her without one.
        TestBackend::UserOptions o;
        o.rol = Rol::Empleado;
        o.tenantId = p.company.id;
        o.nombre = "Zoe";
        const auto zoe = backend.createUser(o);
        o.nombre = "Bea";
        o.extra = {{"telefono", ""}};
        const auto bea = backend.createUser(o);
        const auto sinNombre = backend.createUser(p.company, Rol::Empleado);
        backend.exec("update usuarios set nombre = null where id = ?::uuid", {sinNombre.usuarioId});
        // Two rows that must stay off the list: another role in the same company, and the right
        // role in another company. With the administrators left out too, 3 employees remain: Bea,
        // Zoe and the one without a name.
        backend.createUser(p.company, Rol::Repartidor);
        backend.createUser(otra.company, Rol::Empleado);
        abrir(p);
        QCOMPARE(p.page->empleados().size(), 3);
        // Zoe was created before Bea, so this order shows sorting by name and not by creation. The
        // row without a name comes after both.
        QCOMPARE(p.page->empleados().at(0).value("nombre").toString(), QStringLiteral("Bea"));
        QCOMPARE(p.page->empleados().at(1).value("nombre").toString(), QStringLiteral("Zoe"));
        // An empty phone still gets its label, while a phone that was never set gets no line at
        // all.
        QVERIFY(Ui::showsText(p.page->tarjeta(bea.usuarioId), "Tel: "));
        QVERIFY(!Ui::showsTextContaining(p.page->tarjeta(zoe.usuarioId), "Tel:"));
        QVERIFY(Ui::showsText(p.page->tarjeta(sinNombre.usuarioId), "Sin nombre"));
        guardarImagen(p.app->window(), "empleados");
    }

    void createEmployee() {
        Pagina p = empresa();
        abrir(p);
        tocar(p.page->botonFormulario());
        QCOMPARE(p.page->botonFormulario()->text(), QStringLiteral("Cancelar"));
        // A name of spaces only counts as missing. The e-mail and password are filled in so that
        // the name alone causes the refusal.
        escribir(p.page->campoNombre(), "   ");
        escribir(p.page->campoEmail(), "e@x.test");
        escribir(p.page->campoPassword(), "clave-123");
        tocar(p.page->botonCrear());
        QTRY_COMPARE(Ui::newestSnackText(p.page), QStringLiteral("Por favor completa todos los campos obligatorios"));

        // The random part keeps the address from colliding with accounts left by earlier runs.
        const QString email = "eva-" + TestBackend::randomToken(6).toLower() + "@" + p.company.emailDomain;
        // The password is not typed again: the refused attempt kept the form, so clave-123 is
        // still in its field, and the sign-in further down depends on that.
        escribir(p.page->campoNombre(), " Eva Diaz ");
        escribir(p.page->campoEmail(), email);
        escribir(p.page->campoTelefono(), "  ");
        QSignalSpy fin(p.page, &EmpleadosScreen::operacionTerminada);
        // The mark is taken before the press, so the check after it looks only at newer messages
        // and cannot be satisfied by the earlier refusal.
        qsizetype marca = Ui::snackMark();
        tocar(p.page->botonCrear());
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Empleado creado exitosamente"));
        QVERIFY(!p.page->formulario()->isVisible());
        QCOMPARE(p.page->botonFormulario()->text(), QStringLiteral("Nuevo Empleado"));
        QVERIFY(p.page->campoEmail()->text().isEmpty());
        const auto r = backend.query("select * from usuarios where email = ?", {email});
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.first().value("rol").toString(), QStringLiteral("EMPLEADO"));
        QCOMPARE(r.first().value("nombre").toString(), QStringLiteral("Eva Diaz"));
        // The phone was typed as two spaces; it is trimmed to nothing and stored as NULL, not as
        // an empty string.
        QVERIFY(r.first().value("telefono").isNull());
        QCOMPARE(r.first().value("tenant_id").toString(), p.company.id);
        QCOMPARE(p.page->empleados().size(), 1);
        // Creating an account must not replace the session: the administrator is still the
        // signed-in user afterwards.
        QCOMPARE(supabase().auth().currentUser()->id, p.admin.authId);
        QVERIFY(!backend.signIn(email, "clave-123").isEmpty());

        // The same e-mail again: the backend's refusal, the form kept.
        tocar(p.page->botonFormulario());
        escribir(p.page->campoNombre(), "Eva Otra");
        escribir(p.page->campoEmail(), email);
        escribir(p.page->campoPassword(), "clave-123");
        marca = Ui::snackMark();
        tocar(p.page->botonCrear());
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca),
                     QStringLiteral("Error al crear empleado: Ya existe una cuenta con ese correo. Usa otro correo."));
        QVERIFY(p.page->formulario()->isVisible());
        QCOMPARE(p.page->campoNombre()->text(), QStringLiteral("Eva Otra"));
    }

    // Delete names the row by id, company and role: a stale card of a row that changed role removes nothing.
    void deleteEmployee() {
        Pagina p = empresa();
        const auto eva = backend.createUser(p.company, Rol::Empleado);
        const auto ascendida = backend.createUser(p.company, Rol::Empleado);
        abrir(p);
        QSignalSpy fin(p.page, &EmpleadosScreen::operacionTerminada);
        tocar(p.page->tarjeta(eva.usuarioId)->findChild<QToolButton *>("eliminar"));
        QTRY_VERIFY(Ui::dialog("Confirmar eliminación"));
        QVERIFY(Ui::click(Ui::dialog("Confirmar eliminación"), "Cancelar"));
        // Waits until the first dialog is gone; otherwise the next search for the same title could
        // find the old one.
        QTRY_VERIFY(!Ui::dialog("Confirmar eliminación"));
        QVERIFY(!fila(eva.usuarioId).isEmpty());

        tocar(p.page->tarjeta(eva.usuarioId)->findChild<QToolButton *>("eliminar"));
        QTRY_VERIFY(Ui::dialog("Confirmar eliminación"));
        qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(Ui::dialog("Confirmar eliminación"), "Eliminar"));
        QVERIFY(fin.wait(kEsperaLarga));
        QVERIFY(fila(eva.usuarioId).isEmpty());
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Empleado eliminado exitosamente"));

        // The role changes directly in the database, so the page still holds a card for someone
        // who is no longer an employee.
        backend.exec("update usuarios set rol = 'ADMINISTRADOR' where id = ?::uuid", {ascendida.usuarioId});
        tocar(p.page->tarjeta(ascendida.usuarioId)->findChild<QToolButton *>("eliminar"));
        QTRY_VERIFY(Ui::dialog("Confirmar eliminación"));
        marca = Ui::snackMark();
        QVERIFY(Ui::click(Ui::dialog("Confirmar eliminación"), "Eliminar"));
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_VERIFY2(Ui::newestSnackSince(marca).startsWith("Error al eliminar empleado: No se encontró el empleado"),
                     qPrintable(Ui::snacksSince(marca).join(" | ")));
        QVERIFY(!fila(ascendida.usuarioId).isEmpty());
    }

    // While a password reset runs the save cannot start: pressed then, it was skipped and the page still left
    // edit mode, dropping the edits without a word. The edits stay and are saved once the reset ended.
    void aSaveDuringAResetIsNotLost() {
        Pagina p = empresa();
        TestBackend::UserOptions o;
        o.rol = Rol::Empleado;
        o.tenantId = p.company.id;
        o.nombre = "Eva";
        const auto eva = backend.createUser(o);
        abrir(p);
        tocar(p.page->tarjeta(eva.usuarioId)->findChild<QToolButton *>("verDetalles"));
        DetalleEmpleadoScreen *detalle = nullptr;
        // The assignment sits inside the retried condition: the cast gives null until the detail
        // page is the current one, and the pointer is set once the check passes.
        QTRY_VERIFY((detalle = qobject_cast<DetalleEmpleadoScreen *>(p.app->current())));
        QSignalSpy fin(detalle, &DetalleEmpleadoScreen::operacionTerminada);
        // The same button opens edit mode on the first press and saves on the next.
        QTest::mouseClick(detalle->accion(), Qt::LeftButton);
        escribir(detalle->campoNombre(), "Eva Maria");
        escribir(detalle->campoPassword(), "clave-nueva");
        // The reset's write of the account waits behind a lock of the test's own.
        PagosRig::Bloqueo bloqueo("select id from auth.users where id = '" + eva.authId + "'::uuid for update");
        QVERIFY(bloqueo.ok());
        const qsizetype marca = Ui::snackMark();
        tocar(detalle->botonRestablecer());
        // Going on only when a session is blocked by the lock proves that the reset is under way,
        // so the following press surely falls inside it.
        QTRY_VERIFY_WITH_TIMEOUT(bloqueo.esperando() >= 1, kEsperaLarga);
        QVERIFY(!detalle->accion()->isEnabled());
        QTest::mouseClick(detalle->accion(), Qt::LeftButton);
        QVERIFY(detalle->editando());
        bloqueo.soltar();
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Contraseña restablecida exitosamente"));
        QVERIFY(detalle->editando());
        QCOMPARE(detalle->campoNombre()->text(), QStringLiteral("Eva Maria"));
        // The reset wrote the password only; the edited name is still unsaved.
        QCOMPARE(fila(eva.usuarioId).value("nombre").toString(), QStringLiteral("Eva"));
        QVERIFY(detalle->accion()->isEnabled());
        QTest::mouseClick(detalle->accion(), Qt::LeftButton);
        QVERIFY(fin.wait(kEsperaLarga));
        QCOMPARE(fila(eva.usuarioId).value("nombre").toString(), QStringLiteral("Eva Maria"));
        QVERIFY(!backend.signIn(eva.email, "clave-nueva").isEmpty());
    }

    // The detail: edit by id, company and role (a row of another company is refused), password and photo.
    void employeeDetail() {
        Pagina p = empresa();
        const TestBackend::Company otra = backend.createCompany();
        TestBackend::UserOptions o;
        o.rol = Rol::Empleado;
        o.tenantId = p.company.id;
        o.nombre = "Eva";
        const auto eva = backend.createUser(o);
        abrir(p);
        tocar(p.page->tarjeta(eva.usuarioId)->findChild<QToolButton *>("verDetalles"));
        DetalleEmpleadoScreen *detalle = nullptr;
        QTRY_VERIFY((detalle = qobject_cast<DetalleEmpleadoScreen *>(p.app->current())));
        guardarImagen(p.app->window(), "detalle_empleado");
        QSignalSpy fin(detalle, &DetalleEmpleadoScreen::operacionTerminada);

        QTest::mouseClick(detalle->accion(), Qt::LeftButton);
        QVERIFY(detalle->editando());
        escribir(detalle->campoNombre(), " Eva Maria ");
        escribir(detalle->campoTelefono(), " 555 ");
        qsizetype marca = Ui::snackMark();
        QTest::mouseClick(detalle->accion(), Qt::LeftButton);
        // Edit mode ends with the press, before the write has finished, so the row may be read
        // only after the signal below.
        QVERIFY(!detalle->editando()); // at once
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Empleado actualizado exitosamente"));
        QCOMPARE(fila(eva.usuarioId).value("nombre").toString(), QStringLiteral("Eva Maria"));
        QCOMPARE(fila(eva.usuarioId).value("telefono").toString(), QStringLiteral("555"));
        QVERIFY(fila(eva.usuarioId).value("direccion").isNull());

        // The password: short refused, then set (trimmed).
        QTest::mouseClick(detalle->accion(), Qt::LeftButton);
        QVERIFY(detalle->editando());
        // Five characters, one below the minimum of 6. The field takes them and the button stays
        // enabled, so the refusal comes from the press itself.
        escribir(detalle->campoPassword(), "abcde");
        QCOMPARE(detalle->campoPassword()->text(), QStringLiteral("abcde"));
        QVERIFY(detalle->botonRestablecer()->isEnabled());
        tocar(detalle->botonRestablecer());
        QTRY_VERIFY(Ui::dialog("Error"));
        QCOMPARE(Ui::closeMessage("Error"), QStringLiteral("La contraseña debe tener al menos 6 caracteres"));
        // Typed with a space at each end, 11 characters; the sign-in below works with the 9 that
        // remain after trimming.
        escribir(detalle->campoPassword(), " clave-eva ");
        marca = Ui::snackMark();
        tocar(detalle->botonRestablecer());
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Contraseña restablecida exitosamente"));
        QVERIFY(!backend.signIn(eva.email, "clave-eva").isEmpty());

        // The photo, stored in the company's folder.
        FakeImagePicker *picker = FakeImagePicker::install();
        QImage foto(700, 700, QImage::Format_RGB32);
        foto.fill(Qt::darkMagenta);
        picker->picture = foto;
        marca = Ui::snackMark();
        tocar(detalle->botonFoto());
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Foto de perfil actualizada correctamente"));
        const QString url = fila(eva.usuarioId).value("foto_perfil").toString();
        QVERIFY2(url.contains("/fotos-perfil/" + p.company.id + "/" + eva.usuarioId + "_"), qPrintable(url));

        // Moved to another company meanwhile: the edit and the photo are refused, the upload undone.
        backend.exec("update usuarios set tenant_id = ?::uuid where id = ?::uuid", {otra.id, eva.usuarioId});
        escribir(detalle->campoNombre(), "Intruso");
        QTest::mouseClick(detalle->accion(), Qt::LeftButton);
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_VERIFY(Ui::dialog("Error"));
        QVERIFY(Ui::closeMessage("Error").startsWith("Error al actualizar empleado: No se encontró el empleado"));
        QCOMPARE(fila(eva.usuarioId).value("nombre").toString(), QStringLiteral("Eva Maria"));
        QTest::mouseClick(detalle->accion(), Qt::LeftButton);
        marca = Ui::snackMark();
        tocar(detalle->botonFoto());
        // The signal also comes when an operation fails, so waiting for it says nothing about
        // success; the message does.
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_VERIFY2(Ui::newestSnackSince(marca).startsWith("Error al subir la foto: "),
                     qPrintable(Ui::snacksSince(marca).join(" | ")));
        // One object remains, the first photo. Two would mean the refused upload was left behind,
        // none that the earlier photo was removed with it.
        QCOMPARE(backend
                     .query("select 1 from storage.objects where bucket_id = 'fotos-perfil' and name like ?",
                            {p.company.id + "/" + eva.usuarioId + "%"})
                     .size(),
                 1);

        // Back on the list, which loads again.
        QSignalSpy cargada(p.page, &EmpleadosScreen::listaCargada);
        QTest::mouseClick(detalle->findChild<QToolButton *>("volver"), Qt::LeftButton);
        QVERIFY(cargada.wait(kEsperaLarga));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its generated moc code has to be included
// here, after the class.
QUENZAR_TEST_MAIN(TestEmpleadosScreen)
#include "tst_empleados_screen.moc"
