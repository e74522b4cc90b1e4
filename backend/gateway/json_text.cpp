/*
 * Cuts a JSON object into the source text of its top-level values, so that a number keeps the
 * digits it was written with. One index travels by reference through the skip helpers, which leave
 * it just past what they consumed, and the member loop slices the text between two such positions.
 * Keys alone go through Qt's parser. The walk does not validate: at the first byte that does not
 * fit, it returns the members gathered so far.
 */
#include "json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skipSpace(const QByteArray &t, qsizetype &i) {
    while (i < t.size() && isSpace(t[i]))
        ++i;
}

// From the opening quote to just past the closing one.
void skipString(const QByteArray &t, qsizetype &i) {
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"') {
            ++i;
            return;
        }
    }
}

// Both bracket kinds share one depth count, which is enough because valid JSON nests them
// properly. Strings are skipped whole, so the brace inside {"a":"}"} does not close the object.
void skipValue(const QByteArray &t, qsizetype &i) {
    if (i >= t.size())
        return;
    if (t[i] == '"') {
        skipString(t, i);
        return;
    }
    if (t[i] == '{' || t[i] == '[') {
        int depth = 0;
        while (i < t.size()) {
            const char c = t[i];
            if (c == '"') {
                skipString(t, i);
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0) {
                ++i;
                return;
            }
            ++i;
        }
        return;
    }
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !isSpace(t[i]))
        ++i;
}

} // namespace

QHash<QString, QByteArray> JsonText::members(const QByteArray &text) {
    QHash<QString, QByteArray> out;
    qsizetype i = 0;
    skipSpace(text, i);
    if (i >= text.size() || text[i] != '{')
        return out;
    ++i;
    while (true) {
        skipSpace(text, i);
        if (i >= text.size() || text[i] != '"')
            return out;
        const qsizetype keyStart = i;
        skipString(text, i);
        const QString key =
            QJsonDocument::fromJson("[" + text.mid(keyStart, i - keyStart) + "]").array().at(0).toString();
        skipSpace(text, i);
        if (i >= text.size() || text[i] != ':')
            return out;
        ++i;
        skipSpace(text, i);
        const qsizetype valueStart = i;
        skipValue(text, i);
        out.insert(key, text.mid(valueStart, i - valueStart));
        skipSpace(text, i);
        if (i >= text.size() || text[i] != ',')
            return out;
        ++i;
    }
}
