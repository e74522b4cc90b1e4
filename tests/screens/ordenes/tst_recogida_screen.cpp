// quenzar-test: backend
// quenzar-test: timeout 300
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_exception.h"
#include "platform/ui/calendar_view.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/recogida_screen.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/orden_form_driver.h"
#include "support/pictures.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/orden_form_estado.h"
#include "widgets/ordenes/calendario_fecha_entrega.h"
#include "widgets/ordenes/seccion_cliente.h"
#include "widgets/ordenes/seccion_fecha_entrega.h"
#include "widgets/shared_layout.h"
#include "widgets/shell_pages.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

using namespace OrdenFormDriver;

namespace {

// The calendar opens as a window of its own, so it is looked for among the top-level widgets and
// not under the page. The visibility test skips one that is closed but still exists. It returns
// null while none is showing, which lets elegirDia poll it until the calendar appears.
CalendarioFechaEntrega *calendarioAbierto() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CalendarioFechaEntrega *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

void guardarImagen(QWidget *widget, const QString &nombre) {
    Pictures::keep(widget, nombre);
}

// Text that does not parse, or whose top level is no object, gives an empty object. The
// comparisons that follow then fail on empty values and nothing crashes.
QJsonObject json(const QString &texto) {
    return QJsonDocument::fromJson(texto.toUtf8()).object();
}

} // namespace

