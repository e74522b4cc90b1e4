// quenzar-test: backend
// quenzar-test: timeout 600
// quenzar-test: cost 56
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_exception.h"
#include "platform/ui/snack_bar.h"
#include "screens/ajustes/informacion_empresa_screen.h"
#include "services/ajustes/pais_operacion_service.h"
#include "services/current_user.h"
#include "support/app_harness.h"
#include "support/fake_capture.h"
#include "support/fake_platform.h"
#include "support/geografia_fixture.h"
#include "support/net_fault.h"
#include "support/orden_form_driver.h"
#include "support/proxy_backend.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/write_fault.h"
#include "widgets/ajustes/selector_pais_operacion.h"
#include "widgets/ajustes/vista_logo.h"
#include "widgets/shell_pages.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUuid>

#include <optional>

using namespace OrdenFormDriver;

// The company profile page against the local backend, as a company's administrator uses it: what it loads and
// the defaults of missing columns, every profile column it writes, the columns it may not write (crafted
// requests too), his own password behind the current one, the logo, the operating country with its sanction
// and licence rules (also when the country list cannot be read), and the couriers' provinces that follow it.
class TestInformacionEmpresaScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // A courier's provinces as stored before the test: one name (a JSON text).
    static inline const QString kVieja = QStringLiteral("\"Vieja\"");

    // A company with its first administrator, made together so that a test can sign in as him and
    // read back that company's row by its id.
    struct Empresa {
        TestBackend::Company company;
        TestBackend::User admin;
    };
    // Each call makes a new company and a new administrator, so a test that needs a neighbour to
    // compare with calls it twice. With the default options the record has no operating country
    // stored, which the page reads as "Cuba".
    Empresa empresa(TestBackend::CompanyOptions options = {}) {
        Empresa e;
        e.company = backend.createCompany(options);
        e.admin = backend.createUser(e.company, Rol::Administrador);
        return e;
    }

    // Reads the stored row through the test backend and not through the page or the program's
    // client, so a check sees what was really written. The cast adds voip_configuracion as text
    // under a second name, voip_texto, for comparing it as a plain string. An id without a row
    // gives an empty map, whose values all read as null.
    QVariantMap fila(const QString &tenantId) {
        const auto r = backend.query(QStringLiteral("select *, voip_configuracion::text as voip_texto from tenants "
                                                    "where id = ?::uuid"),
                                     {tenantId});
        return r.isEmpty() ? QVariantMap() : r.first();
    }

    // What abrir hands back. The harness is owned here and the page is a borrowed pointer found
    // inside the shell widget, so keep the whole struct in scope while using the page. The
    // unique_ptr makes it movable but not copyable.
    struct Pagina {
        std::unique_ptr<AppHarness> app;
        InformacionEmpresaScreen *page = nullptr;
    };

    // The page as the shell's menu opens it, loaded.
    Pagina abrir(const TestBackend::User &user, int ancho = 1366) {
        // A failed sign-in is only logged, because this function returns a value and cannot use
        // the void-only QVERIFY. The test goes on and fails at a later check, with this warning in
        // its output as the hint.
        if (!signInClient(user.email, user.password))
            qWarning("sign-in failed");
        Pagina p;
        p.app = std::make_unique<AppHarness>();
        p.app->window()->resize(ancho, 900);
        QWidget *shell = ShellPages::pageForRoute(QStringLiteral("informacion_empresa"));
        // The route yields the whole shell, so the page under test is looked up inside it. When it
        // is missing, page stays null and the function returns before starting anything, which is
        // why callers check p.page first.
        p.page = shell->findChild<InformacionEmpresaScreen *>();
        if (!p.page)
            return p;
        // Both spies are connected before start, so a signal sent early in the load is still
        // counted. The record and the country and province lists finish separately, and the page
        // counts as loaded here once both have been reported.
        QSignalSpy cargada(p.page, &InformacionEmpresaScreen::cargaTerminada);
        QSignalSpy listas(p.page, &InformacionEmpresaScreen::listasCargadas);
        p.app->start(shell);
        p.app->window()->show();
        ESPERAR_O_FALLAR([&] { return !cargada.isEmpty(); }, kEsperaLarga);
        ESPERAR_O_FALLAR([&] { return !listas.isEmpty(); }, kEsperaLarga);
        return p;
    }

    // Presses "Guardar Cambios" and waits for the save to end.
    static bool guardar(InformacionEmpresaScreen *page) {
        // The spy exists before the press, because a save stopped by an early check may end while
        // tocar is still running. QSignalSpy::wait notices only new signals, so the list is looked
        // at first; without that, an early end would cost the full wait and return false. True
        // means that the save ended, not that it succeeded: callers judge that by the message and
        // the stored row.
        QSignalSpy fin(page, &InformacionEmpresaScreen::guardadoTerminado);
        // The mark is taken before the press, so mensaje and tipoMensaje see what this save says
        // and not a message left from an earlier one.
        s_dicho = Ui::snackMark();
        tocar(page->findChild<QPushButton *>(QStringLiteral("guardarCambios")));
        return !fin.isEmpty() || fin.wait(kEsperaLarga);
    }
    // Presses "Guardar Cambios" while a dialog will stop it: answers the dialog titled `titulo` with `boton`.
    static bool guardarRespondiendo(InformacionEmpresaScreen *page, const QString &titulo, const QString &boton) {
        // The same spy and mark as in guardar, with an answer in between. The save does not end
        // until the dialog is answered, so waiting for the signal first would run into the time
        // limit. A refused or cancelled save still sends guardadoTerminado, so true says nothing
        // about whether the record was written.
        QSignalSpy fin(page, &InformacionEmpresaScreen::guardadoTerminado);
        s_dicho = Ui::snackMark();
        tocar(page->findChild<QPushButton *>(QStringLiteral("guardarCambios")));
        if (!responder(titulo, boton))
            return false;
        return !fin.isEmpty() || fin.wait(kEsperaLarga);
    }
    // Looks for the dialog repeatedly, since it may open some time after the click or choice that
    // causes it. The condition stores the pointer as it tests it, so d is the dialog found last.
    // The result is false when no dialog with that title shows in time, and otherwise what the
    // click reports.
    static bool responder(const QString &titulo, const QString &boton) {
        QDialog *d = nullptr;
        if (!QTest::qWaitFor([&] { return (d = Ui::dialog(titulo)) != nullptr; }, kEsperaLarga))
            return false;
        return Ui::click(d, boton);
    }

    // What the page said last since the last save or upload began (its message may have gone by the time the
    // work's end was seen), and how; empty and Plain when it said nothing.
    static inline qsizetype s_dicho = 0;
    // The page argument is not used: messages are looked up from the static mark s_dicho, which
    // guardar, guardarRespondiendo and the logo test's subir set. The wait is needed because the
    // message may appear a little after the signal that ends the work.
    static QString mensaje(InformacionEmpresaScreen *) {
        if (!QTest::qWaitFor([] { return !Ui::newestSnackSince(s_dicho).isEmpty(); }, kEsperaLarga))
            return {};
        return Ui::newestSnackSince(s_dicho);
    }
    // Finds the kind through the text, so it waits for a message just as mensaje does, and both
    // answers start from the same mark.
    static SnackKind tipoMensaje(InformacionEmpresaScreen *page) { return Ui::snackSaid(s_dicho, mensaje(page)).kind; }
    // Finds a descendant by object name and type together. A wrong name or a wrong type gives
    // null, and the callers use the result without a check, so renaming a widget in the page has
    // to be followed here.
    template <typename T> static T *control(InformacionEmpresaScreen *page, const char *nombre) {
        return page->findChild<T *>(QString::fromLatin1(nombre));
    }
    // Replaces the content of a field: it is cleared first, so an empty text leaves it empty. Line
    // edits and plain text areas are handled; another kind of widget, or a null pointer, is passed
    // over without a sign.
    static void escribir(QWidget *campo, const QString &texto) {
        // Typed as keys where the test library has them (ASCII), else inserted as an input method would.
        const bool ascii = std::all_of(texto.begin(), texto.end(), [](QChar c) { return c.unicode() < 128; });
        if (auto *linea = qobject_cast<QLineEdit *>(campo)) {
            linea->clear();
            ascii ? QTest::keyClicks(linea, texto) : linea->insert(texto);
        } else if (auto *area = qobject_cast<QPlainTextEdit *>(campo)) {
            area->clear();
            ascii ? QTest::keyClicks(area, texto) : area->insertPlainText(texto);
        }
    }
    // Items read as a flag, two spaces and the name, as in "🌐  México". Matching the end with the
    // two spaces included avoids taking a longer name that merely ends in the same word: "
    // Guinea" is not the end of "🌐  Papúa Nueva Guinea". The result is false when the country is
    // not in the list.
    static bool elegirPais(InformacionEmpresaScreen *page, const QString &pais) {
        auto *selector = page->findChild<SelectorPaisOperacion *>();
        for (int i = 0; i < selector->combo()->count(); ++i)
            if (selector->combo()->itemText(i).endsWith(QStringLiteral("  ") + pais)) {
                selector->combo()->setCurrentIndex(i);
                // QComboBox sends activated when a person picks an item, not when setCurrentIndex
                // is called, so the signal is sent by hand to make the change count as the user's
                // choice.
                Q_EMIT selector->combo()->activated(i);
                return true;
            }
        return false;
    }

    // An active country of its own, with its flags and provinces.
    QString pais(const QString &prefijo, bool sancionado, bool licencia, const QStringList &provincias = {}) {
        // The random ending keeps names apart between tests and data rows that share the backend,
        // so callers use the returned name and not the prefix. Call it before abrir when the page
        // has to offer the country, as the page reads its list while loading.
        const QString nombre = prefijo + QStringLiteral(" ") + TestBackend::randomToken(6);
        const auto r =
            backend.query(QStringLiteral("insert into paises (codigo, nombre, sancionado, licencia_especial) "
                                         "values ('ZZ', ?, ?, ?) returning id::text as id"),
                          {nombre, sancionado, licencia});
        for (const QString &p : provincias)
            backend.exec(QStringLiteral("insert into provincias (pais_id, nombre) values (?::uuid, ?)"),
                         {r.first().value("id"), p});
        return nombre;
    }

    // Updates of one company's `usuarios` rows fail while the returned fault exists.
    static std::unique_ptr<WriteFault> fallarUsuarios(const QString &tenantId) {
        // The fault is tied to one tenant and to UPDATE, so reading the couriers, and writes for
        // other companies, go on as usual. It lasts as long as the returned pointer, so the caller
        // has to hold it in a variable until the save has ended.
        return std::make_unique<WriteFault>(
            QStringLiteral("usuarios"), QStringLiteral("tenant_id"), tenantId,
            WriteFault::failure(QStringLiteral("escritura rechazada por la prueba"), {}, {"UPDATE"}));
    }

    // A crafted update of `tenants` through the program's client: the rows it changed, or -1 when refused.
    static int actualizar(const QString &tenantId, const QJsonObject &cambios, QString *error = nullptr) {
        // The lambda is a coroutine and captures nothing. Captures would live in the lambda object
        // and not in the coroutine's frame, while parameters taken by value are copied into the
        // frame and stay valid across co_await. The err pointer is not copied in depth, so what it
        // points to must outlive the task, which holds here because runTask returns the finished
        // result.
        auto tarea = [](QString id, QJsonObject c, QString *err) -> QCoro::Task<int> {
            try {
                // Asking for the id column makes the server answer with the rows it changed, and
                // their number is the result. This separates two kinds of denial: 0 when the
                // update reaches no row for this user, and -1 from the catch below when the
                // request itself is refused.
                const QJsonArray filas = co_await supabase()
                                             .from(QStringLiteral("tenants"))
                                             .update(c)
                                             .eq(QStringLiteral("id"), id)
                                             .select(QStringLiteral("id"));
                co_return int(filas.size());
            } catch (const std::exception &e) {
                if (err)
                    *err = QString::fromUtf8(e.what());
                co_return -1;
            }
        };
        return runTask(tarea(tenantId, cambios, error));
    }

