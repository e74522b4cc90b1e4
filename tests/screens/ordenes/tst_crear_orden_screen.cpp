// quenzar-test: backend
// quenzar-test: timeout 300
// quenzar-test: cost 50
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/ui/calendar_view.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/crear_orden_screen.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/orden_form_driver.h"
#include "support/pictures.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/orden_form_estado.h"
#include "widgets/ordenes/calendario_fecha_entrega.h"
#include "widgets/ordenes/dialogo_crear_destinatario.h"
#include "widgets/ordenes/dialogo_crear_emisor.h"
#include "widgets/ordenes/seccion_bultos.h"
#include "widgets/ordenes/seccion_cliente.h"
#include "widgets/ordenes/seccion_fecha_entrega.h"
#include "widgets/ordenes/seccion_firma.h"
#include "widgets/ordenes/seccion_items_adicionales.h"
#include "widgets/ordenes/seccion_pago.h"
#include "widgets/ordenes/seccion_recogida_sucursal.h"
#include "widgets/ordenes/seccion_remesa.h"
#include "widgets/ordenes/seccion_repartidor.h"
#include "widgets/shared_layout.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>

using namespace OrdenFormDriver;

namespace {

// First visible top-level widget of type T, or null. The visibility test matters because a closed
// dialog can remain among the top-level widgets until it is deleted. Tests wait on this both for a
// dialog to open and, negated, for it to close.
template <typename T> T *abierto() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

void guardarImagen(QWidget *widget, const QString &nombre) {
    Pictures::keep(widget, nombre);
}

} // namespace

// Tests prepare a company in the real backend, sign in as its administrator, open the page with
// abrir() and then work its sections as a user would. Results are read from three places: the
// page's shared state, the rows and function calls in the backend, and the value with which the
// pushed page was answered. Rows go in before abrir(), because the page reads its lists while
// loading.
class TestCrearOrdenScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // Keeps the company together with the administrator the tests sign in as; some tests later
    // change that user's row.
    struct Empresa {
        TestBackend::Company company;
        TestBackend::User admin;
    };

    // Does not sign in. Tests add their senders, recipients and couriers first and sign in
    // themselves, so that the page finds everything when it loads.
    Empresa empresa(TestBackend::CompanyOptions options = {}) {
        Empresa e;
        e.company = backend.createCompany(options);
        e.admin = backend.createUser(e.company, Rol::Administrador);
        return e;
    }

    // Expects a statement that ends in "returning id::text". If no row comes back the id is an
    // empty string, and nothing is reported here.
    QString insertar(const QString &sql, const QVariantList &values) {
        const auto rows = backend.query(sql, values);
        return rows.isEmpty() ? QString() : rows.first().value("id").toString();
    }
    // Empty strings are stored as null for e-mail, phone and address. The name is a QVariant so
    // that a sender with a null name can be made, which listasYBusqueda() needs.
    QString emisor(const QString &tenant, const QVariant &nombre, const QString &email = {},
                   const QString &telefono = {}, const QString &direccion = {}) {
        return insertar(QStringLiteral("insert into emisores (tenant_id, nombre, email, telefono, direccion) values "
                                       "(?::uuid, ?, nullif(?, ''), nullif(?, ''), nullif(?, '')) returning id::text"),
                        {tenant, nombre, email, telefono, direccion});
    }
    // Municipality and "Batey 3" are fixed; guardaOrdenCompleta() expects to find them copied into
    // the order. An empty province is stored as null, the case repartidorManual() uses.
    QString destinatario(const QString &tenant, const QString &nombre, const QString &provincia,
                         const QString &telefono = QStringLiteral("+5352345678"),
                         const QString &direccion = QStringLiteral("Calle 1")) {
        return insertar(QStringLiteral("insert into destinatarios (tenant_id, nombre, telefono, direccion, provincia, "
                                       "municipio, consejo_popular_batey) values (?::uuid, ?, ?, ?, nullif(?, ''), "
                                       "'Bayamo', 'Batey 3') returning id::text"),
                        {tenant, nombre, telefono, direccion, provincia});
    }
    // `provinciasJson` is JSON text, so strings carry their own quotes. The tests use three forms:
    // the JSON value null, a single string and an array. The column is set by a separate update
    // once the user's row exists.
    TestBackend::User repartidor(const TestBackend::Company &company, const QString &nombre,
                                 const QString &provinciasJson = QStringLiteral("null")) {
        TestBackend::UserOptions o;
        o.rol = Rol::Repartidor;
        o.tenantId = company.id;
        o.nombre = nombre;
        TestBackend::User u = backend.createUser(o);
        backend.exec(QStringLiteral("update usuarios set provincias_asignadas = ?::jsonb where id = ?::uuid"),
                     {provinciasJson, u.usuarioId});
        return u;
    }

    // The page pushed over a start page, as the orders table opens it; `resultado` gets what the push answered.
    struct Pagina {
        // Owns the window and the navigator, so it must stay alive for as long as `page` is used.
        std::unique_ptr<AppHarness> app;
        CrearOrdenScreen *page = nullptr;
        // Two levels of empty. No value in the optional means the push has not been answered yet;
        // an invalid QVariant inside it means the page was closed without a result. It is shared
        // with the coroutine, which can therefore still write to it safely after a Pagina was
        // moved or destroyed.
        std::shared_ptr<std::optional<QVariant>> resultado = std::make_shared<std::optional<QVariant>>();
    };

    // A static coroutine with its parameters taken by value: the frame holds its own copies and
    // stays valid after abrir() has returned. QCoro tasks start at once, so the push happens
    // during the call, and the rest runs when the page closes.
    static QCoro::Task<void> esperarPush(Navigator *nav, QWidget *page, std::shared_ptr<std::optional<QVariant>> out) {
        *out = co_await nav->push(page, Transition::None);
    }

    // The page once its loads ended. Without a signed-in user it has nothing to read: it is done as it is made,
    // before a spy could hear it say so (waiting for that had each such case wait out two bounds).
    Pagina abrir(bool conUsuario = true) {
        Pagina p;
        p.app = std::make_unique<AppHarness>();
        auto *inicio = new QWidget;
        // The name lets volverSinResultado() recognise the start page once the pushed page is
        // gone.
        inicio->setObjectName(QStringLiteral("inicio"));
        p.app->start(inicio);
        p.page = new CrearOrdenScreen;
        // Both spies are attached before the push, so a load that ends quickly is not missed.
        QSignalSpy cargados(p.page, &CrearOrdenScreen::datosCargados);
        QSignalSpy config(p.page, &CrearOrdenScreen::configuracionCargada);
        esperarPush(p.app->navigator(), p.page, p.resultado);
        if (conUsuario) {
            // Lists and settings report separately, and neither signal stands for the other. A
            // QTRY macro would not compile here, because it returns nothing and this function
            // returns a Pagina.
            ESPERAR_O_FALLAR([&] { return !cargados.isEmpty(); }, kEsperaLarga);
            ESPERAR_O_FALLAR([&] { return !config.isEmpty(); }, kEsperaLarga);
        }
        // Gives the event loop one turn, so work queued by the last signals is done before the
        // test looks at the page.
        QTest::qWait(0);
        return p;
    }

    // Picks the delivery day through the calendar: the day `dias` after today.
    void elegirFecha(CrearOrdenScreen *page, int dias) {
        // Goes through the calendar as a user does, so the date reaches the state by the same path
        // as in the application.
        tocar(page->seccionFechaEntrega()->campo());
        QTRY_VERIFY(abierto<CalendarioFechaEntrega>());
        CalendarioFechaEntrega *cal = abierto<CalendarioFechaEntrega>();
        const QDate dia = QDate::currentDate().addDays(dias);
        // An empty cell rectangle means the day is not on the month shown. The loop pages forward
        // and not back, so `dias` has to be zero or more. From the 30th, three days ahead takes
        // one page turn.
        while (cal->calendario()->cellRect(dia).isEmpty())
            cal->calendario()->nextPage();
        QTest::mouseClick(cal->calendario(), Qt::LeftButton, {}, cal->calendario()->cellRect(dia).center());
        // Clicking a day just marks it; this button hands it to the page, hence the wait on the
        // state afterwards.
        QVERIFY(Ui::click(cal, QStringLiteral("Seleccionar")));
        QTRY_VERIFY(page->estado()->fechaEntrega.has_value());
    }

    // Each row is returned as one JSON text, oldest order first. fila() turns it into an object,
    // so checks can name columns without listing them in the query.
    QList<QVariantMap> ordenes(const QString &tenant) {
        return backend.query(QStringLiteral("select row_to_json(o)::text as fila from ordenes o where tenant_id = "
                                            "?::uuid order by created_at"),
                             {tenant});
    }
    // In the resulting object a null column and a missing one differ: isNull() is false for a key
    // that does not exist. A check for null therefore also fails on a misspelt column name.
    static QJsonObject fila(const QVariantMap &row) {
        return QJsonDocument::fromJson(row.value("fila").toString().toUtf8()).object();
    }

    // 1,001 senders, recipients and couriers ("Cliente 1" …, "Repartidor 1" …) of a company.
    void llenarMasDeMil(const QString &tenant) {
        // Table names cannot be bound as parameters, so they are put into the text from this fixed
        // list. The phone is padded to six digits after "5355": number 7 becomes 5355000007.
        for (const char *tabla : {"emisores", "destinatarios"})
            QVERIFY(backend.exec(QStringLiteral("insert into %1 (tenant_id, nombre, telefono) select ?::uuid, "
                                                "'Cliente ' || g, '5355' || lpad(g::text, 6, '0') from "
                                                "generate_series(1, 1001) g")
                                     .arg(QLatin1String(tabla)),
                                 {tenant}));
        // Couriers are written as plain `usuarios` rows, without sign-in accounts, which is enough
        // for them to be listed.
        QVERIFY(backend.exec(QStringLiteral("insert into usuarios (tenant_id, nombre, rol) select ?::uuid, "
                                            "'Repartidor ' || g, 'REPARTIDOR' from generate_series(1, 1001) g"),
                             {tenant}));
    }