// Apart from seccionDelShell, each test makes its own company, stores the senders and collectors
// it needs, signs in and then opens the page with abrir. That order matters, because abrir waits
// for the page's load and rows stored later would not be in it. The page is driven through its
// widgets, and results are read back from the tables by tenant id, so rows left by one test do not
// disturb another.
class TestRecogidaScreen : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // A company with its administrator, whose e-mail and password most tests pass to signInClient.
    struct Empresa {
        TestBackend::Company company;
        TestBackend::User admin;
    };

    Empresa empresa(const QString &nombre = {}) {
        Empresa e;
        e.company = backend.createCompany({.nombre = nombre});
        e.admin = backend.createUser(e.company, Rol::Administrador);
        return e;
    }

    // A sender as the pickup page's users store them; an empty state is stored as null.
    QString emisor(const QString &tenant, const QString &nombre, const QString &estado = QStringLiteral("Florida"),
                   const QString &telefono = QStringLiteral("3055550100"),
                   const QString &email = QStringLiteral("a@x.test"),
                   const QString &direccion = QStringLiteral("12 Ocean Dr")) {
        // An empty phone is stored as null too. City, zip code and country are fixed, which is
        // where the "Miami" that recogidaCompleta expects comes from. The new row's id is returned
        // as text, or an empty string when the insert gave no row.
        const auto rows = backend.query(
            QStringLiteral("insert into emisores (tenant_id, nombre, email, telefono, direccion, municipio, "
                           "provincia_estado, zip_code, pais) values (?::uuid, ?, ?, ?, nullif(?, ''), 'Miami', "
                           "nullif(?, ''), '33101', 'USA') returning id::text"),
            {tenant, nombre, email, telefono, direccion, estado});
        return rows.isEmpty() ? QString() : rows.first().value("id").toString();
    }

    // A collector (or, with `tipo` "REPARTIDOR", a delivery courier) of the company; `provincias` is JSON.
    TestBackend::User recolector(const QString &tenant, const QString &nombre, const QString &provincias,
                                 const QString &tipo = QStringLiteral("RECOLECTOR")) {
        // Collectors and delivery couriers share the role Repartidor; the column tipo_repartidor,
        // set by the update below, tells them apart.
        TestBackend::UserOptions o;
        o.rol = Rol::Repartidor;
        o.tenantId = tenant;
        o.nombre = nombre;
        TestBackend::User u = backend.createUser(o);
        // The text is cast to jsonb, so it must be valid JSON: a list is written as ["Florida"], a
        // comma text needs its own quotes as in "Florida, Texas", and the word null is stored as a
        // JSON null and not as an SQL null.
        backend.exec(QStringLiteral("update usuarios set provincias_asignadas = ?::jsonb, tipo_repartidor = ? "
                                    "where id = ?::uuid"),
                     {provincias, tipo, u.usuarioId});
        return u;
    }

    // Gives the company's orders, oldest first, with each whole row turned into JSON by the
    // database so that a test can check any column by name. An SQL null arrives as a JSON null,
    // for which isNull() is true; a misspelt column gives an undefined value, for which it is
    // false, so such a check fails.
    QList<QJsonObject> ordenes(const QString &tenant) {
        QList<QJsonObject> out;
        for (const QVariantMap &r : backend.query(QStringLiteral("select row_to_json(o)::text as f from ordenes o "
                                                                 "where tenant_id = ?::uuid order by created_at"),
                                                  {tenant}))
            out << json(r.value("f").toString());
        return out;
    }

    // Works as ordenes does, for the notices written to collectors.
    QList<QJsonObject> avisos(const QString &tenant) {
        QList<QJsonObject> out;
        for (const QVariantMap &r :
             backend.query(QStringLiteral("select row_to_json(n)::text as f from notificaciones_recolectores n "
                                          "where tenant_id = ?::uuid order by created_at"),
                           {tenant}))
            out << json(r.value("f").toString());
        return out;
    }

    // The harness is owned here, while page is a plain pointer that does not keep the screen
    // alive. After the page has closed itself, a test should go on with app alone, as the end of
    // recogidaCompleta does.
    struct Pagina {
        std::unique_ptr<AppHarness> app;
        RecogidaScreen *page = nullptr;
    };

    // The page as the first page (nothing beneath it) or pushed over a start page.
    Pagina abrir(bool sobreOtra) {
        Pagina p;
        p.app = std::make_unique<AppHarness>();
        p.page = new RecogidaScreen;
        // The spy must exist before the page is started or pushed, or a load that ends at once
        // would go unnoticed and the wait below would run to its limit.
        QSignalSpy cargados(p.page, &RecogidaScreen::datosCargados);
        // With a page beneath, the screen can close itself after a booking; as the first page it
        // has to stay. The object name set here is what recogidaCompleta later reads through
        // currentName().
        if (sobreOtra) {
            auto *inicio = new QWidget;
            inicio->setObjectName(QStringLiteral("inicio"));
            p.app->start(inicio);
            p.app->navigator()->push(p.page, Transition::None);
        } else {
            p.app->start(p.page);
        }
        ESPERAR_O_FALLAR([&] { return !cargados.isEmpty(); }, kEsperaLarga);
        // Lets events already queued when the load signal came, such as layout or repaint
        // requests, run before the test touches the page.
        QTest::qWait(0);
        return p;
    }

    // Opens the list with "Buscar", types the search and taps the sender.
    void elegirEmisor(RecogidaScreen *page, const QString &nombre) {
        // The button switches the list, so pressing it with the list already open would close it.
        // Hence the check first.
        SelectorCliente *sel = page->selectorEmisor();
        if (!sel->lista()->isVisible())
            tocar(sel->buscarBoton());
        // Its first word: QTest types ASCII only.
        escribir(sel->busqueda(), nombre.section(QLatin1Char(' '), 0, 0));
        // The typed word narrows the list, and the row is then picked by its full name: for "Ana
        // Pérez" the search is "Ana". A QVERIFY that fails here returns from this helper alone;
        // the calling test runs on with the failure recorded.
        QVERIFY(elegir(sel, nombre));
        QVERIFY(page->estado()->emisorSeleccionado.has_value());
    }

    // Picks the day `dias` after today in the calendar.
    void elegirDia(RecogidaScreen *page, int dias) {
        tocar(page->seccionFecha()->campo());
        QTRY_VERIFY(calendarioAbierto());
        CalendarioFechaEntrega *cal = calendarioAbierto();
        const QDate dia = QDate::currentDate().addDays(dias);
        // The cell rectangle is empty while the day is not on the page shown, so the calendar is
        // turned forward until it is. With today at 30 January and dias at 2, the target is 1
        // February. Paging goes one way, so dias must not point to a day before the first page
        // shown.
        while (cal->calendario()->cellRect(dia).isEmpty())
            cal->calendario()->nextPage();
        QTest::mouseClick(cal->calendario(), Qt::LeftButton, {}, cal->calendario()->cellRect(dia).center());
        // A click on a day is not enough: the choice has to be confirmed with the button before
        // the page's state receives the date.
        QVERIFY(Ui::click(cal, QStringLiteral("Seleccionar")));
        // This passes at once if a day was set earlier, so it proves the choice when the state
        // held no date before the call.
        QTRY_VERIFY(page->estado()->fechaEntrega.has_value());
    }

    // Presses "Crear Recogida" and waits for the attempt to end; the message it said since the press (m_marca),
    // whose bar may be gone by then.
    qsizetype m_marca = 0;
    // Yields the newest message said since the press, the text "<sin terminar>" if the attempt
    // never ended, or a null string if it ended without a message. Each of these makes a
    // comparison with the expected message fail readably.
    QString crear(RecogidaScreen *page) {
        // The same message again would only get its time back, not be said anew.
        for (SnackBar *bar : SnackBar::inLine(page))
            bar->dismiss();
        // Both the spy and the mark are set before the press. A check that fails at once can send
        // its signal and show its message during the tap itself, and both would otherwise be lost.
        QSignalSpy fin(page, &RecogidaScreen::recogidaTerminada);
        m_marca = Ui::snackMark();
        tocar(page->botonCrearRecogida());
        ESPERAR_O_FALLAR([&] { return !fin.isEmpty(); }, kEsperaLarga);
        if (fin.isEmpty())
            return QStringLiteral("<sin terminar>");
        // The end signal and the message need not come together, so the message gets its own wait.
        if (!QTest::qWaitFor([this] { return !Ui::newestSnackSince(m_marca).isEmpty(); }, kEsperaLarga))
            return {};
        return Ui::newestSnackSince(m_marca);
    }

    // Writes just the fields whose key is in the map and leaves the others as they are. That lets
    // nuevoEmisor fill the form in two calls, and lets validacionesEmisor leave a field untouched
    // by leaving out its key.
    void llenarFormulario(RecogidaScreen *page, const QMap<QString, QString> &valores) {
        const auto campo = [&](QLineEdit *c, const char *clave) {
            if (valores.contains(QLatin1String(clave)))
                escribir(c, valores.value(QLatin1String(clave)));
        };
        campo(page->campoNombre(), "nombre");
        campo(page->campoApellidos(), "apellidos");
        // The state has to be picked before the city is typed, because changing the state empties
        // the city; nuevoEmisor checks this. In the other order the typed city would be lost.
        if (valores.contains(QStringLiteral("estado")))
            QVERIFY(elegirEnLista(page->campoEstado(), valores.value(QStringLiteral("estado"))));
        campo(page->campoCiudad(), "ciudad");
        campo(page->campoZip(), "zip");
        campo(page->campoTelefono(), "telefono");
        campo(page->campoEmail(), "email");
        campo(page->campoDireccion(), "direccion");
    }

