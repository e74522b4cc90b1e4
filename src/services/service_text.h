#pragma once

#include <QJsonValue>
#include <QString>

#include <exception>

// Texts of what the services read and catch.
namespace ServiceText {
// What a log line or a page shows for a caught failure: the backend client's own text for its errors.
QString ofError(const std::exception &error);
// A column value as text: texts as they are, numbers and truth values written out, null or missing as empty.
QString ofValue(const QJsonValue &value);
} // namespace ServiceText
