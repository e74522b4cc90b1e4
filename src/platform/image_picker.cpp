/*
 * Gets a picture from the camera or a file and turns it into a JPEG, written to disk by pickImage
 * or kept in memory by pickJpeg. Both go the same way: capture delivers a QImage, prepared scales
 * it and removes transparency, and the result is encoded. A cancel passes through as an empty
 * optional, while failures are thrown as ImagePickerError. The process's picker is built on first
 * use unless one was installed.
 */
#include "platform/image_picker.h"

#include "platform/camera_parts.h"
#include "platform/camera_window.h"
#include "platform/clock.h"
#include "platform/completion.h"
#include "platform/documents_folder.h"
#include "platform/file_picker.h"
#include "platform/log.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

class DevicePicker final : public ImagePicker {
public:
    QCoro::Task<std::optional<QImage>> capture(QWidget *parent, ImageSource source) override {
        if (source == ImageSource::Camera) {
            // The file dialog takes over at each gap: no camera parts, no camera reported, or a
            // null camera object. Once there is a camera, whatever takePictureWith answers is
            // returned, and the dialog does not follow.
            if (const CameraParts *parts = cameraParts(); parts && parts->hasCamera())
                if (PictureCamera *camera = parts->pictureCamera(nullptr))
                    co_return co_await takePictureWith(parent, camera);
        }
        co_return co_await fromFile(parent);
    }

    QCoro::Task<QStringList> pickGalleryFiles(QWidget *parent) override {
        co_return co_await chooseFiles(parent, QStringLiteral("Elegir imágenes"), QStandardPaths::PicturesLocation,
                                       QStringLiteral("Imágenes (*.jpg *.jpeg *.png *.webp *.bmp *.gif)"), true);
    }

private:
    static QCoro::Task<std::optional<QImage>> fromFile(QWidget *parent) {
        const QStringList chosen =
            co_await chooseFiles(parent, QStringLiteral("Elegir foto"), QStandardPaths::PicturesLocation,
                                 QStringLiteral("Imágenes (*.jpg *.jpeg *.png *.webp *.bmp)"), false);
        if (chosen.isEmpty())
            co_return std::nullopt;
        QImageReader reader(chosen.first());
        // Applies the orientation stored in the file, so a picture taken sideways is upright
        // before its width and height are compared with the limits.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull()) {
            Log::error(lcApp(),
                       QStringLiteral("No se pudo leer la imagen %1: %2").arg(chosen.first(), reader.errorString()));
            throw ImagePickerError("no se pudo leer la imagen elegida; elige otra imagen");
        }
        co_return std::optional<QImage>(image);
    }
};

std::unique_ptr<ImagePicker> &installedImagePicker() {
    static std::unique_ptr<ImagePicker> picker;
    return picker;
}

} // namespace

QImage ImagePicker::fitWithin(const QImage &image, int maxWidth, int maxHeight) {
    // A limit of 0 or less is replaced by the picture's own size, so that side sets no bound. For
    // a 4000x3000 picture and limits 1000 and 0, the box is 1000x3000 and the result 1000x750.
    const int w = maxWidth > 0 ? maxWidth : image.width();
    const int h = maxHeight > 0 ? maxHeight : image.height();
    // Without this test, scaled would enlarge a small picture to fill the box.
    if (image.width() <= w && image.height() <= h)
        return image;
    return image.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString ImagePicker::folder() {
    return documentsFolder() + QStringLiteral("/capturas");
}

namespace {

// The picture scaled to the limits and on white (JPEG has no alpha: a transparent one would turn black).
QImage prepared(const QImage &picture, const ImagePickOptions &options) {
    if (picture.isNull())
        throw ImagePickerError("la imagen elegida está vacía; elige otra imagen");
    const QImage fitted = ImagePicker::fitWithin(picture, options.maxWidth, options.maxHeight);
    if (!fitted.hasAlphaChannel())
        return fitted;
    QImage opaque(fitted.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, fitted);
    return opaque;
}

} // namespace

QCoro::Task<std::optional<QString>> ImagePicker::pickImage(QWidget *parent, ImageSource source,
                                                           ImagePickOptions options) {
    const std::optional<QImage> picture = co_await capture(parent, source);
    if (!picture)
        co_return std::nullopt;
    const QImage opaque = prepared(*picture, options);
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        throw ImagePickerError(QStringLiteral("no se pudo crear la carpeta %1").arg(dir).toStdString());
    // The clock's milliseconds and a 64-bit random number keep names apart, even for two pictures
    // in the same millisecond. The number is padded to 16 hexadecimal digits: 255 gives
    // 00000000000000ff.
    const QString path = QStringLiteral("%1/imagen_%2_%3.jpg")
                             .arg(dir)
                             .arg(appClock().nowMsecsSinceEpoch())
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    // QSaveFile writes to a temporary file and puts it at the path only on commit, so a failed
    // encoding leaves no half-written picture there.
    QSaveFile file(path);
    // The order matters: commit runs only after open and save have succeeded. Quality is clamped,
    // so 150 is encoded as 100, and -1 as 0 instead of Qt's default.
    if (!file.open(QIODevice::WriteOnly) || !opaque.save(&file, "JPEG", std::clamp(options.quality, 0, 100)) ||
        !file.commit()) {
        Log::error(lcApp(), QStringLiteral("No se pudo guardar la imagen %1: %2").arg(path, file.errorString()));
        throw ImagePickerError("no se pudo guardar la imagen en este equipo; revisa que quede espacio libre");
    }
    co_return std::optional<QString>(QFileInfo(path).absoluteFilePath());
}

QCoro::Task<std::optional<QByteArray>> ImagePicker::pickJpeg(QWidget *parent, ImageSource source,
                                                             ImagePickOptions options) {
    const std::optional<QImage> picture = co_await capture(parent, source);
    if (!picture)
        co_return std::nullopt;
    const QImage opaque = prepared(*picture, options);
    QByteArray jpeg;
    // The encoder writes through the buffer straight into jpeg, so this way needs neither the
    // folder nor a file name.
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !opaque.save(&buffer, "JPEG", std::clamp(options.quality, 0, 100)))
        throw ImagePickerError("no se pudo codificar la imagen");
    co_return std::optional<QByteArray>(jpeg);
}

ImagePicker &imagePicker() {
    auto &picker = installedImagePicker();
    if (!picker)
        picker = std::make_unique<DevicePicker>();
    return *picker;
}

// The former picker is destroyed here, so a reference taken earlier from imagePicker() must not be
// used afterwards.
void setImagePicker(std::unique_ptr<ImagePicker> picker) {
    installedImagePicker() = std::move(picker);
}
