#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// JSON as it was written. Parsing a request body into QJsonValue turns every number into a double, which rounds
// 0.30 to 0.3 and 12345678901234567890 to 12345678901234567000; numeric and jsonb columns must get the digits
// the client sent, as they do from the hosted service.
namespace JsonText {

// The text of each member's value of the JSON object `text` (already known to be valid JSON), by decoded key; a
// repeated key keeps its last value, as the parsers do. Empty when `text` is not an object.
QHash<QString, QByteArray> members(const QByteArray &text);

} // namespace JsonText
