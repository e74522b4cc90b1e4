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

// "col=op.value" with op one of eq neq lt lte gt gte in (in takes "(a,b,…)").
struct ChangeFilter {
    QString column;
    QString op;
    QString value;
    QStringList list; // for in
};
bool parseChangeFilter(const QString &text, ChangeFilter *out, QString *error);

} // namespace Realtime
