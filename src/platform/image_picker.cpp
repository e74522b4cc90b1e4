#include "platform/image_picker.h"

#include "platform/clock.h"
#include "platform/completion.h"
#include "platform/documents_folder.h"
#include "platform/ui/dialogs.h"

#include <QBuffer>
#include <QCamera>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QImageReader>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>

namespace {

// What the camera window ends with: the picture taken, or why the camera gave none.
struct CameraShot {
    QImage image;
    QString failure;
};

// A window with the camera's picture and two buttons; it submits the picture taken or the camera's failure, and
// "Cancelar" leaves it with nothing.
class CameraCaptureDialog : public QDialog, public Dialogs::Collects<CameraShot> {
public:
    CameraCaptureDialog(QWidget *parent, const QCameraDevice &device)
        : QDialog(parent)
        , m_camera(new QCamera(device, this))
        , m_capture(new QImageCapture(this)) {
        setObjectName(QStringLiteral("cameraCaptureDialog"));
        setWindowTitle(QStringLiteral("Cámara"));
        resize(480, 640);
        auto *layout = new QVBoxLayout(this);
        auto *view = new QVideoWidget(this);
        view->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
        layout->addWidget(view, 1);
        auto *buttons = new QHBoxLayout;
        auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
        m_shoot = new QPushButton(QStringLiteral("Tomar foto"), this);
        Dialogs::setPrimary(m_shoot);
        buttons->addWidget(cancel);
        buttons->addStretch();
        buttons->addWidget(m_shoot);
        layout->addLayout(buttons);

        m_session.setCamera(m_camera);
        m_session.setImageCapture(m_capture);
        m_session.setVideoOutput(view);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(m_shoot, &QPushButton::clicked, this, [this] {
            m_shoot->setEnabled(false);
            m_capture->capture();
        });
        connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) {
            m_image = image;
            submit();
        });
        connect(m_capture, &QImageCapture::errorOccurred, this,
                [this](int, QImageCapture::Error, const QString &text) { fail(text); });
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) { fail(text); });
        m_camera->start();
    }

private:
    CameraShot collected() const override { return {m_image, m_failure}; }
    void fail(const QString &text) {
        m_failure = text.isEmpty() ? QStringLiteral("la cámara no respondió") : text;
        submit();
    }

    QCamera *m_camera;
    QImageCapture *m_capture;
    QMediaCaptureSession m_session;
    QPushButton *m_shoot;
    QImage m_image;
    QString m_failure;
};

class DevicePicker final : public ImagePicker {
public:
    QCoro::Task<std::optional<QImage>> capture(QWidget *parent, ImageSource source) override {
        if (source == ImageSource::Camera) {
            const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
            if (!cameras.isEmpty()) {
                QCameraDevice chosen = QMediaDevices::defaultVideoInput();
                for (const QCameraDevice &camera : cameras) {
                    if (camera.position() == QCameraDevice::BackFace)
                        chosen = camera;
                }
                co_return co_await fromCamera(parent, chosen);
            }
        }
        co_return co_await fromFile(parent);
    }

    QCoro::Task<QStringList> pickGalleryFiles(QWidget *parent) override {
        auto *dialog = new QFileDialog(parent, QStringLiteral("Elegir imágenes"),
                                       QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                       QStringLiteral("Imágenes (*.jpg *.jpeg *.png *.webp *.bmp *.gif)"));
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        auto chosen = std::make_shared<QStringList>();
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                         [chosen](const QStringList &files) { *chosen = files; });
        const int code = co_await Dialogs::open(dialog);
        if (code != QDialog::Accepted)
            co_return QStringList();
        co_return QStringList(*chosen);
    }

private:
    static QCoro::Task<std::optional<QImage>> fromCamera(QWidget *parent, QCameraDevice device) {
        const std::optional<CameraShot> shot = co_await Dialogs::ask(new CameraCaptureDialog(parent, device));
        if (shot && !shot->failure.isEmpty())
            throw ImagePickerError(shot->failure.toStdString());
        if (!shot || shot->image.isNull())
            co_return std::nullopt;
        co_return std::optional<QImage>(shot->image);
    }

    static QCoro::Task<std::optional<QImage>> fromFile(QWidget *parent) {
        auto *dialog = new QFileDialog(parent, QStringLiteral("Elegir foto"),
                                       QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                       QStringLiteral("Imágenes (*.jpg *.jpeg *.png *.webp *.bmp)"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        auto chosen = std::make_shared<QString>();
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString &file) { *chosen = file; });
        const int code = co_await Dialogs::open(dialog);
        if (code != QDialog::Accepted || chosen->isEmpty())
            co_return std::nullopt;
        QImageReader reader(*chosen);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull())
            throw ImagePickerError(
                QStringLiteral("no se pudo leer la imagen: %1").arg(reader.errorString()).toStdString());
        co_return std::optional<QImage>(image);
    }
};

std::unique_ptr<ImagePicker> &instance() {
    static std::unique_ptr<ImagePicker> picker;
    return picker;
}

} // namespace

QImage ImagePicker::fitWithin(const QImage &image, int maxWidth, int maxHeight) {
    const int w = maxWidth > 0 ? maxWidth : image.width();
    const int h = maxHeight > 0 ? maxHeight : image.height();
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
        throw ImagePickerError("la imagen está vacía");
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
    const QString path = QStringLiteral("%1/imagen_%2_%3.jpg")
                             .arg(dir)
                             .arg(appClock().nowMsecsSinceEpoch())
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !opaque.save(&file, "JPEG", std::clamp(options.quality, 0, 100)) ||
        !file.commit())
        throw ImagePickerError(
            QStringLiteral("no se pudo guardar la imagen: %1").arg(file.errorString()).toStdString());
    co_return std::optional<QString>(QFileInfo(path).absoluteFilePath());
}

QCoro::Task<std::optional<QByteArray>> ImagePicker::pickJpeg(QWidget *parent, ImageSource source,
                                                             ImagePickOptions options) {
    const std::optional<QImage> picture = co_await capture(parent, source);
    if (!picture)
        co_return std::nullopt;
    const QImage opaque = prepared(*picture, options);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !opaque.save(&buffer, "JPEG", std::clamp(options.quality, 0, 100)))
        throw ImagePickerError("no se pudo codificar la imagen");
    co_return std::optional<QByteArray>(jpeg);
}

ImagePicker &imagePicker() {
    auto &picker = instance();
    if (!picker)
        picker = std::make_unique<DevicePicker>();
    return *picker;
}

void setImagePicker(std::unique_ptr<ImagePicker> picker) {
    instance() = std::move(picker);
}
