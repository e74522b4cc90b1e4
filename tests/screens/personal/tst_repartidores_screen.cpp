// quenzar-test: backend
// quenzar-test: timeout 400
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/realtime_types.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/snack_bar.h"
#include "screens/panel/page_registry.h"
#include "screens/personal/repartidores_screen.h"
#include "support/app_harness.h"
#include "support/drawn_texts.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/orden_form_driver.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/personal/formulario_repartidor.h"
#include "widgets/personal/provincias_dialog.h"
#include "widgets/shared_layout.h"
#include "widgets/shell_pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

using namespace OrdenFormDriver;
using namespace std::chrono_literals;

namespace {

// Hands the widget to the shared picture helper, so that the tests here name only the widget and
// the picture.
void guardarImagen(QWidget *widget, const QString &nombre) {
    Pictures::keep(widget, nombre);
}

} // namespace

// The couriers page against the local backend, as an administrator uses it and as a stale or hostile list would
// make it write: the list, creating couriers and collectors through the account function, delete, both
// switches and what they change for the courier, the online dots and the pending-requests badge.
class TestRepartidoresScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // A company and the administrator who works in it. Tests that need an outsider make a second
    // one and check that its rows neither show nor count.
    struct Empresa {
        TestBackend::Company company;
        TestBackend::User admin;
    };
    Empresa empresa() {
        Empresa e;
        e.company = backend.createCompany();
        e.admin = backend.createUser(e.company, Rol::Administrador);
        return e;
    }

    // Makes a courier with an account and a usuarios row. The role is the same for couriers and
    // collectors; extra sets further columns, such as tipo_repartidor = RECOLECTOR for a
    // collector. Values that must be null or of a precise jsonb form are written afterwards by
    // SQL.
    TestBackend::User repartidor(const QString &tenant, const QString &nombre, const QVariantMap &extra = {}) {
        TestBackend::UserOptions o;
        o.rol = Rol::Repartidor;
        o.tenantId = tenant;
        o.nombre = nombre;
        o.extra = extra;
        return backend.createUser(o);
    }

    // Reads a usuarios row directly from the database, so a check does not depend on what the page
    // believes. The #>> '{}' operator takes the jsonb value as plain text: the jsonb string "La
    // Habana,Matanzas" comes back without its quotes. A row that is gone gives an empty map, which
    // the delete test relies on.
    QVariantMap fila(const QString &id) {
        const auto r = backend.query(
            "select *, provincias_asignadas #>> '{}' as provincias from usuarios where id = ?::uuid", {id});
        return r.isEmpty() ? QVariantMap() : r.first();
    }

    // The window and the page inside it. The harness must be kept as long as the page is used;
    // page itself is a plain pointer and is not deleted through this struct.
    struct Pagina {
        std::unique_ptr<AppHarness> app;
        RepartidoresScreen *page = nullptr;
    };

    // Opens the couriers page as the root of a new window, signed in as the company's
    // administrator, and returns when the list has loaded. Who is online and the pending count may
    // still be on their way, so callers wait for those separately.
    Pagina abrir(const Empresa &e) {
        // The function returns a value, and QVERIFY expands to a bare return, so a failed sign-in
        // is reported as a warning here.
        if (!signInClient(e.admin.email, e.admin.password))
            qWarning("sign-in failed");
        Pagina p;
        p.app = std::make_unique<AppHarness>();
        p.app->window()->resize(1366, 900);
        p.page = new RepartidoresScreen;
        // Connected before the page starts, so that even a very quick load is counted.
        QSignalSpy cargada(p.page, &RepartidoresScreen::listaCargada);
        p.app->start(p.page);
        p.app->window()->show();
        ESPERAR_O_FALLAR([&] { return !cargada.isEmpty(); }, kEsperaLarga);
        // One turn of the event loop, so that work queued along with the signal is done before the
        // caller looks at the cards.
        QTest::qWait(0);
        return p;
    }

    // Presses a button of a card and waits for the write it starts to end.
    void confirmarEnTarjeta(RepartidoresScreen *page, const QString &id, const QString &boton,
                            const QString &confirmar) {
        // The card is looked up by the row's id each time, since a reload may have replaced the
        // widgets of an earlier lookup.
        QWidget *card = page->tarjeta(id);
        QVERIFY(card);
        // Listens before the tap. The signal also comes when the write was refused, so callers
        // still have to check the message or the row to know how it went.
        QSignalSpy fin(page, &RepartidoresScreen::escrituraTerminada);
        tocar(card->findChild<QPushButton *>(boton));
        QTRY_VERIFY(QApplication::activeModalWidget() || Ui::dialog());
        // The active modal widget may be missing or may not be a QDialog; the cast then gives null
        // and the helper's own search is used instead.
        QDialog *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d)
            d = Ui::dialog();
        QVERIFY(d);
        QVERIFY(Ui::click(d, confirmar));
        QVERIFY(fin.wait(kEsperaLarga));
    }

    // Opens the provinces dialog and ticks `nombres` in order; "Guardar" keeps them.
    void elegirProvincias(FormularioRepartidor *form, const QStringList &nombres) {
        tocar(form->botonSeleccionar());
        // Checks that the dialog is a window of its own and not a widget embedded in the form.
        // Until it has been created the search gives null, which the list of windows does not
        // contain, so the wait goes on.
        QTRY_VERIFY(QApplication::topLevelWidgets().contains(form->findChild<ProvinciasDialog *>()));
        auto *dialog = form->findChild<ProvinciasDialog *>();
        QTRY_VERIFY(dialog && dialog->isVisible());
        // The order of the names matters: the form is later compared with this same list, so the
        // provinces must be kept in the order they were ticked.
        for (const QString &nombre : nombres) {
            QCheckBox *fila = nullptr;
            for (QCheckBox *c : dialog->findChildren<QCheckBox *>())
                if (c->text() == nombre)
                    fila = c;
            // Prints the province that the dialog does not offer, instead of failing on a null
            // checkbox.
            QVERIFY2(fila, qPrintable(nombre));
            fila->setChecked(true);
        }
        // The number counts the whole choice, so this helper expects a form with no provinces yet:
        // three names must give "Guardar (3)".
        QCOMPARE(dialog->botonGuardar()->text(), QStringLiteral("Guardar (%1)").arg(nombres.size()));
        tocar(dialog->botonGuardar());
        QTRY_COMPARE(form->provincias(), nombres);
    }

    // Fills only the three required text fields. Phone, address, kind, vehicle and provinces stay
    // as they are, which lets a test change one thing between two attempts.
    void llenar(FormularioRepartidor *form, const QString &nombre, const QString &email, const QString &password) {
        escribir(form->nombre(), nombre);
        escribir(form->email(), email);
        escribir(form->password(), password);
    }

    // Presses the create button and returns what the user is told: the text of the error dialog if
    // there is one, otherwise the newest short message. Tests can thus compare success and refusal
    // in the same way, as one string.
    QString crear(RepartidoresScreen *page) {
        QSignalSpy fin(page, &RepartidoresScreen::escrituraTerminada);
        // Taken before the tap, so that a message left from an earlier attempt is not mistaken for
        // the answer to this one.
        const qsizetype marca = Ui::snackMark();
        tocar(page->formulario()->botonCrear());
        // Stops at whichever comes first, because an error dialog may be open before the end of
        // the write is announced.
        ESPERAR_O_FALLAR([&] { return !fin.isEmpty() || Ui::dialog(QStringLiteral("Error")); }, kEsperaLarga);
        // Gives a dialog that opens just after the signal the chance to appear before it is looked
        // for.
        QTest::qWait(0);
        // Closes the dialog as well as reading it, so the next attempt does not find it still
        // open. An empty answer means there was none.
        const QString error = Ui::closeMessage(QStringLiteral("Error"));
        if (!error.isEmpty())
            return error;
        // The write has ended; its message may already have gone.
        if (!QTest::qWaitFor([&] { return !Ui::newestSnackSince(marca).isEmpty(); }, kEsperaLarga))
            return QStringLiteral("(sin mensaje)");
        // Without any message the function has already returned "(sin mensaje)", so a silent write
        // shows up as a readable mismatch in the caller's comparison.
        return Ui::newestSnackSince(marca);
    }

