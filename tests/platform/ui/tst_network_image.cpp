/*
 * Runs picture loads to their end against a local server and checks the pixmap or the error text
 * that comes back. The server is shared by all the tests and must be listening first, because the
 * addresses are built from it. A test sets the response for a path before it loads that path.
 */
#include "platform/ui/network_image.h"
#include "support/local_http_server.h"
#include "support/pictures.h"
#include "support/run_task.h"
#include "support/test_app.h"

// Pictures from outside addresses: decoded, cached, and never read past the size cap.
class TestNetworkImage : public QObject {
    Q_OBJECT

    LocalHttpServer server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.listen()); }

    void loadsAndReportsProgress() {
        const QByteArray png = Pictures::png(Qt::red, {30, 20});
        server.setResponse(QStringLiteral("/a.png"), {200, png});
        QList<QPair<qint64, qint64>> pasos;
        const NetworkImage image =
            runTask(NetworkImage::load(server.url(QStringLiteral("/a.png")), [&](qint64 leidos, qint64 total) {
                pasos.append({leidos, total});
            }));
        QVERIFY2(image.ok(), qPrintable(image.error));
        QCOMPARE(image.pixmap.size(), QSize(30, 20));
        QVERIFY(!pasos.isEmpty());
        // The last report must have the bytes read equal to the total, both being the size of the
        // PNG sent.
        QCOMPARE(pasos.last(), qMakePair(qint64(png.size()), qint64(png.size())));
        QVERIFY(!NetworkImage::cached(server.url(QStringLiteral("/a.png"))).isNull());
    }

    // A body past the cap is cut as it is read, even when no length was announced and the sender never stops:
    // the answer is "too large", not a time-out.
    void capCountsTheBytesRead_data() {
        QTest::addColumn<qint64>("declarado");
        QTest::newRow("no length, connection kept open") << qint64(-2);
        QTest::newRow("length announced") << qint64(-1);
    }

    void capCountsTheBytesRead() {
        QFETCH(qint64, declarado);
        // 21 MiB, or 22,020,096 bytes, of plain "x". This is no picture either, so getting the
        // size error shows that the cap acts before any decoding.
        LocalHttpServer::Response enorme{200, QByteArray(21 * 1024 * 1024, 'x')};
        enorme.declaredLength = declarado;
        enorme.stall = true;
        server.setResponse(QStringLiteral("/enorme.png"), enorme);
        const NetworkImage image = runTask(NetworkImage::load(server.url(QStringLiteral("/enorme.png"))));
        QVERIFY(!image.ok());
        QVERIFY2(image.error.startsWith(QStringLiteral("respuesta de más de")), qPrintable(image.error));
    }

    void refusesWhatIsNotAPicture_data() {
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a picture") << "/texto"
                                       << "la respuesta no es una imagen";
        // No response is set for this path, so the server answers 404.
        QTest::newRow("missing") << "/nada"
                                 << "HTTP 404";
        // An address that is not a web one has to be refused as such, with the address in the
        // message.
        QTest::newRow("file address") << "file:///etc/hostname"
                                      << "dirección no válida: file:///etc/hostname";
    }

    void refusesWhatIsNotAPicture() {
        QFETCH(QString, direccion);
        QFETCH(QString, error);
        server.setResponse(QStringLiteral("/texto"), {200, "hola"});
        // A leading slash marks a path on the local server; anything else is taken as a complete
        // address.
        const QUrl url = direccion.startsWith('/') ? server.url(direccion) : QUrl(direccion);
        const NetworkImage image = runTask(NetworkImage::load(url));
        QVERIFY(!image.ok());
        QCOMPARE(image.error, error);
    }
};

QUENZAR_TEST_MAIN(TestNetworkImage)
#include "tst_network_image.moc"
