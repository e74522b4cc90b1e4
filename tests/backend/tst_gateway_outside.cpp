// quenzar-test: backend
#include "gateway_http.h"
#include "outside_standins.h"
#include "support/pdf_tools.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QImage>
#include <QTest>
#include <QUrl>

// The gateway's stand-ins of the outside services: what the demo and the tests reach instead of the real ones.
class TestGatewayOutside : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    // When initTestCase fails, Qt Test skips the test functions of the class, so a backend that is
    // not there gives one failure with its own problem text.
    void initTestCase() { QVERIFY2(backend.available(), qPrintable(backend.problem())); }

    void qrServiceDrawsTheGivenText() {
        // The text holds ?, &, =, #, a space and a non-ASCII letter. Unless they are
        // percent-encoded, the & would end the data value and the # would cut the query short, and
        // the decoded picture would differ.
        const QString text = QStringLiteral("https://x.example/a?b=1&c=2#frag ñ");
        const GatewayReply reply =
            gatewayRequest("GET",
                           backend.url() + QStringLiteral("/outside/qr/v1/create-qr-code/?size=200x200&data=") +
                               QString::fromLatin1(QUrl::toPercentEncoding(text)),
                           {});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.headers.value("content-type"), QByteArray("image/png"));
        const QImage image = QImage::fromData(reply.body, "PNG");
        QCOMPARE(image.size(), QSize(200, 200));
        QCOMPARE(PdfTools::decodeQr(image), QStringList{text});
        QCOMPARE(
            gatewayRequest("GET", backend.url() + QStringLiteral("/outside/qr/v1/create-qr-code/?size=200x200"), {})
                .status,
            400);
    }

    void tilesNeedTheApplicationsUserAgent() {
        const QString url = backend.url() + QStringLiteral("/outside/tiles/15/9876/14321.png");
        QCOMPARE(gatewayRequest("GET", url, {{"User-Agent", "curl/8"}}).status, 403);
        const GatewayReply reply = gatewayRequest("GET", url, {{"User-Agent", "QuenzarPro/1.0 (com.quenzar.app)"}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(QImage::fromData(reply.body, "PNG").size(), QSize(256, 256));
        // At zoom 3 the columns run from 0 to 7, so 8 is one too many; tile 0/0 lies within the
        // grid at zoom 20, so there the zoom itself is refused. The agent is an accepted one, so
        // that the path decides the status and not the 403 above.
        for (const char *bad : {"/outside/tiles/3/8/0.png", "/outside/tiles/20/0/0.png", "/outside/tiles/a/b/c.png",
                                "/outside/tiles/3/1/1.jpg", "/outside/tiles/3/1.png"})
            QCOMPARE(
                gatewayRequest("GET", backend.url() + QLatin1String(bad), {{"User-Agent", "com.quenzar.app"}}).status,
                404);
    }

    void mapPageEscapesItsQuery() {
        const GatewayReply reply =
            gatewayRequest("GET", backend.url() + QStringLiteral("/outside/maps?q=%3Cscript%3E,1"), {});
        QCOMPARE(reply.status, 200);
        // The escaped form proves that the query reached the page; the next check, that no raw
        // copy of it stands elsewhere.
        QVERIFY(reply.body.contains("&lt;script&gt;,1"));
        QVERIFY(!reply.body.contains("<script>"));
    }

    void pngWriterMakesReadablePictures() {
        QByteArray rgb;
        // Twelve bytes, 0 to 220 in steps of 20, fill 2 by 2 pixels of three channels.
        for (int i = 0; i < 3 * 4; ++i)
            rgb.append(char(i * 20));
        const QImage image = QImage::fromData(OutsideStandins::png(2, 2, 3, rgb), "PNG");
        QCOMPARE(image.size(), QSize(2, 2));
        // Pixel (1, 1) is the fourth, bytes 9 to 11: 180, 200 and 220. The mask leaves the alpha
        // out.
        QCOMPARE(image.pixel(1, 1) & 0xFFFFFF, qRgb(180, 200, 220) & 0xFFFFFF);
    }
};

QUENZAR_TEST_MAIN(TestGatewayOutside)
#include "tst_gateway_outside.moc"
