// quenzar-test: backend
// quenzar-test: timeout 300
// quenzar-test: cost 80
#include "models/orden.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/editar_orden_screen.h"
#include "screens/panel/page_registry.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/orden_form_driver.h"
#include "support/pictures.h"
#include "support/proxy_backend.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/orden_form_estado.h"
#include "widgets/ordenes/dialogo_crear_destinatario.h"
#include "widgets/ordenes/dialogo_crear_emisor.h"
#include "widgets/ordenes/seccion_bultos.h"
#include "widgets/ordenes/seccion_cliente.h"
#include "widgets/ordenes/seccion_estado.h"
#include "widgets/ordenes/seccion_notas.h"
#include "widgets/ordenes/seccion_pago.h"
#include "widgets/ordenes/seccion_recogida_sucursal.h"
#include "widgets/ordenes/seccion_remesa.h"
#include "widgets/ordenes/seccion_repartidor.h"
#include "widgets/seccion_orden.h"
#include "widgets/shared_layout.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QUuid>
#include <QWheelEvent>

using namespace OrdenFormDriver;

namespace {

// Returns the first visible top-level widget that casts to T, or null when none does. Hidden
// widgets are skipped, so a dialog that has closed but still exists does not count as open. With T
// = QDialog it matches a visible dialog of whatever kind, which is how guardar() notices that a
// save ended in a question or a message box.
template <typename T> T *abierto() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

// Drives the order edit page against a real test backend. A test stores a company, its customers
// and an order through SQL, signs in as that company's administrator, opens the page with abrir(),
// works the widgets as a user would, presses save with guardar(), and then reads the row back with
// fila(). What the page shows and what the database holds are therefore checked apart. The backend
// object is one shared instance, so tests keep out of each other's way by creating a company of
// their own.
class TestEditarOrdenScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    struct Empresa {
        TestBackend::Company company;
        TestBackend::User admin;
    };

    // Creates a company with an administrator in it, the account the tests sign in with. The
    // options let a test set columns of the company or of its settings, for example a price per
    // pound of 2 or an operating country, before the page reads them.
    Empresa empresa(TestBackend::CompanyOptions options = {}) {
        Empresa e;
        e.company = backend.createCompany(options);
        e.admin = backend.createUser(e.company, Rol::Administrador);
        return e;
    }

    // Runs an insert that has to return its key as a column called "id", hence the "returning
    // id::text" in the callers' SQL. No returned row gives an empty string instead of a failure
    // here, so a failed insert shows up later, where the id is used.
    QString insertar(const QString &sql, const QVariantList &values) {
        const auto rows = backend.query(sql, values);
        return rows.isEmpty() ? QString() : rows.first().value("id").toString();
    }
    // An empty email is stored as NULL through nullif. The phone is a parameter because some tests
    // search by it: "0199" has to find a sender with 7865550199 and not one with the default
    // 3055550100.
    QString emisor(const QString &tenant, const QString &nombre, const QString &telefono = QStringLiteral("3055550100"),
                   const QString &email = {}) {
        return insertar(QStringLiteral("insert into emisores (tenant_id, nombre, telefono, email, direccion, "
                                       "provincia_estado, municipio) values (?::uuid, ?, ?, nullif(?, ''), 'Calle 8', "
                                       "'Florida', 'Miami') returning id::text"),
                        {tenant, nombre, telefono, email});
    }
    // Phone and municipality are the same for all recipients made here; name, province and address
    // tell them apart. An empty province is stored as NULL.
    QString destinatario(const QString &tenant, const QString &nombre, const QString &provincia,
                         const QString &direccion = QStringLiteral("Calle 1")) {
        return insertar(QStringLiteral("insert into destinatarios (tenant_id, nombre, telefono, direccion, provincia, "
                                       "municipio) values (?::uuid, ?, '+5352345678', ?, nullif(?, ''), 'Bayamo') "
                                       "returning id::text"),
                        {tenant, nombre, direccion, provincia});
    }
    // Stores a courier whose provinces are given as JSON text, not as a plain string. The default
    // "null" becomes a JSON null, while "\"La Habana, Matanzas\"" with its inner quotes becomes
    // one JSON string that holds a comma-separated list.
    TestBackend::User repartidor(const TestBackend::Company &company, const QString &nombre,
                                 const QString &provinciasJson = QStringLiteral("null")) {
        TestBackend::UserOptions o;
        o.rol = Rol::Repartidor;
        o.tenantId = company.id;
        o.nombre = nombre;
        TestBackend::User u = backend.createUser(o);
        // The provinces are written in a second statement, once the user row exists and its id is
        // known. The ::jsonb cast makes the database parse the text, so malformed JSON is rejected
        // by the statement.
        backend.exec(QStringLiteral("update usuarios set provincias_asignadas = ?::jsonb where id = ?::uuid"),
                     {provinciasJson, u.usuarioId});
        return u;
    }
    // An order row of the company with these columns (defaults make a plain shipment), read back whole.
    QJsonObject orden(const QString &tenant, QVariantMap columnas) {
        // The map was taken by value, so the tenant and the defaults added here do not reach the
        // caller's copy. A later call with the same map starts from what the test wrote.
        columnas.insert("tenant_id", tenant);
        if (!columnas.contains("estado"))
            columnas.insert("estado", "POR ENVIAR");
        // The default depends on the key being absent, not on its value. A test that needs an
        // order without a delivery date passes the key with an invalid QVariant, which becomes a
        // JSON null and is stored as NULL.
        if (!columnas.contains("fecha_entrega"))
            columnas.insert("fecha_entrega", "2026-06-01T10:00:00");
        const QJsonObject datos = QJsonObject::fromVariantMap(columnas);
        // The map's keys go straight into the SQL as column names, so they must be real columns of
        // ordenes. The values travel separately as a single bound JSON text.
        const QString lista = QStringList(datos.keys()).join(QStringLiteral(", "));
        // json_populate_record turns the JSON into a typed row, so numbers, booleans and nested
        // item lists need no casts of their own. Naming just the given columns in both the insert
        // and the select matters: selecting the whole record would write NULL into the others
        // instead of leaving them to their database defaults. "returning *" then brings back what
        // the database filled in, such as the id and numero_orden.
        const auto rows = backend.query(
            QStringLiteral("with o as (insert into ordenes (%1) select %1 from json_populate_record(null::ordenes, "
                           "?::json) returning *) select row_to_json(o)::text as fila from o")
                .arg(lista),
            {QString::fromUtf8(QJsonDocument(datos).toJson(QJsonDocument::Compact))});
        return rows.isEmpty() ? QJsonObject()
                              : QJsonDocument::fromJson(rows.first().value("fila").toString().toUtf8()).object();
    }
    QJsonObject fila(const QString &id) {
        const auto rows = backend.query(
            QStringLiteral("select row_to_json(o)::text as fila from ordenes o where id = ?::uuid"), {id});
        return rows.isEmpty() ? QJsonObject()
                              : QJsonDocument::fromJson(rows.first().value("fila").toString().toUtf8()).object();
    }

    // An opened page with everything that has to live as long as it does. The harness is owned
    // here and the page pointer is not: resetting app destroys the page as well, after which the
    // pointer must not be used.
    struct Pagina {
        std::unique_ptr<AppHarness> app;
        EditarOrdenScreen *page = nullptr;
        // Holds two levels of answer. The outer optional is empty while the page is open; once it
        // has been left, the QVariant inside is true after a save and invalid after going back
        // without one. It is shared because the waiting coroutine writes it, possibly after the
        // Pagina that started it is gone.
        std::shared_ptr<std::optional<QVariant>> resultado = std::make_shared<std::optional<QVariant>>();
        qsizetype marca = 0; // before the last press of "Guardar"
    };

    // Pushes the page and stores what it is left with. A QCoro task starts at once and goes on
    // when the returned handle is dropped, so callers ignore it and watch the optional. The
    // parameters are taken by value because they live in the coroutine's frame; a reference to the
    // caller's shared pointer could dangle by the time the page closes.
    static QCoro::Task<void> esperarPush(Navigator *nav, QWidget *page, std::shared_ptr<std::optional<QVariant>> out) {
        *out = co_await nav->push(page, Transition::None);
    }

    // The page as the orders table opens it: inside a shell, from the registry.
    Pagina abrir(const QJsonObject &row) {
        // Opens the page on a row as it was when the test read it, and returns when the form can
        // be used: both load signals have come and the busy flag is off. Tests that change the
        // database after this call are changing it behind an already loaded page.
        Pagina p;
        p.app = std::make_unique<AppHarness>();
        // The start page below the edit page. Its object name is what currentName() reports once
        // the edit page has been left, which volverSinGuardar() relies on.
        auto *inicio = new QWidget;
        inicio->setObjectName(QStringLiteral("inicio"));
        p.app->start(inicio);
        QWidget *editar = PageRegistry::createForOrden(OrdenPageId::EditarOrdenScreen, Orden::fromJson(row));
        // A registry that hands out another kind of page leaves this null, and the function
        // returns early with a null page. Connecting the spies below needs a valid object.
        p.page = qobject_cast<EditarOrdenScreen *>(editar);
        if (!p.page)
            return p;
        // Both spies exist before the push, because the page may begin loading as soon as it is
        // shown. A spy made afterwards could miss a signal that is not sent again, and the wait
        // would then run to its limit.
        QSignalSpy cargados(p.page, &EditarOrdenScreen::datosCargados);
        QSignalSpy config(p.page, &EditarOrdenScreen::configuracionCargada);
        esperarPush(p.app->navigator(), new SharedLayout(editar, QStringLiteral("ordenes")), p.resultado);
        ESPERAR_O_FALLAR([&] { return !cargados.isEmpty(); }, kEsperaLarga);
        ESPERAR_O_FALLAR([&] { return !config.isEmpty(); }, kEsperaLarga);
        // The flag is waited for on its own, since the two signals say that the data came and not
        // that the form has been released. A press on the save button before that would meet a
        // disabled button.
        ESPERAR_O_FALLAR([&p] { return !p.page->estado()->cargando; }, kEsperaLarga);
        return p;
    }

