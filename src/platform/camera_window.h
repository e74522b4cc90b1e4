#pragma once

#include <QImage>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

// What the camera's window shows and takes its picture from: the device's camera (the camera module's), or another
// source of pictures (a test's).
class PictureCamera : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // What the camera sees, live, in a widget of `parent`.
    virtual QWidget *createView(QWidget *parent) = 0;
    virtual void start() = 0;
    // Takes the picture; `taken` or `failed` tells how that went.
    virtual void shoot() = 0;

Q_SIGNALS:
    void taken(const QImage &picture);
    // The camera's own words, for the log.
    void failed(const QString &logText);
};

// The camera's window over `camera`, which it takes over: the picture taken, or none when the user cancels. Throws
// ImagePickerError when the camera fails.
QCoro::Task<std::optional<QImage>> takePictureWith(QWidget *parent, PictureCamera *camera);
