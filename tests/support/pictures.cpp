/*
 * Makes plain PNG bytes, saves pictures for a person to look at, and measures how far two pictures
 * differ. The widget form of keep() grabs the widget and hands the result to the image form, which
 * does the saving.
 */
#include "support/pictures.h"

#include "support/settle.h"

#include <QBuffer>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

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
    // Checked before anything else, so a run that keeps no pictures neither waits for the layout
    // nor can fail on it.
    if (qEnvironmentVariable("QUENZAR_SCREENSHOT_DIR").isEmpty())
        return;
    // A picture taken before the layouts are redone shows the old geometry.
    if (!waitForLayout())
        QTest::qFail("the layout did not settle before the picture", __FILE__, __LINE__);
    // qFail records the failure without leaving this function, so the picture is still taken and
    // saved.
    keep(widget->grab().toImage(), name);
}

int greatestDifference(const QImage &a, const QImage &b, QPoint *where) {
    if (a.size() != b.size())
        return -1;
    // One common 32-bit format lets the rows be read as QRgb and compares alpha as well, whatever
    // formats came in.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int greatest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            // The pixel counts by its worst channel, not a sum: (10, 20, 30) against (12, 20, 25)
            // gives 5.
            const int d =
                std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                          std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
            // The strict comparison keeps the first such pixel, row by row. Equal pictures give 0
            // and leave `where` untouched.
            if (d > greatest) {
                greatest = d;
                if (where)
                    *where = QPoint(col, row);
            }
        }
    }
    return greatest;
}

} // namespace Pictures
