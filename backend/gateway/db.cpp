#include "db.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <libpq-fe.h>
#include <poll.h>

namespace {

PGconn *pgHandle(const QSqlDriver *driver) {
    if (!driver || !driver->isOpen())
        return nullptr;
    const QVariant handle = driver->handle();
    // The driver's metatype is named after libpq's struct tag.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

PGconn *pgHandle(const QSqlDatabase &db) {
    return db.isValid() ? pgHandle(db.driver()) : nullptr;
}

// An idle connection whose server went away (restart, terminated backend) has its goodbye waiting on the socket.
bool stillConnected(PGconn *pg) {
    for (int i = 0; i < 2 && PQstatus(pg) == CONNECTION_OK; ++i) {
        pollfd fd{PQsocket(pg), POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0)
            break;
        if (!PQconsumeInput(pg))
            return false;
    }
    return PQstatus(pg) == CONNECTION_OK;
}

} // namespace

SqlError SqlError::from(const QSqlError &error) {
    SqlError out;
    out.code = error.nativeErrorCode();
    // The driver's text is libpq's: "ERROR:  message\nDETAIL:  …\nHINT:  …\nCONTEXT:  …\n(SQLSTATE)".
    QString text = error.databaseText();
    if (!out.code.isEmpty() && text.endsWith(QLatin1Char('(') + out.code + QLatin1Char(')')))
        text.chop(out.code.size() + 2);
    QString *current = &out.message;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("ERROR:  ")) || line.startsWith(QLatin1String("FATAL:  "))) {
            current = &out.message;
            *current = line.mid(8);
        } else if (line.startsWith(QLatin1String("DETAIL:  "))) {
            current = &out.details;
            *current = line.mid(9);
        } else if (line.startsWith(QLatin1String("HINT:  "))) {
            current = &out.hint;
            *current = line.mid(7);
        } else if (line.startsWith(QLatin1String("CONTEXT:  ")) || line.startsWith(QLatin1String("LINE "))) {
            current = nullptr;
        } else if (current && !line.isEmpty()) {
            if (!current->isEmpty())
                current->append(QLatin1Char('\n'));
            current->append(line);
        }
    }
    if (out.message.isEmpty())
        out.message = error.text();
    return out;
}

DbPool::DbPool(DbParams params, int size, QObject *parent)
    : QObject(parent)
    , m_params(std::move(params))
    , m_size(qMax(1, size))
    , m_share(qMax(1, m_size / 2)) {
    m_pool.setMaxThreadCount(m_size);
    m_pool.setExpiryTimeout(-1);
}

void DbPool::submit(const QString &caller, std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    auto &waiting = m_waiting[caller];
    if (waiting.empty())
        m_turns.push_back(caller);
    waiting.push_back(std::move(task));
    startWaiting();
}

void DbPool::startWaiting() {
    // By position, not by iterator: a caller that keeps jobs waiting goes to the back of the turns, and a deque's
    // push_back leaves no iterator valid (a busy gateway crashed reading a caller through one).
    for (std::size_t at = 0; at < m_turns.size() && m_busy < m_size;) {
        const QString caller = m_turns[at];
        const int running = m_running.value(caller);
        // The last free worker only for a caller that has none.
        if (running > 0 && (running >= m_share || m_busy >= m_size - 1)) {
            ++at;
            continue;
        }
        auto &waiting = m_waiting[caller];
        std::function<void()> task = std::move(waiting.front());
        waiting.pop_front();
        m_turns.erase(m_turns.begin() + std::ptrdiff_t(at));
        if (waiting.empty())
            m_waiting.remove(caller);
        else
            m_turns.push_back(caller); // its next job after the others' waiting now
        ++m_busy;
        ++m_running[caller];
        m_pool.start([this, caller, task = std::move(task)] {
            task();
            std::lock_guard lock(m_mutex);
            --m_busy;
            if (--m_running[caller] == 0)
                m_running.remove(caller);
            startWaiting();
        });
    }
}

DbPool::~DbPool() {
    m_pool.waitForDone();
}

