// quenzar-test: backend
// quenzar-test: timeout 300
// quenzar-test: cost 59
#include "models/orden_valores.h"
#include "platform/app_form.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "platform/ui/snack_bar.h"
#include "screens/panel/page_registry.h"
#include "services/ordenes/nombre_creado_por.h"
#include "services/ordenes/recaudacion_service.h"
#include "support/await_helpers.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/ordenes_table_rig.h"
#include "support/pagos_rig.h"
#include "support/proxy_backend.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"
#include "widgets/shared_layout.h"
#include "widgets/shell_pages.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUuid>

using namespace std::chrono_literals;
using namespace rig;

namespace {

// An order of the filter cases: what it is and its label (its `descripcion`).
struct OrdenCaso {
    // Stored as `descripcion`, the text that descripcionesMostradas() reads back, so the label
    // doubles as the key by which the filter cases name their expected rows.
    QString etiqueta;
    QString estado;
    bool recogida = false;
    bool urgente = false;
    // An offset from the moment the order is inserted, negative for the past. Because 0 stands for
    // "no estimate", a case cannot ask for an order due at this very moment.
    int estimadaEnSegundos = 0; // 0: no estimated moment
    QString emisor;
};

// Turns the compact text of a filter row into orders, kept in the order written, which filters()
// then uses for their creation times. "a3:EN REPARTO:past" becomes label a3, state EN REPARTO and
// an estimate 3600 s ago; "s1:POR ENVIAR:Ana Pérez" has no known mark in its third field, so that
// field becomes the sender.
QList<OrdenCaso> ordenesDe(const QString &texto) {
    // "label:STATE[:R][:U][:past|future][:sender]" separated by ";"
    QList<OrdenCaso> lista;
    // Skipping empty parts makes an empty text give an empty list; otherwise the "no orders" case
    // would insert one order without label or state.
    for (const QString &parte : texto.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList campos = parte.split(QLatin1Char(':'));
        OrdenCaso caso;
        // value() gives an empty string for a field that is not there, where at() would assert, so
        // a malformed part yields an order with blank fields instead of a crash.
        caso.etiqueta = campos.value(0);
        caso.estado = campos.value(1);
        // The marks after the state are told apart by their text, not their place, so they may
        // come in any order and be left out freely. What is not a known mark is taken as the
        // sender, the last such field winning; a sender called "R", "U", "past" or "future"
        // therefore cannot be written in this notation.
        for (int i = 2; i < campos.size(); ++i) {
            const QString &c = campos.at(i);
            if (c == QLatin1String("R"))
                caso.recogida = true;
            else if (c == QLatin1String("U"))
                caso.urgente = true;
            else if (c == QLatin1String("past"))
                caso.estimadaEnSegundos = -3600;
            else if (c == QLatin1String("future"))
                caso.estimadaEnSegundos = 86400;
            else
                caso.emisor = c;
        }
        lista << caso;
    }
    return lista;
}

} // namespace

// Qt Test runs each private slot as a test and pairs a slot with its `_data` twin by name. The
// tests share one backend but each one that stores data makes its own company, and rows, notices
// and departures are looked up by that company's id, so what an earlier test left behind does not
// enter the counts. Keep that when adding a test: a count taken over the whole backend would
// depend on the order of the tests.
class TestOrdenesTableScreen : public QObject {
    Q_OBJECT

    TestBackend &be = TestBackend::instance();

    // Creates a new account at each call. Two calls for one company give two different
    // administrators, which overdueNoticeOncePerLateness() relies on; a test that needs the same
    // account twice has to keep the returned user.
    TestBackend::User admin(const TestBackend::Company &company) { return be.createUser(company, Rol::Administrador); }

private Q_SLOTS:
    // Qt Test calls init() before each test function, and again before each row of a data-driven
    // one, so rows do not inherit the desktop set-up of the row before.
    void init() { prepararEscritorio(); }

