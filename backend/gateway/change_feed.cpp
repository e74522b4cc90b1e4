#include "change_feed.h"

#include "rest_sql.h"

#include <QJsonDocument>
#include <QMap>
#include <QSet>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace {

class PgResult {
public:
    explicit PgResult(PGresult *result = nullptr)
        : m_result(result) {}
    ~PgResult() {
        if (m_result)
            PQclear(m_result);
    }
    PgResult(PgResult &&other) noexcept
        : m_result(std::exchange(other.m_result, nullptr)) {}
    PgResult &operator=(PgResult &&other) noexcept {
        if (this != &other) {
            if (m_result)
                PQclear(m_result);
            m_result = std::exchange(other.m_result, nullptr);
        }
        return *this;
    }
    bool ok() const {
        const ExecStatusType s = m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR;
        return s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK;
    }
    bool hasRows() const { return m_result && PQresultStatus(m_result) == PGRES_TUPLES_OK; }
    int rows() const { return m_result ? PQntuples(m_result) : 0; }
    QByteArray bytes(int row, int column) const {
        return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
    }
    QString text(int row, int column) const { return QString::fromUtf8(bytes(row, column)); }
    bool isNull(int row, int column) const { return PQgetisnull(m_result, row, column); }
    bool flag(int row, int column) const { return !isNull(row, column) && *PQgetvalue(m_result, row, column) == 't'; }

private:
    PGresult *m_result;
};

QString commitTimestampText() {
    return QStringLiteral("to_char(commit_timestamp at time zone 'utc', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')");
}

QList<QPair<int, qint64>> answeredRows(const PgResult &result) {
    QList<QPair<int, qint64>> out;
    out.reserve(result.rows());
    for (int row = 0; row < result.rows(); ++row)
        out.append({result.bytes(row, 0).toInt(), result.bytes(row, 1).toLongLong()});
    return out;
}

// Sends `sql` and collects its results: those with rows in order, or false (with the first error logged) when one
// statement failed.
bool execAll(PGconn *pg, const QByteArray &sql, std::vector<PgResult> *rows, const char *what) {
    if (!PQsendQuery(pg, sql.constData()))
        return false;
    bool failed = false;
    while (PGresult *r = PQgetResult(pg)) {
        PgResult result(r);
        if (!result.ok()) {
            if (!failed)
                qWarning("realtime: %s: %s", what, PQresultErrorMessage(r));
            failed = true;
        } else if (result.hasRows()) {
            rows->push_back(std::move(result));
        }
    }
    return !failed;
}

} // namespace

struct ChangeFeed::Connection {
    PGconn *pg = nullptr;
    ~Connection() {
        if (pg)
            PQfinish(pg);
    }
    bool alive() const { return pg && PQstatus(pg) == CONNECTION_OK; }
    QString error() const { return QString::fromUtf8(PQerrorMessage(pg)).trimmed(); }
    PgResult exec(const QByteArray &sql) const { return PgResult(PQexec(pg, sql.constData())); }
    PgResult exec(const QByteArray &sql, const QList<QByteArray> &params) const {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        return PgResult(
            PQexecParams(pg, sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    }
    QByteArray literal(const QString &text) const {
        const QByteArray utf8 = text.toUtf8();
        char *quoted = PQescapeLiteral(pg, utf8.constData(), size_t(utf8.size()));
        if (!quoted)
            return QByteArrayLiteral("NULL");
        QByteArray out(quoted);
        PQfreemem(quoted);
        return out;
    }
};

struct ChangeFeed::RawChange {
    qint64 id = 0;
    QString table;
    QString type;
    QByteArray record;
    QByteArray oldRecord;
    QString commitTimestamp;
};

struct ChangeFeed::RuleSession {
    Connection *conn = nullptr;
    QSet<QString> typed;                      // tables whose typed batch table exists on this connection
    QHash<QString, QByteArray> ruleFunctions; // table|role -> the function made on this connection
    bool dropTyped = false;

    // What a rolled-back transaction took with it.
    void forget() {
        typed.clear();
        ruleFunctions.clear();
    }
};

ChangeFeed::ChangeFeed(DbParams params, std::function<std::shared_ptr<const SchemaCache>()> schema, Callbacks callbacks)
    : m_params(std::move(params))
    , m_schema(std::move(schema))
    , m_callbacks(std::move(callbacks)) {}

ChangeFeed::~ChangeFeed() {
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : m_wakeFds) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool ChangeFeed::start(int waitMs, QString *error) {
    if (::pipe2(m_wakeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot make a pipe");
        return false;
    }
    m_thread = std::thread([this] { run(); });
    std::unique_lock lock(m_startMutex);
    if (!m_started.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_firstAttemptDone; })) {
        *error = QStringLiteral("no answer from the database");
        return false;
    }
    *error = m_firstError;
    return m_firstError.isEmpty();
}

void ChangeFeed::setSubscriptions(std::shared_ptr<const FeedSubscriptions> subscriptions) {
    QMutexLocker lock(&m_subsMutex);
    m_subscriptions = std::move(subscriptions);
}

void ChangeFeed::served(qint64 lastId) {
    qint64 current = m_served.load();
    while (lastId > current && !m_served.compare_exchange_weak(current, lastId)) {
    }
    m_inFlight.fetch_sub(1);
    wake();
}

void ChangeFeed::wake() {
    if (m_wakeFds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFds[1], &byte, 1);
    }
}

