#pragma once

#include <QLoggingCategory>
#include <QString>

// One line per event, in Spanish, opened by a symbol for its kind. Each module logs under its own category
// (declare with Q_DECLARE_LOGGING_CATEGORY / define with Q_LOGGING_CATEGORY, names "quenzar.<module>").
namespace Log {
void progress(const QLoggingCategory &category, const QString &text); // ⏳
void success(const QLoggingCategory &category, const QString &text);  // ✅
void warning(const QLoggingCategory &category, const QString &text);  // ⚠️
void error(const QLoggingCategory &category, const QString &text);    // ❌
void info(const QLoggingCategory &category, const QString &text);     // ℹ️ (diagnostics without a verdict)
} // namespace Log

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
