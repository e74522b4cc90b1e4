#include "db.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUuid>

#include <atomic>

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
    , m_params(std::move(params)) {
    m_pool.setMaxThreadCount(size);
    m_pool.setExpiryTimeout(-1);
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

void DbPool::run(Job job, QObject *context, std::function<void(HttpReply)> done, qint64 requestBytes) {
    const DbParams params = m_params;
    QPointer<QObject> target(context);
    m_pool.start([job = std::move(job), done = std::move(done), target, params, requestBytes]() mutable {
        HttpReply reply;
        QString error;
        QSqlDatabase db = threadConnection(params, &error);
        if (!db.isOpen()) {
            reply = HttpReply::json(503, QByteArray(R"({"code":"PGRST000","message":"Database connection error",)"
                                                    R"("details":null,"hint":null})"));
        } else {
            reply = job(db);
            // A job that left its transaction open must not leak it into the next request on this connection.
            if (db.driver()->hasFeature(QSqlDriver::Transactions))
                QSqlQuery(db).exec(QStringLiteral("rollback"));
            // The database client library keeps its buffers as large as the largest message it ever carried on
            // a connection: after a large one, a fresh connection gives that memory back.
            constexpr qint64 kLarge = 4 * 1024 * 1024;
            if (reply.body.size() > kLarge || requestBytes > kLarge)
                db.close();
        }
        if (target) {
            QMetaObject::invokeMethod(
                target.data(), [done = std::move(done), reply = std::move(reply)]() { done(reply); },
                Qt::QueuedConnection);
        }
    });
}

bool Sql::exec(QSqlQuery &query, const QString &sql, const QVariantList &params, SqlError *error) {
    query.setForwardOnly(true);
    bool ok;
    if (params.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant &p : params)
                query.addBindValue(p);
            ok = query.exec();
        }
    }
    if (!ok && error)
        *error = SqlError::from(query.lastError());
    return ok;
}

bool Sql::execPlain(QSqlDatabase &db, const QString &sql, SqlError *error) {
    QSqlQuery q(db);
    return exec(q, sql, {}, error);
}

bool Sql::beginRequest(QSqlDatabase &db, const RequestIdentity &identity, const HttpRequest *request, bool readOnly,
                       SqlError *error) {
    // The role is one of three fixed names, never taken from the token as written.
    static const QStringList kRoles{QStringLiteral("anon"), QStringLiteral("authenticated"),
                                    QStringLiteral("service_role")};
    const QString role = kRoles.contains(identity.role) ? identity.role : QStringLiteral("anon");
    if (!execPlain(db,
                   // A stuck statement must not hold a worker for ever (the hosted roles have time limits too).
                   // JIT compiles a large filter for minutes, past the time limit: never for a request.
                   QStringLiteral("begin isolation level read committed%1; set local statement_timeout = 30000; "
                                  "set local jit = off")
                       .arg(readOnly ? QStringLiteral(" read only") : QString()),
                   error))
        return false;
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
    QSqlQuery q(db);
    const QVariantList params{
        QString::fromUtf8(QJsonDocument(identity.claims).toJson(QJsonDocument::Compact)),
        identity.claims.value("sub").toString(),
        role,
        request ? QString::fromLatin1(request->method) : QString(),
        request ? request->path : QString(),
        QString::fromUtf8(QJsonDocument(headers).toJson(QJsonDocument::Compact)),
        signedIn ? QVariant(sub) : QVariant(QMetaType::fromType<QString>()),
        role,
    };
    if (!exec(q,
              QStringLiteral("select set_config('request.jwt.claims', ?::text, true), "
                             "set_config('request.jwt.claim.sub', ?::text, true), "
                             "set_config('request.jwt.claim.role', ?::text, true), "
                             "set_config('request.method', ?::text, true), "
                             "set_config('request.path', ?::text, true), "
                             "set_config('request.headers', ?::text, true), "
                             "exists (select 1 from auth.users where id = ?::uuid), "
                             // Last: privileges of the statement were checked as the gateway's own user.
                             "set_config('role', ?::text, true)"),
              params, error))
        return false;
    if (signedIn && !(q.next() && q.value(6).toBool())) {
        if (error)
            *error = {QStringLiteral("PGRST301"), QStringLiteral("User from sub claim in JWT does not exist"), {}, {}};
        return false;
    }
    return true;
}

void Sql::rollback(QSqlDatabase &db) {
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
