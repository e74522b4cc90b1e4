/*
 * Answers camera, gallery, file and scanner requests from values the test set beforehand. The
 * pickers are coroutines that count the request first, then fail, cancel or deliver according to
 * their fields. Each install() puts its fake behind the platform's setter, so the program reaches
 * it by its usual route.
 */
#include "support/fake_capture.h"

#include <QLabel>

#include <qcoro/qcorosignal.h>

QWidget *FakePictureCamera::createView(QWidget *parent) {
    auto *view = new QLabel(parent);
    view->setObjectName(QStringLiteral("fakePictureView"));
    view->setAlignment(Qt::AlignCenter);
    view->setStyleSheet(QStringLiteral("background: #1B2229;"));
    // Keeps the proportions inside a 320 by 320 box: a 640 by 480 picture is shown at 320 by 240.
    view->setPixmap(QPixmap::fromImage(m_picture.scaled(320, 320, Qt::KeepAspectRatio)));
    view->setMinimumSize(1, 1);
    // Ignored lets the layout size the view freely, whatever size hint the pixmap gives.
    view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return view;
}

void FakePictureCamera::shoot() {
    if (failure.isEmpty())
        Q_EMIT taken(m_picture);
    else
        Q_EMIT failed(failure);
}

QCoro::Task<std::optional<QImage>> FakeImagePicker::capture(QWidget *parent, ImageSource source) {
    ++captures;
    sources << source;
    // Returns before `hold`, `failure` and `cancel` are looked at, but after the request was
    // counted.
    if (cameraWindow && source == ImageSource::Camera)
        co_return co_await takePictureWith(parent, new FakePictureCamera(picture));
    // `failure` and `cancel` are read only after the release, so a test can still set them while
    // the capture waits.
    if (hold)
        co_await qCoro(hold, &CaptureGate::released);
    if (!failure.isEmpty())
        throw ImagePickerError(failure.toStdString());
    if (cancel)
        co_return std::nullopt;
    co_return std::optional<QImage>(picture);
}

QCoro::Task<QStringList> FakeImagePicker::pickGalleryFiles(QWidget *) {
    ++galleryPicks;
    if (!failure.isEmpty())
        throw ImagePickerError(failure.toStdString());
    co_return QStringList(galleryFiles);
}

FakeImagePicker *FakeImagePicker::install() {
    auto picker = std::make_unique<FakeImagePicker>();
    FakeImagePicker *raw = picker.get();
    setImagePicker(std::move(picker));
    return raw;
}

QCoro::Task<std::optional<PickedFile>> FakeFilePicker::pickFile(QWidget *) {
    ++picks;
    if (!failure.isEmpty())
        throw FilePickerError(failure.toStdString());
    co_return file;
}

FakeFilePicker *FakeFilePicker::install() {
    auto picker = std::make_unique<FakeFilePicker>();
    FakeFilePicker *raw = picker.get();
    setFilePicker(std::move(picker));
    return raw;
}

QWidget *FakeCodeScanner::createView(QWidget *parent) {
    if (withoutCamera)
        return noCameraView(parent);
    auto *view = new QLabel(parent);
    view->setObjectName(QStringLiteral("fakeCameraView"));
    // A picture that looks like a dim room, so screenshots show the overlay over something.
    view->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #4E5D6C, "
                                       "stop:1 #1B2229);"));
    return view;
}

void FakeCodeScanner::install() {
    setCodeScannerFactory([](QObject *parent) -> CodeScanner * {
        auto *scanner = new FakeCodeScanner(parent);
        // A QPointer, so it turns null once the scanner is destroyed; each new scanner replaces
        // it.
        last = scanner;
        return scanner;
    });
}

void FakeCodeScanner::uninstall() {
    // Clears the factory only: `last` and `withoutCamera` keep their values for whatever runs
    // next.
    setCodeScannerFactory({});
}