QSqlDatabase DbPool::threadConnection(const DbParams &params, QString *error) {
    static std::atomic<int> counter{0};
    thread_local QString name;
    if (name.isEmpty())
        name = QStringLiteral("gateway-%1").arg(counter.fetch_add(1));
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (PGconn *pg = pgHandle(db); pg && !stillConnected(pg))
        db.close();
    if (!db.isOpen()) {
        db.setHostName(params.host);
        db.setPort(params.port);
        db.setDatabaseName(params.name);
        db.setUserName(params.user);
        db.setPassword(params.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (!db.open() && error)
            *error = db.lastError().text();
    }
    return db;
}

void DbPool::run(Job job, QObject *context, std::function<void(HttpReply)> done, qint64 requestBytes,
                 const QString &caller, SpoolRoom room) {
    const DbParams params = m_params;
    QPointer<QObject> target(context);
    submit(caller, [job = std::move(job), done = std::move(done), target, params, requestBytes,
                    room = std::move(room)]() mutable {
        HttpReply reply;
        QString error;
        QSqlDatabase db = threadConnection(params, &error);
        if (!db.isOpen()) {
            reply = HttpReply::json(503, QByteArray(R"({"code":"PGRST000","message":"Database connection error",)"
                                                    R"("details":null,"hint":null})"));
        } else {
            Sql::resetStreamedRows();
            reply = job(db);
            endJob(db);
            // The database client library keeps its buffers as large as the largest message it ever carried on
            // a connection: after a large one, a fresh connection gives that memory back. An answer read row by
            // row carried messages of one row each.
            constexpr qint64 kLarge = 4 * 1024 * 1024;
            const qint64 streamedRow = Sql::largestStreamedRow();
            if (requestBytes > kLarge || (streamedRow >= 0 ? streamedRow : reply.body.size()) > kLarge)
                db.close();
            // A large answer waits for its client in a file, sent as the client reads it, not in memory.
            reply.spill(room);
        }
        if (target) {
            QMetaObject::invokeMethod(
                target.data(), [done = std::move(done), reply = std::move(reply)]() { done(reply); },
                Qt::QueuedConnection);
        }
    });
}

void DbPool::endJob(QSqlDatabase &db) {
    PGconn *pg = pgHandle(db);
    if (!pg)
        return;
    if (PQstatus(pg) != CONNECTION_OK) {
        db.close(); // opened again for the next job
        return;
    }
    // A job that left its transaction open must not leak it into the next one on this connection. Statements
    // prepared by a failed transaction could not be released inside it: they go with it.
    const PGTransactionStatusType status = PQtransactionStatus(pg);
    if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR) {
        PQclear(PQexec(pg, status == PQTRANS_INERROR ? "rollback; deallocate all" : "rollback"));
    }
}

