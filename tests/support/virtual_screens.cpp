/*
 * Writes a list of screens as JSON to a temporary file and points Qt's offscreen platform at it
 * through the environment, so that the lookup by name later finds them among the application's
 * screens.
 */
#include "support/virtual_screens.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace VirtualScreens {

void use(const QList<Screen> &screens) {
    QStringList list;
    int x = 0;
    for (const Screen &s : screens) {
        list << QStringLiteral(
                    "{\"name\": \"%1\", \"x\": %2, \"y\": 0, \"width\": %3, \"height\": %4, \"logicalDpi\": 96, "
                    "\"logicalBaseDpi\": 96}")
                    .arg(s.name)
                    .arg(x)
                    .arg(s.size.width())
                    .arg(s.size.height());
        // Widths 800 and 400 give x = 0 and 800, so screens touch without overlapping.
        x += s.size.width();
    }
    // The process id keeps tests running in parallel from overwriting each other's file.
    const QString file = QDir::temp().filePath(
        QStringLiteral("quenzar-virtual-screens-%1.json").arg(QCoreApplication::applicationPid()));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file));
    out.write((QStringLiteral("{\"screens\": [") + list.join(QLatin1Char(',')) + QStringLiteral("]}")).toUtf8());
    out.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(file));
}

QScreen *named(const QString &name) {
    // With duplicate names the first match wins.
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

} // namespace VirtualScreens
