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
// A widget's picture is taken once its layout has settled (support/settle.h).
void keep(QWidget *widget, const QString &name);
// The largest difference of one colour channel between two pictures of the same size (-1 when their sizes differ),
// and in `where` the first pixel that differs by it.
int greatestDifference(const QImage &a, const QImage &b, QPoint *where = nullptr);
} // namespace Pictures