    // Presses save and waits for one of three ends: the page left with a result, a save that
    // stopped, or a dialog on screen. It does not say which one came, so a test has to check the
    // result or dicho() next. On a timeout the macro returns from this helper only; the calling
    // test still goes on to its next line.
    void guardar(Pagina &p) {
        // Spy and mark are both taken before the press. A refusal can come while the click is
        // still being handled, and its signal and message would otherwise count as earlier ones.
        QSignalSpy detenido(p.page, &EditarOrdenScreen::guardadoDetenido);
        p.marca = Ui::snackMark();
        tocar(p.page->botonGuardar());
        QTRY_VERIFY_WITH_TIMEOUT(p.resultado->has_value() || !detenido.isEmpty() || abierto<QDialog>(), kEsperaLarga);
    }
    // What the page said last since the last press of "Guardar": its bar may be gone once the save has ended.
    static QString dicho(const Pagina &p) { return Ui::newestSnackSince(p.marca); }

    // The notices stored for one courier, oldest first, keyed by the id of the courier's usuarios
    // row. They are read from the table and not from a courier's screen, so a test can assert that
    // none was written.
    QList<QVariantMap> avisos(const QString &repartidorId) {
        return backend.query(QStringLiteral("select tipo, titulo, mensaje, numero_orden, leida from "
                                            "notificaciones_repartidores where repartidor_id = ? order by created_at"),
                             {repartidorId});
    }

    // 1,001 senders, recipients and couriers ("Cliente 1" …, "Repartidor 1" …) of a company.
    void llenarMasDeMil(const QString &tenant) {
        // The table name is put in through %1 because SQL parameters can stand for values but not
        // for identifiers. generate_series yields g = 1 to 1001, and lpad keeps the phones
        // distinct and equally long: g = 7 becomes 5355000007.
        for (const char *tabla : {"emisores", "destinatarios"})
            QVERIFY(backend.exec(QStringLiteral("insert into %1 (tenant_id, nombre, telefono) select ?::uuid, "
                                                "'Cliente ' || g, '5355' || lpad(g::text, 6, '0') from "
                                                "generate_series(1, 1001) g")
                                     .arg(QLatin1String(tabla)),
                                 {tenant}));
        // Couriers are written straight into usuarios, without the accounts that createUser would
        // set up. The page only lists them, nobody signs in as one, and a single statement
        // replaces 1,001 calls.
        QVERIFY(backend.exec(QStringLiteral("insert into usuarios (tenant_id, nombre, rol) select ?::uuid, "
                                            "'Repartidor ' || g, 'REPARTIDOR' from generate_series(1, 1001) g"),
                             {tenant}));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each row of its data, so rows
    // start from the same prepared desktop.
    void init() { prepararEscritorio(); }

    // The first click on "Guardar Cambios" after typing a price (or a remittance) over acts. A user empties the
    // field and types the new figure, key by key, with the form scrolled to its end; the line under the field (the
    // payment's "Total a pagar por el emisor", the remittance's note) went as the field emptied and came back with
    // the first digit, so everything below it, the save button too, ended a line (22 px) lower than where the user
    // had seen it before typing: a press aimed there fell beside the button, and nothing was saved or said. Now the
    // line keeps its room, the button stays where it was seen, and a press there, the page laid out while the
    // focus leaves the field, and a release at the same spot save. Each section is as tall as its content at its
    // width, too.
    void primerClicEnGuardar_data() {
        // The column names the field to retype. Both rows type the same figure, 70.00, but look at
        // a different line under a different field and at a different column of the stored order.
        QTest::addColumn<QString>("campo");
        QTest::newRow("the price") << "precio";
        QTest::newRow("the remittance") << "remesa";
    }
    void primerClicEnGuardar() {
        QFETCH(QString, campo);
        // The order below refers to its customers by name only. Both have to exist in the company
        // for the page to choose them on opening; otherwise the save would be refused for a
        // missing sender or recipient and the click could not be judged.
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        QVariantMap columnas{{"emisor_nombre", "Ana"},      {"destinatario_nombre", "Luis"},
                             {"precio_total_envio", 66.25}, {"moneda_precio_total_envio", "USD"},
                             {"monto_cobrar", 66.25},       {"moneda", "USD"}};
        // The remittance row starts from a stored 100 CUP, so that its field too has a figure to
        // empty before the new one is typed.
        if (campo == QLatin1String("remesa"))
            columnas.insert({{"tiene_remesa", true}, {"cantidad_remesa", 100}, {"moneda_remesa", "CUP"}});
        const QJsonObject row = orden(em.company.id, columnas);
        QVERIFY2(!row.isEmpty(), "the order was not stored");
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        // QApplication::focusWidget() is null unless one of the application's windows is active.
        // The focus checks below would fail for that reason alone without this wait.
        p.app->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.app->window()));
        QWidget *ventana = p.app->window();
        auto *area = p.page->findChild<QScrollArea *>(QStringLiteral("formularioOrden"));
        QPushButton *boton = p.page->botonGuardar();
        QLineEdit *editado =
            campo == QLatin1String("precio") ? p.page->seccionPago()->precio() : p.page->seccionRemesa()->cantidad();
        // Scrolled down to the button, as a user scrolls to save.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QVERIFY(waitForLayout());
        // Taken in window coordinates and not in the form's own, so that both a moved layout and a
        // changed scroll position show up as a move. This is the place a user would aim at before
        // typing.
        const QPoint visto = boton->mapTo(ventana, boton->rect().center());

        // The field emptied and the figure typed key by key, the page laid out between keys as for a user.
        QTest::mouseClick(editado, Qt::LeftButton);
        QTest::keyClick(editado, Qt::Key_End);
        // Backspace from the end takes the field through its shorter texts down to the empty one.
        // Setting the text in one go would skip the empty state, the one in which the line under
        // the field has nothing to show.
        while (!editado->text().isEmpty()) {
            QTest::keyClick(editado, Qt::Key_Backspace);
            QVERIFY(waitForLayout());
        }
        // Five keys with a layout pass after each. The check is about where things stand between
        // keystrokes, so a single pass after the whole figure would hide a jump that later undid
        // itself.
        for (const QChar c : QStringLiteral("70.00")) {
            QTest::keyClicks(editado, QString(c));
            QVERIFY(waitForLayout());
        }
        // The field must still hold the focus here. The press below is meant to be what takes it
        // away, since leaving the field is one of the moments at which the page could lay itself
        // out again.
        QCOMPARE(QApplication::focusWidget(), editado);
        // No section holds room beyond what its content takes at its width.
        for (SeccionOrden *s : p.page->findChildren<SeccionOrden *>()) {
            if (!s->isVisible())
                continue;
            // A section with wrapped text has a height that depends on its width, so its plain
            // size hint would be the wrong measure for it. Hidden sections were skipped above, as
            // they get no room in the layout.
            const int contenido = s->hasHeightForWidth() ? s->heightForWidth(s->width()) : s->sizeHint().height();
            QVERIFY2(s->height() == contenido,
                     qPrintable(s->objectName() +
                                QStringLiteral(" is %1 px tall, its content %2").arg(s->height()).arg(contenido)));
        }

