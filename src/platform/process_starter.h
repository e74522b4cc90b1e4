#pragma once

#include <QString>
#include <QStringList>

// Starts another program as a process of its own: it is not a child of this one and keeps running after this
// process ends.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;

    // Starts `program` with exactly `arguments` (no shell, no splitting). False when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
};

// The process's starter: the real one unless a test installed another.
ProcessStarter &processStarter();
// Installs a starter (not owned); nullptr restores the real one.
void setProcessStarter(ProcessStarter *starter);