private Q_SLOTS:
    // Qt Test calls this before every test function, and again before each row of a data-driven
    // one.
    void init() { prepararEscritorio(); }

    // The shell's section opens the real page, which frames itself with its own key.
    void seccionDelShell() {
        // The page is built with no parent, harness or sign-in, so the smart pointer has to delete
        // it. The cast proves that the route gives the real screen and not some other widget.
        std::unique_ptr<QWidget> page(ShellPages::pageForRoute(QStringLiteral("recogida")));
        auto *recogida = qobject_cast<RecogidaScreen *>(page.get());
        QVERIFY(recogida);
        auto *shell = recogida->findChild<SharedLayout *>();
        QVERIFY(shell);
        QCOMPARE(shell->currentRoute(), QStringLiteral("recogida"));
    }

    // The whole booking: the row column by column, the collector's notice, the message and the way back.
    void recogidaCompleta() {
        const Empresa em = empresa(QStringLiteral("Envíos Caribe"));
        const QString emisorId =
            emisor(em.company.id, QStringLiteral("Ana Pérez"), QStringLiteral("Florida"), QStringLiteral("3055550100"),
                   QStringLiteral("ana@x.test"), QStringLiteral("12 Ocean Dr"));
        const auto rec = recolector(em.company.id, QStringLiteral("Rita"), QStringLiteral("[\"Florida\"]"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(true);
        RecogidaScreen *page = p.page;
        // An administrator's bookings carry the company's name as their creator. An employee's
        // carry the person's own name, as sinPaginaDebajoQuedaVacia checks.
        QCOMPARE(page->nombreCreadoPor(), std::optional<QString>(QStringLiteral("Envíos Caribe")));
        guardarImagen(page->window(), QStringLiteral("recogida_vacia"));

        elegirEmisor(page, QStringLiteral("Ana Pérez"));
        QVERIFY(Ui::showsText(page, QStringLiteral("Ana Pérez")));
        QVERIFY(Ui::showsText(page, QStringLiteral("3055550100")));
        QCOMPARE(page->seccionFecha()->campo()->text(), QStringLiteral("Seleccionar fecha"));
        elegirDia(page, 2);
        const QDate dia = QDate::currentDate().addDays(2);
        // Day and month are shown without leading zeros: 5 March 2025 reads 5/3/2025.
        QCOMPARE(page->seccionFecha()->campo()->text(),
                 QStringLiteral("%1/%2/%3").arg(dia.day()).arg(dia.month()).arg(dia.year()));
        guardarImagen(page->window(), QStringLiteral("recogida_lista"));

        // Two seconds of slack on either side of the booking keep rounding, or a small difference
        // between clocks, from failing the check of fecha_creacion below.
        const QDateTime antes = QDateTime::currentDateTime().addSecs(-2);
        const QString mensaje = crear(page);
        const QList<QJsonObject> filas = ordenes(em.company.id);
        QCOMPARE(filas.size(), 1);
        const QJsonObject o = filas.first();
        const QString numero = o.value("numero_orden").toString();
        QVERIFY(!numero.isEmpty());
        // The number in the message must be that of the stored row, which is why the order is read
        // back before the message is compared.
        QCOMPARE(mensaje, QStringLiteral("Recogida #%1 creada exitosamente. Recolector asignado: Rita").arg(numero));
        QCOMPARE(Ui::snackSaid(m_marca, mensaje).kind, SnackKind::Plain);
        QCOMPARE(o.value("emisor_nombre").toString(), QStringLiteral("Ana Pérez"));
        QCOMPARE(o.value("emisor_id").toString(), emisorId);
        // A pickup fills the destination columns with the sender's own address and phone, since
        // that is the place the collector goes to.
        QCOMPARE(o.value("direccion_destino").toString(), QStringLiteral("12 Ocean Dr"));
        QCOMPARE(o.value("municipio_destino").toString(), QStringLiteral("Miami"));
        QCOMPARE(o.value("provincia_destino").toString(), QStringLiteral("Florida"));
        QCOMPARE(o.value("telefono_destinatario").toString(), QStringLiteral("3055550100"));
        QCOMPARE(o.value("descripcion").toString(), QStringLiteral("Recogida programada para Ana Pérez"));
        QCOMPARE(o.value("estado").toString(), QStringLiteral("POR RECOGER"));
        QCOMPARE(o.value("tipo_orden").toString(), QStringLiteral("RECOGIDA"));
        const QDateTime creada = QDateTime::fromString(o.value("fecha_creacion").toString(), Qt::ISODateWithMs);
        QVERIFY2(creada >= antes && creada <= QDateTime::currentDateTime().addSecs(2),
                 qPrintable(o.value("fecha_creacion").toString()));
        // A tapped day is midnight UTC of its date, stored as written.
        QCOMPARE(o.value("fecha_entrega").toString(), dia.toString(Qt::ISODate) + QStringLiteral("T00:00:00"));
        QCOMPARE(o.value("repartidor_nombre").toString(), QStringLiteral("Rita"));
        QCOMPARE(o.value("creado_por_nombre").toString(), QStringLiteral("Envíos Caribe"));
        QCOMPARE(o.value("tenant_id").toString(), em.company.id);
        // Nothing else was written: the columns a shipment fills keep their defaults.
        QVERIFY(o.value("destinatario_id").isNull());
        QVERIFY(o.value("destinatario_nombre").isNull());
        QVERIFY(o.value("notas").isNull());
        QCOMPARE(o.value("es_urgente").toBool(), false);

        const QList<QJsonObject> n = avisos(em.company.id);
        QCOMPARE(n.size(), 1);
        // The notice names the collector by user id, while the order row is checked by the
        // collector's name. Both must point to the same person.
        QCOMPARE(n.first().value("recolector_id").toString(), rec.usuarioId);
        QCOMPARE(n.first().value("tipo").toString(), QStringLiteral("nueva_orden"));
        QCOMPARE(n.first().value("titulo").toString(), QStringLiteral("Nueva Orden de Recogida Asignada"));
        QCOMPARE(n.first().value("mensaje").toString(),
                 QStringLiteral("Nueva orden de recogida asignada: Orden #") + numero);
        QCOMPARE(n.first().value("orden_id").toString(), o.value("id").toString());
        QCOMPARE(n.first().value("numero_orden").toString(), numero);
        // The default of true makes the check fail if the column is null or absent; a plain
        // toBool() would give false there and pass.
        QCOMPARE(n.first().value("leida").toBool(true), false);

        // A page lay beneath: it closes half a second later.
        QTRY_COMPARE_WITH_TIMEOUT(p.app->currentName(), QStringLiteral("inicio"), kEsperaLarga);
    }

    // Alone in the stack the page stays, emptied for the next pickup; an employee is named personally.
    void sinPaginaDebajoQuedaVacia() {
        const Empresa em = empresa();
        TestBackend::UserOptions o;
        o.rol = Rol::Empleado;
        o.tenantId = em.company.id;
        o.nombre = QStringLiteral("Carla Ruiz");
        const auto empleado = backend.createUser(o);
        emisor(em.company.id, QStringLiteral("Beto"));
        emisor(em.company.id, QStringLiteral("Ana"));
        QVERIFY(signInClient(empleado.email, empleado.password));
        // Made after the sign-in, whose session timers must outlive it; destroyed after the page.
        FakeClock clock(QDateTime::currentDateTime());
        Pagina p = abrir(false);
        RecogidaScreen *page = p.page;
        elegirEmisor(page, QStringLiteral("Ana"));
        elegirDia(page, 1);
        QCOMPARE(crear(page), QStringLiteral("Recogida #%1 creada exitosamente. Sin recolector asignado.")
                                  .arg(ordenes(em.company.id).value(0).value("numero_orden").toString()));
        QCOMPARE(ordenes(em.company.id).first().value("creado_por_nombre").toString(), QStringLiteral("Carla Ruiz"));
        // With no collector in the company the pickup is still booked: the name column stays null
        // and no notice is written.
        QVERIFY(ordenes(em.company.id).first().value("repartidor_nombre").isNull());
        QVERIFY(avisos(em.company.id).isEmpty());
        // Past the half second after which a page with one beneath it closes.
        clock.advance(std::chrono::milliseconds(600));
        // The faked 600 ms lie beyond the half second, so a close that was due would have happened
        // by now. The page being current shows that none was planned.
        QCOMPARE(p.app->current(), page);
        // After a booking the state and the widgets must both be reset: the sender and day are
        // dropped, the search box is back and empty, and the list is closed but holds the senders
        // again.
        QVERIFY(!page->estado()->emisorSeleccionado);
        QVERIFY(!page->estado()->fechaEntrega);
        QVERIFY(page->selectorEmisor()->busqueda()->text().isEmpty());
        QVERIFY(page->selectorEmisor()->busqueda()->isVisible());
        QVERIFY(!page->selectorEmisor()->lista()->isVisible());
        // The senders come in descending name order, so Beto stands before Ana.
        QCOMPARE(nombres(page->selectorEmisor()), (QStringList{"Beto", "Ana"}));
        QCOMPARE(page->seccionFecha()->campo()->text(), QStringLiteral("Seleccionar fecha"));
        QVERIFY(!page->espera()->isVisible());
        // The arrow has nothing to go back to.
        tocar(page->botonVolver());
        QCOMPARE(p.app->current(), page);
    }

    // The collector by the sender's state: `provincias_asignadas` as a list, a comma text or null.
    void recolectorPorEstado_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QStringList>("recolectores"); // name=provincias JSON, in the order they were made
        QTest::addColumn<QString>("esperado");         // "" for none
        // Uno was made first but covers Texas, so a match on the state has to beat the order of
        // creation.
        QTest::newRow("a list holding the state")
            << "Florida" << QStringList{"Uno=[\"Texas\"]", "Dos=[\"Ohio\", \"Florida\"]"} << "Dos";
        // Splitting "Florida, Texas" at the comma leaves " Texas" with a leading blank, which
        // matches the sender's state once it is trimmed.
        QTest::newRow("comma text, parts trimmed")
            << "Texas" << QStringList{"Uno=[\"Ohio\"]", "Dos=\"Florida, Texas\""} << "Dos";
        // "florida" is not equal to "Florida", so nobody matches and the choice falls back to the
        // first collector, Uno, whose own list holds Ohio.
        QTest::newRow("case counts: the first one")
            << "Florida" << QStringList{"Uno=[\"Ohio\"]", "Dos=\"florida\""} << "Uno";
        // A collector without provinces counts as a match, so Dos wins over the older Uno and not
        // through the fallback.
        QTest::newRow("no provinces covers every state")
            << "Utah" << QStringList{"Uno=[\"Ohio\"]", "Dos=null"} << "Dos";
        QTest::newRow("an empty list covers every state") << "Utah" << QStringList{"Uno=[\"Ohio\"]", "Dos=[]"} << "Dos";
        // Neither list holds Utah. A pickup is still given to somebody, and the oldest collector
        // gets it.
        QTest::newRow("only other states: the first")
            << "Utah" << QStringList{"Uno=[\"Ohio\"]", "Dos=[\"Iowa\"]"} << "Uno";
        QTest::newRow("no collectors") << "Utah" << QStringList{} << "";
        // The empty state reaches the table as null. Uno covers every state, yet without a state
        // to look up nobody is assigned, not even by the fallback.
        QTest::newRow("sender without a state") << "" << QStringList{"Uno=null"} << "";
    }
    void recolectorPorEstado() {
        QFETCH(QString, estado);
        QFETCH(QStringList, recolectores);
        QFETCH(QString, esperado);
        const Empresa em = empresa();
        // Neither a delivery courier nor another company's collector ever gets a pickup.
        recolector(em.company.id, QStringLiteral("Repartidor"), QStringLiteral("null"), QStringLiteral("REPARTIDOR"));
        // The courier above and this collector both have no provinces, so they would match every
        // state, and both are older than the collectors of the data row. If the type or the
        // company were ignored in the choice, one of them could win and the row would fail.
        const Empresa otra = empresa();
        recolector(otra.company.id, QStringLiteral("Ajeno"), QStringLiteral("null"));
        QMap<QString, QString> ids;
        // Each entry is split at its first equals sign: Dos=["Ohio", "Florida"] gives the name
        // Dos, and the rest is the JSON for provincias_asignadas. The collectors are made in the
        // order listed, because the fallback goes by age. Their ids are kept to check later who
        // received the notice.
        for (const QString &r : recolectores) {
            const QString nombre = r.section(QLatin1Char('='), 0, 0);
            ids[nombre] = recolector(em.company.id, nombre, r.section(QLatin1Char('='), 1)).usuarioId;
            QTest::qWait(5); // distinct creation times
        }
        emisor(em.company.id, QStringLiteral("Ana"), estado);
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(false);
        elegirEmisor(p.page, QStringLiteral("Ana"));
        elegirDia(p.page, 1);
        const QString mensaje = crear(p.page);
        const QList<QJsonObject> filas = ordenes(em.company.id);
        QCOMPARE(filas.size(), 1);
        const QJsonObject o = filas.first();
        const QString numero = o.value("numero_orden").toString();
        const QList<QJsonObject> n = avisos(em.company.id);
        // No collector means three things at once: no name in the order, the message saying so,
        // and no notice. With a collector, name, message and notice must all speak of the same
        // one.
        if (esperado.isEmpty()) {
            QVERIFY(o.value("repartidor_nombre").isNull());
            QCOMPARE(mensaje, QStringLiteral("Recogida #%1 creada exitosamente. Sin recolector asignado.").arg(numero));
            QVERIFY(n.isEmpty());
        } else {
            QCOMPARE(o.value("repartidor_nombre").toString(), esperado);
            QCOMPARE(mensaje,
                     QStringLiteral("Recogida #%1 creada exitosamente. Recolector asignado: %2").arg(numero, esperado));
            QCOMPARE(n.size(), 1);
            QCOMPARE(n.first().value("recolector_id").toString(), ids.value(esperado));
        }
        QVERIFY(avisos(otra.company.id).isEmpty());
    }

    // The checks of a booking, before anything is written.
    void validacionesRecogida() {
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(false);
        // The sender is checked before the day. With both unset the message asks for the sender,
        // and it still does once a day is chosen; the day is asked for when it alone is unset.
        QCOMPARE(crear(p.page), QStringLiteral("Por favor selecciona o crea un emisor"));
        elegirDia(p.page, 1);
        QCOMPARE(crear(p.page), QStringLiteral("Por favor selecciona o crea un emisor"));
        // The day is cleared directly in the state, so notificar() has to tell the page about the
        // change. The sender chosen next then stands without a day.
        p.page->estado()->fechaEntrega.reset();
        p.page->estado()->notificar();
        elegirEmisor(p.page, QStringLiteral("Ana"));
        QCOMPARE(crear(p.page), QStringLiteral("Por favor selecciona una fecha de recogida"));
        QVERIFY(ordenes(em.company.id).isEmpty());
    }

    // The new-sender form's checks run in order; the first that fails is the only message.
    void validacionesEmisor_data() {
        QTest::addColumn<QStringList>("campos"); // key=value typed into the form
        QTest::addColumn<QString>("mensaje");
        // A form that passes every check. The rows below take one entry out or replace it, so that
        // a single field is at fault.
        const QStringList todo{"nombre=Ana", "apellidos=Perez",     "estado=Texas",    "ciudad=Austin",
                               "zip=73301",  "telefono=5125550100", "email=ana@x.test"};
        // Drops one field from the full form. The equals sign in the prefix makes the whole key
        // match, so a key that merely begins with the same letters would stay.
        const auto sin = [&](const QString &clave) {
            QStringList out;
            for (const QString &c : todo)
                if (!c.startsWith(clave + QLatin1Char('=')))
                    out << c;
            return out;
        };
        QTest::newRow("everything empty") << QStringList{} << "El nombre es obligatorio";
        // The parentheses join the replaced entry to the list of fields; without them it would go
        // into the next data column. Three blanks count as no name.
        QTest::newRow("blank first name") << (sin("nombre") << "nombre=   ") << "El nombre es obligatorio";
        QTest::newRow("no surnames") << sin("apellidos") << "Los apellidos son obligatorios";
        QTest::newRow("no state") << sin("estado") << "La provincia/estado es obligatoria";
        QTest::newRow("no city") << sin("ciudad") << "El municipio/ciudad es obligatorio";
        QTest::newRow("blank zip") << sin("zip") << "El código postal (ZIP Code) es obligatorio";
        QTest::newRow("no phone") << sin("telefono") << "El teléfono es obligatorio";
        QTest::newRow("no e-mail") << (sin("email") << "email=  ") << "El email es obligatorio";
        QTest::newRow("nine digits") << (sin("telefono") << "telefono=512555010")
                                     << "El teléfono debe tener 10 dígitos";
        // The field drops the two letters, so 51255ab501 becomes the eight digits 51255501 and the
        // length check refuses it.
        QTest::newRow("letters are not typed")
            << (sin("telefono") << "telefono=51255ab501") << "El teléfono debe tener 10 dígitos";
        QTest::newRow("e-mail without at sign") << (sin("email") << "email=ana.x.test") << "El email no es válido";
    }
    void validacionesEmisor() {
        QFETCH(QStringList, campos);
        QFETCH(QString, mensaje);
        const Empresa em = empresa();
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(false);
        RecogidaScreen *page = p.page;
        tocar(page->selectorEmisor()->agregar());
        QVERIFY(page->formularioEmisor()->isVisible());
        QMap<QString, QString> valores;
        for (const QString &c : campos)
            valores[c.section(QLatin1Char('='), 0, 0)] = c.section(QLatin1Char('='), 1);
        llenarFormulario(page, valores);
        QSignalSpy fin(page, &RecogidaScreen::emisorTerminado);
        const qsizetype marca = Ui::snackMark();
        tocar(page->botonCrearEmisor());
        // A failed check can end the attempt during the tap, before the wait begins. wait() counts
        // new signals alone, so the ones already caught have to be looked at first.
        QVERIFY(!fin.isEmpty() || fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), mensaje);
        QVERIFY(page->formularioEmisor()->isVisible());
        // A refused form stays open with its text as typed, blanks included, so that the user can
        // correct it. For rows without a name the map gives an empty string, which matches the
        // untouched field.
        QCOMPARE(page->campoNombre()->text(), valores.value(QStringLiteral("nombre")));
        // This test stores no sender of its own, so a single row for the company would mean that
        // the refused form had been written.
        QVERIFY(backend.query(QStringLiteral("select 1 from emisores where tenant_id = ?::uuid"), {em.company.id})
                    .isEmpty());
    }

    // A new sender: the stored row, the form emptied and closed, the sender chosen and the pickup made for it.
    void nuevoEmisor() {
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Zoila"));
        emisor(em.company.id, QStringLiteral("Ana"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(false);
        RecogidaScreen *page = p.page;
        tocar(page->selectorEmisor()->agregar());
        llenarFormulario(page, {{"nombre", "  Luis "}, {"apellidos", " Gomez  Paz "}, {"estado", "Texas"}});
        escribir(page->campoCiudad(), QStringLiteral("Austin"));
        // Another state empties the city typed for the first one.
        QVERIFY(elegirEnLista(page->campoEstado(), QStringLiteral("New York")));
        QVERIFY(page->campoCiudad()->text().isEmpty());
        // The second call adds the remaining fields and leaves name, surnames and state alone. The
        // city is given again because the change of state has just emptied it.
        llenarFormulario(page, {{"ciudad", " Buffalo"},
                                {"zip", "14201"},
                                {"telefono", "716555010099"}, // two digits too many: not typed
                                {"email", " luis@x.test "},
                                {"direccion", " 5 Main St "}});
        QCOMPARE(page->campoTelefono()->text(), QStringLiteral("7165550100"));
        QVERIFY(page->campoZip()->text() == QStringLiteral("14201"));
        guardarImagen(page->window(), QStringLiteral("recogida_nuevo_emisor"));
        QSignalSpy fin(page, &RecogidaScreen::emisorTerminado);
        const qsizetype marca = Ui::snackMark();
        tocar(page->botonCrearEmisor());
        QVERIFY(!fin.isEmpty() || fin.wait(kEsperaLarga));
        QTRY_COMPARE(Ui::newestSnackSince(marca), QStringLiteral("Emisor creado exitosamente"));

        const auto rows = backend.query(QStringLiteral("select row_to_json(e)::text as f from emisores e where "
                                                       "tenant_id = ?::uuid and pais = 'USA' and nombre like 'Luis%'"),
                                        {em.company.id});
        QCOMPARE(rows.size(), 1);
        const QJsonObject e = json(rows.first().value("f").toString());
        // Each name part is trimmed at its ends and the two are joined with one blank: "  Luis "
        // and " Gomez  Paz " give "Luis Gomez  Paz". The double blank inside the surnames is kept.
        QCOMPARE(e.value("nombre").toString(), QStringLiteral("Luis Gomez  Paz"));
        QCOMPARE(e.value("email").toString(), QStringLiteral("luis@x.test"));
        QCOMPARE(e.value("telefono").toString(), QStringLiteral("7165550100"));
        QCOMPARE(e.value("direccion").toString(), QStringLiteral("5 Main St"));
        // The city is stored as typed, leading blank included, while the name, e-mail and address
        // are trimmed.
        QCOMPARE(e.value("municipio").toString(), QStringLiteral(" Buffalo"));
        QCOMPARE(e.value("provincia_estado").toString(), QStringLiteral("New York"));
        QCOMPARE(e.value("zip_code").toString(), QStringLiteral("14201"));
        QCOMPARE(e.value("pais").toString(), QStringLiteral("USA"));

        // The chosen sender must carry the id the database gave the new row, since the pickup
        // below refers to the sender by it.
        QCOMPARE(page->estado()->emisorSeleccionado->value("id").toString(), e.value("id").toString());
        QVERIFY(!page->formularioEmisor()->isVisible());
        for (QLineEdit *c : {page->campoNombre(), page->campoApellidos(), page->campoCiudad(), page->campoZip(),
                             page->campoTelefono(), page->campoEmail(), page->campoDireccion()})
            QVERIFY2(c->text().isEmpty(), qPrintable(c->objectName()));
        // An index of -1 means that no state is selected, as in a form not yet used.
        QCOMPARE(page->campoEstado()->currentIndex(), -1);
        // Reloaded in name order; it shows once the choice is dropped and the list opened.
        tocar(page->selectorEmisor()->findChild<QPushButton *>(QStringLiteral("emisorQuitar")));
        tocar(page->selectorEmisor()->buscarBoton());
        // Zoila and Ana were stored before Luis, yet he stands between them: the list was loaded
        // again and sorted by name, descending, and the new row was not just added at the end.
        QCOMPARE(nombres(page->selectorEmisor()), (QStringList{"Zoila", "Luis Gomez  Paz", "Ana"}));
        QVERIFY(elegir(page->selectorEmisor(), QStringLiteral("Luis Gomez  Paz")));

        elegirDia(page, 3);
        crear(page);
        // value(0) gives an empty object when no order was made, so the comparisons below fail
        // cleanly where first() would not be allowed on an empty list.
        const QJsonObject o = ordenes(em.company.id).value(0);
        QCOMPARE(o.value("emisor_id").toString(), e.value("id").toString());
        QCOMPARE(o.value("direccion_destino").toString(), QStringLiteral("5 Main St"));
        QCOMPARE(o.value("provincia_destino").toString(), QStringLiteral("New York"));
    }

    // How the search, the list, the form and the chosen box switch one another.
    void seccionEmisor() {
        const Empresa em = empresa();
        emisor(em.company.id, QStringLiteral("Ana Pérez"), QStringLiteral("Florida"), QStringLiteral("3055550100"),
               QStringLiteral("ana@x.test"));
        emisor(em.company.id, QStringLiteral("Beto"), QStringLiteral("Texas"), QStringLiteral("5125550000"),
               QStringLiteral("BETO@y.test"));
        // This name holds a percent sign, a comma and a full stop, which could be read as part of
        // a filter; the search further down has to treat them as ordinary characters.
        emisor(em.company.id, QStringLiteral("100% Envios, S.A."), QStringLiteral("Ohio"), QStringLiteral("2165550199"),
               QStringLiteral("envios@z.test"));
        const QString largo = QStringLiteral("Ana María de los Ángeles Fernández Castellanos de la Torre y Villanueva");
        emisor(em.company.id, largo, QStringLiteral("Ohio"), QStringLiteral("2165550111"), QStringLiteral("m@z.test"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(false);
        RecogidaScreen *page = p.page;
        SelectorCliente *sel = page->selectorEmisor();
        QVERIFY(!sel->lista()->isVisible());
        // The field names itself, and says what it searches while it has the focus.
        QCOMPARE(sel->busqueda()->placeholderText(), QStringLiteral("Buscar emisor..."));
        // A widget gets the keyboard focus only in the active window, and the placeholder depends
        // on that focus.
        QApplication::setActiveWindow(page->window());
        sel->busqueda()->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(sel->busqueda()->placeholderText(), QStringLiteral("Nombre, email o teléfono"));
        sel->busqueda()->clearFocus();
        QTRY_COMPARE(sel->busqueda()->placeholderText(), QStringLiteral("Buscar emisor..."));
        // A long name ends in "…" inside the chosen box, which keeps its width.
        QTest::mouseClick(sel->busqueda(), Qt::LeftButton);
        QVERIFY(elegir(sel, largo));
        QVERIFY(waitForLayout());
        auto *nombre = sel->findChild<ElidedLabel *>(QStringLiteral("emisorNombreElegido"));
        QVERIFY(nombre && nombre->isVisible());
        // The character 0x2026 is the single "…" that ends a shortened text. The full name stays
        // available in the tooltip.
        QVERIFY2(nombre->shownText().endsWith(QChar(0x2026)), qPrintable(nombre->shownText()));
        QCOMPARE(nombre->toolTip(), largo);
        QVERIFY(sel->findChild<QWidget *>(QStringLiteral("emisorElegido"))->width() <= 500);
        tocar(sel->findChild<QPushButton *>(QStringLiteral("emisorQuitar")));
        // Dropping the choice must not open the new-sender form.
        QVERIFY(!page->formularioEmisor()->isVisible());
        // Tapping the field opens the list; "Buscar" switches it.
        QTest::mouseClick(sel->busqueda(), Qt::LeftButton);
        QVERIFY(sel->lista()->isVisible());
        tocar(sel->buscarBoton());
        QVERIFY(!sel->lista()->isVisible());
        tocar(sel->buscarBoton());
        QVERIFY(sel->lista()->isVisible());
        // Top to bottom: the field, the two buttons, then the open list.
        const auto top = [sel](QWidget *w) { return w->mapTo(sel, QPoint(0, 0)).y(); };
        const auto bottom = [&top](QWidget *w) { return top(w) + w->height(); };
        QVERIFY(bottom(sel->busqueda()) <= top(sel->buscarBoton()));
        QVERIFY(bottom(sel->busqueda()) <= top(sel->agregar()));
        QVERIFY(bottom(sel->buscarBoton()) <= top(sel->lista()));
        QVERIFY(bottom(sel->agregar()) <= top(sel->lista()));
        // Beto comes first in descending name order. The second line of a row is the phone, a
        // hyphen and the e-mail, with the e-mail's case kept as stored.
        QCOMPARE(sel->lista()->model()->index(0, 0).data(FilasClienteModel::SubtituloRole).toString(),
                 QStringLiteral("5125550000 - BETO@y.test"));
        // Case does not matter, blanks do, and filter characters are plain text.
        escribir(sel->busqueda(), QStringLiteral("beto@"));
        QCOMPARE(nombres(sel), QStringList{"Beto"});
        // The leading blank is not trimmed, and no name, e-mail or phone holds " beto", so nothing
        // is left.
        escribir(sel->busqueda(), QStringLiteral(" beto"));
        QCOMPARE(nombres(sel), QStringList{});
        QVERIFY(sel->lista()->isVisible()); // an empty box
        // Taken literally, the text is a part of "100% Envios, S.A." once case is ignored.
        escribir(sel->busqueda(), QStringLiteral("0% envios, s"));
        QCOMPARE(nombres(sel), QStringList{"100% Envios, S.A."});
        // These digits occur in 3055550100 alone among the four phones, and in no name or e-mail.
        escribir(sel->busqueda(), QStringLiteral("0100"));
        QCOMPARE(nombres(sel), QStringList{"Ana Pérez"});
        // "Agregar Nuevo" closes the list and opens the form; "Buscar" closes the form again.
        tocar(sel->agregar());
        QVERIFY(!sel->lista()->isVisible());
        QVERIFY(page->formularioEmisor()->isVisible());
        tocar(sel->buscarBoton());
        QVERIFY(sel->lista()->isVisible());
        QVERIFY(!page->formularioEmisor()->isVisible());
        // With the form open, a choice from the list keeps the form under the chosen box.
        tocar(sel->agregar());
        // Tapping the field opens the list and leaves the form open, whereas "Buscar" closes it.
        // This is how list and form can be open together.
        QTest::mouseClick(sel->busqueda(), Qt::LeftButton);
        QVERIFY(elegir(sel, QStringLiteral("Ana Pérez")));
        QVERIFY(page->formularioEmisor()->isVisible());
        QVERIFY(!sel->lista()->isVisible());
        QVERIFY(!sel->busqueda()->isVisible());
        QVERIFY(!sel->buscarBoton()->isVisible());
        QVERIFY(sel->buscarOtro()->isVisible());
        // "Buscar otro emisor" closes the form and switches the list, which shows once the choice is dropped.
        tocar(sel->buscarOtro());
        // The press switched the list on while the chosen box still hides it, so nothing is seen
        // until the choice is dropped.
        QVERIFY(!page->formularioEmisor()->isVisible());
        QVERIFY(!sel->lista()->isVisible());
        tocar(sel->findChild<QPushButton *>(QStringLiteral("emisorQuitar")));
        QVERIFY(!page->estado()->emisorSeleccionado);
        QVERIFY(sel->lista()->isVisible());
        // The close button alone leaves the list closed.
        QVERIFY(elegir(sel, QStringLiteral("Ana Pérez")));
        tocar(sel->findChild<QPushButton *>(QStringLiteral("emisorQuitar")));
        QVERIFY(sel->busqueda()->isVisible());
        // Choosing a sender closed the list, and this time "Buscar otro emisor" was not pressed in
        // between, so dropping the choice shows the search field alone.
        QVERIFY(!sel->lista()->isVisible());
    }

    // Another company's sender: never offered, and a booking or a crafted write naming it is refused and shown.
    void emisorDeOtraEmpresa() {
        const Empresa em = empresa();
        const Empresa otra = empresa();
        emisor(em.company.id, QStringLiteral("Propio"));
        const QString ajenoId = emisor(otra.company.id, QStringLiteral("Ajeno"));
        QVERIFY(signInClient(em.admin.email, em.admin.password));
        Pagina p = abrir(false);
        RecogidaScreen *page = p.page;
        // The page loads the senders of the signed-in user's company, so the other company's
        // sender is not in the list.
        QCOMPARE(nombres(page->selectorEmisor()), QStringList{"Propio"});

        // A sender row carrying the other company's id (as a crafted reply or a stale row would).
        QJsonObject ajeno = page->estado()->emisores.first();
        // Everything but the id stays that of the company's own sender, so the refusal can come
        // from nothing else. The row is put into the state directly, because the list cannot offer
        // it.
        ajeno.insert(QStringLiteral("id"), ajenoId);
        page->estado()->emisorSeleccionado = ajeno;
        page->estado()->notificar();
        elegirDia(page, 1);
        const QString mensaje = crear(page);
        // Only the prefix is compared; the rest is the error's own wording, which QVERIFY2 prints
        // if the check fails.
        QVERIFY2(mensaje.startsWith(QStringLiteral("Error al crear recogida: ")), qPrintable(mensaje));
        QVERIFY(ordenes(em.company.id).isEmpty());
        // The choice and the day stay for another try.
        QVERIFY(page->estado()->emisorSeleccionado.has_value());
        QVERIFY(page->estado()->fechaEntrega.has_value());
        QVERIFY(!page->espera()->isVisible());

        // The same row written straight to the backend, and an order placed in the other company.
        for (const auto &[tenant, emisorId] :
             {std::pair{em.company.id, ajenoId}, std::pair{otra.company.id, QString()}}) {
            // Two writes are tried in the session of the first company's administrator: an order
            // in the own company that names the other's sender, and an order placed in the other
            // company.
            QJsonObject fila{{"tipo_orden", "RECOGIDA"}, {"estado", "POR RECOGER"}, {"tenant_id", tenant}};
            // The second case leaves the sender out, so its refusal rests on the tenant alone.
            if (!emisorId.isEmpty())
                fila.insert(QStringLiteral("emisor_id"), emisorId);
            QVERIFY_THROWS_EXCEPTION(
                PostgrestException, runTask(supabase().from(QStringLiteral("ordenes")).insert(fila).select().single()));
        }
        // The thrown exception shows that the writes were refused; reading both companies' orders
        // shows that no row was left behind.
        QVERIFY(ordenes(em.company.id).isEmpty());
        QVERIFY(ordenes(otra.company.id).isEmpty());
    }
};

// The test class is declared in a .cpp file, so the .moc include after this line is needed to
// bring in its meta-object code; Qt Test finds the slots through it.
QUENZAR_TEST_MAIN(TestRecogidaScreen)
#include "tst_recogida_screen.moc"
