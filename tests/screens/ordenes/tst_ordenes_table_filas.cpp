// quenzar-test: backend
// quenzar-test: timeout 300
// quenzar-test: cost 64
#include "models/orden_valores.h"
#include "platform/app_form.h"
#include "platform/supabase/supabase_exception.h"
#include "platform/ui/snack_bar.h"
#include "screens/ordenes/editar_orden_screen.h"
#include "screens/ordenes/ver_orden_screen.h"
#include "screens/panel/page_registry.h"
#include "screens/personal/mapa_repartidor_screen.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/ordenes_table_rig.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "support/write_fault.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QToolTip>

#include <utility>

using namespace rig;
using namespace std::chrono_literals;
using OrdenesTabla::AccionFila;

// Drives the row buttons of the orders table, from which buttons a given order gets to what
// pressing view, edit, map, delete and repeat does. The strip and look tests are pure table
// lookups. The page tests share one pattern: create companies and orders through the backend, open
// the page in a Mesa as an administrator, press a button, then compare the snack bar with the
// stored rows. Stored rows are read by direct query rather than through the page, so a stale table
// can't hide a wrong write. Fault objects and the fake clock must be in place before the page
// opens. The declaration below lets the action type travel through test data columns.
Q_DECLARE_METATYPE(OrdenesTabla::AccionFila)

namespace {

// Gives an empty string when no bar is showing, so callers can poll it while a message is still on
// its way and can also use it to check that a message has gone.
QString snack(QWidget *page) {
    SnackBar *bar = Ui::newestSnack(page);
    return bar ? bar->text() : QString();
}

// Without a bar this is an invalid colour, which equals none of the solid colours compared here,
// so a missing message fails the check instead of passing it.
QColor snackColor(QWidget *page) {
    SnackBar *bar = Ui::newestSnack(page);
    return bar ? bar->background() : QColor();
}

// The stored row as JSON (row rules do not apply).
QJsonObject fila(const QString &id) {
    // The row is turned into JSON text by the database and parsed here, so null columns arrive as
    // JSON nulls. An unknown id gives an empty object, whose values are undefined and not null.
    const auto filas =
        backend().query(QStringLiteral("select row_to_json(o)::text as j from ordenes o where id = ?::uuid"), {id});
    return filas.isEmpty() ? QJsonObject()
                           : QJsonDocument::fromJson(filas.first().value("j").toString().toUtf8()).object();
}

// Lists the ids of a company's orders, oldest first, with the id breaking ties between equal
// creation times. It is the measure of "nothing was written": a test expects exactly the ids it
// inserted itself.
QStringList idsDe(const QString &tenantId) {
    QStringList ids;
    for (const auto &f : backend().query(
             QStringLiteral("select id::text as id from ordenes where tenant_id = ?::uuid order by created_at, id"),
             {tenantId}))
        ids << f.value("id").toString();
    return ids;
}

// The placeholders are the order number, the sender and the recipient, in that order. The
// three-argument form of arg() fills them in one pass, so a percent sign inside a name is not
// expanded again.
const QString kRepetirTexto =
    QStringLiteral("¿Deseas crear una nueva orden basada en la orden #%1?\n\nLa nueva orden tendrá:\n"
                   "• Nuevo número de orden (generado automáticamente)\n• Estado: POR ENVIAR\n• Mismo emisor: %2\n"
                   "• Mismo destinatario: %3\n• Todos los demás campos vacíos (sin remesas, firmas, items, etc.)\n\n"
                   "⚠️ Esta será una orden completamente nueva con un número diferente.\n"
                   "Esta nueva orden NO puede marcarse como \"Atrasada\" porque es nueva.");

// The number is generated on insert, so a test can build this text only after reading the new row
// back.
QString exitoRepetir(const QString &numero) {
    return QStringLiteral("✅ Nueva orden #") + numero +
           QStringLiteral(" creada exitosamente\n⚠️ Recuerda: Esta orden tiene $0.00. Debes editarla para agregar "
                          "precio, items o remesas.");
}

// One text covers a missing sender, a missing recipient and an ambiguous name, so the tests that
// expect it can't tell from the message which lookup failed.
const QString kNoEncontrados = QStringLiteral("Error: No se encontraron los datos del emisor o destinatario");

} // namespace

// The backend object is shared by all tests of the class. Isolation comes from each backend test
// creating its own companies and counting rows, calls and notices per company or per order.
class TestOrdenesTableFilas : public QObject {
    Q_OBJECT

    TestBackend &be = TestBackend::instance();

    // Creates a new administrator on each call. Keep the result when both the e-mail and the
    // password are needed, as the crafted request test does.
    TestBackend::User admin(const TestBackend::Company &company) { return be.createUser(company, Rol::Administrador); }

    // A courier (or collector) of `company` named `nombre` with `provincias` as stored JSON text (empty: null).
    void repartidor(const TestBackend::Company &company, const QString &nombre, const QString &provincias,
                    const QString &tipo = QStringLiteral("REPARTIDOR")) {
        // The kind is stored beside the role: a collector has the same Repartidor role as a
        // courier and differs only in tipo_repartidor.
        const auto u = be.createUser(
            {.rol = Rol::Repartidor, .tenantId = company.id, .nombre = nombre, .extra = {{"tipo_repartidor", tipo}}});
        // An empty text is not valid JSON, so it is not sent and the column keeps what the user
        // was created with. A failing QVERIFY here leaves only this helper; the test is marked
        // failed but its caller goes on.
        if (!provincias.isEmpty())
            QVERIFY(be.exec(QStringLiteral("update usuarios set provincias_asignadas = ?::jsonb where id = ?::uuid"),
                            {provincias, u.usuarioId}));
    }

    // Opens the repeat confirmation of `id`'s row and answers it.
    static bool repetir(Mesa &mesa, const QString &id, const QString &boton) {
        // Selects the chip for all states first, because the repeat button belongs to delivered
        // orders and their row has to be among those shown. The helper reports by bool, since
        // QVERIFY can't be used in a function that returns a value; callers wrap it in QVERIFY.
        mesa.tocar("chipEstado_TODAS");
        if (!mesa.pulsarAccion(id, AccionFila::Recargar))
            return false;
        // The dialog may open a little after the press, so it is polled for up to the long bound.
        // Without the wait the click below could look for a dialog that is not there yet.
        if (!QTest::qWaitFor([] { return Ui::dialog(QStringLiteral("Recargar Orden")); }, kEsperaLarga))
            return false;
        return Ui::click(Ui::dialog(QStringLiteral("Recargar Orden")), boton);
    }

