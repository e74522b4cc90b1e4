#pragma once

#include "platform/process_starter.h"

#include <QByteArray>
#include <QList>

// Records each start (with the program file's content at that moment) instead of starting anything.
// Installed on construction, removed on destruction.
class FakeProcessStarter final : public ProcessStarter {
public:
    struct Call {
        QString program;
        QStringList arguments;
        QByteArray content;
    };

    FakeProcessStarter();
    ~FakeProcessStarter() override;

    bool startDetached(const QString &program, const QStringList &arguments) override;

    bool succeed = true;
    QList<Call> calls;
};
