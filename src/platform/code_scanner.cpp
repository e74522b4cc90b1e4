/*
 * Chooses the scanner a page gets and holds what scanners share: decoding a picture and filtering
 * a frame's codes before detected() is emitted. createCodeScanner() tries an installed factory
 * first, then the camera module, and falls back to a scanner that reads nothing.
 */
#include "platform/code_scanner.h"

#include "platform/camera_parts.h"
#include "platform/extra_parts.h"

#include <QLabel>

QStringList CodeScanner::decode(const QImage &image) {
    // Without the extra parts module the answer is an empty list, the same as for a picture with
    // no codes in it.
    if (image.isNull() || !extraParts())
        return {};
    return extraParts()->decodeCodes(image);
}

void CodeScanner::reportFrame(const QStringList &codes) {
    QStringList present;
    for (const QString &code : codes) {
        if (!code.isEmpty())
            present << code;
    }
    // A frame without codes leaves the last report in place: frames A, nothing, A report A once,
    // while A, B, A give three reports. Whole lists are compared, order included, so "A, B"
    // followed by "B, A" is reported again.
    if (present.isEmpty() || present == m_lastReported)
        return;
    m_lastReported = present;
    Q_EMIT detected(present);
}

QWidget *CodeScanner::noCameraView(QWidget *parent) {
    auto *none = new QLabel(QStringLiteral("No se encontró una cámara en este dispositivo"), parent);
    none->setObjectName(QStringLiteral("scannerSinCamara"));
    none->setAlignment(Qt::AlignCenter);
    none->setWordWrap(true);
    none->setStyleSheet(QStringLiteral("background: black; color: #BDBDBD;"));
    return none;
}

namespace {

// Without the camera's module: a view that says there is no camera, and nothing ever read.
class NoCameraScanner final : public CodeScanner {
public:
    using CodeScanner::CodeScanner;
    QWidget *createView(QWidget *parent) override { return noCameraView(parent); }
    void start() override {}
    void stop() override {}
    bool isRunning() const override { return false; }
    void setTorch(bool) override {}
    bool torchOn() const override { return false; }
    bool hasCamera() const override { return false; }
};

std::function<CodeScanner *(QObject *)> &factory() {
    static std::function<CodeScanner *(QObject *)> f;
    return f;
}

} // namespace

CodeScanner *createCodeScanner(QObject *parent) {
    if (factory())
        return factory()(parent);
    if (const CameraParts *parts = cameraParts())
        return parts->scanner(parent);
    return new NoCameraScanner(parent);
}

// An empty function removes the factory, and the next scanner comes from the camera module again.
void setCodeScannerFactory(std::function<CodeScanner *(QObject *parent)> f) {
    factory() = std::move(f);
}