    // A delivered order of `company` from `emisor` to `destinatario`.
    QString entregada(const TestBackend::Company &company, const QVariant &emisor, const QVariant &destinatario) {
        // The address, price, payment, notes, courier and package count differ from what a repeat
        // should write, so a value copied from the old order shows up. For example, three packages
        // here against the one expected in the new order. The names are variants so that a test
        // can store a null sender.
        return insertOrden(company.id, {{"estado", "ENTREGADO"},
                                        {"emisor_nombre", emisor},
                                        {"destinatario_nombre", destinatario},
                                        {"direccion_destino", "Dirección de entonces"},
                                        {"precio_total_envio", 35},
                                        {"requiere_pago", true},
                                        {"monto_cobrar", 35},
                                        {"pagado", true},
                                        {"notas", "vieja"},
                                        {"repartidor_nombre", "Quien entregó"},
                                        {"cantidad_bultos", 3}});
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row. If the check
    // fails, that row's body is not run and the problem text is what gets reported.
    void init() {
        setAppForm(AppForm::Desktop);
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }
    // The strip by state and kind, left to right, with its tooltips; only the stored state counts.
    void strip_data() {
        // Each row lists the tooltips in painting order, so a missing, extra or misplaced button
        // fails the comparison. No backend or page is involved.
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("vencida");
        QTest::addColumn<QStringList>("botones");
        const QString ver = "Ver detalles", editar = "Editar orden", eliminar = "Eliminar orden",
                      recibo = "Imprimir recibo", etiqueta = "Imprimir etiqueta del paquete",
                      mapa = "Ver ubicación del repartidor en tiempo real",
                      repetir = "Recargar orden (crear nueva orden con mismo emisor y destinatario)";
        // A delivered order loses edit, delete, label and map and gains repeat, which appears in
        // no other state of this table.
        QTest::newRow("delivered") << "ENTREGADO"
                                   << "" << false << QStringList{ver, recibo, repetir};
        // The state is matched after trimming and without regard to letter case: two leading
        // blanks, lower case and a trailing blank still give the delivered strip.
        QTest::newRow("delivered, lower case with blanks") << "  entregado "
                                                           << "" << false << QStringList{ver, recibo, repetir};
        // Being a pickup makes no difference once the order is delivered, since the label button
        // that separates the two kinds is already gone.
        QTest::newRow("delivered pickup") << "ENTREGADO"
                                          << "RECOGIDA" << false << QStringList{ver, recibo, repetir};
        // The base strip of an open shipment. The rows below vary it: the map is added while the
        // order is out for delivery, and the label is dropped for a pickup.
        QTest::newRow("waiting shipment") << "POR ENVIAR"
                                          << "" << false << QStringList{ver, editar, eliminar, recibo, etiqueta};
        QTest::newRow("shipment out for delivery")
            << "EN REPARTO"
            << "" << false << QStringList{ver, editar, eliminar, recibo, etiqueta, mapa};
        QTest::newRow("out for delivery, any case")
            << "en reparto"
            << "" << false << QStringList{ver, editar, eliminar, recibo, etiqueta, mapa};
        // The estimate lies two days in the past, yet the map stays. A strip built from a computed
        // overdue state would lose it, as the stored overdue row below does.
        QTest::newRow("overdue by its estimate, stored out for delivery")
            << "EN REPARTO"
            << "" << true << QStringList{ver, editar, eliminar, recibo, etiqueta, mapa};
        // An order stored as overdue has no map button, even though one that is merely late by its
        // estimate keeps it.
        QTest::newRow("stored overdue") << "ATRASADO"
                                        << "" << false << QStringList{ver, editar, eliminar, recibo, etiqueta};
        QTest::newRow("pickup waiting") << "POR RECOGER"
                                        << "RECOGIDA" << false << QStringList{ver, editar, eliminar, recibo};
        // The two variations combine: a pickup has no label, and being out for delivery adds the
        // map at the end.
        QTest::newRow("pickup out for delivery")
            << "EN REPARTO"
            << "RECOGIDA" << false << QStringList{ver, editar, eliminar, recibo, mapa};
        // A cancelled order is treated like an open one: it can still be edited and deleted, and
        // it offers no repeat.
        QTest::newRow("cancelled") << "CANCELADA"
                                   << "" << false << QStringList{ver, editar, eliminar, recibo, etiqueta};
        QTest::newRow("recollected pickup") << "RECOGIDO"
                                            << "RECOGIDA" << false << QStringList{ver, editar, eliminar, recibo};
    }

    void strip() {
        QFETCH(QString, estado);
        QFETCH(QString, tipo);
        QFETCH(bool, vencida);
        QFETCH(QStringList, botones);
        Orden orden;
        orden.estado = estado;
        // An empty type in the table means the field is left at its default, so the shipment rows
        // also cover an order whose type was not given.
        if (!tipo.isEmpty())
            orden.tipoOrden = tipo;
        // Two full days keep the order overdue whatever the time of day or the time zone.
        if (vencida)
            orden.fechaEstimadaEntrega = QDateTime::currentDateTime().addDays(-2);
        QStringList vistos;
        // Comparing tooltips instead of enum values makes a failing list readable and checks the
        // tooltip texts in the same step.
        for (AccionFila a : OrdenesTabla::accionesDe(orden))
            vistos << OrdenesTabla::tooltip(a);
        QCOMPARE(vistos, botones);
    }

    // On the page, hovering each painted button of a row tells what it does, left to right.
    void stripTooltipsOnThePage() {
        const auto company = be.createCompany();
        // An out-for-delivery shipment has the longest strip, six buttons, and a delivered order
        // the one with the repeat button. Between them the two rows show all seven actions.
        const QString reparto = insertOrden(company.id, {{"estado", "EN REPARTO"}});
        const QString entregada = insertOrden(company.id, {{"estado", "ENTREGADO"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        mesa.tocar("chipEstado_TODAS");
        // Walks the button places of one row from the left and collects the tips. It returns early
        // with a marker text on a problem, because QVERIFY can't be used inside a lambda that
        // returns a value.
        const auto tooltips = [&](const QString &id) {
            QStringList vistos;
            const int fila = mesa.filaDe(id);
            const QRect celda = mesa.celda(fila, OrdenesTableModel::ColAcciones);
            QWidget *viewport = mesa.page->tabla()->viewport();
            // Eight is just a bound above the longest strip of six. The walk normally ends
            // earlier, at the first place that falls outside the cell or shows no tip.
            for (int i = 0; i < 8; ++i) {
                const QRect boton = OrdenesTableDelegate::botonRect(celda, i);
                // A place that doesn't fit wholly inside the cell can't hold a painted button, so
                // it ends the strip.
                if (!celda.contains(boton))
                    break;
                const QPoint punto = boton.center();
                // The toolkit hides a tip after a short delay; the next one is read once it is gone.
                QToolTip::hideText();
                // A tip still on screen from the previous button would be read as this one's,
                // which would make an empty place look like one more button.
                if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, kEsperaLarga))
                    return QStringList{QStringLiteral("<el consejo anterior no se ocultó>")};
                // Sending the help event straight to the viewport skips the hover delay of a real
                // mouse. It needs the point twice, in viewport and in screen coordinates, since
                // the tip is placed by the latter.
                QHelpEvent ayuda(QEvent::ToolTip, punto, viewport->mapToGlobal(punto));
                QCoreApplication::sendEvent(viewport, &ayuda);
                // No tip means the place lies past the last button. A button without a tooltip
                // would end the walk as well, and the shorter list then fails the comparison.
                if (!QToolTip::isVisible() || QToolTip::text().isEmpty())
                    break;
                vistos << QToolTip::text();
            }
            return vistos;
        };
        QCOMPARE(tooltips(reparto),
                 QStringList({"Ver detalles", "Editar orden", "Eliminar orden", "Imprimir recibo",
                              "Imprimir etiqueta del paquete", "Ver ubicación del repartidor en tiempo real"}));
        QCOMPARE(tooltips(entregada),
                 QStringList({"Ver detalles", "Imprimir recibo",
                              "Recargar orden (crear nueva orden con mismo emisor y destinatario)"}));
        const QRect primero = OrdenesTableDelegate::botonRect(mesa.celda(mesa.filaDe(reparto), 2), 0);
        QCOMPARE(primero.size(), QSize(28, 28));
    }

    // Icon and tint of each button.
    void buttonLook_data() {
        // Colours are written as lower-case "#rrggbb" because that is the form QColor::name()
        // returns; upper-case digits would fail the text comparison.
        QTest::addColumn<AccionFila>("accion");
        QTest::addColumn<QString>("icono");
        QTest::addColumn<QString>("color");
        QTest::newRow("view") << AccionFila::Ver << "eye"
                              << "#1976d2";
        QTest::newRow("edit") << AccionFila::Editar << "edit"
                              << "#ff9800";
        QTest::newRow("delete") << AccionFila::Eliminar << "delete"
                                << "#dc2626";
        QTest::newRow("receipt") << AccionFila::Recibo << "receipt"
                                 << "#ff9800";
        QTest::newRow("label") << AccionFila::Etiqueta << "print"
                               << "#4caf50";
        QTest::newRow("map") << AccionFila::Mapa << "location"
                             << "#1976d2";
        QTest::newRow("repeat") << AccionFila::Recargar << "replay"
                                << "#4caf50";
    }

    void buttonLook() {
        QFETCH(AccionFila, accion);
        QFETCH(QString, icono);
        QFETCH(QString, color);
        QCOMPARE(OrdenesTabla::icono(accion), icono);
        QCOMPARE(OrdenesTabla::color(accion).name(), color);
    }

    // Every button of a row opens what it names, on the page as a user taps it.
    void everyButtonOpensItsTarget() {
        const auto company = be.createCompany();
        const QString reparto = insertOrden(
            company.id, {{"estado", "EN REPARTO"}, {"repartidor_nombre", "Carlos"}, {"emisor_nombre", "Rosa"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        // Asks for the top page anew on each call, since every push and pop changes it. The
        // table's own page is kept below as the fixed point to return to.
        const auto arriba = [&] { return mesa.app.current(); };
        QWidget *tabla = arriba();

        QVERIFY(mesa.pulsarAccion(reparto, AccionFila::Ver));
        // The first condition guards the second: as long as the table is still on top, nothing is
        // searched for. The screen is looked up as a child, so it may sit inside a wrapper page.
        QTRY_VERIFY(arriba() != tabla && arriba()->findChild<VerOrdenScreen *>());
        // The order is read only once the screen has stopped loading; before that its id might not
        // be the one asked for.
        QTRY_VERIFY_WITH_TIMEOUT(!arriba()->findChild<VerOrdenScreen *>()->cargando(), kEsperaLarga);
        QCOMPARE(arriba()->findChild<VerOrdenScreen *>()->orden().id, reparto);
        mesa.app.navigator()->pop();
        // The next press must wait until the table is on top again, otherwise it would race with
        // the page being closed.
        QTRY_COMPARE(arriba(), tabla);

        QVERIFY(mesa.pulsarAccion(reparto, AccionFila::Editar));
        QTRY_VERIFY(arriba() != tabla && arriba()->findChild<EditarOrdenScreen *>());
        mesa.app.navigator()->pop();
        QTRY_COMPARE(arriba(), tabla);

        QVERIFY(mesa.pulsarAccion(reparto, AccionFila::Mapa));
        QTRY_VERIFY(arriba() != tabla);
        auto *mapa = arriba()->findChild<MapaRepartidorScreen *>();
        QVERIFY(mapa);
        // Checks that the map received this row's order: the name it would select is the courier
        // stored on it, Carlos.
        QCOMPARE(MapaRepartidorScreen::nombreAElegir(mapa->orden()), QStringLiteral("Carlos"));
        mesa.app.navigator()->pop();
        QTRY_COMPARE(arriba(), tabla);

        QVERIFY(mesa.pulsarAccion(reparto, AccionFila::Eliminar));
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Confirmar Eliminación")));
        // The dialog is cancelled, so this test leaves the order in place; the delete itself is
        // covered by the next test.
        QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Confirmar Eliminación")), QStringLiteral("Cancelar")));
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Confirmar Eliminación")));
    }

    // The confirmation names the order; "Eliminar" deletes it alone and the table follows.
    void deleteOne() {
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id, {{"emisor_nombre", "Rosa Díaz"}, {"destinatario_nombre", "Pedro"}});
        // A second order of the same company, there to show that the delete is limited to the
        // chosen id.
        const QString b = insertOrden(company.id);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        // Read before the delete, because afterwards there is no row left to read the number from.
        const QString numero = numeroDe(a);
        // Attached before the button is pressed, so a signal sent right after the delete is not
        // missed.
        QSignalSpy recaudacion(mesa.page, &OrdenesTableScreen::recaudacionActualizada);
        QVERIFY(mesa.pulsarAccion(a, AccionFila::Eliminar));
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Confirmar Eliminación")));
        QDialog *d = Ui::dialog(QStringLiteral("Confirmar Eliminación"));
        // The picture is taken before the click below, while the dialog is still open.
        keepPicture(d, QStringLiteral("fila-confirmar-eliminacion"));
        // Each text is checked by itself, and the failure message names the one that is missing.
        for (const QString &t :
             {QStringLiteral("¿Estás seguro de que deseas eliminar esta orden?"), QStringLiteral("Orden #") + numero,
              QStringLiteral("De: Rosa Díaz"), QStringLiteral("Para: Pedro"), QStringLiteral("Estado: POR ENVIAR"),
              QStringLiteral("Esta acción no se puede deshacer."), QStringLiteral("Cancelar"),
              QStringLiteral("Eliminar")})
            QVERIFY2(Ui::showsText(d, t), qPrintable(t));
        QVERIFY(Ui::click(d, QStringLiteral("Eliminar")));
        // The message comes only after the backend has answered, hence the long bound. Once it is
        // there, the row and the table can be read without further waiting.
        QTRY_COMPARE_WITH_TIMEOUT(snack(mesa.page),
                                  QStringLiteral("Orden #") + numero + QStringLiteral(" eliminada exitosamente"),
                                  kEsperaLarga);
        QCOMPARE(snackColor(mesa.page), QColor(0x4C, 0xAF, 0x50));
        // columna() gives this marker text when the row does not exist, which keeps a deleted row
        // apart from an empty column.
        QCOMPARE(columna(a, "id"), QStringLiteral("<sin fila>"));
        QCOMPARE(columna(b, "id"), b);
        QVERIFY(!mesa.modelo()->ordenPorId(a));
        QVERIFY(mesa.modelo()->ordenPorId(b));
        // The collection total is read again after the delete.
        QTRY_VERIFY_WITH_TIMEOUT(recaudacion.count() >= 1, kEsperaLarga);
    }

    // "Cancelar" and a tap outside the dialog both leave the order where it was.
    void deleteDeclined_data() {
        QTest::addColumn<bool>("fuera");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("tap outside") << true;
    }

    void deleteDeclined() {
        QFETCH(bool, fuera);
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(mesa.pulsarAccion(a, AccionFila::Eliminar));
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Confirmar Eliminación")));
        // Taken while the dialog is open, so that only messages caused by declining it count at
        // the end.
        const qsizetype marca = Ui::snackMark();
        if (fuera) {
            // The barrier is the widget around the dialog that takes outside clicks. A point five
            // pixels from its corner stays clear of the dialog in the middle.
            QWidget *barrier = mesa.app.window()->findChild<QWidget *>(QStringLiteral("dialogBarrier"));
            QVERIFY(barrier);
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Confirmar Eliminación")), QStringLiteral("Cancelar")));
        }
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Confirmar Eliminación")));
        // A reload started after the dialog closed would see a delete made before it.
        QVERIFY(mesa.recargar());
        // The order is checked both in the freshly loaded table and in the database, and no
        // message may have appeared since the mark.
        QVERIFY(mesa.modelo()->ordenPorId(a));
        QCOMPARE(columna(a, "id"), a);
        QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
    }

    // A refused delete shows the message the backend's words call for (red, 5 s), then the general one with what the
    // user reads of the failure (never the backend's own text); the order stays.
    void deleteErrors_data() {
        // Each row gives the refusal and the two messages that follow it. The first is chosen from
        // words in the refusal, the second shows the user-readable form of the failure.
        QTest::addColumn<QString>("falla"); // "FK" for a reference's refusal, else the refusal's message
        QTest::addColumn<QString>("especifico");
        QTest::addColumn<QString>("general"); // exact, or a start when it ends with "…"
        const QString permisos = "No tienes permisos para eliminar esta orden";
        // Two hundred characters are more than either limit, 100 for the specific message and 150
        // for the general one, so both cuts really happen.
        const QString largo = QString(200, QLatin1Char('x'));
        const QString general = "Error al eliminar orden: " + SupabaseException::kGeneral;
        // The only case that also carries an SQLSTATE, and the only one whose general message
        // explains the reason instead of using the general sentence.
        QTest::newRow("foreign key")
            << "FK"
            << "No se puede eliminar: La orden tiene datos relacionados (estadísticas, recaudación, etc.)"
            << "Error al eliminar orden: No se puede completar porque hay datos relacionados que lo impiden.";
        // A technical text contributes only its key words: "permission" selects the first message,
        // while the second falls back to the general sentence.
        QTest::newRow("permission") << "permission denied for table ordenes" << permisos << general;
        QTest::newRow("row security policy")
            << "new row violates row-level security policy for table \"ordenes\"" << permisos << general;
        QTest::newRow("trigger") << "el trigger de auditoría falló"
                                 << "Error en el proceso de eliminación. Intenta nuevamente." << general;
        // With no known word in the refusal, the first message has its own fallback, so both
        // messages end in the general sentence and differ only in how they start.
        QTest::newRow("anything else") << "algo raro"
                                       << "Error al eliminar: " + SupabaseException::kGeneral << general;
        // The text contains both key words, which fixes the order of the tests: foreign key is
        // looked for before permission. It has no SQLSTATE, so its general message differs from
        // that of the real foreign key case.
        QTest::newRow("foreign key words win over permission words")
            << "foreign key y permission a la vez"
            << "No se puede eliminar: La orden tiene datos relacionados (estadísticas, recaudación, etc.)" << general;
        // A sentence the backend wrote for users is what they read, cut as the general message cuts it.
        const QString protegida = "La orden está protegida por una permission de la empresa: " + largo;
        QTest::newRow("long permission refusal")
            << protegida << permisos << "Error al eliminar orden: " + protegida.left(150) + "…";
        // No key word here, so both messages show the sentence, cut differently. Its start takes
        // 30 characters: the first message keeps 70 of the filler and the second 120.
        const QString rara = "La orden no se pudo eliminar: " + largo;
        QTest::newRow("long unknown failure") << rara << "Error al eliminar: " + rara.left(100) + "..."
                                              << "Error al eliminar orden: " + rara.left(150) + "…";
    }

    void deleteErrors() {
        QFETCH(QString, falla);
        QFETCH(QString, especifico);
        QFETCH(QString, general);
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id);
        // The server's own words for a delete of a row another table still refers to.
        const bool referencia = falla == QLatin1String("FK");
        // Makes the backend refuse deletes of this one order. The foreign key case also passes
        // SQLSTATE 23503, PostgreSQL's code for a foreign key violation; the other cases depend on
        // the message alone.
        WriteFault rechazo(QStringLiteral("ordenes"), QStringLiteral("id"), a,
                           WriteFault::failure(referencia ? QStringLiteral("update or delete on table \"ordenes\" "
                                                                           "violates foreign key constraint "
                                                                           "\"ref_ordenes_orden_id_fkey\" on table "
                                                                           "\"ref_ordenes\"")
                                                          : falla,
                                               referencia ? QStringLiteral("23503") : QString(), {"DELETE"}));
        // Without this check a fault that was not installed would let the delete succeed, and the
        // test would fail later in a far less obvious place.
        QVERIFY(rechazo.made());
        // Created before the page, so the time the snack bars are shown is moved by the test and
        // not by waiting.
        FakeClock clock(QDateTime::currentDateTime());
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(mesa.pulsarAccion(a, AccionFila::Eliminar));
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Confirmar Eliminación")));
        QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Confirmar Eliminación")), QStringLiteral("Eliminar")));
        // The delete's answer comes in real time, so this is a real wait; only the display time
        // that follows is driven by the fake clock.
        QTRY_COMPARE_WITH_TIMEOUT(snack(mesa.page), especifico, kEsperaLarga);
        QCOMPARE(snackColor(mesa.page), QColor(0xDC, 0x26, 0x26));
        // The five seconds are checked from both sides: at 4.9 s the first message is still there,
        // and at 5.0 s the second has taken its place.
        clock.advance(4900ms);
        QCOMPARE(snack(mesa.page), especifico);
        clock.advance(100ms);
        const QString segundo = snack(mesa.page);
        // A closing ellipsis character in the data marks the text as a start only. The message on
        // screen ends in three separate dots, so the two could never be equal.
        if (general.endsWith(QStringLiteral("…"))) {
            // Drops the marker character and compares what is left as a prefix.
            QVERIFY2(segundo.startsWith(general.chopped(1)), qPrintable(segundo));
            // The fixed start has 25 characters, so a cut message is 25 + 150 + 3 = 178 long. The
            // length proves that the cut falls exactly at 150, which the prefix alone would not.
            QCOMPARE(segundo.size(), QStringLiteral("Error al eliminar orden: ").size() + 150 + 3);
            QVERIFY(segundo.endsWith(QStringLiteral("...")));
        } else {
            QCOMPARE(segundo, general);
        }
        QCOMPARE(snackColor(mesa.page), QColor(0xDC, 0x26, 0x26));
        // The second message also lasts five seconds, and nothing may be queued behind it.
        clock.advance(5s);
        QCOMPARE(snack(mesa.page), QString());
        QCOMPARE(columna(a, "id"), a);
        QVERIFY(mesa.modelo()->ordenPorId(a));
    }

    // A row naming another company's order (a crafted row): the delete reaches nothing there and says so.
    void deleteOtherCompanysOrder() {
        const auto company = be.createCompany();
        const auto otra = be.createCompany();
        const QString propia = insertOrden(company.id);
        const QString ajena = insertOrden(otra.id, {{"emisor_nombre", "Ajeno"}});
        FakeClock clock(QDateTime::currentDateTime());
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QList<Orden> ordenes = mesa.modelo()->ordenes();
        // The crafted row is a copy of the user's own order with only the id and the company
        // changed, so the page has no other sign that it is foreign.
        Orden falsa = ordenes.first();
        falsa.id = ajena;
        falsa.tenantId = otra.id;
        ordenes.append(falsa);
        mesa.modelo()->setOrdenes(ordenes);
        // The new list is filtered again with the current filter, so that the added row is among
        // those shown when its button is pressed.
        mesa.modelo()->aplicarFiltro(mesa.modelo()->filtro(), QDateTime::currentDateTime());
        QVERIFY(mesa.pulsarAccion(ajena, AccionFila::Eliminar));
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Confirmar Eliminación")));
        QVERIFY(Ui::click(Ui::dialog(QStringLiteral("Confirmar Eliminación")), QStringLiteral("Eliminar")));
        // No write fault is set up here: a delete that removes no row is reported with the same
        // text as a refused one.
        QTRY_COMPARE_WITH_TIMEOUT(snack(mesa.page), QStringLiteral("No tienes permisos para eliminar esta orden"),
                                  kEsperaLarga);
        // Lets the first message run out so that the queued general one can be read.
        clock.advance(5s);
        QVERIFY2(snack(mesa.page).startsWith(QStringLiteral("Error al eliminar orden: ")),
                 qPrintable(snack(mesa.page)));
        QCOMPARE(columna(ajena, "id"), ajena);
        QCOMPARE(columna(propia, "id"), propia);
    }

    // Crafted requests of one company's administrator against another company's order, without the company
    // filter the page adds: the backend's rules reach no row to delete and refuse a new row in that company.
    void craftedRequestsAgainstAnotherCompany() {
        const auto company = be.createCompany();
        const auto otra = be.createCompany();
        const QString ajena = insertOrden(otra.id);
        const auto user = admin(company);
        // Signs in without opening a page, so the requests below carry a real administrator's
        // session but nothing the page would add.
        QVERIFY(signInClient(user.email, user.password));
        // Asking for the ids back makes the answer list the rows deleted. Rows hidden by row
        // security raise no error on a delete, so an empty list is the only sign that nothing was
        // reached.
        const PostgrestResponse borradas =
            runTask(supabase().from("ordenes").remove().eq("id", ajena).select("id").execute());
        QCOMPARE(borradas.data.toArray().size(), 0);
        QCOMPARE(columna(ajena, "id"), ajena);
        // Unlike the delete, an insert that breaks the policy is an error, so here an exception is
        // expected and not an empty answer.
        QVERIFY_THROWS_EXCEPTION(PostgrestException,
                                 runTask(supabase()
                                             .from("ordenes")
                                             .insert(QJsonObject{{"tenant_id", otra.id}, {"estado", "POR ENVIAR"}})
                                             .select("id")
                                             .execute()));
        // One comparison covers both requests: the foreign order is still there and no second one
        // was added.
        QCOMPARE(idsDe(otra.id), QStringList{ajena});
    }

    // The repeat writes a new "POR ENVIAR" order from the current customer records, column by column, tells the
    // sender and the chosen courier, and leaves the delivered order alone.
    void repeatDeliveredOrder() {
        const auto company = be.createCompany({.nombre = QStringLiteral("Envíos Sol")});
        const QString emisorId = insertEmisor(company.id, "Rosa Díaz", "rosa@correo.test", "+13055550101");
        // The address differs from the one stored on the delivered order, so the new row shows
        // which of the two was used.
        const QString destinatarioId = insertDestinatario(company.id, {{"nombre", "Pedro Pérez"},
                                                                       {"direccion", "Calle Nueva #5"},
                                                                       {"telefono", "+5352001001"},
                                                                       {"provincia", "Holguín"},
                                                                       {"municipio", "Gibara"},
                                                                       {"consejo_popular_batey", "Centro"}});
        // Ana is created first but serves another province, so taking simply the first courier
        // would give the wrong name. Carlos's provinces are one JSON text with commas, and
        // "Holguín" matches only after splitting and trimming.
        repartidor(company, "Ana", "[\"Matanzas\"]");
        repartidor(company, "Carlos", "\"La Habana, Holguín\"");
        const QString vieja = entregada(company, "Rosa Díaz", "Pedro Pérez");
        // A full copy of the old row, compared at the end, so that a change in any of its columns
        // is noticed.
        const QJsonObject viejaAntes = fila(vieja);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        // The new order is expected to carry the company's name as its creator. Pressing before
        // the page knows that name could store something else.
        QTRY_VERIFY_WITH_TIMEOUT(mesa.page->nombreCreadoPor().has_value(), kEsperaLarga);

        mesa.tocar("chipEstado_TODAS");
        QVERIFY(mesa.pulsarAccion(vieja, AccionFila::Recargar));
        QTRY_VERIFY(Ui::dialog(QStringLiteral("Recargar Orden")));
        QDialog *d = Ui::dialog(QStringLiteral("Recargar Orden"));
        keepPicture(d, QStringLiteral("fila-recargar-orden"));
        QVERIFY(Ui::showsText(d, kRepetirTexto.arg(numeroDe(vieja), "Rosa Díaz", "Pedro Pérez")));
        QVERIFY(Ui::button(d, QStringLiteral("Cancelar")));
        // Taken just before the click, so that the success message looked for below belongs to
        // this repeat.
        const qsizetype marca = Ui::snackMark();
        QVERIFY(Ui::click(d, QStringLiteral("Crear Nueva Orden")));

        QTRY_VERIFY_WITH_TIMEOUT(idsDe(company.id).size() == 2, kEsperaLarga);
        // Picks whichever of the two ids is not the old one, so the test doesn't depend on how the
        // two rows sort.
        const QString nueva = idsDe(company.id).last() == vieja ? idsDe(company.id).first() : idsDe(company.id).last();
        const QJsonObject o = fila(nueva);
        const QString exito = exitoRepetir(o.value("numero_orden").toString());
        QTRY_COMPARE_WITH_TIMEOUT(Ui::newestSnackSince(marca), exito, kEsperaLarga);
        QCOMPARE(Ui::snackSaid(marca, exito).background, QColor(0x4C, 0xAF, 0x50));

        // The expected row, listing the columns that must be null as well as those with a value. A
        // column that is absent altogether fails too, because an undefined JSON value does not
        // equal null.
        const QJsonObject esperado{
            {"emisor_nombre", "Rosa Díaz"},
            {"destinatario_nombre", "Pedro Pérez"},
            {"direccion_destino", "Calle Nueva #5"},
            {"telefono_destinatario", "+5352001001"},
            {"provincia_destino", "Holguín"},
            {"municipio_destino", "Gibara"},
            {"consejo_popular_batey", "Centro"},
            {"descripcion", "Paquete de Rosa Díaz para Pedro Pérez"},
            {"estado", "POR ENVIAR"},
            {"fecha_entrega", QJsonValue()},
            {"repartidor_nombre", "Carlos"},
            {"notas", QJsonValue()},
            {"es_urgente", false},
            {"cantidad_bultos", 1},
            {"peso", QJsonValue()},
            {"largo", QJsonValue()},
            {"ancho", QJsonValue()},
            {"alto", QJsonValue()},
            {"creado_por_nombre", "Envíos Sol"},
            {"requiere_pago", false},
            {"monto_cobrar", 0},
            {"moneda", "CUP"},
            {"pagado", false},
            {"notas_pago", QJsonValue()},
            {"tiene_remesa", false},
            {"cantidad_remesa", QJsonValue()},
            {"requiere_firma", false},
            {"firma_url", QJsonValue()},
            {"items_adicionales", QJsonValue()},
            {"tenant_id", company.id},
            {"emisor_id", emisorId},
            {"destinatario_id", destinatarioId},
            // Not written: the backend's defaults.
            {"tipo_orden", QJsonValue()},
            {"precio_total_envio", QJsonValue()},
            {"moneda_precio_total_envio", QJsonValue()},
            {"recoger_en_sucursal", false},
            {"sucursal_id", QJsonValue()},
            {"foto_entrega", QJsonValue()},
            {"entregado_por", QJsonValue()},
            {"fecha_pago", QJsonValue()},
        };
        // Numbers are compared as doubles after checking that the stored value is a number at all,
        // so a text "0" would not pass for 0. The failure message gives the column and what was
        // found.
        for (auto it = esperado.begin(); it != esperado.end(); ++it)
            QVERIFY2(it.value().isDouble()
                         ? o.value(it.key()).isDouble() && o.value(it.key()).toDouble() == it.value().toDouble()
                         : o.value(it.key()) == it.value(),
                     qPrintable(it.key() + ": " + QJsonDocument(QJsonObject{{"v", o.value(it.key())}}).toJson()));
        const QDateTime creada = QDateTime::fromString(o.value("fecha_creacion").toString(), Qt::ISODateWithMs);
        QVERIFY(creada.isValid());
        // Two minutes either way leave room for a slow run and small clock differences, while the
        // date of an older order would still be caught.
        QVERIFY(qAbs(creada.secsTo(QDateTime::currentDateTime())) < 120);
        QVERIFY(o.value("numero_orden").toString() != numeroDe(vieja));
        QCOMPARE(fila(vieja), viejaAntes);

        // Notices about the new order: e-mail and WhatsApp to the sender, the courier's assignment notice.
        const auto llamadas = [&](const QString &funcion) {
            QList<QJsonObject> lista;
            for (const QJsonObject &c : be.functionCalls(funcion, company.id))
                if (c.value("payload").toObject().value("orden").toObject().value("id").toString() == nueva)
                    lista << c.value("payload").toObject();
            return lista;
        };
        QTRY_COMPARE_WITH_TIMEOUT(llamadas("send-order-email").size(), 1, kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(llamadas("send-order-whatsapp").size(), 1, kEsperaLarga);
        const QJsonObject email = llamadas("send-order-email").first();
        QCOMPARE(email.value("tipo").toString(), QStringLiteral("orden_creada"));
        QCOMPARE(email.value("email").toString(), QStringLiteral("rosa@correo.test"));
        const QJsonObject whatsapp = llamadas("send-order-whatsapp").first();
        QCOMPARE(whatsapp.value("tipo").toString(), QStringLiteral("orden_creada"));
        // The default of true makes a missing field fail: the call has to say explicitly that it
        // is not addressed to the recipient.
        QCOMPARE(whatsapp.value("tipo_destinatario").toBool(true), false);
        // The courier's id is stored as text in the notices table, so the user's id is cast for
        // the join.
        const auto avisos =
            be.query(QStringLiteral("select u.nombre, n.tipo, n.titulo, n.mensaje, n.leida, n.numero_orden "
                                    "from notificaciones_repartidores n join usuarios u on "
                                    "u.id::text = n.repartidor_id where n.orden_id = ?::uuid"),
                     {nueva});
        // Exactly one notice for the new order also shows that Ana, who was not chosen, got none.
        QCOMPARE(avisos.size(), 1);
        QCOMPARE(avisos.first().value("nombre").toString(), QStringLiteral("Carlos"));
        QCOMPARE(avisos.first().value("tipo").toString(), QStringLiteral("nueva_orden"));
        QCOMPARE(avisos.first().value("titulo").toString(), QStringLiteral("Nueva Orden Asignada"));
        QCOMPARE(avisos.first().value("mensaje").toString(),
                 QStringLiteral("Nueva orden asignada: Orden #") + o.value("numero_orden").toString());
        QCOMPARE(avisos.first().value("leida").toBool(), false);
        // The table shows the new order.
        QTRY_VERIFY_WITH_TIMEOUT(mesa.modelo()->ordenPorId(nueva), kEsperaLarga);
    }

    // The courier by the recipient's province, among the company's couriers and collectors.
    void repeatCourierChoice_data() {
        // A variant keeps a null province apart from an empty one. Both give no courier, but they
        // are stored differently.
        QTest::addColumn<QVariant>("provincia");
        QTest::addColumn<QStringList>("personas"); // nombre|provincias JSON|tipo, in creation order
        QTest::addColumn<QString>("esperado");     // "" for none
        // Ana comes first but doesn't serve the province. "La Habana, Holguín" splits into two
        // names, and the second matches once its leading blank is removed, so Carlos is chosen.
        QTest::newRow("a comma-separated text, trimmed")
            << QVariant("Holguín")
            << QStringList{"Ana|[\"Matanzas\"]|REPARTIDOR", "Carlos|\"La Habana, Holguín\"|REPARTIDOR"} << "Carlos";
        // "holguín" does not equal "Holguín", so Ana is passed over. Beto has a null list, which
        // counts as serving everywhere.
        QTest::newRow("other letter case does not serve; nothing assigned serves all")
            << QVariant("Holguín") << QStringList{"Ana|\"holguín\"|REPARTIDOR", "Beto||REPARTIDOR"} << "Beto";
        QTest::newRow("an empty list serves all")
            << QVariant("Holguín") << QStringList{"Ana|[\"Matanzas\"]|REPARTIDOR", "Beto|[]|REPARTIDOR"} << "Beto";
        // With no match at all the first courier is taken, so an order with a province goes
        // without a courier only when the company has none.
        QTest::newRow("nobody serves it: the first")
            << QVariant("Holguín") << QStringList{"Ana|[\"Matanzas\"]|REPARTIDOR"} << "Ana";
        QTest::newRow("a collector serves it")
            << QVariant("Holguín") << QStringList{"Ana|[\"Matanzas\"]|REPARTIDOR", "Rosa Rec|[\"Holguín\"]|RECOLECTOR"}
            << "Rosa Rec";
        QTest::newRow("no couriers") << QVariant("Holguín") << QStringList{} << "";
        // Beto would serve any province, yet he is not chosen: without a province no courier is
        // looked for, and the fallback to the first doesn't apply either.
        QTest::newRow("recipient without a province") << QVariant() << QStringList{"Beto||REPARTIDOR"} << "";
        QTest::newRow("recipient with an empty province") << QVariant("") << QStringList{"Beto||REPARTIDOR"} << "";
    }

    void repeatCourierChoice() {
        QFETCH(QVariant, provincia);
        QFETCH(QStringList, personas);
        QFETCH(QString, esperado);
        const auto company = be.createCompany();
        // Another company's courier who serves the province is never a candidate.
        const auto otra = be.createCompany();
        // Zeta would match most of the rows below. Were the search not limited to the company,
        // that name would turn up in the new order.
        repartidor(otra, "Zeta", "[\"Holguín\"]");
        for (const QString &p : personas) {
            // Empty parts are kept when splitting, so "Beto||REPARTIDOR" still gives three parts,
            // with an empty province text in the middle. Each entry must therefore contain both
            // bars.
            const QStringList partes = p.split('|');
            repartidor(company, partes.at(0), partes.at(1), partes.at(2));
        }
        insertEmisor(company.id, "Rosa", QVariant(), QVariant());
        QVariantMap destinatario{{"nombre", "Pedro"}};
        // An invalid variant leaves the key out, so the column is not written; the empty text of
        // the last row is stored as it is.
        if (provincia.isValid())
            destinatario.insert("provincia", provincia);
        insertDestinatario(company.id, destinatario);
        const QString vieja = entregada(company, "Rosa", "Pedro");
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(repetir(mesa, vieja, QStringLiteral("Crear Nueva Orden")));
        // Only the start is compared, because the new order's number is not known yet.
        QTRY_VERIFY_WITH_TIMEOUT(snack(mesa.page).startsWith(QStringLiteral("✅ Nueva orden #")), kEsperaLarga);
        const QStringList ids = idsDe(company.id);
        QCOMPARE(ids.size(), 2);
        const QString nueva = ids.first() == vieja ? ids.last() : ids.first();
        const QJsonObject o = fila(nueva);
        // No courier must be stored as null, not as an empty text, so the expected empty string is
        // turned into a JSON null.
        QCOMPARE(o.value("repartidor_nombre"), esperado.isEmpty() ? QJsonValue() : QJsonValue(esperado));
        // The courier's notice was awaited before the message.
        const auto avisos =
            be.query(QStringLiteral("select u.nombre from notificaciones_repartidores n join usuarios u "
                                    "on u.id::text = n.repartidor_id where n.orden_id = ?::uuid"),
                     {nueva});
        // The notice goes to the same person whose name was written, and without a courier there
        // is no notice.
        QCOMPARE(avisos.size(), esperado.isEmpty() ? 0 : 1);
        if (!esperado.isEmpty())
            QCOMPARE(avisos.first().value("nombre").toString(), esperado);
    }

    // Sender and recipient come from records of that exact name in the user's company; otherwise nothing is
    // written.
    void repeatWithoutRecords_data() {
        // Each row breaks one of the two lookups. An empty recipient means the company has none of
        // its own.
        QTest::addColumn<QVariant>("emisorOrden");
        QTest::addColumn<QStringList>("emisoresPropios");
        QTest::addColumn<QStringList>("emisoresAjenos");
        QTest::addColumn<QString>("destinatarioPropio");
        QTest::newRow("sender renamed since")
            << QVariant("Rosa Vieja") << QStringList{"Rosa Nueva"} << QStringList{} << "Pedro";
        // Two records with the same name are as bad as none: the repeat doesn't pick one of them.
        QTest::newRow("two senders of that name")
            << QVariant("Rosa") << QStringList{"Rosa", "Rosa"} << QStringList{} << "Pedro";
        QTest::newRow("sender only in another company")
            << QVariant("Rosa") << QStringList{} << QStringList{"Rosa"} << "Pedro";
        // The company really has a sender called "Sin emisor". An order whose sender is null must
        // not be matched to it through such a placeholder text.
        QTest::newRow("order without a sender") << QVariant() << QStringList{"Sin emisor"} << QStringList{} << "Pedro";
        // The sender is found here, so this row shows that a missing recipient alone stops the
        // repeat.
        QTest::newRow("recipient deleted since") << QVariant("Rosa") << QStringList{"Rosa"} << QStringList{} << "";
        QTest::newRow("name in other letter case")
            << QVariant("rosa") << QStringList{"Rosa"} << QStringList{} << "Pedro";
    }

    void repeatWithoutRecords() {
        QFETCH(QVariant, emisorOrden);
        QFETCH(QStringList, emisoresPropios);
        QFETCH(QStringList, emisoresAjenos);
        QFETCH(QString, destinatarioPropio);
        const auto company = be.createCompany();
        const auto otra = be.createCompany();
        for (const QString &n : emisoresPropios)
            insertEmisor(company.id, n, QVariant(), "+13055550101");
        for (const QString &n : emisoresAjenos)
            insertEmisor(otra.id, n, QVariant(), "+13055550101");
        // The other company always has a Pedro. In the row without an own recipient, a search
        // across companies would find him and create an order.
        insertDestinatario(otra.id, {{"nombre", "Pedro"}});
        if (!destinatarioPropio.isEmpty())
            insertDestinatario(company.id, {{"nombre", destinatarioPropio}});
        const QString vieja = entregada(company, emisorOrden, "Pedro");
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(repetir(mesa, vieja, QStringLiteral("Crear Nueva Orden")));
        QTRY_COMPARE_WITH_TIMEOUT(snack(mesa.page), kNoEncontrados, kEsperaLarga);
        // The exact list, and not just its length, shows that the delivered order is still the
        // only one. The other company must have gained nothing either.
        QCOMPARE(idsDe(company.id), QStringList{vieja});
        QCOMPARE(idsDe(otra.id), QStringList{});
    }

    // Which sender notices go out depends on his contacts and the senders' switch; WhatsApp asks no switch.
    void repeatSenderNotices_data() {
        // The three flags are the senders' switch and then whether an e-mail and a WhatsApp call
        // are expected.
        QTest::addColumn<QVariant>("email");
        QTest::addColumn<QVariant>("telefono");
        QTest::addColumn<bool>("interruptor");
        QTest::addColumn<bool>("conEmail");
        QTest::addColumn<bool>("conWhatsApp");
        QTest::newRow("both, switch on") << QVariant("r@x.test") << QVariant("+13055550101") << true << true << true;
        QTest::newRow("phone only") << QVariant() << QVariant("+13055550101") << true << false << true;
        // With both contacts present, turning the switch off stops the e-mail only.
        QTest::newRow("both, switch off") << QVariant("r@x.test") << QVariant("+13055550101") << false << false << true;
        // The phone is an empty text here, not null, and has to count as no phone.
        QTest::newRow("e-mail only") << QVariant("r@x.test") << QVariant("") << true << true << false;
    }

    void repeatSenderNotices() {
        QFETCH(QVariant, email);
        QFETCH(QVariant, telefono);
        QFETCH(bool, interruptor);
        QFETCH(bool, conEmail);
        QFETCH(bool, conWhatsApp);
        const auto company = be.createCompany({.settingsColumns = {{"notificaciones_emisores", interruptor}}});
        insertEmisor(company.id, "Rosa", email, telefono);
        insertDestinatario(company.id, {{"nombre", "Pedro"}});
        const QString vieja = entregada(company, "Rosa", "Pedro");
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(repetir(mesa, vieja, QStringLiteral("Crear Nueva Orden")));
        QTRY_VERIFY_WITH_TIMEOUT(snack(mesa.page).startsWith(QStringLiteral("✅ Nueva orden #")), kEsperaLarga);
        // Both notices start together; the one expected proves the other had its chance.
        const auto llamadas = [&](const QString &f) { return int(be.functionCalls(f, company.id).size()); };
        // First waits for the notices that are expected, then compares both counts. Checking a
        // zero straight away could pass simply because the call had not been made yet.
        if (conWhatsApp)
            QTRY_COMPARE_WITH_TIMEOUT(llamadas("send-order-whatsapp"), 1, kEsperaLarga);
        if (conEmail)
            QTRY_COMPARE_WITH_TIMEOUT(llamadas("send-order-email"), 1, kEsperaLarga);
        QCOMPARE(llamadas("send-order-whatsapp"), conWhatsApp ? 1 : 0);
        QCOMPARE(llamadas("send-order-email"), conEmail ? 1 : 0);
    }

    // A refused insert ends the repeat with its error; nothing is written and no notice goes out.
    void repeatInsertRefused() {
        const auto company = be.createCompany();
        // Sender, recipient, contacts and courier are all in order, so without the refusal this
        // repeat would write an order and send all its notices. That gives the zero counts at the
        // end their meaning.
        insertEmisor(company.id, "Falla Alta", "f@x.test", "+13055550101");
        insertDestinatario(company.id, {{"nombre", "Pedro"}, {"provincia", "Holguín"}});
        repartidor(company, "Beto", "");
        const QString vieja = insertOrden(
            company.id, {{"estado", "ENTREGADO"}, {"emisor_nombre", "Otro"}, {"destinatario_nombre", "Pedro"}});
        QVERIFY(be.exec(QStringLiteral("update ordenes set emisor_nombre = 'Falla Alta' where id = ?::uuid"), {vieja}));
        // Refuses any new order of this company. It has to come after the delivered order has been
        // inserted, since that insert would match the fault as well.
        WriteFault alta(QStringLiteral("ordenes"), QStringLiteral("tenant_id"), company.id,
                        WriteFault::failure(QStringLiteral("alta rechazada"), {}, {"INSERT"}));
        QVERIFY(alta.made());
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(repetir(mesa, vieja, QStringLiteral("Crear Nueva Orden")));
        // The backend's own words, "alta rechazada", are not shown; the user reads the general
        // sentence instead.
        QTRY_COMPARE_WITH_TIMEOUT(snack(mesa.page), "Error al crear nueva orden: " + SupabaseException::kGeneral,
                                  kEsperaLarga);
        QCOMPARE(idsDe(company.id), QStringList{vieja});
        // These counts are read after the error message has appeared, that is, once the repeat has
        // reported its end.
        QCOMPARE(be.functionCalls("send-order-email", company.id).size(), 0);
        QCOMPARE(be.functionCalls("send-order-whatsapp", company.id).size(), 0);
        // Counted by company and not by order, because there is no new order id to search for.
        QCOMPARE(be.query(QStringLiteral("select 1 from notificaciones_repartidores where tenant_id = ?::uuid"),
                          {company.id})
                     .size(),
                 0);
    }

    // "Cancelar" or a tap outside the confirmation writes nothing.
    void repeatDeclined_data() {
        QTest::addColumn<bool>("fuera");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("tap outside") << true;
    }

    void repeatDeclined() {
        QFETCH(bool, fuera);
        const auto company = be.createCompany();
        insertEmisor(company.id, "Rosa", QVariant(), QVariant());
        insertDestinatario(company.id, {{"nombre", "Pedro"}});
        const QString vieja = entregada(company, "Rosa", "Pedro");
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        const qsizetype marca = Ui::snackMark();
        // The helper always answers with a button of the dialog, so the tap outside has to open
        // the confirmation step by step.
        if (fuera) {
            mesa.tocar("chipEstado_TODAS");
            QVERIFY(mesa.pulsarAccion(vieja, AccionFila::Recargar));
            QTRY_VERIFY(Ui::dialog(QStringLiteral("Recargar Orden")));
            QWidget *barrier = mesa.app.window()->findChild<QWidget *>(QStringLiteral("dialogBarrier"));
            QVERIFY(barrier);
            // The same corner point as in the declined delete, outside the dialog.
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            QVERIFY(repetir(mesa, vieja, QStringLiteral("Cancelar")));
        }
        QTRY_VERIFY(!Ui::dialog(QStringLiteral("Recargar Orden")));
        // The reload is a full trip to the backend after the dialog has closed, which gives an
        // order wrongly started by the closing time to appear before the rows are counted.
        QVERIFY(mesa.recargar());
        QCOMPARE(idsDe(company.id), QStringList{vieja});
        QVERIFY2(Ui::snacksSince(marca).isEmpty(), qPrintable(Ui::snacksSince(marca).join(" | ")));
    }

    // Each confirmed repeat is one more order, even of the same delivered order.
    void repeatTwiceMakesTwo() {
        const auto company = be.createCompany();
        insertEmisor(company.id, "Rosa", QVariant(), QVariant());
        insertDestinatario(company.id, {{"nombre", "Pedro"}});
        const QString vieja = entregada(company, "Rosa", "Pedro");
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        for (int vez = 1; vez <= 2; ++vez) {
            // Clears the bars left by the previous round. Otherwise the first success message
            // would satisfy the second wait at once, and the rows would be counted too early.
            for (SnackBar *bar : SnackBar::inLine(mesa.page))
                bar->dismiss();
            QVERIFY(repetir(mesa, vieja, QStringLiteral("Crear Nueva Orden")));
            QTRY_VERIFY_WITH_TIMEOUT(snack(mesa.page).startsWith(QStringLiteral("✅ Nueva orden #")), kEsperaLarga);
            // The delivered order plus one for each round: two rows after the first repeat, three
            // after the second.
            QCOMPARE(idsDe(company.id).size(), 1 + vez);
        }
    }
};

QUENZAR_TEST_MAIN(TestOrdenesTableFilas)
#include "tst_ordenes_table_filas.moc"
