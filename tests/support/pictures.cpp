#include "support/pictures.h"

#include <QBuffer>
#include <QDir>
#include <QWidget>

namespace Pictures {

QByteArray png(const QColor &color, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void keep(const QImage &image, const QString &name) {
    const QString dir = qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

void keep(QWidget *widget, const QString &name) {
    if (!qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR").isEmpty())
        keep(widget->grab().toImage(), name);
}

} // namespace Pictures