private Q_SLOTS:
    // Qt Test runs init before every test function and every data row. The client has to be set up
    // anew each time because one test points it at its own proxy, and a signed-in user must not
    // carry over. The United States are made sure of because they are the default country of the
    // main address, and tests rely on their provinces Texas and Florida.
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        QVERIFY(asegurarEstadosUnidos());
    }

    // The record as stored, and the values that missing columns read as: "Cuba" as operating country (also for
    // an empty one), "Estados Unidos" as the main address's country; a stored province that the country lacks is
    // cleared with its municipality once the list arrives.
    void loadsTheRecordAndItsDefaults_data() {
        // The first three columns are stored in the record; the two ending in Vista are what the
        // page should show once the province and municipality lists have been applied.
        QTest::addColumn<QVariant>("paisOperacion");
        QTest::addColumn<QString>("provincia");
        QTest::addColumn<QString>("municipio");
        QTest::addColumn<QString>("provinciaVista");
        QTest::addColumn<QString>("municipioVista");
        // The invalid QVariant stores a null country. Florida is among the provinces and Miami
        // among its towns, so both are kept.
        QTest::newRow("missing country, known province") << QVariant() << "Florida"
                                                         << "Miami"
                                                         << "Florida"
                                                         << "Miami";
        // An empty text counts as a missing country. Ohio is not in the list of Texas and Florida,
        // so the province is cleared, and Columbus goes with it.
        QTest::newRow("empty country, unknown province") << QVariant(QStringLiteral("")) << "Ohio"
                                                         << "Columbus" << QString() << QString();
        // Here only the town fails: Florida stays selected, while Tampa is not among its
        // municipalities and is cleared.
        QTest::newRow("known province, unknown town") << QVariant(QStringLiteral("Cuba")) << "Florida"
                                                      << "Tampa"
                                                      << "Florida" << QString();
    }
    void loadsTheRecordAndItsDefaults() {
        QFETCH(QVariant, paisOperacion);
        QFETCH(QString, provincia);
        QFETCH(QString, municipio);
        QFETCH(QString, provinciaVista);
        QFETCH(QString, municipioVista);
        TestBackend::CompanyOptions o;
        o.nombre = QStringLiteral("Envíos del Sol");
        // The keys are column names of tenants. The main address's country is left out on purpose
        // of the default: the checks below expect it to read as "Estados Unidos".
        o.tenantColumns = {{"email_contacto", "hola@sol.test"},
                           {"telefono", "+1 305 555 0101"},
                           {"direccion", "Calle 8, 1200"},
                           {"provincia", provincia},
                           {"municipio", municipio},
                           {"zip_code", "33101"},
                           {"sitio_web", "sol.test"},
                           {"descripcion", "Paquetes a la isla"},
                           {"pais_operacion", paisOperacion}};
        const Empresa e = empresa(o);
        Pagina p = abrir(e.admin);
        InformacionEmpresaScreen *page = p.page;
        QVERIFY(page);
        QVERIFY(!page->cargando());
        // The page takes the company from the signed-in user, as the test does not hand it an id.
        QCOMPARE(page->tenantId(), std::optional<QString>(e.company.id));
        QCOMPARE(control<QLineEdit>(page, "nombre")->text(), QStringLiteral("Envíos del Sol"));
        QCOMPARE(control<QLineEdit>(page, "email")->text(), QStringLiteral("hola@sol.test"));
        QCOMPARE(control<QPlainTextEdit>(page, "direccion")->toPlainText(), QStringLiteral("Calle 8, 1200"));
        QCOMPARE(control<QPlainTextEdit>(page, "descripcion")->toPlainText(), QStringLiteral("Paquetes a la isla"));
        QCOMPARE(page->paisOperacion(), QStringLiteral("Cuba"));
        QCOMPARE(page->paisDireccion(), QStringLiteral("Estados Unidos"));
        QCOMPARE(control<QComboBox>(page, "paisDireccion")->currentText(), QStringLiteral("Estados Unidos"));
        QCOMPARE(control<QComboBox>(page, "paisDireccion")->count(), 2); // and the operating country
        // The list runs from Z to A, so Texas comes before Florida. QCOMPARE on the lists checks
        // the order as well as the names.
        QCOMPARE(page->provincias(), (QStringList{"Texas", "Florida"}));
        // Waited for, because an unknown province is cleared when the list arrives and not when
        // the record is read. In the Ohio row the value goes from "Ohio" to empty.
        QTRY_COMPARE(page->provincia(), provinciaVista);
        QCOMPARE(page->municipio(), municipioVista);
        QTRY_COMPARE(control<QComboBox>(page, "provincia")->currentText(), provinciaVista);
        // The town can be chosen as soon as a province is set, even when no town is. With Florida
        // and Tampa stored the box is empty but enabled; with Ohio, which is cleared, it is
        // disabled.
        QTRY_COMPARE(control<QComboBox>(page, "municipio")->isEnabled(), !provinciaVista.isEmpty());
        // The header.
        QTRY_COMPARE(control<QLabel>(page, "tituloCabecera")->text(), QStringLiteral("Envíos del Sol"));
        QTRY_COMPARE(control<QLabel>(page, "emailCabecera")->text(), QStringLiteral("hola@sol.test"));
        QTRY_VERIFY(control<QLabel>(page, "telefonoCabecera")->isVisible());
        // No logo is stored for this company, so the form hides its preview, while the header
        // keeps its place filled with the symbol.
        QVERIFY(!control<VistaLogo>(page, "vistaLogo")->isVisible());
        QCOMPARE(control<VistaLogo>(page, "logoCabecera")->muestra(), VistaLogo::Muestra::Simbolo);
        // Loading writes nothing.
        QCOMPARE(fila(e.company.id).value("pais_operacion").toString(), paisOperacion.toString());
    }

    // Each profile field is the column saved: trimmed, null when empty (the name empty, not null); another
    // company's row is untouched, and a record without operating country saves "Cuba".
    void savesEachProfileColumn_data() {
        // campo is the widget's object name and columna the column it is saved in; they differ for
        // email (email_contacto), zipCode (zip_code) and sitioWeb (sitio_web). An invalid QVariant
        // in guardado stands for an expected null.
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("columna");
        QTest::addColumn<QVariant>("guardado");
        QTest::newRow("nombre") << "nombre"
                                << "  Nueva Empresa  "
                                << "nombre" << QVariant("Nueva Empresa");
        // The expected value is an empty text and not an invalid QVariant, so this row takes the
        // text comparison below and not the null check.
        QTest::newRow("nombre empty") << "nombre"
                                      << "   "
                                      << "nombre" << QVariant(QString(""));
        QTest::newRow("telefono") << "telefono"
                                  << " +53 5 555 0000 "
                                  << "telefono" << QVariant("+53 5 555 0000");
        // Two blanks trim to nothing, and nothing is saved as null. The stored "111" has to
        // disappear, so a field that was simply skipped would fail this row.
        QTest::newRow("telefono empty") << "telefono"
                                        << "  "
                                        << "telefono" << QVariant();
        QTest::newRow("email") << "email"
                               << "info@x.test "
                               << "email_contacto" << QVariant("info@x.test");
        QTest::newRow("direccion") << "direccion"
                                   << " Ave 1 "
                                   << "direccion" << QVariant("Ave 1");
        QTest::newRow("direccion empty") << "direccion"
                                         << ""
                                         << "direccion" << QVariant();
        QTest::newRow("zip") << "zipCode"
                             << "33126"
                             << "zip_code" << QVariant("33126");
        QTest::newRow("sitio web") << "sitioWeb"
                                   << "https://x.test"
                                   << "sitio_web" << QVariant("https://x.test");
        QTest::newRow("descripcion") << "descripcion"
                                     << " Envíos "
                                     << "descripcion" << QVariant("Envíos");
    }
    void savesEachProfileColumn() {
        QFETCH(QString, campo);
        QFETCH(QString, texto);
        QFETCH(QString, columna);
        QFETCH(QVariant, guardado);
        TestBackend::CompanyOptions o;
        // Every column under test starts with a value of its own, so a field that is not written,
        // or is written to the wrong column, shows up as the old value.
        o.tenantColumns = {{"telefono", "111"},      {"email_contacto", "a@a.test"}, {"direccion", "Vieja"},
                           {"zip_code", "10000"},    {"sitio_web", "a.test"},        {"descripcion", "Antes"},
                           {"provincia", "Florida"}, {"municipio", "Miami"}};
        const Empresa e = empresa(o);
        // Built with the same options and never opened: its row shows whether the save is limited
        // to the administrator's own company.
        const Empresa otra = empresa(o);
        Pagina p = abrir(e.admin);
        QVERIFY(p.page);
        // Looked up as a plain QWidget because the rows name both line edits and text areas;
        // escribir then picks the way to type.
        escribir(p.page->findChild<QWidget *>(campo), texto);
        QVERIFY(guardar(p.page));
        QCOMPARE(mensaje(p.page), QStringLiteral("Información de la empresa actualizada correctamente"));
        QCOMPARE(tipoMensaje(p.page), SnackKind::Success);
        const QVariantMap f = fila(e.company.id);
        if (guardado.isValid())
            QCOMPARE(f.value(columna).toString(), guardado.toString());
        else
            QVERIFY2(f.value(columna).isNull(), qPrintable(f.value(columna).toString()));
        // These hold in every row, whichever field was edited. The missing country and address
        // country are written out as their defaults, and the stored province and town survive a
        // save that did not touch them.
        QCOMPARE(f.value("pais_operacion").toString(), QStringLiteral("Cuba"));
        QCOMPARE(f.value("pais_direccion_principal").toString(), QStringLiteral("Estados Unidos"));
        QCOMPARE(f.value("provincia").toString(), QStringLiteral("Florida"));
        QCOMPARE(f.value("municipio").toString(), QStringLiteral("Miami"));
        // The other company keeps its row as it was.
        const QVariantMap g = fila(otra.company.id);
        // The phone could differ if the update reached both rows, and the country would have
        // become "Cuba" as it does for the first company.
        QCOMPARE(g.value("telefono").toString(), QStringLiteral("111"));
        QVERIFY(g.value("pais_operacion").isNull());
        // The page shows the saved record again.
        QTRY_VERIFY(!p.page->guardando());
        QCOMPARE(p.page->findChild<QPushButton *>(QStringLiteral("guardarCambios"))->isEnabled(), true);
    }

    // What a company's administrator may change of a `tenants` row, as crafted requests through the program's
    // client: his own company's profile and WhatsApp switches only; never the platform's columns, another
    // company, nor a country under sanctions. An employee changes nothing.
    void onlyTheProfileOfHisOwnCompany_data() {
        // Each row is one request and its expected outcome: 1 is a changed row, 0 a request that
        // ran but reached no row, -1 a request refused with an error.
        QTest::addColumn<QString>("rol");
        QTest::addColumn<bool>("otraEmpresa");
        QTest::addColumn<QJsonObject>("cambios");
        QTest::addColumn<int>("filas"); // -1: refused with an error
        const QString admin = Rol::Administrador;
        QTest::newRow("profile") << admin << false << QJsonObject{{"nombre", "Otro"}, {"sitio_web", "s.test"}} << 1;
        QTest::newRow("whatsapp") << admin << false << QJsonObject{{"whatsapp_emisores", false}} << 1;
        // LICENCIA, like SANCION below, is a placeholder. The test body swaps it for the name of a
        // country it has just inserted, since that name ends in random characters and cannot be
        // written in the table.
        QTest::newRow("licensed country") << admin << false << QJsonObject{{"pais_operacion", "LICENCIA"}} << 1;
        QTest::newRow("slug") << admin << false << QJsonObject{{"slug", "robado"}} << -1;
        QTest::newRow("notas") << admin << false << QJsonObject{{"notas", "sin deudas"}} << -1;
        QTest::newRow("activo") << admin << false << QJsonObject{{"activo", false}} << -1;
        QTest::newRow("fecha_creacion") << admin << false << QJsonObject{{"fecha_creacion", "2020-01-01T00:00:00Z"}}
                                        << -1;
        QTest::newRow("id") << admin << false << QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}}
                            << -1;
        QTest::newRow("voip number") << admin << false << QJsonObject{{"voip_numero_asignado", "+1555"}} << -1;
        QTest::newRow("voip settings") << admin << false << QJsonObject{{"voip_configuracion", QJsonObject{{"a", 1}}}}
                                       << -1;
        // One forbidden column refuses the whole request. The check afterwards goes through both
        // keys, so the permitted nombre must have stayed as it was too.
        QTest::newRow("profile and notas") << admin << false << QJsonObject{{"nombre", "X"}, {"notas", "y"}} << -1;
        QTest::newRow("sanctioned country") << admin << false << QJsonObject{{"pais_operacion", "SANCION"}} << -1;
        QTest::newRow("Venezuela, no row") << admin << false << QJsonObject{{"pais_operacion", "Venezuela"}} << -1;
        // The last three rows expect 0 and not -1: the columns are permitted ones, but the row is
        // outside what this user may change, so the update matches nothing and raises no error.
        QTest::newRow("another company") << admin << true << QJsonObject{{"nombre", "Robada"}} << 0;
        QTest::newRow("employee") << QString(Rol::Empleado) << false << QJsonObject{{"nombre", "Mia"}} << 0;
        QTest::newRow("courier") << QString(Rol::Repartidor) << false << QJsonObject{{"whatsapp_emisores", false}} << 0;
    }
    void onlyTheProfileOfHisOwnCompany() {
        QFETCH(QString, rol);
        QFETCH(bool, otraEmpresa);
        QFETCH(QJsonObject, cambios);
        QFETCH(int, filas);
        // The country is flagged as sanctioned and licensed at once, and the request is expected
        // to pass: the licence outweighs the sanction. The next one has the sanction without the
        // licence and is refused.
        if (cambios.value("pais_operacion") == QJsonValue("LICENCIA"))
            cambios["pais_operacion"] = pais(QStringLiteral("Licencia"), true, true);
        if (cambios.value("pais_operacion") == QJsonValue("SANCION"))
            cambios["pais_operacion"] = pais(QStringLiteral("Sancion"), true, false);
        TestBackend::CompanyOptions o;
        // Both columns start with a value, so "unchanged" is compared with real content and not
        // with null.
        o.tenantColumns = {{"notas", "nota"}, {"voip_numero_asignado", "+1000"}};
        const Empresa e = empresa(o);
        const Empresa otra = empresa(o);
        const TestBackend::User usuario = rol == Rol::Administrador ? e.admin : backend.createUser(e.company, rol);
        // Read before the request and from the row the request aims at, which is the other
        // company's when otraEmpresa is set. The same choice is repeated for the update and for
        // the second reading; the three have to agree.
        const QVariantMap antes = fila(otraEmpresa ? otra.company.id : e.company.id);
        QVERIFY(signInClient(usuario.email, usuario.password));
        QString error;
        QCOMPARE(actualizar(otraEmpresa ? otra.company.id : e.company.id, cambios, &error), filas);
        const QVariantMap despues = fila(otraEmpresa ? otra.company.id : e.company.id);
        // Goes through the columns sent. After a success each must hold the value sent; after 0 or
        // -1 each must equal its value from before. voip_configuracion is compared through its
        // text copy voip_texto.
        for (auto it = cambios.begin(); it != cambios.end(); ++it) {
            const QString columna = it.key() == QLatin1String("voip_configuracion") ? "voip_texto" : it.key();
            if (filas == 1)
                QCOMPARE(despues.value(columna), it.value().toVariant());
            else
                QCOMPARE(despues.value(columna), antes.value(columna));
        }
    }

    // The password checks run before anything is written; blanks only count as no new password, and blanks
    // around a password are not part of it.
    void passwordChecks_data() {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("nueva");
        QTest::addColumn<QString>("confirmacion");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<bool>("guardado");
        // The current password is missing here too, yet the message is about the new one, so that
        // check comes first. A confirmation alone is enough to count as wanting a new password.
        QTest::newRow("only the confirmation") << ""
                                               << ""
                                               << "abcdef"
                                               << "Por favor ingresa la nueva contraseña" << false;
        QTest::newRow("no confirmation") << "x"
                                         << "abcdef"
                                         << ""
                                         << "Por favor confirma la nueva contraseña" << false;
        QTest::newRow("different") << "x"
                                   << "abcdef"
                                   << "abcdeg"
                                   << "Las contraseñas no coinciden" << false;
        QTest::newRow("five characters") << "x"
                                         << "abcde"
                                         << "abcde"
                                         << "La contraseña debe tener al menos 6 caracteres" << false;
        // Trimmed, " abcde " equals its confirmation "abcde", so it passes the comparison and then
        // fails on length with 5 characters. Counted with its blanks it would have 7 and be
        // accepted.
        QTest::newRow("five and blanks") << "x"
                                         << " abcde "
                                         << "abcde"
                                         << "La contraseña debe tener al menos 6 caracteres" << false;
        QTest::newRow("no current password") << ""
                                             << "abcdef"
                                             << "abcdef"
                                             << "Por favor ingresa tu contraseña actual" << false;
        // Filling in the current password alone also counts as wanting a change, so the save stops
        // and asks for the new one.
        QTest::newRow("only the current password") << "secreta"
                                                   << ""
                                                   << ""
                                                   << "Por favor ingresa la nueva contraseña" << false;
        // All three fields trim to nothing, so no password change is asked for and the record is
        // saved as usual.
        QTest::newRow("blanks only") << "  "
                                     << "   "
                                     << " "
                                     << "Información de la empresa actualizada correctamente" << true;
    }
    void passwordChecks() {
        QFETCH(QString, actual);
        QFETCH(QString, nueva);
        QFETCH(QString, confirmacion);
        QFETCH(QString, mensaje);
        QFETCH(bool, guardado);
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        QVERIFY(p.page);
        // The name is the witness: if a check let the record be written before refusing the
        // password, "Cambiada" would be in the stored row.
        escribir(control<QLineEdit>(p.page, "nombre"), QStringLiteral("Cambiada"));
        escribir(control<QLineEdit>(p.page, "contrasenaActual"), actual);
        escribir(control<QLineEdit>(p.page, "contrasena"), nueva);
        escribir(control<QLineEdit>(p.page, "confirmacion"), confirmacion);
        QVERIFY(guardar(p.page));
        // The fetched text is a local variable named mensaje that hides the method, so the method
        // needs this-> to be reached.
        QCOMPARE(this->mensaje(p.page), mensaje);
        QCOMPARE(tipoMensaje(p.page), guardado ? SnackKind::Success : SnackKind::Error);
        // Compares two truth values: the new name must be stored exactly when the row expects a
        // save.
        QCOMPARE(fila(e.company.id).value("nombre").toString() == QStringLiteral("Cambiada"), guardado);
        // The account's first password must still open a session in every row, including the one
        // that saves. signIn gives an empty result when the sign-in is refused.
        QVERIFY(!backend.signIn(e.admin.email, e.admin.password).isEmpty());
    }

    // A new password needs the current one: a wrong one leaves the account as it was (the record is saved, the
    // fields stay as typed); the right one changes it, without the blanks typed around it.
    void passwordChangeNeedsTheCurrentOne() {
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        QVERIFY(p.page);
        escribir(control<QLineEdit>(p.page, "nombre"), QStringLiteral("Primera"));
        escribir(control<QLineEdit>(p.page, "contrasenaActual"), QStringLiteral("no-es-esta"));
        escribir(control<QLineEdit>(p.page, "contrasena"), QStringLiteral("nueva123"));
        escribir(control<QLineEdit>(p.page, "confirmacion"), QStringLiteral("nueva123"));
        // The record and the password are two steps, the record first. A wrong current password
        // fails the second alone, so the message is an error although the new name is already
        // stored.
        QVERIFY(guardar(p.page));
        QCOMPARE(mensaje(p.page), QStringLiteral("Error al cambiar la contraseña: La contraseña actual es incorrecta"));
        QCOMPARE(tipoMensaje(p.page), SnackKind::Error);
        QCOMPARE(fila(e.company.id).value("nombre").toString(), QStringLiteral("Primera"));
        // The typed fields stay after the failure, which the second attempt below relies on: it
        // does not type the confirmation again.
        QCOMPARE(control<QLineEdit>(p.page, "contrasena")->text(), QStringLiteral("nueva123"));
        QVERIFY(!backend.signIn(e.admin.email, e.admin.password).isEmpty());
        QVERIFY(backend.signIn(e.admin.email, QStringLiteral("nueva123")).isEmpty());
        QVERIFY(CurrentUser::authId()); // still signed in

        // Only the current and the new password are typed. The confirmation still holds "nueva123"
        // from the first attempt, and " nueva123 " matches it once trimmed.
        escribir(control<QLineEdit>(p.page, "contrasenaActual"), e.admin.password);
        escribir(control<QLineEdit>(p.page, "contrasena"), QStringLiteral(" nueva123 "));
        QVERIFY(guardar(p.page));
        QCOMPARE(mensaje(p.page),
                 QStringLiteral("Información de la empresa actualizada correctamente y contraseña cambiada"));
        // The password without blanks opens a session, so the trimmed text is what was set; the
        // next check makes sure that the old one no longer does.
        QVERIFY(!backend.signIn(e.admin.email, QStringLiteral("nueva123")).isEmpty());
        QVERIFY(backend.signIn(e.admin.email, e.admin.password).isEmpty());
        // After a success the three fields are emptied. Had they kept their text, the next save
        // would ask for another password change.
        for (const char *campo : {"contrasenaActual", "contrasena", "confirmacion"})
            QVERIFY(control<QLineEdit>(p.page, campo)->text().isEmpty());
    }

    // A picked picture is uploaded at once under the company's folder, as a new object each time; the record
    // names it only after a save; "Eliminar" removes it from the record at the next save. A picture that cannot
    // be read, or an upload that fails, leaves the logo as it was.
    void logoUploadSaveAndRemoval() {
        const Empresa e = empresa();
        // Stands in for the system's file dialog: pressing the button yields whatever picture is
        // set here, and the test changes it between uploads.
        FakeImagePicker *picker = FakeImagePicker::install();
        QImage azul(1200, 900, QImage::Format_RGB32);
        azul.fill(QColor(0x19, 0x76, 0xD2));
        picker->picture = azul;
        Pagina p = abrir(e.admin);
        QVERIFY(p.page);
        // The logo's counterpart of guardar, with the upload's own signal. It sets s_dicho as
        // well, so mensaje and tipoMensaje can be used after it. It returns true for a failed
        // upload too, as the signal marks the end and not the outcome.
        auto subir = [&] {
            QSignalSpy fin(p.page, &InformacionEmpresaScreen::logoTerminado);
            s_dicho = Ui::snackMark();
            tocar(control<QPushButton>(p.page, "seleccionarLogo"));
            return !fin.isEmpty() || fin.wait(kEsperaLarga);
        };
        // A LIKE pattern: the company's id as the folder and again in the object's name, then
        // anything after the last underscore. The id limits the count to this company's logos in a
        // bucket that others share.
        const QString carpeta = e.company.id + QStringLiteral("/logos/logo_") + e.company.id + QStringLiteral("_%");
        // Ordered by creation time, so first() is the oldest upload and last() the newest; the
        // checks on the logo's address depend on this order.
        auto objetos = [&] {
            QStringList nombres;
            for (const QVariantMap &r : backend.query(QStringLiteral("select name from storage.objects where "
                                                                     "bucket_id = 'empresas' and name like ? "
                                                                     "order by created_at"),
                                                      {carpeta}))
                nombres << r.value("name").toString();
            return nombres;
        };

        QVERIFY(subir());
        QCOMPARE(mensaje(p.page), QStringLiteral("Logo subido correctamente"));
        QCOMPARE(tipoMensaje(p.page), SnackKind::Success);
        QCOMPARE(objetos().size(), 1);
        // The upload sets the address in the page at once, while the record's logo_url is still
        // null below. Until a save, the new logo is known to the page alone.
        QVERIFY(p.page->logoUrl().endsWith(objetos().first()));
        QVERIFY(control<VistaLogo>(p.page, "vistaLogo")->isVisible());
        QCOMPARE(control<VistaLogo>(p.page, "vistaLogo")->muestra(), VistaLogo::Muestra::Elegida);
        // The picture stored is a JPEG of at most 800 × 800.
        QVERIFY(p.page->imagenElegida().startsWith("\xFF\xD8"));
        // The picture is shrunk and keeps its proportions: 1200 × 900 has to fit in 800, the
        // factor is 800 / 1200 = 2/3, and 900 × 2/3 = 600.
        QCOMPARE(QImage::fromData(p.page->imagenElegida()).size(), QSize(800, 600));
        QVERIFY(fila(e.company.id).value("logo_url").isNull());

        QTest::qWait(5); // another millisecond, another name
        QVERIFY(subir());
        // A second upload adds an object and does not replace the first, so the record can go on
        // naming the old one until the save.
        QTRY_COMPARE(objetos().size(), 2);
        QVERIFY(guardar(p.page));
        // The save stores the address of the latest upload. The first object was never named by
        // the record and simply stays in storage.
        QCOMPARE(fila(e.company.id).value("logo_url").toString(), p.page->logoUrl());
        QVERIFY(p.page->logoUrl().endsWith(objetos().last()));

        // Not a picture.
        const QString guardada = p.page->logoUrl();
        // A null image plays the part of a file that cannot be read as a picture. It is turned
        // down before an upload, so the number of objects stays at 2.
        picker->picture = QImage();
        QVERIFY(subir());
        QCOMPARE(mensaje(p.page),
                 QStringLiteral("Error al seleccionar la imagen: la imagen elegida está vacía; elige otra imagen"));
        QCOMPARE(tipoMensaje(p.page), SnackKind::Error);
        QCOMPARE(objetos().size(), 2);
        QCOMPARE(p.page->logoUrl(), guardada);

        // An upload that fails.
        picker->picture = azul;
        {
            // The fault ends with this block. The upload runs without a connection, and the later
            // steps, which save and query again, have it back.
            NetFault sinRed(NetFault::Mode::Refuse);
            QVERIFY(subir());
        }
        // Only the beginning is compared, as the rest carries the reason of the failure.
        QVERIFY(mensaje(p.page).startsWith(QStringLiteral("Error al subir la imagen: ")));
        QCOMPARE(p.page->logoUrl(), guardada);
        QCOMPARE(control<VistaLogo>(p.page, "vistaLogo")->muestra(), VistaLogo::Muestra::Elegida);
        // After a failure the page has to leave its uploading state and enable the button again,
        // or the user could not try once more.
        QVERIFY(!p.page->subiendo());
        QVERIFY(control<QPushButton>(p.page, "seleccionarLogo")->isEnabled());

        // The preview and its button disappear at once, but this changes the page alone; logo_url
        // becomes null with the save that follows.
        tocar(control<QPushButton>(p.page, "eliminarLogo"));
        QVERIFY(!control<VistaLogo>(p.page, "vistaLogo")->isVisible());
        QVERIFY(!control<QPushButton>(p.page, "eliminarLogo")->isVisible());
        QVERIFY(guardar(p.page));
        QVERIFY(fila(e.company.id).value("logo_url").isNull());
        QCOMPARE(objetos().size(), 2); // stored objects are never deleted
    }

    // A save that fails says why: the backend's sentence for a web address it refuses, the connection sentence
    // when there is none; the stored row keeps its values.
    void aFailedSaveSaysWhy_data() {
        QTest::addColumn<QString>("sitio");
        QTest::addColumn<bool>("sinConexion");
        QTest::addColumn<QString>("esperado");
        // The address reaches the backend and is refused there, so the second half of the expected
        // text is the backend's own sentence. The page only puts "Error al guardar los cambios: "
        // in front.
        QTest::newRow("a web address the backend refuses")
            << "ftp://envios.example" << false
            << "Error al guardar los cambios: El sitio web de la empresa debe ser una dirección web que empiece por "
               "http:// o https://.";
        // Without a connection there is no answer to quote, so the sentence comes from the
        // client's constant. Using the constant here keeps the test right when its wording
        // changes.
        QTest::newRow("no connection") << "https://envios.example" << true
                                       << QStringLiteral("Error al guardar los cambios: ") +
                                              SupabaseException::kSinConexion;
    }
    void aFailedSaveSaysWhy() {
        QFETCH(QString, sitio);
        QFETCH(bool, sinConexion);
        QFETCH(QString, esperado);
        TestBackend::CompanyOptions o;
        // The stored address is an accepted one that differs from both typed addresses, so the
        // last check can tell an untouched row from a written one.
        o.tenantColumns = {{"pais_operacion", "México"}, {"sitio_web", "https://antes.example"}};
        const Empresa e = empresa(o);
        Pagina p = abrir(e.admin);
        QVERIFY(p.page);
        escribir(control<QLineEdit>(p.page, "sitioWeb"), sitio);
        // Optional, because the fault must start after the page has loaded and in one of the two
        // rows only. reset ends it before the function does, so the stored row is read with the
        // connection back.
        std::optional<NetFault> sinRed;
        if (sinConexion)
            sinRed.emplace(NetFault::Mode::Refuse);
        QVERIFY(guardar(p.page));
        QCOMPARE(mensaje(p.page), esperado);
        QCOMPARE(tipoMensaje(p.page), SnackKind::Error);
        QVERIFY(waitUntilClientIdle()); // every refused request ended before the connection comes back
        sinRed.reset();
        QCOMPARE(fila(e.company.id).value("sitio_web").toString(), QStringLiteral("https://antes.example"));
    }

    // A sanctioned country: its dialog at choice, the red frame and note, and every save refused with the dialog
    // again, nothing written. A licensed country that is not Cuba: the green note, no dialog.
    void sanctionedAndLicensedCountries() {
        // Both countries are inserted before the page opens, because the selector offers the list
        // read at load.
        const QString sancionado = pais(QStringLiteral("Sancion"), true, false);
        const QString licenciado = pais(QStringLiteral("Licencia"), true, true);
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        QVERIFY(p.page);
        auto *selector = p.page->findChild<SelectorPaisOperacion *>();
        QVERIFY(elegirPais(p.page, sancionado));
        QDialog *d = nullptr;
        // The dialog follows the choice and may take a moment to open, so it is waited for. After
        // "Entendido" the test also waits until it is gone, or the save below could find this one
        // and not the dialog of its own.
        QTRY_VERIFY((d = Ui::dialog(QStringLiteral("País Sancionado"))) != nullptr);
        QVERIFY(Ui::showsText(d, QStringLiteral("El país \"") + sancionado +
                                     QStringLiteral("\" está prohibido por las sanciones de Estados Unidos.")));
        QVERIFY(Ui::click(d, QStringLiteral("Entendido")));
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("País Sancionado")));
        // The dialog informs and does not undo: the sanctioned country stays chosen, and the red
        // frame and note go on marking it.
        QCOMPARE(p.page->paisOperacion(), sancionado);
        QVERIFY(selector->marcoRojo());
        QVERIFY(selector->notaSancion()->isVisible());
        // Edited along with the country to show that the refusal covers the whole save and not
        // just the country column.
        escribir(control<QLineEdit>(p.page, "nombre"), QStringLiteral("No se guarda"));
        QVERIFY(guardarRespondiendo(p.page, QStringLiteral("País Sancionado"), QStringLiteral("Entendido")));
        QVERIFY(fila(e.company.id).value("nombre").toString() != QStringLiteral("No se guarda"));
        QVERIFY(fila(e.company.id).value("pais_operacion").isNull());

        // Choosing another country clears the red state. The name typed above is still in its
        // field, so the save at the end of this test stores it, which proves that the earlier
        // refusal discarded nothing.
        QVERIFY(elegirPais(p.page, licenciado));
        QVERIFY(!selector->marcoRojo());
        QVERIFY(selector->notaLicencia()->isVisible());
        QVERIFY(!selector->notaSancion()->isVisible());
        // That something does not appear cannot be waited for, so the test gives a dialog 50 ms to
        // open before it checks that there is none.
        QTest::qWait(50);
        QVERIFY(!Ui::dialog(QStringLiteral("Cuba - Licencia OFAC")));
        QVERIFY(guardar(p.page));
        QCOMPARE(fila(e.company.id).value("pais_operacion").toString(), licenciado);
        QCOMPARE(fila(e.company.id).value("nombre").toString(), QStringLiteral("No se guarda"));
    }

    // When the country list cannot be read the fixed one is offered (no codes: every flag the globe), with its
    // rules: Venezuela refused, Cuba asked for its licence at choice and at save, where only "Confirmar y
    // Continuar" writes.
    void fixedListWhenTheCountriesCannotBeRead() {
        TestBackend::CompanyOptions o;
        o.tenantColumns = {{"pais_operacion", "México"}};
        const Empresa e = empresa(o);
        // Every read of the country list fails, answered so by the test's proxy (the address's country, read for
        // its provinces, is read).
        ProxyBackend proxy(backend.url());
        // Returning nothing lets the request through to the backend. It is answered here when it
        // is a GET of paises whose select names codigo, as the country list's does. The lookup of
        // the address's country uses the same path without that column, so it passes and the
        // provinces still load.
        proxy.interceptar = [](const RecordedRequest &r) -> std::optional<CannedResponse> {
            if (r.method != "GET" || r.path() != "/rest/v1/paises" ||
                !r.rawParams("select").value(0).contains("codigo"))
                return std::nullopt;
            // Shaped like an error of the REST service, with code, details, hint and message, so
            // the client meets a refused read and not a lost connection.
            return CannedResponse{400,
                                  R"({"code":"P0001","details":null,"hint":null,)"
                                  R"("message":"lectura rechazada por la prueba"})",
                                  {{"Content-Type", "application/json"}}};
        };
        // The client is pointed at the proxy before abrir signs in, so all its requests pass
        // through it. The proxy is declared before the page and is therefore destroyed after it,
        // so it is still there for the page's last requests.
        SupabaseClient::initialize(proxy.url(), backend.anonKey());
        Pagina p = abrir(e.admin);
        QVERIFY(p.page);
        // The built-in list has 34 entries and starts with Cuba. Changing that list means changing
        // these two checks.
        QCOMPARE(p.page->paises().size(), 34);
        QCOMPARE(p.page->paises().first().nombre, QStringLiteral("Cuba"));
        auto *combo = p.page->findChild<SelectorPaisOperacion *>()->combo();
        for (int i = 0; i < combo->count(); ++i)
            QVERIFY(combo->itemText(i).startsWith(QStringLiteral("🌐  ")));
        // The company's stored country is in the built-in list too, so it is still selected when
        // the backend's list is missing.
        QCOMPARE(combo->currentText(), QStringLiteral("🌐  México"));

        QVERIFY(elegirPais(p.page, QStringLiteral("Venezuela")));
        QVERIFY(responder(QStringLiteral("País Sancionado"), QStringLiteral("Entendido")));
        QVERIFY(elegirPais(p.page, QStringLiteral("Cuba")));
        // "Cancelar" at the choice closes the question without putting México back. The licence is
        // asked for again at the save, and that is what protects the record.
        QVERIFY(responder(QStringLiteral("Cuba - Licencia OFAC"), QStringLiteral("Cancelar")));
        QCOMPARE(p.page->paisOperacion(), QStringLiteral("Cuba")); // the choice stays
        QVERIFY(p.page->findChild<SelectorPaisOperacion *>()->notaLicencia()->isVisible());
        // Cancelled at the save, nothing is written: the selector shows Cuba while the row still
        // says México. The same save confirmed below writes it.
        QVERIFY(guardarRespondiendo(p.page, QStringLiteral("Cuba - Licencia OFAC"), QStringLiteral("Cancelar")));
        QCOMPARE(fila(e.company.id).value("pais_operacion").toString(), QStringLiteral("México"));
        QVERIFY(guardarRespondiendo(p.page, QStringLiteral("Cuba - Licencia OFAC"),
                                    QStringLiteral("Confirmar y Continuar")));
        QCOMPARE(fila(e.company.id).value("pais_operacion").toString(), QStringLiteral("Cuba"));
    }

    // A change of operating country assigns every courier and collector of the company every active province of
    // the new country (Z to A, joined by ","), or none; staff and other companies' couriers keep theirs, and a
    // save without a change touches nobody. A failed reset is said, and the save goes on without claiming it.
    void couriersProvincesFollowTheCountry_data() {
        // asignadas is what the company's couriers should hold afterwards, with an invalid
        // QVariant for null. "Vieja" means that they kept what they had.
        QTest::addColumn<QStringList>("provincias");
        QTest::addColumn<bool>("cambiar");
        QTest::addColumn<bool>("falla");
        QTest::addColumn<QVariant>("asignadas");
        // Inserted as Alfa and Beta, stored from Z to A: Beta comes first, giving "Beta,Alfa"
        // without a blank after the comma.
        QTest::newRow("two provinces") << QStringList{"Alfa", "Beta"} << true << false << QVariant("Beta,Alfa");
        // A country without provinces empties the assignment to null, so the couriers do not keep
        // provinces of the former country.
        QTest::newRow("no provinces") << QStringList{} << true << false << QVariant();
        QTest::newRow("no change") << QStringList{"Alfa"} << false << false << QVariant("Vieja");
        QTest::newRow("reset fails") << QStringList{"Alfa"} << true << true << QVariant("Vieja");
    }
    void couriersProvincesFollowTheCountry() {
        QFETCH(QStringList, provincias);
        QFETCH(bool, cambiar);
        QFETCH(bool, falla);
        QFETCH(QVariant, asignadas);
        const QString destino = pais(QStringLiteral("Destino"), false, false, provincias);
        const Empresa e = empresa();
        const Empresa otra = empresa();
        // Makes a user with the old provinces and returns the id of his usuarios row. Every user
        // here starts from the same value, so whoever was changed can be told from whoever was
        // not.
        auto conProvincias = [&](const TestBackend::Company &c, const QString &rol, const QString &tipo) {
            TestBackend::UserOptions u;
            u.rol = rol;
            u.tenantId = c.id;
            u.extra = {{"provincias_asignadas", kVieja}, {"tipo_repartidor", tipo}};
            return backend.createUser(u).usuarioId;
        };
        // Courier and collector share the role Repartidor and differ in tipo_repartidor; both must
        // change. The employee has the same provinces but another role, and the last courier
        // belongs to another company, so both must keep theirs.
        const QString repartidor = conProvincias(e.company, Rol::Repartidor, "REPARTIDOR");
        const QString recolector = conProvincias(e.company, Rol::Repartidor, "RECOLECTOR");
        const QString empleado = conProvincias(e.company, Rol::Empleado, QString());
        const QString ajeno = conProvincias(otra.company, Rol::Repartidor, "REPARTIDOR");
        // The operator #>> with an empty path gives the JSON value itself as text, so the stored
        // "Vieja" comes back without its quotes. A null column becomes an invalid QVariant, which
        // is what the table uses for "none".
        auto provinciasDe = [&](const QString &id) {
            const auto r = backend.query(QStringLiteral("select provincias_asignadas #>> '{}' as p from usuarios "
                                                        "where id = ?::uuid"),
                                         {id});
            return r.isEmpty() || r.first().value("p").isNull() ? QVariant() : r.first().value("p");
        };
        // Made after the users and kept until the function returns, so it covers the save. Without
        // a failure to test the pointer is null and nothing is disturbed.
        const std::unique_ptr<WriteFault> limpiar = falla ? fallarUsuarios(e.company.id) : nullptr;
        Pagina p = abrir(e.admin);
        QVERIFY(p.page);
        // When nothing is chosen, the record's missing country is read and saved as Cuba. That is
        // not a change of country, and the couriers keep "Vieja".
        if (cambiar)
            QVERIFY(elegirPais(p.page, destino));
        QVERIFY(guardar(p.page));
        // The whole row of messages is read and not just the newest, because a failed reset leaves
        // two: the warning about the provinces and then the result of the save.
        const QList<SnackBar *> mensajes = SnackBar::inLine(p.page);
        QStringList textos;
        for (SnackBar *bar : mensajes)
            textos << bar->text();
        if (falla) {
            QVERIFY(
                textos.contains(QStringLiteral("País actualizado, pero hubo un problema al actualizar las provincias "
                                               "de los repartidores. Por favor, actualízalas manualmente.")));
        }
        // The mention of the couriers' provinces appears only when the country changed and the
        // reset worked. After a failed reset the last message is the plain one, and the new
        // country is stored all the same.
        QCOMPARE(textos.last(), cambiar && !falla
                                    ? QStringLiteral("Información de la empresa actualizada correctamente y "
                                                     "provincias de repartidores actualizadas")
                                    : QStringLiteral("Información de la empresa actualizada correctamente"));
        QCOMPARE(fila(e.company.id).value("pais_operacion").toString(), cambiar ? destino : QStringLiteral("Cuba"));
        for (const QString &id : {repartidor, recolector})
            QCOMPARE(provinciasDe(id), asignadas);
        QCOMPARE(provinciasDe(empleado), QVariant("Vieja"));
        QCOMPARE(provinciasDe(ajeno), QVariant("Vieja"));
    }

    // A country that is no active `paises` row changes no courier, and counts as done.
    void noCourierChangesForAnUnknownCountry() {
        const Empresa e = empresa();
        TestBackend::UserOptions u;
        u.rol = Rol::Repartidor;
        u.tenantId = e.company.id;
        u.extra = {{"provincias_asignadas", kVieja}};
        const QString repartidor = backend.createUser(u).usuarioId;
        QVERIFY(signInClient(e.admin.email, e.admin.password));
        // Calls the service directly, since a country outside the list cannot be chosen on the
        // page. The test signs in first so that the request carries the administrator's rights. An
        // empty optional means success, an error text means failure.
        const std::optional<QString> error =
            runTask(PaisOperacionService::actualizarProvinciasRepartidores(e.company.id, QStringLiteral("Atlántida")));
        QVERIFY(!error);
        QCOMPARE(
            backend.query("select provincias_asignadas #>> '{}' as p from usuarios where id = ?::uuid", {repartidor})
                .first()
                .value("p"),
            QVariant("Vieja"));
    }

    // The form is one column up to 600 pixels of width, where the postal code's label is the long one.
    void layoutFollowsTheWidth_data() {
        // 600 and 601 are the two sides of the limit: 600 still counts as narrow, 601 has two
        // columns.
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("unaColumna");
        QTest::addColumn<QString>("etiquetaZip");
        QTest::newRow("600") << 600 << true << "Código Postal (ZIP Code)";
        QTest::newRow("601") << 601 << false << "Código Postal (ZIP)";
        QTest::newRow("320") << 320 << true << "Código Postal (ZIP Code)";
    }
    void layoutFollowsTheWidth() {
        QFETCH(int, ancho);
        QFETCH(bool, unaColumna);
        QFETCH(QString, etiquetaZip);
        const Empresa e = empresa();
        Pagina p = abrir(e.admin);
        QVERIFY(p.page);
        QVERIFY(!p.page->unaColumna()); // 1366 wide
        // The layout is given a width directly while the window stays 1366 wide, so the switch is
        // tested apart from the window's own resizing.
        p.page->disponer(ancho);
        QCOMPARE(p.page->unaColumna(), unaColumna);
        QVERIFY(Ui::showsText(p.page, etiquetaZip));
        QVERIFY(waitForLayout());
        auto *email = control<QLineEdit>(p.page, "email");
        auto *telefono = control<QLineEdit>(p.page, "telefono");
        // Both positions are taken in the page's coordinates, as the fields may sit in different
        // containers. In one column the phone stands below the email, so its y is greater; side by
        // side it is not.
        const int yEmail = email->mapTo(p.page, QPoint(0, 0)).y();
        const int yTelefono = telefono->mapTo(p.page, QPoint(0, 0)).y();
        QCOMPARE(yTelefono > yEmail, unaColumna);
    }

    // Beside the shell's menu the form fits the window's width: nothing scrolls sideways and every field and
    // button stands whole inside the visible part.
    void fitsTheWindowWidth_data() {
        QTest::addColumn<int>("ancho");
        QTest::newRow("560") << 560;
        QTest::newRow("800") << 800;
        QTest::newRow("1366") << 1366;
    }
    void fitsTheWindowWidth() {
        QFETCH(int, ancho);
        TestBackend::CompanyOptions o;
        // A long name and a long email address, because texts that cannot shrink are what would
        // push the form wider than the window.
        o.nombre = QStringLiteral("Envíos y Paquetería del Caribe Internacional");
        o.tenantColumns = {{"email_contacto", "contacto.internacional@envios-caribe.test"}};
        const Empresa e = empresa(o);
        Pagina p = abrir(e.admin, ancho);
        QVERIFY(p.page);
        QVERIFY(waitForLayout());
        auto *scroll = p.page->findChild<QScrollArea *>(QStringLiteral("cuerpoEmpresa"));
        QVERIFY(scroll);
        // A scroll bar whose maximum is 0 has nowhere to go, so the content is no wider than the
        // visible part.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        const QRect visible(QPoint(0, 0), scroll->viewport()->size());
        QStringList fuera;
        for (QWidget *w : scroll->widget()->findChildren<QWidget *>()) {
            // isVisibleTo asks whether the widget would show inside the form, so fields hidden by
            // the page are skipped while those scrolled out of view below are still checked.
            if (!w->isVisibleTo(scroll->widget()) || !(w->inherits("QLineEdit") || w->inherits("QComboBox") ||
                                                       w->inherits("QAbstractButton") || w->inherits("QPlainTextEdit")))
                continue;
            // Only left and right are compared. QRect::right() is left + width - 1, so in a
            // viewport 500 wide a field from 0 with a width of 500 ends at 499, equal to the
            // visible right edge, and passes.
            const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            // Gathered by name with both edges, so that a failure lists every field that stands
            // out and not just the first.
            if (r.left() < visible.left() || r.right() > visible.right())
                fuera << w->objectName() + QStringLiteral(" [%1, %2]").arg(r.left()).arg(r.right());
        }
        QVERIFY2(fuera.isEmpty(), qPrintable(fuera.join(QStringLiteral(", "))));
    }

    // "Cancelar" loads the record again and drops what was typed and chosen.
    void cancelDropsTheEdits() {
        TestBackend::CompanyOptions o;
        o.nombre = QStringLiteral("Guardada");
        const Empresa e = empresa(o);
        Pagina p = abrir(e.admin);
        QVERIFY(p.page);
        escribir(control<QLineEdit>(p.page, "nombre"), QStringLiteral("Escrita"));
        QVERIFY(elegirPais(p.page, QStringLiteral("Estados Unidos")));
        // A new spy, created after abrir, so the first load's signal is not counted and the wait
        // is for the reload that "Cancelar" starts.
        QSignalSpy cargada(p.page, &InformacionEmpresaScreen::cargaTerminada);
        tocar(control<QPushButton>(p.page, "cancelar"));
        QVERIFY(!cargada.isEmpty() || cargada.wait(kEsperaLarga));
        QCOMPARE(control<QLineEdit>(p.page, "nombre")->text(), QStringLiteral("Guardada"));
        // The record has no country stored, so dropping the choice of Estados Unidos leads back to
        // the default. The last check confirms that "Escrita" did not reach the row.
        QCOMPARE(p.page->paisOperacion(), QStringLiteral("Cuba"));
        QCOMPARE(fila(e.company.id).value("nombre").toString(), QStringLiteral("Guardada"));
    }

    // Makes pictures to look at and is skipped unless the variable names a folder. It saves six:
    // top and end of the form at the widths 1366 and 560, then the sanctioned country with its
    // dialog and after it. Only that the steps work is checked, not what the pictures show.
    void screenshot() {
        const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUENZAR_SCREENSHOT_DIR not set");
        const QString sancionado = pais(QStringLiteral("Sancion"), true, false);
        TestBackend::CompanyOptions o;
        o.nombre = QStringLiteral("Envíos Caribe");
        o.tenantColumns = {{"email_contacto", "contacto@caribe.test"},
                           {"telefono", "+1 305 555 0100"},
                           {"direccion", "1200 SW 8th St"},
                           {"provincia", "Florida"},
                           {"municipio", "Miami"},
                           {"zip_code", "33135"},
                           {"sitio_web", "https://caribe.test"},
                           {"descripcion", "Paquetería Miami – Cuba"}};
        const Empresa e = empresa(o);
        // Each width opens a page of its own, which is destroyed with its harness at the end of
        // the round, before the next one starts.
        for (const int ancho : {1366, 560}) {
            Pagina p = abrir(e.admin, ancho);
            QVERIFY(waitForLayout());
            p.app->window()->grab().save(QDir(dir).filePath(QStringLiteral("empresa_%1.png").arg(ancho)));
            auto *scroll = p.page->findChild<QScrollArea *>(QStringLiteral("cuerpoEmpresa"));
            // The form is taller than the window can show, so it is scrolled to its end for the
            // second picture, and the layout is waited for before it is taken.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QVERIFY(waitForLayout());
            p.app->window()->grab().save(QDir(dir).filePath(QStringLiteral("empresa_%1_fin.png").arg(ancho)));
        }
        Pagina p = abrir(e.admin);
        QVERIFY(elegirPais(p.page, sancionado));
        QVERIFY(waitForLayout());
        // Taken before the dialog is answered; the next picture follows once "Entendido" has
        // closed it and shows the marks left on the form.
        p.app->window()->grab().save(QDir(dir).filePath(QStringLiteral("empresa_sancion_dialogo.png")));
        QVERIFY(responder(QStringLiteral("País Sancionado"), QStringLiteral("Entendido")));
        QVERIFY(waitForLayout());
        p.app->window()->grab().save(QDir(dir).filePath(QStringLiteral("empresa_sancion.png")));
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the moc output has
// to be included after it; without that include its meta-object code would be missing when
// linking.
QUENZAR_TEST_MAIN(TestInformacionEmpresaScreen)
#include "tst_informacion_empresa_screen.moc"
