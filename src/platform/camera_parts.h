#pragma once

#include <QImage>
#include <qcoro/qcorotask.h>

#include <optional>

class CodeScanner;
class QObject;
class QWidget;

// The parts that use the camera. They need Qt Multimedia, which with the libraries it brings cost the program's
// start about a hundred milliseconds of loading before its first page, so they live in a module of their own
// (quenzar_camera), loaded the first time a page wants a camera.
struct CameraParts {
    // A scanner of the camera (the back one preferred); on a device without a camera, one whose view says so.
    CodeScanner *(*scanner)(QObject *parent);
    bool (*hasCamera)();
    // The camera's window: the picture taken, or none when cancelled; throws ImagePickerError when the camera
    // fails.
    QCoro::Task<std::optional<QImage>> (*takePicture)(QWidget *parent);
};

// The camera parts, the module loaded on the first call; none when it cannot be loaded (logged), as on a device
// without a camera.
const CameraParts *cameraParts();
