/*
 * Reads and writes the text frames of a Phoenix channel socket and splits postgres_changes filters
 * into their parts. Incoming text in either frame shape ends up in one Frame, its references
 * normalised on the way, and a Frame goes out again in the shape asked for. Change frames skip the
 * JSON writer: their head and tail are put together by hand around data already encoded, and must
 * stay byte for byte what serialize() would give. No call depends on an earlier one; both parsers
 * return false with an error text, and their output is then only partly filled.
 */
#include "realtime_protocol.h"

#include "postgrest_grammar.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Realtime {

namespace {

// Brings a reference to a string or null: a missing one becomes null and a number its whole part
// as text, so 7 gives "7". Booleans, arrays and objects are refused.
bool refValue(const QJsonValue &v, QJsonValue *out) {
    if (v.isNull() || v.isUndefined()) {
        *out = QJsonValue::Null;
        return true;
    }
    if (v.isString()) {
        // A text of its own: a string value taken from a parsed document shares the whole document (a channel
        // kept its join message through its reference, configuration and all).
        *out = QJsonValue(v.toString());
        return true;
    }
    if (v.isDouble()) {
        *out = QString::number(static_cast<qint64>(v.toDouble()));
        return true;
    }
    return false;
}

} // namespace

bool parseFrame(const QByteArray &text, Frame *out, QString *error) {
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &perr);
    if (perr.error != QJsonParseError::NoError) {
        *error = QStringLiteral("invalid JSON: ") + perr.errorString();
        return false;
    }
    QJsonValue topic, event, payload, ref, joinRef;
    if (doc.isArray()) {
        const QJsonArray a = doc.array();
        if (a.size() != 5) {
            *error = QStringLiteral("a frame array has five elements");
            return false;
        }
        joinRef = a[0];
        ref = a[1];
        topic = a[2];
        event = a[3];
        payload = a[4];
    } else if (doc.isObject()) {
        // An absent member reads as undefined, which the checks below treat like null for the
        // payload and the references but refuse for topic and event.
        const QJsonObject o = doc.object();
        topic = o.value("topic");
        event = o.value("event");
        payload = o.value("payload");
        ref = o.value("ref");
        joinRef = o.value("join_ref");
    } else {
        *error = QStringLiteral("a frame is an object or an array");
        return false;
    }
    if (!topic.isString() || !event.isString() || topic.toString().isEmpty() || event.toString().isEmpty()) {
        *error = QStringLiteral("a frame needs a topic and an event");
        return false;
    }
    if (!payload.isObject() && !payload.isNull() && !payload.isUndefined()) {
        *error = QStringLiteral("the payload of a frame is an object");
        return false;
    }
    // The references go straight into the output; the other fields follow once nothing can fail
    // any more.
    if (!refValue(ref, &out->ref) || !refValue(joinRef, &out->joinRef)) {
        *error = QStringLiteral("refs are strings");
        return false;
    }
    out->topic = topic.toString();
    out->event = event.toString();
    // A null or missing payload becomes an empty object here.
    out->payload = payload.toObject();
    return true;
}

QByteArray serialize(const Frame &frame, bool arrayForm) {
    if (arrayForm) {
        return QJsonDocument(QJsonArray{frame.joinRef, frame.ref, frame.topic, frame.event, frame.payload})
            .toJson(QJsonDocument::Compact);
    }
    return QJsonDocument(
               QJsonObject{
                   {"topic", frame.topic}, {"event", frame.event}, {"payload", frame.payload}, {"ref", frame.ref}})
        .toJson(QJsonDocument::Compact);
}

// A QJsonDocument takes only an array or an object at its top, so the value is wrapped in an array
// and the two brackets are cut off again: "a" is written as ["a"] and comes back as "a" with its
// quotes.
QByteArray jsonText(const QJsonValue &value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// For ids 3 and 4 the object form's tail is ,"ids":[3,4]},"ref":null,"topic":… and a closing
// brace. The join reference appears in the array form only.
ChangeFrameParts changeFrameParts(const QByteArray &topic, const QByteArray &joinRef, const QList<qint64> &ids,
                                  bool arrayForm) {
    ChangeFrameParts parts;
    // Members in the order QJsonObject writes them (by key).
    if (arrayForm)
        parts.head = '[' + joinRef + ",null," + topic + ",\"postgres_changes\",{\"data\":";
    else
        parts.head = QByteArrayLiteral("{\"event\":\"postgres_changes\",\"payload\":{\"data\":");
    // The fixed text of the tail takes at most 31 bytes; 16 for each id covers 15 digits and a
    // comma. Longer ids merely make the array grow.
    parts.tail.reserve(16 * ids.size() + topic.size() + 32);
    parts.tail += ",\"ids\":[";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            parts.tail += ',';
        parts.tail += QByteArray::number(ids[i]);
    }
    // Closes the ids and the payload object that the head opened.
    parts.tail += "]}";
    if (arrayForm)
        parts.tail += ']';
    else
        parts.tail += ",\"ref\":null,\"topic\":" + topic + '}';
    return parts;
}

QByteArray changeFrame(const QByteArray &topic, const QByteArray &joinRef, const QList<qint64> &ids,
                       const QByteArray &data, bool arrayForm) {
    const ChangeFrameParts parts = changeFrameParts(topic, joinRef, ids, arrayForm);
    return parts.head + data + parts.tail;
}

// The header takes 2, 4 or 10 bytes, the length written most significant byte first. A text of 300
// bytes (0x012c) gets 81 7e 01 2c.
QByteArray textFrameHeader(qint64 length) {
    QByteArray header;
    header += char(0x81); // final, text
    if (length < 126) {
        header += char(length);
    } else if (length <= 0xffff) {
        header += char(126);
        header += char((length >> 8) & 0xff);
        header += char(length & 0xff);
    } else {
        header += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            header += char((length >> shift) & 0xff);
    }
    return header;
}

// Splits at the first '=' and then at the first '.' after it, so later ones belong to the value:
// "price=eq.1.5" gives price, eq and 1.5.
bool parseChangeFilter(const QString &text, ChangeFilter *out, QString *error) {
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    // Refuses a missing '=' as well as an empty column name.
    if (eq <= 0) {
        *error = QStringLiteral("Error parsing `filter` params: %1").arg(text);
        return false;
    }
    out->column = text.left(eq);
    const QString rest = text.mid(eq + 1);
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot <= 0) {
        *error = QStringLiteral("Error parsing `filter` params: %1").arg(text);
        return false;
    }
    out->op = rest.left(dot);
    out->value = rest.mid(dot + 1);
    static const QStringList kOps{"eq", "neq", "lt", "lte", "gt", "gte", "in"};
    if (!kOps.contains(out->op)) {
        *error = QStringLiteral("Error parsing `filter` params: %1").arg(text);
        return false;
    }
    if (out->op == QLatin1String("in")) {
        // Both checks together mean at least two characters, so the cut below never gets a
        // negative length; "()" hands an empty text to the list parser.
        if (!out->value.startsWith(QLatin1Char('(')) || !out->value.endsWith(QLatin1Char(')'))) {
            *error = QStringLiteral("`in` filter value must be wrapped by parentheses");
            return false;
        }
        Rest::ParseError perr;
        if (!Rest::parseList(out->value.mid(1, out->value.size() - 2), &out->list, &perr)) {
            *error = QStringLiteral("Error parsing `filter` params: %1").arg(text);
            return false;
        }
    }
    return true;
}

} // namespace Realtime
