// quenzar-test: backend
#include "gateway_http.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpSocket>

// Storage of the local backend: files stay inside their bucket, public reads need no key, writes obey the
// rules of storage.objects; and the gateway outlives clients that leave or send nonsense.
class TestGatewayStorage : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    QString token;
    TestBackend::Company company;

    QString object(const QString &path) const { return backend.url() + "/storage/v1/object/" + path; }
    QList<QPair<QByteArray, QByteArray>> user(const QByteArray &contentType = "image/png") const {
        auto h = callerHeaders(backend.anonKey(), token);
        h << qMakePair(QByteArray("Content-Type"), contentType);
        return h;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        company = backend.createCompany();
        const auto u = backend.createUser(company, "REPARTIDOR");
        token = backend.signIn(u.email, u.password).value("access_token").toString();
        QVERIFY(!token.isEmpty());
    }

    void uploadAndPublicDownload() {
        const QString file = "entrega_" + TestBackend::randomToken() + ".png";
        const QString name = company.id + "/" + file; // files live in their company's folder
        const QByteArray bytes("\x89PNG\r\n\x1a\nfake image bytes", 24);
        GatewayReply r = gatewayRequest("POST", object("fotos-perfil/" + name), user(), bytes);
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(r.object().value("Key").toString(), "fotos-perfil/" + name);
        QVERIFY(!r.object().value("Id").toString().isEmpty());

        // The public address works without any key, with the stored type.
        r = gatewayRequest("GET", object("public/fotos-perfil/" + name), {});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, bytes);
        QCOMPARE(r.headers.value("content-type"), QByteArray("image/png"));

        // A second upload of the same name is refused unless it asks to replace.
        r = gatewayRequest("POST", object("fotos-perfil/" + name), user(), "otro");
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("statusCode").toString(), QStringLiteral("409"));
        auto upsert = user("text/plain");
        upsert << qMakePair(QByteArray("x-upsert"), QByteArray("true"));
        r = gatewayRequest("POST", object("fotos-perfil/" + name), upsert, "otro");
        QCOMPARE(r.status, 200);
        QCOMPARE(gatewayRequest("GET", object("public/fotos-perfil/" + name), {}).body, QByteArray("otro"));

        // Listing and removal.
        r = gatewayRequest("POST", backend.url() + "/storage/v1/object/list/fotos-perfil", user("application/json"),
                           QJsonDocument(QJsonObject{{"prefix", company.id}, {"search", file}}).toJson());
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 1);
        r = gatewayRequest("DELETE", object("fotos-perfil"), user("application/json"),
                           QJsonDocument(QJsonObject{{"prefixes", QJsonArray{name, "no-existe.png"}}}).toJson());
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 1);
        r = gatewayRequest("GET", object("public/fotos-perfil/" + name), {});
        QCOMPARE(r.object().value("statusCode").toString(), QStringLiteral("404"));
    }

    void pathsStayInsideTheBucket_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("parent segment") << QByteArray("fotos-perfil/../../escape.txt");
        QTest::newRow("encoded parent") << QByteArray("fotos-perfil/%2E%2E/%2E%2E/escape.txt");
        QTest::newRow("encoded slash") << QByteArray("fotos-perfil/..%2F..%2Fescape.txt");
        QTest::newRow("dot segment") << QByteArray("fotos-perfil/./escape.txt");
        QTest::newRow("absolute after bucket") << QByteArray("fotos-perfil//tmp/escape.txt");
        QTest::newRow("backslash") << QByteArray("fotos-perfil/..%5C..%5Cescape.txt");
        QTest::newRow("bucket is a parent") << QByteArray("../storage/escape.txt");
        QTest::newRow("bucket is encoded parent") << QByteArray("%2E%2E/escape.txt");
    }

    // Sent on a raw socket: an HTTP client library would clean the dot segments up before sending.
    void pathsStayInsideTheBucket() {
        QFETCH(QByteArray, path);
        const QUrl url(backend.url());
        QTcpSocket s;
        s.connectToHost(url.host(), url.port());
        QVERIFY(s.waitForConnected(3000));
        s.write("POST /storage/v1/object/" + path + " HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toUtf8() +
                "\r\nAuthorization: Bearer " + token.toUtf8() +
                "\r\nContent-Type: text/plain\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx");
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && s.waitForReadyRead(3000))
            answer += s.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 400") || answer.startsWith("HTTP/1.1 404"), answer.constData());
        // Nothing was written anywhere under (or beside) the data folder with that name.
        QDirIterator it(QDir(backend.dataDir()).absoluteFilePath(".."), {"escape.txt"}, QDir::Files,
                        QDirIterator::Subdirectories);
        QVERIFY(!it.hasNext());
    }

    void refusals() {
        GatewayReply r = gatewayRequest("POST", object("no-existe/a.png"), user(), "x");
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("Bucket not found"));
        // Anonymous callers may read public files but not write them.
        auto anon = callerHeaders(backend.anonKey());
        anon << qMakePair(QByteArray("Content-Type"), QByteArray("text/plain"));
        r = gatewayRequest("POST", object("empresas/logo.png"), anon, "x");
        QCOMPARE(r.object().value("statusCode").toString(), QStringLiteral("403"));
        // Over the size limit.
        r = gatewayRequest("POST", object("empresas/grande.bin"), user("application/octet-stream"),
                           QByteArray(50 * 1024 * 1024 + 1, 'x'));
        QCOMPARE(r.status, 413);
        QVERIFY(r.object().value("message").toString().contains("exceeded the maximum allowed size"));
    }

    void clientsThatLeaveDoNotHurt() {
        // A function call held for a while, whose client leaves before the answer.
        backend.setFunctionBehaviour("send-order-email", company.id, 200, 700);
        const QUrl url(backend.url());
        for (int i = 0; i < 5; ++i) {
            QTcpSocket s;
            s.connectToHost(url.host(), url.port());
            QVERIFY(s.waitForConnected(3000));
            const QByteArray body =
                QJsonDocument(QJsonObject{{"tenant_id", company.id}}).toJson(QJsonDocument::Compact);
            s.write("POST /functions/v1/send-order-email HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toUtf8() +
                    "\r\nAuthorization: Bearer " + backend.anonKey().toUtf8() +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\n\r\n" + body);
            QVERIFY(s.waitForBytesWritten(3000));
            QTest::qWait(50);
            s.abort();
        }
        // Half a request, then nothing; and bytes that are not HTTP.
        QTcpSocket half;
        half.connectToHost(url.host(), url.port());
        QVERIFY(half.waitForConnected(3000));
        half.write("GET /rest/v1/ordenes HTTP/1.1\r\nHost: x\r\nContent-Le");
        half.waitForBytesWritten(1000);
        QTcpSocket junk;
        junk.connectToHost(url.host(), url.port());
        QVERIFY(junk.waitForConnected(3000));
        junk.write(QByteArray(4096, '\x01'));
        junk.waitForBytesWritten(1000);
        // The same held call from a client that stays: its answer comes after those of the clients that left.
        auto staying = callerHeaders(backend.anonKey());
        staying.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        const GatewayReply held =
            gatewayRequest("POST", backend.url() + "/functions/v1/send-order-email", staying,
                           QJsonDocument(QJsonObject{{"tenant_id", company.id}}).toJson(QJsonDocument::Compact));
        QCOMPARE(held.status, 200);
        backend.clearFunctionBehaviour("send-order-email", company.id);
        const GatewayReply r = gatewayRequest("GET", backend.url() + "/health", {});
        QCOMPARE(r.status, 200);
        QCOMPARE(gatewayRequest("GET", backend.url() + "/rest/v1/paises?select=id&limit=1",
                                callerHeaders(backend.anonKey(), token))
                     .status,
                 200);
    }
};

QUENZAR_TEST_MAIN(TestGatewayStorage)
#include "tst_gateway_storage.moc"
