#pragma once

class CodeScanner;
class PictureCamera;
class QObject;

// The parts that use the camera. They need Qt Multimedia, which with the libraries it brings cost the program's
// start about a hundred milliseconds of loading before its first page, so they live in a module of their own
// (quenzar_camera), loaded the first time a page wants a camera.
struct CameraParts {
    // A scanner of the camera (the back one preferred); on a device without a camera, one whose view says so.
    CodeScanner *(*scanner)(QObject *parent);
    bool (*hasCamera)();
    // The camera (the back one preferred) as the camera window's picture source (platform/camera_window.h); none
    // without a camera.
    PictureCamera *(*pictureCamera)(QObject *parent);
};

// The camera parts, the module loaded on the first call; none when it cannot be loaded (logged), as on a device
// without a camera.
const CameraParts *cameraParts();