namespace {

// A bound value as an untyped literal, which the server types by its place in the statement as it does a
// parameter. Null is the variant without a value.
bool toLiteral(PGconn *pg, const QSqlDriver *driver, const QVariant &value, QString *out) {
    if (value.isNull()) {
        *out = QStringLiteral("NULL");
        return true;
    }
    if (value.typeId() == QMetaType::QByteArray) {
        QSqlField field(QString(), value.metaType());
        field.setValue(value);
        *out = driver->formatValue(field);
        return true;
    }
    const QByteArray utf8 = value.toString().toUtf8();
    if (utf8.contains('\0'))
        return false; // libpq would cut the value there
    char *quoted = PQescapeLiteral(pg, utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        return false;
    *out = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return true;
}

// `sql` with each `?` outside quoted literals and names replaced by its value.
bool withLiterals(PGconn *pg, const QSqlDriver *driver, const QString &sql, const QVariantList &params, QString *out,
                  SqlError *error) {
    out->clear();
    out->reserve(sql.size() + 16 * params.size());
    QChar quote; // the quote of the literal or name being read, if any
    qsizetype next = 0;
    for (const QChar ch : sql) {
        if (ch == u'?' && quote.isNull()) {
            QString literal;
            if (next >= params.size()) {
                if (error)
                    *error = {
                        QStringLiteral("XX000"), QStringLiteral("statement has more placeholders than values"), {}, {}};
                return false;
            }
            if (!toLiteral(pg, driver, params.at(next++), &literal)) {
                if (error)
                    *error = {QStringLiteral("22021"),
                              QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00"),
                              {},
                              {}};
                return false;
            }
            out->append(literal);
            continue;
        }
        if (ch == quote)
            quote = QChar();
        else if (quote.isNull() && (ch == u'\'' || ch == u'"'))
            quote = ch;
        out->append(ch);
    }
    if (next != params.size()) {
        if (error)
            *error = {QStringLiteral("XX000"), QStringLiteral("statement has fewer placeholders than values"), {}, {}};
        return false;
    }
    return true;
}

} // namespace

bool Sql::exec(QSqlQuery &query, const QString &sql, const QVariantList &params, SqlError *error) {
    query.setForwardOnly(true);
    // Values go into the statement as literals, quoted by libpq itself, instead of a prepared statement: one round
    // trip instead of three, and nothing to release afterwards, which a failed transaction would refuse.
    PGconn *pg = pgHandle(query.driver());
    QString text;
    if (params.isEmpty()) {
        text = sql;
    } else if (!pg) {
        if (error)
            *error = {QStringLiteral("PGRST000"),
                      QStringLiteral("Database connection error. Retrying the connection."),
                      {},
                      {}};
        return false;
    } else if (!withLiterals(pg, query.driver(), sql, params, &text, error)) {
        return false;
    }
    const bool ok = query.exec(text);
    if (!ok && error) {
        *error = SqlError::from(query.lastError());
        // PostgREST's answer to a lost database: PGRST000, 503.
        pg = pgHandle(query.driver());
        if (!pg || PQstatus(pg) != CONNECTION_OK || error->code.startsWith(QLatin1String("08")) ||
            error->code == QLatin1String("57P01")) {
            error->code = QStringLiteral("PGRST000");
            error->message = QStringLiteral("Database connection error. Retrying the connection.");
            error->details = query.lastError().databaseText().trimmed();
            error->hint.clear();
        }
    }
    return ok;
}

bool Sql::execPlain(QSqlDatabase &db, const QString &sql, SqlError *error) {
    QSqlQuery q(db);
    return exec(q, sql, {}, error);
}

namespace {

thread_local qint64 t_largestStreamedRow = -1;

SqlError resultError(PGconn *pg, const PGresult *result) {
    if (PQstatus(pg) != CONNECTION_OK)
        return {QStringLiteral("PGRST000"),
                QStringLiteral("Database connection error. Retrying the connection."),
                QString::fromUtf8(PQerrorMessage(pg)).trimmed(),
                {}};
    const auto field = [result](int code) {
        const char *text = result ? PQresultErrorField(result, code) : nullptr;
        return text ? QString::fromUtf8(text) : QString();
    };
    SqlError out{field(PG_DIAG_SQLSTATE), field(PG_DIAG_MESSAGE_PRIMARY), field(PG_DIAG_MESSAGE_DETAIL),
                 field(PG_DIAG_MESSAGE_HINT)};
    if (out.message.isEmpty())
        out.message = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
    return out;
}

} // namespace

bool Sql::streamRows(QSqlDatabase &db, const QString &sql, const QVariantList &params, const RowSink &onRow,
                     SqlError *error) {
    PGconn *pg = pgHandle(db);
    QString text = sql;
    if (!pg) {
        if (error)
            *error = {QStringLiteral("PGRST000"),
                      QStringLiteral("Database connection error. Retrying the connection."),
                      {},
                      {}};
        return false;
    }
    if (!params.isEmpty() && !withLiterals(pg, db.driver(), sql, params, &text, error))
        return false;
    if (!PQsendQuery(pg, text.toUtf8().constData()) || !PQsetSingleRowMode(pg)) {
        if (error)
            *error = resultError(pg, nullptr);
        while (PGresult *rest = PQgetResult(pg))
            PQclear(rest);
        return false;
    }
    bool ok = true;
    bool stopped = false;
    // Every result is read to its end, so the connection is free for the next statement.
    while (PGresult *result = PQgetResult(pg)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE) {
            t_largestStreamedRow = std::max<qint64>(t_largestStreamedRow, PQgetlength(result, 0, 0));
            if (ok && !stopped &&
                !onRow(PQgetisnull(result, 0, 0) ? "null" : PQgetvalue(result, 0, 0),
                       PQgetisnull(result, 0, 0) ? 4 : PQgetlength(result, 0, 0))) {
                stopped = true;
                if (PGcancel *cancel = PQgetCancel(pg)) {
                    char message[256];
                    PQcancel(cancel, message, sizeof message);
                    PQfreeCancel(cancel);
                }
            }
        } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && ok && !stopped) {
            ok = false;
            if (error)
                *error = resultError(pg, result);
        }
        PQclear(result);
    }
    return ok;
}

qint64 Sql::largestStreamedRow() {
    return t_largestStreamedRow;
}

void Sql::resetStreamedRows() {
    t_largestStreamedRow = -1;
}

