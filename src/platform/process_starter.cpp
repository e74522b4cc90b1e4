/*
 * Launches programs detached through QProcess, unless setProcessStarter() has put another starter,
 * held as a plain pointer, in its place.
 */
#include "platform/process_starter.h"

#include <QProcess>

namespace {

class DetachedProcessStarter final : public ProcessStarter {
public:
    bool startDetached(const QString &program, const QStringList &arguments) override {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        // The program reads end of file at once instead of sharing this process's standard input.
        process.setStandardInputFile(QProcess::nullDevice());
        return process.startDetached();
    }
};

ProcessStarter *g_starter = nullptr;

} // namespace

ProcessStarter &processStarter() {
    static DetachedProcessStarter real;
    return g_starter ? *g_starter : real;
}

void setProcessStarter(ProcessStarter *starter) {
    g_starter = starter;
}
