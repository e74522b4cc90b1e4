#pragma once

#include <QImage>
#include <QObject>
#include <QStringList>

#include <functional>

class QWidget;

// A camera that reads codes (QR and every other format the decoder knows) from the frames it sees, with its
// torch. The device part is per platform; the duplicate rule is the same everywhere: the codes of a frame are
// not reported again until different codes have been reported in between, so a package held in front of the
// camera is read once.
class CodeScanner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The camera picture as a widget for the page to place; the picture covers it (cropped, not stretched).
    // Made once per scanner and owned by `parent`.
    virtual QWidget *createView(QWidget *parent) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Switches the torch; a camera without one ignores it (torchOn() stays false).
    virtual void setTorch(bool on) = 0;
    virtual bool torchOn() const = 0;
    void toggleTorch() { setTorch(!torchOn()); }
    // False on a device without a camera: the view then only says so, in a text the page places.
    virtual bool hasCamera() const { return true; }

    // Every code found in one picture, in the decoder's order (all formats).
    static QStringList decode(const QImage &image);

Q_SIGNALS:
    // The texts of the codes in one frame (never empty), after the duplicate rule.
    void detected(const QStringList &codes);

protected:
    // Called by the device part with the texts decoded from one frame (possibly none).
    void reportFrame(const QStringList &codes);
    // The view of a scanner without a camera: a text saying so.
    static QWidget *noCameraView(QWidget *parent);

private:
    QStringList m_lastReported;
};

// Makes the scanner of a page: the camera through Qt Multimedia (back camera preferred, torch off; see
// camera_parts.h), or, on a device without a camera, a scanner whose view says so and that never reports; tests
// install a fake.
CodeScanner *createCodeScanner(QObject *parent);
void setCodeScannerFactory(std::function<CodeScanner *(QObject *parent)> factory);
