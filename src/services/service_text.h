#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>

// Texts and values of what the services read, write and catch.
namespace ServiceText {
// What a user reads of a caught failure, after "Error al <acción>: ": for the backend client's errors its Spanish
// sentence of what happened and what to do (SupabaseException::detalle), for the program's own failures their
// text, and a short general sentence for anything else. The one place every page's failure message takes its detail.
QString forUser(const std::exception &error);
// The whole text of a caught failure, for the log and for the rules that look for the backend's words or codes:
// never shown to a user.
QString forLog(const std::exception &error);
// A column value as text: texts as they are, numbers and truth values written out, null or missing as empty.
QString ofValue(const QJsonValue &value);
// A column of a row as text, as `ofValue` writes it; `ifMissing` when the column is null or missing.
QString ofColumn(const QJsonObject &row, const char *column, const QString &ifMissing = {});
// A column of a row as it is to be written again: its value, or null when the row has none (never left out).
QJsonValue columnOrNull(const QJsonObject &row, const char *column);
// A typed text to be written: trimmed, or null when nothing is left.
QJsonValue trimmedOrNull(const QString &text);
} // namespace ServiceText

// A caught failure as a service hands it to a page that both shows it and chooses a message by the backend's
// words: what the user reads, and the whole text for the log and those rules (never shown).
struct Fallo {
    QString detalle;
    QString registro;

    static Fallo de(const std::exception &error) { return {ServiceText::forUser(error), ServiceText::forLog(error)}; }
    // One of the program's own sentences: the same text for both.
    static Fallo propio(const QString &texto) { return {texto, texto}; }
    bool isEmpty() const { return detalle.isEmpty(); }
};
