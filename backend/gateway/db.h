#pragma once

#include "http_types.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThreadPool>
#include <QVariantList>

#include <deque>
#include <functional>
#include <mutex>

struct DbParams {
    QString host;
    int port = 5432;
    QString name;
    QString user;
    QString password;
};

// A PostgreSQL failure with the fields the REST error body carries.
struct SqlError {
    QString code; // SQLSTATE
    QString message;
    QString details;
    QString hint;

    bool isSet() const { return !code.isEmpty() || !message.isEmpty(); }
    static SqlError from(const QSqlError &error);
};

// Who a request runs as, PostgREST style: one of the three API roles plus the token's claims.
struct RequestIdentity {
    QString role; // "anon", "authenticated" or "service_role"
    QJsonObject claims;
    QString userId() const { return claims.value("sub").toString(); }
};

// One connection per worker thread; statements run there and the answer comes back on the caller's thread.
//
// Each job runs for a caller (whom its request comes from, GatewayServer::callerOf): one caller's jobs take at most
// half the workers, and the last free worker is kept for a caller with none running, so that no caller's long
// statements keep another's from the database (one member's eight reads that each ran to the statement limit held
// every worker, and another company's one-row read waited 28.8 s). A caller's jobs past that wait, in their order.
class DbPool : public QObject {
    Q_OBJECT
public:
    DbPool(DbParams params, int size, QObject *parent = nullptr);
    ~DbPool() override;

    using Job = std::function<HttpReply(QSqlDatabase &)>;
    // Runs `job` on a worker for `caller`; `done` is called on `context`'s thread unless `context` is gone.
    // `requestBytes` is the size of what the job sends to the database; a large answer waits in a file that counts
    // against `room`.
    void run(Job job, QObject *context, std::function<void(HttpReply)> done, qint64 requestBytes = 0,
             const QString &caller = {}, SpoolRoom room = {});

    // The same for any result type.
    template <typename T>
    void runTask(std::function<T(QSqlDatabase &)> job, QObject *context, std::function<void(T)> done,
                 const QString &caller = {}) {
        QPointer<QObject> target(context);
        const DbParams params = m_params;
        submit(caller, [job = std::move(job), done = std::move(done), target, params]() mutable {
            QSqlDatabase db = threadConnection(params);
            T result = job(db);
            endJob(db);
            if (target) {
                QMetaObject::invokeMethod(
                    target.data(), [done = std::move(done), result = std::move(result)]() { done(result); },
                    Qt::QueuedConnection);
            }
        });
    }

    // A connection for the calling thread (opened on first use, reopened when lost).
    static QSqlDatabase threadConnection(const DbParams &params, QString *error = nullptr);
    // After a job: ends a transaction it left open (and what a failed one left behind); a lost connection is
    // closed so that the next job opens a new one.
    static void endJob(QSqlDatabase &db);

    const DbParams &params() const { return m_params; }
    // Returns once every job started so far, queued ones included, has finished.
    void waitForDone() { m_pool.waitForDone(); }

private:
    // Starts `task` for `caller` now or once its share allows.
    void submit(const QString &caller, std::function<void()> task);
    // Starts what waits and may run now (m_mutex held).
    void startWaiting();

    DbParams m_params;
    QThreadPool m_pool;
    int m_size;
    int m_share;
    std::mutex m_mutex;
    QHash<QString, std::deque<std::function<void()>>> m_waiting;
    std::deque<QString> m_turns; // callers with jobs waiting, the next to start first
    QHash<QString, int> m_running;
    int m_busy = 0;
};

namespace Sql {

// Runs `sql` with positional `?` parameters; false and `error` filled on failure.
bool exec(QSqlQuery &query, const QString &sql, const QVariantList &params, SqlError *error);
// Runs statements without parameters (may be several, separated by ";").
bool execPlain(QSqlDatabase &db, const QString &sql, SqlError *error);

// Runs the query `sql` (positional `?` parameters, as exec) and hands the first column of each row to `onRow` as
// the row arrives, one at a time: no message larger than one row is ever held, so a large answer neither waits
// whole in the driver nor leaves the client library's buffers that large. `onRow` answers false to stop; the rest
// is cancelled and dropped (the transaction is then aborted). False with `error` on a failure.
using RowSink = std::function<bool(const char *data, qsizetype size)>;
bool streamRows(QSqlDatabase &db, const QString &sql, const QVariantList &params, const RowSink &onRow,
                SqlError *error);
// The largest row streamRows carried on this thread since the last reset (-1: none).
qint64 largestStreamedRow();
void resetStreamedRows();

// BEGIN, SET LOCAL ROLE and the request settings (claims, method, path, headers) of one API request.
bool beginRequest(QSqlDatabase &db, const RequestIdentity &identity, const HttpRequest *request, bool readOnly,
                  SqlError *error);
void rollback(QSqlDatabase &db);
bool commit(QSqlDatabase &db, SqlError *error);

QString quoteIdent(const QString &name);

} // namespace Sql
