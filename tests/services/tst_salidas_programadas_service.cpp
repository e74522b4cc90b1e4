// quenzar-test: backend
#include "models/fecha_iso.h"
#include "platform/clock.h"
#include "platform/supabase/supabase_client.h"
#include "services/salidas_programadas_service.h"
#include "support/app_harness.h"
#include "support/proxy_backend.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <ctime>
#include <functional>
#include <memory>

namespace {

// A backend whose row rules let the updates `sinFila` picks reach no row: a proxy of this test answers them with
// no rows, so the tables every test shares keep their own rules.
std::unique_ptr<ProxyBackend> backendSinFilaPara(std::function<bool(const RecordedRequest &)> sinFila) {
    // The proxy stands in front of the shared backend's address. A test points the client at
    // proxy->url(), while its own checks keep going straight to the database through TestBackend.
    auto proxy = std::make_unique<ProxyBackend>(TestBackend::instance().url());
    // The predicate is moved into the closure because the proxy calls it long after this function
    // has returned. What the predicate itself captures by reference must still outlive the proxy,
    // so callers declare those locals before it.
    proxy->interceptar = [sinFila = std::move(sinFila)](const RecordedRequest &r) -> std::optional<CannedResponse> {
        // An order's guarded write answers no row as the procedure does.
        if (r.method == "POST" && r.path() == "/rest/v1/rpc/actualizar_orden_sin_pisar" && sinFila(r))
            return CannedResponse{
                // The status is 200, as for a write that worked. Only "escrita": false and the
                // null row tell the service that the order stayed as it was, so a service that
                // looked at the status alone would count it.
                200, R"({"escrita": false, "fila": null, "movidas": []})", {{"Content-Type", "application/json"}}};
        // Returning nullopt leaves the request to the backend. A guarded order write that the
        // predicate did not pick also ends here, since it is a POST. Reads pass too, so the
        // service still sees the real rows before its writes come to nothing.
        if (r.method != "PATCH" || !sinFila(r))
            return std::nullopt;
        // An update that asks for its rows back and matches none gets a successful answer with an
        // empty array, not an error.
        return CannedResponse{200, "[]", {{"Content-Type", "application/json"}}};
    };
    return proxy;
}

// Whether a request filters `columna` on `valor`.
bool filtra(const RecordedRequest &r, const QByteArray &columna, const QString &valor) {
    // PostgREST writes an equality filter as "eq." followed by the value. The values passed here
    // are UUIDs and ISO dates, which hold no character that a URL has to escape, so the raw text
    // can be compared.
    return r.rawParams(columna).contains("eq." + valor.toUtf8());
}

} // namespace

