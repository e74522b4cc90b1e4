// quenzar-test: backend
// quenzar-test: timeout 240
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/ui/snack_bar.h"
#include "screens/autoservicio/autoservicio_form_screen.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/orden_form_driver.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QToolButton>

#include <ctime>

using namespace OrdenFormDriver;
using namespace std::chrono_literals;

// Lets addColumn, newRow and QFETCH in the enlace test carry an optional string. The macro has to
// stand at global scope, outside the anonymous namespace below, and before the type is first used
// as a column.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Reads the newest bar as it is at this moment and gives an empty string when there is none. A bar
// that has already gone cannot be read this way, which is why validaciones takes a mark first and
// asks for the newest text since then.
QString textoSnack(QWidget *page) {
    SnackBar *bar = Ui::newestSnack(page);
    return bar ? bar->text() : QString();
}

// Counts a dialog only while it is visible, so one that has been closed but not yet deleted reads
// as gone. The same call therefore serves to wait for a dialog to appear and, negated, to wait for
// it to close.
QDialog *dialogoConNombre(const QString &nombre) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == nombre)
            return d;
    return nullptr;
}

} // namespace

// Drives the self-service order form through its widgets and then reads the backend's tables for
// what was stored. Tests create their own company and filter their order queries by its id, so
// orders left by another test do not count. Those that depend on the typing pause build a
// FakeClock before the form; as the earlier local it also outlives the form.
class TestAutoservicioFormScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // Expects a statement that ends in "returning id::text": PostgreSQL keeps the column name id
    // through the cast, and value("id") reads it. An empty string means that no row came back.
    QString insertar(const QString &sql, const QVariantList &values) {
        const auto rows = backend.query(sql, values);
        return rows.isEmpty() ? QString() : rows.first().value("id").toString();
    }

    // page is a bare pointer to the form that app shows. Resetting app closes the form, so page
    // must not be used after that.
    struct Formulario {
        std::unique_ptr<AppHarness> app;
        AutoservicioFormScreen *page = nullptr;
    };

    Formulario abrir(std::optional<QString> tenantId) {
        Formulario f;
        f.app = std::make_unique<AppHarness>();
        f.page = new AutoservicioFormScreen(tenantId);
        // The spy is set up before start so that an answer arriving while the page starts is
        // counted too; the wait below looks at the count, not at the next signal. Once it is met,
        // the company's phone lengths and codes are in place.
        QSignalSpy cargada(f.page, &AutoservicioFormScreen::empresaCargada);
        f.app->start(f.page);
        ESPERAR_O_FALLAR([&] { return !cargada.isEmpty(); }, kEsperaLarga);
        return f;
    }

    // A whole order typed in: a new sender and a new recipient in Granma.
    static void llenar(FakeClock &clock, AutoservicioFormScreen *page) {
        QTest::keyClicks(page->telefonoEmisor(), QStringLiteral("3055550100"));
        QTest::keyClicks(page->nombreEmisor(), QStringLiteral("Ana Perez"));
        QTest::keyClicks(page->emailEmisor(), QStringLiteral("ana@correo.test"));
        QTest::keyClicks(page->telefonoDestinatario(), QStringLiteral("52345678"));
        QTest::keyClicks(page->nombreDestinatario(), QStringLiteral("Luis Gomez"));
        QTest::keyClicks(page->direccionDestinatario(), QStringLiteral("Calle 5 #12"));
        // Province first: it brings the list of municipalities, so "Bayamo" can be picked only
        // after "Granma".
        elegirEnLista(page->provincia(), QStringLiteral("Granma"));
        elegirEnLista(page->municipio(), QStringLiteral("Bayamo"));
        // Runs the pauses of both phone fields here, while the form is only being filled. Left
        // pending, they would end at the caller's next move of the clock, in the middle of sending
        // the order.
        clock.advance(1s); // the lookups find nobody and change nothing
        QVERIFY(waitUntilClientIdle());
    }

    // Types into a phone field and lets the 1 s pause pass on the fake clock; answers when the lookup is done.
    void teclearYEsperar(FakeClock &clock, AutoservicioFormScreen *page, QLineEdit *campo, const QString &texto) {
        // Made before the typing, so it counts only lookups that end from here on. The text has to
        // reach the length that starts a lookup, or the wait below runs out.
        QSignalSpy terminada(page, &AutoservicioFormScreen::busquedaTerminada);
        QTest::keyClicks(campo, texto);
        clock.advance(1s);
        QTRY_VERIFY_WITH_TIMEOUT(!terminada.isEmpty(), kEsperaLarga);
    }

