// quenzar-test: backend
// quenzar-test: timeout 300
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/snack_bar.h"
#include "screens/personal/detalle_repartidor_screen.h"
#include "screens/personal/repartidores_screen.h"
#include "support/app_harness.h"
#include "support/fake_capture.h"
#include "support/fake_platform.h"
#include "support/orden_form_driver.h"
#include "support/pictures.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/personal/provincias_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace OrdenFormDriver;

namespace {

void guardarImagen(QWidget *widget, const QString &nombre) {
    Pictures::keep(widget, nombre);
}

} // namespace

// The courier detail against the local backend: edits by id, company and role (and their refusals for a row
// that moved or changed role), the password reset through the account function, the photo stored in the
// company's folder and removed again when the row write fails, the provinces and the kind with its counts.
class TestDetalleRepartidorScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // What one test works with, filled by abrir(). `page` is a plain pointer to the screen pushed
    // on the navigator of `app`; Caso does not delete it, and it is of use only while `app` lives.
    struct Caso {
        TestBackend::Company company;
        TestBackend::User admin;
        TestBackend::User courier;
        std::unique_ptr<AppHarness> app;
        DetalleRepartidorScreen *page = nullptr;
    };

    // Reads the row with the column list of RepartidoresScreen, so the detail page under test is
    // built from the columns that screen names. The list is pasted into the SQL because column
    // names can't be bound as parameters; the id is bound. A missing row gives an empty object.
    QJsonObject filaJson(const QString &id) {
        const auto r = backend.query(
            QStringLiteral("select row_to_json(u)::text as f from (select %1 from usuarios where id = ?::uuid) u")
                .arg(RepartidoresScreen::kColumnas),
            {id});
        return r.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(r.first().value("f").toByteArray()).object();
    }
    // Reads the whole row as it stands, whatever its company or role, so tests can look at it
    // after changing either. The operator #>> with an empty path turns the entire JSON value into
    // text, so a JSON string comes out without its quotes. A missing row gives an empty map.
    QVariantMap fila(const QString &id) {
        const auto r = backend.query(
            "select *, provincias_asignadas #>> '{}' as provincias from usuarios where id = ?::uuid", {id});
        return r.isEmpty() ? QVariantMap() : r.first();
    }

    // `guardadoAntes`: columns the row held before today's value checks (written with them off).
    void abrir(Caso &c, const QVariantMap &extra = {}, const QVariantMap &guardadoAntes = {}) {
        // The order matters: the rows are created first, then the administrator signs in, and only
        // then is the page built and pushed, with its first counts awaited at the end.
        c.company = backend.createCompany();
        c.admin = backend.createUser(c.company, Rol::Administrador);
        TestBackend::UserOptions o;
        o.rol = Rol::Repartidor;
        o.tenantId = c.company.id;
        o.nombre = QStringLiteral("Ana Pérez");
        o.extra = extra;
        c.courier = backend.createUser(o);
        // The replica role keeps ordinary triggers from firing, which lets a value they would
        // refuse into the row. "set local" ends with the commit, so later statements on this
        // connection meet the triggers again. Column and value are pasted in because several
        // statements in one string can't take bound parameters.
        for (auto it = guardadoAntes.cbegin(); it != guardadoAntes.cend(); ++it) {
            const bool guardado =
                backend.exec(QStringLiteral("begin; set local session_replication_role = replica; update usuarios "
                                            "set %1 = '%2' where id = '%3'::uuid; commit;")
                                 .arg(it.key(), it.value().toString(), c.courier.usuarioId));
            // A failed statement leaves the transaction open and aborted, and further queries on
            // the connection would be refused. It is rolled back before the check below ends the
            // function.
            if (!guardado)
                backend.exec(QStringLiteral("rollback"));
            QVERIFY(guardado);
        }
        QVERIFY(signInClient(c.admin.email, c.admin.password));
        c.app = std::make_unique<AppHarness>();
        c.app->window()->resize(1366, 900);
        // A plain widget serves as the base page, so the detail page is pushed over something, as
        // in real use.
        c.app->start(new QWidget);
        // The page receives a copy of the row as it is now. Changes a test makes in the database
        // afterwards are unknown to the page, which is what the refusal tests rely on.
        c.page = new DetalleRepartidorScreen(filaJson(c.courier.usuarioId));
        // The spy exists before the page is pushed; a signal sent before the spy was attached
        // would be lost and the wait below would time out.
        QSignalSpy conteo(c.page, &DetalleRepartidorScreen::estadisticasCargadas);
        c.app->navigator()->push(c.page, Transition::None);
        c.app->window()->show();
        QVERIFY(conteo.wait(kEsperaLarga));
    }

    void editar(DetalleRepartidorScreen *page) {
        // The same button starts editing and saves, so pressing it while already editing would
        // send a save. The test makes the call harmless on a page that is in edit mode.
        if (!page->editando())
            QTest::mouseClick(page->accion(), Qt::LeftButton);
        QVERIFY(page->editando());
    }

    // Presses the save action and waits for the outcome.
    void guardar(DetalleRepartidorScreen *page) {
        // The spy is attached before the click so that even an outcome reported at once is
        // recorded. It reports success and refusal alike, so callers check for themselves which
        // one it was.
        QSignalSpy fin(page, &DetalleRepartidorScreen::operacionTerminada);
        QTest::mouseClick(page->accion(), Qt::LeftButton);
        QVERIFY(fin.wait(kEsperaLarga));
        // Gives the event loop a turn, so that work queued around the signal is done before the
        // caller looks at the page.
        QTest::qWait(0);
    }

