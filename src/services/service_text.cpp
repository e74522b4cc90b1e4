#include "services/service_text.h"

#include "platform/fallo_propio.h"
#include "platform/supabase/supabase_exception.h"

#include <QVariant>

#include <stdexcept>

namespace ServiceText {

// Only the program's own failures (FalloPropio and the errors made from it) pass their text: a plain
// std::runtime_error may carry a library's English text.
QString forUser(const std::exception &error) {
    if (const auto *supabaseError = dynamic_cast<const SupabaseException *>(&error))
        return supabaseError->detalle();
    // The program's own failures say what went wrong in Spanish; any other text (a library's, in English, or one
    // written for the log) is not for users.
    if (dynamic_cast<const FalloPropio *>(&error)) {
        const QString propio = QString::fromUtf8(error.what()).trimmed();
        if (!propio.isEmpty())
            return propio;
    }
    return SupabaseException::kGeneral;
}

QString forLog(const std::exception &error) {
    if (const auto *supabaseError = dynamic_cast<const SupabaseException *>(&error))
        return supabaseError->registro();
    return QString::fromUtf8(error.what());
}

QString ofValue(const QJsonValue &value) {
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return QString();
    return value.toVariant().toString();
}

QString ofColumn(const QJsonObject &row, const char *column, const QString &ifMissing) {
    const QJsonValue value = row.value(QLatin1String(column));
    return value.isNull() || value.isUndefined() ? ifMissing : ofValue(value);
}

QJsonValue columnOrNull(const QJsonObject &row, const char *column) {
    const QJsonValue value = row.value(QLatin1String(column));
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

QJsonValue trimmedOrNull(const QString &text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

} // namespace ServiceText
