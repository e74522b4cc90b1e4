// The device layers of delivery proof and package scanning: the signature pad, the picture picker's scaling
// and encoding, and the code scanner's decoding and duplicate rule.
#include "platform/code_scanner.h"
#include "platform/documents_folder.h"
#include "platform/image_picker.h"
#include "platform/signature_pad.h"
#include "support/fake_capture.h"
#include "support/pdf_tools.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "widgets/ordenes/etiqueta_paquete.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTransform>
#include <QUuid>

#include <qrencode.h>

namespace {

// Counts the pixels darker than mid-grey, and checks the rest is white.
struct Ink {
    int dark = 0;
    int white = 0;
    int other = 0;
};
// The counts add up to width times height, and a null image leaves them at zero. The order of the
// tests matters: dark is tried first, then exact white, so the blended edge of a line, or a light
// grey such as 0xF5F5F5 (grey level 245), lands in `other` instead of passing for white.
Ink inkOf(const QImage &image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qGray(c.rgb()) < 128)
                ++ink.dark;
            else if (c == QColor(Qt::white))
                ++ink.white;
            else
                ++ink.other;
        }
    }
    return ink;
}

// A QR code of `text` drawn black on white, `module` pixels per module, with a quiet zone.
QImage qrImage(const QString &text, int module = 6) {
    // Version 0 lets the library pick the smallest symbol that holds the text, and the last
    // argument keeps upper and lower case apart. The UTF-8 temporary lives until the end of this
    // statement, long enough for the call. A text that cannot be encoded gives null, and the
    // caller gets a null image.
    QRcode *code = QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int quiet = 4;
    // The quiet zone is on both sides: a symbol 29 modules wide at 6 px per module gives (29 + 8)
    // * 6 = 222 px.
    const int size = (code->width + 2 * quiet) * module;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of each byte says whether the module is black; the other bits
            // describe its role in the symbol and must be masked off.
            if (code->data[y * code->width + x] & 1)
                p.fillRect((x + quiet) * module, (y + quiet) * module, module, module, Qt::black);
        }
    }
    QRcode_free(code);
    return image;
}

} // namespace

// QtTest runs initTestCase first, then each test once for each row of its _data slot where it has
// one. The temporary folder is a member so that it outlasts every test, and it is removed with
// this object.
class TestCaptureLayers : public QObject {
    Q_OBJECT

    QTemporaryDir documents;

private Q_SLOTS:
    void initTestCase() { setDocumentsFolderOverride(documents.path()); }

    // ---- Signature pad --------------------------------------------------------------------------------------

