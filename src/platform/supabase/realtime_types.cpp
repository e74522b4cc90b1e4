/*
 * Turns statuses and row events into the names used by the backend and the SDKs, and a
 * ChangeFilter into its "column=operator.value" text.
 */
#include "platform/supabase/realtime_types.h"

QString realtimeStatusName(RealtimeSubscribeStatus status) {
    switch (status) {
    case RealtimeSubscribeStatus::Subscribed:
        return QStringLiteral("SUBSCRIBED");
    case RealtimeSubscribeStatus::TimedOut:
        return QStringLiteral("TIMED_OUT");
    case RealtimeSubscribeStatus::ChannelError:
        return QStringLiteral("CHANNEL_ERROR");
    case RealtimeSubscribeStatus::Closed:
        return QStringLiteral("CLOSED");
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new status is not handled.
    return {};
}

QString postgresChangeEventName(PostgresChangeEvent event) {
    switch (event) {
    case PostgresChangeEvent::All:
        return QStringLiteral("*");
    case PostgresChangeEvent::Insert:
        return QStringLiteral("INSERT");
    case PostgresChangeEvent::Update:
        return QStringLiteral("UPDATE");
    case PostgresChangeEvent::Delete:
        return QStringLiteral("DELETE");
    }
    return {};
}

// The assertion vanishes in builds without debug checks, so callers must keep to these operators
// themselves.
QString ChangeFilter::encode() const {
    Q_ASSERT_X(op == FilterOp::Eq || op == FilterOp::Neq || op == FilterOp::Lt || op == FilterOp::Lte ||
                   op == FilterOp::Gt || op == FilterOp::Gte || op == FilterOp::In,
               "ChangeFilter", "realtime filters take eq, neq, lt, lte, gt, gte or in");
    // The value travels inside a JSON string, not a URL: no percent-encoding.
    return column + QLatin1Char('=') + PostgrestEncoding::operand(op, value);
}
