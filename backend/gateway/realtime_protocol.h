#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// Phoenix channel frames (vsn 1.0.0 objects and vsn 2.0.0 arrays) and the postgres_changes filter grammar.
// Pure functions: they see outside input first, so they are fuzzed.
namespace Realtime {

struct Frame {
    QString topic;
    QString event;
    QJsonObject payload;
    QJsonValue ref;     // string or null
    QJsonValue joinRef; // string or null
};

// Parses one text frame; false with `error` set for anything that is not a frame.
bool parseFrame(const QByteArray &text, Frame *out, QString *error);
// vsn 1.0.0: {"topic","event","payload","ref"}; vsn 2.0.0: [join_ref, ref, topic, event, payload].
QByteArray serialize(const Frame &frame, bool arrayForm);
// The text of one JSON value as serialize() writes it inside a frame (UTF-8).
QByteArray jsonText(const QJsonValue &value);
// The postgres_changes frame of one change for one channel is `head`, the change's compact JSON, `tail`: built
// from parts already encoded (`topic` and `joinRef` by jsonText), so the change is encoded once for every
// subscriber and written as it is.
struct ChangeFrameParts {
    QByteArray head;
    QByteArray tail;
};
ChangeFrameParts changeFrameParts(const QByteArray &topic, const QByteArray &joinRef, const QList<qint64> &ids,
                                  bool arrayForm);
// The whole text: the same serialize() makes of that frame.
QByteArray changeFrame(const QByteArray &topic, const QByteArray &joinRef, const QList<qint64> &ids,
                       const QByteArray &data, bool arrayForm);
// The header of a whole (final, unfragmented) WebSocket text frame of `length` bytes from a server, which sends
// it unmasked.
QByteArray textFrameHeader(qint64 length);

// "col=op.value" with op one of eq neq lt lte gt gte in (in takes "(a,b,…)").
struct ChangeFilter {
    QString column;
    QString op;
    QString value;
    QStringList list; // for in
};
bool parseChangeFilter(const QString &text, ChangeFilter *out, QString *error);

} // namespace Realtime
