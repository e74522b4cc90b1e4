#include "platform/code_scanner.h"

#include "platform/log.h"

#include <QCamera>
#include <QElapsedTimer>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <ZXing/ReadBarcode.h>

Q_LOGGING_CATEGORY(lcScanner, "quenzar.scanner")

QStringList CodeScanner::decode(const QImage &image) {
    if (image.isNull())
        return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Any);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    QStringList texts;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts << QString::fromStdString(result.text());
    }
    return texts;
}

void CodeScanner::reportFrame(const QStringList &codes) {
    QStringList present;
    for (const QString &code : codes) {
        if (!code.isEmpty())
            present << code;
    }
    if (present.isEmpty() || present == m_lastReported)
        return;
    m_lastReported = present;
    Q_EMIT detected(present);
}

namespace {

constexpr int kDecodeIntervalMs = 150; // a phone's camera gives ~30 frames a second; a few are enough

class CameraCodeScanner final : public CodeScanner {
public:
    explicit CameraCodeScanner(QObject *parent)
        : CodeScanner(parent) {
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (cameras.isEmpty())
            return;
        QCameraDevice chosen = QMediaDevices::defaultVideoInput();
        for (const QCameraDevice &camera : cameras) {
            if (camera.position() == QCameraDevice::BackFace)
                chosen = camera;
        }
        m_camera = new QCamera(chosen, this);
        m_session.setCamera(m_camera);
        connect(m_camera, &QCamera::errorOccurred, this, [](QCamera::Error, const QString &text) {
            Log::error(lcScanner(), QStringLiteral("Error de la cámara: %1").arg(text));
        });
    }

    QWidget *createView(QWidget *parent) override {
        if (!m_camera) {
            auto *none = new QLabel(QStringLiteral("No se encontró una cámara en este dispositivo"), parent);
            none->setObjectName(QStringLiteral("scannerSinCamara"));
            none->setAlignment(Qt::AlignCenter);
            none->setWordWrap(true);
            none->setStyleSheet(QStringLiteral("background: black; color: #BDBDBD;"));
            return none;
        }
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

std::function<CodeScanner *(QObject *)> &factory() {
    static std::function<CodeScanner *(QObject *)> f;
    return f;
}

} // namespace

CodeScanner *createCodeScanner(QObject *parent) {
    if (factory())
        return factory()(parent);
    return new CameraCodeScanner(parent);
}

void setCodeScannerFactory(std::function<CodeScanner *(QObject *parent)> f) {
    factory() = std::move(f);
}
