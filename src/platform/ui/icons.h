#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's symbols: line drawings in assets/icons/<name>.svg, painted in any colour at any size.
namespace Icons {
// `name` is the file name without ".svg" (e.g. "lock", "logout", "chat"). An unknown name gives a null pixmap.
QPixmap pixmap(const QString &name, const QColor &color, int size);
QIcon icon(const QString &name, const QColor &color, int size = 24);
// A QLabel-ready pixmap scaled for the screen's device pixel ratio.
QPixmap crisp(const QString &name, const QColor &color, int size, qreal devicePixelRatio);
// The product's logo at `size` logical pixels.
QPixmap productLogo(int size, qreal devicePixelRatio = 1.0);
} // namespace Icons