private Q_SLOTS:
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void opensWithTheRow() {
        Caso c;
        abrir(c, {{"telefono", "5355550101"}, {"tipo_vehiculo", "van"}});
        DetalleRepartidorScreen *page = c.page;
        QCOMPARE(page->campoNombre()->text(), QStringLiteral("Ana Pérez"));
        QCOMPARE(page->campoTelefono()->text(), QStringLiteral("5355550101"));
        // Outside edit mode the name is read-only, the password reset is disabled and the photo
        // button is hidden.
        QVERIFY(page->campoNombre()->isReadOnly());
        QVERIFY(!page->botonRestablecer()->isEnabled());
        QVERIFY(!page->botonFoto()->isVisible());
        QCOMPARE(page->vehiculo(), QStringLiteral("van"));
        // The company was created for this test and has no orders, so the count is zero.
        QCOMPARE(page->valorTerminadas()->text(), QStringLiteral("0"));
        QCOMPARE(page->etiquetaTerminadas()->text(), QStringLiteral("Órdenes Entregadas"));
        QVERIFY(Ui::showsText(page, "No hay provincias asignadas"));
        // Typing a password is refused outside edit mode.
        QTest::keyClicks(page->campoPassword(), "abcdef");
        QVERIFY(page->campoPassword()->text().isEmpty());
        guardarImagen(c.app->window(), "detalle_repartidor");
    }

    // A row stored with a vehicle or a courier kind outside today's lists (older data) shows the stored value; a
    // save of other fields keeps it, and a listed value can take its place.
    void storedValuesOutsideTheLists_data() {
        // `columna` is the database column, `selector` the object name of its combo box,
        // `guardado` a value not in the list, and `otro` a listed one to change to.
        QTest::addColumn<QString>("columna");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("otro");
        QTest::newRow("vehicle") << "tipo_vehiculo"
                                 << "vehiculo"
                                 << "patineta"
                                 << "moto";
        QTest::newRow("courier kind") << "tipo_repartidor"
                                      << "tipo"
                                      << "MENSAJERO"
                                      << "RECOLECTOR";
    }
    void storedValuesOutsideTheLists() {
        QFETCH(QString, columna);
        QFETCH(QString, selector);
        QFETCH(QString, guardado);
        QFETCH(QString, otro);
        Caso c;
        // The unlisted value goes in through the third argument, which writes it past the checks;
        // creating the user with it would be refused.
        abrir(c, {}, {{columna, guardado}});
        DetalleRepartidorScreen *page = c.page;
        auto *lista = page->findChild<QComboBox *>(selector);
        QVERIFY(lista);
        // For the vehicle row the list must read "patineta (valor guardado)": the stored text plus
        // a mark, not the first listed choice.
        QCOMPARE(lista->currentText(), guardado + QStringLiteral(" (valor guardado)"));
        guardarImagen(c.app->window(), "detalle_repartidor_valor_guardado_" + selector);

        editar(page);
        escribir(page->campoNombre(), QStringLiteral("Ana Maria"));
        // The mark is taken before the save, so that only a message shown after it can satisfy the
        // check and not one left from earlier.
        const qsizetype marca = Ui::snackMark();
        guardar(page);
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Repartidor actualizado exitosamente"));
        // Only the name was edited. Had the list fallen back to one of its own choices, this save
        // would have overwritten the stored value.
        QCOMPARE(fila(c.courier.usuarioId).value(columna).toString(), guardado);
        QCOMPARE(fila(c.courier.usuarioId).value("nombre").toString(), QStringLiteral("Ana Maria"));

        // A successful save leaves edit mode, so it has to be entered again for the second change.
        editar(page);
        lista->setCurrentIndex(lista->findData(otro));
        // setCurrentIndex does not emit activated(), which Qt keeps for a choice made by the user,
        // so the signal is sent by hand to act as one.
        Q_EMIT lista->activated(lista->currentIndex());
        guardar(page);
        QCOMPARE(fila(c.courier.usuarioId).value(columna).toString(), otro);
    }

    // A save writes the six columns on the row named by id, company and role, and the page's row follows.
    void save() {
        Caso c;
        abrir(c, {{"telefono", "5355550101"}});
        DetalleRepartidorScreen *page = c.page;
        editar(page);
        // The spaces are there to show the trimming: the name is stored as "Ana P. Gil", the
        // address as "Calle 8", and the phone, blank once trimmed, as null.
        escribir(page->campoNombre(), "  Ana P. Gil ");
        escribir(page->campoTelefono(), "   ");
        page->campoDireccion()->setPlainText(" Calle 8 ");
        QVERIFY(elegirEnLista(page->selectorVehiculo(), "🚛 Camión"));
        tocar(page->botonEditarProvincias());
        ProvinciasDialog *dialog = nullptr;
        // The lookup is part of the polled condition, so it is repeated until the dialog exists
        // and is visible.
        QTRY_VERIFY((dialog = page->findChild<ProvinciasDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->botonGuardar()->text(), QStringLiteral("Guardar"));
        for (QCheckBox *b : dialog->findChildren<QCheckBox *>())
            if (b->text() == QStringLiteral("Granma") || b->text() == QStringLiteral("Holguín"))
                b->setChecked(true);
        tocar(dialog->botonGuardar());
        // The dialog's save hands the choice to the page. The row is looked at only after the
        // page's own save below.
        QTRY_COMPARE(page->provincias(), (QStringList{"Granma", "Holguín"}));
        guardarImagen(c.app->window(), "detalle_repartidor_editando");
        const qsizetype marca = Ui::snackMark();
        guardar(page);
        QVERIFY(!page->editando());
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Repartidor actualizado exitosamente"));
        const QVariantMap u = fila(c.courier.usuarioId);
        QCOMPARE(u.value("nombre").toString(), QStringLiteral("Ana P. Gil"));
        QVERIFY(u.value("telefono").isNull());
        QCOMPARE(u.value("direccion").toString(), QStringLiteral("Calle 8"));
        QCOMPARE(u.value("tipo_vehiculo").toString(), QStringLiteral("camion"));
        // The test never touched the kind, yet the save writes it: a courier created without one
        // now has REPARTIDOR.
        QCOMPARE(u.value("tipo_repartidor").toString(), QStringLiteral("REPARTIDOR"));
        // The two provinces are stored as one text, joined by a comma with no space.
        QCOMPARE(u.value("provincias").toString(), QStringLiteral("Granma,Holguín"));
        // The row held by the page must match what was written, the null phone included, without
        // opening the page again.
        QCOMPARE(page->repartidor().value("nombre").toString(), QStringLiteral("Ana P. Gil"));
        QVERIFY(page->repartidor().value("telefono").isNull());

        // No province left: null.
        editar(page);
        // The second visit to the dialog clears every box. An empty choice has to be stored as
        // null and not as an empty text.
        tocar(page->botonEditarProvincias());
        QTRY_VERIFY((dialog = page->findChild<ProvinciasDialog *>()) && dialog->isVisible());
        for (QCheckBox *b : dialog->findChildren<QCheckBox *>())
            b->setChecked(false);
        tocar(dialog->botonGuardar());
        QTRY_VERIFY(page->provincias().isEmpty());
        guardar(page);
        QVERIFY(fila(c.courier.usuarioId).value("provincias_asignadas").isNull());
    }

    // A row that went to another company, or changed role, is not written, and the page says so.
    void saveRefused_data() {
        QTest::addColumn<QString>("cambio");
        QTest::newRow("moved to another company") << "tenant";
        QTest::newRow("became an employee") << "rol";
        QTest::newRow("deleted") << "borrada";
    }
    void saveRefused() {
        QFETCH(QString, cambio);
        Caso c;
        abrir(c);
        const TestBackend::Company otra = backend.createCompany();
        // The row changes after the page has taken its copy, so the page still tries to save a
        // courier of the first company.
        if (cambio == "tenant")
            backend.exec("update usuarios set tenant_id = ?::uuid where id = ?::uuid", {otra.id, c.courier.usuarioId});
        else if (cambio == "rol")
            backend.exec("update usuarios set rol = 'EMPLEADO' where id = ?::uuid", {c.courier.usuarioId});
        else
            backend.exec("delete from usuarios where id = ?::uuid", {c.courier.usuarioId});
        editar(c.page);
        escribir(c.page->campoNombre(), "Otro Nombre");
        guardar(c.page);
        // The three cases end in the same message, since in each of them no row matches id,
        // company and role together.
        QTRY_VERIFY(Ui::dialog("Error"));
        QCOMPARE(Ui::closeMessage("Error"),
                 QStringLiteral("Error al actualizar repartidor: No se encontró el usuario con email: ") +
                     c.courier.email);
        // After a refusal the page stays in edit mode with the typed text, so the administrator's
        // input is not lost.
        QVERIFY(c.page->editando());
        QCOMPARE(c.page->campoNombre()->text(), QStringLiteral("Otro Nombre"));
        // A deleted row has no name left to compare. In the other two cases the old name must
        // still be there.
        if (cambio != "borrada")
            QCOMPARE(fila(c.courier.usuarioId).value("nombre").toString(), QStringLiteral("Ana Pérez"));
        // An empty name is refused before anything is sent.
        escribir(c.page->campoNombre(), "");
        // Clicked directly and not through guardar(), which waits for the end of an operation;
        // here none is started.
        QTest::mouseClick(c.page->accion(), Qt::LeftButton);
        QTRY_VERIFY(Ui::dialog("Error"));
        QCOMPARE(Ui::closeMessage("Error"), QStringLiteral("Por favor completa los campos obligatorios"));
    }

    // The reset goes through the account function: the courier signs in with the new password (trimmed), and a
    // password too short or a row that is no longer a courier of this company is refused.
    void passwordReset() {
        Caso c;
        abrir(c);
        DetalleRepartidorScreen *page = c.page;
        editar(page);
        QVERIFY(!page->botonRestablecer()->isEnabled());
        // Nine characters as typed but five once trimmed, one short of the minimum of 6, so this
        // also shows that the length is taken after trimming.
        escribir(page->campoPassword(), "  12345  ");
        QVERIFY(page->botonRestablecer()->isEnabled());
        tocar(page->botonRestablecer());
        QTRY_VERIFY(Ui::dialog("Error"));
        QCOMPARE(Ui::closeMessage("Error"), QStringLiteral("La contraseña debe tener al menos 6 caracteres"));

        escribir(page->campoPassword(), " nueva-clave ");
        // One spy serves both attempts that reach the account function, since each wait() looks
        // for a further signal. The refusal above is seen by its dialog alone.
        QSignalSpy fin(page, &DetalleRepartidorScreen::operacionTerminada);
        const qsizetype marca = Ui::snackMark();
        tocar(page->botonRestablecer());
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Contraseña restablecida exitosamente"));
        // Success empties the password field but does not end editing, unlike a save.
        QVERIFY(page->campoPassword()->text().isEmpty());
        QVERIFY(page->editando());
        // The password was typed with spaces around it, and the courier gets in without them.
        QVERIFY(!backend.signIn(c.courier.email, "nueva-clave").isEmpty());
        // Resetting someone else's password must not replace the session: the administrator is
        // still the one signed in.
        QCOMPARE(supabase().auth().currentUser()->id, c.admin.authId);

        // With another role the row no longer counts as a courier, so the next reset has to be
        // refused although the page still shows one.
        backend.exec("update usuarios set rol = 'ADMINISTRADOR' where id = ?::uuid", {c.courier.usuarioId});
        escribir(page->campoPassword(), "otra-clave");
        tocar(page->botonRestablecer());
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_VERIFY(Ui::dialog("Error"));
        QCOMPARE(Ui::closeMessage("Error"), QStringLiteral("Error al restablecer contraseña: No se encontró el usuario "
                                                           "con email: ") +
                                                c.courier.email);
        // After the refusal the typed password stays in the field, and signing in with it must
        // fail, which shows that the account was left alone.
        QCOMPARE(page->campoPassword()->text(), QStringLiteral("otra-clave"));
        QVERIFY(backend.signIn(c.courier.email, "otra-clave").isEmpty());
    }

    // The photo goes to the company's folder under a name of ids and time; when the row write then fails,
    // the stored object is removed again.
    void photo() {
        Caso c;
        abrir(c);
        // The fake picker is in place before the photo button is pressed. It hands over `picture`
        // and records in `sources` where each picture was asked for.
        FakeImagePicker *picker = FakeImagePicker::install();
        QImage foto(900, 600, QImage::Format_RGB32);
        foto.fill(Qt::darkCyan);
        picker->picture = foto;
        DetalleRepartidorScreen *page = c.page;
        editar(page);
        QSignalSpy fin(page, &DetalleRepartidorScreen::operacionTerminada);
        tocar(page->botonFoto());
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_VERIFY(Ui::dialog("Éxito"));
        QCOMPARE(Ui::closeMessage("Éxito"), QStringLiteral("Foto actualizada correctamente"));
        QCOMPARE(picker->sources, QList<ImageSource>{ImageSource::Gallery});
        const QString url = fila(c.courier.usuarioId).value("foto_perfil").toString();
        // The path holds the company's id as the folder, then the courier's id. The part after the
        // last underscore varies, so it is not compared.
        QVERIFY2(url.contains("/fotos-perfil/" + c.company.id + "/repartidor_" + c.courier.usuarioId + "_"),
                 qPrintable(url));
        QCOMPARE(page->repartidor().value("foto_perfil").toString(), url);
        // Counts the stored objects of this courier. It is called again after the failed attempt,
        // to tell an upload that was undone from one left behind.
        const auto objetos = [&] {
            return backend
                .query("select name from storage.objects where bucket_id = 'fotos-perfil' and name like ?",
                       {c.company.id + "/repartidor_" + c.courier.usuarioId + "%"})
                .size();
        };
        QCOMPARE(objetos(), 1);
        const QString nombre = backend
                                   .query("select name from storage.objects where bucket_id = 'fotos-perfil' and "
                                          "name like ?",
                                          {c.company.id + "/repartidor_" + c.courier.usuarioId + "%"})
                                   .first()
                                   .value("name")
                                   .toString();
        // Read back as the program reads stored files: the backend keeps their bytes where it likes.
        const QByteArray bytes = runTask(supabase().storage().from(QStringLiteral("fotos-perfil")).download(nombre));
        QImage guardada;
        QVERIFY(guardada.loadFromData(bytes));
        // The picked image was 900 pixels wide and the stored one is 512, so it was scaled down
        // before the upload.
        QCOMPARE(guardada.width(), 512);

        // The row changed role meanwhile: the upload is undone.
        backend.exec("update usuarios set rol = 'EMPLEADO' where id = ?::uuid", {c.courier.usuarioId});
        // The same picture is sent again, but the row is now an employee's, so the write that
        // follows the upload finds no courier to update.
        tocar(page->botonFoto());
        QVERIFY(fin.wait(kEsperaLarga));
        QTRY_VERIFY(Ui::dialog("Error"));
        QVERIFY(Ui::closeMessage("Error").startsWith("Error al actualizar foto: "));
        // Still one object: the new upload is gone and the first photo remains, with the row still
        // pointing to it. Removing the wrong one would leave the row with a dead address.
        QCOMPARE(objetos(), 1);
        QCOMPARE(fila(c.courier.usuarioId).value("foto_perfil").toString(), url);
    }

    // Choosing "Recolector" shows the collectors' note and counts pickups at once, before any save.
    void kindChangeReloadsCounts() {
        Caso c;
        abrir(c);
        // Two finished orders under the courier's name, one pickup and one delivery with no type.
        // They are inserted after abrir() has waited for the first counts, so the page has not
        // seen them yet.
        backend.exec("insert into ordenes (tenant_id, estado, repartidor_nombre, tipo_orden) values (?::uuid, "
                     "'RECOGIDO', 'Ana Pérez', 'RECOGIDA'), (?::uuid, 'ENTREGADO', 'Ana Pérez', null)",
                     {c.company.id, c.company.id});
        DetalleRepartidorScreen *page = c.page;
        editar(page);
        QSignalSpy conteo(page, &DetalleRepartidorScreen::estadisticasCargadas);
        QVERIFY(elegirEnLista(page->selectorTipo(), "Recolector"));
        QVERIFY(page->findChild<QLabel *>("notaRecolector")->isVisible());
        // The dots stand in while the new count is on its way, so they must be checked before the
        // wait below lets the answer in.
        QCOMPARE(page->valorTerminadas()->text(), QStringLiteral("..."));
        QVERIFY(conteo.wait(kEsperaLarga));
        QCOMPARE(page->etiquetaTerminadas()->text(), QStringLiteral("Órdenes Recogidas"));
        QCOMPARE(page->etiquetaPendientes()->text(), QStringLiteral("Órdenes por Recoger"));
        // Only the pickup counts for a collector; taking both orders would show 2.
        QCOMPARE(page->valorTerminadas()->text(), QStringLiteral("1"));
        QVERIFY(fila(c.courier.usuarioId).value("tipo_repartidor").isNull()); // nothing saved
    }
};

// The class is declared in a .cpp file, so the moc output included below has to be part of this
// same file for Q_OBJECT to work.
QUENZAR_TEST_MAIN(TestDetalleRepartidorScreen)
#include "tst_detalle_repartidor_screen.moc"
