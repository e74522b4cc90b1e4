#pragma once

#include "platform/supabase/postgrest_condition.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class SupabaseClient;

enum class CountOption { Exact, Planned, Estimated };

// Full answer of a table request (execute() / count()).
struct PostgrestResponse {
    QJsonValue data;             // array of rows (empty for a write without select()), or object for single()
    int status = 0;              // HTTP status
    std::optional<qint64> count; // total from Content-Range, only when count() asked for it
};

// What a table request needs to be sent; the builders fill it, awaiting sends it.
struct PostgrestRequest {
    QPointer<SupabaseClient> client;
    QString path; // "ordenes" or "rpc/<name>"
    QByteArray method = "GET";
    QList<std::pair<QString, QString>> params; // decoded PostgREST text; encoded when sent
    QStringList prefer;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// Filters and modifiers of a table request, then awaiting it. Every method returns the builder, so calls
// chain; nothing is sent until the builder is awaited (a builder that is never awaited sends nothing).
// Values are encoded by the client: pass user text as the value, never inside a column or filter text.
//
//   QJsonArray rows = co_await supabase().from("ordenes").select("id, estado").eq("tenant_id", t)
//                         .in("estado", {"POR ENVIAR", "ATRASADO"}).order("created_at").limit(50);
//   QJsonObject row = co_await supabase().from("usuarios").select("*").eq("auth_id", uid).single();
//   std::optional<QJsonObject> r = co_await ....maybeSingle();
//   PostgrestResponse r = co_await supabase().from("mensajes_soporte").select("id").eq(...).count();  // r.count
//
// Failures: PostgrestException (backend refusal; code "PGRST116" when single() finds 0 or several rows),
// NetworkException (no answer within the time limit).
class PostgrestFilterBuilder {
public:
    explicit PostgrestFilterBuilder(PostgrestRequest request)
        : m_request(std::move(request)) {}

    // After insert/upsert/update/remove: answer the written rows with these columns.
    PostgrestFilterBuilder &select(const QString &columns = QStringLiteral("*"));

    PostgrestFilterBuilder &eq(const QString &column, const QVariant &value);
    PostgrestFilterBuilder &neq(const QString &column, const QVariant &value);
    PostgrestFilterBuilder &gt(const QString &column, const QVariant &value);
    PostgrestFilterBuilder &gte(const QString &column, const QVariant &value);
    PostgrestFilterBuilder &lt(const QString &column, const QVariant &value);
    PostgrestFilterBuilder &lte(const QString &column, const QVariant &value);
    // SQL LIKE patterns: % any text, _ one character (the backend also reads * as %).
    PostgrestFilterBuilder &like(const QString &column, const QString &pattern);
    PostgrestFilterBuilder &ilike(const QString &column, const QString &pattern);
    PostgrestFilterBuilder &isNull(const QString &column);
    // `value` null, true or false ("is" compares without SQL's three-valued equality).
    PostgrestFilterBuilder &is(const QString &column, const QVariant &value);
    PostgrestFilterBuilder &in(const QString &column, const QVariantList &values);
    PostgrestFilterBuilder &in(const QString &column, const QStringList &values);
    // The negation of one filter: notFilter("repartidor_nombre", FilterOp::Is, QVariant()) = "is not null";
    // for FilterOp::In pass a QVariantList.
    PostgrestFilterBuilder &notFilter(const QString &column, FilterOp op, const QVariant &value);
    // Any filter by operator (same encoding as the named ones).
    PostgrestFilterBuilder &filter(const QString &column, FilterOp op, const QVariant &value);
    // Rows matching at least one of the conditions.
    PostgrestFilterBuilder &or_(const QList<Condition> &conditions);

    // Sort; called again, adds a further key. Defaults as the SDKs': descending, nulls last.
    PostgrestFilterBuilder &order(const QString &column, bool ascending = false, bool nullsFirst = false);
    PostgrestFilterBuilder &limit(int count);
    // Rows from..to, both included, counted from 0.
    PostgrestFilterBuilder &range(int from, int to);

    // Exactly one row, else PostgrestException PGRST116 (a write is then undone by the backend).
    QCoro::Task<QJsonObject> single() const;
    // None or one row; several rows: PostgrestException PGRST116.
    QCoro::Task<std::optional<QJsonObject>> maybeSingle() const;
    // The rows and their total count.
    QCoro::Task<PostgrestResponse> count(CountOption option = CountOption::Exact) const;
    // The whole answer (status included).
    QCoro::Task<PostgrestResponse> execute() const;
    // The rows as an array (awaiting the builder itself does this).
    QCoro::Task<QJsonArray> rows() const;

    auto operator co_await() const { return Awaiter(rows()); }

    const PostgrestRequest &request() const { return m_request; }

private:
    // Owns the task, so the request stays alive while it is awaited.
    class Awaiter {
    public:
        explicit Awaiter(QCoro::Task<QJsonArray> task)
            : m_task(std::move(task))
            , m_inner(m_task.operator co_await()) {}
        bool await_ready() { return m_inner.await_ready(); }
        void await_suspend(std::coroutine_handle<> handle) { m_inner.await_suspend(handle); }
        QJsonArray await_resume() { return m_inner.await_resume(); }

    private:
        QCoro::Task<QJsonArray> m_task;
        decltype(std::declval<const QCoro::Task<QJsonArray> &>().operator co_await()) m_inner;
    };

    PostgrestFilterBuilder &addFilter(const QString &column, const QString &operand);

    PostgrestRequest m_request;
};

// Sends a table request (internal; the builders and rpc() use it).
QCoro::Task<PostgrestResponse> sendPostgrest(PostgrestRequest request, bool object);