bool Sql::beginRequest(QSqlDatabase &db, const RequestIdentity &identity, const HttpRequest *request, bool readOnly,
                       SqlError *error) {
    // The role is one of three fixed names, never taken from the token as written.
    static const QStringList kRoles{QStringLiteral("anon"), QStringLiteral("authenticated"),
                                    QStringLiteral("service_role")};
    const QString role = kRoles.contains(identity.role) ? identity.role : QStringLiteral("anon");
    QJsonObject headers;
    if (request) {
        for (auto it = request->headers.cbegin(); it != request->headers.cend(); ++it)
            headers.insert(QString::fromLatin1(it.key()), QString::fromUtf8(it.value()));
    }
    // A signed-in caller's account must still exist: a deleted user's token stops working at once.
    const QString sub = identity.claims.value("sub").toString();
    const bool signedIn = role == QLatin1String("authenticated");
    if (signedIn && QUuid::fromString(sub).isNull()) {
        if (error)
            *error = {QStringLiteral("PGRST301"), QStringLiteral("JWT claim sub is not a user id"), {}, {}};
        return false;
    }
    const QStringList values{
        QString::fromUtf8(QJsonDocument(identity.claims).toJson(QJsonDocument::Compact)),
        identity.claims.value("sub").toString(),
        role,
        request ? QString::fromLatin1(request->method) : QString(),
        request ? request->path : QString(),
        QString::fromUtf8(QJsonDocument(headers).toJson(QJsonDocument::Compact)),
    };
    PGconn *pg = pgHandle(db);
    // The set-up runs on the driver's connection directly unless a statement of the driver is still under way on
    // it; then it goes through the driver, a few round trips more.
    const PGTransactionStatusType status = pg ? PQtransactionStatus(pg) : PQTRANS_UNKNOWN;
    if (status == PQTRANS_ACTIVE || status == PQTRANS_UNKNOWN) {
        if (!execPlain(db,
                       QStringLiteral("begin isolation level read committed%1; set local statement_timeout = 30000; "
                                      "set local jit = off")
                           .arg(readOnly ? QStringLiteral(" read only") : QString()),
                       error))
            return false;
        QSqlQuery q(db);
        if (!exec(q,
                  QStringLiteral("select set_config('request.jwt.claims', ?::text, true), "
                                 "set_config('request.jwt.claim.sub', ?::text, true), "
                                 "set_config('request.jwt.claim.role', ?::text, true), "
                                 "set_config('request.method', ?::text, true), "
                                 "set_config('request.path', ?::text, true), "
                                 "set_config('request.headers', ?::text, true), "
                                 "exists (select 1 from auth.users where id = ?::uuid), "
                                 "set_config('role', ?::text, true)"),
                  {values[0], values[1], values[2], values[3], values[4], values[5],
                   signedIn ? QVariant(sub) : QVariant(QMetaType::fromType<QString>()), role},
                  error))
            return false;
        if (signedIn && !(q.next() && q.value(6).toBool())) {
            if (error)
                *error = {
                    QStringLiteral("PGRST301"), QStringLiteral("User from sub claim in JWT does not exist"), {}, {}};
            return false;
        }
        return true;
    }
    // One round trip for the whole set-up: the values travel as literals quoted by libpq itself.
    QStringList literals;
    for (const QString &value : values) {
        const QByteArray utf8 = value.toUtf8();
        char *quoted = PQescapeLiteral(pg, utf8.constData(), size_t(utf8.size()));
        if (!quoted) {
            if (error)
                *error = {QStringLiteral("22021"), QString::fromUtf8(PQerrorMessage(pg)).trimmed(), {}, {}};
            return false;
        }
        literals << QString::fromUtf8(quoted);
        PQfreemem(quoted);
    }
    // A stuck statement must not hold a worker for ever (the hosted roles have time limits too). JIT compiles a
    // large filter for minutes, past the time limit: never for a request. The role is taken last: the
    // statement's own privileges were checked as the gateway's user.
    const QByteArray sql =
        QStringLiteral("begin isolation level read committed%1; set local statement_timeout = 30000; "
                       "set local jit = off; "
                       "select set_config('request.jwt.claims', %2, true), "
                       "set_config('request.jwt.claim.sub', %3, true), "
                       "set_config('request.jwt.claim.role', %4, true), "
                       "set_config('request.method', %5, true), "
                       "set_config('request.path', %6, true), "
                       "set_config('request.headers', %7, true), "
                       "exists (select 1 from auth.users where id = %8::uuid), "
                       "set_config('role', %9, true)")
            .arg(readOnly ? QStringLiteral(" read only") : QString(), literals[0], literals[1], literals[2],
                 literals[3], literals[4], literals[5], signedIn ? literals[1] : QStringLiteral("null"), literals[2])
            .toUtf8();
    PGresult *result = PQexec(pg, sql.constData());
    const bool ok = result && PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1;
    const bool exists = ok && *PQgetvalue(result, 0, 6) == 't';
    if (!ok && error)
        *error = resultError(pg, result);
    PQclear(result);
    if (!ok)
        return false;
    if (signedIn && !exists) {
        if (error)
            *error = {QStringLiteral("PGRST301"), QStringLiteral("User from sub claim in JWT does not exist"), {}, {}};
        return false;
    }
    return true;
}

void Sql::rollback(QSqlDatabase &db) {
    PGconn *pg = pgHandle(db);
    if (pg && PQtransactionStatus(pg) == PQTRANS_IDLE)
        return; // nothing to end, and no warning about it
    QSqlQuery(db).exec(QStringLiteral("rollback"));
}

bool Sql::commit(QSqlDatabase &db, SqlError *error) {
    return execPlain(db, QStringLiteral("commit"), error);
}

QString Sql::quoteIdent(const QString &name) {
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}