    void padDrawsWhatThePointerTracesAndExportsBlackOnWhite() {
        SignaturePadController controller(nullptr, 2.0, Qt::black, Qt::white);
        // The pad is given a light grey of its own while the controller exports on white, so an
        // export that took the pad's colour would show up in the counts below.
        SignaturePad pad(&controller, nullptr, QColor(0xF5, 0xF5, 0xF5));
        pad.resize(360, 200);
        pad.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pad, kEsperaLarga));
        QVERIFY(controller.isEmpty());
        QVERIFY(controller.toPng().isEmpty()); // an empty pad exports nothing

        QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(40, 100));
        // The path zigzags: x = 50 gives y = 90, x = 70 gives 110 and x = 80 drops to 80. At x =
        // 300 it is back at y = 100, exactly where the button is released.
        for (int x = 50; x <= 300; x += 10)
            QTest::mouseMove(&pad, QPoint(x, 100 + (x % 40) - 20));
        QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(300, 100));
        QVERIFY(!controller.isEmpty());
        // One press and release is one stroke, however many moves lie between them.
        QCOMPARE(controller.strokes().size(), 1);

        const QImage png = QImage::fromData(controller.toPng(), "PNG");
        QCOMPARE(png.size(), QSize(360, 200));
        const Ink ink = inkOf(png);
        QVERIFY2(ink.dark > 250, qPrintable(QString::number(ink.dark))); // a line about 260 px long, 2 px wide
        // At least nine tenths of the picture, 64800 of 72000 pixels, must be pure white; a grey
        // background would be counted in `other`.
        QVERIFY(ink.white > 360 * 200 * 9 / 10);                         // on white, not on the pad's grey
        QCOMPARE(png.pixelColor(5, 5), QColor(Qt::white));

        controller.clear();
        QVERIFY(controller.isEmpty());
        QVERIFY(controller.toPng().isEmpty());
    }

    // A click has no move between press and release, so the stroke has no length; it must still
    // leave a mark in the exported picture.
    void aTapLeavesADot() {
        SignaturePadController controller;
        SignaturePad pad(&controller);
        pad.resize(200, 200);
        pad.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pad, kEsperaLarga));
        QTest::mouseClick(&pad, Qt::LeftButton, {}, QPoint(100, 100));
        const Ink ink = inkOf(QImage::fromData(controller.toPng(), "PNG"));
        QVERIFY(ink.dark >= 1);
    }

    // ---- Picture picker -------------------------------------------------------------------------------------

    void pickedPictureIsScaledAndEncoded_data() {
        QTest::addColumn<QSize>("taken");
        QTest::addColumn<QSize>("stored");
        // The longer side is brought to 1024 and the other follows, cut to a whole pixel: 2000 *
        // 1024 / 3000 = 682.67 becomes 682. In the portrait row 1500 * 1024 / 4000 is exactly 384.
        QTest::newRow("landscape, too wide") << QSize(3000, 2000) << QSize(1024, 682);
        QTest::newRow("portrait, too tall") << QSize(1500, 4000) << QSize(384, 1024);
        QTest::newRow("small stays small") << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("exactly the limit") << QSize(1024, 1024) << QSize(1024, 1024);
    }
    void pickedPictureIsScaledAndEncoded() {
        QFETCH(QSize, taken);
        QFETCH(QSize, stored);
        FakeImagePicker *picker = FakeImagePicker::install();
        QImage picture(taken, QImage::Format_RGB32);
        QPainter p(&picture);
        p.fillRect(picture.rect(), QColor(0x30, 0x80, 0xC0));
        p.fillRect(QRect(QPoint(0, 0), taken / 2), QColor(0xF0, 0xA0, 0x20));
        // The painter lets go of the picture before the image's data is shared with the picker.
        p.end();
        picker->picture = picture;

        const std::optional<QString> path =
            runTask(imagePicker().pickImage(nullptr, ImageSource::Camera, {1024, 1024, 80}));
        QVERIFY(path);
        QVERIFY(path->startsWith(ImagePicker::folder() + "/"));
        QImageReader reader(*path);
        // The reader takes the format and the size from the file's content, so this checks what
        // was written, not just the file's name.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), stored);

        // Quality 80 exactly: the file is what the encoder makes of the scaled picture at 80.
        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QByteArray at80;
        QBuffer buffer(&at80);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(ImagePicker::fitWithin(picture, 1024, 1024).save(&buffer, "JPEG", 80));
        QCOMPARE(bytes, at80);
        QByteArray at100;
        QBuffer buffer100(&at100);
        buffer100.open(QIODevice::WriteOnly);
        ImagePicker::fitWithin(picture, 1024, 1024).save(&buffer100, "JPEG", 100);
        // Shows that the quality changes the bytes: were it ignored, the files at 80 and at 100
        // would be equal and the comparison above would prove nothing.
        QVERIFY(bytes.size() < at100.size());
    }

    // JPEG has no alpha channel, and Qt::transparent is black with zero alpha, so merely dropping
    // the alpha would give a black picture. The limit of 245 instead of 255 leaves room for the
    // encoder's loss.
    void transparentPictureGoesOnWhite() {
        FakeImagePicker *picker = FakeImagePicker::install();
        QImage picture(100, 100, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        picker->picture = picture;
        const auto path = runTask(imagePicker().pickImage(nullptr, ImageSource::Camera, {1024, 1024, 80}));
        QVERIFY(path);
        QVERIFY(qGray(QImage(*path).pixel(50, 50)) > 245);
    }

    // The two ways of getting no picture stay apart: cancelling returns an empty optional, while a
    // failure is thrown through runTask as ImagePickerError with its UTF-8 message intact. The
    // cancel flag is cleared first so that the second pick tests the failure alone.
    void cancelAndFailure() {
        FakeImagePicker *picker = FakeImagePicker::install();
        picker->cancel = true;
        QVERIFY(!runTask(imagePicker().pickImage(nullptr, ImageSource::Camera, {})));
        picker->cancel = false;
        picker->failure = "la cámara está ocupada";
        try {
            runTask(imagePicker().pickImage(nullptr, ImageSource::Camera, {}));
            QFAIL("a failing camera must fail the pick");
        } catch (const ImagePickerError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("la cámara está ocupada"));
        }
        QCOMPARE(picker->captures, 2);
    }

    // ---- Code scanner ---------------------------------------------------------------------------------------

    void decodesQrCodes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("module");
        QTest::newRow("order id") << "3f2a8c1e-5b7d-4e9a-9c2b-1d4e6f8a0b3c" << 6;
        QTest::newRow("small modules") << "3f2a8c1e-5b7d-4e9a-9c2b-1d4e6f8a0b3c" << 2;
        QTest::newRow("accents") << "Entrega en Güira de Melena" << 4;
    }
    void decodesQrCodes() {
        QFETCH(QString, text);
        QFETCH(int, module);
        // Comparing with a list of one also checks that the code is neither missed nor returned
        // twice.
        QCOMPARE(CodeScanner::decode(qrImage(text, module)), QStringList{text});
        // As a camera sees it: smaller, off-centre, on a grey table.
        QImage scene(900, 700, QImage::Format_RGB32);
        scene.fill(QColor(0x80, 0x80, 0x80));
        QPainter p(&scene);
        p.drawImage(QPoint(300, 150), qrImage(text, module));
        p.end();
        QCOMPARE(CodeScanner::decode(scene), QStringList{text});
    }

    // The labels the company prints are what couriers scan: the label as printed (the PDF drawn at printer and
    // screen resolutions) and as a phone sees it (turned and small on a grey table) must give back the order id.
    void decodesTheCompanysPackageLabel_data() {
        QTest::addColumn<QString>("view");
        QTest::newRow("PDF at 150 dpi") << "pdf150";
        QTest::newRow("PDF at 96 dpi") << "pdf96";
        QTest::newRow("label turned on a table") << "table";
    }
    void decodesTheCompanysPackageLabel() {
        QFETCH(QString, view);
        const QString missing = PdfTools::missingTools();
        // Without the PDF tools the test fails instead of being skipped, and it does so for the
        // table row too, which draws no PDF.
        QVERIFY2(missing.isEmpty(), qPrintable("missing tools: " + missing));
        Orden orden;
        // A new id on each run, in the 36-character form without braces, which is the exact text
        // the label's code must give back.
        orden.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        orden.numeroOrden = "1042";
        orden.receptor = "María Pérez";
        orden.direccionDestino = "Calle 23 #456, Vedado";
        QImage picture;
        if (view.startsWith("pdf")) {
            // The digits after "pdf" are the resolution: "pdf150" is rendered at 150 dpi.
            picture = PdfTools::render(EtiquetaPaquete::pdfDeOrden(orden), view.mid(3).toInt());
        } else {
            const QImage label = EtiquetaPaquete::imagenDeOrden(orden, 120).transformed(QTransform().rotate(90));
            // The label is drawn at (250, 120) on a table 400 px wider and 300 px taller, which
            // leaves grey on all sides: 150 px to the right and 180 px below.
            picture = QImage(label.width() + 400, label.height() + 300, QImage::Format_RGB32);
            picture.fill(QColor(0x80, 0x80, 0x80));
            QPainter p(&picture);
            p.drawImage(QPoint(250, 120), label);
        }
        QVERIFY(!picture.isNull());
        QCOMPARE(CodeScanner::decode(picture), QStringList{orden.id});
    }

    // A null image is accepted like a blank one and gives an empty list.
    void blankPictureHasNoCode() {
        QImage blank(300, 300, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QVERIFY(CodeScanner::decode(blank).isEmpty());
        QVERIFY(CodeScanner::decode(QImage()).isEmpty());
    }

    // The scanner compares each reading with the last one it reported. A, A, no code, A gives one
    // signal; B and then A give two more, three in all.
    void aCodeIsNotReportedAgainUntilAnotherWas() {
        FakeCodeScanner scanner;
        QSignalSpy spy(&scanner, &CodeScanner::detected);
        scanner.push("A");
        scanner.push("A");           // the same package still in view
        scanner.push(QStringList{}); // a frame without a code does not end the run of A
        scanner.push("A");
        QCOMPARE(spy.size(), 1);
        scanner.push("B");
        scanner.push("A"); // A again after B: a new reading
        // Empty texts are no reading: the count stays at 3.
        scanner.push(QStringList{"", ""});
        QCOMPARE(spy.size(), 3);
        // Each signal carries a list of texts as its first argument, hence the two at() calls
        // before the conversion.
        QCOMPARE(spy.at(0).at(0).toStringList(), QStringList{"A"});
        QCOMPARE(spy.at(1).at(0).toStringList(), QStringList{"B"});
        QCOMPARE(spy.at(2).at(0).toStringList(), QStringList{"A"});
    }

    // The second call must switch the torch off again, so toggling has to start from the current
    // state.
    void torchToggles() {
        FakeCodeScanner scanner;
        QVERIFY(!scanner.torchOn());
        scanner.toggleTorch();
        QVERIFY(scanner.torchOn());
        scanner.toggleTorch();
        QVERIFY(!scanner.torchOn());
    }
};

QUENZAR_TEST_MAIN(TestCaptureLayers)
#include "tst_capture_layers.moc"