// Departure days against the local backend with two companies: A's administrator saves A's days; nothing of
// company B is read or moved.
class TestSalidasProgramadasService : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Both are created anew by init() for each test, so rows left by an earlier test belong to
    // other companies and cannot disturb the counts.
    TestBackend::Company companyA, companyB;
    // Signed in by init(). Its usuarioId is also what save() passes as the author of the days.
    TestBackend::User adminA;
    // Read once per test in init(). Days are given as distances from it, so inserted and expected
    // dates share one starting point.
    QDate today;

    // Gives yyyy-MM-dd, the same text as the date columns cast to text in the queries, so the two
    // can be compared as strings.
    static QString day(const QDate &date) { return date.toString(Qt::ISODate); }
    // Midnight in local time, the form in which the service is expected to return its days.
    QDateTime midnight(int daysFromToday) const { return QDateTime(today.addDays(daysFromToday), QTime(0, 0)); }

    // Days of a company as the database holds them: date -> active.
    QMap<QString, bool> daysOf(const TestBackend::Company &company) const {
        // ISO dates as keys sort in calendar order, whatever order the rows come back in.
        QMap<QString, bool> days;
        // Asks the database directly and not the service under test. That is also how company B's
        // rows can be checked while A's administrator is signed in.
        for (const QVariantMap &row : backend.query(
                 "select fecha_salida::text as dia, activa from salidas_programadas where tenant_id = ?::uuid",
                 {company.id}))
            days.insert(row.value("dia").toString(), row.value("activa").toBool());
        return days;
    }
    void addDay(const TestBackend::Company &company, int daysFromToday, bool active) {
        // A failed insert marks the test as failed, but QVERIFY returns from this helper only and
        // the calling test runs on.
        QVERIFY(backend.exec(
            "insert into salidas_programadas (tenant_id, fecha_salida, activa) values (?::uuid, ?::date, ?)",
            {company.id, day(today.addDays(daysFromToday)), active}));
    }
    // Without updatedAt the column is stored as null, which lets a test tell an order that was
    // never written from one that was. A failed insert gives an empty id.
    QString addOrder(const TestBackend::Company &company, const QString &estado, const QVariant &updatedAt = {}) {
        const auto rows = backend.query("insert into ordenes (tenant_id, estado, emisor_nombre, updated_at) "
                                        "values (?::uuid, ?, 'Pedro', ?::timestamp) returning id::text",
                                        {company.id, estado, updatedAt});
        return rows.isEmpty() ? QString() : rows.first().value("id").toString();
    }
    // An id without a row gives an empty map, so a comparison with an expected state fails instead
    // of reading past the end of the list.
    QVariantMap order(const QString &id) const {
        const auto rows =
            backend.query("select estado, updated_at::text as updated_at from ordenes where id = ?::uuid", {id});
        return rows.isEmpty() ? QVariantMap() : rows.first();
    }
    // The author is adminA even where a test has signed in somebody else. Permissions follow the
    // signed-in session, not this argument.
    ResultadoSalidas save(const QList<QDateTime> &days, const QString &tenantId) {
        return runTask(SalidasProgramadasService::guardarSalidasProgramadas(days, tenantId, adminA.usuarioId));
    }
    // The same stored session against another address.
    void connectTo(const QString &url) {
        // Initializing again replaces the client for the rest of the test; init() puts the normal
        // one back before the next. The wait lets the stored session be taken up before the first
        // request leaves.
        SupabaseClient::initialize(url, backend.anonKey());
        runTask(supabase().auth().initialized());
    }