    // Urgent orders first, then the newest; missing values last in both keys.
    void loadOrder() {
        // The seven orders are inserted out of their expected order, so a table that kept
        // insertion order would fail. Expected: the urgent ones by date (E 3 January, G 2 January,
        // B 1 January), then F, one millisecond newer than A, then A, then D without a date, and
        // last C, whose urgency is unknown although its date is the newest of all.
        const auto company = be.createCompany();
        const QString a = insertOrden(company.id, {{"descripcion", "A"}, {"fecha_creacion", "2025-01-02T10:00:00"}});
        const QString b = insertOrden(
            company.id, {{"descripcion", "B"}, {"es_urgente", true}, {"fecha_creacion", "2025-01-01T10:00:00"}});
        // A typed but null QVariant writes an explicit null into `es_urgente`. Leaving the column
        // out, as D does, is a different case: D sorts among the orders that are not urgent, C
        // after them.
        const QString c = insertOrden(company.id, {{"descripcion", "C"},
                                                   {"es_urgente", QVariant(QMetaType::fromType<bool>())},
                                                   {"fecha_creacion", "2025-01-05T10:00:00"}});
        const QString d = insertOrden(company.id, {{"descripcion", "D"}});
        const QString e = insertOrden(
            company.id, {{"descripcion", "E"}, {"es_urgente", true}, {"fecha_creacion", "2025-01-03T10:00:00"}});
        const QString f = insertOrden(
            company.id, {{"descripcion", "F"}, {"es_urgente", false}, {"fecha_creacion", "2025-01-02T10:00:00.001"}});
        // Same moment, urgent first.
        const QString g = insertOrden(
            company.id, {{"descripcion", "G"}, {"es_urgente", true}, {"fecha_creacion", "2025-01-02T10:00:00"}});
        // An empty id means the insert did not happen. Checking here keeps a failed insert from
        // showing up later as a wrong sort order.
        QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty() && !d.isEmpty() && !e.isEmpty() && !f.isEmpty() &&
                !g.isEmpty());
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QCOMPARE(mesa.descripcionesMostradas(), QStringList({"E", "G", "B", "F", "A", "D", "C"}));
    }

    // The hosted service answers at most 1,000 rows a request (so does the test backend): all 1,234 show.
    void moreThanAThousandOrders() {
        // Order number g is created g minutes after midnight, so "lote 1234" is the newest and row
        // i of the table must hold "lote (1234 - i)". The 1,234 rows need two requests: one full
        // page of 1,000 and a second of 234.
        const auto company = be.createCompany();
        QVERIFY(be.exec(QStringLiteral("insert into ordenes (tenant_id, descripcion, fecha_creacion) select ?::uuid, "
                                       "'lote ' || g, timestamp '2025-01-01' + g * interval '1 minute' "
                                       "from generate_series(1, 1234) g"),
                        {company.id}));
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QCOMPARE(mesa.modelo()->ordenes().size(), 1234);
        QCOMPARE(mesa.contador(), QStringLiteral("1234 encontradas"));
        // Newest first across the page boundary, no order twice.
        QCOMPARE(mesa.modelo()->filtrada(0).descripcion, QStringLiteral("lote 1234"));
        // The two rows on either side of the page boundary: row 999 is the last of the first page
        // (1234 - 999 = 235) and row 1000 the first of the second (234). A page read one row too
        // early or too late shows up here.
        QCOMPARE(mesa.modelo()->filtrada(999).descripcion, QStringLiteral("lote 235"));
        QCOMPARE(mesa.modelo()->filtrada(1000).descripcion, QStringLiteral("lote 234"));
        QCOMPARE(mesa.modelo()->filtrada(1233).descripcion, QStringLiteral("lote 1"));
        // The size alone would not notice one order read twice while another is skipped; counting
        // distinct ids does.
        QSet<QString> ids;
        for (const Orden &o : mesa.modelo()->ordenes())
            ids.insert(o.id);
        QCOMPARE(ids.size(), 1234);
    }

    // Another user writes while the table reads its second page: orders inserted at the top and deleted from the
    // first page shift an offset, so the second page brings some orders again or skips some. Read by key, each
    // order that existed throughout shows once, in the table's order (urgency, creation, id; missing values last)
    // across the page boundary.
    void writesBetweenPages_data() {
        // The two rows shift the list in opposite directions by 15. With 20 inserted and 5
        // deleted, an offset of 1000 would start at the order formerly at 985 and bring 15 orders
        // again; with 5 inserted and 20 deleted it would start at the one formerly at 1015 and
        // skip 15.
        QTest::addColumn<int>("nuevas");
        QTest::addColumn<int>("borradas");
        QTest::newRow("more written than deleted") << 20 << 5;
        QTest::newRow("more deleted than written") << 5 << 20;
    }
    void writesBetweenPages() {
        QFETCH(int, nuevas);
        QFETCH(int, borradas);
        const auto company = be.createCompany();
        // Urgent, then not, then unknown urgency; creation times shared by three orders, some missing; the first
        // page ends among the orders that are not urgent.
        QVERIFY(be.exec(QStringLiteral("insert into ordenes (tenant_id, descripcion, es_urgente, fecha_creacion) "
                                       "select ?::uuid, 'lote ' || g, case when g % 41 = 0 then null else g <= 300 "
                                       "end, case when g % 50 = 0 then null else timestamp '2025-01-01' + (g / 3) * "
                                       "interval '1 minute' end from generate_series(1, 1234) g"),
                        {company.id}));
        // The table's own order, written in SQL so that the expected list comes from the database
        // and not from the code under test. PostgreSQL puts nulls first in a descending sort,
        // hence the explicit "nulls last", and the id settles ties. The rows split into 293
        // urgent, 911 not urgent and 30 unknown, so the first page of 1,000 ends 707 rows into the
        // second group, where the key has to carry on within equal urgency.
        const QString orden = QStringLiteral("order by es_urgente desc nulls last, fecha_creacion desc nulls last, "
                                             "id desc");
        QStringList antes;
        for (const QVariantMap &f :
             be.query("select id::text as id from ordenes where tenant_id = ?::uuid " + orden, {company.id}))
            antes << f.value("id").toString();
        QCOMPARE(antes.size(), 1234);

        // The client talks to the backend through this proxy, while `be.exec` and `be.query` go
        // around it. That is what lets the test write to the table while the page's own request is
        // held.
        ProxyBackend proxy(be.url());
        int lecturas = 0;
        // Returning true holds the request. The increment stands last in the condition on purpose:
        // && evaluates it just for reads of the order list, so other requests do not advance the
        // count. Comparing with exactly 2 holds the second page and lets later reads through, such
        // as a reload set off by a live event.
        proxy.retener = [&lecturas](const RecordedRequest &r) {
            return r.method == "GET" && r.path() == "/rest/v1/ordenes" && r.target.contains("es_urgente") &&
                   ++lecturas == 2;
        };
        // The client is pointed at the proxy before the sign-in and before the page exists; a page
        // built earlier would send its reads past the proxy and nothing would be held.
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        const auto user = admin(company);
        QVERIFY(signInClient(user.email, user.password));
        // The page is put together by hand because abrir() waits for the first load, and that load
        // cannot end while its second page is held.
        Mesa mesa;
        mesa.app.window()->resize(1600, 900);
        mesa.page = new OrdenesTableScreen;
        mesa.app.start(mesa.page);
        // One held request means the first page has been answered and the second is under way: the
        // one moment at which a write can fall between the two. Writing earlier would just change
        // what both pages read.
        QTRY_COMPARE_WITH_TIMEOUT(proxy.retenidas(), 1, kEsperaLarga);

        QVERIFY(be.exec(QStringLiteral("insert into ordenes (tenant_id, descripcion, es_urgente, fecha_creacion) "
                                       "select ?::uuid, 'nueva ' || g, true, timestamp '2030-01-01' + g * interval "
                                       "'1 minute' from generate_series(1, ?) g"),
                        {company.id, nuevas}));
        // `antes` is in table order, so its first entries are orders from the page that has
        // already been read. Deleting from further down would not shift the boundary.
        const QStringList borrar = antes.mid(0, borradas);
        // The ids travel as one comma-separated parameter and are split into a uuid array by the
        // database, so the statement stays the same for 5 or 20 of them.
        QVERIFY(be.exec(QStringLiteral("delete from ordenes where id = any(string_to_array(?, ',')::uuid[])"),
                        {borrar.join(u',')}));
        proxy.soltar();
        // Both halves are needed: "not loading" alone is also true before the first load has
        // begun.
        QTRY_VERIFY_WITH_TIMEOUT(mesa.page->cargasEjecutadas() >= 1 && !mesa.page->cargando(), kEsperaLarga);

        QStringList mostradas;
        for (const Orden &o : mesa.modelo()->ordenes())
            mostradas << o.id;
        // A set drops repeats, so equal sizes mean that no order shows twice.
        QCOMPARE(QSet<QString>(mostradas.cbegin(), mostradas.cend()).size(), mostradas.size());
        QStringList deSiempre = mostradas;
        // Just the orders that existed from start to end have a fixed expectation. A deleted one
        // may still show, as the first page was read before it went, and a new one may or may not
        // show, depending on whether a live event has brought another load. What remains must be
        // the original list without its head: 1234 - 5 = 1229 orders or 1234 - 20 = 1214, in the
        // same sequence.
        deSiempre.removeIf([&](const QString &id) { return !antes.contains(id) || borrar.contains(id); });
        QStringList esperadas = antes.mid(borradas);
        QCOMPARE(deSiempre, esperadas);
        // The counter is compared with the rows actually held, since their total depends on the
        // same timing.
        QCOMPARE(mesa.contador(), QStringLiteral("%1 encontradas").arg(mostradas.size()));
    }

    // Three inserts at once: each event asks for a load, and those arriving while one runs fold into one more.
    void quickInsertsFoldIntoOneLoad() {
        const auto company = be.createCompany();
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        // The channel has to be joined before the insert, because an event written earlier would
        // not reach the page and no load would follow.
        QVERIFY(mesa.enVivo());
        // The load made on opening is already counted, so the test measures the difference from
        // here.
        const int antes = mesa.page->cargasEjecutadas();
        QVERIFY(be.exec(QStringLiteral("insert into ordenes (tenant_id, descripcion) select ?::uuid, 'nueva ' || g "
                                       "from generate_series(1, 3) g"),
                        {company.id}));
        QTRY_COMPARE(mesa.modelo()->ordenes().size(), 3);
        // The three rows can be on screen while the folded second load is still running. Waiting
        // for it to end makes the count below final.
        QTRY_VERIFY(!mesa.page->cargando());
        const int cargas = mesa.page->cargasEjecutadas() - antes;
        // One load is right when all the events arrive before its read starts, two when some
        // arrive during it. Three would mean that each event had its own load.
        QVERIFY2(cargas >= 1 && cargas <= 2, qPrintable(QString::number(cargas)));
    }

    // A channel that times out is set up again 2 s later, every time, and never once the page is gone.
    void timedOutChannelIsSetUpAgain() {
        const auto company = be.createCompany();
        // Installed before the page is built, so the page's wait runs on this clock and the test
        // can cross two seconds without sleeping.
        FakeClock clock(QDateTime::currentDateTime());
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QCOMPARE(mesa.page->suscripcionesRealtime(), 1);
        // `vuelta` is the number of subscriptions expected at the end of the turn: the opening
        // made the first, the turns bring it to 2 and 3. A second turn is needed to see that the
        // retry is armed again for the new channel and not just once.
        for (int vuelta = 2; vuelta <= 3; ++vuelta) {
            // Forced only once joined: a join answered after the forced time-out would undo it (seen on a busy
            // machine, the second channel's answer came late).
            QVERIFY(mesa.enVivo());
            RealtimeChannel *canal = mesa.page->canalRealtime();
            QVERIFY(canal);
            canal->forceStatusForTesting(RealtimeSubscribeStatus::TimedOut);
            // The pair of steps pins the delay from both sides: at 1.9 s the count is still the
            // old one, and at 2.0 s exactly the new channel is there.
            clock.advance(1900ms);
            QCOMPARE(mesa.page->suscripcionesRealtime(), vuelta - 1);
            clock.advance(100ms);
            QCOMPARE(mesa.page->suscripcionesRealtime(), vuelta);
            // The old pointer is compared but not followed, because the page may already have
            // deleted that channel.
            QVERIFY(mesa.page->canalRealtime() != canal);
        }
        // The name is worked out from the company id while nothing depends on the page, as the
        // check at the end runs after the page has been deleted.
        const QString nombre = QStringLiteral("ordenes_changes_") + company.id;
        QVERIFY(mesa.enVivo());
        // This time-out leaves a retry pending, and the page is replaced before its two seconds
        // are over. A retry that survived the page would set up a channel nobody owns.
        mesa.page->canalRealtime()->forceStatusForTesting(RealtimeSubscribeStatus::TimedOut);
        // QPointer turns null when the page is destroyed, which is what the wait below looks for;
        // advancing the clock before that would test a page that is still alive.
        QPointer<OrdenesTableScreen> page = mesa.page;
        mesa.app.start(new QWidget);
        QTRY_VERIFY(!page);
        // Well past the two-second delay, and the event loop is run once afterwards so that a
        // callback queued by the timer would have happened before the channels are looked through.
        clock.advance(5s);
        QCoreApplication::processEvents();
        for (RealtimeChannel *canal : supabase().channels())
            QVERIFY2(canal->name() != nombre, "the page's channel outlived it");
    }

    // An order whose estimated moment has passed becomes "ATRASADO", and its sender hears of it once, even with
    // two tables of the company open.
    void overdueOrdersAreMarkedAndNotifiedOnce() {
        const auto company = be.createCompany();
        // Orders refer to their sender by name, so the `emisor_nombre` of the orders below has to
        // match this row exactly. It has both an e-mail address and a phone, which makes one
        // notice of each kind the expected number.
        insertEmisor(company.id, QStringLiteral("Rosa Díaz"), QStringLiteral("rosa@example.com"),
                     QStringLiteral("+5355551234"));
        const QString vencida = insertOrden(company.id, {{"descripcion", "vencida"},
                                                         {"estado", "EN TRANSITO"},
                                                         {"emisor_nombre", "Rosa Díaz"},
                                                         {"fecha_estimada_entrega", dentroDe(-3600)}});
        const QString aTiempo = insertOrden(
            company.id,
            {{"descripcion", "a tiempo"}, {"emisor_nombre", "Rosa Díaz"}, {"fecha_estimada_entrega", dentroDe(86400)}});
        // Its moment has passed just like that of the first order; the state alone keeps it from
        // being marked.
        const QString entregada = insertOrden(company.id, {{"descripcion", "entregada"},
                                                           {"estado", "ENTREGADO"},
                                                           {"emisor_nombre", "Rosa Díaz"},
                                                           {"fecha_estimada_entrega", dentroDe(-3600)}});
        // A pickup is marked too, but this one names no sender, so it adds nothing to the counts
        // of notices and they stay at one.
        const QString recogida = insertOrden(company.id, {{"descripcion", "recogida"},
                                                          {"estado", "POR RECOGER"},
                                                          {"tipo_orden", "RECOGIDA"},
                                                          {"fecha_estimada_entrega", dentroDe(-60)}});
        const auto user = admin(company);
        QVERIFY(signInClient(user.email, user.password));
        // The harness is used directly because two tables have to live in one window; the shared
        // rig holds a single page.
        AppHarness app;
        auto *primera = new OrdenesTableScreen;
        auto *segunda = new OrdenesTableScreen;
        auto *ambas = new QWidget;
        auto *layout = new QVBoxLayout(ambas);
        layout->addWidget(primera);
        layout->addWidget(segunda);
        app.start(ambas);
        // The wait is on the stored row. Whether the page shows the same state is a separate
        // question, checked at the end through the model.
        QTRY_COMPARE_WITH_TIMEOUT(columna(vencida, "estado"), QStringLiteral("ATRASADO"), kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(columna(recogida, "estado"), QStringLiteral("ATRASADO"), kEsperaLarga);
        // This order was inserted without a state, so POR ENVIAR is the state such an order starts
        // with; it also shows that an estimate a day ahead leaves it alone.
        QCOMPARE(columna(aTiempo, "estado"), QStringLiteral("POR ENVIAR"));
        QCOMPARE(columna(entregada, "estado"), QStringLiteral("ENTREGADO"));
        QTRY_COMPARE_WITH_TIMEOUT(be.functionCalls("send-order-email", company.id).size(), 1, kEsperaLarga);
        QTRY_COMPARE_WITH_TIMEOUT(be.functionCalls("send-order-whatsapp", company.id).size(), 1, kEsperaLarga);
        // Both pages have loaded and are idle; a further load of each changes nothing. (The change's live echo
        // reaches only a page whose channel joined before it was written, which a slow join may not have done.)
        QTRY_VERIFY_WITH_TIMEOUT(primera->cargasEjecutadas() >= 1 && segunda->cargasEjecutadas() >= 1 &&
                                     !primera->cargando() && !segunda->cargando(),
                                 kEsperaLarga);
        // Each table reloads in turn with the order already marked. If notices were sent for any
        // late order a load finds, and not for the change into lateness, the counts would rise to
        // two or three here.
        for (OrdenesTableScreen *p : {primera, segunda}) {
            // The load runs asynchronously, so `!cargando()` right after the call could describe
            // the time before it. Requiring the counter to grow ties the wait to this very load.
            const int antes = p->cargasEjecutadas();
            p->_cargarOrdenes();
            QTRY_VERIFY_WITH_TIMEOUT(p->cargasEjecutadas() > antes && !p->cargando(), kEsperaLarga);
        }
        const auto correos = be.functionCalls("send-order-email", company.id);
        QCOMPARE(correos.size(), 1);
        // The payload is checked as well as the number: the notice must go to the address stored
        // for the sender and carry the order in its new state, not in the EN TRANSITO it was read
        // with.
        QCOMPARE(correos.first().value("payload").toObject().value("email").toString(),
                 QStringLiteral("rosa@example.com"));
        QCOMPARE(correos.first().value("payload").toObject().value("orden").toObject().value("estado").toString(),
                 QStringLiteral("ATRASADO"));
        QCOMPARE(be.functionCalls("send-order-whatsapp", company.id).size(), 1);
        // The rows show the state the page wrote.
        const OrdenesTableModel *modelo = primera->modelo();
        QCOMPARE(modelo->ordenPorId(vencida)->estado, QStringLiteral("ATRASADO"));
    }

    // A courier starts a late order while the table marks late orders: the marking names the state it read,
    // so the started order stays EN REPARTO and its sender hears of no delay, while the other late order of the
    // same load is marked and its sender told. The courier's write is held uncommitted from the test's own
    // connection until the page's marking waits behind it. Marked by id alone, the order went back to ATRASADO
    // and its sender was told of a delay while the parcel was on its way.
    void overdueMarkingLeavesAnOrderStartedMeanwhile() {
        const auto company = be.createCompany();
        insertEmisor(company.id, QStringLiteral("Rosa Díaz"), QStringLiteral("rosa@example.com"),
                     QStringLiteral("+5355551234"));
        // This sender has no phone, so the marked order can produce an e-mail but no WhatsApp
        // message. Any WhatsApp call in this test would therefore belong to the other sender, who
        // should hear nothing.
        insertEmisor(company.id, QStringLiteral("Luis Gil"), QStringLiteral("luis@example.com"), QVariant());
        const QString iniciada = insertOrden(company.id, {{"descripcion", "iniciada"},
                                                          {"estado", "EN TRANSITO"},
                                                          {"emisor_nombre", "Rosa Díaz"},
                                                          {"fecha_estimada_entrega", dentroDe(-3600)}});
        const QString vencida = insertOrden(company.id, {{"descripcion", "vencida"},
                                                         {"estado", "EN TRANSITO"},
                                                         {"emisor_nombre", "Luis Gil"},
                                                         {"fecha_estimada_entrega", dentroDe(-3600)}});
        // The update is left open in its own transaction. In PostgreSQL other connections still
        // read the old EN TRANSITO, while a write to the same row has to wait for the lock:
        // exactly the window in which the page has read one state and the row is about to hold
        // another.
        PagosRig::Bloqueo repartidor(
            QStringLiteral("update ordenes set estado = 'EN REPARTO' where id = '%1'").arg(iniciada));
        QVERIFY(repartidor.ok());
        const auto user = admin(company);
        QVERIFY(signInClient(user.email, user.password));
        Mesa mesa;
        mesa.page = new OrdenesTableScreen;
        mesa.app.start(mesa.page);
        // The page read the order as EN TRANSITO and its marking waits for the courier's write.
        QTRY_VERIFY_WITH_TIMEOUT(repartidor.esperando(QStringLiteral("actualizar_orden_sin_pisar")) >= 1, kEsperaLarga);
        // Committing releases the lock. The waiting update then looks at the row again, finds EN
        // REPARTO where it asked for EN TRANSITO, and changes nothing.
        QVERIFY(repartidor.confirmar());
        QTRY_VERIFY_WITH_TIMEOUT(mesa.page->cargasEjecutadas() >= 1 && !mesa.page->cargando(), kEsperaLarga);
        QCOMPARE(columna(iniciada, "estado"), QStringLiteral("EN REPARTO"));
        QTRY_COMPARE_WITH_TIMEOUT(columna(vencida, "estado"), QStringLiteral("ATRASADO"), kEsperaLarga);
        // The other order's notice went out, and every request the load started has ended.
        QTRY_COMPARE_WITH_TIMEOUT(be.functionCalls("send-order-email", company.id).size(), 1, kEsperaLarga);
        // That no notice was sent can be shown just when nothing is left to send it. Without this
        // wait a second e-mail still on its way would go unnoticed by the counts below.
        QVERIFY(waitUntilClientIdle());
        const auto correos = be.functionCalls("send-order-email", company.id);
        QCOMPARE(correos.size(), 1);
        QCOMPARE(correos.first().value("payload").toObject().value("email").toString(),
                 QStringLiteral("luis@example.com"));
        QCOMPARE(be.functionCalls("send-order-whatsapp", company.id).size(), 0);
        // The check is that the row does not claim a delay; it does not ask for EN REPARTO, since
        // the row may still show the state read before the courier's write.
        QVERIFY(mesa.modelo()->ordenPorId(iniciada)->estado != QStringLiteral("ATRASADO"));
    }

    // An order stored with blanks around its state is marked overdue like any other.
    void overdueMarkingOfAStateWithBlanks() {
        const auto company = be.createCompany();
        const QString vencida =
            insertOrden(company.id, {{"estado", "EN TRANSITO"}, {"fecha_estimada_entrega", dentroDe(-60)}});
        // The row is first stored with the plain state and gets its blanks in a second write. As
        // the marking names the state it read, it has to name the stored text, blanks included:
        // asking for the trimmed "EN TRANSITO" would match no row and the order would stay
        // unmarked.
        QVERIFY(storePastRowRules("ordenes", vencida, "estado", QStringLiteral(" EN TRANSITO ")));
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QTRY_COMPARE_WITH_TIMEOUT(columna(vencida, "estado"), QStringLiteral("ATRASADO"), kEsperaLarga);
        QTRY_COMPARE(mesa.modelo()->ordenPorId(vencida)->estado, QStringLiteral("ATRASADO"));
    }

    // What the marking writes over, through the table: one late order (estimated an hour ago) in every state, of
    // both kinds. Only orders still at the office or waiting for their collector become "ATRASADO" and have their
    // senders told. An order a courier or collector has moved on (out for delivery, ready at the branch, on the
    // way to a pickup) or finished stays as he left it: marked, his pages started him again from "ATRASADO" (a
    // pickup in it offers him nothing), and a collected pickup counted as late and undelivered. The rows show a
    // collected pickup as collected, not late.
    void automaticMarkingByState_data() {
        // `recogida` says which kind of order the state is stored on, and `marcada` whether the
        // load should turn it into ATRASADO. The three marked rows are the two shipment states
        // before delivery starts and the one pickup state before a collector sets out.
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("recogida");
        QTest::addColumn<bool>("marcada");
        QTest::newRow("POR ENVIAR") << "POR ENVIAR" << false << true;
        QTest::newRow("EN TRANSITO") << "EN TRANSITO" << false << true;
        QTest::newRow("POR RECOGER") << "POR RECOGER" << true << true;
        QTest::newRow("EN REPARTO") << "EN REPARTO" << false << false;
        QTest::newRow("LISTO PARA RECOGER") << "LISTO PARA RECOGER" << false << false;
        QTest::newRow("EN CAMINO") << "EN CAMINO" << true << false;
        QTest::newRow("RECOGIDO") << "RECOGIDO" << true << false;
        QTest::newRow("ENTREGADO") << "ENTREGADO" << false << false;
        QTest::newRow("CANCELADA") << "CANCELADA" << false << false;
    }
    void automaticMarkingByState() {
        QFETCH(QString, estado);
        QFETCH(bool, recogida);
        QFETCH(bool, marcada);
        const auto company = be.createCompany();
        // With an address but no phone, a marked order gives exactly one e-mail, so the e-mail
        // count alone tells whether the sender was told.
        insertEmisor(company.id, QStringLiteral("Rosa Díaz"), QStringLiteral("rosa@example.com"), QVariant());
        QVariantMap columnas{
            {"estado", estado}, {"emisor_nombre", "Rosa Díaz"}, {"fecha_estimada_entrega", dentroDe(-3600)}};
        if (recogida)
            columnas.insert("tipo_orden", "RECOGIDA");
        // This state belongs to orders that the recipient collects at the branch, so the order is
        // flagged as one.
        if (estado == EstadoOrden::ListoParaRecoger)
            columnas.insert("recoger_en_sucursal", true);
        const QString id = insertOrden(company.id, columnas);
        QVERIFY(!id.isEmpty());
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        // A second load on top of the first: it must neither mark an order the first one left
        // alone nor send a second e-mail for one it marked.
        QVERIFY(mesa.recargar());
        QVERIFY(waitUntilClientIdle());
        // The database and the row in the table are held to the same expectation, so a page that
        // changes just its own copy, or just the stored one, fails.
        QCOMPARE(columna(id, "estado"), marcada ? QStringLiteral("ATRASADO") : estado);
        QCOMPARE(mesa.modelo()->ordenPorId(id)->estado, marcada ? QStringLiteral("ATRASADO") : estado);
        QCOMPARE(be.functionRequests("send-order-email", company.id).size(), marcada ? 1 : 0);
        // estadoReal() derives the state to show from the order and the current time, so it could
        // still turn a late pickup into ATRASADO although the stored state was left alone. A
        // collected one has to come out unchanged.
        if (estado == EstadoOrden::Recogido)
            QCOMPARE(OrdenesTabla::estadoReal(*mesa.modelo()->ordenPorId(id), appClock().now()), estado);
    }

    // A sender is told once per lateness: the order marked again after someone moved it back (staff, a stale
    // page), by later loads or by another administrator's table tells him nothing more. A new estimated moment
    // that passes is a new lateness, told again. The table once told him on every re-marking.
    void overdueNoticeOncePerLateness() {
        const auto company = be.createCompany();
        insertEmisor(company.id, QStringLiteral("Rosa Díaz"), QStringLiteral("rosa@example.com"),
                     QStringLiteral("+5355551234"));
        const QString id = insertOrden(
            company.id,
            {{"estado", "EN TRANSITO"}, {"emisor_nombre", "Rosa Díaz"}, {"fecha_estimada_entrega", dentroDe(-3600)}});
        // Both counts go into one text, so a single comparison waits for the two together and a
        // failure prints both numbers.
        const auto avisos = [&] {
            return QStringLiteral("%1 e-mail, %2 WhatsApp")
                .arg(be.functionRequests("send-order-email", company.id).size())
                .arg(be.functionRequests("send-order-whatsapp", company.id).size());
        };
        {
            // The inner scope ends the first table before the second administrator's one opens.
            // Otherwise both would be live and it would be unclear which of them marked the order
            // again.
            Mesa mesa;
            QVERIFY(mesa.abrir(admin(company)));
            // The changes below are written straight to the database, and the page learns of them
            // through its channel; without the join there would be no event to react to.
            QVERIFY(mesa.enVivo());
            QTRY_COMPARE_WITH_TIMEOUT(avisos(), QStringLiteral("1 e-mail, 1 WhatsApp"), kEsperaLarga);
            // Moved back by someone else: the live table marks it again and tells nobody.
            QVERIFY(be.exec("update ordenes set estado = 'EN TRANSITO' where id = ?::uuid", {id}));
            // The update above has put EN TRANSITO in the row, so ATRASADO here can come just from
            // a new marking, not from the first one.
            QTRY_COMPARE_WITH_TIMEOUT(columna(id, "estado"), QStringLiteral("ATRASADO"), kEsperaLarga);
            QVERIFY(mesa.recargar());
            QVERIFY(waitUntilClientIdle());
            QCOMPARE(avisos(), QStringLiteral("1 e-mail, 1 WhatsApp"));
        }

        // Moved back again, then another administrator's table marks it.
        QVERIFY(be.exec("update ordenes set estado = 'POR ENVIAR' where id = ?::uuid", {id}));
        // A new page under another account: whatever the first table held in memory is gone, so
        // the knowledge that this lateness was already told cannot live in the page or belong to
        // one user.
        Mesa otra;
        QVERIFY(otra.abrir(admin(company)));
        QVERIFY(otra.enVivo());
        QTRY_COMPARE_WITH_TIMEOUT(columna(id, "estado"), QStringLiteral("ATRASADO"), kEsperaLarga);
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(avisos(), QStringLiteral("1 e-mail, 1 WhatsApp"));

        // A new estimated moment, passed too: a new lateness.
        QVERIFY(be.exec("update ordenes set estado = 'EN TRANSITO', fecha_estimada_entrega = ?::timestamp "
                        "where id = ?::uuid",
                        {dentroDe(-60), id}));
        // The new moment is a minute ago where the old one was an hour ago. Both have passed, so
        // the changed value is what makes it a new lateness: one notice more of each kind, 1 + 1 =
        // 2.
        QTRY_COMPARE_WITH_TIMEOUT(avisos(), QStringLiteral("2 e-mail, 2 WhatsApp"), kEsperaLarga);
        // The rule has to hold for the second lateness as well, so a further load must leave the
        // counts at two.
        QVERIFY(otra.recargar());
        QVERIFY(waitUntilClientIdle());
        QCOMPARE(avisos(), QStringLiteral("2 e-mail, 2 WhatsApp"));
        QCOMPARE(columna(id, "estado"), QStringLiteral("ATRASADO"));
    }

    // The overdue tag and the "ATRASADAS" chip follow the clock: an order whose estimated moment passes while the
    // table is open joins the chip and reads "ATRASADO", with no reload.
    void overdueTagFollowsTheClock() {
        // The clock is replaced before the order and the page are made, so the estimate one hour
        // ahead and the page's idea of "now" start from the same time.
        const auto company = be.createCompany();
        FakeClock clock(QDateTime::currentDateTime());
        const QString pronto =
            insertOrden(company.id, {{"estado", "EN TRANSITO"}, {"fecha_estimada_entrega", dentroDe(3600)}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        // The chip is lit while nothing is late, so the order has to enter a filter that is
        // already in force, without a tap to recompute it.
        QVERIFY(mesa.tocar(QStringLiteral("chipEstado_ATRASADAS")));
        QCOMPARE(mesa.modelo()->filtradas(), 0);
        // At 3590 s the order has ten seconds left and stays out; the 11 s that follow bring the
        // clock to 3601 s, one second past the estimate. The narrow pair shows that the estimated
        // moment itself decides, not a coarse refresh.
        clock.advance(3590s);
        QCOMPARE(mesa.modelo()->filtradas(), 0);
        clock.advance(11s);
        QCOMPARE(mesa.modelo()->filtradas(), 1);
        QCOMPARE(mesa.modelo()->filtrada(0).id, pronto);
        QCOMPARE(mesa.modelo()->data(mesa.modelo()->index(0, OrdenesTableModel::ColEstado), Qt::DisplayRole).toString(),
                 QStringLiteral("ATRASADO"));
        QCOMPARE(mesa.contador(), QStringLiteral("1 encontradas"));
    }

    // The senders' switch off: the state changes, nothing is sent.
    void overdueWithSendersSwitchOff() {
        TestBackend::CompanyOptions options;
        // The one setting that differs from the other overdue tests. The sender below does have an
        // address, so a missing e-mail is due to the switch and not to missing contact data.
        options.settingsColumns = {{"notificaciones_emisores", false}};
        const auto company = be.createCompany(options);
        insertEmisor(company.id, QStringLiteral("Rosa"), QStringLiteral("rosa@example.com"), QVariant());
        const QString vencida =
            insertOrden(company.id, {{"emisor_nombre", "Rosa"}, {"fecha_estimada_entrega", dentroDe(-10)}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QTRY_COMPARE_WITH_TIMEOUT(columna(vencida, "estado"), QStringLiteral("ATRASADO"), kEsperaLarga);
        // Two more loads give the page further chances to send something before the count is
        // taken.
        QVERIFY(mesa.recargar());
        QVERIFY(mesa.recargar());
        QCOMPARE(be.functionCalls("send-order-email", company.id).size(), 0);
    }

    // On a departure day every waiting order leaves, without notices; pickups are not touched.
    void departureDayMovesWaitingOrders() {
        const auto company = be.createCompany();
        // The departure is dated with the local day, as the page's "today" is a local date; near
        // midnight a UTC date could name a different day and nothing would leave.
        QVERIFY(be.exec(QStringLiteral("insert into salidas_programadas (tenant_id, fecha_salida, activa) values "
                                       "(?::uuid, ?::date, true)"),
                        {company.id, localDateToday()}));
        // The two shipments are stored without a state and so start as POR ENVIAR, the waiting
        // state. Two of them show that the whole group moves and not just the first order found.
        const QString uno = insertOrden(company.id, {{"descripcion", "uno"}});
        const QString dos = insertOrden(company.id, {{"descripcion", "dos"}});
        const QString recogida = insertOrden(company.id, {{"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QTRY_COMPARE_WITH_TIMEOUT(columna(uno, "estado"), QStringLiteral("EN TRANSITO"), kEsperaLarga);
        QCOMPARE(columna(dos, "estado"), QStringLiteral("EN TRANSITO"));
        QCOMPARE(columna(recogida, "estado"), QStringLiteral("POR RECOGER"));
        // The stored state changes first and the table follows, so the row is waited for
        // separately; a page that moved orders without showing it would fail here.
        QTRY_COMPARE_WITH_TIMEOUT(mesa.modelo()->ordenPorId(uno)->estado, QStringLiteral("EN TRANSITO"), kEsperaLarga);
        QCOMPARE(be.functionCalls("send-order-email", company.id).size(), 0);
        QCOMPARE(be.functionCalls("send-order-whatsapp", company.id).size(), 0);
    }

    // An inactive departure row for today moves nothing.
    void inactiveDepartureMovesNothing() {
        const auto company = be.createCompany();
        // Same date and company as in the test above, with `activa` false as the one difference,
        // so the flag is what holds the order back.
        QVERIFY(be.exec(QStringLiteral("insert into salidas_programadas (tenant_id, fecha_salida, activa) values "
                                       "(?::uuid, ?::date, false)"),
                        {company.id, localDateToday()}));
        const QString uno = insertOrden(company.id);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(mesa.recargar());
        QCOMPARE(columna(uno, "estado"), QStringLiteral("POR ENVIAR"));
    }

    // The strip lists the company's couriers and collectors, online ones green, by name.
    void courierStrip() {
        const auto company = be.createCompany();
        const auto beto = be.createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Beto"});
        const auto ana = be.createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "ana"});
        // A collector has the same role as a courier and differs in `tipo_repartidor`. The strip
        // shows both, while the picker list checked at the end leaves this one out.
        const auto rec = be.createUser({.rol = Rol::Repartidor,
                                        .tenantId = company.id,
                                        .nombre = "Carla",
                                        .extra = {{"tipo_repartidor", "RECOLECTOR"}}});
        // Beto stored a fix a moment ago; ana's last one is 100 s old; Carla (a collector) is online too.
        QVERIFY(be.exec(QStringLiteral("insert into ubicaciones_repartidores (repartidor_id, tenant_id, latitude, "
                                       "longitude) values (?, ?::uuid, 23.1, -82.3), (?, ?::uuid, 23.1, -82.3)"),
                        {beto.usuarioId, company.id, rec.usuarioId, company.id}));
        // Both timestamps are moved back, so neither the time of the fix nor that of the row can
        // make this courier look recent. The other insert leaves them to their defaults.
        QVERIFY(be.exec(QStringLiteral("insert into ubicaciones_repartidores (repartidor_id, tenant_id, latitude, "
                                       "longitude, ubicacion_timestamp, created_at) values (?, ?::uuid, 23.1, -82.3, "
                                       "now() - interval '100 seconds', now() - interval '100 seconds')"),
                        {ana.usuarioId, company.id}));
        insertOrden(company.id, {{"repartidor_nombre", "Beto"}, {"descripcion", "con Beto"}});
        insertOrden(company.id, {{"repartidor_nombre", "ana"}, {"descripcion", "con ana"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        // Two are expected online: the courier and the collector with a fresh position. The wait
        // is needed because the positions are read apart from the order list that abrir() waits
        // for.
        QTRY_COMPARE_WITH_TIMEOUT(mesa.page->repartidoresEnLinea().activos.size(), 2, kEsperaLarga);
        // Reads an entry as the user sees it: the last label holds the name, and the `enLinea`
        // property becomes a sign, so "Beto+" is online and "ana-" is not. One list thus checks
        // names, order and online state together.
        const auto nombres = [&mesa] {
            QStringList lista;
            for (QWidget *w : mesa.page->findChildren<QWidget *>(QStringLiteral("repartidorEnFranja")))
                lista << (w->findChildren<QLabel *>().last()->text() +
                          (w->property("enLinea").toBool() ? QStringLiteral("+") : QStringLiteral("-")));
            return lista;
        };
        // Being online outranks the name: ignoring case "ana" would come first, but she is offline
        // and stands last.
        QCOMPARE(nombres(), QStringList({"Beto+", "Carla+", "ana-"}));
        QVERIFY(Ui::showsText(mesa.page, QStringLiteral("Repartidores:")));
        // Each chip changes two things, the entries and the heading, and both are checked so that
        // they cannot drift apart.
        QVERIFY(mesa.tocar(QStringLiteral("chipRepartidores_en_linea")));
        QCOMPARE(nombres(), QStringList({"Beto+", "Carla+"}));
        QVERIFY(Ui::showsText(mesa.page, QStringLiteral("Repartidores en línea:")));
        QVERIFY(mesa.tocar(QStringLiteral("chipRepartidores_offline")));
        QCOMPARE(nombres(), QStringList({"ana-"}));
        QVERIFY(Ui::showsText(mesa.page, QStringLiteral("Repartidores offline:")));
        // The row tags find couriers by name.
        QVERIFY(mesa.modelo()->esRepartidorActivo(QStringLiteral("Beto")));
        QVERIFY(!mesa.modelo()->esRepartidorActivo(QStringLiteral("ana")));
        // The pickers are offered couriers only.
        QStringList picker;
        for (const QJsonValue &v : mesa.page->repartidores())
            picker << v.toObject().value("nombre").toString();
        // The picker's own order is not part of the check. sort() compares character codes, so the
        // capital "B" comes before the small "a" in the expected list.
        picker.sort();
        QCOMPARE(picker, QStringList({"Beto", "ana"}));
    }

    // Each of the three chips has its own text for an empty strip. The company's one user is an
    // administrator, who does not count as a courier, so the strip is empty under all of them.
    void courierStripEmpty() {
        const auto company = be.createCompany();
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QTRY_VERIFY(Ui::showsText(mesa.page, QStringLiteral("No hay repartidores registrados")));
        QVERIFY(mesa.tocar(QStringLiteral("chipRepartidores_en_linea")));
        QTRY_VERIFY(Ui::showsText(mesa.page, QStringLiteral("No hay repartidores en línea")));
        QVERIFY(mesa.tocar(QStringLiteral("chipRepartidores_offline")));
        QTRY_VERIFY(Ui::showsText(mesa.page, QStringLiteral("No hay repartidores offline")));
    }

    // A user without a company has no collection to read: the box shows a zero that says its currency, as every
    // zero figure does (it showed a bare "$0.00").
    void collectionTotalWithoutACompany() {
        const auto company = be.createCompany();
        const auto user = admin(company);
        // The user is created inside a company and then detached from it, since the helper that
        // makes administrators needs one.
        QVERIFY(be.exec(QStringLiteral("update usuarios set tenant_id = null where id = ?::uuid"), {user.usuarioId}));
        Mesa mesa;
        (void)mesa.abrir(user); // without a company there is no load to wait for
        auto *total = mesa.page->findChild<QLabel *>(QStringLiteral("recaudacionTotal"));
        QVERIFY(total);
        QTRY_VERIFY(total->isVisible());
        QCOMPARE(total->text(), QStringLiteral("$0.00 CUP"));
        QCOMPARE(mesa.page->findChild<QLabel *>(QStringLiteral("recaudacionCantidad"))->text(),
                 QStringLiteral("0 ordenes"));
    }

    // The backend's collection total, per currency (it added pesos and dollars into "$24.75"); another company's
    // user is refused.
    void collectionTotal() {
        const auto company = be.createCompany();
        // Paid orders count and unpaid ones do not: 12.50 + 7.25 = 19.75 CUP and 5.00 USD from
        // three orders. The unpaid 100 USD would show at once as $105.00 USD and "4 ordenes".
        insertOrden(company.id, {{"pagado", true}, {"monto_cobrar", 12.5}, {"moneda", "CUP"}});
        insertOrden(company.id, {{"pagado", true}, {"monto_cobrar", 7.25}, {"moneda", "CUP"}});
        insertOrden(company.id, {{"pagado", true}, {"monto_cobrar", 5}, {"moneda", "USD"}});
        insertOrden(company.id, {{"pagado", false}, {"monto_cobrar", 100.0}, {"moneda", "USD"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QTRY_COMPARE_WITH_TIMEOUT(mesa.page->findChild<QLabel *>("recaudacionTotal")->text(),
                                  QStringLiteral("$19.75 CUP\n$5.00 USD"), kEsperaLarga);
        QTRY_COMPARE(mesa.page->findChild<QLabel *>("recaudacionCantidad")->text(), QStringLiteral("3 ordenes"));

        const auto otra = be.createCompany();
        const auto intruso = admin(otra);
        // Signing in changes the user of the shared client, so the calls below run as the other
        // company's administrator although they ask for the first company's figures.
        QVERIFY(signInClient(intruso.email, intruso.password));
        const auto directa = awaitTask(
            supabase().rpc(QStringLiteral("get_recaudacion_actual"), {{QStringLiteral("p_tenant_id"), company.id}}));
        QVERIFY(!directa.ok());
        // 42501 is PostgreSQL's "insufficient privilege". Checking the code tells a refusal by the
        // backend from a call that failed for some other reason.
        QCOMPARE(directa.errorAs<PostgrestException>()->code(), QStringLiteral("42501"));
        // The same request through the service the page uses: the refusal does not surface as an
        // error but as an empty result, zero orders and a zero total with no amounts per currency.
        const auto servicio = awaitTask(RecaudacionService::cargarRecaudacionActual(company.id));
        QVERIFY(servicio.ok());
        QCOMPARE(servicio.value->total.cents(), 0);
        QCOMPARE(servicio.value->cantidadOrdenes, 0);
        QVERIFY(!servicio.value->porMoneda);
    }

    // A backend that answers the one figure alone (before it kept currencies apart) is shown as before.
    void collectionTotalOfAnOlderBackend() {
        // The three states of `porMoneda` in turn. Unset, the text is the single total without a
        // currency; set but empty, it is zero pesos; with an amount in it, just that currency is
        // named. Once it is set the old total of 1975 cents no longer takes part, which is why
        // neither later text contains 19.75.
        Recaudacion r;
        r.total = Money::fromCents(1975);
        QCOMPARE(r.texto(), QStringLiteral("$19.75"));
        r.porMoneda = MontosPorMoneda();
        // Nothing collected: zero, never without a currency.
        QCOMPARE(r.texto(), QStringLiteral("$0.00 CUP"));
        r.porMoneda->sumar(QStringLiteral("USD"), Money::fromCents(500));
        QCOMPARE(r.texto(), QStringLiteral("$5.00 USD"));
    }

    // Which orders show, the counter and the chips, for the orders present and the chips tapped.
    void filters_data() {
        // Reading a row: the orders in the notation of ordenesDe(), the taps, the text typed, and
        // then what must show. filters() creates the orders a minute apart, so the last one
        // written is the newest and the expected labels run backwards unless urgency decides.
        QTest::addColumn<QString>("ordenes");
        QTest::addColumn<QString>("toques"); // object names tapped in order, ";" between
        QTest::addColumn<QString>("busqueda");
        QTest::addColumn<QStringList>("mostradas");
        QTest::addColumn<QString>("contador");
        QTest::addColumn<bool>("chipsTipo");
        QTest::addColumn<QStringList>("chipsEstado");
        QTest::addColumn<QString>("resaltado"); // "" when none

        // The three sets of state chips. Which one appears depends on the orders present and the
        // kind chosen: shipments or a mix give `envio`, pickups alone or the kind chip RECOGIDAS
        // give `recogida`, and a table without orders gives `vacio`, which lacks ATRASADAS and
        // URGENTES.
        const QStringList envio{"TODAS", "ACTIVAS", "ENTREGADAS", "ATRASADAS", "CANCELADAS", "URGENTES"};
        const QStringList recogida{"TODAS", "POR RECOGER", "EN CAMINO", "RECOGIDO"};
        const QStringList vacio{"TODAS", "ACTIVAS", "ENTREGADAS", "CANCELADAS"};
        QTest::newRow("no orders") << ""
                                   << ""
                                   << "" << QStringList() << "0 encontradas" << false << vacio << "ACTIVAS";
        // ACTIVAS is the filter a table starts with, yet the pickup set has no such chip, so
        // nothing is lit while the filter still works: r3 (delivered) and r4 (cancelled) are left
        // out. The kind chips stay hidden because there is just one kind.
        QTest::newRow("only pickups: pickup chips, none lit, ACTIVAS in force")
            << "r1:POR RECOGER:R;r2:RECOGIDO:R;r3:ENTREGADO:R;r4:CANCELADA:R"
            << ""
            << "" << QStringList({"r2", "r1"}) << "2 encontradas" << false << recogida << "";
        QTest::newRow("only pickups, RECOGIDO chip")
            << "r1:POR RECOGER:R;r2:RECOGIDO:R"
            << "chipEstado_RECOGIDO"
            << "" << QStringList({"r2"}) << "1 encontradas" << false << recogida << "RECOGIDO";
        // With both kinds present the shipment chips judge pickups too. RECOGIDO does not count as
        // delivered, so ENTREGADAS leaves r1 out.
        QTest::newRow("both kinds: shipment chips apply to pickups")
            << "e1:ENTREGADO;r1:RECOGIDO:R"
            << "chipEstado_ENTREGADAS"
            << "" << QStringList({"e1"}) << "1 encontradas" << true << envio << "ENTREGADAS";
        QTest::newRow("RECOGIDO pickup is ACTIVA")
            << "e1:EN TRANSITO;r1:RECOGIDO:R"
            << ""
            << "" << QStringList({"r1", "e1"}) << "2 encontradas" << true << envio << "ACTIVAS";
        // A tap on a kind chip also resets the state filter from ACTIVAS to TODAS. That is why r2,
        // a delivered pickup, shows here; under ACTIVAS it would be hidden.
        QTest::newRow("kind chip RECOGIDAS: pickup chips, TODAS")
            << "e1:EN TRANSITO;r1:RECOGIDO:R;r2:ENTREGADO:R"
            << "chipTipo_RECOGIDAS"
            << "" << QStringList({"r2", "r1"}) << "2 encontradas" << true << recogida << "TODAS";
        // The same reset for shipments: e2 is delivered and shows because TODAS is now in force.
        QTest::newRow("kind chip ENVÍOS")
            << "e1:EN TRANSITO;e2:ENTREGADO;r1:RECOGIDO:R"
            << "chipTipo_ENVÍOS"
            << "" << QStringList({"e2", "e1"}) << "2 encontradas" << true << envio << "TODAS";
        // The chip goes by the estimated moment, not by the stored state. a1 has no estimate and
        // a2 one a day ahead, so neither is late despite its ATRASADO; a3 is still EN REPARTO, but
        // its estimate passed an hour ago.
        QTest::newRow("stored ATRASADO without estimate: ACTIVA, not ATRASADA")
            << "a1:ATRASADO;a2:ATRASADO:future;a3:EN REPARTO:past"
            << "chipEstado_ATRASADAS"
            << "" << QStringList({"a3"}) << "1 encontradas" << false << envio << "ATRASADAS";
        // Urgency alone decides: u2 is already delivered and shows all the same.
        QTest::newRow("URGENTES") << "u1:POR ENVIAR:U;n1:POR ENVIAR;u2:ENTREGADO:U"
                                  << "chipEstado_URGENTES"
                                  << "" << QStringList({"u2", "u1"}) << "2 encontradas" << false << envio << "URGENTES";
        QTest::newRow("CANCELADAS") << "c1:CANCELADA;n1:POR ENVIAR"
                                    << "chipEstado_CANCELADAS"
                                    << "" << QStringList({"c1"}) << "1 encontradas" << false << envio << "CANCELADAS";
        QTest::newRow("search: sender name in any case")
            << "s1:POR ENVIAR:Ana Pérez;s2:POR ENVIAR:Luis"
            << ""
            << "aNA P" << QStringList({"s1"}) << "1 encontradas" << false << envio << "ACTIVAS";
        // The search covers the state text, again without regard to case: "reparto" finds EN
        // REPARTO and not POR ENVIAR.
        QTest::newRow("search: state text")
            << "s1:EN REPARTO;s2:POR ENVIAR"
            << ""
            << "reparto" << QStringList({"s1"}) << "1 encontradas" << false << envio << "ACTIVAS";
        // The leading blank is part of what is searched. "Ana" has no blank before it, so nothing
        // matches; with a trimmed search s1 would show.
        QTest::newRow("search: not trimmed")
            << "s1:POR ENVIAR:Ana"
            << ""
            << " ana" << QStringList() << "0 encontradas" << false << envio << "ACTIVAS";
        QTest::newRow("search: order number is not searched")
            << "s1:POR ENVIAR"
            << ""
            << "1001" << QStringList() << "0 encontradas" << false << envio << "ACTIVAS";
    }

    void filters() {
        QFETCH(QString, ordenes);
        QFETCH(QString, toques);
        QFETCH(QString, busqueda);
        QFETCH(QStringList, mostradas);
        QFETCH(QString, contador);
        QFETCH(bool, chipsTipo);
        QFETCH(QStringList, chipsEstado);
        QFETCH(QString, resaltado);

        const auto company = be.createCompany();
        // Gives each order its own minute (10:00, 10:01, ...), so the expected sequence does not
        // depend on ties. The format has two digits for the minute and so holds for up to 60
        // orders in a case.
        int minuto = 0;
        for (const OrdenCaso &caso : ordenesDe(ordenes)) {
            QVariantMap columnas{
                {"descripcion", caso.etiqueta},
                {"estado", caso.estado},
                {"es_urgente", caso.urgente},
                {"fecha_creacion", QStringLiteral("2025-01-01T10:%1:00").arg(minuto++, 2, 10, QLatin1Char('0'))}};
            if (caso.recogida)
                columnas.insert("tipo_orden", "RECOGIDA");
            // The column is left out for 0 and not written as "now": an order without an estimate
            // is a case of its own.
            if (caso.estimadaEnSegundos != 0)
                columnas.insert("fecha_estimada_entrega", dentroDe(caso.estimadaEnSegundos));
            if (!caso.emisor.isEmpty())
                columnas.insert("emisor_nombre", caso.emisor);
            // The id is searched too: a random one holding the searched digits would match by chance.
            QString id;
            // Draws ids until one does not contain the searched text. The id text is in lower
            // case, so the search text is lowered before the comparison. The check for an empty
            // search is essential: each string contains the empty one, so without it the loop
            // would not end.
            do
                id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            while (!busqueda.trimmed().isEmpty() && id.contains(busqueda.trimmed().toLower()));
            columnas.insert("id", id);
            QVERIFY(!insertOrden(company.id, columnas).isEmpty());
        }
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        // Taps come before typing and run in the order written, since a later chip can depend on
        // an earlier one: a kind chip changes which state chips exist.
        for (const QString &toque : toques.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            QVERIFY2(mesa.tocar(toque), qPrintable(toque));
        // Typed key by key into the field, so the filter is driven by the same signals as a user's
        // typing.
        if (!busqueda.isEmpty())
            QTest::keyClicks(mesa.page->findChild<QLineEdit *>("busquedaOrdenes"), busqueda);

        QCOMPARE(mesa.descripcionesMostradas(), mostradas);
        QCOMPARE(mesa.contador(), contador);
        // isVisibleTo() asks whether the chip would show if the page did, so the answer does not
        // depend on whether the test window itself is on screen.
        QCOMPARE(mesa.chip("chipTipo_TODAS")->isVisibleTo(mesa.page), chipsTipo);
        QStringList chips;
        QString lit;
        // The chips are collected by the prefix of their object name, and their order counts as
        // well as their texts. `lit` stays empty when none is checked, which is what the row with
        // just pickups expects.
        for (QAbstractButton *b : mesa.page->findChildren<QAbstractButton *>()) {
            if (!b->objectName().startsWith(QLatin1String("chipEstado_")))
                continue;
            chips << b->text();
            if (b->isChecked())
                lit = b->text();
        }
        QCOMPARE(chips, chipsEstado);
        QCOMPARE(lit, resaltado);
    }

    // Delivered orders never enter the selection; "Seleccionar todo" follows the shown, selectable orders.
    void selection() {
        const auto company = be.createCompany();
        QStringList ids;
        // Orders 0 and 1 are delivered and the other eight can be selected. The labels carry the
        // index, so the search for "orden-9" further down finds exactly one.
        for (int i = 0; i < 10; ++i)
            ids << insertOrden(company.id, {{"descripcion", QStringLiteral("orden-%1").arg(i)},
                                            {"estado", i < 2 ? "ENTREGADO" : "POR ENVIAR"},
                                            {"fecha_creacion", QStringLiteral("2025-01-01T10:0%1:00").arg(i)}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        // Needed because the table opens with ACTIVAS, which would hide the two delivered orders
        // this test is about.
        QVERIFY(mesa.tocar("chipEstado_TODAS"));
        QCOMPARE(mesa.contador(), QStringLiteral("10 encontradas"));
        auto *todo = mesa.page->findChild<QCheckBox *>("seleccionarTodo");
        auto *menu = mesa.page->findChild<QToolButton *>("menuAcciones");
        auto *ejecutar = mesa.page->findChild<QToolButton *>("ejecutarAccion");
        QVERIFY(!menu->isEnabled());
        QCOMPARE(menu->text(), QStringLiteral("Seleccionar acción"));

        // A delivered order's tick box looks off: grey inside, where a selectable one is white.
        const auto dentroDeLaCasilla = [&mesa](const QString &id) {
            const QRect casilla =
                OrdenesTableDelegate::casillaRect(mesa.celda(mesa.filaDe(id), OrdenesTableModel::ColSeleccion));
            return mesa.page->tabla()->viewport()->grab().toImage().pixelColor(casilla.center() + QPoint(2, 2));
        };
        QCOMPARE(dentroDeLaCasilla(ids.at(5)), QColor(Qt::white));
        // Lightness runs to 255 for white, so below 240 is visibly grey. The limit leaves the
        // exact shade open, and a failure prints the colour found.
        QVERIFY2(dentroDeLaCasilla(ids.at(0)).lightness() < 240, qPrintable(dentroDeLaCasilla(ids.at(0)).name()));

        // A delivered order's tick refuses with the message.
        QVERIFY(mesa.marcar(ids.at(0)));
        QCOMPARE(SnackBar::current(mesa.page)->text(),
                 QStringLiteral("⚠️ Las órdenes entregadas no se pueden seleccionar ni modificar"));
        QCOMPARE(SnackBar::current(mesa.page)->background(), QColor(0x4C, 0xAF, 0x50));
        QVERIFY(mesa.modelo()->seleccion().isEmpty());

        // Clicked 8 pixels from the left edge, where the box is; a click without a position goes
        // to the middle of the widget, which may lie beyond its text.
        QTest::mouseClick(todo, Qt::LeftButton, {}, QPoint(8, todo->height() / 2));
        QVERIFY(todo->isChecked());
        // Ten orders are shown and two are delivered, so "select all" takes eight, and the tick
        // still counts as complete.
        QCOMPARE(mesa.contador(), QStringLiteral("8 de 10 seleccionadas"));
        QVERIFY(!mesa.modelo()->estaSeleccionada(ids.at(0)) && !mesa.modelo()->estaSeleccionada(ids.at(1)));
        QVERIFY(menu->isEnabled());
        // A selection opens the menu of actions, but there is nothing to run until one of them has
        // been chosen.
        QVERIFY(!ejecutar->isEnabled());
        QTest::mouseClick(todo, Qt::LeftButton, {}, QPoint(8, todo->height() / 2));
        QVERIFY(!todo->isChecked());
        QCOMPARE(mesa.contador(), QStringLiteral("10 encontradas"));

        // One by one: the tick turns on with the last selectable order and off again with one less.
        for (int i = 2; i < 10; ++i) {
            QVERIFY(!todo->isChecked());
            QVERIFY(mesa.marcar(ids.at(i)));
        }
        QVERIFY(todo->isChecked());
        QVERIFY(mesa.marcar(ids.at(5)));
        QVERIFY(!todo->isChecked());
        QCOMPARE(mesa.contador(), QStringLiteral("7 de 10 seleccionadas"));

        // Unticking also drops selected orders the search hides.
        QTest::keyClicks(mesa.page->findChild<QLineEdit *>("busquedaOrdenes"), QStringLiteral("orden-9"));
        // The two numbers count different things: selected orders anywhere (ids 2 to 9 without 5,
        // so 7) and orders shown (1). The search narrows what is shown and leaves the selection
        // alone.
        QCOMPARE(mesa.contador(), QStringLiteral("7 de 1 seleccionadas"));
        // The tick is off at this point, so this first click turns it on: the selection is
        // replaced by the shown selectable orders, here just orden-9, and the six hidden ones go.
        // The second click turns it off and empties the selection.
        QTest::mouseClick(todo, Qt::LeftButton, {}, QPoint(8, todo->height() / 2));
        QCOMPARE(mesa.modelo()->seleccion(), QStringList({ids.at(9)}));
        QTest::mouseClick(todo, Qt::LeftButton, {}, QPoint(8, todo->height() / 2));
        QVERIFY(mesa.modelo()->seleccion().isEmpty());
        mesa.page->findChild<QLineEdit *>("busquedaOrdenes")->clear();

        // A chip tap empties the selection.
        QVERIFY(mesa.marcar(ids.at(3)));
        QVERIFY(mesa.tocar("chipEstado_ACTIVAS"));
        QVERIFY(mesa.modelo()->seleccion().isEmpty());

        // Only delivered orders shown: the tick lights, the selection stays empty, the menu stays off.
        QVERIFY(mesa.tocar("chipEstado_ENTREGADAS"));
        QTest::mouseClick(todo, Qt::LeftButton, {}, QPoint(8, todo->height() / 2));
        QVERIFY(todo->isChecked());
        QVERIFY(mesa.modelo()->seleccion().isEmpty());
        QVERIFY(!menu->isEnabled());
    }

    // The action bar's label follows the chosen action and the kind of the selection.
    void actionLabel() {
        const auto company = be.createCompany();
        const QString recogida = insertOrden(company.id, {{"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}});
        const QString envio = insertOrden(company.id);
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        // The actions work on a selection, so one order is marked first; a pickup, because the
        // menu's wording is checked for that kind before a shipment joins it.
        QVERIFY(mesa.marcar(recogida));
        auto *label = mesa.page->findChild<QLabel *>("textoAccion");
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionEliminar);
        QCOMPARE(label->text(), QStringLiteral("Eliminar órdenes"));
        QCOMPARE(mesa.page->findChild<QToolButton *>("menuAcciones")->text(), QStringLiteral("Eliminar"));
        // Deleting needs no further value, so it can be run as soon as it is chosen; the labels of
        // the other actions ask for a date, a state or a person.
        QVERIFY(mesa.page->findChild<QToolButton *>("ejecutarAccion")->isEnabled());
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionFecha);
        QCOMPARE(label->text(), QStringLiteral("Selecciona fecha"));
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionEstado);
        QCOMPARE(label->text(), QStringLiteral("Selecciona estado"));
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionRecolector);
        QCOMPARE(label->text(), QStringLiteral("Selecciona recolector"));
        mesa.page->_seleccionarAccion(OrdenesTableScreen::AccionRepartidor);
        QCOMPARE(label->text(), QStringLiteral("Selecciona repartidor"));

        // The menu's entries by the kind of the selection.
        const auto entradas = [&mesa] {
            QMenu *menu = mesa.page->findChild<QToolButton *>("menuAcciones")->menu();
            Q_EMIT menu->aboutToShow();
            QStringList lista;
            for (QAction *a : menu->actions())
                if (!a->isSeparator() && a->isVisible())
                    lista << a->text();
            return lista;
        };
        QCOMPARE(entradas(), QStringList({"Eliminar", "Cambiar fecha de recogida", "Cambiar estado de orden",
                                          "Cambiar recolector asignado"}));
        // The pickup stays selected, so the selection now holds both kinds, and a single shipment
        // is enough to switch the wording to delivery and courier.
        QVERIFY(mesa.marcar(envio));
        QCOMPARE(entradas(), QStringList({"Eliminar", "Cambiar fecha de entrega", "Cambiar estado de orden",
                                          "Cambiar repartidor asignado"}));
    }

    // Tags: the derived "ATRASADO", the pickup states' own text, "Sin asignar" and a stored "Sin asignar".
    void rowTexts() {
        const auto company = be.createCompany();
        // Due five seconds ago and stored as EN TRANSITO, so its tag has to be worked out from the
        // time. Its creator and delivery date are missing on purpose, to show the fallback texts.
        const QString vencida = insertOrden(company.id, {{"estado", "EN TRANSITO"},
                                                         {"fecha_estimada_entrega", dentroDe(-5)},
                                                         {"fecha_creacion", "2025-03-07T23:30:00"},
                                                         {"repartidor_nombre", "Sin asignar"}});
        const QString recogida = insertOrden(company.id, {{"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}});
        const QString sucursal = insertOrden(
            company.id,
            {{"estado", "LISTO PARA RECOGER"}, {"creado_por_nombre", "Ana"}, {"fecha_entrega", "2099-04-01T00:00:00"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QVERIFY(mesa.tocar("chipEstado_TODAS"));
        const auto texto = [&mesa](const QString &id, int col) {
            return mesa.modelo()->index(mesa.filaDe(id), col).data().toString();
        };
        QCOMPARE(texto(vencida, OrdenesTableModel::ColEstado), QStringLiteral("ATRASADO"));
        // Created at 23:30: the date must be cut from the stored local time. A detour through UTC
        // could move it to another day, depending on the time zone.
        QCOMPARE(texto(vencida, OrdenesTableModel::ColFechaEnvio), QStringLiteral("2025-03-07"));
        // FECHA ENTREGA shows the actual delivery date. This order has just an estimated one,
        // which must not appear in its place.
        QCOMPARE(texto(vencida, OrdenesTableModel::ColFechaEntrega), QStringLiteral("-"));
        QCOMPARE(texto(vencida, OrdenesTableModel::ColCreadaPor), QStringLiteral("N/A"));
        QCOMPARE(texto(vencida, OrdenesTableModel::ColRepartidor), QStringLiteral("Sin asignar"));
        QCOMPARE(OrdenesTabla::etiquetaEstado("ATRASADO").color, QColor(0xDC, 0x26, 0x26));
        QCOMPARE(texto(recogida, OrdenesTableModel::ColEstado), QStringLiteral("POR RECOGER"));
        QCOMPARE(OrdenesTabla::etiquetaEstado("POR RECOGER").icono, QStringLiteral("info"));
        QCOMPARE(OrdenesTabla::etiquetaEstado("POR RECOGER").color, QColor(0x9E, 0x9E, 0x9E));
        // The tag uses a shortened text for this state; the stored value stays "LISTO PARA
        // RECOGER", so code that compares states must not go by the displayed text.
        QCOMPARE(texto(sucursal, OrdenesTableModel::ColEstado), QStringLiteral("LISTO PARA REC."));
        QCOMPARE(texto(sucursal, OrdenesTableModel::ColCreadaPor), QStringLiteral("Ana"));
        QCOMPARE(texto(sucursal, OrdenesTableModel::ColFechaEntrega), QStringLiteral("2099-04-01"));
        QCOMPARE(texto(sucursal, OrdenesTableModel::ColNumero), QStringLiteral("#") + numeroDe(sucursal));
        QStringList cabeceras;
        // The headings are read in column order, so the list also fixes the positions behind the
        // column constants. The first is the tick box column, which has no heading.
        for (int c = 0; c < OrdenesTableModel::NumColumnas; ++c)
            cabeceras << mesa.modelo()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(cabeceras, QStringList({"", "NÚMERO", "Acciones", "ESTADO", "BULTOS", "Repartidor Asignado", "EMISOR",
                                         "DESTINATARIO", "DIRECCIÓN", "FECHA ENVIO", "FECHA ENTREGA", "OBSERVACIONES",
                                         "CREADA POR"}));
        int ancho = 0;
        for (int c = 0; c < OrdenesTableModel::NumColumnas; ++c)
            ancho += mesa.page->tabla()->columnWidth(c);
        // The columns together are wider than the windows used in these tests, so the table
        // scrolls sideways; the two policies below keep both scroll bars in view at all times.
        QVERIFY(ancho >= 1850);
        QCOMPARE(mesa.page->tabla()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(mesa.page->tabla()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // The header's texts and buttons.
    void header() {
        const auto company = be.createCompany();
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        // The texts are waited for one by one because some of them, such as the collection
        // figures, arrive after the orders do. The literals are UTF-8 bytes, so they go through
        // fromUtf8() to keep their accents.
        for (const char *texto : {"Órdenes", "Salidas Programadas", "Historial", "Crear Orden",
                                  "Filtrar por estado:", "Seleccionar todo", "$0.00 CUP", "0 ordenes"})
            QTRY_VERIFY2_WITH_TIMEOUT(Ui::showsText(mesa.page, QString::fromUtf8(texto)), texto, kEsperaLarga);
        QCOMPARE(mesa.page->findChild<QLineEdit *>("busquedaOrdenes")->placeholderText(), QStringLiteral("Buscar"));

        // "Crear Orden" opens the creation page; coming back without saving still reloads.
        const int antes = mesa.page->cargasEjecutadas();
        QVERIFY(Ui::click(mesa.page, QStringLiteral("Crear Orden")));
        // Depth 2 means the new page lies on top of the table, which stays alive beneath it and
        // can therefore notice the return.
        QTRY_COMPARE(mesa.app.navigator()->depth(), 2);
        QVERIFY(mesa.app.navigator()->pop());
        QTRY_VERIFY_WITH_TIMEOUT(mesa.page->cargasEjecutadas() > antes, kEsperaLarga);

        QVERIFY(Ui::click(mesa.page, QStringLiteral("Historial")));
        QTRY_COMPARE(mesa.app.navigator()->depth(), 2);
        // findChild() searches the descendants of a widget and not the widget itself, so the
        // second half covers the case in which the current page is that screen.
        QVERIFY(mesa.app.current()->findChild<QWidget *>("HistorialTransaccionesRemesasScreen") ||
                mesa.app.currentName() == QStringLiteral("HistorialTransaccionesRemesasScreen"));
        QVERIFY(mesa.app.navigator()->pop());
    }

    // Three widths going down to the smallest desktop window; with the menu taking its share, the
    // header gets less room at each step.
    void headerFitsTheWindow_data() {
        QTest::addColumn<QSize>("ventana");
        QTest::newRow("default window") << QSize(1280, 800);
        QTest::newRow("1100 wide") << QSize(1100, 800);
        QTest::newRow("smallest desktop window") << QSize(1024, 700);
    }

    // With the menu, the header row reads whole at every desktop width: nothing scrolls sideways, and its
    // actions, "Crear Orden" (the page's main action) first, show whole inside the window.
    void headerFitsTheWindow() {
        QFETCH(QSize, ventana);
        const auto company = be.createCompany();
        const auto user = admin(company);
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        app.window()->resize(ventana);
        // Opened through the shell, so the menu takes up its width beside the page. A table placed
        // alone in the window would have more room than users get and the test would pass too
        // easily.
        app.start(ShellPages::pageForRoute(QStringLiteral("ordenes")));
        app.window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window(), kEsperaLarga));
        // The table is nested inside the shell's page, so it is searched for among the
        // descendants.
        auto *page = app.current()->findChild<OrdenesTableScreen *>();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->cargasEjecutadas() >= 1 && !page->cargando(), kEsperaLarga);
        // Geometry is measured below, so the layout has to have come to rest; sizes read in the
        // middle of a relayout would be those of a passing state.
        QVERIFY(layoutSettles(app.window()));
        keepPicture(app.window(), QStringLiteral("ordenes-cabecera-%1x%2").arg(ventana.width()).arg(ventana.height()));
        auto *crear = page->findChild<QPushButton *>(QStringLiteral("botonCrearOrden"));
        QVERIFY(crear);
        // Climbs from the button to the page and looks at each scroll area on the way. A maximum
        // above 0 means the contents are wider than the view, and so a button could be reached
        // just by scrolling. A header without a scroll area passes too.
        for (QWidget *p = crear->parentWidget(); p && p != page; p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p))
                QVERIFY2(area->horizontalScrollBar()->maximum() == 0, "the header scrolls sideways");
        for (const char *nombre :
             {"botonCrearOrden", "botonHistorial", "botonSalidasProgramadas", "busquedaOrdenes", "cajaRecaudacion"}) {
            auto *w = page->findChild<QWidget *>(QString::fromLatin1(nombre));
            QVERIFY2(w && w->isVisible(), nombre);
            // A button narrower than its size hint cuts its text, even if the button itself lies
            // fully inside the window.
            if (auto *b = qobject_cast<QPushButton *>(w))
                QVERIFY2(b->width() >= b->sizeHint().width(), nombre);
            // The widget's rectangle in window coordinates, because its own position is relative
            // to its parent and says nothing about the window's edges.
            const QRect enVentana(w->mapTo(app.window(), QPoint()), w->size());
            QVERIFY2(app.window()->rect().contains(enVentana), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                                              .arg(QString::fromLatin1(nombre))
                                                                              .arg(enVentana.x())
                                                                              .arg(enVentana.y())
                                                                              .arg(enVentana.width())
                                                                              .arg(enVentana.height())));
            // Being inside the window is not enough: a parent can clip the widget or another
            // widget can cover it. The visible region accounts for both, so it must span the
            // widget's whole rectangle.
            QVERIFY2(w->visibleRegion().boundingRect() == w->rect(), nombre);
        }
        // Back in the default window, the actions stand beside the title again.
        app.window()->resize(1280, 800);
        QVERIFY(layoutSettles(app.window()));
        // Just the top edge of the title is needed, so a rectangle of one pixel at its corner is
        // enough.
        const QRect titulo(page->findChild<QWidget *>(QStringLiteral("tituloOrdenes"))->mapTo(app.window(), QPoint()),
                           QSize(1, 1));
        // Less than 20 pixels below the top of the title counts as the same row. A header that
        // wrapped its actions below the title in a narrow window and did not undo it would fail
        // here.
        QVERIFY(crear->mapTo(app.window(), QPoint()).y() < titulo.y() + 20);
    }

    // A user without a row of his own sees the message and an empty table; nothing else starts.
    void userWithoutRow() {
        const auto company = be.createCompany();
        // The account can sign in but has no row in `usuarios`, from which the page learns its
        // company.
        const auto user = be.createUser({.rol = Rol::Administrador, .tenantId = company.id, .withUsuarioRow = false});
        insertOrden(company.id);
        QVERIFY(signInClient(user.email, user.password));
        AppHarness app;
        auto *page = new OrdenesTableScreen;
        app.start(page);
        QTRY_VERIFY_WITH_TIMEOUT(SnackBar::current(page), kEsperaLarga);
        QCOMPARE(SnackBar::current(page)->text(), QStringLiteral("Error al cargar información de la empresa"));
        QCOMPARE(page->modelo()->ordenes().size(), 0);
        // Without a company id there is nothing to filter a channel or a load by, so neither may
        // start, although the company does have an order.
        QVERIFY(!page->canalRealtime());
        QCOMPARE(page->cargasEjecutadas(), 0);
    }

    // Another company's orders never show, and its channel events never reach this table.
    void otherCompanyIsInvisible() {
        const auto company = be.createCompany();
        const auto otra = be.createCompany();
        insertOrden(company.id, {{"descripcion", "mia"}, {"fecha_creacion", "2025-01-01T10:00:00"}});
        insertOrden(otra.id, {{"descripcion", "ajena"}});
        Mesa mesa;
        QVERIFY(mesa.abrir(admin(company)));
        QCOMPARE(mesa.descripcionesMostradas(), QStringList({"mia"}));
        // Both inserts below must happen with the channel joined; otherwise the foreign order
        // would go unnoticed for the wrong reason.
        QVERIFY(mesa.enVivo());
        const int antes = mesa.page->cargasEjecutadas();
        insertOrden(otra.id, {{"descripcion", "ajena 2"}});
        // An order of our own afterwards proves the events had their chance.
        insertOrden(company.id, {{"descripcion", "mia 2"}, {"fecha_creacion", "2025-01-02T10:00:00"}});
        QTRY_COMPARE_WITH_TIMEOUT(mesa.descripcionesMostradas(), QStringList({"mia 2", "mia"}), kEsperaLarga);
        QTRY_VERIFY(!mesa.page->cargando());
        // Exactly one load, the one for the company's own order. A second would mean that the
        // foreign insert had also triggered one, even if its row was filtered out afterwards.
        QCOMPARE(mesa.page->cargasEjecutadas() - antes, 1);
    }

    // The creator name rule the table keeps for the orders it creates itself.
    void creatorName_data() {
        // The rules the rows pin down: an employee with a name appears under it and otherwise
        // under the company's; an administrator appears under the company's. A company whose name
        // is null reads "Empresa", while an empty name is kept as it is. If the company cannot be
        // used, the user's own name steps in, and "Usuario Desconocido" comes last.
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QVariant>("nombre");
        QTest::addColumn<QVariant>("empresa"); // company name; invalid: no company key; "<falla>": a bad key
        QTest::addColumn<QString>("esperado");
        QTest::newRow("employee Ana") << "EMPLEADO" << QVariant("Ana") << QVariant("Envíos Sol") << "Ana";
        QTest::newRow("employee with an empty name")
            << "EMPLEADO" << QVariant("") << QVariant("Envíos Sol") << "Envíos Sol";
        QTest::newRow("administrator") << "ADMINISTRADOR" << QVariant("Luis") << QVariant("Envíos Sol") << "Envíos Sol";
        // A null string is still a valid QVariant, so it is written to the company as a null name.
        // The plain QVariant() of the rows further down is invalid and means that no company id is
        // passed at all.
        QTest::newRow("company without a name")
            << "ADMINISTRADOR" << QVariant("Luis") << QVariant(QMetaType::fromType<QString>()) << "Empresa";
        QTest::newRow("company with an empty name") << "ADMINISTRADOR" << QVariant("Luis") << QVariant("") << "";
        QTest::newRow("no company key") << "ADMINISTRADOR" << QVariant("Luis") << QVariant() << "Luis";
        QTest::newRow("no company key, no name")
            << "ADMINISTRADOR" << QVariant() << QVariant() << "Usuario Desconocido";
        QTest::newRow("company read fails") << "ADMINISTRADOR" << QVariant("Luis") << QVariant("<falla>") << "Luis";
    }

    void creatorName() {
        QFETCH(QString, rol);
        QFETCH(QVariant, nombre);
        QFETCH(QVariant, empresa);
        QFETCH(QString, esperado);
        const auto company = be.createCompany();
        const auto user = admin(company);
        QVERIFY(signInClient(user.email, user.password));
        std::optional<QString> tenantId;
        // The marker is not stored as a name; it selects a tenant id other than that of the
        // company just created. It has to be tested first, as it is itself a valid value and would
        // otherwise be written as the company's name.
        if (empresa.isValid() && empresa.toString() == QLatin1String("<falla>")) {
            tenantId = QStringLiteral("00000000-0000-0000-0000-000000000000");
        } else if (empresa.isValid()) {
            QVERIFY(be.exec(QStringLiteral("update tenants set nombre = ? where id = ?::uuid"), {empresa, company.id}));
            tenantId = company.id;
        }
        // Keeps "no name" and "an empty name" apart: an invalid value becomes nullopt, while ""
        // stays an empty string. The rules treat the two differently.
        const auto nombreUsuario = nombre.isValid() ? std::optional<QString>(nombre.toString()) : std::nullopt;
        const auto resultado = awaitTask(NombreCreadoPor::determinar(tenantId, rol, nombreUsuario));
        QVERIFY(resultado.ok());
        QCOMPARE(*resultado.value, esperado);
    }

    void creatorNameForAnOrder() {
        // The first name given wins, then the second, and the fixed text is used when both are
        // missing. No backend is involved, so this is checked without signing in.
        QCOMPARE(NombreCreadoPor::paraOrden(QStringLiteral("Envíos Sol"), QStringLiteral("Ana")),
                 QStringLiteral("Envíos Sol"));
        QCOMPARE(NombreCreadoPor::paraOrden(std::nullopt, QStringLiteral("Ana")), QStringLiteral("Ana"));
        QCOMPARE(NombreCreadoPor::paraOrden(std::nullopt, std::nullopt), QStringLiteral("Usuario Desconocido"));
    }

    // When the company's name cannot be read, the creator name is the user's own: an empty name stays empty, it
    // is not "Usuario Desconocido" (which only a missing name becomes).
    void emptyUserNameStaysEmpty() {
        const auto company = be.createCompany();
        const auto user = admin(company);
        QVERIFY(be.exec(QStringLiteral("update usuarios set nombre = '' where id = ?::uuid"), {user.usuarioId}));
        ProxyBackend proxy(be.url());
        // Answers 503 just for reads of the company's name and returns nullopt for the rest, which
        // then go on to the real backend. The sign-in and the order load therefore still work, and
        // the failed name is the one thing that differs.
        proxy.interceptar = [](const RecordedRequest &r) -> std::optional<CannedResponse> {
            if (r.method == "GET" && r.path() == "/rest/v1/tenants" && r.target.contains("nombre"))
                return CannedResponse{503, R"({"message":"no disponible"})", {{"Content-Type", "application/json"}}};
            return std::nullopt;
        };
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        Mesa mesa;
        QVERIFY(mesa.abrir(user));
        // The optional stays unset until the name has been worked out, so has_value() tells "not
        // yet known" from "known and empty", the very result expected here.
        QTRY_VERIFY_WITH_TIMEOUT(mesa.page->nombreCreadoPor().has_value(), kEsperaLarga);
        // Qt treats a null and an empty QString as equal, so this holds whichever of the two the
        // page keeps.
        QCOMPARE(mesa.page->nombreCreadoPor(), std::optional<QString>(QString()));
    }

    // An employee's table knows him by his own name; the page reads it at start.
    void tableKeepsTheCreatorName() {
        const auto company = be.createCompany({.nombre = QStringLiteral("Envíos Sol")});
        const auto empleado = be.createUser({.rol = Rol::Empleado, .tenantId = company.id, .nombre = "Marta"});
        Mesa mesa;
        QVERIFY(mesa.abrir(empleado));
        QCOMPARE(mesa.page->nombreCreadoPor(), std::optional<QString>(QStringLiteral("Marta")));
        // A second table in the same company, opened by an administrator: the company is
        // unchanged, so the different name comes from the role.
        Mesa otra;
        QVERIFY(otra.abrir(admin(company)));
        QCOMPARE(otra.page->nombreCreadoPor(), std::optional<QString>(QStringLiteral("Envíos Sol")));
    }

    // Pictures of the page for looking at (QUENZAR_SCREENSHOT_DIR), at the two common desktop sizes.
    void pictures() {
        // A normal run skips this test, as its result is meant to be looked at.
        if (qEnvironmentVariableIsEmpty("QUENZAR_SCREENSHOT_DIR"))
            QSKIP("no QUENZAR_SCREENSHOT_DIR");
        const auto company = be.createCompany({.nombre = QStringLiteral("Envíos Caribe Express")});
        const auto beto = be.createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Beto Ramos"});
        be.createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = "Ana López"});
        QVERIFY(be.exec(QStringLiteral("insert into ubicaciones_repartidores (repartidor_id, tenant_id, latitude, "
                                       "longitude) values (?, ?::uuid, 23.1, -82.3)"),
                        {beto.usuarioId, company.id}));
        const QStringList estados{"POR ENVIAR",         "EN TRANSITO", "EN REPARTO", "ENTREGADO",
                                  "LISTO PARA RECOGER", "CANCELADA",   "ATRASADO"};
        // The modulo steps (7 states, 3 couriers, 5 for urgency, 4 for payment) spread the values
        // over the 24 rows so that they mix. Row 1 has a very long sender name and is urgent as
        // well, which brings it near the top, where a cut or overflowing text can be seen.
        for (int i = 0; i < 24; ++i)
            insertOrden(
                company.id,
                {{"estado", estados.at(i % estados.size())},
                 {"emisor_nombre", i == 1 ? QStringLiteral("María de los Ángeles Fernández Castellanos de la Torre")
                                          : QStringLiteral("Emisor %1").arg(i)},
                 {"destinatario_nombre", QStringLiteral("Destinatario %1").arg(i)},
                 {"direccion_destino", QStringLiteral("Calle %1 # %2, La Habana").arg(i).arg(100 + i)},
                 {"descripcion", QStringLiteral("Paquete de ropa y medicinas %1").arg(i)},
                 {"repartidor_nombre",
                  i % 3 == 0 ? QVariant("Beto Ramos") : (i % 3 == 1 ? QVariant("Ana López") : QVariant())},
                 {"es_urgente", i % 5 == 0 || i == 1},
                 {"cantidad_bultos", 1 + i % 3},
                 {"creado_por_nombre", "Envíos Caribe Express"},
                 // Collected in both currencies: the header's total shows each.
                 {"pagado", i % 4 == 0},
                 {"monto_cobrar", 10 + i},
                 {"moneda", i % 8 == 0 ? "USD" : "CUP"},
                 {"fecha_creacion", QStringLiteral("2025-03-%1T10:00:00").arg(1 + i, 2, 10, QLatin1Char('0'))}});
        // One pickup among the shipments makes the table hold both kinds, so the kind chips appear
        // in the pictures too.
        insertOrden(company.id, {{"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}, {"emisor_nombre", "John"}});
        const auto user = admin(company);
        for (const QSize size : {QSize(1280, 800), QSize(1366, 900), QSize(1920, 1080)}) {
            QVERIFY(signInClient(user.email, user.password));
            AppHarness app;
            app.window()->resize(size);
            app.start(ShellPages::pageForRoute(QStringLiteral("ordenes")));
            auto *page = app.current()->findChild<OrdenesTableScreen *>();
            QVERIFY(page);
            QTRY_VERIFY_WITH_TIMEOUT(page->cargasEjecutadas() >= 1 && !page->cargando(), kEsperaLarga);
            QTRY_VERIFY_WITH_TIMEOUT(!page->repartidoresEnLinea().activos.isEmpty(), kEsperaLarga);
            // The paid orders are i = 0, 4, 8, 12, 16 and 20, each with an amount of 10 + i.
            // Multiples of 8 are in dollars: 10 + 18 + 26 = 54; the others in pesos: 14 + 22 + 30
            // = 66. Changing the number of orders or the amounts above means working these figures
            // out again.
            QTRY_COMPARE_WITH_TIMEOUT(page->findChild<QLabel *>(QStringLiteral("recaudacionTotal"))->text(),
                                      QStringLiteral("$66.00 CUP\n$54.00 USD"), kEsperaLarga);
            page->_toggleSeleccionOrden(page->modelo()->filtrada(1).id);
            // Every state, delivered rows included.
            QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("chipEstado_TODAS")), Qt::LeftButton);
            keepPicture(app.window(), QStringLiteral("ordenes-%1x%2").arg(size.width()).arg(size.height()));
        }
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included below it; without that line the meta-object code would be missing at link
// time and Qt Test would have no slots to run.
QUENZAR_TEST_MAIN(TestOrdenesTableScreen)
#include "tst_ordenes_table_screen.moc"
