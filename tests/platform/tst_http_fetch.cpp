#include "platform/http_fetch.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/test_app.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QTemporaryDir>

namespace {

// A fetch that notes its name in `terminadas` when it ends.
QCoro::Task<HttpFetchResult> descargaAnotada(QUrl url, HttpFetchLimits limites, QString nombre,
                                             std::shared_ptr<QStringList> terminadas) {
    HttpFetchResult r = co_await httpGet(url, limites);
    terminadas->append(nombre);
    co_return r;
}

} // namespace

using namespace std::chrono_literals;

// Outside downloads: web addresses only, a time limit, a size cap, the caller's User-Agent.
class TestHttpFetch : public QObject {
    Q_OBJECT

    LocalHttpServer server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.listen()); }

    void answersStatusAndBody() {
        server.setResponse(QStringLiteral("/ok"), {200, "hola"});
        server.setResponse(QStringLiteral("/falla"), {500, "roto"});
        HttpFetchResult r = runTask(httpGet(server.url(QStringLiteral("/ok"))));
        QVERIFY(r.ok());
        QCOMPARE(r.body, QByteArray("hola"));
        r = runTask(httpGet(server.url(QStringLiteral("/falla"))));
        QVERIFY(!r.ok());
        QCOMPARE(r.status, 500);
        QVERIFY(r.error.isEmpty());
        QCOMPARE(r.body, QByteArray("roto"));
    }

    void refusesOtherSchemes_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("ftp") << "ftp://127.0.0.1/x";
        QTest::newRow("data") << "data:text/plain,hola";
        QTest::newRow("no host") << "http:///x";
        QTest::newRow("empty") << "";
    }

    void refusesOtherSchemes() {
        QFETCH(QString, url);
        const HttpFetchResult r = runTask(httpGet(QUrl(url)));
        QVERIFY(!r.ok());
        QCOMPARE(r.status, 0);
        QVERIFY(!r.error.isEmpty());
    }

    void capsTheSize_data() {
        QTest::addColumn<qint64>("declared");
        QTest::newRow("declared length") << qint64(-1);
        QTest::newRow("no length, ends on close") << qint64(-2);
    }

    void capsTheSize() {
        QFETCH(qint64, declared);
        LocalHttpServer::Response big{200, QByteArray(3 * 1024 * 1024, 'x')};
        big.declaredLength = declared;
        server.setResponse(QStringLiteral("/grande"), big);
        HttpFetchLimits limits;
        limits.maxBytes = 1024 * 1024;
        const HttpFetchResult r = runTask(httpGet(server.url(QStringLiteral("/grande")), limits));
        QVERIFY(!r.ok());
        QVERIFY(r.body.isEmpty());
        QVERIFY(!r.error.isEmpty());
    }

    // A short declared length ends the body there; the rest is never read.
    void declaredLengthEndsTheBody() {
        LocalHttpServer::Response lying{200, QByteArray(3 * 1024 * 1024, 'x')};
        lying.declaredLength = 100;
        server.setResponse(QStringLiteral("/miente"), lying);
        HttpFetchLimits limits;
        limits.maxBytes = 1024 * 1024;
        const HttpFetchResult r = runTask(httpGet(server.url(QStringLiteral("/miente")), limits));
        QVERIFY(r.ok());
        QCOMPARE(r.body.size(), 100);
    }

    // A stalled answer ends at the limit the fetch was given: a fetch with the default limit started first, on a
    // stalled answer of its own, is still waiting when it ends. Timers fire in the order of their deadlines, so
    // that order holds however busy the machine; a fetch that went by the default limit would end after it.
    void endsAStalledAnswer() {
        LocalHttpServer::Response stalled{200, "a"};
        stalled.declaredLength = 1000;
        stalled.stall = true;
        server.setResponse(QStringLiteral("/cuelga"), stalled);
        auto aparte = std::make_unique<LocalHttpServer>();
        QVERIFY(aparte->listen());
        aparte->setResponse(QStringLiteral("/cuelga"), stalled);
        auto terminadas = std::make_shared<QStringList>();
        QCoro::Task<HttpFetchResult> porDefecto =
            descargaAnotada(aparte->url(QStringLiteral("/cuelga")), {}, QStringLiteral("por defecto"), terminadas);
        HttpFetchLimits limits;
        limits.timeout = 300ms;
        const HttpFetchResult r = runTask(
            descargaAnotada(server.url(QStringLiteral("/cuelga")), limits, QStringLiteral("la suya"), terminadas));
        QVERIFY(!r.ok());
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(*terminadas, QStringList{QStringLiteral("la suya")});
        // The other fetch ends with its server.
        aparte.reset();
        runTask(std::move(porDefecto));
        QCOMPARE(*terminadas, (QStringList{QStringLiteral("la suya"), QStringLiteral("por defecto")}));
    }

    void sendsTheUserAgent() {
        server.setResponse(QStringLiteral("/ua"), {200, "x"});
        HttpFetchLimits limits;
        limits.userAgent = "QuenzarPro/1.0 (com.quenzar.app)";
        runTask(httpGet(server.url(QStringLiteral("/ua")), limits));
        QCOMPARE(server.received.last().headers.value("user-agent"), QByteArray("QuenzarPro/1.0 (com.quenzar.app)"));
    }
    // A tile met again comes from the disk cache: the answer must still arrive, whole, with no second request
    // (a cached answer can be complete before the wait begins).
    void answersFromTheDiskCache() {
        QTemporaryDir dir;
        QNetworkAccessManager nam;
        auto *disco = new QNetworkDiskCache(&nam);
        disco->setCacheDirectory(dir.path());
        nam.setCache(disco);
        const QByteArray body(40 * 1024, 'x');
        LocalHttpServer::Response cacheable{200, body};
        cacheable.extraHeaders = "Cache-Control: max-age=86400\r\n";
        server.setResponse(QStringLiteral("/tesela"), cacheable);
        HttpFetchLimits limits;
        limits.manager = &nam;
        limits.preferCache = true;
        limits.timeout = std::chrono::milliseconds(kEsperaLarga);
        const qsizetype before = server.requests.size();
        for (int i = 0; i < 3; ++i) {
            const HttpFetchResult r = runTask(httpGet(server.url(QStringLiteral("/tesela")), limits));
            QVERIFY2(r.ok(), qPrintable(QStringLiteral("fetch %1: %2").arg(i).arg(r.describe())));
            QCOMPARE(r.body.size(), body.size());
        }
        QCOMPARE(server.requests.size() - before, 1);
    }
};

QUENZAR_TEST_MAIN(TestHttpFetch)
#include "tst_http_fetch.moc"
