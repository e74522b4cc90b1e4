#pragma once

#include "platform/camera_window.h"
#include "platform/code_scanner.h"
#include "platform/file_picker.h"
#include "platform/image_picker.h"

#include <QImage>
#include <QPointer>
#include <QStringList>

// Holds a capture open until the test releases it (the camera shown while the test does something else).
class CaptureGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void released();
};

// A camera whose live picture and shot are a picture the test chose; `failure` makes the shot fail with it.
class FakePictureCamera final : public PictureCamera {
    Q_OBJECT
public:
    FakePictureCamera(const QImage &picture, QObject *parent = nullptr)
        : PictureCamera(parent)
        , m_picture(picture) {}

    QString failure;

    QWidget *createView(QWidget *parent) override;
    void start() override {}
    void shoot() override;

private:
    QImage m_picture;
};

// A picker that hands out a picture the test chose (through the real scaling and encoding of pickImage).
class FakeImagePicker final : public ImagePicker {
public:
    // Set: a picture from the camera goes through the program's camera window over a FakePictureCamera of
    // `picture`, as on a device with a camera (the window's "Cancelar" answers none); the fields below apply to
    // the other pictures.
    bool cameraWindow = false;
    CaptureGate *hold = nullptr; // set: each capture waits for its `released`
    QImage picture;              // what the "camera" delivers; a null image with `cancel` false is a failure
    bool cancel = false;         // the courier closes the camera
    QString failure;             // non-empty: the camera fails with this text
    int captures = 0;            // how many times the camera was opened
    QList<ImageSource> sources;

    QStringList galleryFiles; // what the next gallery pick of several pictures answers (empty: cancelled)
    int galleryPicks = 0;

    QCoro::Task<std::optional<QImage>> capture(QWidget *parent, ImageSource source) override;
    QCoro::Task<QStringList> pickGalleryFiles(QWidget *parent) override;

    // Installs a new fake as the process picker and returns it (owned by the process picker).
    static FakeImagePicker *install();
};

// A file picker that hands out the file the test chose.
class FakeFilePicker final : public FilePicker {
public:
    std::optional<PickedFile> file; // none: the user cancels
    QString failure;                // non-empty: reading fails with this text
    int picks = 0;

    QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent) override;
    static FakeFilePicker *install();
};

// A scanner whose frames the test pushes. install() makes every page's scanner one of these.
class FakeCodeScanner final : public CodeScanner {
    Q_OBJECT
public:
    explicit FakeCodeScanner(QObject *parent = nullptr)
        : CodeScanner(parent) {}

    QWidget *createView(QWidget *parent) override;
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    void setTorch(bool on) override { m_torch = on; }
    bool torchOn() const override { return m_torch; }
    bool hasCamera() const override { return !withoutCamera; }

    // One camera frame in which these codes were decoded.
    void push(const QStringList &codes) { reportFrame(codes); }
    void push(const QString &code) { reportFrame(QStringList{code}); }

    // Makes createCodeScanner answer fakes; `last` is the newest one made.
    static void install();
    static void uninstall();
    static inline QPointer<FakeCodeScanner> last;
    // Scanners made from now on stand for a device without a camera: their view is the message the real one
    // shows.
    static inline bool withoutCamera = false;

private:
    bool m_running = false;
    bool m_torch = false;
};
