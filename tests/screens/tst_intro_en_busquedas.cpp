// quenzar-test: backend
// quenzar-test: timeout 240
// Every search or filter field that has a search button beside it, in both forms, and what Return does there: in the
// pickup page's sender search it searches as the button does; in the self-service form's two phone fields (open to
// anyone, so the phone form has them too) it starts the silent lookup at once; the desktop's order search is
// started by its button alone, so Return there neither searches nor complains.
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/ui/snack_bar.h"
#include "screens/autoservicio/autoservicio_form_screen.h"
#include "screens/ordenes/buscar_orden_screen.h"
#include "screens/ordenes/pantalla_carga_busqueda.h"
#include "screens/ordenes/recogida_screen.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/ordenes/selector_cliente.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>

namespace {

TestBackend &backend() {
    return TestBackend::instance();
}

// Gives `campo` the focus, as a click would, and presses Return in it.
void intro(QWidget *campo) {
    campo->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(campo, Qt::Key_Return);
}

} // namespace

class TestIntroEnBusquedas : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void introEnCadaBusqueda_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<bool>("telefono");
        QTest::newRow("order search, number") << "numero" << false;
        QTest::newRow("order search, number left empty") << "numero vacio" << false;
        QTest::newRow("order search, province") << "provincia" << false;
        QTest::newRow("pickup, sender search") << "emisor de recogida" << false;
        for (const bool telefono : {false, true}) {
            const char *nombre = telefono ? "phone" : "desktop";
            QTest::addRow("self-service, sender phone, %s", nombre) << "telefono emisor" << telefono;
            QTest::addRow("self-service, recipient phone, %s", nombre) << "telefono destinatario" << telefono;
        }
    }

    void introEnCadaBusqueda() {
        QFETCH(QString, campo);
        QFETCH(bool, telefono);
        setAppForm(telefono ? AppForm::Phone : AppForm::Desktop);
        const auto company = backend().createCompany({.tenantColumns = {{"pais_operacion", "Cuba"}}});
        // The self-service form needs nobody signed in.
        if (!campo.startsWith("telefono")) {
            const auto admin = backend().createUser(company, Rol::Administrador);
            QVERIFY(signInClient(admin.email, admin.password));
        }
        FakeClock clock(QDateTime::currentDateTime());
        AppHarness app;
        app.window()->show();

        if (campo.startsWith("numero") || campo == "provincia") {
            auto *form = new BuscarOrdenScreen;
            app.start(form);
            QWidget *donde = form->campoNumero();
            if (campo == "numero") {
                QTest::keyClicks(form->campoNumero(), "1020");
            } else if (campo == "provincia") {
                form->listaProvincias()->setCurrentText("Granma");
                donde = form->listaProvincias();
            }
            intro(donde);
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(app.navigator()->depth(), 1);
            QVERIFY(!SnackBar::current(form));
            // The button, pressed afterwards, searches by what the fields hold.
            QVERIFY(Ui::click(form, QStringLiteral("Buscar Órdenes")));
            if (campo == "numero vacio") {
                SnackBar *bar = SnackBar::current(form);
                QVERIFY(bar);
                QCOMPARE(bar->text(), QStringLiteral("Por favor, ingrese al menos un criterio de búsqueda"));
                QCOMPARE(app.navigator()->depth(), 1);
                return;
            }
            auto *carga = qobject_cast<PantallaCargaBusqueda *>(app.current());
            QVERIFY2(carga, qPrintable(app.currentName()));
            QCOMPARE(carga->numeroOrden(), campo == "numero" ? QStringLiteral("1020") : QString());
            QCOMPARE(carga->provincia(),
                     campo == "provincia" ? std::optional<QString>(QStringLiteral("Granma")) : std::nullopt);
        } else if (campo == "emisor de recogida") {
            QVERIFY(backend().exec("insert into emisores (tenant_id, nombre, telefono) values (?::uuid, 'Rosa Diaz', "
                                   "'3055550101'), (?::uuid, 'Pedro Gil', '3055550102')",
                                   {company.id, company.id}));
            auto *page = new RecogidaScreen;
            QSignalSpy cargados(page, &RecogidaScreen::datosCargados);
            app.start(page);
            QVERIFY(!cargados.isEmpty() || cargados.wait(kEsperaLarga));
            SelectorCliente *sel = page->selectorEmisor();
            // The new-sender form is open: the search closes it, as "Buscar" does.
            QVERIFY(Ui::click(page, QStringLiteral("Agregar Nuevo")));
            QVERIFY(page->formularioAbierto());
            QTest::keyClicks(sel->busqueda(), "rosa");
            QVERIFY(!sel->lista()->isVisible());
            intro(sel->busqueda());
            QTRY_VERIFY(sel->lista()->isVisible());
            QCOMPARE(sel->filtradas().size(), 1);
            QCOMPARE(sel->filtradas().first().value("nombre").toString(), QStringLiteral("Rosa Diaz"));
            QVERIFY(!page->formularioAbierto());
            // Return again keeps the results shown.
            intro(sel->busqueda());
            QVERIFY(sel->lista()->isVisible());
        } else {
            QVERIFY(backend().exec("insert into emisores (tenant_id, nombre, email, telefono) values (?::uuid, "
                                   "'Ana', 'ana@x.test', '3055550100')",
                                   {company.id}));
            QVERIFY(backend().exec("insert into destinatarios (tenant_id, nombre, telefono, direccion, provincia, "
                                   "municipio) values (?::uuid, 'Luis', '+5352345678', 'Calle 5', 'Granma', 'Bayamo')",
                                   {company.id}));
            auto *page = new AutoservicioFormScreen(company.id);
            QSignalSpy cargada(page, &AutoservicioFormScreen::empresaCargada);
            app.start(page);
            QVERIFY(!cargada.isEmpty() || cargada.wait(kEsperaLarga));
            const bool emisor = campo == "telefono emisor";
            QLineEdit *numero = emisor ? page->telefonoEmisor() : page->telefonoDestinatario();
            QLineEdit *nombre = emisor ? page->nombreEmisor() : page->nombreDestinatario();
            // The clock stays still: only Return can start the lookup now, not the pause after typing.
            QTest::keyClicks(numero, emisor ? "3055550100" : "52345678");
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(nombre->text(), QString());
            QSignalSpy terminada(page, &AutoservicioFormScreen::busquedaTerminada);
            intro(numero);
            QVERIFY(!terminada.isEmpty() || terminada.wait(kEsperaLarga));
            QCOMPARE(nombre->text(), emisor ? QStringLiteral("Ana") : QStringLiteral("Luis"));
        }
    }
};

QUENZAR_TEST_MAIN(TestIntroEnBusquedas)
#include "tst_intro_en_busquedas.moc"
