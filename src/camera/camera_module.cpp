// The camera's parts (see platform/camera_parts.h): a module of its own, so that Qt Multimedia and what it links
// are loaded only once a page wants the camera.
#include "platform/camera_parts.h"
#include "platform/code_scanner.h"
#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/ui/dialogs.h"

#include <QCamera>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

Q_LOGGING_CATEGORY(lcCamera, "quenzar.camera")

namespace {

// The back camera where there is one, else the default; none without a camera.
std::optional<QCameraDevice> preferredCamera() {
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty())
        return std::nullopt;
    QCameraDevice chosen = QMediaDevices::defaultVideoInput();
    for (const QCameraDevice &camera : cameras) {
        if (camera.position() == QCameraDevice::BackFace)
            chosen = camera;
    }
    return chosen;
}

constexpr int kDecodeIntervalMs = 150; // a phone's camera gives ~30 frames a second; a few are enough

class CameraCodeScanner final : public CodeScanner {
public:
    explicit CameraCodeScanner(QObject *parent)
        : CodeScanner(parent) {
        const std::optional<QCameraDevice> chosen = preferredCamera();
        if (!chosen)
            return;
        m_camera = new QCamera(*chosen, this);
        m_session.setCamera(m_camera);
        connect(m_camera, &QCamera::errorOccurred, this, [](QCamera::Error, const QString &text) {
            Log::error(lcCamera(), QStringLiteral("Error de la cámara: %1").arg(text));
        });
    }

    QWidget *createView(QWidget *parent) override {
        if (!m_camera)
            return noCameraView(parent);
        auto *view = new QVideoWidget(parent);
        view->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
        m_session.setVideoOutput(view);
        connect(view->videoSink(), &QVideoSink::videoFrameChanged, this, &CameraCodeScanner::onFrame);
        return view;
    }

    void start() override {
        if (m_camera)
            m_camera->start();
    }
    void stop() override {
        if (m_camera)
            m_camera->stop();
    }
    bool isRunning() const override { return m_camera && m_camera->isActive(); }
    bool hasCamera() const override { return m_camera != nullptr; }

    void setTorch(bool on) override {
        if (!m_camera || !m_camera->isTorchModeSupported(QCamera::TorchOn))
            return;
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    }
    bool torchOn() const override { return m_camera && m_camera->torchMode() == QCamera::TorchOn; }

private:
    void onFrame(const QVideoFrame &frame) {
        if (m_sinceDecode.isValid() && m_sinceDecode.elapsed() < kDecodeIntervalMs)
            return;
        m_sinceDecode.start();
        reportFrame(decode(frame.toImage()));
    }

    QCamera *m_camera = nullptr;
    QMediaCaptureSession m_session;
    QElapsedTimer m_sinceDecode;
};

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
        // The camera backend's own words (English, a device's) go to the log only.
        Log::error(lcCamera(), QStringLiteral("La cámara falló: %1").arg(text));
        m_failure = QStringLiteral("la cámara no pudo tomar la foto; ciérrala e inténtalo de nuevo");
        submit();
    }

    QCamera *m_camera;
    QImageCapture *m_capture;
    QMediaCaptureSession m_session;
    QPushButton *m_shoot;
    QImage m_image;
    QString m_failure;
};

QCoro::Task<std::optional<QImage>> takePicture(QWidget *parent) {
    const std::optional<QCameraDevice> device = preferredCamera();
    if (!device)
        co_return std::nullopt;
    const std::optional<CameraShot> shot = co_await Dialogs::ask(new CameraCaptureDialog(parent, *device));
    if (shot && !shot->failure.isEmpty())
        throw ImagePickerError(shot->failure.toStdString());
    if (!shot || shot->image.isNull())
        co_return std::nullopt;
    co_return std::optional<QImage>(shot->image);
}

const CameraParts kParts{
    [](QObject *parent) -> CodeScanner * { return new CameraCodeScanner(parent); },
    [] { return preferredCamera().has_value(); },
    takePicture,
};

} // namespace

extern "C" Q_DECL_EXPORT const CameraParts *quenzarCameraParts() {
    return &kParts;
}