private Q_SLOTS:
    void initTestCase() {
        // Five hours behind UTC: a UTC midnight falls on the evening before in local time.
        qputenv("TZ", "QZT5");
        // POSIX counts hours west of Greenwich as positive, so 5 means UTC-5: 00:00 UTC on the
        // 10th is 19:00 on the 9th here. tzset() makes the C library take up the changed variable
        // before any local time is worked out.
        tzset();
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
    }

    // The order matters: a user needs its company, and signing in needs the fresh client, because
    // a client left on a proxy or on a dead address would not reach the backend.
    void init() {
        companyA = backend.createCompany();
        companyB = backend.createCompany();
        adminA = backend.createUser(companyA, "ADMINISTRADOR");
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem)); // also after a test pointed it elsewhere
        QVERIFY(signInClient(adminA.email, adminA.password));
        today = appClock().now().date();
    }

    // The days go in as 30, 10, 20, so the ascending result cannot come from insertion order. Day
    // 20 is inactive and day 5 is B's; neither may appear.
    void readsTheActiveDaysOfTheCompanyAscending() {
        addDay(companyA, 30, true);
        addDay(companyA, 10, true);
        addDay(companyA, 20, false);
        addDay(companyB, 5, true);
        const QList<QDateTime> days = runTask(SalidasProgramadasService::getSalidasProgramadas(companyA.id));
        QCOMPARE(days, (QList<QDateTime>{midnight(10), midnight(30)}));
        // QDateTime compares instants, so the comparison above would also accept the same moment
        // expressed in UTC. The time spec needs its own check.
        QCOMPARE(days.first().timeSpec(), Qt::LocalTime);
        // B does have an active day, but A's administrator may not read it. That gives an empty
        // list, just as a company without days does in the next check.
        QVERIFY(runTask(SalidasProgramadasService::getSalidasProgramadas(companyB.id)).isEmpty());
        QVERIFY(runTask(SalidasProgramadasService::getSalidasProgramadas(backend.createCompany().id)).isEmpty());
    }

    // Active before: 31, 35, 39. Chosen: 35, 39, 42. Only 31 is active and not chosen, so one day
    // is switched off. All three chosen days count as saved, including the two that were active
    // already.
    void savesTheChosenDaysAndSwitchesOffTheRest() {
        addDay(companyA, 31, true);
        addDay(companyA, 35, true);
        addDay(companyA, 39, true);
        addDay(companyB, 31, true);
        const ResultadoSalidas r = save({midnight(35), midnight(39), midnight(42)}, companyA.id);
        QVERIFY2(r.success, qPrintable(r.error));
        QCOMPARE(r.guardadas, 3);
        QCOMPARE(r.desactivadas, 1);
        QCOMPARE(r.total, 3);
        QCOMPARE(r.ordenesActualizadas, 0);
        // A full success leaves the optional unset. A list that is present but empty means
        // something else, as the test with nothing given shows.
        QVERIFY(!r.errores);
        QCOMPARE(daysOf(companyA), (QMap<QString, bool>{{day(today.addDays(31)), false},
                                                        {day(today.addDays(35)), true},
                                                        {day(today.addDays(39)), true},
                                                        {day(today.addDays(42)), true}}));
        // B has the same date active as the one A switched off, so an update that filtered by date
        // alone would show up here.
        QCOMPARE(daysOf(companyB), (QMap<QString, bool>{{day(today.addDays(31)), true}}));
        const auto saved = backend.query("select created_by::text as created_by, updated_at from salidas_programadas "
                                         "where tenant_id = ?::uuid and fecha_salida = ?::date",
                                         {companyA.id, day(today.addDays(42))});
        // Day 42 is looked at because this save created its row. The rows made by addDay() name no
        // author.
        QCOMPARE(saved.first().value("created_by").toString(), adminA.usuarioId);
        QVERIFY(!saved.first().value("updated_at").isNull());
    }

    void choosingASwitchedOffDayAgainReusesItsRow() {
        addDay(companyA, 40, false);
        // The id is kept to tell an update of the row from a delete followed by an insert, which
        // would leave one row as well but under another id.
        const auto before =
            backend.query("select id::text from salidas_programadas where tenant_id = ?::uuid", {companyA.id});
        const ResultadoSalidas r = save({midnight(40)}, companyA.id);
        QVERIFY(r.success);
        QCOMPARE(r.guardadas, 1);
        const auto after =
            backend.query("select id::text, activa from salidas_programadas where tenant_id = ?::uuid", {companyA.id});
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first().value("id"), before.first().value("id"));
        QVERIFY(after.first().value("activa").toBool());
    }

    // The counts follow the list as given, not the distinct dates: two entries make two writes and
    // a total of two, and both land on the same date.
    void aDayGivenTwiceIsSavedTwice() {
        const ResultadoSalidas r = save({midnight(50), midnight(50)}, companyA.id);
        QVERIFY(r.success);
        QCOMPARE(r.guardadas, 2);
        QCOMPARE(r.total, 2);
        QCOMPARE(daysOf(companyA).size(), 1);
    }

    // The service has to take the date as the QDateTime itself states it. Converting to local time
    // first would store day 59 instead of day 60.
    void aUtcMidnightIsSavedUnderItsOwnDate() {
        const QDateTime utcMidnight(today.addDays(60), QTime(0, 0), Qt::UTC);
        QCOMPARE(utcMidnight.toLocalTime().date(), today.addDays(59)); // the local date would be the day before
        QVERIFY(save({utcMidnight}, companyA.id).success);
        QCOMPARE(daysOf(companyA).keys(), (QStringList{day(today.addDays(60))}));
    }

    // Besides the waiting orders there is one already delivering, one moved at 00:30 today and one
    // moved at 23:00 yesterday. The last two differ only in the day of updated_at, which decides
    // whether an order counts as moved today.
    void todayMovesOnlyThisCompanysWaitingOrders() {
        QStringList waitingA;
        for (int i = 0; i < 4; ++i)
            waitingA << addOrder(companyA, "POR ENVIAR");
        const QString delivering = addOrder(companyA, "EN REPARTO");
        const QString movedEarlier = addOrder(companyA, "EN TRANSITO", day(today) + "T00:30:00");
        const QString movedYesterday = addOrder(companyA, "EN TRANSITO", day(today.addDays(-1)) + "T23:00:00");
        const QString waitingB = addOrder(companyB, "POR ENVIAR");
        // Taken before the save, as the lower bound for the time written to the moved orders.
        const QString before = localIsoNow();

        const ResultadoSalidas r = save({midnight(0), midnight(7)}, companyA.id);
        QVERIFY2(r.success, qPrintable(r.error));
        QCOMPARE(r.guardadas, 2);
        QCOMPARE(r.ordenesActualizadas, 5); // the four moved now and the one moved earlier today
        for (const QString &id : waitingA) {
            QCOMPARE(order(id).value("estado").toString(), QStringLiteral("EN TRANSITO"));
            // The database puts a space where ISO has a T, so it is replaced before comparing as
            // text. left(19) cuts the bound to whole seconds, yyyy-MM-ddTHH:mm:ss, so a stored
            // time in the same second still passes whether or not it has a fraction.
            QVERIFY(order(id).value("updated_at").toString().replace(' ', 'T') >= before.left(19));
        }
        QCOMPARE(order(delivering).value("estado").toString(), QStringLiteral("EN REPARTO"));
        QCOMPARE(order(movedYesterday).value("estado").toString(), QStringLiteral("EN TRANSITO"));
        QVERIFY(order(movedYesterday).value("updated_at").toString().startsWith(day(today.addDays(-1))));
        QCOMPARE(order(waitingB).value("estado").toString(), QStringLiteral("POR ENVIAR"));
        // The order was inserted without a time, so a null here shows that the save did not stamp
        // it either.
        QVERIFY(order(waitingB).value("updated_at").isNull());
        Q_UNUSED(movedEarlier);
    }

    // The platform administrator reaches every company: the company key alone keeps B out.
    void aUserWhoReachesEveryCompanyMovesOnlyTheGivenOne() {
        const TestBackend::User superAdmin = backend.createUser(companyA, "SUPER_ADMIN");
        QVERIFY(signInClient(superAdmin.email, superAdmin.password));
        const QString waitingA = addOrder(companyA, "POR ENVIAR");
        const QString waitingB = addOrder(companyB, "POR ENVIAR");
        addDay(companyB, 5, true);
        const ResultadoSalidas r = save({midnight(0)}, companyA.id);
        QVERIFY2(r.success, qPrintable(r.error));
        // B's day 5 is active and not among the chosen days. Without the company filter this
        // user's rights would let it be switched off, and the count would be 1.
        QCOMPARE(r.desactivadas, 0);
        QCOMPARE(r.ordenesActualizadas, 1);
        QCOMPARE(order(waitingA).value("estado").toString(), QStringLiteral("EN TRANSITO"));
        QCOMPARE(order(waitingB).value("estado").toString(), QStringLiteral("POR ENVIAR"));
        QCOMPARE(daysOf(companyB), (QMap<QString, bool>{{day(today.addDays(5)), true}}));
        // This user can read B's day, which shows that row security was not what protected B in
        // the checks above.
        QCOMPARE(runTask(SalidasProgramadasService::getSalidasProgramadas(companyB.id)), QList<QDateTime>{midnight(5)});
    }

    void withoutTodayNoOrderMoves() {
        const QString waiting = addOrder(companyA, "POR ENVIAR");
        // Tomorrow is a valid departure day and is saved, but orders move only when today is among
        // the chosen days.
        const ResultadoSalidas r = save({midnight(1)}, companyA.id);
        QVERIFY(r.success);
        QCOMPARE(r.ordenesActualizadas, 0);
        QCOMPARE(order(waiting).value("estado").toString(), QStringLiteral("POR ENVIAR"));
    }

    // A's administrator handed B's key: every upsert is refused by row security, nothing of B is touched.
    void everyDayRefusedGivesTheFailureWithItsHints() {
        const QString waitingB = addOrder(companyB, "POR ENVIAR");
        addDay(companyB, 3, true);
        // Today is among the refused days on purpose: a day that could not be saved must not set
        // B's orders moving.
        const ResultadoSalidas r = save({midnight(0), midnight(2)}, companyB.id);
        QVERIFY(!r.success);
        QVERIFY(r.errores.has_value());
        // One entry for each refused day, and the first starts with its ISO date, so the reader
        // can tell which day failed.
        QCOMPARE(r.errores->size(), 2);
        QVERIFY(r.errores->first().startsWith(day(today) + ": "));
        // The text is built from a headline, the first error in full, a hint that fits the cause
        // and, at the end, the number of errors. The complete list is only in errores.
        QVERIFY(r.error.startsWith(
            QStringLiteral("No se pudo guardar ninguna salida programada\n\nError detallado:\n") + r.errores->first()));
        QVERIFY(r.error.contains(SalidasProgramadasService::kSolucionPermiso));
        QVERIFY(r.error.endsWith(QStringLiteral("\n\nTotal de errores: 2")));
        const QVariantMap map = r.toMap();
        QCOMPARE(map.value("success").toBool(), false);
        QCOMPARE(map.value("errores").toStringList(), *r.errores);
        QCOMPARE(order(waitingB).value("estado").toString(), QStringLiteral("POR ENVIAR"));
        // Day 3 is still active although it was not chosen, so the failed save did not switch it
        // off either.
        QCOMPARE(daysOf(companyB), (QMap<QString, bool>{{day(today.addDays(3)), true}}));
    }

    void nothingGivenAndNothingActiveIsAFailureWithoutErrors() {
        // With no day to save and none to switch off there is nothing to refuse. The result is
        // still a failure, with an error list that is present but empty.
        const ResultadoSalidas r = save({}, companyA.id);
        QVERIFY(!r.success);
        QCOMPARE(r.errores, std::optional<QStringList>(QStringList()));
        QVERIFY(r.error.endsWith(QStringLiteral("Verifica la consola del navegador (F12) para más detalles.")));
    }

    // Updates that the backend matched to no row (row security here) are neither counted nor reported as done.
    void writesThatChangeNoRowAreNotCounted() {
        // Day 11 has to be switched off and day 12 is chosen again. Of the two orders one is
        // blocked, so each kind of write has one case that works beside one that reaches no row.
        addDay(companyA, 11, true);
        addDay(companyA, 12, true);
        const QString blocked = addOrder(companyA, "POR ENVIAR");
        const QString free = addOrder(companyA, "POR ENVIAR");
        // The lambda refers to blocked, which is declared earlier and so outlives the proxy.
        const auto proxy = backendSinFilaPara([&](const RecordedRequest &r) {
            if (r.path() == "/rest/v1/salidas_programadas")
                return filtra(r, "tenant_id", companyA.id) && filtra(r, "fecha_salida", day(today.addDays(11)));
            // The procedure gets the order's id in the request body, so it is looked for there and
            // not among the URL filters.
            return r.path() == "/rest/v1/rpc/actualizar_orden_sin_pisar" && r.body.contains(blocked.toUtf8());
        });
        connectTo(proxy->url());

        // Besides silencing the warning, ignoreMessage() fails the test if the message never
        // comes, so these lines also check that the service reports both writes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no se desactivó"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no cambió a EN TRANSITO"));
        const ResultadoSalidas r = save({midnight(12), midnight(0)}, companyA.id);
        QVERIFY(r.success);
        QCOMPARE(r.desactivadas, 0); // day 11 is still active
        QCOMPARE(r.guardadas, 2);
        QCOMPARE(daysOf(companyA).value(day(today.addDays(11))), true);
        QCOMPARE(order(blocked).value("estado").toString(), QStringLiteral("POR ENVIAR"));
        QCOMPARE(order(free).value("estado").toString(), QStringLiteral("EN TRANSITO"));
        QCOMPARE(r.ordenesActualizadas, 1);
    }

    void aDeactivationThatChangesNothingIsNoSave() {
        addDay(companyA, 13, true);
        // No date is asked for here: every update of A's days comes back without rows, while the
        // reads still show day 13 as active.
        const auto proxy = backendSinFilaPara([&](const RecordedRequest &r) {
            return r.path() == "/rest/v1/salidas_programadas" && filtra(r, "tenant_id", companyA.id);
        });
        connectTo(proxy->url());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no se desactivó"));
        const ResultadoSalidas r = save({}, companyA.id);
        QVERIFY(!r.success); // nothing saved and, truly, nothing switched off
        QCOMPARE(daysOf(companyA).value(day(today.addDays(13))), true);
    }

    void theOrdersTableMoveRunsOnlyOnADepartureDay() {
        const QString waiting = addOrder(companyA, "POR ENVIAR");
        const QString waitingB = addOrder(companyB, "POR ENVIAR");
        addDay(companyB, 0, true); // B's departure today is no departure of A
        // A has no day at all at this point. The next step gives it today's row switched off, and
        // only the active row lets the order move.
        MovimientoOrdenes m = runTask(SalidasProgramadasService::moverSiHoyEsDiaDeSalida(companyA.id));
        QCOMPARE(m.movidas, 0);
        QCOMPARE(order(waiting).value("estado").toString(), QStringLiteral("POR ENVIAR"));

        addDay(companyA, 0, false);
        QVERIFY(!runTask(SalidasProgramadasService::esHoyDiaDeSalida(companyA.id))); // switched off
        QVERIFY(backend.exec("update salidas_programadas set activa = true where tenant_id = ?::uuid", {companyA.id}));
        QVERIFY(runTask(SalidasProgramadasService::esHoyDiaDeSalida(companyA.id)));
        m = runTask(SalidasProgramadasService::moverSiHoyEsDiaDeSalida(companyA.id));
        QCOMPARE(m.movidas, 1);
        QVERIFY(!m.error);
        QCOMPARE(order(waiting).value("estado").toString(), QStringLiteral("EN TRANSITO"));
        // Today was a departure day of B all along, yet moving A's orders leaves B's waiting.
        QCOMPARE(order(waitingB).value("estado").toString(), QStringLiteral("POR ENVIAR"));
    }

    void anUnreachableBackend() {
        // Nothing is expected to listen on this port of the local machine, so requests fail in the
        // connection itself, without an answer from a server.
        connectTo(QStringLiteral("http://127.0.0.1:1"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No se puede leer salidas_programadas"));
        const ResultadoSalidas r = save({midnight(1)}, companyA.id);
        QVERIFY(!r.success);
        // The table is read before anything is saved, so the failure is the one about the table
        // and not a list of days that could not be saved.
        QCOMPARE(r.error, SalidasProgramadasService::ErrorSinTabla);
        QVERIFY(r.details && !r.details->isEmpty());
        // QMap returns its keys sorted. On this failure the map leaves out the counts and the
        // error list instead of showing zeros.
        QCOMPARE(r.toMap().keys(), (QStringList{"details", "error", "success"}));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error al cargar las salidas programadas"));
        // The reader gives an empty list for a failed read as well, so only the warning tells it
        // from a company without days.
        QVERIFY(runTask(SalidasProgramadasService::getSalidasProgramadas(companyA.id)).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error leyendo las órdenes POR ENVIAR"));
        const MovimientoOrdenes m = runTask(SalidasProgramadasService::moverOrdenesAEnTransito(companyA.id));
        // The order move hands its failure back in the result, where the caller can tell it from a
        // run that found nothing to move.
        QVERIFY(m.error.has_value());
    }
};

QUENZAR_TEST_MAIN(TestSalidasProgramadasService)
#include "tst_salidas_programadas_service.moc"
