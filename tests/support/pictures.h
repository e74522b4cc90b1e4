#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

// Pictures the tests serve and keep: a plain PNG for a stand-in server, and the renders a person looks at, saved
// as <QUENZAR_SCREENSHOT_DIR>/<name>.png when that variable is set.
namespace Pictures {
QByteArray png(const QColor &color, QSize size = {40, 40});
void keep(const QImage &image, const QString &name);
void keep(QWidget *widget, const QString &name);
} // namespace Pictures
