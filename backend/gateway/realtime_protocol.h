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
// The text of one JSON value as serialize() writes it inside a frame.
QString jsonText(const QJsonValue &value);
// The postgres_changes frame of one change for one channel, from parts already encoded (`topic` and `joinRef`
// by jsonText, `data` the change's compact JSON): the text serialize() makes of the same frame, without
// encoding the change again for every subscriber.
QString changeFrame(const QString &topic, const QString &joinRef, const QList<qint64> &ids, const QString &data,
                    bool arrayForm);

// "col=op.value" with op one of eq neq lt lte gt gte in (in takes "(a,b,…)").
struct ChangeFilter {
    QString column;
    QString op;
    QString value;
    QStringList list; // for in
};
bool parseChangeFilter(const QString &text, ChangeFilter *out, QString *error);

} // namespace Realtime
