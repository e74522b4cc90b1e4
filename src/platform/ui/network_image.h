#pragma once

#include <QPixmap>
#include <QString>
#include <QUrl>

#include <functional>
#include <qcoro/qcorotask.h>

// Pictures fetched from an address (company logos, profile photos), kept in memory for the process so a
// rebuilt page shows them at once.
struct NetworkImage {
    QPixmap pixmap; // null when the picture could not be had
    QString error;  // why, for the log

    bool ok() const { return !pixmap.isNull(); }

    // Fetches `url` (http/https only) with a time limit. `progress` receives (received, total); total is -1
    // while unknown.
    static QCoro::Task<NetworkImage> load(QUrl url, std::function<void(qint64, qint64)> progress = {});
    // The picture if it is already in memory.
    static QPixmap cached(const QUrl &url);
};

// `source` cropped to fill a circle of `diameter` (cover).
QPixmap circularCover(const QPixmap &source, int diameter, qreal devicePixelRatio = 1.0);
// `source` cropped to fill a rounded square of `size` (cover).
QPixmap roundedCover(const QPixmap &source, int size, int radius, qreal devicePixelRatio = 1.0);
