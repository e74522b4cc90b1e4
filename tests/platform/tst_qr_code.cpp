/*
 * Encodes texts as QR codes, renders them both as an image and through a painter, and compares
 * what a decoder reads with the original; text that cannot be encoded must give no code.
 */
#include "platform/qr_code.h"
#include "support/pdf_tools.h"
#include "support/test_app.h"

#include <QPainter>

// QR codes read back by a scanner exactly as they were written.
class TestQrCode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("order id") << "3f2b8c1e-9a4d-4e2f-8b6a-1c2d3e4f5a6b";
        QTest::newRow("address with & and #") << "https://x.example/?a=1&b=2#c";
        QTest::newRow("accents") << "Camagüey, Ciego de Ávila ñ";
        QTest::newRow("long") << QString(600, QLatin1Char('q'));
    }

    void roundTrip() {
        QFETCH(QString, text);
        const auto code = QrCode::encode(text);
        QVERIFY(code);
        QCOMPARE(PdfTools::decodeQr(code->toImage(600, Qt::black, Qt::white, 4)), QStringList{text});
        // Drawn by a painter at another size, too.
        QImage drawn(333, 333, QImage::Format_RGB32);
        QPainter painter(&drawn);
        code->paint(painter, QRectF(0, 0, 333, 333), QColor(0x37, 0x47, 0x4F), Qt::white, 4);
        // Ends the painting before the image is handed to the decoder.
        painter.end();
        // The 600-character text is drawn here but read back only from the larger image: its many
        // modules would be very small in 333 pixels.
        if (text.size() < 100)
            QCOMPARE(PdfTools::decodeQr(drawn), QStringList{text});
    }

    void nothingToEncode() {
        QVERIFY(!QrCode::encode(QString()));
        // The largest QR code holds 7089 digits, and fewer characters of other kinds, so 8000
        // never fit.
        QVERIFY(!QrCode::encode(QString(8000, QLatin1Char('x'))));
    }
};

QUENZAR_TEST_MAIN(TestQrCode)
#include "tst_qr_code.moc"
