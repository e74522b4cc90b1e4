/*
 * Registers itself while it lives and records starts, answering `succeed`.
 */
#include "support/fake_process_starter.h"

#include <QFile>

FakeProcessStarter::FakeProcessStarter() {
    setProcessStarter(this);
}

FakeProcessStarter::~FakeProcessStarter() {
    setProcessStarter(nullptr);
}

bool FakeProcessStarter::startDetached(const QString &program, const QStringList &arguments) {
    QFile file(program);
    QByteArray content;
    // Read now, since the caller may delete or change the file later; an unreadable one is
    // recorded with empty content.
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    calls.append({program, arguments, content});
    return succeed;
}