private Q_SLOTS:
    // Sets up the desktop afresh before every test and every data row.
    void init() { prepararEscritorio(); }

    // The rows sit on both sides of the limit: 99 is still written out, and 100 is the first count
    // shortened to "99+". Zero gives an empty text, which stands for no badge.
    void badgeText_data() {
        QTest::addColumn<int>("pendientes");
        QTest::addColumn<QString>("texto");
        QTest::newRow("none hides it") << 0 << "";
        QTest::newRow("one") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("1500") << 1500 << "99+";
    }
    void badgeText() {
        QFETCH(int, pendientes);
        QFETCH(QString, texto);
        // The text is worked out by a function called on the class, so no page or sign-in is
        // needed to check it.
        QCOMPARE(RepartidoresScreen::textoInsignia(pendientes), texto);
    }

    // The last column is the wait before the pending count is loaded again: 0 for at once, 300 for
    // a short delay, and -1 for no reload, because the change cannot affect the number of pending
    // requests.
    void reloadAfterChange_data() {
        QTest::addColumn<QString>("evento");
        QTest::addColumn<QJsonObject>("antes");
        QTest::addColumn<QJsonObject>("ahora");
        QTest::addColumn<int>("demora");
        QTest::newRow("new pending request") << "INSERT" << QJsonObject() << QJsonObject{{"estado", "PENDIENTE"}} << 0;
        QTest::newRow("new accepted request") << "INSERT" << QJsonObject() << QJsonObject{{"estado", "ACEPTADO"}} << -1;
        QTest::newRow("pending to accepted")
            << "UPDATE" << QJsonObject{{"estado", "PENDIENTE"}} << QJsonObject{{"estado", "ACEPTADO"}} << 300;
        QTest::newRow("accepted stays accepted")
            << "UPDATE" << QJsonObject{{"estado", "ACEPTADO"}} << QJsonObject{{"estado", "ACEPTADO"}} << -1;
        // The old record carries only an id, as happens when the database sends no more than the
        // key of the earlier row. The request may have been pending before, so the count has to be
        // loaded again.
        QTest::newRow("earlier state not delivered")
            << "UPDATE" << QJsonObject{{"id", "x"}} << QJsonObject{{"estado", "ACEPTADO"}} << 300;
        // A row that stays pending still causes a reload; only the old state is needed to decide
        // that.
        QTest::newRow("pending stays pending")
            << "UPDATE" << QJsonObject{{"estado", "PENDIENTE"}} << QJsonObject{{"estado", "PENDIENTE"}} << 300;
    }
    void reloadAfterChange() {
        QFETCH(QString, evento);
        QFETCH(QJsonObject, antes);
        QFETCH(QJsonObject, ahora);
        QFETCH(int, demora);
        // The payload is put together by hand, so the rule is checked without a channel or a real
        // change in the database.
        PostgresChangePayload payload;
        payload.eventType = evento;
        payload.oldRecord = antes;
        payload.newRecord = ahora;
        QCOMPARE(RepartidoresScreen::demoraRecargaPendientes(payload), demora);
    }

    // The shell's "repartidores" entry opens the page inside the shell.
    void shellSection() {
        // The widget is created without a window, so the test owns and frees it.
        std::unique_ptr<QWidget> page(ShellPages::pageForRoute(QStringLiteral("repartidores")));
        auto *shell = qobject_cast<SharedLayout *>(page.get());
        // The casts prove the nesting: the route gives the shell, and the couriers page is the
        // shell's child, not the other way round.
        QVERIFY(shell);
        QVERIFY(qobject_cast<RepartidoresScreen *>(shell->child()));
        QCOMPARE(shell->currentRoute(), QStringLiteral("repartidores"));
    }

    // Only the company's couriers and collectors, newest first, each card as the record reads.
    void listOfTheCompany() {
        const Empresa e = empresa();
        const Empresa otra = empresa();
        const auto ana = repartidor(e.company.id, "Ana Pérez",
                                    {{"provincias_asignadas", QStringLiteral("\"La Habana,Matanzas\"")},
                                     {"tipo_vehiculo", "van"},
                                     {"telefono", "5355550101"}});
        // Stores the provinces as one jsonb string with commas, not as a jsonb array. The card has
        // to split that string to arrive at "2 provincias".
        backend.exec("update usuarios set provincias_asignadas = '\"La Habana,Matanzas\"'::jsonb where id = ?::uuid",
                     {ana.usuarioId});
        const auto rita =
            repartidor(e.company.id, "Rita", {{"tipo_repartidor", "RECOLECTOR"}, {"tipo_vehiculo", "moto"}});
        // Created with a name first and emptied afterwards by SQL, so the account is made normally
        // and only the row lacks its name and e-mail.
        const auto anonimo = repartidor(e.company.id, "x");
        backend.exec("update usuarios set nombre = null, email = null, repartidor_master = true, "
                     "cuenta_suspendida = true where id = ?::uuid",
                     {anonimo.usuarioId});
        // An employee of the same company, who must be left out by role, where "De Otra" below
        // must be left out by company.
        backend.createUser(e.company, Rol::Empleado);
        repartidor(otra.company.id, "De Otra");
        // The rows are made moments apart, so their ages are spread on purpose: Ana three minutes,
        // Rita two, and the nameless one just created. Newest first then means nameless, Rita,
        // Ana.
        backend.exec("update usuarios set created_at = now() - (interval '1 minute' * ?) where id = ?::uuid",
                     {3, ana.usuarioId});
        backend.exec("update usuarios set created_at = now() - (interval '1 minute' * ?) where id = ?::uuid",
                     {2, rita.usuarioId});

        Pagina p = abrir(e);
        RepartidoresScreen *page = p.page;
        // Five people were added besides the two administrators; three remain once the employee
        // and the courier of the other company are left out.
        QCOMPARE(page->repartidores().size(), 3);
        QCOMPARE(page->repartidores().at(0).value("id").toString(), anonimo.usuarioId);
        QCOMPARE(page->repartidores().at(2).value("id").toString(), ana.usuarioId);
        QVERIFY(!Ui::showsText(page, "De Otra"));
        // Who is online comes in a load of its own, which draws the cards again when it ends.
        QTRY_VERIFY(page->tarjeta(rita.usuarioId) &&
                    page->tarjeta(rita.usuarioId)->findChild<QLabel *>("puntoEnLinea"));

        // The cards are fetched only after the online load has redrawn them; a pointer taken
        // earlier could refer to a card that has been replaced.
        QWidget *cardAna = page->tarjeta(ana.usuarioId);
        QVERIFY(Ui::showsText(cardAna, "Ana Pérez"));
        QVERIFY(Ui::showsText(cardAna, ana.email));
        QVERIFY(Ui::showsText(cardAna, "5355550101"));
        QVERIFY(Ui::showsText(cardAna, "Repartidor"));
        QVERIFY(Ui::showsText(cardAna, "2 provincias"));
        QVERIFY(Ui::showsText(cardAna, "🚐 Van"));
        // Couriers get no dot at all, online or not, while Rita's card must have one.
        QVERIFY(!cardAna->findChild<QLabel *>("puntoEnLinea"));
        // The tooltip names what a press will do, so it reads as the opposite of the present
        // state: a courier who is not master is offered "Activar".
        QCOMPARE(cardAna->findChild<QPushButton *>("botonMaster")->toolTip(),
                 QStringLiteral("Activar Repartidor Master"));
        QCOMPARE(cardAna->findChild<QPushButton *>("botonSuspension")->toolTip(),
                 QStringLiteral("Suspender cuenta temporalmente"));
        QCOMPARE(cardAna->findChild<QPushButton *>("botonEliminar")->toolTip(), QStringLiteral("Eliminar repartidor"));

        QWidget *cardRita = page->tarjeta(rita.usuarioId);
        QVERIFY(Ui::showsText(cardRita, "Recolector"));
        QVERIFY(!Ui::showsTextContaining(cardRita, "Moto")); // a collector shows no vehicle
        // Rita has no provinces, so the line is absent. It is not hidden for collectors as such: a
        // collector with one province does show it in cardsReadAsDrawn.
        QVERIFY(!Ui::showsTextContaining(cardRita, "provincias"));
        QVERIFY(cardRita->findChild<QLabel *>("puntoEnLinea"));

        QWidget *cardAnon = page->tarjeta(anonimo.usuarioId);
        QVERIFY(Ui::showsText(cardAnon, "Sin nombre"));
        QVERIFY(Ui::showsText(cardAnon, "Sin email"));
        // Both flags were set to true for this row, so both buttons must now offer the way back.
        QCOMPARE(cardAnon->findChild<QPushButton *>("botonMaster")->toolTip(),
                 QStringLiteral("Desactivar Repartidor Master"));
        QCOMPARE(cardAnon->findChild<QPushButton *>("botonSuspension")->toolTip(), QStringLiteral("Activar cuenta"));
        guardarImagen(p.app->window(), "repartidores_1366x900");
    }

    // Each card reads, as it is drawn, its courier's name, e-mail, kind and provinces, in the shell at the smallest
    // desktop window and at a large one: a name beside its row's stretch once got no width and drew nothing, and the
    // kind and provinces beside their icons with it. Nothing on the page goes unseen.
    void cardsReadAsDrawn_data() {
        // Each size runs as a case of its own with a new company and window.
        QTest::addColumn<QSize>("tamano");
        QTest::newRow("1024x700") << QSize(1024, 700);
        QTest::newRow("1440x900") << QSize(1440, 900);
    }
    // Opens the page through the shell instead of abrir(), because the side of the window taken by
    // the shell is what leaves the cards little room.
    void cardsReadAsDrawn() {
        QFETCH(QSize, tamano);
        const Empresa e = empresa();
        // Long enough to have to be cut on a card, so both the whole and the shortened form of a
        // line are put to the test.
        const QString largo = QStringLiteral("Juan Carlos Hernández Villavicencio de la Caridad y Montenegro");
        const auto juan = repartidor(e.company.id, largo, {{"tipo_vehiculo", "van"}});
        const auto rosa = repartidor(e.company.id, QStringLiteral("Rosa"), {{"tipo_repartidor", "RECOLECTOR"}});
        backend.exec("update usuarios set provincias_asignadas = '\"La Habana,Matanzas,Cienfuegos\"'::jsonb "
                     "where id = ?::uuid",
                     {juan.usuarioId});
        backend.exec("update usuarios set provincias_asignadas = '\"Artemisa\"'::jsonb where id = ?::uuid",
                     {rosa.usuarioId});
        QVERIFY(signInClient(e.admin.email, e.admin.password));
        AppHarness app;
        app.window()->resize(tamano);
        // The section is the shell, and the couriers page is found inside it. The whole section is
        // given to the window, so the page is laid out at the width it really gets.
        QWidget *seccion = ShellPages::pageForRoute(QStringLiteral("repartidores"));
        auto *page = seccion->findChild<RepartidoresScreen *>();
        QVERIFY(page);
        app.start(seccion);
        app.window()->show();
        // The collector's dot belongs to the second load. Waiting for it avoids recording the
        // window while the cards are about to be drawn again.
        QTRY_VERIFY_WITH_TIMEOUT(page->tarjeta(juan.usuarioId) && page->tarjeta(rosa.usuarioId) &&
                                     page->tarjeta(rosa.usuarioId)->findChild<QLabel *>("puntoEnLinea"),
                                 kEsperaLarga);
        QVERIFY(waitForLayout());
        // A layout whose minimum is larger than the window can force it to grow. Without this
        // check the narrow case could pass at a width nobody asked for.
        QCOMPARE(app.window()->size(), tamano);

        // Records the text that painting produces, not the text the labels hold; a label with no
        // width still holds its text but draws none.
        const DrawnTexts::Picture dibujo = DrawnTexts::record(app.window());
        // A line as drawn, whole or cut with "…" after its first words.
        const auto muestra = [](const QStringList &lineas, const QString &texto) {
            // A cut line counts when it has more than 12 characters and, without its last one,
            // begins the expected text. "Juan Carlos Hern…" has 17 and passes; "Juan…" has 5 and
            // fails, since so little of a name does not tell the couriers apart.
            return std::any_of(lineas.begin(), lineas.end(), [&](const QString &l) {
                return l == texto || (l.endsWith(QChar(0x2026)) && l.size() > 12 && texto.startsWith(l.chopped(1)));
            });
        };
        const QStringList deJuan = DrawnTexts::lines(dibujo, page->tarjeta(juan.usuarioId));
        for (const QString &texto :
             {largo, juan.email, QStringLiteral("Repartidor"), QStringLiteral("3 provincias"), QStringLiteral("🚐 Van")})
            QVERIFY2(muestra(deJuan, texto), qPrintable(texto + QStringLiteral(" not in: ") + deJuan.join(" | ")));
        const QStringList deRosa = DrawnTexts::lines(dibujo, page->tarjeta(rosa.usuarioId));
        // The word stays plural for a single province, so "1 provincias" is the text expected
        // here.
        for (const QString &texto :
             {QStringLiteral("Rosa"), rosa.email, QStringLiteral("Recolector"), QStringLiteral("1 provincias")})
            QVERIFY2(muestra(deRosa, texto), qPrintable(texto + QStringLiteral(" not in: ") + deRosa.join(" | ")));
        // Looks at the whole window, shell included, and lists each text that cannot be seen, one
        // per line.
        const QStringList noVistos = DrawnTexts::unseen(app.window());
        QVERIFY2(noVistos.isEmpty(), qPrintable(noVistos.join(QLatin1Char('\n'))));
    }

    // The company still has its administrator, so the empty list also shows that he is not taken
    // for a courier.
    void emptyCompany() {
        const Empresa e = empresa();
        Pagina p = abrir(e);
        QVERIFY(p.page->repartidores().isEmpty());
        QTRY_VERIFY(Ui::showsText(p.page, "No hay repartidores registrados"));
    }

    // A courier and a collector made from the form: the row column by column, the message, the emptied form,
    // the administrator still himself, and the new account signing in.
    void createFromTheForm_data() {
        // An empty vehicle means that the test leaves the vehicle list alone, which checks the
        // value the form starts with.
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("vehiculo");
        QTest::newRow("courier by bicycle") << "Repartidor"
                                            << "🚲 Bicicleta";
        QTest::newRow("collector, vehicle untouched") << "Recolector"
                                                      << "";
    }
    void createFromTheForm() {
        QFETCH(QString, tipo);
        QFETCH(QString, vehiculo);
        const Empresa e = empresa();
        Pagina p = abrir(e);
        RepartidoresScreen *page = p.page;
        // The same button opens and closes the form, and its text follows: "Cancelar" while the
        // form is open, "Crear" otherwise.
        tocar(page->botonFormulario());
        QCOMPARE(page->botonFormulario()->text(), QStringLiteral("Cancelar"));
        FormularioRepartidor *form = page->formulario();
        QVERIFY(form->isVisible());
        // The notice about provinces shows while none is chosen and must go once some are.
        QVERIFY(form->findChild<QLabel *>("avisoProvincias")->isVisible());

        // A random part keeps the address new for each row and run, as an account can exist only
        // once per e-mail.
        const QString email = "nuevo-" + TestBackend::randomToken(6).toLower() + "@" + e.company.emailDomain;
        // The blanks around the name and the password are deliberate. Both must be trimmed before
        // they are sent: the row should read "Luis Gomez", and the account should open with
        // "clave-123".
        llenar(form, "  Luis Gomez ", email, " clave-123 ");
        // A phone of blanks only must end as null in the row, not as an empty or blank text.
        escribir(form->telefono(), "   ");
        form->direccion()->setPlainText(" Calle 5 ");
        QVERIFY(elegirEnLista(form->tipo(), tipo));
        QCOMPARE(form->notaRecolector()->isVisible(), tipo == QLatin1String("Recolector"));
        if (!vehiculo.isEmpty())
            QVERIFY(elegirEnLista(form->vehiculo(), vehiculo));
        // Not in alphabetical order, so the stored "Matanzas,La Habana,Granma" proves that the
        // order of choice is kept all the way to the database.
        elegirProvincias(form, {"Matanzas", "La Habana", "Granma"});
        QVERIFY(!form->findChild<QLabel *>("avisoProvincias")->isVisible());
        guardarImagen(p.app->window(), "repartidores_formulario");

        QCOMPARE(crear(page), QStringLiteral("Repartidor creado exitosamente con 3 provincias asignadas"));
        const auto r = backend.query("select id::text from usuarios where email = ?", {email});
        // Exactly one row: a form sent twice would show here.
        QCOMPARE(r.size(), 1);
        const QVariantMap u = fila(r.first().value("id").toString());
        QCOMPARE(u.value("nombre").toString(), QStringLiteral("Luis Gomez"));
        // A collector has the role REPARTIDOR too; the difference lies only in tipo_repartidor,
        // checked on the next line.
        QCOMPARE(u.value("rol").toString(), QStringLiteral("REPARTIDOR"));
        QCOMPARE(u.value("tipo_repartidor").toString(), tipo.toUpper());
        // The list shows a label with a picture, while the row holds a bare word: "🚲 Bicicleta" is
        // stored as "bicicleta". Left untouched, the vehicle is "moto", for a collector as well.
        QCOMPARE(u.value("tipo_vehiculo").toString(),
                 vehiculo.isEmpty() ? QStringLiteral("moto") : QStringLiteral("bicicleta"));
        QVERIFY(u.value("telefono").isNull());
        QCOMPARE(u.value("direccion").toString(), QStringLiteral("Calle 5"));
        QCOMPARE(u.value("provincias").toString(), QStringLiteral("Matanzas,La Habana,Granma"));
        QCOMPARE(u.value("tenant_id").toString(), e.company.id);
        // The creator is recorded by the id of his account, not by the id of his usuarios row.
        QCOMPARE(u.value("creado_por").toString(), e.admin.authId);

        // Still the administrator, and the list shows the new courier.
        QCOMPARE(supabase().auth().currentUser()->id, e.admin.authId);
        QCOMPARE(page->repartidores().size(), 1);
        QVERIFY(!form->isVisible());
        QCOMPARE(page->botonFormulario()->text(), QStringLiteral("Crear"));
        QVERIFY(form->nombre()->text().isEmpty() && form->email()->text().isEmpty());
        QVERIFY(form->provincias().isEmpty());
        // Besides the emptied texts, kind and vehicle must be back at their first values;
        // otherwise the next courier would inherit this one's choice.
        QCOMPARE(form->tipoElegido(), QStringLiteral("REPARTIDOR"));
        QCOMPARE(form->vehiculoElegido(), QStringLiteral("moto"));
        // The real proof that the account works: it signs in with the password without the blanks
        // that were typed around it.
        QVERIFY(!backend.signIn(email, "clave-123").isEmpty());
    }

    // What the form refuses before anything is sent, and what the function refuses; the form keeps its entries.
    void createRefused() {
        const Empresa e = empresa();
        // An existing account in the same company, whose address is used again below.
        const auto ya = repartidor(e.company.id, "Ya Existe");
        Pagina p = abrir(e);
        RepartidoresScreen *page = p.page;
        tocar(page->botonFormulario());
        FormularioRepartidor *form = page->formulario();

        // Only the name is given. The missing required fields are reported before the missing
        // provinces, although both are lacking at this point.
        llenar(form, "Solo Nombre", "", "");
        QCOMPARE(crear(page), QStringLiteral("Por favor completa todos los campos obligatorios"));
        // Now all required texts are there, so the provinces are the only thing left to refuse.
        llenar(form, "Nuevo", "nuevo@" + e.company.emailDomain, "clave-123");
        QCOMPARE(crear(page), QStringLiteral("Por favor selecciona al menos una provincia de entrega"));

        elegirProvincias(form, {"Granma"});
        // From here on the form itself has no objection, and the refusal comes back from the
        // function as an error dialog.
        escribir(form->email(), ya.email);
        QCOMPARE(crear(page),
                 QStringLiteral("Error al crear repartidor: Ya existe una cuenta con ese correo. Usa otro correo."));
        // The refused entries must still stand in the form. The next attempt depends on this: it
        // replaces only the e-mail and the password.
        QCOMPARE(form->email()->text(), ya.email);
        QCOMPARE(form->provincias(), QStringList{"Granma"});
        QVERIFY(form->isVisible());

        escribir(form->email(), "corto@" + e.company.emailDomain);
        // Five characters, one fewer than the minimum of six named in the message.
        escribir(form->password(), "12345");
        QCOMPARE(crear(page),
                 QStringLiteral("Error al crear repartidor: La contraseña debe tener al menos 6 caracteres"));
        // Looks among the accounts and not the couriers, so an account created before the refusal
        // would be noticed.
        QCOMPARE(backend.query("select 1 from auth.users where email = ?", {"corto@" + e.company.emailDomain}).size(),
                 0);
        // The button must be usable again after a failed attempt, or the form could not be
        // corrected and sent.
        QVERIFY(form->botonCrear()->isEnabled());

        // Hiding keeps the entries; showing the form again brings them back.
        tocar(page->botonFormulario());
        QVERIFY(!form->isVisible());
        tocar(page->botonFormulario());
        // The name comes from the second filling of the form and has passed through two refusals
        // and one hiding.
        QCOMPARE(form->nombre()->text(), QStringLiteral("Nuevo"));
        QCOMPARE(supabase().auth().currentUser()->id, e.admin.authId);
    }

    // The dialog's answer keeps earlier names (the offer may lack them) and appends new ticks; "Cancelar" keeps
    // the choice as it was.
    void provincesDialog_data() {
        // The first column is the object name of the button to press, not its text. Both rows make
        // the same changes in the dialog and differ only in how it is closed.
        QTest::addColumn<QString>("boton");
        QTest::addColumn<QStringList>("despues");
        QTest::newRow("Guardar") << "guardarProvincias" << QStringList{"Isla Lejana", "Holguín"};
        QTest::newRow("Cancelar") << "cancelarProvincias" << QStringList{"Isla Lejana", "Granma"};
    }
    void provincesDialog() {
        QFETCH(QString, boton);
        QFETCH(QStringList, despues);
        const Empresa e = empresa();
        Pagina p = abrir(e);
        FormularioRepartidor *form = p.page->formulario();
        tocar(p.page->botonFormulario());
        // Sets the choice directly, since "Isla Lejana" is not among the provinces offered and
        // could not be ticked.
        form->setProvincias({"Isla Lejana", "Granma"});
        tocar(form->botonSeleccionar());
        ProvinciasDialog *dialog = nullptr;
        // The pointer is looked up again on each try, so it is set as soon as the dialog exists
        // and can be used after the wait.
        QTRY_VERIFY((dialog = form->findChild<ProvinciasDialog *>()) && dialog->isVisible());
        // The count includes the name that has no checkbox: "Isla Lejana" and "Granma" make two.
        QCOMPARE(dialog->botonGuardar()->text(), QStringLiteral("Guardar (2)"));
        for (QCheckBox *c : dialog->findChildren<QCheckBox *>()) {
            QVERIFY(c->text() != QLatin1String("Isla Lejana"));
            // One tick is taken away and one added, so the count goes from 2 to 1 and back to 2,
            // or by way of 3, depending on the order of the boxes.
            if (c->text() == QLatin1String("Granma"))
                c->setChecked(false);
            if (c->text() == QStringLiteral("Holguín"))
                c->setChecked(true);
        }
        QCOMPARE(dialog->botonGuardar()->text(), QStringLiteral("Guardar (2)"));
        tocar(dialog->findChild<QPushButton *>(boton));
        // The dialog must be gone and not merely hidden; a leftover one would be found first by
        // the next search.
        QTRY_VERIFY(!form->findChild<ProvinciasDialog *>());
        QTRY_COMPARE(form->provincias(), despues);
    }

    // Delete removes only the row of this company and this role that the card names; a stale card is refused.
    void deleteCourier() {
        // Three couriers: Beto is really deleted, while the other two change in the database after
        // the page has loaded them, so that their cards no longer tell the truth.
        const Empresa e = empresa();
        const Empresa otra = empresa();
        const auto beto = repartidor(e.company.id, "Beto");
        const auto movido = repartidor(e.company.id, "Movido");
        const auto ascendido = repartidor(e.company.id, "Ascendido");
        Pagina p = abrir(e);
        RepartidoresScreen *page = p.page;

        // Declined: nothing happens.
        tocar(page->tarjeta(beto.usuarioId)->findChild<QPushButton *>("botonEliminar"));
        QTRY_VERIFY(Ui::dialog("Confirmar eliminación"));
        QVERIFY(Ui::click(Ui::dialog("Confirmar eliminación"), "Cancelar"));
        QTRY_VERIFY(!Ui::dialog("Confirmar eliminación"));
        // Declining must release the page as well; a page left busy would not let the next delete
        // start.
        QVERIFY(!page->ocupado());
        QVERIFY(!fila(beto.usuarioId).isEmpty());

        qsizetype marca = Ui::snackMark();
        confirmarEnTarjeta(page, beto.usuarioId, "botonEliminar", "Eliminar");
        QVERIFY(fila(beto.usuarioId).isEmpty());
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Repartidor eliminado exitosamente"));
        // Of the three cards two remain, so the list was loaded again after the delete.
        QCOMPARE(page->repartidores().size(), 2);
        // The account stays.
        QCOMPARE(backend.query("select 1 from auth.users where id = ?::uuid", {beto.authId}).size(), 1);

        // The list is stale: one row went to another company, one became an employee.
        backend.exec("update usuarios set tenant_id = ?::uuid where id = ?::uuid", {otra.company.id, movido.usuarioId});
        backend.exec("update usuarios set rol = 'EMPLEADO' where id = ?::uuid", {ascendido.usuarioId});
        // The page has not been told of either change, so both cards can still be pressed. The
        // second round also needs the other card to be there after the first refusal.
        for (const auto &u : {movido, ascendido}) {
            confirmarEnTarjeta(page, u.usuarioId, "botonEliminar", "Eliminar");
            QTRY_VERIFY(Ui::dialog("Error"));
            // Only the start is compared, as the message may go on after these words.
            QVERIFY(Ui::closeMessage(QStringLiteral("Error"))
                        .startsWith("Error al eliminar repartidor: No se encontró el repartidor"));
            // Both rows must survive: one now belongs to another company, and the other is an
            // employee's.
            QVERIFY(!fila(u.usuarioId).isEmpty());
            QVERIFY(!page->ocupado());
        }
    }

    // Both switches write the opposite of what the row holds (read by the record's rule), and what they write
    // changes what the courier may do.
    void switches() {
        // Each switch is followed through three places: the value in the row, the message on the
        // page, and what the courier's own requests may do afterwards.
        const Empresa e = empresa();
        const auto luis = repartidor(e.company.id, "Luis");
        const auto otro = repartidor(e.company.id, "Otro");
        // Null in both columns has to be read as off, so the first press must write true.
        backend.exec("update usuarios set cuenta_suspendida = null, repartidor_master = null where id = ?::uuid",
                     {luis.usuarioId});
        // An order in delivery that belongs to "Otro", so Luis may change it only while he is
        // master.
        const QString orden = backend
                                  .query("insert into ordenes (tenant_id, estado, repartidor_nombre) values "
                                         "(?::uuid, 'EN REPARTO', 'Otro') returning id::text",
                                         {e.company.id})
                                  .first()
                                  .value("id")
                                  .toString();
        // One token, taken before any switch is pressed, serves the whole test. The rights must
        // therefore follow the row at each request, without the courier signing in again.
        const QString token = backend.signIn(luis.email, luis.password).value("access_token").toString();
        // Tries, as Luis, to mark the other courier's order as delivered and tells whether it
        // changed. The request goes straight to the REST address with his token, apart from the
        // page, which is signed in as the administrator.
        const auto puedeTomarOrdenAjena = [&] {
            QNetworkAccessManager nam;
            QNetworkRequest req(QUrl(backend.url() + "/rest/v1/ordenes?id=eq." + orden));
            req.setRawHeader("apikey", backend.anonKey().toUtf8());
            req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
            // Asks for the changed rows in the answer. Without this header the body would be empty
            // and the count below could not tell a change from a refusal.
            req.setRawHeader("Prefer", "return=representation");
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            QNetworkReply *reply = nam.sendCustomRequest(req, "PATCH", R"({"estado":"ENTREGADO"})");
            ESPERAR_O_FALLAR([reply] { return reply->isFinished(); }, kEsperaLarga);
            // An update that the row rules do not allow matches no row and gives an empty array,
            // not necessarily an error status, so the rows are counted: one means changed.
            const bool changed = QJsonDocument::fromJson(reply->readAll()).array().size() == 1;
            reply->deleteLater();
            // Puts the order back in delivery, so each call starts from the same state whatever
            // the last one did.
            backend.exec("update ordenes set estado = 'EN REPARTO' where id = ?::uuid", {orden});
            return changed;
        };
        // The starting point: without master rights the order of another is out of reach.
        // Otherwise the success after the switch would prove nothing.
        QVERIFY(!puedeTomarOrdenAjena());

        Pagina p = abrir(e);
        RepartidoresScreen *page = p.page;
        qsizetype marca = Ui::snackMark();
        confirmarEnTarjeta(page, luis.usuarioId, "botonMaster", "Activar Master");
        QCOMPARE(fila(luis.usuarioId).value("repartidor_master").toBool(), true);
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Repartidor Master activado exitosamente"));
        // Found by its text among the messages since the mark, because the duration is a property
        // of that message and not of whichever is newest.
        QCOMPARE(Ui::snackSaid(marca, QStringLiteral("Repartidor Master activado exitosamente")).duration, 2000ms);
        QVERIFY(puedeTomarOrdenAjena());
        QCOMPARE(page->tarjeta(luis.usuarioId)->findChild<QPushButton *>("botonMaster")->toolTip(),
                 QStringLiteral("Desactivar Repartidor Master"));
        // A new mark before each press, so the message of the previous switch cannot satisfy the
        // next check.
        marca = Ui::snackMark();
        confirmarEnTarjeta(page, luis.usuarioId, "botonMaster", "Desactivar");
        QCOMPARE(fila(luis.usuarioId).value("repartidor_master").toBool(), false);
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Repartidor Master desactivado exitosamente"));
        QCOMPARE(Ui::snackSaid(marca, QStringLiteral("Repartidor Master desactivado exitosamente")).duration, 2000ms);
        // Taking the switch back must take the right back too, with the same token as before.
        QVERIFY(!puedeTomarOrdenAjena());

        marca = Ui::snackMark();
        confirmarEnTarjeta(page, luis.usuarioId, "botonSuspension", "Suspender");
        // The account is suspended in the row only; the token stays as it is, and the next check
        // shows that it no longer allows writing.
        QCOMPARE(fila(luis.usuarioId).value("cuenta_suspendida").toBool(), true);
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Cuenta suspendida exitosamente"));
        QCOMPARE(Ui::snackSaid(marca, QStringLiteral("Cuenta suspendida exitosamente")).duration, 2000ms);
        // A suspended courier writes nothing, not even a position fix.
        const auto fijar = [&] {
            // Sends a position as Luis and returns the HTTP status. If no answer came there is no
            // status and the result is 0.
            QNetworkAccessManager nam;
            QNetworkRequest req(QUrl(backend.url() + "/rest/v1/ubicaciones_repartidores"));
            req.setRawHeader("apikey", backend.anonKey().toUtf8());
            req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            QNetworkReply *reply = nam.post(req, QJsonDocument(QJsonObject{{"repartidor_id", luis.usuarioId},
                                                                           {"tenant_id", e.company.id},
                                                                           {"latitude", 23.1},
                                                                           {"longitude", -82.3}})
                                                     .toJson());
            ESPERAR_O_FALLAR([reply] { return reply->isFinished(); }, kEsperaLarga);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reply->deleteLater();
            return status;
        };
        // Any error status will do. A lost connection gives 0 and does not pass for a refusal.
        QVERIFY(fijar() >= 400);
        marca = Ui::snackMark();
        confirmarEnTarjeta(page, luis.usuarioId, "botonSuspension", "Activar");
        QCOMPARE(fila(luis.usuarioId).value("cuenta_suspendida").toBool(), false);
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Cuenta activada exitosamente"));
        // Like the switches' other messages, green or not.
        QCOMPARE(Ui::snackSaid(marca, QStringLiteral("Cuenta activada exitosamente")).duration, 2000ms);
        // 201 means the row was created, so the same request that was refused a moment ago goes
        // through once the account is active.
        QCOMPARE(fijar(), 201);

        // A card whose row became an employee meanwhile changes nothing and says so.
        backend.exec("update usuarios set rol = 'EMPLEADO' where id = ?::uuid", {otro.usuarioId});
        confirmarEnTarjeta(page, otro.usuarioId, "botonSuspension", "Suspender");
        QTRY_VERIFY(Ui::dialog("Error"));
        QVERIFY(Ui::closeMessage(QStringLiteral("Error"))
                    .startsWith("Error al suspender la cuenta: No se encontró el repartidor"));
        // The value was null and must still be null; a written false would also mean that the
        // refused press had changed the row.
        QVERIFY(fila(otro.usuarioId).value("cuenta_suspendida").isNull());
    }

    // A dialog declined writes nothing and leaves the page idle.
    void switchDeclined() {
        // Opens the question, answers "Cancelar", and checks both the page and the row.
        const Empresa e = empresa();
        const auto luis = repartidor(e.company.id, "Luis");
        Pagina p = abrir(e);
        tocar(p.page->tarjeta(luis.usuarioId)->findChild<QPushButton *>("botonMaster"));
        QTRY_VERIFY(Ui::dialog("Activar Repartidor Master"));
        QVERIFY(Ui::showsText(Ui::dialog("Activar Repartidor Master"), "¿Activar este repartidor como Master?"));
        QVERIFY(Ui::click(Ui::dialog("Activar Repartidor Master"), "Cancelar"));
        QTRY_VERIFY(!Ui::dialog("Activar Repartidor Master"));
        QVERIFY(!p.page->ocupado());
        // Null, not merely false: a write of either value would show.
        QVERIFY(fila(luis.usuarioId).value("repartidor_master").isNull());
    }

    // The dots follow the fixes of the last moments, refreshed every 10 s.
    void onlineCollectors() {
        // Three people with recent positions, of whom only one should count at first: a collector
        // seen 5 s ago, a collector seen a minute ago, and a courier seen just now.
        const Empresa e = empresa();
        const auto cerca = repartidor(e.company.id, "Cerca", {{"tipo_repartidor", "RECOLECTOR"}});
        const auto lejos = repartidor(e.company.id, "Lejos", {{"tipo_repartidor", "RECOLECTOR"}});
        const auto courier = repartidor(e.company.id, "Courier");
        // Sets the time of the fix and the creation time alike, so the age is the same whichever
        // of the two is read.
        const auto fix = [&](const TestBackend::User &u, int segundos) {
            backend.exec("insert into ubicaciones_repartidores (repartidor_id, tenant_id, latitude, longitude, "
                         "ubicacion_timestamp, created_at) values (?, ?::uuid, 23.1, -82.3, now() - interval '1 "
                         "second' * ?, now() - interval '1 second' * ?)",
                         {u.usuarioId, e.company.id, segundos, segundos});
        };
        fix(cerca, 5);
        fix(lejos, 60);
        // The newest fix of all, but of a courier, who must not enter the set of collectors
        // online.
        fix(courier, 1);
        // Starts at the real time because the fixes are stamped by the database; the page must
        // agree with it on how old they are. Declared before the page so that it is destroyed
        // after it.
        FakeClock clock(QDateTime::currentDateTime());
        Pagina p = abrir(e);
        RepartidoresScreen *page = p.page;
        QTRY_COMPARE(page->recolectoresEnLinea(), QSet<QString>{cerca.usuarioId});
        // The colour is checked through the label's enLinea property. The card is looked up again
        // on each try, as it may be redrawn while waiting.
        QTRY_VERIFY(page->tarjeta(cerca.usuarioId)->findChild<QLabel *>("puntoEnLinea")->property("enLinea").toBool());
        QVERIFY(!page->tarjeta(lejos.usuarioId)->findChild<QLabel *>("puntoEnLinea")->property("enLinea").toBool());

        // 45 s later the fix is too old; the next refresh turns the dot red, and a new fix of the other turns his
        // green.
        QSignalSpy cargas(page, &RepartidoresScreen::enLineaCargados);
        // Stamped with the database's real time, which the page's clock is about to leave behind.
        fix(lejos, 0);
        // On the page's clock the first collector's fix is now about 5 + 41 = 46 s old and the new
        // one about 41 s. The first must be too old and the second not, so the step has to stay
        // between these bounds if it is ever changed.
        clock.advance(41s);
        QTRY_VERIFY(!cargas.isEmpty());
        QTRY_COMPARE(page->recolectoresEnLinea(), QSet<QString>{lejos.usuarioId});
        QTRY_VERIFY(page->tarjeta(lejos.usuarioId)->findChild<QLabel *>("puntoEnLinea")->property("enLinea").toBool());
    }

    // The badge counts the company's pending requests and follows inserts and updates live.
    void pendingBadge() {
        // Starts with one pending request, adds one, then accepts them, and follows the number on
        // the badge at each step.
        const Empresa e = empresa();
        const Empresa otra = empresa();
        const auto luis = repartidor(e.company.id, "Luis");
        // Inserts a payment request in the given state and returns its id, so that a single
        // request can be updated later.
        const auto solicitud = [&](const QString &tenant, const QString &estado) {
            return backend
                .query("insert into solicitudes_pago_repartidores (repartidor_id, repartidor_nombre, tenant_id, monto, "
                       "moneda, estado) values (?, 'Luis', ?::uuid, 10, 'CUP', ?) returning id::text",
                       {luis.usuarioId, tenant, estado})
                .first()
                .value("id")
                .toString();
        };
        const QString primera = solicitud(e.company.id, "PENDIENTE");
        // The same courier but another company: a count made by courier alone would begin at 2.
        solicitud(otra.company.id, "PENDIENTE");
        Pagina p = abrir(e);
        RepartidoresScreen *page = p.page;
        QTRY_COMPARE(page->solicitudesPendientes(), 1);
        QTRY_COMPARE(page->insignia()->text(), QStringLiteral("1"));
        QVERIFY(page->insignia()->isVisible());

        // Changes made before the channel has joined would not be delivered, and the badge would
        // stay at its first number.
        QVERIFY(waitChannelJoined(QStringLiteral("notificaciones_pagos_repartidores_pantalla_") + e.company.id));
        solicitud(e.company.id, "PENDIENTE");
        QTRY_COMPARE_WITH_TIMEOUT(page->insignia()->text(), QStringLiteral("2"), kEsperaLarga);
        // Accepts only the first request, so the count falls from 2 to 1 and not straight to 0.
        backend.exec("update solicitudes_pago_repartidores set estado = 'ACEPTADO' where id = ?::uuid", {primera});
        QTRY_COMPARE_WITH_TIMEOUT(page->insignia()->text(), QStringLiteral("1"), kEsperaLarga);
        // Touches both rows, one of them already accepted. Only the change of the other can lower
        // the count.
        backend.exec("update solicitudes_pago_repartidores set estado = 'ACEPTADO' where tenant_id = ?::uuid",
                     {e.company.id});
        QTRY_COMPARE_WITH_TIMEOUT(page->solicitudesPendientes(), 0, kEsperaLarga);
        // At zero the badge is hidden and does not read "0".
        QVERIFY(!page->insignia()->isVisible());
    }

    // The payment-request channel that times out or fails and does not come back by itself (its joins are held
    // back here) is opened anew 2 s later, each time; once joins pass again the badge follows new requests.
    void paymentChannelOpensAgain_data() {
        // Both ways in which a subscription can fail lead to the same recovery, so each status
        // runs through the whole test.
        QTest::addColumn<RealtimeSubscribeStatus>("estado");
        QTest::newRow("time-out") << RealtimeSubscribeStatus::TimedOut;
        QTest::newRow("channel error") << RealtimeSubscribeStatus::ChannelError;
    }
    void paymentChannelOpensAgain() {
        QFETCH(RealtimeSubscribeStatus, estado);
        FakeClock clock(QDateTime::currentDateTime());
        const Empresa e = empresa();
        const auto luis = repartidor(e.company.id, "Luis");
        Pagina p = abrir(e);
        const QString nombre = QStringLiteral("notificaciones_pagos_repartidores_pantalla_") + e.company.id;
        // Looks the channel up by name each time and returns null while there is none, which may
        // be the case between the old channel and the new one.
        const auto canal = [&]() -> RealtimeChannel * {
            for (RealtimeChannel *c : supabase().channels())
                if (c->name() == nombre)
                    return c;
            return nullptr;
        };
        // The channel must be working before it is made to fail; otherwise the first opening could
        // be mistaken for a recovery.
        QTRY_VERIFY_WITH_TIMEOUT(canal() && canal()->delivering(), kEsperaLarga);
        backend.setChannelJoin(nombre, QStringLiteral("withhold"));
        // Lifts the hold even when a check fails and leaves the test early. The backend is shared
        // by the tests, so a hold left behind could reach later ones.
        const auto soltar = qScopeGuard([&] { backend.setChannelJoin(nombre, QString()); });
        // Twice, because the second failure hits a channel that was itself opened by the recovery;
        // it must be watched just like the first.
        for (int vuelta = 0; vuelta < 2; ++vuelta) {
            RealtimeChannel *antes = canal();
            // Marks the object itself. A new channel has the same name and might even get the same
            // address, but it does not carry this property.
            antes->setProperty("probado", true);
            antes->forceStatusForTesting(estado);
            // 1900 ms is just short of the 2 s, so the old channel must still be there; the 100 ms
            // below complete the wait.
            clock.advance(1900ms);
            QCOMPARE(canal(), antes);
            clock.advance(100ms);
            QTRY_VERIFY(canal() && !canal()->property("probado").toBool());
        }
        backend.setChannelJoin(nombre, QString());
        canal()->forceStatusForTesting(estado); // its own next join goes through
        QTRY_VERIFY_WITH_TIMEOUT(canal() && canal()->delivering(), kEsperaLarga);
        backend.exec("insert into solicitudes_pago_repartidores (repartidor_id, repartidor_nombre, tenant_id, monto, "
                     "moneda, estado) values (?, 'Luis', ?::uuid, 10, 'CUP', 'PENDIENTE')",
                     {luis.usuarioId, e.company.id});
        // The request was inserted after the recovery and no list was reloaded by hand, so the
        // count of 1 shows that the new channel delivers.
        QTRY_COMPARE_WITH_TIMEOUT(p.page->solicitudesPendientes(), 1, kEsperaLarga);
    }

    // A tap on a card opens the courier's detail and loads the list again when it closes; "Ver detalles" opens the
    // same detail and does not.
    void detailFromTheCardOrTheMenu_data() {
        // The column says whether the detail is opened by tapping the card; otherwise it is opened
        // from the card's menu.
        QTest::addColumn<bool>("tarjeta");
        QTest::newRow("card tap") << true;
        QTest::newRow("Ver detalles") << false;
    }
    // Both ways must lead to the same detail page; they differ in what happens on return, which is
    // told apart by a name changed in the meantime.
    void detailFromTheCardOrTheMenu() {
        QFETCH(bool, tarjeta);
        const Empresa e = empresa();
        const auto luis = repartidor(e.company.id, "Luis");
        Pagina p = abrir(e);
        QWidget *card = p.page->tarjeta(luis.usuarioId);
        QVERIFY(card);
        if (tarjeta) {
            QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(24, card->height() / 2));
        } else {
            auto *menu = card->findChild<QToolButton *>(QStringLiteral("menuRepartidor"));
            QVERIFY(menu && menu->menu());
            QAction *ver = menu->menu()->actions().value(0);
            QCOMPARE(ver->text(), QStringLiteral("Ver detalles"));
            // Triggers the action directly, without popping up the menu.
            ver->trigger();
        }
        QTRY_VERIFY(p.app->current() != p.page && p.app->current()->objectName() == "DetalleRepartidorScreen");
        // The row changes elsewhere while the detail is open.
        backend.exec("update usuarios set nombre = 'Luis Nuevo' where id = ?::uuid", {luis.usuarioId});
        // Connected after the detail has opened, so only a load caused by the return is counted.
        QSignalSpy cargada(p.page, &RepartidoresScreen::listaCargada);
        QVERIFY(p.app->navigator()->pop());
        if (tarjeta) {
            QVERIFY(cargada.wait(kEsperaLarga));
            QTRY_VERIFY(Ui::showsText(p.page->tarjeta(luis.usuarioId), "Luis Nuevo"));
        } else {
            // A load that should not happen cannot be waited for. Queued calls are run and the
            // client is left to finish its requests first, so a late reload would have been
            // counted by now.
            drainQueuedCalls();
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(cargada.count(), 0);
            // The old name is the right one here: the card still shows what was loaded before the
            // change.
            QVERIFY(Ui::showsText(p.page->tarjeta(luis.usuarioId), "Luis"));
            QVERIFY(!Ui::showsText(p.page->tarjeta(luis.usuarioId), "Luis Nuevo"));
        }
    }

    // "Pago a Repartidores" opens the payments page; its return reloads the count.
    void paymentsEntry() {
        // Checks the way in and the way back: the page opens on top of the list, and leaving it
        // loads the pending count again.
        const Empresa e = empresa();
        Pagina p = abrir(e);
        tocar(p.page->botonPagos());
        // Two pages deep: the couriers list at the bottom and the payments page over it.
        QTRY_COMPARE(p.app->navigator()->depth(), 2);
        // The payments page may be the current page itself or sit inside another widget such as
        // the shell; either is accepted.
        QVERIFY(p.app->currentName() == QStringLiteral("PagosRepartidoresScreen") ||
                p.app->current()->findChild<QWidget *>("PagosRepartidoresScreen"));
        // The page has already loaded the count on its own at the start, so the spy is created
        // only now and waits for the load that follows the return.
        QSignalSpy recarga(p.page, &RepartidoresScreen::pendientesCargados);
        p.app->navigator()->pop();
        QVERIFY(recarga.wait(kEsperaLarga));
    }
};

QUENZAR_TEST_MAIN(TestRepartidoresScreen)
#include "tst_repartidores_screen.moc"
