/*
 * Writes each event to Qt's logging as its symbol, a space and the text; noquote keeps QDebug from
 * putting both in quotation marks.
 */
#include "platform/log.h"

Q_LOGGING_CATEGORY(lcApp, "quenzar.app")
Q_LOGGING_CATEGORY(lcUi, "quenzar.ui")

namespace Log {

void progress(const QLoggingCategory &category, const QString &text) {
    qCInfo(category).noquote() << QStringLiteral("⏳") << text;
}

void success(const QLoggingCategory &category, const QString &text) {
    qCInfo(category).noquote() << QStringLiteral("✅") << text;
}

void warning(const QLoggingCategory &category, const QString &text) {
    qCWarning(category).noquote() << QStringLiteral("⚠️") << text;
}

// Logged at Qt's warning level like warning(), so a filter by level cannot tell the two apart; the
// symbol does.
void error(const QLoggingCategory &category, const QString &text) {
    qCWarning(category).noquote() << QStringLiteral("❌") << text;
}

void info(const QLoggingCategory &category, const QString &text) {
    qCInfo(category).noquote() << QStringLiteral("ℹ️") << text;
}

} // namespace Log
