// The camera's parts (see platform/camera_parts.h): a module of its own, so that Qt Multimedia and what it links
// are loaded only once a page wants the camera.
#include "platform/camera_parts.h"
#include "platform/camera_window.h"
#include "platform/code_scanner.h"
#include "platform/log.h"

#include <QCamera>
#include <QElapsedTimer>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

Q_LOGGING_CATEGORY(lcCamera, "quenzar.camera")

namespace {

// The back camera where there is one, else the default; none without a camera.
std::optional<QCameraDevice> preferredCamera() {
    // The list is read again on each call, so a camera plugged in or removed since the last call
    // is taken into account.
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty())
        return std::nullopt;
    QCameraDevice chosen = QMediaDevices::defaultVideoInput();
    // The loop has no early exit, so with several back cameras the last one listed wins; with
    // none, the default set above stays.
    for (const QCameraDevice &camera : cameras) {
        if (camera.position() == QCameraDevice::BackFace)
            chosen = camera;
    }
    return chosen;
}

// At 30 frames a second a frame comes about every 33 ms, so roughly every fifth one is decoded,
// some six a second.
constexpr int kDecodeIntervalMs = 150; // a phone's camera gives ~30 frames a second; a few are enough

// Frames run from the camera through the session into the video view's sink, then to onFrame,
// which decodes some of them and reports the result. No frame arrives before createView has given
// the session an output. A null m_camera means the device has none, and each method checks for it.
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
        // The sink belongs to the view, so this connection ends when the view is destroyed.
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

    // A request for a torch the camera lacks is dropped silently; torchOn reads the camera's own
    // mode, so it tells whether the switch took effect.
    void setTorch(bool on) override {
        if (!m_camera || !m_camera->isTorchModeSupported(QCamera::TorchOn))
            return;
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    }
    bool torchOn() const override { return m_camera && m_camera->torchMode() == QCamera::TorchOn; }

private:
    void onFrame(const QVideoFrame &frame) {
        // The timer is invalid until the first frame, which is therefore decoded at once.
        if (m_sinceDecode.isValid() && m_sinceDecode.elapsed() < kDecodeIntervalMs)
            return;
        // Restarted before decoding, so the interval includes the time the decoding itself takes.
        m_sinceDecode.start();
        reportFrame(decode(frame.toImage()));
    }

    QCamera *m_camera = nullptr;
    QMediaCaptureSession m_session;
    QElapsedTimer m_sinceDecode;
};

// The device's camera as the camera window's picture source: its live picture in a video view, its still
// capture.
class DevicePictureCamera final : public PictureCamera {
public:
    // Needs a real device: m_camera is never null here, which is why start and shoot have no
    // check. Camera errors and capture errors both come out through the one failed signal.
    DevicePictureCamera(const QCameraDevice &device, QObject *parent)
        : PictureCamera(parent)
        , m_camera(new QCamera(device, this))
        , m_capture(new QImageCapture(this)) {
        m_session.setCamera(m_camera);
        m_session.setImageCapture(m_capture);
        connect(m_capture, &QImageCapture::imageCaptured, this,
                [this](int, const QImage &image) { Q_EMIT taken(image); });
        connect(m_capture, &QImageCapture::errorOccurred, this,
                [this](int, QImageCapture::Error, const QString &text) { Q_EMIT failed(text); });
        connect(m_camera, &QCamera::errorOccurred, this,
                [this](QCamera::Error, const QString &text) { Q_EMIT failed(text); });
    }

    QWidget *createView(QWidget *parent) override {
        auto *view = new QVideoWidget(parent);
        view->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
        m_session.setVideoOutput(view);
        return view;
    }
    void start() override { m_camera->start(); }
    // Returns before the picture exists; the result comes later as taken or failed. Qt captures
    // only while the camera is active, so start has to come first.
    void shoot() override { m_capture->capture(); }

private:
    QCamera *m_camera;
    QImageCapture *m_capture;
    QMediaCaptureSession m_session;
};

// The lambdas capture nothing, and each call makes a new object owned by the given parent. A
// missing camera shows differently in the two: the scanner is still made and offers a substitute
// view, while the picture camera is a null pointer.
const CameraParts kParts{
    [](QObject *parent) -> CodeScanner * { return new CameraCodeScanner(parent); },
    [] { return preferredCamera().has_value(); },
    [](QObject *parent) -> PictureCamera * {
        const std::optional<QCameraDevice> device = preferredCamera();
        return device ? new DevicePictureCamera(*device, parent) : nullptr;
    },
};

} // namespace

// C linkage keeps the symbol name plain, so it can be looked up by name when the module is loaded
// at run time. The table is static and stays valid while the module is loaded.
extern "C" Q_DECL_EXPORT const CameraParts *quenzarCameraParts() {
    return &kParts;
}