void ChangeFeed::setListening(bool on) {
    if (m_listening.exchange(on) != on && m_callbacks.listening)
        m_callbacks.listening(on);
}

void ChangeFeed::run() {
    int backoffMs = 100;
    while (!m_stop) {
        QString error;
        const bool up = connectAndListen(&error);
        {
            std::lock_guard lock(m_startMutex);
            if (!m_firstAttemptDone) {
                m_firstAttemptDone = true;
                m_firstError = up ? QString() : (error.isEmpty() ? QStringLiteral("connection failed") : error);
                m_started.notify_all();
            }
        }
        if (!up) {
            m_conn.reset();
            pollfd wake{m_wakeFds[0], POLLIN, 0};
            ::poll(&wake, 1, backoffMs);
            backoffMs = std::min(backoffMs * 2, 2000);
            continue;
        }
        backoffMs = 100;
        setListening(true);
        // Changes may have been committed while the connection was down: read at once.
        m_pending = true;
        auto lastRead = std::chrono::steady_clock::now() - std::chrono::hours(1);
        bool healthy = true;
        while (!m_stop && healthy) {
            const auto now = std::chrono::steady_clock::now();
            // The periodic read also finds a connection that died quietly.
            if (m_pending || now - lastRead > std::chrono::seconds(1)) {
                m_pending = false;
                lastRead = now;
                healthy = drain();
            }
            if (healthy)
                healthy = trim();
            if (healthy && !m_stop) {
                waitForWork(250);
                healthy = m_conn->alive();
            }
        }
        setListening(false);
        m_conn.reset();
    }
}

std::unique_ptr<ChangeFeed::Connection> ChangeFeed::openConnection(const char *applicationName, QString *error) const {
    auto conn = std::make_unique<Connection>();
    const QByteArray host = m_params.host.toUtf8();
    const QByteArray port = QByteArray::number(m_params.port);
    const QByteArray name = m_params.name.toUtf8();
    const QByteArray user = m_params.user.toUtf8();
    const QByteArray password = m_params.password.toUtf8();
    const char *keys[] = {"host",
                          "port",
                          "dbname",
                          "user",
                          "password",
                          "connect_timeout",
                          "keepalives",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "application_name",
                          nullptr};
    const char *values[] = {host.constData(),
                            port.constData(),
                            name.constData(),
                            user.constData(),
                            password.constData(),
                            "5",
                            "1",
                            "5",
                            "2",
                            "3",
                            applicationName,
                            nullptr};
    conn->pg = PQconnectdbParams(keys, values, 0);
    if (!conn->alive()) {
        *error = conn->error();
        return nullptr;
    }
    PQsetNoticeProcessor(
        conn->pg, [](void *, const char *) {}, nullptr);
    // The batch table lives as long as the connection; each batch fills it inside its transaction (its rows go at
    // its end), and the subscribers' roles read it while their rules are evaluated.
    const PgResult r = conn->exec(
        "set statement_timeout = 30000; "
        "create temp table if not exists rt_batch (_rt_n bigint, _rt_tbl text, _rt_type text, _rt_row jsonb) "
        "on commit delete rows; "
        "grant select on pg_temp.rt_batch to public");
    if (!r.ok()) {
        *error = conn->error();
        return nullptr;
    }
    return conn;
}

bool ChangeFeed::connectAndListen(QString *error) {
    std::unique_ptr<Connection> conn = openConnection("quenzar-realtime", error);
    if (!conn)
        return false;
    PgResult r = conn->exec("listen local_backend_changes; listen pgrst");
    if (!r.ok()) {
        *error = conn->error();
        return false;
    }
    r = conn->exec("select coalesce(max(id), 0) from local_backend.changes");
    if (!r.hasRows()) {
        *error = conn->error();
        return false;
    }
    const qint64 last = r.bytes(0, 0).toLongLong();
    if (m_cursor < 0 || last < m_cursor) {
        // Nobody subscribed before the first connection; a database made anew numbers from the start again.
        m_cursor = last;
        m_served = last;
        m_trimmed = 0;
    }
    m_tables.clear();
    m_visibility.clear();
    m_conn = std::move(conn);
    m_rules = std::make_unique<RuleSession>();
    m_rules->conn = m_conn.get();
    return true;
}

