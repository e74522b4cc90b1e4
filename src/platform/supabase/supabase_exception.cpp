#include "platform/supabase/supabase_exception.h"

#include <QJsonDocument>

namespace {

QString describe(const QJsonValue &value) {
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("null");
    if (value.isString())
        return value.toString();
    if (value.isDouble() || value.isBool())
        return value.toVariant().toString();
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

SupabaseException::SupabaseException(QString message, QString text)
    : m_message(std::move(message))
    , m_text(std::move(text))
    , m_what(m_text.toUtf8()) {}

AuthException::AuthException(QString message, QString code, int status)
    : SupabaseException(message,
                        QStringLiteral("AuthException(message: %1, statusCode: %2, code: %3)")
                            .arg(message, QString::number(status), code.isEmpty() ? QStringLiteral("null") : code))
    , m_code(std::move(code))
    , m_status(status) {}

PostgrestException::PostgrestException(QString code, QString message, QJsonValue details, QJsonValue hint, int status)
    : SupabaseException(
          message, QStringLiteral("PostgrestException(message: %1, code: %2, details: %3, hint: %4)")
                       .arg(message, code.isEmpty() ? QStringLiteral("null") : code, describe(details), describe(hint)))
    , m_code(std::move(code))
    , m_details(std::move(details))
    , m_hint(std::move(hint))
    , m_status(status) {}

StorageException::StorageException(QString message, QString statusCode, QString error, int status)
    : SupabaseException(message, QStringLiteral("StorageException(message: %1, statusCode: %2, error: %3)")
                                     .arg(message, statusCode, error.isEmpty() ? QStringLiteral("null") : error))
    , m_statusCode(std::move(statusCode))
    , m_error(std::move(error))
    , m_status(status) {}

FunctionsException::FunctionsException(int status, QByteArray body)
    : SupabaseException(QStringLiteral("Edge Function returned a non-200 status code"),
                        QStringLiteral("FunctionsException(status: %1, details: %2)")
                            .arg(QString::number(status), QString::fromUtf8(body.left(500))))
    , m_status(status)
    , m_body(std::move(body)) {}

NetworkException::NetworkException(QString message, bool timedOut)
    : SupabaseException(message, QStringLiteral("NetworkException(message: %1)").arg(message))
    , m_timedOut(timedOut) {}
