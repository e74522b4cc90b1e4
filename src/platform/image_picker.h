#pragma once

#include "platform/fallo_propio.h"
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class QWidget;

// Where a picture comes from.
enum class ImageSource {
    Camera,  // a new picture (the device's camera; a file when it has none)
    Gallery, // a picture already on the device
};

// Limits of a picked picture. A limit of 0 leaves that side as it is.
struct ImagePickOptions {
    int maxWidth = 0;
    int maxHeight = 0;
    int quality = 100; // JPEG quality, 0..100
};

// The camera or the picture source failed (no permission, device busy, unreadable file).
class ImagePickerError : public FalloPropio {
public:
    using FalloPropio::FalloPropio;
};

// Takes or chooses one picture. The device part (capture) is per platform; scaling and encoding are the same
// for every source, so what a page asks for (size and quality) holds whatever delivered the picture.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;

    // The picture as the source delivers it; none when the user cancels. Throws ImagePickerError on failure.
    virtual QCoro::Task<std::optional<QImage>> capture(QWidget *parent, ImageSource source) = 0;

    // Several pictures already on the device, as the files the user chose (in the order given); none when the
    // user cancels. Nothing is read or changed: the caller reads each file's bytes. Throws ImagePickerError when
    // the source fails.
    virtual QCoro::Task<QStringList> pickGalleryFiles(QWidget *parent) = 0;

    // One picture written as a JPEG file: scaled down (never up, proportions kept) to fit the limits, encoded at
    // the given quality, in a new file of the picker's folder. The file's absolute path, or none when the user
    // cancelled. Throws ImagePickerError when the source fails or the file cannot be written.
    QCoro::Task<std::optional<QString>> pickImage(QWidget *parent, ImageSource source, ImagePickOptions options);

    // The same picture as JPEG bytes, for pages that upload it at once; none when the user cancelled.
    QCoro::Task<std::optional<QByteArray>> pickJpeg(QWidget *parent, ImageSource source, ImagePickOptions options);

    // The picture the limits give (exposed for the checks of what pickImage writes).
    static QImage fitWithin(const QImage &image, int maxWidth, int maxHeight);

    // Where pickImage writes: "<documents>/capturas".
    static QString folder();
};

// The process's picker: the camera through Qt Multimedia where the device has one, a file dialog otherwise;
// tests install a fake.
ImagePicker &imagePicker();
void setImagePicker(std::unique_ptr<ImagePicker> picker);