private Q_SLOTS:
    // Runs before each test and each data row. The desktop form is set every time, so no test
    // inherits another layout, and the client is renewed after the fake credential store is in
    // place.
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // Start-up without a user, without a company, without a user row and without a settings row.
    void arranque_data() {
        // The short text in `caso` steers arranque(); each value removes one thing a normal
        // start-up has.
        QTest::addColumn<QString>("caso");
        QTest::newRow("no user") << "sin usuario";
        QTest::newRow("user without a company") << "sin empresa";
        QTest::newRow("user without a row") << "sin fila";
        QTest::newRow("company without a settings row") << "sin ajustes";
    }
    void arranque() {
        QFETCH(QString, caso);
        // Settings are left out for "sin ajustes" alone, so the other cases fail to load for their
        // own reason.
        const auto company = backend.createCompany({.withSettings = caso != QLatin1String("sin ajustes")});
        // The sender exists in all four cases. An empty list therefore means the page did not get
        // to read it, not that there was nothing to read.
        emisor(company.id, QStringLiteral("Ana"));
        TestBackend::UserOptions o;
        o.rol = Rol::Administrador;
        // An empty company id makes a user who belongs to none.
        o.tenantId = caso == QLatin1String("sin empresa") ? QString() : company.id;
        o.withUsuarioRow = caso != QLatin1String("sin fila");
        const auto user = backend.createUser(o);
        if (caso != QLatin1String("sin usuario"))
            QVERIFY(signInClient(user.email, user.password));
        // The page says why as it loads, before the loads end.
        const qsizetype marca = Ui::snackMark();
        // Without a user abrir() must not wait for the load signals, as they are sent before its
        // spies exist.
        Pagina p = abrir(caso != QLatin1String("sin usuario"));
        OrdenFormEstado *e = p.page->estado();
        // A missing settings row does not stop the lists, so Ana is there. In the other three
        // cases the page knows no company to read for.
        QCOMPARE(e->emisores.size(), caso == QLatin1String("sin ajustes") ? 1 : 0);
        // With no settings read, pricing stays manual and the signature section stays hidden.
        // isVisibleTo() asks about the section itself, whatever the state of the window around the
        // page.
        QVERIFY(!e->precios.calculoAutomaticoPorLibras);
        QVERIFY(!p.page->seccionFirma()->isVisibleTo(p.page));
        // Just the missing user row is told to the user; the other cases must start in silence.
        if (caso == QLatin1String("sin fila"))
            QTRY_COMPARE(Ui::newestSnackSince(marca), CrearOrdenScreen::MensajeErrorUsuario);
        else
            QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
        // Without a company the country falls back to Cuba, with its provinces. The order's
        // creator is then the user's own name, where guardaOrdenCompleta() expects the company's.
        if (caso == QLatin1String("sin empresa")) {
            QTRY_COMPARE(e->paisOperacion, std::optional<QString>(QStringLiteral("Cuba")));
            QCOMPARE(e->provincias.first(), QStringLiteral("Pinar del Río"));
            QCOMPARE(p.page->nombreCreadoPor(), std::optional<QString>(user.nombre));
        }
        QVERIFY(!e->cargando);
    }

    // Lists in the backend's default direction (Z to A, no name last) and the search of the create page.
    void listasYBusqueda() {
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"), QStringLiteral("ana@x.test"));
        emisor(em.company.id, QStringLiteral("Zoila"), QStringLiteral("z@x.test"), QStringLiteral("555-0100"),
               QStringLiteral("Calle Mariana 4"));
        // A null that still carries the string type, so it is bound as a null text.
        emisor(em.company.id, QVariant(QMetaType::fromType<QString>()));
        // His name does not hold "ana" but his e-mail's domain does, so he can be found by e-mail
        // alone.
        emisor(em.company.id, QStringLiteral("Pedro"), QStringLiteral("pedro@anamail.test"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        SelectorCliente *sel = p.page->seccionEmisor()->selector();
        // Inserted as Ana, Zoila, no name, Pedro; listed from Z to A with the nameless sender at
        // the end. nombres() gives the raw name, which is empty for that one, while the visible
        // list says "Sin nombre".
        QCOMPARE(nombres(sel), (QStringList{"Zoila", "Pedro", "Ana", QString()}));
        QVERIFY(!sel->lista()->isVisible());
        // Tapping the empty field opens the whole list.
        QTest::mouseClick(sel->busqueda(), Qt::LeftButton);
        QVERIFY(sel->lista()->isVisible());
        QCOMPARE(sel->lista()->model()->index(3, 0).data().toString(), QStringLiteral("Sin nombre"));
        // Name, phone, e-mail or address, in any case.
        escribir(sel->busqueda(), QStringLiteral("ANA"));
        // Three different fields match: Zoila by "Mariana" in her address, Pedro by "anamail" in
        // his e-mail, Ana by her name. The result keeps the order of the full list.
        QCOMPARE(nombres(sel), (QStringList{"Zoila", "Pedro", "Ana"}));
        // A trailing blank counts: only "Calle Mariana 4" holds "ana ".
        escribir(sel->busqueda(), QStringLiteral("ana "));
        QCOMPARE(nombres(sel), QStringList{"Zoila"});
        // Nothing found: no list at all.
        escribir(sel->busqueda(), QStringLiteral("xyz"));
        QCOMPARE(nombres(sel), QStringList{});
        QVERIFY(!sel->lista()->isVisible());
        // Part of Zoila's phone, 555-0100, which nobody else has.
        escribir(sel->busqueda(), QStringLiteral("0100"));
        QCOMPARE(nombres(sel), QStringList{"Zoila"});
        QVERIFY(elegir(sel, QStringLiteral("Zoila")));
        QCOMPARE(p.page->estado()->emisorSeleccionado->value("nombre").toString(), QStringLiteral("Zoila"));
        QVERIFY(!sel->lista()->isVisible());
        QCOMPARE(sel->busqueda()->text(), QStringLiteral("0100")); // the search text stays
        QVERIFY(Ui::showsText(p.page, QStringLiteral("Zoila")));
        // Dropping the choice does not reopen the list.
        tocar(p.page->findChild<QAbstractButton *>(QStringLiteral("emisorQuitar")));
        QVERIFY(!p.page->estado()->emisorSeleccionado);
        QVERIFY(!sel->lista()->isVisible());
        // Reaching the field without a tap filters but does not open the list.
        escribir(sel->busqueda(), QString());
        QVERIFY(!sel->lista()->isVisible());
        // An emptied search brings all four senders back.
        QCOMPARE(nombres(sel).size(), 4);
    }

    // The whole save: every column the page writes, the backend's number, the notices and the way back.
    void guardaOrdenCompleta() {
        // The address makes the page create a main branch, needed for the pickup further down.
        // `firma_digital` makes the signature section appear.
        const Empresa em = empresa({.tenantColumns = {{"direccion", "Oficina 1"}, {"provincia", "Florida"}},
                                    .settingsColumns = {{"firma_digital", true}}});
        const QString emisorId = emisor(em.company.id, QStringLiteral("Ana Pérez"), QStringLiteral("ana@x.test"),
                                        QStringLiteral("3055550100"), QStringLiteral("Miami"));
        const QString destinatarioId =
            destinatario(em.company.id, QStringLiteral("Luis Gómez"), QStringLiteral("Granma"));
        repartidor(em.company, QStringLiteral("Alfa"));
        // Zeta is assigned Granma, the recipient's province, written as a bare JSON string and not
        // as an array. Alfa has no province assigned.
        const auto zeta = repartidor(em.company, QStringLiteral("Zeta"), QStringLiteral("\"Granma\""));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        CrearOrdenScreen *page = p.page;
        // The section depends on the company's settings, so it may become visible a moment after
        // the page is up.
        QTRY_VERIFY(page->seccionFirma()->isVisibleTo(page));
        guardarImagen(page->window(), QStringLiteral("crear_orden_vacia"));

        buscar(page->seccionEmisor()->selector(), QStringLiteral("ana"));
        QVERIFY(elegir(page->seccionEmisor()->selector(), QStringLiteral("Ana Pérez")));
        buscar(page->seccionDestinatario()->selector(), QString());
        QVERIFY(elegir(page->seccionDestinatario()->selector(), QStringLiteral("Luis Gómez")));
        // Choosing the recipient is enough to settle the courier: Granma leads to Zeta. The same
        // name has to be in the saved order.
        QCOMPARE(page->seccionRepartidor()->vistaPrevia()->text(), QStringLiteral("Se asignará: Zeta"));
        QVERIFY(Ui::showsText(page, QStringLiteral("Para Granma")));
        elegirFecha(page, 3);
        // The expected text comes from the section's own formatting, so this checks which day is
        // shown and not how a date is written.
        QVERIFY(Ui::showsText(page, SeccionFechaEntrega::formatear(QDate::currentDate().addDays(3))));
        // Typed with blanks around it; the stored note is expected without them.
        QTest::keyClicks(page->findChild<QPlainTextEdit *>(QStringLiteral("campoNotas")),
                         QStringLiteral("  Llamar antes "));
        // The count starts at one, so two taps give the three packages expected below.
        tocar(page->seccionBultos()->mas());
        tocar(page->seccionBultos()->mas());
        QVERIFY(Ui::showsText(page, QStringLiteral("3 bultos")));
        escribir(page->seccionBultos()->peso(), QStringLiteral("12.5"));
        escribir(page->seccionBultos()->largo(), QStringLiteral("40"));
        escribir(page->seccionBultos()->ancho(), QStringLiteral("30,5")); // a comma is no number: stored null
        tocar(page->findChild<QAbstractButton *>(QStringLiteral("interruptorUrgente")));
        tocar(page->seccionItems()->agregar());
        QTRY_COMPARE(page->seccionItems()->tarjetas().size(), 1);
        escribir(page->seccionItems()->tarjetas().at(0).nombre, QStringLiteral("TV 32"));
        escribir(page->seccionItems()->tarjetas().at(0).precioPorLibra, QStringLiteral("3.5"));
        escribir(page->seccionItems()->tarjetas().at(0).peso, QStringLiteral("2"));
        tocar(page->seccionItems()->agregar());
        QTRY_COMPARE(page->seccionItems()->tarjetas().size(), 2); // left without a name: not stored
        tocar(page->seccionRemesa()->fila()->interruptor());
        escribir(page->seccionRemesa()->cantidad(), QStringLiteral("100"));
        tocar(page->seccionRemesa()->cup());
        tocar(page->seccionFirma()->fila()->interruptor());
        tocar(page->seccionSucursal()->fila()->interruptor());
        // The branch was never inserted by this test. It is the one made from the company's
        // address, and as the only one it is chosen without a tap.
        QTRY_COMPARE(page->estado()->sucursales.size(), 1);
        const QString sucursal = page->estado()->sucursales.first().value("id").toString();
        QCOMPARE(page->estado()->sucursalId, std::optional<QString>(sucursal));
        // The price's currency is set apart from the remittance's, and both are pesos here. The
        // order keeps them in separate columns.
        tocar(page->seccionPago()->cup());
        escribir(page->seccionPago()->precio(), QStringLiteral("85.5"));
        tocar(page->seccionPago()->fila()->interruptor());
        // 90 to collect against a price of 85.5: different numbers, so a mix-up of the two columns
        // would be seen.
        escribir(page->seccionPago()->monto(), QStringLiteral("90"));
        QTest::keyClicks(page->seccionPago()->notasPago(), QStringLiteral(" Efectivo "));
        guardarImagen(page->window(), QStringLiteral("crear_orden_llena"));
        // Takes the widget inside the scroll area, so the picture holds the whole form and not
        // just the part in view.
        guardarImagen(page->findChild<QScrollArea *>(QStringLiteral("formularioOrden"))->widget(),
                      QStringLiteral("crear_orden_llena_formulario"));

        tocar(page->botonCrear());
        // The save ends when the push is answered; before that the row may not be written yet.
        QTRY_VERIFY_WITH_TIMEOUT(p.resultado->has_value(), kEsperaLarga);
        // True tells whoever opened the page that an order was created. Leaving by the back arrow
        // gives an invalid value instead.
        QCOMPARE(p.resultado->value(), QVariant(true));
        QWidget *actual = p.app->current();
        // After a save the shell on the orders route is on top, not the start page that opened
        // this one.
        auto *shell = qobject_cast<SharedLayout *>(actual);
        QVERIFY(shell);
        QCOMPARE(shell->currentRoute(), QStringLiteral("ordenes"));

        const auto rows = ordenes(em.company.id);
        QCOMPARE(rows.size(), 1);
        const QJsonObject o = fila(rows.first());
        // The company is new, so its first order carries the number 1001. The page shows no field
        // for it.
        QCOMPARE(o.value("numero_orden").toString(), QStringLiteral("1001"));
        QCOMPARE(o.value("emisor_nombre").toString(), QStringLiteral("Ana Pérez"));
        QCOMPARE(o.value("emisor_id").toString(), emisorId);
        QCOMPARE(o.value("destinatario_nombre").toString(), QStringLiteral("Luis Gómez"));
        QCOMPARE(o.value("destinatario_id").toString(), destinatarioId);
        // Address, phone, province, municipality and "Batey 3" are copied from the recipient into
        // the order.
        QCOMPARE(o.value("direccion_destino").toString(), QStringLiteral("Calle 1"));
        QCOMPARE(o.value("telefono_destinatario").toString(), QStringLiteral("+5352345678"));
        QCOMPARE(o.value("provincia_destino").toString(), QStringLiteral("Granma"));
        QCOMPARE(o.value("municipio_destino").toString(), QStringLiteral("Bayamo"));
        QCOMPARE(o.value("consejo_popular_batey").toString(), QStringLiteral("Batey 3"));
        QCOMPARE(o.value("descripcion").toString(), QStringLiteral("Paquete de Ana Pérez para Luis Gómez"));
        QCOMPARE(o.value("estado").toString(), QStringLiteral("POR ENVIAR"));
        // Date parts alone are compared here and in the next check, since the time of day is not
        // known to the test.
        QVERIFY(o.value("fecha_creacion").toString().startsWith(QDate::currentDate().toString(Qt::ISODate)));
        QCOMPARE(o.value("fecha_entrega").toString().left(10), QDate::currentDate().addDays(3).toString(Qt::ISODate));
        QCOMPARE(o.value("repartidor_nombre").toString(), QStringLiteral("Zeta"));
        QCOMPARE(o.value("notas").toString(), QStringLiteral("Llamar antes"));
        QCOMPARE(o.value("es_urgente").toBool(), true);
        QCOMPARE(o.value("cantidad_bultos").toInt(), 3);
        QCOMPARE(o.value("peso").toDouble(), 12.5);
        QCOMPARE(o.value("largo").toDouble(), 40.0);
        // "30,5" was typed with a comma and the height was never filled in; both end as null and
        // not as 0.
        QVERIFY(o.value("ancho").isNull());
        QVERIFY(o.value("alto").isNull());
        // The company's name stands as the creator, not the name of the administrator who is
        // signed in.
        QCOMPARE(o.value("creado_por_nombre").toString(), em.company.nombre);
        QCOMPARE(o.value("requiere_pago").toBool(), true);
        QCOMPARE(o.value("monto_cobrar").toDouble(), 90.0);
        QCOMPARE(o.value("precio_total_envio").toDouble(), 85.5);
        QCOMPARE(o.value("moneda").toString(), QStringLiteral("CUP"));
        QCOMPARE(o.value("moneda_precio_total_envio").toString(), QStringLiteral("CUP"));
        QCOMPARE(o.value("pagado").toBool(), false);
        QCOMPARE(o.value("notas_pago").toString(), QStringLiteral("Efectivo"));
        QCOMPARE(o.value("tiene_remesa").toBool(), true);
        QCOMPARE(o.value("cantidad_remesa").toDouble(), 100.0);
        QCOMPARE(o.value("moneda_remesa").toString(), QStringLiteral("CUP"));
        // The company charges no fee: none kept, in the remittance's currency.
        QCOMPARE(o.value("fee_remesa").toDouble(), 0.0);
        QCOMPARE(o.value("moneda_fee_remesa").toString(), QStringLiteral("CUP"));
        QCOMPARE(o.value("requiere_firma").toBool(), true);
        const QJsonArray items = o.value("items_adicionales").toArray();
        // Two cards were on the page. The one without a name is dropped and does not stop the
        // save.
        QCOMPARE(items.size(), 1);
        // The whole object is compared, so an additional key would fail as well. A per-pound item
        // also carries a fixed price of 0.
        QCOMPARE(items.at(0).toObject(),
                 (QJsonObject{
                     {"nombre", "TV 32"}, {"tipo", "LB"}, {"precio_por_libra", 3.5}, {"peso", 2}, {"precio_fijo", 0}}));
        QCOMPARE(o.value("recoger_en_sucursal").toBool(), true);
        QCOMPARE(o.value("sucursal_id").toString(), sucursal);
        QVERIFY(o.value("tipo_orden").isNull());

        // The notices: e-mail and WhatsApp to the sender, WhatsApp to the recipient, and the courier's row.
        QTRY_COMPARE_WITH_TIMEOUT(backend.functionCalls(QStringLiteral("send-order-whatsapp"), em.company.id).size(), 2,
                                  kEsperaLarga);
        // The company id separates these calls from those of other tests, which share the backend.
        QTRY_COMPARE(backend.functionCalls(QStringLiteral("send-order-email"), em.company.id).size(), 1);
        const QJsonObject email = backend.functionCalls(QStringLiteral("send-order-email"), em.company.id)
                                      .first()
                                      .value("payload")
                                      .toObject();
        QCOMPARE(email.value("email").toString(), QStringLiteral("ana@x.test"));
        QCOMPARE(email.value("tipo").toString(), QStringLiteral("orden_creada"));
        // The order told of is the new one, number 1001.
        QCOMPARE(email.value("orden").toObject().value("id").toString(),
                 backend
                     .query(QStringLiteral("select id::text from ordenes where tenant_id = ?::uuid and numero_orden = "
                                           "'1001'"),
                            {em.company.id})
                     .value(0)
                     .value("id")
                     .toString());
        // toBool() is false for a missing key too, so the sender's call may leave
        // `tipo_destinatario` out. Both values in a set, together with the count of two, mean one
        // call to each side.
        QSet<bool> destinos;
        for (const QJsonObject &call : backend.functionCalls(QStringLiteral("send-order-whatsapp"), em.company.id))
            destinos.insert(call.value("payload").toObject().value("tipo_destinatario").toBool());
        QCOMPARE(destinos, (QSet<bool>{false, true}));
        // The courier's notice is a table row and not a function call, and it is looked up by the
        // `usuarios` id of the courier who got the order.
        const auto avisos = backend.query(
            QStringLiteral("select titulo, mensaje, numero_orden, tipo, leida from notificaciones_repartidores where "
                           "repartidor_id = ?"),
            {zeta.usuarioId});
        QCOMPARE(avisos.size(), 1);
        QCOMPARE(avisos.first().value("mensaje").toString(), QStringLiteral("Nueva orden asignada: Orden #1001"));
        QCOMPARE(avisos.first().value("titulo").toString(), QStringLiteral("Nueva Orden Asignada"));
    }

    // The switches that silence each notice, and a courier-less order.
    void avisosSegunInterruptores_data() {
        // Three switches go in, three expected counts come out: e-mails, WhatsApp messages and
        // courier rows.
        QTest::addColumn<bool>("emisores");
        QTest::addColumn<bool>("repartidores");
        QTest::addColumn<QVariant>("whatsappDestinatarios");
        QTest::addColumn<int>("correos");
        QTest::addColumn<int>("whatsapps");
        QTest::addColumn<int>("avisosRepartidor");
        // A null WhatsApp switch counts as on: both sides get their message.
        QTest::newRow("all on, null WhatsApp switch") << true << true << QVariant() << 1 << 2 << 1;
        // The senders' switch silences the e-mail alone. Two WhatsApp messages still go out.
        QTest::newRow("senders off") << false << true << QVariant(true) << 0 << 2 << 1;
        // Turning off the recipients' WhatsApp brings the two messages down to one and leaves the
        // e-mail alone.
        QTest::newRow("recipients' WhatsApp off") << true << true << QVariant(false) << 1 << 1 << 1;
        QTest::newRow("couriers off") << true << false << QVariant(true) << 1 << 2 << 0;
    }
    void avisosSegunInterruptores() {
        QFETCH(bool, emisores);
        QFETCH(bool, repartidores);
        QFETCH(QVariant, whatsappDestinatarios);
        QFETCH(int, correos);
        QFETCH(int, whatsapps);
        QFETCH(int, avisosRepartidor);
        const Empresa em = empresa({.settingsColumns = {{"notificaciones_emisores", emisores},
                                                        {"notificaciones_repartidores", repartidores}}});
        // This switch is a column of `tenants`, not of the settings, so empresa() does not set it
        // with the others. The null is given the bool type so that it can be bound.
        backend.exec(QStringLiteral("update tenants set whatsapp_destinatarios = ? where id = ?::uuid"),
                     {whatsappDestinatarios.isNull() ? QVariant(QMetaType::fromType<bool>()) : whatsappDestinatarios,
                      em.company.id});
        emisor(em.company.id, QStringLiteral("Ana"), QStringLiteral("ana@x.test"), QStringLiteral("3055550100"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        // The only courier of the company, so the order goes to her without a choice by hand.
        const auto courier = repartidor(em.company, QStringLiteral("Rosa"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        buscar(p.page->seccionEmisor()->selector(), {});
        QVERIFY(elegir(p.page->seccionEmisor()->selector(), QStringLiteral("Ana")));
        buscar(p.page->seccionDestinatario()->selector(), {});
        QVERIFY(elegir(p.page->seccionDestinatario()->selector(), QStringLiteral("Luis")));
        elegirFecha(p.page, 1);
        escribir(p.page->seccionPago()->precio(), QStringLiteral("20"));
        tocar(p.page->botonCrear());
        QTRY_VERIFY_WITH_TIMEOUT(p.resultado->has_value(), kEsperaLarga);
        // Waited for first because every data row expects at least one WhatsApp message. An
        // expected count of zero, as for the e-mail in one row, is met at once and would not show
        // that the notices had started.
        QTRY_COMPARE_WITH_TIMEOUT(backend.functionCalls(QStringLiteral("send-order-whatsapp"), em.company.id).size(),
                                  whatsapps, kEsperaLarga);
        QTRY_COMPARE(backend.functionCalls(QStringLiteral("send-order-email"), em.company.id).size(), correos);
        QCOMPARE(backend
                     .query(QStringLiteral("select id from notificaciones_repartidores where repartidor_id = ?"),
                            {courier.usuarioId})
                     .size(),
                 avisosRepartidor);
    }

    // Refusals before anything is written, with the Part's texts.
    void validaciones() {
        // Manual pricing makes the price a field the user must fill. The company has no address
        // and no couriers, which the branch check and the last checks build on.
        const Empresa em = empresa({.settingsColumns = {{"calculo_automatico_por_libras", false}}});
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        CrearOrdenScreen *page = p.page;
        qsizetype marca = 0;
        // One attempt to save. The spy and the message mark are set before the tap, so neither an
        // early stop nor an older message is mistaken for this attempt's outcome. It ends when the
        // page says the save stopped, or when a dialog is open.
        auto guardar = [&] {
            QSignalSpy detenido(page, &CrearOrdenScreen::guardadoDetenido);
            marca = Ui::snackMark();
            tocar(page->botonCrear());
            QTRY_VERIFY(!detenido.isEmpty() || abierto<QDialog>());
        };
        // The page reports the first thing it misses: sender, recipient, date, branch, price,
        // amount, remittance. Each refusal shows up once everything before it is filled, so these
        // steps cannot be reordered freely.
        guardar();
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Por favor selecciona un emisor"));
        buscar(page->seccionEmisor()->selector(), {});
        QVERIFY(elegir(page->seccionEmisor()->selector(), QStringLiteral("Ana")));
        guardar();
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Por favor selecciona un destinatario"));
        buscar(page->seccionDestinatario()->selector(), {});
        QVERIFY(elegir(page->seccionDestinatario()->selector(), QStringLiteral("Luis")));
        guardar();
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Por favor selecciona una fecha de entrega"));
        elegirFecha(page, 2);
        // Branch pickup on without branches (the company has no address): nothing to choose.
        tocar(page->seccionSucursal()->fila()->interruptor());
        QTRY_VERIFY(Ui::showsText(page, SeccionRecogidaSucursal::TextoSinSucursales));
        // Pickup without a branch is refused and not saved as an order without one. The switch
        // goes off again afterwards so that the next check can be reached.
        guardar();
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Por favor selecciona una sucursal para recogida"));
        tocar(page->seccionSucursal()->fila()->interruptor());
        // A price of 0 with manual pricing opens the price-required dialog.
        escribir(page->seccionPago()->precio(), QStringLiteral("0"));
        tocar(page->botonCrear());
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Campo Obligatorio")));
        QDialog *modal = Ui::dialog(QStringLiteral("Campo Obligatorio"));
        QVERIFY(Ui::showsTextContaining(modal, QStringLiteral("El campo \"Precio Total del Envío\" es obligatorio.")));
        QVERIFY(Ui::showsTextContaining(modal, QStringLiteral("• Generar reportes financieros")));
        QVERIFY(Ui::click(modal, QStringLiteral("Entendido")));
        // The dialog must be gone before the next attempt, because guardar() returns as soon as
        // any dialog is visible.
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Campo Obligatorio")));
        escribir(page->seccionPago()->precio(), QStringLiteral("25"));
        // An amount to collect that is not a number.
        tocar(page->seccionPago()->fila()->interruptor());
        escribir(page->seccionPago()->monto(), QStringLiteral("abc"));
        guardar();
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("El monto a cobrar debe ser mayor a 0"));
        // Emptied with the switch still on. An empty amount is allowed, unlike "abc", and the end
        // of the test shows what it becomes.
        escribir(page->seccionPago()->monto(), QString());
        // Remittance: empty, then 0, under the field.
        tocar(page->seccionRemesa()->fila()->interruptor());
        guardar();
        // This refusal is written under the field and not in a snack bar, so the section is asked
        // for it.
        QCOMPARE(page->seccionRemesa()->error(), QStringLiteral("Por favor ingresa la cantidad de remesa"));
        escribir(page->seccionRemesa()->cantidad(), QStringLiteral("0"));
        guardar();
        QCOMPARE(page->seccionRemesa()->error(), QStringLiteral("La cantidad debe ser un número válido mayor a 0"));
        // None of the refused attempts has left a row, and the page is not stuck in its saving
        // state.
        QVERIFY(ordenes(em.company.id).isEmpty());
        QVERIFY(!page->estado()->cargando);
        // Amount to collect left empty: the price is collected.
        escribir(page->seccionRemesa()->cantidad(), QStringLiteral("30"));
        tocar(page->botonCrear());
        QTRY_VERIFY_WITH_TIMEOUT(p.resultado->has_value(), kEsperaLarga);
        const QJsonObject o = fila(ordenes(em.company.id).first());
        // The amount field was empty while collecting was on, so the price of 25 was taken, in the
        // price's currency.
        QCOMPARE(o.value("monto_cobrar").toDouble(), 25.0);
        QCOMPARE(o.value("moneda").toString(), QStringLiteral("USD"));
        // A default QJsonValue is JSON null, so the column has to be there and hold null.
        QCOMPARE(o.value("repartidor_nombre"), QJsonValue()); // no couriers at all
        QVERIFY(o.value("notas").isNull());
        QVERIFY(o.value("notas_pago").isNull());
        QVERIFY(o.value("items_adicionales").isNull());
        QVERIFY(o.value("sucursal_id").isNull());
        QCOMPARE(o.value("recoger_en_sucursal").toBool(), false);
    }

    // The automatic price as the page shows it, and the price shown is the price stored.
    void precioAutomatico() {
        // Prices below come from these settings: 5 per pound, a fixed charge of 10 and a
        // remittance fee of 5 percent. The address gives the company a main branch, and pickup
        // there drops the fixed charge.
        const Empresa em = empresa({.tenantColumns = {{"direccion", "Calle Ocho 100"}},
                                    .settingsColumns = {{"calculo_automatico_por_libras", true},
                                                        {"precio_por_libra", 5},
                                                        {"costo_envio", 10},
                                                        {"cobrar_fee_remesa", true},
                                                        {"tipo_fee_remesa", "porcentaje"},
                                                        {"porcentaje_fee_remesa", 5},
                                                        {"desestimar_cargo_envio_recogida", true}}});
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        CrearOrdenScreen *page = p.page;
        SeccionPago *pago = page->seccionPago();
        QCOMPARE(pago->insignia()->text(), QStringLiteral("CALCULADO AUTOMÁTICAMENTE"));
        QCOMPARE(pago->etiquetaPrecio()->text(), QStringLiteral("Precio Total del Envío (Calculado)"));
        // A calculated price cannot be typed over, and its currency cannot be changed either.
        QVERIFY(!pago->precio()->isEnabled());
        QVERIFY(!pago->cup()->isEnabled());
        // The settings alone produce no price.
        QCOMPARE(pago->precio()->text(), QString());
        escribir(page->seccionBultos()->peso(), QStringLiteral("10"));
        // 10 pounds at 5 plus the fixed 10. The price follows while the weight is typed, with no
        // button in between.
        QCOMPARE(pago->precio()->text(), QStringLiteral("60.00"));
        // A dollar remittance and its fee are inside the price (50 + 10 + 100 + 5); one in pesos, with its
        // percentage fee, stands beside it in pesos. The page says which.
        tocar(page->seccionRemesa()->fila()->interruptor());
        escribir(page->seccionRemesa()->cantidad(), QStringLiteral("100"));
        QCOMPARE(pago->precio()->text(), QStringLiteral("165.00"));
        QCOMPARE(pago->resumen()->text(), QStringLiteral("Total a pagar por el emisor: $165.00 USD"));
        QCOMPARE(page->seccionRemesa()->nota()->text(),
                 QStringLiteral("Remesa: $100.00 USD, dentro del precio total del envío. Fee de remesa: $5.00 USD, "
                                "dentro del precio total del envío; se guarda con la orden."));
        guardarImagen(page->seccionRemesa(), QStringLiteral("crear-orden-remesa-dentro"));
        guardarImagen(pago, QStringLiteral("crear-orden-pago-remesa-dentro"));
        tocar(page->seccionRemesa()->cup());
        QCOMPARE(pago->precio()->text(), QStringLiteral("60.00"));
        // Pesos are not added to dollars: 100 and its 5 percent fee make 105 CUP, shown next to
        // the 60 USD for the shipping.
        QCOMPARE(pago->resumen()->text(), QStringLiteral("Total a pagar por el emisor: $60.00 USD + $105.00 CUP"));
        QCOMPARE(page->seccionRemesa()->nota()->text(),
                 QStringLiteral("Remesa: $100.00 CUP, aparte del precio del envío. Fee de remesa: $5.00 CUP, aparte "
                                "del precio del envío; se guarda con la orden."));
        guardarImagen(page->seccionRemesa(), QStringLiteral("crear-orden-remesa-aparte"));
        guardarImagen(pago, QStringLiteral("crear-orden-pago-remesa-aparte"));
        tocar(page->seccionRemesa()->usd());
        // Back to dollars gives the earlier sum again, so switching currencies leaves nothing
        // behind.
        QCOMPARE(pago->precio()->text(), QStringLiteral("165.00"));
        tocar(page->seccionItems()->agregar());
        QTRY_COMPARE(page->seccionItems()->tarjetas().size(), 1);
        QCOMPARE(pago->precio()->text(), QStringLiteral("165.00")); // a new item adds nothing
        escribir(page->seccionItems()->tarjetas().at(0).precioPorLibra, QStringLiteral("3.5"));
        escribir(page->seccionItems()->tarjetas().at(0).peso, QStringLiteral("2"));
        tocar(page->seccionItems()->agregar());
        QTRY_COMPARE(page->seccionItems()->tarjetas().size(), 2);
        // Changing the type gives the card other fields. `precioFijo` is null until then, so the
        // card is read again and waited for.
        QVERIFY(elegirEnLista(page->seccionItems()->tarjetas().at(1).tipo, QStringLiteral("Precio Fijo")));
        QTRY_VERIFY(page->seccionItems()->tarjetas().at(1).precioFijo);
        // A third decimal is not accepted while typing: "20.999" stays at 20.99.
        escribir(page->seccionItems()->tarjetas().at(1).precioFijo, QStringLiteral("20.999"));
        QCOMPARE(page->seccionItems()->tarjetas().at(1).precioFijo->text(), QStringLiteral("20.99"));
        escribir(page->seccionItems()->tarjetas().at(1).precioFijo, QStringLiteral("20"));
        // 50 + 10 + 100 + 5 + 7 + 20.
        QCOMPARE(pago->precio()->text(), QStringLiteral("192.00"));
        // Pickup at the main branch waives the fixed charge; turning it off brings it back.
        tocar(page->seccionSucursal()->fila()->interruptor());
        // 192 less the fixed charge of 10. The branch is chosen once its list is there, hence the
        // wait.
        QTRY_COMPARE(pago->precio()->text(), QStringLiteral("182.00"));
        tocar(page->seccionSucursal()->fila()->interruptor());
        QTRY_COMPARE(pago->precio()->text(), QStringLiteral("192.00"));
        // Removing the first item prices again without it.
        // Scrolled to where the user sees it: the click lands where the button is on the screen.
        page->findChild<QScrollArea *>(QStringLiteral("formularioOrden"))
            ->ensureWidgetVisible(page->seccionItems()->tarjetas().at(0).eliminar);
        // Scrolling moves the button, and the click goes to a place on the screen, so the layout
        // has to settle first.
        QVERIFY(waitForLayout());
        tocar(page->seccionItems()->tarjetas().at(0).eliminar);
        // The first item was worth 3.5 times 2 pounds, so 192 drops by 7.
        QTRY_COMPARE(pago->precio()->text(), QStringLiteral("185.00"));
        // A cleared weight leaves the last price.
        escribir(page->seccionBultos()->peso(), QString());
        QCOMPARE(pago->precio()->text(), QStringLiteral("185.00"));
        // Sender, recipient and date come last and do not change the price: the stored value has
        // to be the 185 shown.
        buscar(page->seccionEmisor()->selector(), {});
        QVERIFY(elegir(page->seccionEmisor()->selector(), QStringLiteral("Ana")));
        buscar(page->seccionDestinatario()->selector(), {});
        QVERIFY(elegir(page->seccionDestinatario()->selector(), QStringLiteral("Luis")));
        elegirFecha(page, 1);
        tocar(page->botonCrear());
        QTRY_VERIFY_WITH_TIMEOUT(p.resultado->has_value(), kEsperaLarga);
        const QJsonObject o = fila(ordenes(em.company.id).first());
        QCOMPARE(o.value("precio_total_envio").toDouble(), 185.0);
        // Collecting was never switched on, and the amount to collect is the price all the same.
        QCOMPARE(o.value("monto_cobrar").toDouble(), 185.0);
        QCOMPARE(o.value("moneda_precio_total_envio").toString(), QStringLiteral("USD"));
        QCOMPARE(o.value("cantidad_remesa").toDouble(), 100.0);
        QCOMPARE(o.value("moneda_remesa").toString(), QStringLiteral("USD"));
        // The fee is kept in its own column although the 185 already contains it.
        QCOMPARE(o.value("fee_remesa").toDouble(), 5.0);
        QCOMPARE(o.value("moneda_fee_remesa").toString(), QStringLiteral("USD"));
    }

    void precioAutomaticoInvalido() {
        // Automatic pricing with nothing charged per pound: the page has no usable rate to work
        // with.
        const Empresa em =
            empresa({.settingsColumns = {{"calculo_automatico_por_libras", true}, {"precio_por_libra", 0}}});
        emisor(em.company.id, QStringLiteral("Ana"));
        destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        buscar(p.page->seccionEmisor()->selector(), {});
        QVERIFY(elegir(p.page->seccionEmisor()->selector(), QStringLiteral("Ana")));
        buscar(p.page->seccionDestinatario()->selector(), {});
        QVERIFY(elegir(p.page->seccionDestinatario()->selector(), QStringLiteral("Luis")));
        elegirFecha(p.page, 1);
        escribir(p.page->seccionBultos()->peso(), QStringLiteral("10"));
        // Despite a weight of 10 the field stays empty and does not show 0.00.
        QCOMPARE(p.page->seccionPago()->precio()->text(), QString());
        QSignalSpy detenido(p.page, &CrearOrdenScreen::guardadoDetenido);
        const qsizetype marca = Ui::snackMark();
        tocar(p.page->botonCrear());
        // Exactly one stop for one tap.
        QTRY_COMPARE(detenido.size(), 1);
        // Automatic pricing refuses with a message of its own; the dialog asking for a price is
        // for manual pricing.
        QTRY_COMPARE(Ui::newestSnackSince(marca),
                     QStringLiteral("Error: El precio calculado automáticamente no es válido. "
                                    "Verifica el peso y la configuración."));
        QVERIFY(ordenes(em.company.id).isEmpty());
    }

    // A refused insert keeps the page and everything typed; the message carries the backend's text.
    void insertFallidoConservaFormulario() {
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        // The id is kept so that this recipient can be deleted behind the page's back.
        const QString luis = destinatario(em.company.id, QStringLiteral("Luis"), QStringLiteral("Granma"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        CrearOrdenScreen *page = p.page;
        buscar(page->seccionEmisor()->selector(), {});
        QVERIFY(elegir(page->seccionEmisor()->selector(), QStringLiteral("Ana")));
        buscar(page->seccionDestinatario()->selector(), {});
        QVERIFY(elegir(page->seccionDestinatario()->selector(), QStringLiteral("Luis")));
        elegirFecha(page, 1);
        escribir(page->seccionBultos()->peso(), QStringLiteral("7"));
        escribir(page->seccionPago()->precio(), QStringLiteral("40"));
        // Someone deletes the chosen recipient meanwhile: the order's reference to it is refused.
        QVERIFY(backend.exec(QStringLiteral("delete from destinatarios where id = ?::uuid"), {luis}));
        // The same signal as for a failed check of the fields, here sent after the backend
        // refused. That answer takes longer, hence the long bound.
        QSignalSpy detenido(page, &CrearOrdenScreen::guardadoDetenido);
        const qsizetype marca = Ui::snackMark();
        tocar(page->botonCrear());
        QTRY_COMPARE_WITH_TIMEOUT(detenido.size(), 1, kEsperaLarga);
        QTRY_COMPARE(Ui::newestSnackSince(marca),
                     QStringLiteral("Error al crear orden: No se puede completar porque hay datos "
                                    "relacionados que lo impiden."));
        // The page is still on top and its push unanswered, so whoever opened it is not told of an
        // order that does not exist.
        QCOMPARE(p.app->current(), page);
        QVERIFY(!p.resultado->has_value());
        QCOMPARE(page->estado()->destinatarioSeleccionado->value("nombre").toString(), QStringLiteral("Luis"));
        QCOMPARE(page->seccionBultos()->peso()->text(), QStringLiteral("7"));
        QCOMPARE(page->seccionPago()->precio()->text(), QStringLiteral("40"));
        // The button works again, so the user can correct the choice and try once more.
        QVERIFY(page->botonCrear()->isEnabled());
        QVERIFY(ordenes(em.company.id).isEmpty());
    }

    // Automatic choice on, manual choice, and back.
    void repartidorManual() {
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        // An empty province is stored as null, so there is nothing to match the couriers'
        // provinces against.
        destinatario(em.company.id, QStringLiteral("Luis"), QString());
        repartidor(em.company, QStringLiteral("Beto"), QStringLiteral("[\"Matanzas\"]"));
        repartidor(em.company, QStringLiteral("Carla"), QStringLiteral("[\"Holguín\"]"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        CrearOrdenScreen *page = p.page;
        SeccionRepartidor *sec = page->seccionRepartidor();
        // Shown while no recipient is chosen, when no particular courier can be named yet.
        QVERIFY(Ui::showsText(page, QStringLiteral("Primer disponible")));
        buscar(page->seccionDestinatario()->selector(), {});
        QVERIFY(elegir(page->seccionDestinatario()->selector(), QStringLiteral("Luis")));
        // A recipient without a province: the first courier of the list (names Z to A).
        QCOMPARE(sec->vistaPrevia()->text(), QStringLiteral("Se asignará: Carla"));
        tocar(sec->manual());
        QVERIFY(sec->lista()->isVisible());
        // Going manual starts without a choice; the automatic Carla is not carried over.
        QCOMPARE(sec->lista()->currentIndex(), -1);
        QVERIFY(elegirEnLista(sec->lista(), QStringLiteral("Beto")));
        QCOMPARE(page->estado()->repartidorManual, std::optional<QString>(QStringLiteral("Beto")));
        tocar(sec->automatico());
        tocar(sec->manual());
        QCOMPARE(sec->lista()->currentIndex(), -1); // choosing "Automático" dropped the hand choice
        buscar(page->seccionEmisor()->selector(), {});
        QVERIFY(elegir(page->seccionEmisor()->selector(), QStringLiteral("Ana")));
        elegirFecha(page, 1);
        escribir(page->seccionPago()->precio(), QStringLiteral("10"));
        // Saved in manual mode with nobody picked. The page does not refuse this, it makes an
        // order without a courier.
        tocar(page->botonCrear());
        QTRY_VERIFY_WITH_TIMEOUT(p.resultado->has_value(), kEsperaLarga);
        QVERIFY(fila(ordenes(em.company.id).first()).value("repartidor_nombre").isNull());
    }

    // The main branch is created from the company's address, once, even by two pages opened together.
    void sucursalPrincipalUnaVez() {
        // No branch is inserted here; both pages find a company with an address and without a
        // branch.
        const Empresa em = empresa(
            {.tenantColumns = {{"direccion", "Calle Ocho 100"}, {"provincia", "Florida"}, {"municipio", "Miami"}}});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        AppHarness app;
        app.start(new QWidget);
        auto *a = new CrearOrdenScreen;
        auto *b = new CrearOrdenScreen;
        QSignalSpy la(a, &CrearOrdenScreen::datosCargados);
        QSignalSpy lb(b, &CrearOrdenScreen::datosCargados);
        // Neither push is waited for, so the two pages load at the same time and both see that the
        // branch is missing.
        app.navigator()->push(a, Transition::None);
        app.navigator()->push(b, Transition::None);
        // Both loads must be over before counting, or the second page could still add its branch
        // afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(!la.isEmpty() && !lb.isEmpty(), kEsperaLarga);
        const auto sucursales = backend.query(
            QStringLiteral("select nombre, pais, provincia, municipio, direccion, es_principal from sucursales where "
                           "tenant_id = ?::uuid"),
            {em.company.id});
        QCOMPARE(sucursales.size(), 1);
        QCOMPARE(sucursales.first().value("nombre").toString(), QStringLiteral("Sucursal Principal"));
        QCOMPARE(sucursales.first().value("pais").toString(), QStringLiteral("Estados Unidos"));
        QCOMPARE(sucursales.first().value("provincia").toString(), QStringLiteral("Florida"));
        QCOMPARE(sucursales.first().value("municipio").toString(), QStringLiteral("Miami"));
        QCOMPARE(sucursales.first().value("direccion").toString(), QStringLiteral("Calle Ocho 100"));
        QCOMPARE(sucursales.first().value("es_principal").toBool(), true);
        // Both pages list the branch, including the one that did not create it.
        QCOMPARE(a->estado()->sucursales.size(), 1);
        QCOMPARE(b->estado()->sucursales.size(), 1);
        // Name, the mark for the main branch, then the address after a dash.
        QCOMPARE(SeccionRecogidaSucursal::textoSucursal(a->estado()->sucursales.first()),
                 QStringLiteral("Sucursal Principal (Principal) - Calle Ocho 100"));
    }

    // Several branches: the main one first and chosen, then Z to A.
    void sucursalesEnOrden() {
        const Empresa em = empresa();
        // Inserted in an order that differs from the expected one, with the main branch in the
        // middle. "Almacén Norte" would come last from Z to A, so standing first is due to its
        // mark.
        for (const auto &[nombre, principal] :
             {std::pair{"Bodega", false}, std::pair{"Almacén Norte", true}, std::pair{"Centro", false}})
            backend.exec(QStringLiteral("insert into sucursales (tenant_id, nombre, es_principal, direccion) values "
                                        "(?::uuid, ?, ?, '')"),
                         {em.company.id, QString::fromUtf8(nombre), principal});
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        tocar(p.page->seccionSucursal()->fila()->interruptor());
        QComboBox *lista = p.page->seccionSucursal()->lista();
        QTRY_COMPARE(lista->count(), 3);
        // The address was stored as an empty text, so no dash and address follow the name.
        QCOMPARE(lista->itemText(0), QStringLiteral("Almacén Norte (Principal)"));
        QCOMPARE(lista->itemText(1), QStringLiteral("Centro"));
        QCOMPARE(lista->itemText(2), QStringLiteral("Bodega"));
        QCOMPARE(lista->currentIndex(), 0);
        QVERIFY(
            Ui::showsText(p.page, QStringLiteral("La orden será recogida por el cliente en la sucursal seleccionada")));
        tocar(p.page->seccionSucursal()->fila()->interruptor());
        // Turning pickup off drops the chosen branch, so an order for delivery is not stored with
        // one.
        QVERIFY(!p.page->estado()->sucursalId);
        QVERIFY(Ui::showsText(p.page, QStringLiteral("La orden será entregada en la dirección del destinatario")));
    }

    // "Crear Destinatario": the Cuban phone rule, the choices, a failure that keeps the dialog, and the new row.
    void crearDestinatario() {
        const Empresa em = empresa();
        // A recipient who was there before, to show that the list still holds him after the new
        // one is added.
        destinatario(em.company.id, QStringLiteral("Zacarías"), QStringLiteral("Granma"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        CrearOrdenScreen *page = p.page;
        // The dialog offers these provinces, so they have to be loaded before it is opened.
        QTRY_VERIFY(!page->estado()->provincias.isEmpty());
        SelectorCliente *sel = page->seccionDestinatario()->selector();
        // A search that finds nobody. Its text is expected to be there still at the end, when the
        // list is full again.
        buscar(sel, QStringLiteral("zzz"));
        tocar(sel->agregar());
        QTRY_VERIFY(abierto<DialogoCrearDestinatario>());
        DialogoCrearDestinatario *d = abierto<DialogoCrearDestinatario>();
        QVERIFY(Ui::showsText(d, QStringLiteral("+53")));
        QVERIFY(!d->crear()->isEnabled());
        // An untouched phone shows no complaint, although the button is already off.
        QVERIFY(!d->errorTelefono()->isVisible());
        // Seven digits beginning with 5: a Cuban mobile number needs eight, so the error appears
        // while typing.
        QTest::keyClicks(d->telefono(), QStringLiteral("5234567"));
        QVERIFY(d->errorTelefono()->isVisible());
        QCOMPARE(d->errorTelefono()->text(), QStringLiteral("Número inválido para Cuba"));
        // The 8 completes the number and clears the error; the letter is not taken into the field.
        QTest::keyClicks(d->telefono(), QStringLiteral("8a"));
        QCOMPARE(d->telefono()->text(), QStringLiteral("52345678")); // digits only
        QVERIFY(!d->errorTelefono()->isVisible());
        QTest::keyClicks(d->nombre(), QStringLiteral("   "));
        QVERIFY(elegirEnLista(d->provincia(), QStringLiteral("Granma")));
        // The municipalities follow from the province and may take a moment to arrive.
        QTRY_VERIFY(d->municipio()->count() > 0);
        QVERIFY(d->municipio()->findText(QStringLiteral("Bayamo")) >= 0);
        QVERIFY(elegirEnLista(d->municipio(), QStringLiteral("Bayamo")));
        QVERIFY(!d->crear()->isEnabled()); // a name of blanks
        escribir(d->nombre(), QStringLiteral(" Marta Ruiz "));
        QVERIFY(d->crear()->isEnabled());
        // Another province empties the municipality.
        QVERIFY(elegirEnLista(d->provincia(), QStringLiteral("Holguín")));
        QVERIFY(!d->crear()->isEnabled());
        QTRY_VERIFY(d->municipio()->count() > 0);
        // Any municipality of the new province will do, so the first is taken and its name kept
        // for comparing with the stored row.
        QVERIFY(elegirEnLista(d->municipio(), d->municipio()->itemText(0)));
        const QString municipio = d->municipio()->currentText();
        QTest::keyClicks(d->direccion(), QStringLiteral("Calle 5 "));
        // Nothing but blanks, which is expected to be stored as null.
        QTest::keyClicks(d->consejo(), QStringLiteral("  "));
        // The user loses his company meanwhile: the insert is refused, the dialog stays with what was typed.
        QVERIFY(backend.exec(QStringLiteral("update usuarios set tenant_id = null where id = ?::uuid"),
                             {em.admin.usuarioId}));
        tocar(d->crear());
        // The error is shown in the dialog itself, where the user still has the data to correct.
        QTRY_VERIFY(Ui::dialogCheck(d).startsWith(QStringLiteral("Error al crear destinatario: ")));
        QVERIFY(d->isVisible());
        // Still as typed, blanks included. Trimming is seen in the stored row and not in the
        // field.
        QCOMPARE(d->nombre()->text(), QStringLiteral(" Marta Ruiz "));
        // Gives the user the company back, so the same dialog can succeed on a second try without
        // anything being typed again.
        QVERIFY(backend.exec(QStringLiteral("update usuarios set tenant_id = ?::uuid where id = ?::uuid"),
                             {em.company.id, em.admin.usuarioId}));
        const qsizetype marca = Ui::snackMark();
        tocar(d->crear());
        QTRY_VERIFY(!abierto<DialogoCrearDestinatario>());
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Destinatario creado y seleccionado"));
        // Looked up by the trimmed name, so a row stored with its blanks would not be found.
        const auto rows = backend.query(
            QStringLiteral("select nombre, email, telefono, direccion, provincia, municipio, consejo_popular_batey, "
                           "empresa from destinatarios where tenant_id = ?::uuid and nombre = 'Marta Ruiz'"),
            {em.company.id});
        QCOMPARE(rows.size(), 1);
        const QVariantMap r = rows.first();
        // The field holds the eight digits alone; the prefix shown beside it is added when saving.
        QCOMPARE(r.value("telefono").toString(), QStringLiteral("+5352345678"));
        QCOMPARE(r.value("direccion").toString(), QStringLiteral("Calle 5"));
        QCOMPARE(r.value("provincia").toString(), QStringLiteral("Holguín"));
        QCOMPARE(r.value("municipio").toString(), municipio);
        QVERIFY(r.value("email").isNull());
        QVERIFY(r.value("consejo_popular_batey").isNull());
        QVERIFY(r.value("empresa").isNull());
        // Chosen, and the list holds every row again with the new one last.
        QCOMPARE(page->estado()->destinatarioSeleccionado->value("nombre").toString(), QStringLiteral("Marta Ruiz"));
        QCOMPARE(nombres(sel), (QStringList{"Zacarías", "Marta Ruiz"}));
        // The old search text stays, yet the list is not filtered by it, or neither name would be
        // in it.
        QCOMPARE(sel->busqueda()->text(), QStringLiteral("zzz"));
    }

    void reglaTelefonoCubano_data() {
        // Numbers beginning with 5 need exactly eight digits. The others may have seven or eight,
        // as the two landline rows show.
        QTest::addColumn<QString>("telefono");
        QTest::addColumn<bool>("valido");
        QTest::newRow("mobile, 8 digits") << "51234567" << true;
        QTest::newRow("mobile, 7 digits") << "5123456" << false;
        QTest::newRow("landline, 7 digits") << "7123456" << true;
        QTest::newRow("landline, 8 digits") << "71234567" << true;
        QTest::newRow("9 digits") << "712345678" << false;
        QTest::newRow("empty") << "" << false;
    }
    void reglaTelefonoCubano() {
        // The rule is asked directly on a dialog that is never shown, so no page, company or
        // sign-in is needed.
        QFETCH(QString, telefono);
        QFETCH(bool, valido);
        DialogoCrearDestinatario crear(VarianteDialogoDestinatario::crear({}, QStringLiteral("Cuba")), std::nullopt,
                                       nullptr);
        QCOMPARE(crear.isValidPhone(telefono), valido);
    }

    // "Crear Emisor": no empty name; a failure keeps the dialog; the new row is chosen.
    void crearEmisor() {
        const Empresa em = empresa();
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        CrearOrdenScreen *page = p.page;
        tocar(page->seccionEmisor()->selector()->agregar());
        QTRY_VERIFY(abierto<DialogoCrearEmisor>());
        DialogoCrearEmisor *d = abierto<DialogoCrearEmisor>();
        QVERIFY(!d->crear()->isEnabled());
        QTest::keyClicks(d->nombre(), QStringLiteral("  "));
        QVERIFY(!d->crear()->isEnabled());
        escribir(d->nombre(), QStringLiteral("Carlos"));
        // Senders are not held to the Cuban rule: brackets and blanks are taken as typed, and just
        // the outer blanks are gone from the stored row.
        QTest::keyClicks(d->telefono(), QStringLiteral(" (305) 555 "));
        // Without a company the insert is refused, as in crearDestinatario(); the dialog has to
        // stay open with the phone unchanged.
        QVERIFY(backend.exec(QStringLiteral("update usuarios set tenant_id = null where id = ?::uuid"),
                             {em.admin.usuarioId}));
        tocar(d->crear());
        QTRY_VERIFY(Ui::dialogCheck(d).startsWith(QStringLiteral("Error al crear emisor: ")));
        QVERIFY(d->isVisible());
        QCOMPARE(d->telefono()->text(), QStringLiteral(" (305) 555 "));
        QVERIFY(backend.exec(QStringLiteral("update usuarios set tenant_id = ?::uuid where id = ?::uuid"),
                             {em.company.id, em.admin.usuarioId}));
        // Taken after the failure, so the message found below belongs to the second try.
        const qsizetype marca = Ui::snackMark();
        tocar(d->crear());
        QTRY_VERIFY(!abierto<DialogoCrearEmisor>());
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Emisor creado y seleccionado"));
        const auto rows = backend.query(
            QStringLiteral("select telefono, email, direccion, empresa, pais from emisores where tenant_id = ?::uuid"),
            {em.company.id});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("telefono").toString(), QStringLiteral("(305) 555"));
        QVERIFY(rows.first().value("email").isNull());
        // An empty text is what toString() gives for null too, so this accepts both, while e-mail,
        // company and country must be null.
        QCOMPARE(rows.first().value("direccion").toString(), QString());
        QVERIFY(rows.first().value("empresa").isNull());
        QVERIFY(rows.first().value("pais").isNull());
        // The new sender is already chosen when the dialog closes; the user does not have to look
        // for him in the list.
        QCOMPARE(page->estado()->emisorSeleccionado->value("nombre").toString(), QStringLiteral("Carlos"));
    }

    // The page's lists are read past the 1,000 rows one read answers: the 1,001st sender, recipient and courier
    // are there, each once.
    void listasDeMasDeMilFilas() {
        const Empresa em = empresa();
        // Done before the page opens, since the lists are read as it loads.
        llenarMasDeMil(em.company.id);
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        OrdenFormEstado *e = p.page->estado();
        QCOMPARE(e->emisores.size(), 1001);
        QCOMPARE(e->destinatarios.size(), 1001);
        QCOMPARE(e->repartidores.size(), 1001);
        // The count alone could hide a row read twice and another one missed where two reads meet.
        // As many different ids as rows rules that out.
        QSet<QString> ids;
        for (const QJsonObject &f : e->emisores)
            ids.insert(f.value("id").toString());
        QCOMPARE(ids.size(), 1001);
    }

    // The back arrow closes the page without a result.
    void volverSinResultado() {
        const Empresa em = empresa();
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir();
        tocar(p.page->findChild<QAbstractButton *>(QStringLiteral("volverAtras")));
        // The push is answered here as well, but with an invalid value, which is how the opener
        // tells leaving from saving.
        QTRY_VERIFY(p.resultado->has_value());
        QVERIFY(!p.resultado->value().isValid());
        QCOMPARE(p.app->currentName(), QStringLiteral("inicio"));
    }
};

// As Q_OBJECT is used in a class defined in this .cpp, the generated moc code has to be included
// after it.
QUENZAR_TEST_MAIN(TestCrearOrdenScreen)
#include "tst_crear_orden_screen.moc"