bool ChangeFeed::readNotifications() {
    if (!PQconsumeInput(m_conn->pg))
        return false;
    while (PGnotify *n = PQnotifies(m_conn->pg)) {
        if (qstrcmp(n->relname, "pgrst") == 0) {
            m_tables.clear();
            m_visibility.clear();
            // Their columns may have changed.
            m_rules->dropTyped = true;
            if (m_callbacks.schemaChanged)
                m_callbacks.schemaChanged();
        } else {
            m_pending = true;
        }
        PQfreemem(n);
    }
    return m_conn->alive();
}

void ChangeFeed::waitForWork(int timeoutMs) {
    if (!readNotifications() || m_pending)
        return;
    pollfd fds[2] = {{PQsocket(m_conn->pg), POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0)
        return;
    if (fds[1].revents & POLLIN) {
        char buffer[64];
        while (::read(m_wakeFds[0], buffer, sizeof buffer) > 0) {
        }
    }
    if (fds[0].revents)
        readNotifications();
}

bool ChangeFeed::trim() {
    const qint64 served = m_served.load();
    if (served <= m_trimmed)
        return true;
    const PgResult r = m_conn->exec("delete from local_backend.changes where id <= $1", {QByteArray::number(served)});
    if (!r.ok())
        return m_conn->alive();
    m_trimmed = served;
    return true;
}

bool ChangeFeed::drain() {
    bool reread = false;
    // The batch is read in a snapshot taken first, under subscriptions checked after it: a channel whose join was
    // published before the snapshot is in the plan, and one published after it was answered after it, so no
    // change committed after a join's reply passes the batch by. Where channels come and go without pause each
    // snapshot would be overtaken by the next join: after a few, the plan and the snapshot are taken with the
    // subscriptions held still, a join waiting at most that one short round trip (never a batch's read).
    constexpr int kRetriesBeforeHolding = 2;
    int retriesForJoins = 0;
    for (;;) {
        while (m_inFlight.load() >= kMaxBatchesInFlight && !m_stop) {
            pollfd wake{m_wakeFds[0], POLLIN, 0};
            ::poll(&wake, 1, 20);
            char buffer[64];
            while (::read(m_wakeFds[0], buffer, sizeof buffer) > 0) {
            }
        }
        if (m_stop)
            return true;
        std::optional<QMutexLocker<QMutex>> holding;
        if (retriesForJoins >= kRetriesBeforeHolding)
            holding.emplace(&m_subsMutex);
        Plan plan;
        if (!makePlan(&plan, holding.has_value()))
            return false;
        // The batch's snapshot: its read and the rules' reads see the log and the rows as of then.
        if (!m_conn->exec("begin isolation level repeatable read; select 1").hasRows()) {
            m_conn->exec("rollback");
            return false;
        }
        bool joined = false;
        if (!holding) {
            QMutexLocker lock(&m_subsMutex);
            joined = m_subscriptions != plan.subscriptions;
        }
        holding.reset();
        if (joined) {
            ++retriesForJoins;
            // Joins do not hold up a schema reload the feed was asked for meanwhile.
            if (!m_conn->exec("rollback").ok() || !readNotifications())
                return false;
            continue;
        }
        retriesForJoins = 0;
        // One round trip up to the rules: what was served leaves the log, the batch is read into the batch table
        // and typed per listened table, and every filter is run over it.
        QByteArray sql;
        const qint64 served = m_served.load();
        if (served > m_trimmed)
            sql += "delete from local_backend.changes where id <= " + QByteArray::number(served) + "; ";
        // Only the rows of listened tables are read; the log's head, read in the same snapshot, says how far the
        // batch covers the others.
        sql += QStringLiteral(
                   "with c as (select id, table_name, change_type, record, old_record, commit_timestamp "
                   "from local_backend.changes where id > %1 and table_name = any(%4::text[]) order by id "
                   "limit %2), "
                   "s as (insert into pg_temp.rt_batch select id, table_name, change_type, coalesce(record, "
                   "old_record) from c), h as (select max(id) as head from local_backend.changes where id > %1) "
                   "select id, table_name, change_type, record::text, old_record::text, %3, head "
                   "from h left join c on true order by id; ")
                   .arg(m_cursor)
                   .arg(kBatchRows)
                   .arg(commitTimestampText(),
                        QString::fromUtf8(m_conn->literal(RestSqlBuilder::arrayLiteral(plan.listened.values()))))
                   .toUtf8();
        for (const QString &table : std::as_const(plan.listened))
            sql += typedRows(*m_conn, table) + "; ";
        // The filters in statements of a bounded number of branches: the server parses a chain of unions
        // recursively, and a few thousand distinct filters in one (a few sockets' worth) ran it out of stack, so that
        // no batch was read for anyone.
        size_t filterStatements = 0;
        for (qsizetype at = 0; at < plan.filterSql.size(); at += kFiltersPerStatement, ++filterStatements)
            sql += plan.filterSql.mid(at, kFiltersPerStatement).join(" union all ") + "; ";
        std::vector<PgResult> results;
        const auto readStarted = std::chrono::steady_clock::now();
        const bool read = execAll(m_conn->pg, sql, &results, "the batch could not be read");
        if (!read || results.size() != 1 + filterStatements) {
            m_conn->exec("rollback");
            m_rules->forget();
            // A listened table may have gone since its rules were read: once, read them again before reconnecting.
            if (!reread && m_conn->alive()) {
                reread = true;
                m_tables.clear();
                m_visibility.clear();
                m_rules->dropTyped = true;
                continue;
            }
            return false;
        }
        reread = false;
        m_trimmed = std::max(m_trimmed, served);
        const PgResult &r = results.front();
        QList<RawChange> raw;
        raw.reserve(r.rows());
        qint64 head = m_cursor;
        for (int i = 0; i < r.rows(); ++i) {
            if (!r.isNull(i, 6))
                head = std::max(head, r.bytes(i, 6).toLongLong());
            if (r.isNull(i, 0))
                continue; // the head's row when no listened row came
            raw.append(
                {r.bytes(i, 0).toLongLong(), r.text(i, 1), r.text(i, 2), r.bytes(i, 3), r.bytes(i, 4), r.text(i, 5)});
        }
        if (raw.isEmpty()) {
            m_conn->exec("rollback");
            if (head > m_cursor) {
                // Nobody listens to what came: it is passed in order, so the log is trimmed past it.
                m_cursor = head;
                m_inFlight.fetch_add(1);
                m_callbacks.batch(FeedBatch{head, {}, {}});
            }
            return m_conn->alive();
        }
        QHash<qint64, int> placeOf;
        for (int i = 0; i < raw.size(); ++i)
            placeOf.insert(raw[i].id, i);
        plan.passes.assign(size_t(plan.filterSql.size()), std::vector<char>(size_t(raw.size()), 0));
        for (size_t s = 1; s < results.size(); ++s) {
            for (const auto &[f, id] : answeredRows(results[s])) {
                const int place = placeOf.value(id, -1);
                if (f >= 0 && f < int(plan.passes.size()) && place >= 0)
                    plan.passes[size_t(f)][size_t(place)] = 1;
            }
        }
        FeedBatch batch;
        // A full batch may leave listened rows behind; a shorter one covers the log up to its head.
        batch.lastId = raw.size() < kBatchRows ? head : raw.last().id;
        const bool evaluated = evaluate(&batch, raw, plan);
        // Every subscriber waits while one batch is read: a slow one is worth a line in the log (a lock it waited
        // for, a slow rule).
        if (const auto took = std::chrono::steady_clock::now() - readStarted; took > std::chrono::seconds(2)) {
            qWarning("realtime: a batch of %lld changes took %lld ms to read and check", qlonglong(raw.size()),
                     qlonglong(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        }
        if (!evaluated) {
            m_conn->exec("rollback");
            m_rules->forget(); // made again (if not there) by the next batch
            return false;      // read again, after reconnecting if need be
        }
        // Handed over before the commit, which only empties the batch tables: the answers are in.
        m_cursor = batch.lastId;
        m_inFlight.fetch_add(1);
        m_callbacks.batch(std::move(batch));
        if (!m_conn->exec("commit").ok()) {
            m_rules->forget();
            return false;
        }
        if (raw.size() < kBatchRows)
            return true;
    }
}

QString ChangeFeed::typedName(const QString &table) {
    return QStringLiteral("rt_t_%1").arg(qHash(table, 0x7e57), 0, 16);
}

QString ChangeFeed::visibility(const QString &table, const QString &role) {
    if (role == QLatin1String("service_role")) {
        // It reads every row; the catalog is still read once, for what the table is (and whether it is there).
        if (!m_tables.contains(table) && visibility(table, QStringLiteral("anon")).isEmpty())
            return QString();
        return QStringLiteral("true");
    }
    const QString key = table + QLatin1Char('|') + role;
    const auto cached = m_visibility.constFind(key);
    if (cached != m_visibility.cend())
        return cached.value();
    // The SELECT rules of the table for the role, as one expression over a row aliased as the table.
    static const QByteArray sql = R"(
        select c.relrowsecurity, c.relreplident = 'f',
          (select string_agg('coalesce((' || pg_get_expr(p.polqual, p.polrelid) || '), false)', ' or ')
             from pg_policy p where p.polrelid = c.oid and p.polcmd in ('r', '*') and p.polpermissive
               and p.polqual is not null
               and (0 = any(p.polroles) or exists (select 1 from pg_roles r where r.oid = any(p.polroles)
                                                                              and r.rolname = $1))),
          (select string_agg('coalesce((' || pg_get_expr(p.polqual, p.polrelid) || '), false)', ' and ')
             from pg_policy p where p.polrelid = c.oid and p.polcmd in ('r', '*') and not p.polpermissive
               and p.polqual is not null
               and (0 = any(p.polroles) or exists (select 1 from pg_roles r where r.oid = any(p.polroles)
                                                                              and r.rolname = $1)))
        from pg_class c join pg_namespace n on n.oid = c.relnamespace
        where n.nspname = 'public' and c.relname = $2)";
    const PgResult r = m_conn->exec(sql, {role.toUtf8(), table.toUtf8()});
    QString expr = QStringLiteral("false");
    if (r.hasRows() && r.rows() == 1) {
        m_tables.insert(table, TableInfo{r.flag(0, 0), r.flag(0, 1)});
        const QString privilege =
            QStringLiteral("has_table_privilege(current_user, %1, 'SELECT')")
                .arg(QString::fromUtf8(m_conn->literal(QStringLiteral("public.") + Sql::quoteIdent(table))));
        if (!r.flag(0, 0)) {
            expr = privilege;
        } else {
            const QString permissive = r.isNull(0, 2) ? QStringLiteral("false") : r.text(0, 2);
            const QString restrictive = r.isNull(0, 3) ? QStringLiteral("true") : r.text(0, 3);
            expr = QStringLiteral("%1 and (%2) and (%3)").arg(privilege, permissive, restrictive);
        }
    } else if (!r.hasRows()) {
        return QString(); // not cached: the connection may be gone
    }
    m_visibility.insert(key, expr);
    return expr;
}

struct ChangeFeed::RuleAsk {
    qsizetype group = 0;
    QString table;
    QString claims; // compact JSON
    QString sub;
    QList<int> wanted; // rows of the batch by their place, all of `table`
    QList<int> readable;
    bool failed = false;
};

QByteArray ChangeFeed::ruleFunction(RuleSession &session, const QString &table, const QString &role,
                                    const QString &rules) {
    const QString key = table + QLatin1Char('|') + role;
    if (const auto made = session.ruleFunctions.constFind(key); made != session.ruleFunctions.cend())
        return made.value();
    const QByteArray name = QStringLiteral("pg_temp.rt_r_%1").arg(qHash(key, 0x7e57), 0, 16).toUtf8();
    const QByteArray alias = Sql::quoteIdent(table).toUtf8();
    QByteArray tag = "$rt_rules$";
    while (rules.toUtf8().contains(tag))
        tag.insert(tag.size() - 1, 'x');
    // Claims are set per call and the rules' query runs anew on each call, so every identity's helpers
    // ((select f()) runs once per query) see its own claims; the caller has taken the role.
    const QByteArray sql =
        "create or replace function " + name +
        "(text, text, text, bigint[]) returns setof bigint language plpgsql as " + tag +
        "\n#variable_conflict use_column\nbegin\n" +
        "perform set_config('request.jwt.claims', $1, true), set_config('request.jwt.claim.sub', $2, true), "
        "set_config('request.jwt.claim.role', $3, true);\n"
        "return query select " +
        alias + "._rt_n from pg_temp." + typedName(table).toUtf8() + " as " + alias + " where " + alias +
        "._rt_n = any($4) and (" + rules.toUtf8() + ");\nend\n" + tag + "; grant execute on function " + name +
        "(text, text, text, bigint[]) to public";
    if (!session.conn->exec(sql).ok())
        return {};
    session.ruleFunctions.insert(key, name);
    return name;
}

bool ChangeFeed::makeTyped(RuleSession &session, const QString &table) {
    Connection &conn = *session.conn;
    if (session.dropTyped) {
        for (const QString &made : std::as_const(session.typed)) {
            if (!conn.exec("drop table if exists pg_temp." + typedName(made).toUtf8()).ok())
                return false;
        }
        session.forget(); // the functions are made again, with the rules as they are now
        session.dropTyped = false;
    }
    if (session.typed.contains(table))
        return true;
    const QByteArray name = typedName(table).toUtf8();
    if (!conn.exec("create temp table if not exists " + name +
                   " on commit delete rows as select 0::bigint as _rt_n, ''::text as _rt_type, t.* from public." +
                   Sql::quoteIdent(table).toUtf8() + " t with no data; grant select on pg_temp." + name + " to public")
             .ok())
        return false;
    session.typed.insert(table);
    return true;
}

QByteArray ChangeFeed::typedRows(Connection &conn, const QString &table) {
    const QByteArray source = "public." + Sql::quoteIdent(table).toUtf8();
    return "insert into pg_temp." + typedName(table).toUtf8() +
           " select b._rt_n, b._rt_type, r.* from pg_temp.rt_batch b cross join lateral jsonb_populate_record(null::" +
           source + ", b._rt_row) r where b._rt_tbl = " + conn.literal(table);
}

QByteArray ChangeFeed::ruleQueries(RuleSession &session, const QString &role, const QList<RuleAsk> &asks,
                                   const QList<int> &which, const QList<RawChange> &raw, int *statements) {
    QMap<QString, QJsonArray> byTable;
    for (int a : which) {
        QString rows = QStringLiteral("{");
        for (int place : std::as_const(asks[a].wanted)) {
            if (rows.size() > 1)
                rows += QLatin1Char(',');
            rows += QString::number(raw[place].id);
        }
        rows += QLatin1Char('}');
        byTable[asks[a].table].append(QJsonObject{{"k", a}, {"c", asks[a].claims}, {"s", asks[a].sub}, {"r", rows}});
    }
    const QByteArray roleLiteral = session.conn->literal(role);
    QByteArray sql = "savepoint rt_rules; set local role " + role.toUtf8() + "; ";
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) {
        sql += "select (e->>'k')::int, v from jsonb_array_elements(" +
               session.conn->literal(QString::fromUtf8(QJsonDocument(it.value()).toJson(QJsonDocument::Compact))) +
               "::jsonb) e cross join lateral " + session.ruleFunctions.value(it.key() + QLatin1Char('|') + role) +
               "(e->>'c', e->>'s', " + roleLiteral + ", (e->>'r')::bigint[]) v; ";
    }
    *statements = int(byTable.size());
    return sql + "release savepoint rt_rules; ";
}

void ChangeFeed::takeReadable(const QList<QPair<int, qint64>> &answered, QList<RuleAsk> &asks,
                              const QHash<qint64, int> &placeOf) {
    for (const auto &[a, id] : answered) {
        const int place = placeOf.value(id, -1);
        if (a >= 0 && a < asks.size() && place >= 0)
            asks[a].readable.append(place);
    }
}

bool ChangeFeed::readableRows(RuleSession &session, const QString &role, QList<RuleAsk> &asks,
                              const QList<RawChange> &raw) {
    Connection *const conn = session.conn;
    QHash<qint64, int> placeOf;
    for (int i = 0; i < raw.size(); ++i)
        placeOf.insert(raw[i].id, i);

    // One round trip for the asks `which`: a statement per table, each identity of it one row of the statement's
    // input. False (and the savepoint rolled back) when a rule failed.
    const auto run = [&](const QList<int> &which) {
        int statements = 0;
        const QByteArray sql = ruleQueries(session, role, asks, which, raw, &statements);
        std::vector<PgResult> results;
        if (!execAll(conn->pg, sql, &results, "the rules of a subscriber could not be evaluated") ||
            int(results.size()) != statements) {
            conn->exec("rollback to savepoint rt_rules");
            return false;
        }
        for (const PgResult &result : results)
            takeReadable(answeredRows(result), asks, placeOf);
        return true;
    };

    QList<int> all;
    for (int a = 0; a < asks.size(); ++a)
        all << a;
    if (run(all))
        return true;
    if (!conn->alive())
        return false;
    // A rule failed for someone: each identity again on its own, so that only the ones it fails for lose their
    // channels.
    QMap<qsizetype, QList<int>> byGroup;
    for (int a = 0; a < asks.size(); ++a) {
        asks[a].readable.clear();
        byGroup[asks[a].group] << a;
    }
    for (const QList<int> &which : std::as_const(byGroup)) {
        if (run(which))
            continue;
        if (!conn->alive())
            return false;
        for (int a : which) {
            asks[a].readable.clear();
            asks[a].failed = true;
        }
    }
    return true;
}

bool ChangeFeed::evaluateRules(RuleSession &session, AsksByRole &asks, const QList<RawChange> &raw,
                               const QHash<QString, QString> &rules) {
    // Made before any role is taken: the connection's own user owns them.
    for (auto it = asks.cbegin(); it != asks.cend(); ++it) {
        for (const RuleAsk &ask : it.value()) {
            if (ruleFunction(session, ask.table, it.key(), rules.value(ask.table + QLatin1Char('|') + it.key()))
                    .isEmpty())
                return false;
        }
    }
    for (auto it = asks.begin(); it != asks.end(); ++it) {
        if (!readableRows(session, it.key(), it.value(), raw))
            return false;
    }
    return true;
}

namespace {

QString roleOf(const FeedGroup &group) {
    static const QStringList kRoles{QStringLiteral("anon"), QStringLiteral("authenticated"),
                                    QStringLiteral("service_role")};
    return kRoles.contains(group.identity.role) ? group.identity.role : QStringLiteral("anon");
}

} // namespace

bool ChangeFeed::makePlan(Plan *plan, bool subscriptionsHeld) {
    if (subscriptionsHeld) {
        plan->subscriptions = m_subscriptions;
    } else {
        QMutexLocker lock(&m_subsMutex);
        plan->subscriptions = m_subscriptions;
    }
    if (!plan->subscriptions)
        return true;
    const FeedSubscriptions &subscriptions = *plan->subscriptions;
    // The rules of every listened table are read, and its typed table made, before the batch's transaction. A
    // table that is gone is left out (nobody may read its rows): it would fail every batch, not only its own.
    for (const FeedGroup &group : subscriptions) {
        for (const FeedTarget &target : group.targets) {
            for (const FeedBinding &b : target.bindings) {
                if (visibility(b.table, roleOf(group)).isEmpty())
                    return false;
                if (m_tables.contains(b.table))
                    plan->listened.insert(b.table);
            }
        }
    }
    for (const QString &table : std::as_const(plan->listened)) {
        if (!makeTyped(*m_rules, table))
            return false;
    }
    // Filters run before any rule, each distinct one once for the whole batch (many subscribers share their
    // company's): they compare columns with values and need no identity.
    QHash<QString, int> filterIndex;
    plan->filterOf.resize(subscriptions.size());
    for (qsizetype g = 0; g < subscriptions.size(); ++g) {
        for (const FeedTarget &target : subscriptions[g].targets) {
            QList<int> indexes;
            for (const FeedBinding &binding : target.bindings) {
                if (!binding.hasFilter) {
                    indexes << -1;
                    continue;
                }
                const QString alias = Sql::quoteIdent(binding.table);
                const QString column = alias + QLatin1Char('.') + Sql::quoteIdent(binding.filter.column);
                static const QHash<QString, QString> kOps{{"eq", "="},   {"neq", "<>"}, {"lt", "<"},
                                                          {"lte", "<="}, {"gt", ">"},   {"gte", ">="}};
                QString expr;
                if (binding.filter.op == QLatin1String("in")) {
                    expr =
                        QStringLiteral("coalesce(%1 = any(%2), false)")
                            .arg(column,
                                 QString::fromUtf8(m_conn->literal(RestSqlBuilder::arrayLiteral(binding.filter.list))));
                } else {
                    expr = QStringLiteral("coalesce(%1 %2 %3, false)")
                               .arg(column, kOps.value(binding.filter.op, QStringLiteral("=")),
                                    QString::fromUtf8(m_conn->literal(binding.filter.value)));
                }
                const QString key = binding.table + QLatin1Char('\n') + expr;
                auto found = filterIndex.constFind(key);
                if (found == filterIndex.cend()) {
                    found = filterIndex.insert(key, int(plan->filterSql.size()));
                    const QByteArray index = QByteArray::number(plan->filterSql.size());
                    plan->filterSql << (plan->listened.contains(binding.table)
                                            ? "select " + index + ", _rt_n from pg_temp." +
                                                  typedName(binding.table).toUtf8() + " as " + alias.toUtf8() +
                                                  " where " + expr.toUtf8()
                                            : "select " + index + ", 0::bigint where false");
                }
                indexes << found.value();
            }
            plan->filterOf[g] << indexes;
        }
    }
    return true;
}

bool ChangeFeed::evaluate(FeedBatch *batch, const QList<RawChange> &raw, const Plan &plan) {
    const auto schema = m_schema();
    const std::shared_ptr<const FeedSubscriptions> &subscriptions = plan.subscriptions;

    // Which identities listen to which of this batch's tables.
    QSet<QString> batchTables;
    for (const RawChange &c : raw)
        batchTables.insert(c.table);
    QList<QStringList> groupTables;
    if (subscriptions) {
        for (const FeedGroup &group : *subscriptions) {
            QStringList tables;
            for (const FeedTarget &target : group.targets) {
                for (const FeedBinding &b : target.bindings) {
                    if (batchTables.contains(b.table) && !tables.contains(b.table))
                        tables << b.table;
                }
            }
            groupTables << tables;
        }
    }
    QHash<QString, QList<int>> placesOf; // the batch's rows of each table, in commit order
    for (int i = 0; i < raw.size(); ++i) {
        placesOf[raw[i].table] << i;
        batch->changes.append({{}, {}, raw[i].id});
    }
    if (!subscriptions) {
        batch->changes.clear();
        return true;
    }

    const QList<QList<QList<int>>> &filterOf = plan.filterOf;
    const std::vector<std::vector<char>> &passes = plan.passes;

    // Does this binding of `target` want the batch's row at `place`?
    const auto wants = [&](const FeedTarget &target, const FeedBinding &binding, int filter, int place) {
        const RawChange &c = raw[place];
        if (c.id <= target.after || c.table != binding.table ||
            (binding.event != QLatin1String("*") && binding.event != c.type))
            return false;
        if (filter >= 0 && !passes[size_t(filter)][size_t(place)])
            return false;
        // A deleted row is known by its key only (whole with REPLICA IDENTITY FULL): a filter on another column
        // matches no delete, as on the hosted service.
        if (binding.hasFilter && c.type == QLatin1String("DELETE") && !m_tables.value(c.table).fullIdentity) {
            const SchemaRelation *rel = schema ? schema->relation(c.table) : nullptr;
            if (!(rel && rel->primaryKey.contains(binding.filter.column)))
                return false;
        }
        return true;
    };

    // Then the rules, only on rows some binding wants: per role, every identity and table in one round trip.
    QMap<QString, QList<RuleAsk>> asksByRole;
    for (qsizetype g = 0; g < subscriptions->size(); ++g) {
        const FeedGroup &group = subscriptions->at(g);
        for (const QString &table : groupTables[g]) {
            RuleAsk ask;
            ask.group = g;
            ask.table = table;
            for (int place : std::as_const(placesOf[table])) {
                bool wanted = false;
                for (int t = 0; t < group.targets.size() && !wanted; ++t) {
                    for (int b = 0; b < group.targets[t].bindings.size() && !wanted; ++b)
                        wanted = wants(group.targets[t], group.targets[t].bindings[b], filterOf[g][t][b], place);
                }
                if (wanted)
                    ask.wanted << place;
            }
            if (ask.wanted.isEmpty())
                continue;
            ask.claims = QString::fromUtf8(QJsonDocument(group.identity.claims).toJson(QJsonDocument::Compact));
            ask.sub = group.identity.claims.value("sub").toString();
            asksByRole[roleOf(group)] << ask;
        }
    }
    QHash<QString, QString> rules; // table|role -> the SELECT rules
    for (auto it = asksByRole.cbegin(); it != asksByRole.cend(); ++it) {
        for (const RuleAsk &ask : it.value())
            rules.insert(ask.table + QLatin1Char('|') + it.key(), visibility(ask.table, it.key()));
    }

    if (!evaluateRules(*m_rules, asksByRole, raw, rules))
        return false;

    QSet<qsizetype> failedGroups;
    for (const QList<RuleAsk> &asks : std::as_const(asksByRole)) {
        for (const RuleAsk &ask : asks) {
            if (ask.failed && !failedGroups.contains(ask.group)) {
                failedGroups.insert(ask.group);
                for (const FeedTarget &target : subscriptions->at(ask.group).targets)
                    batch->failed.append({target.client, target.topic});
            }
        }
    }
    for (const QList<RuleAsk> &asks : std::as_const(asksByRole)) {
        for (const RuleAsk &ask : asks) {
            if (failedGroups.contains(ask.group))
                continue;
            const FeedGroup &group = subscriptions->at(ask.group);
            for (int place : ask.readable) {
                for (int t = 0; t < group.targets.size(); ++t) {
                    QList<qint64> ids;
                    for (int b = 0; b < group.targets[t].bindings.size(); ++b) {
                        const FeedBinding &binding = group.targets[t].bindings[b];
                        if (wants(group.targets[t], binding, filterOf[ask.group][t][b], place))
                            ids << binding.id;
                    }
                    if (!ids.isEmpty())
                        batch->changes[place].deliveries.append({group.targets[t].client, group.targets[t].topic, ids});
                }
            }
        }
    }
    // Only changes someone receives are encoded, each once for all of its subscribers.
    QHash<QString, QJsonArray> columnsOf;
    for (qsizetype place = 0; place < batch->changes.size(); ++place) {
        if (!batch->changes[place].deliveries.isEmpty())
            batch->changes[place].data = encode(raw[place], schema.get(), columnsOf);
    }
    batch->changes.removeIf([](const FeedChange &change) { return change.deliveries.isEmpty(); });
    return true;
}

QByteArray ChangeFeed::encode(const RawChange &c, const SchemaCache *schema, QHash<QString, QJsonArray> &columnsOf) {
    const SchemaRelation *rel = schema ? schema->relation(c.table) : nullptr;
    auto columns = columnsOf.find(c.table);
    if (columns == columnsOf.end()) {
        QJsonArray list;
        if (rel) {
            for (const SchemaColumn &col : rel->columns)
                list.append(QJsonObject{{"name", col.name}, {"type", col.udtName}});
        }
        columns = columnsOf.insert(c.table, list);
    }
    QJsonObject data{{"schema", "public"}, {"table", c.table},           {"commit_timestamp", c.commitTimestamp},
                     {"type", c.type},     {"columns", columns.value()}, {"errors", QJsonValue::Null}};
    if (c.type != QLatin1String("DELETE"))
        data.insert("record", QJsonDocument::fromJson(c.record).object());
    if (c.type != QLatin1String("INSERT")) {
        // Old rows carry only the primary key unless the table keeps whole old rows and has no row security, as
        // the hosted service sends them.
        const QJsonObject old = QJsonDocument::fromJson(c.oldRecord).object();
        const TableInfo info = m_tables.value(c.table);
        if (info.fullIdentity && !info.rowSecurity) {
            data.insert("old_record", old);
        } else {
            QJsonObject key;
            for (const QString &column : rel ? rel->primaryKey : QStringList()) {
                if (old.contains(column))
                    key.insert(column, old.value(column));
            }
            data.insert("old_record", key);
        }
    }
    return QJsonDocument(data).toJson(QJsonDocument::Compact);
}