        // The press where the button was seen takes the focus from the field; the page lays itself out; the
        // release comes at the same spot.
        const auto bajo = [&] { return ventana->childAt(visto); };
        // childAt() returns the deepest widget at the point, which may be a child placed inside
        // the button. Either the button or one of its descendants counts as hitting it. The long
        // message reports old and new positions and what lies there instead, since a bare failure
        // would not tell a shift from an overlap.
        QVERIFY2(
            bajo() == boton || boton->isAncestorOf(bajo()),
            qPrintable(QStringLiteral("the button moved from (%1, %2) to (%3, %4) as the figure was typed; the "
                                      "press there falls on %5")
                           .arg(visto.x())
                           .arg(visto.y())
                           .arg(boton->mapTo(ventana, boton->rect().center()).x())
                           .arg(boton->mapTo(ventana, boton->rect().center()).y())
                           .arg(bajo() ? bajo()->metaObject()->className() + QStringLiteral(" ") + bajo()->objectName()
                                       : QStringLiteral("nothing"))));
        const qsizetype marca = Ui::snackMark();
        // Press and release go to the same widget, as Qt does for a real mouse, where the widget
        // that took the press also gets the release. The guarded pointer turns null if the layout
        // pass in between deletes that widget, instead of dangling.
        QPointer<QWidget> pulsado = bajo();
        QTest::mousePress(pulsado, Qt::LeftButton, {}, pulsado->mapFrom(ventana, visto));
        // A press moves the focus to the button before the click is complete. What the field does
        // on losing the focus therefore happens between press and release, and the button must
        // survive that at the same spot.
        QCOMPARE(QApplication::focusWidget(), boton);
        QVERIFY(waitForLayout());
        QCOMPARE(boton->mapTo(ventana, boton->rect().center()), visto);
        QTest::mouseRelease(pulsado, Qt::LeftButton, {}, pulsado->mapFrom(ventana, visto));
        // A result means that the click was taken and the save went through, as a refused save
        // leaves the page open. The messages shown since the press go into the failure text, to
        // tell a press that missed from a save that was refused.
        QTRY_VERIFY2_WITH_TIMEOUT(
            p.resultado->has_value(),
            qPrintable(QStringLiteral("not saved; said: ") + Ui::snacksSince(marca).join(QStringLiteral(" | "))),
            kEsperaLarga);
        // Read back from the database, because a closed page does not prove which figure it sent.
        const QJsonObject guardada = fila(row.value("id").toString());
        if (campo == QLatin1String("precio"))
            QCOMPARE(guardada.value("precio_total_envio").toDouble(), 70.0);
        else
            QCOMPARE(guardada.value("cantidad_remesa").toDouble(), 70.0);
    }

    // A save that stopped (another user changed the price meanwhile, or the connection is gone) leaves the keyboard
    // focus on "Guardar Cambios" and the form where it was. The button, disabled while the save ran, handed the
    // focus to the next field of the form, the first extra item's name, whose whole text was then selected, and
    // the form scrolled there: the next key typed replaced the item's name.
    void guardadoDetenidoDejaElFoco_data() {
        // The two rows stop the save in different places: one by a row that changed in the
        // database, the other by a failing answer to the write itself.
        QTest::addColumn<bool>("sinConexion");
        QTest::newRow("moved on meanwhile") << false;
        QTest::newRow("no connection") << true;
    }
    void guardadoDetenidoDejaElFoco() {
        QFETCH(bool, sinConexion);
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        // One extra item gives the form a name field that could wrongly receive the focus. Its
        // text is not empty, so a selection in it would be visible in the failure message below.
        const QJsonArray items{QJsonObject{{"nombre", "Televisor 32\""},
                                           {"tipo", "PRECIO_FIJO"},
                                           {"precio_por_libra", 0},
                                           {"peso", 0},
                                           {"precio_fijo", 25}}};
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"},
                                                      {"destinatario_nombre", "Luis"},
                                                      {"precio_total_envio", 66.25},
                                                      {"moneda_precio_total_envio", "USD"},
                                                      {"monto_cobrar", 66.25},
                                                      {"moneda", "USD"},
                                                      {"items_adicionales", items}});
        ProxyBackend proxy(backend.url());
        // Answering with a response makes the proxy reply itself; nullopt lets the request through
        // to the backend. Only the write call gets the 503, so sign-in and loading work as usual
        // and the failure comes exactly at the save.
        proxy.interceptar = [&](const RecordedRequest &r) -> std::optional<CannedResponse> {
            if (sinConexion && r.method == "POST" && r.path() == "/rest/v1/rpc/actualizar_orden_sin_pisar")
                return CannedResponse{503, R"({"message":"no disponible"})", {{"Content-Type", "application/json"}}};
            return std::nullopt;
        };
        // The client is pointed at the proxy before signing in. From then on the page's requests
        // pass through it, whereas the test's own statements go to the backend directly.
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        p.app->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.app->window()));
        auto *area = p.page->findChild<QScrollArea *>(QStringLiteral("formularioOrden"));
        QPushButton *boton = p.page->botonGuardar();
        // The click gives the field the real keyboard focus before the text is replaced, so the
        // save starts from the state a user would be in: focus in the price field, not on the
        // button.
        QTest::mouseClick(p.page->seccionPago()->precio(), Qt::LeftButton);
        escribir(p.page->seccionPago()->precio(), QStringLiteral("70.00"));
        area->ensureWidgetVisible(boton);
        QVERIFY(waitForLayout());
        // The page was loaded with 66.25 and now shows 70.00, while the stored price becomes 80.
        // The save finds a value other than the one it started from and has to stop instead of
        // overwriting it. The change must come after abrir(), or the page would simply have loaded
        // 80.
        if (!sinConexion)
            QVERIFY(backend.exec(QStringLiteral("update ordenes set precio_total_envio = 80 where id = ?::uuid"),
                                 {row.value("id").toString()}));
        // Recorded after scrolling to the button and a finished layout, so that a later difference
        // can only come from the save.
        const int desplazado = area->verticalScrollBar()->value();
        guardar(p);
        // No result means that the page is still open, which both ways of stopping must have in
        // common before focus and scroll position can be looked at.
        QVERIFY2(!p.resultado->has_value(), qPrintable(dicho(p)));
        QVERIFY(waitForLayout());
        QWidget *foco = QApplication::focusWidget();
        auto *campo = qobject_cast<QLineEdit *>(foco);
        // The message names the focused widget and, for a text field, its content and selection. A
        // selected text is the harmful case, because the next key typed would replace it.
        QVERIFY2(foco == boton,
                 qPrintable(QStringLiteral("the focus is on ") + (foco ? foco->objectName() : QStringLiteral("none")) +
                            (campo ? QStringLiteral(" (\"") + campo->text() + QStringLiteral("\", selected: \"") +
                                         campo->selectedText() + QStringLiteral("\")")
                                   : QString())));
        QCOMPARE(area->verticalScrollBar()->value(), desplazado);
    }

    // The order's own values in the form; the sender by its id (renamed since), the recipient by name, the
    // courier by name.
    void arranqueDesdeOrden() {
        // Three ways of finding a stored choice meet in one order: the sender by id, and the
        // recipient and the courier by name.
        const Empresa em = empresa();
        const QString ana = emisor(em.company.id, QStringLiteral("Ana Nueva"));
        emisor(em.company.id, QStringLiteral("Ana")); // the old name, another row: the id wins
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        repartidor(em.company, QStringLiteral("Rosa"));
        // The values are picked for their borders: a weight of 0 must show as "0.0", a length of
        // 12 as "12.0", and the width, which is not given, as an empty field. A stored zero and a
        // missing value must not look alike here.
        const QJsonObject row = orden(em.company.id, {{"emisor_id", ana},
                                                      {"emisor_nombre", "Ana"},
                                                      {"destinatario_nombre", "Luis"},
                                                      {"repartidor_nombre", "Rosa"},
                                                      {"notas", "Frágil"},
                                                      {"cantidad_bultos", 4},
                                                      {"peso", 0},
                                                      {"largo", 12},
                                                      {"requiere_pago", true},
                                                      {"precio_total_envio", 80},
                                                      {"monto_cobrar", 100},
                                                      {"moneda", "USD"},
                                                      {"tiene_remesa", true},
                                                      {"cantidad_remesa", 25.5}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        QVERIFY(p.page);
        EditarOrdenScreen *page = p.page;
        QVERIFY(Ui::showsText(page, QStringLiteral("Editar Orden #") + row.value("numero_orden").toString()));
        OrdenFormEstado *e = page->estado();
        // The order still says "Ana", and a sender with that very name exists. Getting the id of
        // "Ana Nueva" back proves that the id was tried before the name.
        QCOMPARE(e->emisorSeleccionado->value("id").toString(), ana);
        QCOMPARE(e->destinatarioSeleccionado->value("nombre").toString(), QStringLiteral("Luis"));
        // A courier's name in the order switches automatic assignment off and fills the hand
        // choice. State and drop-down are compared separately, since a list showing Rosa does not
        // prove that the state would save her.
        QVERIFY(!e->asignacionAutomatica);
        QCOMPARE(e->repartidorManual, std::optional<QString>(QStringLiteral("Rosa")));
        QCOMPARE(page->seccionRepartidor()->lista()->currentText(), QStringLiteral("Rosa"));
        QCOMPARE(page->findChild<QPlainTextEdit *>(QStringLiteral("campoNotas"))->toPlainText(),
                 QStringLiteral("Frágil"));
        QCOMPARE(page->seccionBultos()->peso()->text(), QStringLiteral("0.0"));
        QCOMPARE(page->seccionBultos()->largo()->text(), QStringLiteral("12.0"));
        QCOMPARE(page->seccionBultos()->ancho()->text(), QString());
        QVERIFY(Ui::showsText(page, QStringLiteral("4 bultos")));
        QCOMPARE(page->seccionPago()->precio()->text(), QStringLiteral("80.0"));
        QCOMPARE(page->seccionPago()->monto()->text(), QStringLiteral("100.0"));
        QVERIFY(page->seccionPago()->usd()->isChecked());
        QVERIFY(page->seccionPago()->usdCobro()->isChecked());
        QCOMPARE(page->seccionRemesa()->cantidad()->text(), QStringLiteral("25.5"));
        // The edit page's own texts.
        for (const QString &t : {QStringLiteral("Fecha de Entrega Estimada"), QStringLiteral("Estado de la Orden"),
                                 QStringLiteral("Asignación de Repartidor"), QStringLiteral("Requiere Pago"),
                                 QStringLiteral("Incluir Remesa"), QStringLiteral("Moneda")})
            QVERIFY2(Ui::showsText(page, t), qPrintable(t));
        QCOMPARE(page->seccionPago()->insignia()->text(), QStringLiteral("OBLIGATORIO"));
        // Pictures are kept only when the variable names a directory that exists or can be made.
        // The second one grabs the scroll area's inner widget instead of the window, so it shows
        // the whole form, including what is scrolled out of view.
        const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir)) {
            QVERIFY(waitForLayout());
            p.app->window()->grab().save(QDir(dir).filePath(QStringLiteral("editar_orden.png")));
            page->findChild<QScrollArea *>(QStringLiteral("formularioOrden"))
                ->widget()
                ->grab()
                .save(QDir(dir).filePath(QStringLiteral("editar_orden_formulario.png")));
        }
    }

    // The price and amount fields from the stored order.
    void camposDePrecio_data() {
        QTest::addColumn<bool>("requierePago");
        QTest::addColumn<QVariant>("precio");
        QTest::addColumn<QVariant>("monto");
        QTest::addColumn<QString>("precioCampo");
        QTest::addColumn<QString>("montoCampo");
        // An invalid QVariant, which orden() turns into a JSON null and the database stores as
        // NULL. It is not the same as QVariant(0): a missing price falls back to the amount, while
        // a price of 0 does not.
        const QVariant nulo;
        QTest::newRow("payment, both") << true << QVariant(80) << QVariant(100) << "80.0"
                                       << "100.0";
        // Zero shows as an empty field. With no price and an amount of 0 there is nothing to fall
        // back on either, so both texts are empty.
        QTest::newRow("no payment, amount 0") << false << nulo << QVariant(0) << ""
                                              << "";
        // Compare this with the next row. A stored price of 0 beside an amount of 50 leaves the
        // price empty, but a missing price beside an amount of 30 shows "30.0" in both places.
        QTest::newRow("payment, price 0") << true << QVariant(0) << QVariant(50) << ""
                                          << "50.0";
        QTest::newRow("payment, no price: the amount") << true << nulo << QVariant(30) << "30.0"
                                                       << "30.0";
        // Without payment nothing is collected, so the amount text is empty. The stored 45.5 is
        // still the only figure the order has and is shown as its price.
        QTest::newRow("no payment, no price: the amount as price") << false << nulo << QVariant(45.5) << "45.5"
                                                                   << "";
        // A stored price is what was charged: shown as stored, not the amount that is not collected.
        QTest::newRow("no payment: the stored price") << false << QVariant(45) << QVariant(45.5) << "45.0"
                                                      << "";
    }
    void camposDePrecio() {
        QFETCH(bool, requierePago);
        QFETCH(QVariant, precio);
        QFETCH(QVariant, monto);
        QFETCH(QString, precioCampo);
        QFETCH(QString, montoCampo);
        const Empresa em = empresa();
        // No sender called Ana is stored for this company. The page has to open and show its
        // figures even when the order's sender matches nobody.
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"},
                                                      {"requiere_pago", requierePago},
                                                      {"precio_total_envio", precio},
                                                      {"monto_cobrar", monto}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        QCOMPARE(p.page->seccionPago()->precio()->text(), precioCampo);
        QCOMPARE(p.page->estado()->montoCobrar, montoCampo);
    }

    // The sender: by id, else by exact name; another case or another company's namesake is no choice.
    void emisorPorIdONombre_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("elegido");
        QTest::newRow("id gone, name matches") << "id perdido" << true;
        QTest::newRow("no id, other case") << "mayusculas" << false;
        QTest::newRow("namesake of another company") << "otra empresa" << false;
    }
    void emisorPorIdONombre() {
        QFETCH(QString, caso);
        QFETCH(bool, elegido);
        const Empresa em = empresa();
        // The other company exists in all three rows, but only the namesake case puts a sender
        // into it.
        const auto otra = backend.createCompany();
        QVariantMap columnas{{"emisor_nombre", "Carla"}};
        if (caso == QLatin1String("id perdido")) {
            // Two senders with the same name and different ids. The order points to the first,
            // which is deleted further down, so only a match by name can find the second.
            const QString borrado = emisor(em.company.id, QStringLiteral("Carla"));
            emisor(em.company.id, QStringLiteral("Carla"));
            columnas.insert("emisor_id", borrado);
            const QJsonObject row = orden(em.company.id, columnas);
            // The stored reference is cleared and its sender deleted after row was read. The page
            // therefore receives an order that still carries the deleted id, while the database no
            // longer does.
            backend.exec(QStringLiteral("update ordenes set emisor_id = null where id = ?::uuid"),
                         {row.value("id").toString()});
            backend.exec(QStringLiteral("delete from emisores where id = ?::uuid"), {borrado});
            QVERIFY(signInClient(em.admin.email, em.admin.password));
            Pagina p = abrir(row);
            QCOMPARE(OrdenFormEstado::elegido(p.page->estado()->emisorSeleccionado), elegido);
            return;
        }
        // Each remaining case has exactly one near match: CARLA in the same company, or Carla in
        // another one. If either were accepted, a sender would be chosen and the check below would
        // fail.
        if (caso == QLatin1String("mayusculas"))
            emisor(em.company.id, QStringLiteral("CARLA"));
        else
            emisor(otra.id, QStringLiteral("Carla"));
        const QJsonObject row = orden(em.company.id, columnas);
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        QCOMPARE(OrdenFormEstado::elegido(p.page->estado()->emisorSeleccionado), elegido);
        // The missing choice must also block the save. The sender's name in the stored order is
        // not enough to pass, even though the page was opened with it.
        guardar(p);
        QTRY_COMPARE(dicho(p), QStringLiteral("Debe seleccionar un emisor"));
    }

    // The state list per kind and branch switch, and what a stored state the list lacks turns into.
    void estados_data() {
        QTest::addColumn<bool>("recogida");
        QTest::addColumn<bool>("sucursal");
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QStringList>("ofrecidos");
        QTest::addColumn<QString>("mostrado");
        // The lists are compared as a whole, so the order of the states matters as well as their
        // presence. The branch-pickup list is the shipment list with LISTO PARA RECOGER put in
        // before ENTREGADO.
        const QStringList seis{"POR ENVIAR", "EN TRANSITO", "EN REPARTO", "ENTREGADO", "CANCELADA", "ATRASADO"};
        const QStringList siete{"POR ENVIAR", "EN TRANSITO", "EN REPARTO", "LISTO PARA RECOGER",
                                "ENTREGADO",  "CANCELADA",   "ATRASADO"};
        const QStringList recogida{"POR RECOGER", "EN CAMINO", "RECOGIDO"};
        QTest::newRow("shipment") << false << false << "EN TRANSITO" << seis << "EN TRANSITO";
        QTest::newRow("shipment, branch pickup")
            << false << true << "LISTO PARA RECOGER" << siete << "LISTO PARA RECOGER";
        // A stored state that the list lacks is replaced, not added. LISTO PARA RECOGER without a
        // branch becomes EN REPARTO, the state before it in the longer list; in the two mixed-up
        // rows below, a state of the other order kind falls back to the first entry of its own
        // list.
        QTest::newRow("shipment ready without branch")
            << false << false << "LISTO PARA RECOGER" << seis << "EN REPARTO";
        QTest::newRow("shipment with a pickup state") << false << false << "POR RECOGER" << seis << "POR ENVIAR";
        QTest::newRow("pickup") << true << false << "EN CAMINO" << recogida << "EN CAMINO";
        QTest::newRow("pickup with a shipment state") << true << false << "ENTREGADO" << recogida << "POR RECOGER";
    }
    void estados() {
        QFETCH(bool, recogida);
        QFETCH(bool, sucursal);
        QFETCH(QString, guardado);
        QFETCH(QStringList, ofrecidos);
        QFETCH(QString, mostrado);
        const Empresa em = empresa();
        QVariantMap columnas{{"emisor_nombre", "Ana"}, {"estado", guardado}};
        if (recogida)
            columnas.insert("tipo_orden", "RECOGIDA");
        if (sucursal) {
            // The branch has to exist before the order, because the order stores its id. Rows
            // without branch pickup leave both columns to their defaults.
            const QString s = insertar(QStringLiteral("insert into sucursales (tenant_id, nombre, es_principal) values "
                                                      "(?::uuid, 'Centro', true) returning id::text"),
                                       {em.company.id});
            columnas.insert("recoger_en_sucursal", true);
            columnas.insert("sucursal_id", s);
        }
        const QJsonObject row = orden(em.company.id, columnas);
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        QComboBox *lista = p.page->seccionEstado()->lista();
        // The entries are collected in display order, so a failed comparison shows the list as the
        // user would see it.
        QStringList vistos;
        for (int i = 0; i < lista->count(); ++i)
            vistos << lista->itemText(i);
        QCOMPARE(vistos, ofrecidos);
        QCOMPARE(lista->currentText(), mostrado);
        // The drop-down and the state behind the form must agree. If only the list showed the
        // replacement state, the save could still write the old one.
        QCOMPARE(p.page->estado()->estado, mostrado);
        QVERIFY(Ui::showsText(p.page, recogida ? QStringLiteral("Estado de la Recogida")
                                               : QStringLiteral("Estado de la Orden")));
    }

    // Branch pickup off while "LISTO PARA RECOGER": the state becomes "EN REPARTO", the branch is dropped, and
    // that is what is saved.
    void sucursalApagadaListoParaRecoger() {
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        const QString s = insertar(QStringLiteral("insert into sucursales (tenant_id, nombre, es_principal) values "
                                                  "(?::uuid, 'Centro', true) returning id::text"),
                                   {em.company.id});
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"},
                                                      {"destinatario_nombre", "Luis"},
                                                      {"estado", "LISTO PARA RECOGER"},
                                                      {"recoger_en_sucursal", true},
                                                      {"sucursal_id", s},
                                                      {"precio_total_envio", 30},
                                                      {"monto_cobrar", 30}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        // The suffix comes from es_principal. Seeing it also shows that the branches were loaded
        // and the stored one was found before the switch is touched.
        QCOMPARE(p.page->seccionSucursal()->lista()->currentText(), QStringLiteral("Centro (Principal)"));
        // One press on the switch has to change three things together: the state moves to EN
        // REPARTO, the branch id is emptied, and the list shrinks from seven entries to six.
        tocar(p.page->seccionSucursal()->fila()->interruptor());
        QCOMPARE(p.page->estado()->estado, QStringLiteral("EN REPARTO"));
        QVERIFY(!p.page->estado()->sucursalId);
        QCOMPARE(p.page->seccionEstado()->lista()->count(), 6);
        guardar(p);
        QCOMPARE(p.resultado->value(), QVariant(true));
        const QJsonObject o = fila(row.value("id").toString());
        QCOMPARE(o.value("estado").toString(), QStringLiteral("EN REPARTO"));
        QCOMPARE(o.value("recoger_en_sucursal").toBool(), false);
        // The branch must be stored as NULL and not merely as an empty text. An order that kept
        // its branch id with the switch off would contradict itself.
        QVERIFY(o.value("sucursal_id").isNull());
        // The page is given no new description, so a save must leave that column as it was.
        QCOMPARE(o.value("descripcion"), row.value("descripcion"));
    }

    // A save that reaches no row (the order gone, or the user moved to another company) is no success.
    void guardadoSinFila_data() {
        QTest::addColumn<bool>("borrada");
        QTest::newRow("order deleted meanwhile") << true;
        QTest::newRow("row rules of another company") << false;
    }
    void guardadoSinFila() {
        QFETCH(bool, borrada);
        const Empresa em = empresa();
        // Needed for the second row only, where the administrator is moved into this company.
        const auto otra = backend.createCompany();
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"},
                                                      {"destinatario_nombre", "Luis"},
                                                      {"precio_total_envio", 30},
                                                      {"monto_cobrar", 30}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        // Confirms that the customers were found before things change underneath. Otherwise a
        // refusal for a missing sender could be taken for the one under test.
        QVERIFY(OrdenFormEstado::elegido(p.page->estado()->emisorSeleccionado));
        // Both changes come after the page has loaded, so nothing in the form gives them away. In
        // the first row the order is gone; in the second it still exists, but the signed-in user
        // now belongs to another company and the backend's row rules keep the write from reaching
        // it.
        if (borrada)
            QVERIFY(
                backend.exec(QStringLiteral("delete from ordenes where id = ?::uuid"), {row.value("id").toString()}));
        else
            QVERIFY(backend.exec(QStringLiteral("update usuarios set tenant_id = ?::uuid where id = ?::uuid"),
                                 {otra.id, em.admin.usuarioId}));
        // The new weight doubles as a marker. The stored order has none, so a 3 in the database
        // would show that the write got through after all.
        escribir(p.page->seccionBultos()->peso(), QStringLiteral("3"));
        guardar(p);
        // Only the beginning is compared, because what follows the colon depends on the cause.
        QTRY_VERIFY2(dicho(p).startsWith(QStringLiteral("Error al actualizar orden: ")), qPrintable(dicho(p)));
        QVERIFY(!p.resultado->has_value());
        // The button has to come back after the failure, or the user could neither try again nor
        // save anything else from this page.
        QVERIFY(p.page->botonGuardar()->isEnabled());
        if (!borrada)
            QVERIFY(fila(row.value("id").toString()).value("peso").isNull());
    }

    // The courier notice: one for a new courier, none when unchanged, none again while an unread one exists.
    void avisoAlRepartidor() {
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        const auto a = repartidor(em.company, QStringLiteral("Alba"));
        const auto b = repartidor(em.company, QStringLiteral("Beto"));
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"},
                                                      {"destinatario_nombre", "Luis"},
                                                      {"repartidor_nombre", "Alba"},
                                                      {"precio_total_envio", 30},
                                                      {"monto_cobrar", 30}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        {
            // Unchanged courier: saved, no notice.
            Pagina p = abrir(row);
            // Messages shown so far are counted, and only later ones are searched. The success
            // text is looked for with a retry because the page has already been left when
            // guardar() returns.
            const qsizetype antes = Ui::snacksShown().size();
            guardar(p);
            QCOMPARE(p.resultado->value(), QVariant(true));
            QTRY_VERIFY2(Ui::snacksShown().mid(antes).contains(EditarOrdenScreen::MensajeExito),
                         qPrintable(Ui::snacksShown().mid(antes).join(QLatin1String(" | "))));
            QVERIFY(avisos(a.usuarioId).isEmpty());
        }
        // Both rounds open the page from the same row object, read before the first save and still
        // naming Alba. Nobody marks Beto's notice as read in between, so the second round must
        // again find exactly one.
        for (int vez = 0; vez < 2; ++vez) {
            // Another courier: one notice; the same change again while it is unread: none more.
            Pagina p = abrir(row);
            QVERIFY(elegirEnLista(p.page->seccionRepartidor()->lista(), QStringLiteral("Beto")));
            guardar(p);
            QCOMPARE(p.resultado->value(), QVariant(true));
            const auto filas = avisos(b.usuarioId);
            QCOMPARE(filas.size(), 1);
            QCOMPARE(filas.first().value("mensaje").toString(),
                     QStringLiteral("Nueva orden asignada: Orden #") + row.value("numero_orden").toString());
            QCOMPARE(filas.first().value("tipo").toString(), QStringLiteral("nueva_orden"));
        }
        QCOMPARE(fila(row.value("id").toString()).value("repartidor_nombre").toString(), QStringLiteral("Beto"));
        // Alba is the courier who loses the order, and she gets no notice in any of the three
        // saves.
        QVERIFY(avisos(a.usuarioId).isEmpty());
    }

    // Automatic choice on the edit page: a comma part must equal the province; nobody serving it names nobody.
    void repartidorAutomatico() {
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        // Rita's entry splits at the comma into "La Habana" and "Matanzas". The recipient's
        // "Habana" is contained in the first part but equals neither, so she must not be picked.
        // Omar has no provinces at all and is no fallback.
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Habana"));
        repartidor(em.company, QStringLiteral("Rita"), QStringLiteral("\"La Habana, Matanzas\""));
        repartidor(em.company, QStringLiteral("Omar"), QStringLiteral("null"));
        // "Sin asignar" is a text in the courier column, not a courier's name. The page reads it
        // as automatic assignment, as the check after opening shows.
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"},
                                                      {"destinatario_nombre", "Luis"},
                                                      {"repartidor_nombre", "Sin asignar"},
                                                      {"precio_total_envio", 30},
                                                      {"monto_cobrar", 30}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        QVERIFY(p.page->estado()->asignacionAutomatica);
        QVERIFY(Ui::showsText(p.page, QStringLiteral("Provincia: Habana")));
        guardar(p);
        QCOMPARE(p.resultado->value(), QVariant(true));
        // When nobody serves the province, the column becomes NULL. The save still succeeds, and
        // the text the order started with does not stay behind.
        QVERIFY(fila(row.value("id").toString()).value("repartidor_nombre").isNull());
    }

    // An order that names a courier the company no longer has: the hand choice, empty, must be made.
    void repartidorDesconocido() {
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        repartidor(em.company, QStringLiteral("Rosa"));
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"},
                                                      {"destinatario_nombre", "Luis"},
                                                      {"repartidor_nombre", "Pedro"},
                                                      {"precio_total_envio", 30}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        QVERIFY(!p.page->estado()->asignacionAutomatica);
        // An index of -1 means that no entry is current. Showing the first courier instead would
        // make the order look assigned to Rosa, and a save could then reassign it without anyone
        // having chosen her.
        QCOMPARE(p.page->seccionRepartidor()->lista()->currentIndex(), -1);
        guardar(p);
        QTRY_COMPARE(dicho(p), QStringLiteral("Debe seleccionar un repartidor"));
    }

    // Opening the page changes no charge: an order stored at 80 CUP (today's settings would make it 20 USD) opens
    // with 80 CUP and keeps it through a save of anything else, the amount to collect included; a change of what
    // the price is made of prices it again from today's settings, and undoing that change brings the stored
    // price back. An order without a stored price is priced from today's settings as it opens.
    void precioMostradoEsElGuardado_data() {
        QTest::addColumn<bool>("conPrecio");
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QString>("precioAlAbrir");
        QTest::addColumn<QString>("monedaAlAbrir");
        QTest::addColumn<double>("precio");
        QTest::addColumn<QString>("moneda");
        // The figures follow from a price of 2 per pound. The order weighs 10, so today's
        // calculation gives 20.00 USD, and a weight of 12 gives 24.00 USD. The stored 80 CUP
        // matches neither, which makes it clear which source a shown price came from. The format
        // differs too: stored prices read "80.0", calculated ones "20.00".
        QTest::newRow("notes only") << true << "notas"
                                    << "80.0"
                                    << "CUP" << 80.0 << "CUP";
        QTest::newRow("payment turned on") << true << "pago"
                                           << "80.0"
                                           << "CUP" << 80.0 << "CUP";
        QTest::newRow("weight changed") << true << "peso"
                                        << "80.0"
                                        << "CUP" << 24.0 << "USD";
        QTest::newRow("weight changed and back") << true << "peso y vuelta"
                                                 << "80.0"
                                                 << "CUP" << 80.0 << "CUP";
        QTest::newRow("no stored price") << false << "notas"
                                         << "20.00"
                                         << "USD" << 20.0 << "USD";
    }
    void precioMostradoEsElGuardado() {
        QFETCH(bool, conPrecio);
        QFETCH(QString, cambio);
        QFETCH(QString, precioAlAbrir);
        QFETCH(QString, monedaAlAbrir);
        QFETCH(double, precio);
        QFETCH(QString, moneda);
        const Empresa em =
            empresa({.settingsColumns = {{"calculo_automatico_por_libras", true}, {"precio_por_libra", 2}}});
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        QVariantMap columnas{{"emisor_nombre", "Ana"},
                             {"destinatario_nombre", "Luis"},
                             {"peso", 10},
                             {"requiere_pago", false},
                             {"monto_cobrar", 80},
                             {"moneda", "CUP"},
                             {"precio_total_envio", 80},
                             {"moneda_precio_total_envio", "CUP"}};
        // Without a stored price the order still has its 80 CUP to collect. The calculation from
        // the settings must win over that amount here, whereas an order in a company without
        // automatic pricing shows the amount as its price.
        if (!conPrecio) {
            columnas.remove("precio_total_envio");
            columnas.remove("moneda_precio_total_envio");
        }
        const QJsonObject row = orden(em.company.id, columnas);
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        QCOMPARE(p.page->seccionPago()->precio()->text(), precioAlAbrir);
        QCOMPARE(p.page->estado()->monedaPrecio, monedaAlAbrir);
        QCOMPARE(p.page->seccionPago()->usd()->isChecked(), monedaAlAbrir == "USD");
        if (cambio == "peso" || cambio == "peso y vuelta") {
            // Twelve pounds at 2 give 24.00, and the currency moves to dollars along with the
            // figure. A recalculated number left in the old currency would be 24 CUP.
            escribir(p.page->seccionBultos()->peso(), QStringLiteral("12"));
            QCOMPARE(p.page->seccionPago()->precio()->text(), QStringLiteral("24.00"));
            QVERIFY(p.page->seccionPago()->usd()->isChecked());
            if (cambio == "peso y vuelta") {
                // Back at the stored weight the page must show the stored 80 CUP again and not the
                // 20.00 USD that the settings would give for 10 pounds.
                escribir(p.page->seccionBultos()->peso(), QStringLiteral("10"));
                QCOMPARE(p.page->seccionPago()->precio()->text(), precioAlAbrir);
                QVERIFY(p.page->seccionPago()->cup()->isChecked());
            }
        } else if (cambio == "pago") {
            // Switching payment on copies the price into the amount to collect. The currency must
            // come across with it, so the peso option has to be checked for this peso price.
            tocar(p.page->seccionPago()->fila()->interruptor());
            QTRY_COMPARE(p.page->seccionPago()->monto()->text(), precioAlAbrir);
            QCOMPARE(p.page->seccionPago()->cupCobro()->isChecked(), moneda == "CUP");
        } else {
            QTest::keyClicks(p.page->findChild<QPlainTextEdit *>(QStringLiteral("campoNotas")), QStringLiteral("ok"));
        }
        guardar(p);
        QCOMPARE(p.resultado->value(), QVariant(true));
        const QJsonObject o = fila(row.value("id").toString());
        QCOMPARE(o.value("precio_total_envio").toDouble(), precio);
        // The amount follows the price even where payment is off. With the weight changed, the
        // stored 80 becomes 24 in both columns.
        QCOMPARE(o.value("monto_cobrar").toDouble(), precio);
        QCOMPARE(o.value("requiere_pago").toBool(), cambio == "pago");
        QCOMPARE(o.value("moneda_precio_total_envio").toString(), moneda);
        // The amount to collect is the price, in the price's currency: a peso figure is never stored beside a
        // dollar price (the price copied by turning payment on was pesos, the order's collection currency).
        QCOMPARE(o.value("moneda").toString(), moneda);
    }

    // The form is busy from its first frame until the order's re-read, the lists and the settings are in, so
    // nothing typed before them is overwritten by them.
    void ocupadoHastaTenerSusValores() {
        const Empresa em =
            empresa({.settingsColumns = {{"calculo_automatico_por_libras", true}, {"precio_por_libra", 2}}});
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"},
                                                      {"destinatario_nombre", "Luis"},
                                                      {"peso", 10},
                                                      {"notas", "Frágil"},
                                                      {"precio_total_envio", 80},
                                                      {"monto_cobrar", 80}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        // The steps of abrir() are repeated by hand, because that helper returns only once the
        // form is free, and the time before that is what is looked at here.
        AppHarness app;
        app.start(new QWidget);
        auto *page = qobject_cast<EditarOrdenScreen *>(
            PageRegistry::createForOrden(OrdenPageId::EditarOrdenScreen, Orden::fromJson(row)));
        QVERIFY(page);
        // The spies are connected before the push for the same reason as in abrir(). Their counts
        // are also compared at the end, so a signal missed at the start would be taken for a load
        // that never happened.
        QSignalSpy cargados(page, &EditarOrdenScreen::datosCargados);
        QSignalSpy config(page, &EditarOrdenScreen::configuracionCargada);
        auto resultado = std::make_shared<std::optional<QVariant>>();
        esperarPush(app.navigator(), new SharedLayout(page, QStringLiteral("ordenes")), resultado);
        // The waiting layer is looked up by object name. It exists from the moment the page is
        // built, so a null pointer here means it is missing and not that it is late.
        auto *espera = page->findChild<QWidget *>(QStringLiteral("esperaFormulario"));
        QVERIFY(espera);
        // Before anything came back.
        QVERIFY(page->estado()->cargando);
        QVERIFY(!page->botonGuardar()->isEnabled());
        QTRY_VERIFY(espera->isVisible());
        // Either answer may come first, since the order's data and the settings arrive
        // independently. When only one is in, the form must stay busy; when both came within the
        // same wait, that middle state cannot be seen and its check is skipped.
        QTRY_VERIFY_WITH_TIMEOUT(!cargados.isEmpty() || !config.isEmpty(), kEsperaLarga);
        // One of the two is in: still busy until the other one is.
        if (cargados.isEmpty() || config.isEmpty())
            QVERIFY(page->estado()->cargando);
        QTRY_VERIFY_WITH_TIMEOUT(!page->estado()->cargando, kEsperaLarga);
        // One signal of each kind. A second load after the form was released could replace what
        // the user had typed by then.
        QCOMPARE(cargados.size(), 1);
        QCOMPARE(config.size(), 1);
        QVERIFY(page->botonGuardar()->isEnabled());
        QVERIFY(!espera->isVisible());
        QCOMPARE(page->findChild<QPlainTextEdit *>(QStringLiteral("campoNotas"))->toPlainText(),
                 QStringLiteral("Frágil"));
        // The stored price, not today's figure for the same weight.
        QCOMPARE(page->seccionPago()->precio()->text(), QStringLiteral("80.0"));
    }

    // The page's lists are read past the 1,000 rows one read answers: the 1,001st sender, recipient and courier
    // are there, each once.
    void listasDeMasDeMilFilas() {
        const Empresa em = empresa();
        llenarMasDeMil(em.company.id);
        // The order names number 1001 for the sender, the recipient and the courier, so opening it
        // already depends on lists that go beyond 1,000 rows.
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Cliente 1001"},
                                                      {"destinatario_nombre", "Cliente 1001"},
                                                      {"repartidor_nombre", "Repartidor 1001"},
                                                      {"precio_total_envio", 30}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        OrdenFormEstado *e = p.page->estado();
        QCOMPARE(e->emisorSeleccionado->value("nombre").toString(), QStringLiteral("Cliente 1001"));
        QCOMPARE(e->destinatarioSeleccionado->value("nombre").toString(), QStringLiteral("Cliente 1001"));
        QCOMPARE(e->repartidorManual, std::optional<QString>(QStringLiteral("Repartidor 1001")));
        // The size alone could be right by accident: if two reads overlapped by one row, one
        // customer would appear twice and another not at all. Counting distinct ids below rules
        // that out for the senders.
        QCOMPARE(e->emisores.size(), 1001);
        QCOMPARE(e->destinatarios.size(), 1001);
        QCOMPARE(e->repartidores.size(), 1001);
        QSet<QString> ids;
        for (const QJsonObject &f : e->emisores)
            ids.insert(f.value("id").toString());
        QCOMPARE(ids.size(), 1001);
    }

    // The wheel over a drop-down scrolls the form past it unless the drop-down has the focus: scrolling the page
    // must not reassign the courier or the state, and the save keeps them.
    void ruedaSobreListas_data() {
        QTest::addColumn<QString>("lista");
        QTest::addColumn<bool>("conFoco");
        QTest::newRow("courier, scrolling past") << "repartidor" << false;
        QTest::newRow("state, scrolling past") << "estado" << false;
        QTest::newRow("courier with the focus") << "repartidor" << true;
    }
    void ruedaSobreListas() {
        QFETCH(QString, lista);
        QFETCH(bool, conFoco);
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        repartidor(em.company, QStringLiteral("Carlos"));
        repartidor(em.company, QStringLiteral("Rosa"));
        repartidor(em.company, QStringLiteral("Teo"));
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"},
                                                      {"destinatario_nombre", "Luis"},
                                                      {"repartidor_nombre", "Rosa"},
                                                      {"estado", "EN TRANSITO"},
                                                      {"precio_total_envio", 30},
                                                      {"monto_cobrar", 30}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        // A window of 700 px keeps the form taller than its visible part. Without a scroll range
        // the wheel would have nothing to move.
        p.app->window()->resize(1280, 700);
        p.app->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.app->window(), kEsperaLarga));
        auto *scroll = p.page->findChild<QScrollArea *>(QStringLiteral("formularioOrden"));
        QComboBox *combo =
            lista == QLatin1String("estado") ? p.page->seccionEstado()->lista() : p.page->seccionRepartidor()->lista();
        // A passing wheel never gives a drop-down the focus (the toolkit's default would, and then turn it).
        QCOMPARE(combo->focusPolicy(), Qt::StrongFocus);
        // The vertical margin of 200 px keeps the drop-down away from the edge of the visible area
        // where the range allows it, instead of just barely inside it.
        scroll->ensureWidgetVisible(combo, 0, 200);
        QVERIFY(waitForLayout());
        QScrollBar *barra = scroll->verticalScrollBar();
        // The bar must have room left below. At its end a downward turn would change nothing, and
        // the scroll check would fail without saying anything about the drop-down.
        QVERIFY(barra->value() < barra->maximum());
        // Every courier is in the list before the wheel, so a turn always has a next one to reach.
        QTRY_VERIFY(combo->count() >= 3);
        if (conFoco) {
            p.app->window()->activateWindow();
            // The focus is set by hand because StrongFocus takes it from a click or the Tab key
            // but not from the wheel.
            combo->setFocus(Qt::MouseFocusReason);
            QTRY_VERIFY(combo->hasFocus());
        }
        const int antes = barra->value();
        const QString elegido = combo->currentText();
        const QPoint centro = combo->rect().center();
        // Passing wheels turn down the page; a focused list comes in no fixed order, so it turns towards a neighbour
        // it has.
        const int vuelta = conFoco && combo->currentIndex() + 1 >= combo->count() ? 120 : -120;
        // One notch of a usual wheel is 120 units of angle delta, and a negative value turns
        // downwards, towards the next entry. With three couriers and the last one current, index 2
        // + 1 reaches the count of 3, so the turn goes up instead; a downward one could not change
        // the choice.
        QWheelEvent rueda(centro, combo->mapToGlobal(centro), QPoint(), QPoint(0, vuelta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Sent to the drop-down itself. If it ignores the event, QApplication passes it up through
        // the parents until the scroll area takes it, which is how the form comes to scroll.
        QApplication::sendEvent(combo, &rueda);
        QTest::qWait(20);
        if (conFoco) {
            QVERIFY2(combo->currentText() != elegido, qPrintable(QStringLiteral("%1 of %2 items, focus %3")
                                                                     .arg(combo->currentIndex())
                                                                     .arg(combo->count())
                                                                     .arg(combo->hasFocus())));
            // A focused list uses the wheel up, so the form must stand still. The two rows without
            // focus expect the opposite on both counts.
            QCOMPARE(barra->value(), antes);
            return;
        }
        QVERIFY2(barra->value() > antes, qPrintable(QStringLiteral("%1 -> %2").arg(antes).arg(barra->value())));
        QCOMPARE(combo->currentText(), elegido);
        // The row is saved as well, because a changed courier or state could sit in the form's
        // state without showing in the drop-down.
        guardar(p);
        QCOMPARE(p.resultado->value(), QVariant(true));
        const QJsonObject o = fila(row.value("id").toString());
        QCOMPARE(o.value("repartidor_nombre").toString(), QStringLiteral("Rosa"));
        QCOMPARE(o.value("estado").toString(), QStringLiteral("EN TRANSITO"));
    }

    // A new courier hears of the order even when the user leaves the page while the save runs.
    void avisoAunqueSeDejeLaPagina() {
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        repartidor(em.company, QStringLiteral("Alba"));
        const auto b = repartidor(em.company, QStringLiteral("Beto"));
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"},
                                                      {"destinatario_nombre", "Luis"},
                                                      {"repartidor_nombre", "Alba"},
                                                      {"precio_total_envio", 30},
                                                      {"monto_cobrar", 30}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        QVERIFY(elegirEnLista(p.page->seccionRepartidor()->lista(), QStringLiteral("Beto")));
        // The button is pressed directly instead of through guardar(), which would wait for the
        // save to end. The page has to be destroyed while the write is still running.
        tocar(p.page->botonGuardar());
        // The update is on its way; the page goes before its answer.
        QPointer<EditarOrdenScreen> page = p.page;
        // Destroys the harness and the page with it, which the guarded pointer confirms. The
        // result object outlives this because the coroutine holds its own share of it.
        p.app.reset();
        QVERIFY(!page);
        // The notice is written after the update has been answered, so its arrival shows that this
        // work does not depend on the page object. It comes asynchronously and is therefore polled
        // for.
        QTRY_COMPARE_WITH_TIMEOUT(avisos(b.usuarioId).size(), 1, kEsperaLarga);
        QCOMPARE(fila(row.value("id").toString()).value("repartidor_nombre").toString(), QStringLiteral("Beto"));
    }

    // A quick-create dialog waits for its insert: neither "Cancelar" nor Escape closes it meanwhile, and the
    // stored row is chosen on the page.
    void dialogoEsperaSuInsercion_data() {
        QTest::addColumn<bool>("destinatario");
        QTest::newRow("sender") << false;
        QTest::newRow("recipient") << true;
    }
    void dialogoEsperaSuInsercion() {
        // Hides the helper of the same name inside this function: destinatario is the data column
        // here, not the method that inserts a recipient.
        QFETCH(bool, destinatario);
        // A country of this test's own, so the recipient dialog has a province and a municipality to offer.
        const QString pais = QStringLiteral("Tierra ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        // Country, province and municipality are inserted in that order, because each needs the id
        // of the one before. The random part of the name keeps this country apart from others in
        // the shared database, so its lists hold just these entries.
        const QString paisId =
            insertar(QStringLiteral("insert into paises (codigo, nombre) values ('ZZ', ?) returning id::text"), {pais});
        const QString provinciaId = insertar(
            QStringLiteral("insert into provincias (pais_id, nombre) values (?::uuid, 'Granma') returning id::text"),
            {paisId});
        QVERIFY(backend.exec(QStringLiteral("insert into municipios (provincia_id, nombre) values (?::uuid, 'Bayamo')"),
                             {provinciaId}));
        // The company refers to its operating country by name, so the text has to be exactly the
        // one inserted above. Otherwise the dialog would find no province to offer.
        const Empresa em = empresa({.tenantColumns = {{"pais_operacion", pais}}});
        emisor(em.company.id, QStringLiteral("Ana"));
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"}, {"precio_total_envio", 30}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        // A guarded pointer, since the dialog may be deleted once it closes. The wait further down
        // accepts both a deleted and a hidden dialog.
        QPointer<QDialog> d;
        QAbstractButton *crear = nullptr;
        if (destinatario) {
            tocar(p.page->seccionDestinatario()->selector()->agregar());
            QTRY_VERIFY(abierto<DialogoCrearDestinatario>());
            auto *dd = abierto<DialogoCrearDestinatario>();
            QTest::keyClicks(dd->nombre(), QStringLiteral("Nora"));
            QTest::keyClicks(dd->telefono(), QStringLiteral("52345678"));
            // The provinces are read from the backend after the dialog opens, and the
            // municipalities have to be waited for again once a province is chosen. Picking an
            // entry too early would find an empty list.
            QTRY_VERIFY_WITH_TIMEOUT(dd->provincia()->findText(QStringLiteral("Granma")) >= 0, kEsperaLarga);
            QVERIFY(elegirEnLista(dd->provincia(), QStringLiteral("Granma")));
            QTRY_VERIFY_WITH_TIMEOUT(dd->municipio()->count() > 0, kEsperaLarga);
            QVERIFY(elegirEnLista(dd->municipio(), dd->municipio()->itemText(0)));
            d = dd;
            crear = dd->crear();
        } else {
            // The order opens with Ana already chosen as its sender. That choice has to be dropped
            // first to get back to the search with its button for adding a sender.
            tocar(p.page->findChild<QAbstractButton *>(QStringLiteral("emisorQuitar")));
            tocar(p.page->seccionEmisor()->selector()->agregar());
            QTRY_VERIFY(abierto<DialogoCrearEmisor>());
            auto *de = abierto<DialogoCrearEmisor>();
            QTest::keyClicks(de->nombre(), QStringLiteral("Nora"));
            d = de;
            crear = de->crear();
        }
        QVERIFY(crear->isEnabled());
        // From here until the dialog closes the insert is running, and the checks below must not
        // wait for anything. Letting the event loop run could deliver the answer and close the
        // dialog before Escape has been tried.
        tocar(crear);
        // The insert is on its way.
        auto *cancelar = d->findChild<QPushButton *>(QStringLiteral("cancelarDialogoCrear"));
        QVERIFY(cancelar);
        QVERIFY(!cancelar->isEnabled());
        QTest::keyClick(d, Qt::Key_Escape);
        // Called directly as well, because Escape is just one way of rejecting a dialog. The
        // dialog has to refuse both while its insert is open; closing then would leave a stored
        // customer that the page never chose.
        d->reject();
        QVERIFY(d->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!d || !d->isVisible(), kEsperaLarga);
        OrdenFormEstado *e = p.page->estado();
        // A reference into the live form state and not a copy. The retry below reads it again each
        // time and so sees the choice appear when the page takes over the new row.
        const std::optional<QJsonObject> &elegido = destinatario ? e->destinatarioSeleccionado : e->emisorSeleccionado;
        QTRY_VERIFY(elegido && elegido->value("nombre").toString() == QStringLiteral("Nora"));
        // Exactly one row: neither the key press nor the attempts to close made the dialog insert
        // twice, and the stored customer belongs to this company.
        QCOMPARE(backend
                     .query(QStringLiteral("select count(*) as n from %1 where tenant_id = ?::uuid and nombre = 'Nora'")
                                .arg(destinatario ? "destinatarios" : "emisores"),
                            {em.company.id})
                     .first()
                     .value("n")
                     .toInt(),
                 1);
    }

    // The edit page's refusals with its own texts, and blank payment notes stored as an empty text.
    void validacionesYColumnas() {
        // One page is taken through a chain of refusals. After each, the cause is put right and
        // the next is set up, so the order of the steps matters: a leftover fault from an earlier
        // step would answer in place of the expected one.
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        destinatario(em.company.id, QStringLiteral("Marta"), QStringLiteral("Holguín"), QStringLiteral("Calle 9"));
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"},
                                                      {"destinatario_nombre", "Luis"},
                                                      {"fecha_entrega", QVariant()},
                                                      {"requiere_pago", true},
                                                      {"precio_total_envio", 30},
                                                      {"monto_cobrar", 30},
                                                      {"notas_pago", "x"}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        EditarOrdenScreen *page = p.page;
        guardar(p);
        QTRY_COMPARE(dicho(p), QStringLiteral("Debe seleccionar una fecha de entrega"));
        // The date is set in the form state, and notificar() makes the sections show it. Midnight
        // UTC on 1 July 2026 must read "1/7/2026" on screen and be stored with 2026-07-01 in
        // front, so a shift by the local time zone would show.
        page->estado()->fechaEntrega = QDateTime(QDate(2026, 7, 1), QTime(0, 0), Qt::UTC);
        page->estado()->notificar();
        QVERIFY(Ui::showsText(page, QStringLiteral("1/7/2026")));
        // Another recipient: dropping the choice brings back the search and the whole list.
        tocar(page->findChild<QAbstractButton *>(QStringLiteral("destinatarioQuitar")));
        SelectorCliente *sel = page->seccionDestinatario()->selector();
        QVERIFY(sel->lista()->isVisible());
        QCOMPARE(nombres(sel).size(), 2);
        guardar(p);
        QTRY_COMPARE(dicho(p), QStringLiteral("Debe seleccionar un destinatario"));
        // The lower-case search text matches Marta's address, "Calle 9", and not Luis's "Calle 1".
        // The search therefore covers the address as well as the name and ignores case.
        escribir(sel->busqueda(), QStringLiteral("calle 9"));
        QCOMPARE(nombres(sel), QStringList{"Marta"});
        QVERIFY(elegir(sel, QStringLiteral("Marta")));
        // Choosing an entry clears the search, so dropping the choice later starts from the whole
        // list again.
        QCOMPARE(sel->busqueda()->text(), QString());
        // A text that is no number is refused with the same message as an amount that is not above
        // zero.
        escribir(page->seccionPago()->monto(), QStringLiteral("abc"));
        guardar(p);
        QTRY_COMPARE(dicho(p), QStringLiteral("El monto a cobrar debe ser mayor a 0"));
        // Emptied on purpose. Turning payment off and on later fills the amount from the price,
        // and the check on "30.0" needs the field empty beforehand.
        escribir(page->seccionPago()->monto(), QString());
        tocar(page->seccionRemesa()->fila()->interruptor());
        guardar(p);
        QTRY_COMPARE(dicho(p), QStringLiteral("Por favor ingresa la cantidad de remesa"));
        // An empty quantity and a quantity of zero have messages of their own, so the remittance
        // is tried with both before its switch goes off again.
        escribir(page->seccionRemesa()->cantidad(), QStringLiteral("0"));
        guardar(p);
        QTRY_COMPARE(dicho(p), QStringLiteral("La cantidad de remesa debe ser mayor a 0"));
        tocar(page->seccionRemesa()->fila()->interruptor());
        // Switching payment off and on again fills the empty amount with the price.
        tocar(page->seccionPago()->fila()->interruptor());
        tocar(page->seccionPago()->fila()->interruptor());
        // The stored payment note was "x". Switching payment off cleared it, and switching it on
        // again does not bring it back, while the amount is filled with the price of 30.
        QCOMPARE(page->seccionPago()->monto()->text(), QStringLiteral("30.0"));
        QCOMPARE(page->seccionPago()->notasPago()->toPlainText(), QString());
        escribir(page->seccionPago()->precio(), QString());
        // A missing price is answered with a dialog and not with a message bar. It has to be
        // closed before the form can be used again.
        tocar(page->botonGuardar());
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Campo Obligatorio")));
        QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Campo Obligatorio")), QStringLiteral("Entendido")));
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Campo Obligatorio")));
        escribir(page->seccionPago()->precio(), QStringLiteral("35"));
        guardar(p);
        QCOMPARE(p.resultado->value(), QVariant(true));
        const QJsonObject o = fila(row.value("id").toString());
        QCOMPARE(o.value("destinatario_nombre").toString(), QStringLiteral("Marta"));
        QCOMPARE(o.value("direccion_destino").toString(), QStringLiteral("Calle 9"));
        QCOMPARE(o.value("provincia_destino").toString(), QStringLiteral("Holguín"));
        // The price was raised to 35 after the amount had been filled in, and the amount stays at
        // 30. The two are separate values once payment is on.
        QCOMPARE(o.value("monto_cobrar").toDouble(), 30.0);
        QCOMPARE(o.value("precio_total_envio").toDouble(), 35.0);
        QCOMPARE(o.value("notas_pago").toString(), QString());
        // toString() gives an empty text for a null as well, so the line above cannot tell the two
        // apart. This check makes sure that an empty text was stored and not NULL.
        QVERIFY(o.value("notas_pago").isString());
        QVERIFY(o.value("fecha_entrega").toString().startsWith(QStringLiteral("2026-07-01")));
        QCOMPARE(o.value("descripcion"), row.value("descripcion"));
    }

    // A pickup order: only sender, pickup day and state; no recipient, courier or price asked.
    void recogida() {
        const Empresa em = empresa();
        // The two senders differ in name and phone, so that the search below can be made by the
        // last digits of a number.
        emisor(em.company.id, QStringLiteral("Ana"));
        emisor(em.company.id, QStringLiteral("Bruno"), QStringLiteral("7865550199"));
        const QJsonObject row = orden(
            em.company.id,
            {{"emisor_nombre", "Ana"}, {"tipo_orden", "RECOGIDA"}, {"estado", "POR RECOGER"}, {"monto_cobrar", 12}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        // For a pickup these sections are not created at all, and their accessors return null.
        // Code that handles both kinds of order has to test for that before using them.
        QVERIFY(!p.page->seccionDestinatario());
        QVERIFY(!p.page->seccionPago());
        QVERIFY(Ui::showsText(p.page, QStringLiteral("Fecha de Recogida")));
        tocar(p.page->findChild<QAbstractButton *>(QStringLiteral("emisorQuitar")));
        SelectorCliente *sel = p.page->seccionEmisor()->selector();
        // "0199" ends Bruno's number, 7865550199, and does not occur in Ana's 3055550100.
        escribir(sel->busqueda(), QStringLiteral("0199"));
        QVERIFY(elegir(sel, QStringLiteral("Bruno")));
        QVERIFY(elegirEnLista(p.page->seccionEstado()->lista(), QStringLiteral("EN CAMINO")));
        guardar(p);
        QCOMPARE(p.resultado->value(), QVariant(true));
        const QJsonObject o = fila(row.value("id").toString());
        QCOMPARE(o.value("emisor_nombre").toString(), QStringLiteral("Bruno"));
        // A pickup has no recipient of its own. On saving, the sender's phone and province go into
        // the columns that hold the recipient's data for a shipment, so they must follow the
        // change from Ana to Bruno.
        QCOMPARE(o.value("telefono_destinatario").toString(), QStringLiteral("7865550199"));
        QCOMPARE(o.value("provincia_destino").toString(), QStringLiteral("Florida"));
        QCOMPARE(o.value("estado").toString(), QStringLiteral("EN CAMINO"));
        // The form has no payment section to show the 12, and a save must not reset a value that
        // the user could not see.
        QCOMPARE(o.value("monto_cobrar").toDouble(), 12.0);
        QCOMPARE(o.value("tipo_orden").toString(), QStringLiteral("RECOGIDA"));
    }

    // A backend whose orders lack the id columns: the order read without them, customers by name, and a write
    // that names them sent again without them.
    void columnasDeIdAusentes() {
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        emisor(em.company.id, QStringLiteral("Bruno"), QStringLiteral("7865550199"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"},
                                                      {"destinatario_nombre", "Luis"},
                                                      {"notas", "Tocar timbre"},
                                                      {"es_urgente", true},
                                                      {"precio_total_envio", 30},
                                                      {"monto_cobrar", 30}});
        // A copy of the stored row without the two id keys, as a backend lacking those columns
        // would return it. The real database has them; the proxy only makes it look otherwise.
        QJsonObject sinIds = row;
        sinIds.remove("emisor_id");
        sinIds.remove("destinatario_id");
        ProxyBackend proxy(backend.url());
        const QByteArray sinColumna = "{\"code\":\"42703\",\"details\":null,\"hint\":null,"
                                      "\"message\":\"column ordenes.emisor_id does not exist\"}";
        const QByteArray escritura = "/rest/v1/rpc/actualizar_orden_sin_pisar";
        // Two kinds of request are answered here. A read of this order gets the copy without ids,
        // as the single object the client asked for; a write that names an id column gets a 400
        // with the error for an unknown column. The rest reaches the real backend, including the
        // same write without those columns.
        proxy.interceptar = [&](const RecordedRequest &r) -> std::optional<CannedResponse> {
            const QJsonObject cuerpo = QJsonDocument::fromJson(r.body).object();
            if (r.method == "GET" && r.path() == "/rest/v1/ordenes" &&
                r.target.contains(row.value("id").toString().toUtf8()))
                return CannedResponse{200,
                                      QJsonDocument(sinIds).toJson(QJsonDocument::Compact),
                                      {{"Content-Type", "application/vnd.pgrst.object+json"}}};
            // The values to write sit under "p_valores" in the request body. For a body without
            // that key, or one that is not JSON, toObject() gives an empty object and the request
            // is let through.
            const bool nombraIds = cuerpo.value("p_valores").toObject().contains("emisor_id") ||
                                   cuerpo.value("p_valores").toObject().contains("destinatario_id");
            if (r.method == "POST" && r.path() == escritura && nombraIds)
                return CannedResponse{400, sinColumna, {{"Content-Type", "application/json"}}};
            return std::nullopt;
        };
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        // Taken before the page opens, so that an error message shown while loading would be
        // caught. Missing id columns must go unnoticed by the user.
        const qsizetype marca = Ui::snackMark();
        Pagina p = abrir(row);
        EditarOrdenScreen *page = p.page;
        QCOMPARE(page->estado()->notas, QStringLiteral("Tocar timbre"));
        QVERIFY(page->estado()->esUrgente);
        QCOMPARE(page->estado()->emisorSeleccionado->value("nombre").toString(), QStringLiteral("Ana"));
        QCOMPARE(page->estado()->destinatarioSeleccionado->value("nombre").toString(), QStringLiteral("Luis"));
        QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
        // A change that has nothing to do with the ids. It must survive the second attempt, which
        // may leave out the id columns but nothing else the user altered.
        escribir(page->seccionBultos()->peso(), QStringLiteral("4"));
        tocar(page->findChild<QAbstractButton *>(QStringLiteral("emisorQuitar")));
        SelectorCliente *sel = page->seccionEmisor()->selector();
        escribir(sel->busqueda(), QStringLiteral("0199"));
        QVERIFY(elegir(sel, QStringLiteral("Bruno")));
        guardar(p);
        QCOMPARE(p.resultado->value(), QVariant(true));
        const auto escrituras = proxy.requestsTo("POST", escritura);
        // Two writes for one press of the button: the first names the sender's id and is refused,
        // the second goes without both ids and is stored. More than two would mean that the page
        // kept retrying.
        QCOMPARE(escrituras.size(), 2);
        QVERIFY(escrituras.at(0).body.contains("\"emisor_id\""));
        QVERIFY(!escrituras.at(1).body.contains("emisor_id"));
        QVERIFY(!escrituras.at(1).body.contains("destinatario_id"));
        QCOMPARE(fila(row.value("id").toString()).value("peso").toDouble(), 4.0);
        QCOMPARE(fila(row.value("id").toString()).value("emisor_nombre").toString(), QStringLiteral("Bruno"));
    }

    // The edit page's dialogs: the recipient's phone takes 7 to 10 digits and the operating country's code; the
    // new sender needs a name.
    void dialogos() {
        // The operating country decides the dialling code that the recipient dialog shows: +52 for
        // México.
        const Empresa em = empresa({.tenantColumns = {{"pais_operacion", "México"}}});
        emisor(em.company.id, QStringLiteral("Ana"));
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"}, {"precio_total_envio", 30}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        tocar(p.page->seccionDestinatario()->selector()->agregar());
        QTRY_VERIFY(abierto<DialogoCrearDestinatario>());
        DialogoCrearDestinatario *d = abierto<DialogoCrearDestinatario>();
        QVERIFY(Ui::showsText(d, QStringLiteral("+52")));
        // Both borders are tried from either side: 6 digits fail and 7 pass, 10 pass and 11 fail.
        for (const auto &[telefono, valido] : {std::pair{"123456", false}, std::pair{"1234567", true},
                                               std::pair{"1234567890", true}, std::pair{"12345678901", false}})
            QCOMPARE(d->isValidPhone(QString::fromUtf8(telefono)), valido);
        // The phone hint's line is there before it shows: neither the dialog nor the fields below it move.
        QVERIFY(waitForLayout());
        // The dialog's frame and the screen position of the address field are remembered before
        // the hint appears. Comparing both catches a dialog that grows as well as one that keeps
        // its size and pushes its fields down.
        const QRect marco = d->geometry();
        const QPoint direccion = d->direccion()->mapToGlobal(QPoint());
        QVERIFY(!d->errorTelefono()->isVisible());
        QTest::keyClicks(d->telefono(), QStringLiteral("123"));
        QCOMPARE(d->errorTelefono()->text(), QStringLiteral("Número inválido"));
        QVERIFY(d->errorTelefono()->isVisible());
        QVERIFY(waitForLayout());
        QCOMPARE(d->geometry(), marco);
        QCOMPARE(d->direccion()->mapToGlobal(QPoint()), direccion);
        // Added to the "123" already there, this makes 1234567, the shortest valid number. The
        // hint disappears, and nothing may move on the way back either.
        QTest::keyClicks(d->telefono(), QStringLiteral("4567"));
        QVERIFY(!d->errorTelefono()->isVisible());
        QVERIFY(waitForLayout());
        QCOMPARE(d->geometry(), marco);
        QCOMPARE(d->direccion()->mapToGlobal(QPoint()), direccion);
        Pictures::keep(d, QStringLiteral("crear_destinatario"));
        QVERIFY(Ui::click(d, QStringLiteral("Cancelar")));
        QTRY_VERIFY(!abierto<DialogoCrearDestinatario>());

        // Ana was chosen when the page opened, so she has to be dropped before a new sender can be
        // added.
        tocar(p.page->findChild<QAbstractButton *>(QStringLiteral("emisorQuitar")));
        tocar(p.page->seccionEmisor()->selector()->agregar());
        QTRY_VERIFY(abierto<DialogoCrearEmisor>());
        DialogoCrearEmisor *e = abierto<DialogoCrearEmisor>();
        // With an empty name the button is disabled, so the dialog cannot send a nameless sender.
        // Typing a name is enough; phone and address stay empty here.
        QVERIFY(!e->crear()->isEnabled());
        QTest::keyClicks(e->nombre(), QStringLiteral("Nora"));
        const qsizetype marca = Ui::snackMark();
        tocar(e->crear());
        QTRY_VERIFY(!abierto<DialogoCrearEmisor>());
        // The confirmation is compared first, then the choice on the page. The dialog closing
        // would not prove by itself that the stored sender was taken over.
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Emisor creado y seleccionado"));
        QCOMPARE(p.page->estado()->emisorSeleccionado->value("nombre").toString(), QStringLiteral("Nora"));
    }

    // Leaving through the back button ends the push with an invalid QVariant, not with true as
    // after a save. The caller can tell from that whether the order may have changed, and the
    // start page is on top again.
    void volverSinGuardar() {
        const Empresa em = empresa();
        const QJsonObject row = orden(em.company.id, {{"emisor_nombre", "Ana"}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(row);
        tocar(p.page->findChild<QAbstractButton *>(QStringLiteral("volverAtras")));
        QTRY_VERIFY(p.resultado->has_value());
        QVERIFY(!p.resultado->value().isValid());
        QCOMPARE(p.app->currentName(), QStringLiteral("inicio"));
    }
};

// The test class is declared in a .cpp and uses Q_OBJECT, so the moc output has to be included
// here, after the class. Without it the meta-object code would be undefined when linking, and the
// test slots could not be found by name.
QUENZAR_TEST_MAIN(TestEditarOrdenScreen)
#include "tst_editar_orden_screen.moc"
