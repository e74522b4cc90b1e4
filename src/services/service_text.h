#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>

// Texts and values of what the services read, write and catch.
namespace ServiceText {
// What a log line or a page shows for a caught failure: the backend client's own text for its errors.
QString ofError(const std::exception &error);
// A column value as text: texts as they are, numbers and truth values written out, null or missing as empty.
QString ofValue(const QJsonValue &value);
// A column of a row as text, as `ofValue` writes it; `ifMissing` when the column is null or missing.
QString ofColumn(const QJsonObject &row, const char *column, const QString &ifMissing = {});
// A column of a row as it is to be written again: its value, or null when the row has none (never left out).
QJsonValue columnOrNull(const QJsonObject &row, const char *column);
// A typed text to be written: trimmed, or null when nothing is left.
QJsonValue trimmedOrNull(const QString &text);
} // namespace ServiceText