private Q_SLOTS:
    // QtTest calls this before each test function and each data row, so the user signed in by
    // sinClave does not carry over into the next test.
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem)); // nobody signed in
    }

    void enlace_data() {
        QTest::addColumn<QString>("enlace");
        QTest::addColumn<std::optional<QString>>("clave");
        // The key may stand on either side of the "#": here in the query before it, in the next
        // row behind the route inside the fragment. A link with neither gives no value, which the
        // optional keeps apart from an empty key.
        QTest::newRow("web link") << "https://app.example.com/app/?tenant_id=abc-123#/autoservicio"
                                  << std::optional<QString>("abc-123");
        QTest::newRow("query in the fragment")
            << "https://app.example.com/app/#/autoservicio?tenant_id=k9" << std::optional<QString>("k9");
        // Text that is not a link is taken as the key itself, without the blanks around it.
        QTest::newRow("bare key") << " 0b9a1f5e-0000-4000-8000-000000000001 "
                                  << std::optional<QString>("0b9a1f5e-0000-4000-8000-000000000001");
        QTest::newRow("link without a key") << "https://app.example.com/app/#/autoservicio" << std::optional<QString>();
        QTest::newRow("nothing") << "" << std::optional<QString>();
    }
    void enlace() {
        QFETCH(QString, enlace);
        QFETCH(std::optional<QString>, clave);
        QCOMPARE(AutoservicioFormScreen::tenantIdDeEnlace(enlace), clave);
    }

    // Phone length, hint and dialling codes by operating country; the sender always takes ten digits.
    void reglasPorPais_data() {
        QTest::addColumn<QString>("pais");
        QTest::addColumn<int>("longitud");
        QTest::addColumn<QString>("pista");
        QTest::addColumn<QString>("codigo");
        QTest::newRow("Cuba") << "Cuba" << 8 << "Ej: 51234567"
                              << "+53";
        QTest::newRow("Uruguay") << "Uruguay" << 8 << "Ej: 91234567"
                                 << "+598";
        QTest::newRow("México") << "México" << 10 << "Ej: 3051234567"
                                << "+52";
        // A country outside the rules gets the ten digits and the hint that México has, and the
        // recipient keeps "+53". The sender's code still changes, from "+1" to "+53", so even this
        // row tells the form before the load from the form after it.
        QTest::newRow("a country without a code") << "Narnia" << 10 << "Ej: 3051234567"
                                                  << "+53";
    }
    void reglasPorPais() {
        QFETCH(QString, pais);
        QFETCH(int, longitud);
        QFETCH(QString, pista);
        QFETCH(QString, codigo);
        const auto company = backend.createCompany({.tenantColumns = {{"pais_operacion", pais}}});
        AppHarness app;
        auto *page = new AutoservicioFormScreen(company.id);
        // Before the country arrives: ten digits, "+53" for the recipient and "+1" for the sender.
        QCOMPARE(page->telefonoDestinatario()->maxLength(), 10);
        QCOMPARE(page->codigoDestinatario()->text(), QStringLiteral("+53"));
        QCOMPARE(page->codigoEmisor()->text(), QStringLiteral("+1"));
        QSignalSpy cargada(page, &AutoservicioFormScreen::empresaCargada);
        app.start(page);
        QVERIFY(cargada.wait(kEsperaLarga));
        QCOMPARE(page->paisOperacion(), std::optional<QString>(pais));
        QCOMPARE(page->telefonoDestinatario()->maxLength(), longitud);
        QCOMPARE(page->telefonoDestinatario()->placeholderText(), pista);
        QCOMPARE(page->codigoDestinatario()->text(), codigo);
        // The sender takes over the company's code but not its length. For Cuba that means "+53"
        // on both sides, with at most 10 digits for the sender and 8 for the recipient.
        QCOMPARE(page->codigoEmisor()->text(), codigo);
        QCOMPARE(page->telefonoEmisor()->maxLength(), 10);
        QCOMPARE(page->telefonoEmisor()->placeholderText(), QStringLiteral("Ej: 3051234567"));
        QVERIFY(Ui::showsText(page, QStringLiteral("Crear Orden - Autoservicio")));
    }

    // The automatic sender lookup waits for a 1 s pause from the country's length on, and a shorter number clears
    // what was found.
    void esperaYUmbral() {
        FakeClock clock(QDateTime::currentDateTime());
        const auto company = backend.createCompany({.tenantColumns = {{"pais_operacion", "Cuba"}}});
        // The stored number is 1, 52345678 and 90 in a row, so it is found only because the search
        // looks for a part of the number and not for an equal one.
        insertar(QStringLiteral("insert into emisores (tenant_id, nombre, email, telefono, empresa) values (?::uuid, "
                                "'Ana', 'ana@x.test', '15234567890', 'Sol SA') returning id::text"),
                 {company.id});
        Formulario f = abrir(company.id);
        AutoservicioFormScreen *page = f.page;
        QSignalSpy terminada(page, &AutoservicioFormScreen::busquedaTerminada);
        // One digit short of Cuba's eight. The 2 s that follow are twice the pause, so a lookup
        // started by mistake would have run by the check.
        QTest::keyClicks(page->telefonoEmisor(), QStringLiteral("5234567"));
        clock.advance(2s);
        QCOMPARE(terminada.size(), 0); // seven characters start nothing
        QTest::keyClicks(page->telefonoEmisor(), QStringLiteral("8"));
        clock.advance(900ms);
        QCOMPARE(terminada.size(), 0);
        // The eighth digit's pause is 900 ms old here. Without a restart it would end 100 ms into
        // the next step, and the count after 1800 ms would be 1 instead of 0.
        QTest::keyClicks(page->telefonoEmisor(), QStringLiteral("9")); // a ninth within the second restarts it
        clock.advance(900ms);
        QCOMPARE(terminada.size(), 0);
        // Back to eight digits, which restarts the pause once more. Exactly one lookup after it
        // shows that the earlier pauses were dropped and not merely delayed.
        QTest::keyClick(page->telefonoEmisor(), Qt::Key_Backspace);
        clock.advance(1s);
        QTRY_COMPARE_WITH_TIMEOUT(terminada.size(), 1, kEsperaLarga);
        // "1" and the eight digits are searched: the stored 15234567890 holds them.
        QCOMPARE(page->nombreEmisor()->text(), QStringLiteral("Ana"));
        QCOMPARE(page->emailEmisor()->text(), QStringLiteral("ana@x.test"));
        QCOMPARE(page->empresaEmisor()->text(), QStringLiteral("Sol SA"));
        QCOMPARE(page->telefonoEmisor()->text(), QStringLiteral("52345678"));
        QVERIFY(page->emisorEncontrado());
        // Seven digits again: the found sender goes with the keystroke itself, without the clock
        // moving.
        QTest::keyClick(page->telefonoEmisor(), Qt::Key_Backspace);
        QVERIFY(!page->emisorEncontrado());
        QCOMPARE(page->nombreEmisor()->text(), QString());
        QCOMPARE(page->empresaEmisor()->text(), QString());
        // Closing the form within the second: no lookup runs.
        QTest::keyClicks(page->telefonoEmisor(), QStringLiteral("8"));
        // The digit just typed makes eight, so a pause is pending when the form goes. The spy
        // keeps its records after the page it watched is gone and can still be read; page cannot.
        const int antes = terminada.size();
        f.app.reset();
        clock.advance(2s);
        QCOMPARE(terminada.size(), antes);
    }

    // The recipient's automatic lookup fills name, address, popular council, province and municipality.
    void destinatarioAutomatico() {
        FakeClock clock(QDateTime::currentDateTime());
        const auto company = backend.createCompany({.tenantColumns = {{"pais_operacion", "Cuba"}}});
        // Stored with the country code, +5352345678, and typed below without it, 52345678, so the
        // lookup has to match across the code.
        insertar(QStringLiteral("insert into destinatarios (tenant_id, nombre, telefono, direccion, provincia, "
                                "municipio, consejo_popular_batey) values (?::uuid, 'Luis', '+5352345678', 'Calle 5', "
                                "'Granma', 'Bayamo', 'Batey 2') returning id::text"),
                 {company.id});
        Formulario f = abrir(company.id);
        AutoservicioFormScreen *page = f.page;
        teclearYEsperar(clock, page, page->telefonoDestinatario(), QStringLiteral("52345678"));
        QCOMPARE(page->nombreDestinatario()->text(), QStringLiteral("Luis"));
        QCOMPARE(page->direccionDestinatario()->text(), QStringLiteral("Calle 5"));
        QCOMPARE(page->consejo()->text(), QStringLiteral("Batey 2"));
        QCOMPARE(page->provincia()->currentText(), QStringLiteral("Granma"));
        QCOMPARE(page->municipio()->currentText(), QStringLiteral("Bayamo"));
        QVERIFY(page->municipio()->count() > 1); // the Cuban list of the province
        // Another province empties the municipality and brings its own list.
        QVERIFY(elegirEnLista(page->provincia(), QStringLiteral("Holguín")));
        // Bayamo belongs to Granma; kept under Holguín it would make an address that does not
        // exist. Finding Gibara shows that the list itself was exchanged, not just the selection
        // cleared.
        QCOMPARE(page->municipio()->currentIndex(), -1);
        QVERIFY(page->municipio()->findText(QStringLiteral("Gibara")) >= 0);
        // One digit less clears the recipient at once.
        QTest::keyClick(page->telefonoDestinatario(), Qt::Key_Backspace);
        QVERIFY(!page->destinatarioEncontrado());
        QCOMPARE(page->nombreDestinatario()->text(), QString());
        // The municipalities hang on the province, so clearing the recipient has to empty that
        // list and not only unselect it.
        QCOMPARE(page->provincia()->currentIndex(), -1);
        QCOMPARE(page->municipio()->count(), 0);
    }

    // The search buttons: their length checks, the found message and the not-found dialog.
    void botonesBuscar() {
        const auto company = backend.createCompany({.tenantColumns = {{"pais_operacion", "Cuba"}}});
        insertar(QStringLiteral("insert into emisores (tenant_id, nombre, email, telefono) values (?::uuid, 'Ana', "
                                "'ana@x.test', '3055550100') returning id::text"),
                 {company.id});
        Formulario f = abrir(company.id);
        AutoservicioFormScreen *page = f.page;
        // Eight digits are enough for the lookup that follows typing in a Cuban company, but the
        // sender's button asks for ten. The two digits added below complete 3055550100, the stored
        // number.
        QTest::keyClicks(page->telefonoEmisor(), QStringLiteral("30555501"));
        tocar(page->buscarEmisor());
        QCOMPARE(textoSnack(page), QStringLiteral("Por favor ingresa un teléfono válido (10 dígitos)"));
        QTest::keyClicks(page->telefonoEmisor(), QStringLiteral("00"));
        QSignalSpy terminada(page, &AutoservicioFormScreen::busquedaTerminada);
        tocar(page->buscarEmisor());
        QTRY_VERIFY(textoSnack(page) == QStringLiteral("✅ Emisor encontrado"));
        QCOMPARE(page->nombreEmisor()->text(), QStringLiteral("Ana"));
        QTest::keyClicks(page->telefonoDestinatario(), QStringLiteral("5234567"));
        tocar(page->buscarDestinatario());
        QCOMPARE(textoSnack(page), QStringLiteral("Por favor ingresa un teléfono válido (8 dígitos)"));
        QTest::keyClicks(page->telefonoDestinatario(), QStringLiteral("8"));
        // Puts something in the section so that its emptying can be seen. A search without result
        // clears the name but keeps the number searched for, so the user goes on with a new
        // recipient under it.
        page->nombreDestinatario()->setText(QStringLiteral("escrito antes"));
        tocar(page->buscarDestinatario());
        QTRY_VERIFY(dialogoConNombre(QStringLiteral("modalNoEncontrado")));
        QDialog *modal = dialogoConNombre(QStringLiteral("modalNoEncontrado"));
        QVERIFY(Ui::showsText(modal, QStringLiteral("Destinatario No Encontrado")));
        QVERIFY(Ui::showsText(modal, QStringLiteral("Lo siento, no está en nuestro registro. Parece que es primera vez "
                                                    "que envía con nuestra agencia. Por favor continúe con la "
                                                    "información.")));
        QCOMPARE(page->nombreDestinatario()->text(), QString()); // the section is emptied
        QCOMPARE(page->telefonoDestinatario()->text(), QStringLiteral("52345678"));
        QVERIFY(Ui::click(modal, QStringLiteral("Aceptar")));
        QTRY_VERIFY(!dialogoConNombre(QStringLiteral("modalNoEncontrado")));
    }

    // The form's own checks, with the Part's texts, before anything is sent.
    void validaciones() {
        const auto company = backend.createCompany({.tenantColumns = {{"pais_operacion", "Cuba"}}});
        Formulario f = abrir(company.id);
        AutoservicioFormScreen *page = f.page;
        // One round of the loop below: hacer adds to the form, mensaje is the refusal expected at
        // the press that follows.
        struct Paso {
            std::function<void()> hacer;
            QString mensaje;
        };
        // The steps build on each other: each fills in what the refusal before it asked for, so
        // the order of the list is the order of the form's checks, and moving a step changes the
        // messages after it. keyClicks adds to the text already there, so "ana@correo" and ".test"
        // together make a valid address.
        const QList<Paso> pasos{
            {[] {}, QStringLiteral("Por favor completa el nombre del emisor")},
            {[&] { QTest::keyClicks(page->nombreEmisor(), QStringLiteral("Ana")); },
             QStringLiteral("Por favor completa el email del emisor (obligatorio)")},
            {[&] { QTest::keyClicks(page->emailEmisor(), QStringLiteral("ana@correo")); },
             QStringLiteral("Por favor ingresa un email válido para el emisor")},
            {[&] { QTest::keyClicks(page->emailEmisor(), QStringLiteral(".test")); },
             QStringLiteral("Por favor completa el nombre del destinatario")},
            {[&] { QTest::keyClicks(page->nombreDestinatario(), QStringLiteral("Luis")); },
             QStringLiteral("Por favor completa la dirección del destinatario")},
            {[&] { QTest::keyClicks(page->direccionDestinatario(), QStringLiteral("Calle 5")); },
             QStringLiteral("Por favor selecciona provincia y municipio del destinatario")},
            {[&] {
                 elegirEnLista(page->provincia(), QStringLiteral("Granma"));
                 elegirEnLista(page->municipio(), QStringLiteral("Bayamo"));
                 QTest::keyClicks(page->telefonoEmisor(), QStringLiteral("305555010"));
             },
             QStringLiteral("El teléfono del emisor debe tener 10 dígitos")},
            {[&] {
                 // Completes the sender to 3055550100. The recipient then gets seven digits
                 // starting with 5: seven would do for a landline, but the 5 makes it a mobile,
                 // which needs eight.
                 QTest::keyClicks(page->telefonoEmisor(), QStringLiteral("0"));
                 QTest::keyClicks(page->telefonoDestinatario(), QStringLiteral("5234567"));
             },
             QStringLiteral("Teléfono inválido. Para Cuba: celulares 8 dígitos iniciando en 5; fijos 7–8 dígitos.")},
        };
        for (const Paso &paso : pasos) {
            paso.hacer();
            // A new spy and a new mark for each press: the bar of the step before may still be up,
            // and its text must not be taken for this one's.
            QSignalSpy detenido(page, &AutoservicioFormScreen::envioDetenido);
            const qsizetype marca = Ui::snackMark();
            tocar(page->botonCrear());
            QTRY_COMPARE(detenido.size(), 1);
            QTRY_COMPARE(Ui::newestSnackSince(marca), paso.mensaje);
        }
        QCOMPARE(backend.query(QStringLiteral("select id from ordenes where tenant_id = ?::uuid"), {company.id}).size(),
                 0);
    }

    // A whole order from the form: the thanks dialog, the stored order, and an empty form again.
    void envioCompleto() {
        FakeClock clock(QDateTime::currentDateTime());
        const auto company = backend.createCompany(
            {.nombre = QStringLiteral("Envíos Sol"), .tenantColumns = {{"pais_operacion", "Cuba"}}});
        Formulario f = abrir(company.id);
        AutoservicioFormScreen *page = f.page;
        llenar(clock, page);
        const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir)) {
            QVERIFY(waitForLayout());
            f.app->window()->grab().save(QDir(dir).filePath(QStringLiteral("autoservicio_lleno.png")));
        }
        // The clock stands still from here to the advance below, so the busy state can be checked
        // without a race. The disabled button keeps a second press from sending the order twice.
        tocar(page->botonCrear());
        QTRY_VERIFY(dialogoConNombre(QStringLiteral("creandoOrden")));
        QVERIFY(page->cargando());
        QVERIFY(!page->botonCrear()->isEnabled());
        clock.advance(2s);
        QTRY_VERIFY(dialogoConNombre(QStringLiteral("dialogoGracias")));
        QDialog *gracias = dialogoConNombre(QStringLiteral("dialogoGracias"));
        QVERIFY(Ui::showsText(gracias, QStringLiteral("¡Gracias por preferir Envíos Sol!!")));
        // The company is new and this is its first order, so the number is known beforehand.
        QVERIFY(Ui::showsText(gracias, QStringLiteral("Orden creada #1001")));
        QVERIFY(!page->cargando());
        if (!dir.isEmpty())
            gracias->grab().save(QDir(dir).filePath(QStringLiteral("autoservicio_gracias.png")));
        QVERIFY(Ui::click(gracias, QStringLiteral("Aceptar")));
        QTRY_VERIFY(!dialogoConNombre(QStringLiteral("dialogoGracias")));
        // The form is emptied some time after the dialog closes, so the first field is waited for
        // and the others are then compared at once.
        QTRY_COMPARE(page->telefonoEmisor()->text(), QString());
        for (QLineEdit *campo :
             {page->telefonoEmisor(), page->nombreEmisor(), page->emailEmisor(), page->telefonoDestinatario(),
              page->nombreDestinatario(), page->direccionDestinatario()})
            QCOMPARE(campo->text(), QString());
        QCOMPARE(page->provincia()->currentIndex(), -1);
        const auto orden = backend.query(
            QStringLiteral("select emisor_nombre, telefono_destinatario, provincia_destino, municipio_destino from "
                           "ordenes where tenant_id = ?::uuid"),
            {company.id});
        QCOMPARE(orden.size(), 1);
        QCOMPARE(orden.first().value("emisor_nombre").toString(), QStringLiteral("Ana Perez"));
        // The order holds the eight typed digits alone; the "+53" shown beside the field is not
        // put in front of them.
        QCOMPARE(orden.first().value("telefono_destinatario").toString(), QStringLiteral("52345678"));
        QCOMPARE(orden.first().value("municipio_destino").toString(), QStringLiteral("Bayamo"));
    }

    // The order carries the customer's local time, as staff orders carry theirs, not the server's clock.
    void selladaConLaHoraDelCliente() {
        // A null value means that TZ was not set, so the guard unsets it again instead of leaving
        // it empty. Being a scope guard, it also runs when a failed check returns early, and the
        // tests after this one get their zone back.
        const QByteArray zonaAntes = qgetenv("TZ");
        auto restaurar = qScopeGuard([&zonaAntes] {
            if (zonaAntes.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", zonaAntes);
            tzset();
        });
        qputenv("TZ", "America/Havana");
        tzset();
        const QDateTime local = QDateTime::currentDateTime();
        // localtimestamp is the server's wall time without a zone, and read without an offset it
        // can be set against the customer's wall time. Havana is 4 or 5 hours behind UTC, so a
        // server running on UTC passes the 3-hour check below.
        const QDateTime servidor = QDateTime::fromString(
            backend.query(QStringLiteral("select to_char(localtimestamp, 'YYYY-MM-DD\"T\"HH24:MI:SS') as t"))
                .value(0)
                .value("t")
                .toString(),
            Qt::ISODate);
        // The server's clock must read another hour than the customer's for this to show anything.
        QVERIFY2(qAbs(servidor.secsTo(QDateTime(local.date(), local.time()))) > 3 * 3600,
                 qPrintable(servidor.toString(Qt::ISODate)));
        FakeClock clock(local);
        const auto company = backend.createCompany({.tenantColumns = {{"pais_operacion", "Cuba"}}});
        Formulario f = abrir(company.id);
        llenar(clock, f.page);
        tocar(f.page->botonCrear());
        QTRY_VERIFY(dialogoConNombre(QStringLiteral("creandoOrden")));
        clock.advance(2s);
        QTRY_VERIFY(dialogoConNombre(QStringLiteral("dialogoGracias")));
        const auto orden =
            backend.query(QStringLiteral("select to_char(fecha_creacion, 'YYYY-MM-DD\"T\"HH24:MI:SS') as creada, "
                                         "to_char(fecha_entrega, 'YYYY-MM-DD\"T\"HH24:MI:SS') as entrega from ordenes "
                                         "where tenant_id = ?::uuid"),
                          {company.id});
        QCOMPARE(orden.size(), 1);
        const QDateTime creada = QDateTime::fromString(orden.first().value("creada").toString(), Qt::ISODate);
        const QDateTime entrega = QDateTime::fromString(orden.first().value("entrega").toString(), Qt::ISODate);
        // 300 s leave room for the run, which moves the fake clock by 3 s, one in llenar and two
        // here. They are far below the 3 hours demanded above, so an order stamped by the server's
        // clock fails.
        QVERIFY2(qAbs(creada.secsTo(QDateTime(local.date(), local.time()))) < 300,
                 qPrintable(creada.toString(Qt::ISODate)));
        // daysTo counts dates and ignores the time of day: an order of 1 March is due on 8 March.
        QCOMPARE(creada.daysTo(entrega), 7);
    }

    // A company that is not active gets neither lookups nor orders; the form says why.
    void empresaInactiva() {
        const auto company = backend.createCompany({.activo = false});
        // Time stands still: the notice stays until read (on a busy machine it had gone before the check looked),
        // and the lookup runs on the button alone, not also after the typing pause.
        FakeClock clock(QDateTime::currentDateTime());
        Formulario f = abrir(company.id);
        AutoservicioFormScreen *page = f.page;
        QCOMPARE(page->paisOperacion(), std::optional<QString>(QStringLiteral("Cuba")));
        QTest::keyClicks(page->telefonoEmisor(), QStringLiteral("3055550100"));
        tocar(page->buscarEmisor());
        QTRY_COMPARE(textoSnack(page), QStringLiteral("❌ Error: No se pudo obtener la información de la empresa. Por "
                                                      "favor, recarga la página."));
        QTest::keyClicks(page->nombreEmisor(), QStringLiteral("Ana"));
        QTest::keyClicks(page->emailEmisor(), QStringLiteral("ana@correo.test"));
        QTest::keyClicks(page->telefonoDestinatario(), QStringLiteral("52345678"));
        QTest::keyClicks(page->nombreDestinatario(), QStringLiteral("Luis"));
        QTest::keyClicks(page->direccionDestinatario(), QStringLiteral("Calle 5"));
        QVERIFY(elegirEnLista(page->provincia(), QStringLiteral("Granma")));
        QVERIFY(elegirEnLista(page->municipio(), QStringLiteral("Bayamo")));
        // The fields filled above pass the checks that validaciones goes through, so the stop
        // counted here comes from the company and not from the form's contents.
        QSignalSpy detenido(page, &AutoservicioFormScreen::envioDetenido);
        tocar(page->botonCrear());
        QTRY_COMPARE_WITH_TIMEOUT(detenido.size(), 1, kEsperaLarga);
        QCOMPARE(textoSnack(page), QStringLiteral("Error: No se puede crear la orden sin identificar la empresa"));
        QCOMPARE(page->nombreEmisor()->text(), QStringLiteral("Ana")); // a failed run keeps the form
    }

    // Without a key: the signed-in staff user's company; with nobody signed in, no company at all.
    void sinClave() {
        const auto company = backend.createCompany({.nombre = QStringLiteral("Casa Matriz")});
        const auto admin = backend.createUser(company, Rol::Administrador);
        {
            Formulario f = abrir(std::nullopt);
            QVERIFY(!f.page->tenantId());
            QCOMPARE(f.page->paisOperacion(), std::optional<QString>(QStringLiteral("Cuba")));
        }
        QVERIFY(signInClient(admin.email, admin.password));
        // QString() gives an optional that does hold a value, an empty one, where the case above
        // passed std::nullopt. Both count as no key, so the company is taken from the signed-in
        // user.
        Formulario f = abrir(QString());
        QCOMPARE(f.page->tenantId(), std::optional<QString>(company.id));
    }

    // Opened over another page (the settings' "Probar Formulario") the form shows a back arrow that returns to
    // it; opened from a link it is the only page and shows none.
    void vueltaVisibleSoloSobreOtraPagina() {
        const auto company = backend.createCompany();
        // The button is part of the page in both cases and is only hidden here, so findChild finds
        // it and the check is on its visibility.
        Formulario solo = abrir(company.id);
        QVERIFY(!solo.page->findChild<QToolButton *>(QStringLiteral("atras"))->isVisible());

        AppHarness app;
        auto *debajo = new QWidget;
        app.start(debajo);
        auto *page = new AutoservicioFormScreen(company.id);
        app.navigator()->push(page, Transition::None);
        auto *atras = page->findChild<QToolButton *>(QStringLiteral("atras"));
        QTRY_VERIFY(atras->isVisible());
        tocar(atras);
        QTRY_COMPARE(app.current(), debajo);
    }
};

QUENZAR_TEST_MAIN(TestAutoservicioFormScreen)
#include "tst_autoservicio_form_screen.moc"
