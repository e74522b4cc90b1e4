#include "services/service_text.h"

#include "platform/supabase/supabase_exception.h"

#include <QVariant>

namespace ServiceText {

QString ofError(const std::exception &error) {
    if (const auto *supabaseError = dynamic_cast<const SupabaseException *>(&error))
        return supabaseError->text();
    return QString::fromUtf8(error.what());
}

QString ofValue(const QJsonValue &value) {
    if (value.isString())
        return value.toString();
    if (value.isNull() || value.isUndefined())
        return QString();
    return value.toVariant().toString();
}

} // namespace ServiceText
