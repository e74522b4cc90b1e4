#include "change_feed.h"

#include "rest_sql.h"

#include <QJsonDocument>
#include <QSet>

#include <libpq-fe.h>

#include <chrono>
#include <fcntl.h>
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

bool ChangeFeed::connectAndListen(QString *error) {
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
                            "quenzar-realtime",
                            nullptr};
    conn->pg = PQconnectdbParams(keys, values, 0);
    if (!conn->alive()) {
        *error = conn->error();
        return false;
    }
    PQsetNoticeProcessor(
        conn->pg, [](void *, const char *) {}, nullptr);
    // The batch tables live as long as the connection; each batch fills them inside its transaction (their rows go
    // at its end), and the subscribers' roles read them while their rules are evaluated.
    PgResult r = conn->exec(
        "set statement_timeout = 30000; listen local_backend_changes; listen pgrst; "
        "create temp table if not exists rt_batch (_rt_n bigint, _rt_tbl text, _rt_type text, _rt_row jsonb) "
        "on commit delete rows; "
        "grant select on pg_temp.rt_batch to public");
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
    m_typed.clear();
    m_dropTyped = false;
    m_conn = std::move(conn);
    return true;
}

bool ChangeFeed::readNotifications() {
    if (!PQconsumeInput(m_conn->pg))
        return false;
    while (PGnotify *n = PQnotifies(m_conn->pg)) {
        if (qstrcmp(n->relname, "pgrst") == 0) {
            m_tables.clear();
            m_visibility.clear();
            m_dropTyped = true; // their columns may have changed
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
        const QByteArray sql =
            QStringLiteral(
                "begin; with c as (select id, table_name, change_type, record, old_record, commit_timestamp "
                "from local_backend.changes where id > %1 order by id limit %2), "
                "s as (insert into pg_temp.rt_batch select id, table_name, change_type, coalesce(record, old_record) "
                "from c) select id, table_name, change_type, record::text, old_record::text, %3 from c order by id")
                .arg(m_cursor)
                .arg(kBatchRows)
                .arg(commitTimestampText())
                .toUtf8();
        const PgResult r = m_conn->exec(sql);
        if (!r.hasRows()) {
            m_conn->exec("rollback");
            return false;
        }
        QList<RawChange> raw;
        raw.reserve(r.rows());
        for (int i = 0; i < r.rows(); ++i) {
            raw.append(
                {r.bytes(i, 0).toLongLong(), r.text(i, 1), r.text(i, 2), r.bytes(i, 3), r.bytes(i, 4), r.text(i, 5)});
        }
        if (raw.isEmpty()) {
            m_conn->exec("rollback");
            return m_conn->alive();
        }
        FeedBatch batch;
        batch.lastId = raw.last().id;
        const bool evaluated = evaluate(&batch, raw);
        if (!evaluated || !m_conn->exec("commit").ok()) {
            m_conn->exec("rollback");
            m_typed.clear(); // made again (if not there) by the next batch
            return false;    // read again, after reconnecting if need be
        }
        m_cursor = batch.lastId;
        m_inFlight.fetch_add(1);
        m_callbacks.batch(std::move(batch));
        if (raw.size() < kBatchRows)
            return true;
    }
}

QString ChangeFeed::typedName(const QString &table) {
    return QStringLiteral("rt_t_%1").arg(qHash(table, 0x7e57), 0, 16);
}

QString ChangeFeed::visibility(const QString &table, const QString &role) {
    if (role == QLatin1String("service_role"))
        return QStringLiteral("true");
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

bool ChangeFeed::evaluate(FeedBatch *batch, const QList<RawChange> &raw) {
    const auto schema = m_schema();
    std::shared_ptr<const FeedSubscriptions> subscriptions;
    {
        QMutexLocker lock(&m_subsMutex);
        subscriptions = m_subscriptions;
    }
    static const QStringList kRoles{QStringLiteral("anon"), QStringLiteral("authenticated"),
                                    QStringLiteral("service_role")};

    // Which identities listen to which of this batch's tables; their rules are read before any role is taken.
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
            for (const QString &table : std::as_const(tables)) {
                if (visibility(table, group.identity.role).isEmpty())
                    return false;
            }
            groupTables << tables;
        }
    }
    // Table facts for the old row, also for tables nobody listens to.
    for (const QString &table : std::as_const(batchTables)) {
        if (!m_tables.contains(table) && visibility(table, QStringLiteral("anon")).isEmpty())
            return false;
    }

    // The changes as sent. Old rows carry only the primary key unless the table keeps whole old rows and has
    // no row security, as the hosted service sends them.
    QHash<QString, QJsonArray> columnsOf;
    QHash<qint64, int> indexOf;
    for (int i = 0; i < raw.size(); ++i) {
        const RawChange &c = raw[i];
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
        batch->changes.append({data, {}, c.id});
        indexOf.insert(c.id, i);
    }
    if (!subscriptions)
        return true;

    // Each listened table's rows are turned into typed rows once per batch, not once per identity.
    if (m_dropTyped) {
        for (const QString &table : std::as_const(m_typed)) {
            if (!m_conn->exec("drop table if exists pg_temp." + typedName(table).toUtf8()).ok())
                return false;
        }
        m_typed.clear();
        m_dropTyped = false;
    }
    QSet<QString> listened;
    for (const QStringList &tables : std::as_const(groupTables)) {
        for (const QString &table : tables)
            listened.insert(table);
    }
    for (const QString &table : std::as_const(listened)) {
        const QByteArray name = typedName(table).toUtf8();
        const QByteArray source = "public." + Sql::quoteIdent(table).toUtf8();
        if (!m_typed.contains(table)) {
            if (!m_conn
                     ->exec("create temp table if not exists " + name +
                            " on commit delete rows as select 0::bigint as _rt_n, ''::text as _rt_type, t.* from " +
                            source + " t with no data; grant select on pg_temp." + name + " to public")
                     .ok())
                return false;
            m_typed.insert(table);
        }
        if (!m_conn
                 ->exec("insert into pg_temp." + name +
                        " select b._rt_n, b._rt_type, r.* from pg_temp.rt_batch b "
                        "cross join lateral jsonb_populate_record(null::" +
                        source +
                        ", b._rt_row) r "
                        "where b._rt_tbl = " +
                        m_conn->literal(table))
                 .ok())
            return false;
    }

    for (qsizetype g = 0; g < subscriptions->size(); ++g) {
        const FeedGroup &group = subscriptions->at(g);
        const QStringList &tables = groupTables.at(g);
        if (tables.isEmpty())
            continue;
        const QString role = kRoles.contains(group.identity.role) ? group.identity.role : QStringLiteral("anon");
        // Commands only before the evaluations, so that every row result is one of them.
        QByteArray sql =
            "savepoint rt_group; set local role " + role.toUtf8() + "; set local \"request.jwt.claims\" to " +
            m_conn->literal(QString::fromUtf8(QJsonDocument(group.identity.claims).toJson(QJsonDocument::Compact))) +
            "; set local \"request.jwt.claim.sub\" to " +
            m_conn->literal(group.identity.claims.value("sub").toString()) +
            "; set local \"request.jwt.claim.role\" to " + m_conn->literal(role) + "; ";
        struct Match {
            int target;
            int binding;
        };
        QList<QList<Match>> bindingsByTable;
        for (const QString &table : tables) {
            const QString alias = Sql::quoteIdent(table);
            QStringList exprs{visibility(table, role)};
            QList<Match> matches;
            // Rows no binding wants are left out before any rule runs on them.
            QStringList wanted;
            QSet<QString> events;
            bool everyRow = false;
            for (int t = 0; t < group.targets.size(); ++t) {
                for (int b = 0; b < group.targets[t].bindings.size(); ++b) {
                    const FeedBinding &binding = group.targets[t].bindings[b];
                    if (binding.table != table)
                        continue;
                    QString expr = QStringLiteral("true");
                    if (binding.hasFilter) {
                        const QString column = alias + QLatin1Char('.') + Sql::quoteIdent(binding.filter.column);
                        static const QHash<QString, QString> kOps{{"eq", "="},   {"neq", "<>"}, {"lt", "<"},
                                                                  {"lte", "<="}, {"gt", ">"},   {"gte", ">="}};
                        if (binding.filter.op == QLatin1String("in")) {
                            expr = QStringLiteral("coalesce(%1 = any(%2), false)")
                                       .arg(column, QString::fromUtf8(m_conn->literal(
                                                        RestSqlBuilder::arrayLiteral(binding.filter.list))));
                        } else {
                            expr = QStringLiteral("coalesce(%1 %2 %3, false)")
                                       .arg(column, kOps.value(binding.filter.op, QStringLiteral("=")),
                                            QString::fromUtf8(m_conn->literal(binding.filter.value)));
                        }
                    }
                    exprs << expr;
                    matches.append({t, b});
                    everyRow = everyRow || !binding.hasFilter;
                    wanted << expr;
                    events.insert(binding.event);
                }
            }
            bindingsByTable << matches;
            QString where = QStringLiteral("true");
            if (!events.contains(QStringLiteral("*"))) {
                QStringList types;
                for (const QString &event : std::as_const(events))
                    types << QString::fromUtf8(m_conn->literal(event));
                where += QStringLiteral(" and _rt_type in (%1)").arg(types.join(QLatin1String(", ")));
            }
            if (!everyRow)
                where += QStringLiteral(" and (%1)").arg(wanted.join(QLatin1String(" or ")));
            sql += "select _rt_n, " + exprs.join(QLatin1String(", ")).toUtf8() + " from pg_temp." +
                   typedName(table).toUtf8() + " as " + alias.toUtf8() + " where " + where.toUtf8() + "; ";
        }
        sql += "release savepoint rt_group";

        if (!PQsendQuery(m_conn->pg, sql.constData()))
            return false;
        std::vector<PgResult> results;
        bool failed = false;
        while (PGresult *r = PQgetResult(m_conn->pg)) {
            PgResult result(r);
            if (!result.ok()) {
                failed = true;
                qWarning("realtime: the rules of a subscriber could not be evaluated: %s", PQresultErrorMessage(r));
            } else if (result.hasRows())
                results.push_back(std::move(result));
        }
        if (!m_conn->alive())
            return false;
        if (failed || qsizetype(results.size()) != tables.size()) {
            m_conn->exec("rollback to savepoint rt_group");
            for (const FeedTarget &target : group.targets)
                batch->failed.append({target.client, target.topic});
            continue;
        }
        for (int k = 0; k < tables.size(); ++k) {
            const PgResult &result = results[k];
            const QList<Match> &matches = bindingsByTable[k];
            const SchemaRelation *rel = schema ? schema->relation(tables[k]) : nullptr;
            const bool fullIdentity = m_tables.value(tables[k]).fullIdentity;
            for (int row = 0; row < result.rows(); ++row) {
                if (!result.flag(row, 1))
                    continue; // the subscriber may not read this row
                const int index = indexOf.value(result.bytes(row, 0).toLongLong(), -1);
                if (index < 0)
                    continue;
                const QString &type = raw[index].type;
                QHash<int, QJsonArray> idsByTarget;
                for (int s = 0; s < matches.size(); ++s) {
                    const FeedBinding &binding = group.targets[matches[s].target].bindings[matches[s].binding];
                    if (binding.event != QLatin1String("*") && binding.event != type)
                        continue;
                    if (!result.flag(row, s + 2))
                        continue;
                    // A deleted row is known by its key only (whole with REPLICA IDENTITY FULL): a filter on
                    // another column matches no delete, as on the hosted service.
                    if (binding.hasFilter && type == QLatin1String("DELETE") && !fullIdentity &&
                        !(rel && rel->primaryKey.contains(binding.filter.column)))
                        continue;
                    idsByTarget[matches[s].target].append(binding.id);
                }
                for (auto it = idsByTarget.cbegin(); it != idsByTarget.cend(); ++it) {
                    const FeedTarget &target = group.targets[it.key()];
                    batch->changes[index].deliveries.append({target.client, target.topic, it.value()});
                }
            }
        }
    }
    return true;
}
