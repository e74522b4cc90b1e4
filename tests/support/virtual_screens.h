#pragma once

#include <QList>
#include <QSize>
#include <QString>

class QScreen;

// Screens of the sizes a test needs, given to the offscreen platform (its config file), the first at the origin
// and the primary one, each next to the right of the last. Call before the application object exists.
namespace VirtualScreens {

struct Screen {
    QString name;
    QSize size;
};

void use(const QList<Screen> &screens);
// The screen of that name (nullptr when the platform has none).
QScreen *named(const QString &name);

} // namespace VirtualScreens
