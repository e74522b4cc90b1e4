#include "platform/camera_parts.h"
#include "platform/code_scanner.h"
#include "support/mapped_libraries.h"
#include "support/test_app.h"

#include <QWidget>

#include <memory>

// The camera's parts come from a module of their own, loaded once a camera is wanted.
class TestCameraParts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Multimedia and the libraries it brings cost the start its loading: nothing before a camera is wanted
    // loads it.
    void multimediaLoadsOnlyWithTheCamera() {
#ifdef QUENZAR_CAMERA_BUILT_IN
        QSKIP("the static library holds the camera's parts itself");
#endif
        const std::optional<bool> before = libraryMapped("libQt6Multimedia");
        if (!before)
            QSKIP("no /proc/self/maps here");
        QVERIFY2(!*before, "Qt Multimedia was loaded before any camera was wanted");
        QVERIFY(cameraParts());
        QVERIFY(*libraryMapped("libQt6Multimedia"));
        QCOMPARE(cameraParts(), cameraParts());
    }

    // The real scanner, made through the module: on a machine without a camera its view says so and it never
    // runs.
    void scannerWithoutACameraSaysSo() {
        std::unique_ptr<CodeScanner> scanner(createCodeScanner(nullptr));
        QVERIFY(scanner);
        if (scanner->hasCamera())
            QSKIP("this machine has a camera");
        QWidget host;
        const QWidget *view = scanner->createView(&host);
        QVERIFY(view);
        QCOMPARE(view->objectName(), QStringLiteral("scannerSinCamara"));
        scanner->start();
        QVERIFY(!scanner->isRunning());
        scanner->setTorch(true);
        QVERIFY(!scanner->torchOn());
        QVERIFY(!cameraParts()->hasCamera());
    }
};

QUENZAR_TEST_MAIN(TestCameraParts)
#include "tst_camera_parts.moc"
