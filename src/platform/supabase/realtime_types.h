#pragma once

#include "platform/supabase/postgrest_condition.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

// Row events a channel listens to.
enum class PostgresChangeEvent { All, Insert, Update, Delete };

// Subscription statuses handed to subscribe()'s callback.
enum class RealtimeSubscribeStatus {
    Subscribed,   // the backend accepted the join (again after every rejoin)
    TimedOut,     // no answer to the join within the join time limit; the channel tries again by itself
    ChannelError, // the join was refused, the channel failed or the connection was lost; it tries again by itself
    Closed,       // the backend closed the channel; it stays closed
};

// "SUBSCRIBED", "TIMED_OUT", "CHANNEL_ERROR", "CLOSED".
QString realtimeStatusName(RealtimeSubscribeStatus status);
// "*", "INSERT", "UPDATE", "DELETE".
QString postgresChangeEventName(PostgresChangeEvent event);

// The row filter of a listener: one column compared with a typed value (eq, neq, lt, lte, gt, gte, in).
struct ChangeFilter {
    QString column;
    FilterOp op = FilterOp::Eq;
    QVariant value; // a QVariantList for FilterOp::In

    static ChangeFilter eq(QString column, QVariant value) {
        return {std::move(column), FilterOp::Eq, std::move(value)};
    }
    static ChangeFilter in(QString column, QVariantList values) { return {std::move(column), FilterOp::In, values}; }

    // "tenant_id=eq.<uuid>", "id=in.(1,2)". Unsupported operators (like, is, …) are a programming error.
    QString encode() const;
};

// What a listener receives, as the SDKs hand it over: `newRecord` is empty for DELETE, `oldRecord` holds what
// the backend sends of the earlier row (often only the primary key) and is empty for INSERT. Values are typed
// by the column types the backend names (booleans, numbers, JSON).
struct PostgresChangePayload {
    QString eventType; // "INSERT", "UPDATE", "DELETE"
    QString schema;
    QString table;
    QString commitTimestamp;
    QJsonObject newRecord;
    QJsonObject oldRecord;
    QJsonValue errors;
};
