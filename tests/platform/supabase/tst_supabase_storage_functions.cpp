// Storage and server functions on the wire, the time limits and the unreachable backend, and the process
// client.
#include "platform/settings.h"
#include "platform/supabase/fake_http_server.h"
#include "platform/supabase/supabase_client.h"
#include "support/await_helpers.h"
#include "support/test_app.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using Operation = std::function<QCoro::Task<void>(SupabaseClient &)>;
// Lets QVariant carry the std::function, which is how QTest stores the "operation" column of
// unreachableBackend_data and hands it back through QFETCH. The macro has to stand at global
// scope, so it and the alias stay outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

namespace {

const QByteArray kJson = "application/json";

// This and the next four coroutines each make one call through a different part of the client and
// drop its result. As Task<void> has no value to inspect, a failure shows only as the exception
// that leaves the co_await. They hold the client by reference, so it must live until the task has
// finished; awaiting the task inside the test ensures that.
QCoro::Task<void> readTable(SupabaseClient &client) {
    co_await client.from("ordenes").select("id");
}

QCoro::Task<void> signIn(SupabaseClient &client) {
    co_await client.auth().signInWithPassword("a@b.cu", "secreta");
}

QCoro::Task<void> upload(SupabaseClient &client) {
    co_await client.storage().from("firmas").upload("a.png", "png", "image/png");
}

QCoro::Task<void> invoke(SupabaseClient &client) {
    co_await client.functions().invoke("send-order-email", QJsonObject{{"email", "a@b.cu"}});
}

QCoro::Task<void> callProcedure(SupabaseClient &client) {
    co_await client.rpc("get_recaudacion_actual");
}

} // namespace

// QTest runs each private slot as a test, with init() before and cleanup() after every one, and
// once per row where a slot has a matching _data slot. Most tests set the server's handler, await
// one client call, then check both the decoded result and the request the server recorded.
class TestSupabaseStorageFunctions : public QObject {
    Q_OBJECT

private:
    // Declared before the client so that implicit destruction also takes the client down first,
    // the same order as in cleanup().
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<SupabaseClient> m_client;

    // Replaces the current client with one aimed at the current server, so m_server must be set or
    // reset before the call. With no server it falls back to a local port where nothing is
    // expected to listen, which gives a refused connection. A functionsTimeoutMs of 0 leaves that
    // limit open, and the deployment settings then decide it.
    void makeClient(int requestTimeoutMs = kEsperaLarga, int functionsTimeoutMs = 0) {
        SupabaseClientOptions options;
        options.persistSession = false;
        options.requestTimeoutMs = requestTimeoutMs;
        options.functionsTimeoutMs = functionsTimeoutMs;
        m_client = std::make_unique<SupabaseClient>(m_server ? m_server->url() : QStringLiteral("http://127.0.0.1:9"),
                                                    QStringLiteral("anon-key"), options);
    }

private Q_SLOTS:
    void init() {
        m_server = std::make_unique<FakeHttpServer>();
        makeClient();
        // Settings are process-wide, so they go back to defaults here; otherwise the 200 ms limit
        // set in functionTimeLimit would leak into later tests.
        setSettings(DeploymentSettings());
    }

    void cleanup() {
        m_client.reset();
        m_server.reset();
    }

    void uploadSendsTheBytesUnderAnEncodedName() {
        m_server->handler = [](const RecordedRequest &) {
            return CannedResponse{
                200, "{\"Id\":\"x\",\"Key\":\"firmas/entregas/orden 1/foto#1.jpg\"}", {{"Content-Type", kJson}}};
        };
        // The explicit length keeps the zero byte: without it the array would end after six bytes,
        // and the test would no longer show that binary content passes unchanged.
        const QByteArray bytes("\x89PNG\r\n\x00\x01", 8);
        const auto key = awaitTask(
            m_client->storage().from("firmas").upload("/entregas//orden 1/foto#1.jpg/", bytes, "image/png", true));
        QVERIFY2(key.ok(), qPrintable(key.errorText()));
        QCOMPARE(*key.value, QStringLiteral("firmas/entregas/orden 1/foto#1.jpg"));
        const RecordedRequest request = m_server->requests.last();
        QCOMPARE(request.method, QByteArray("POST"));
        // Leading, trailing and doubled slashes are dropped, while the single ones stay as
        // separators. Each segment is percent-encoded: the space becomes %20 and # becomes %23,
        // since a bare # would start a fragment and cut the name short.
        QCOMPARE(request.path(), QByteArray("/storage/v1/object/firmas/entregas/orden%201/foto%231.jpg"));
        QCOMPARE(request.header("content-type"), QByteArray("image/png"));
        QCOMPARE(request.header("x-upsert"), QByteArray("true"));
        // With nobody signed in, the anonymous key also serves as the bearer token.
        QCOMPARE(request.header("authorization"), QByteArray("Bearer anon-key"));
        QCOMPARE(request.body, bytes);
    }

    void uploadOfALocalFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("firma.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("firma");
        // Closing flushes the buffered bytes to disk; uploadFile opens the path on its own and
        // could otherwise read an empty file.
        file.close();
        QVERIFY(awaitTask(m_client->storage().from("firmas").uploadFile("f.png", path, "image/png")).ok());
        QCOMPARE(m_server->requests.last().body, QByteArray("firma"));
        QCOMPARE(m_server->requests.last().header("x-upsert"), QByteArray("false"));

        // The unchanged count proves that a missing local file fails before anything is sent, and
        // as a StorageException rather than a network failure.
        const int before = m_server->requests.size();
        const auto missing = awaitTask(m_client->storage().from("firmas").uploadFile("f.png", dir.filePath("no.png")));
        QVERIFY(missing.errorAs<StorageException>());
        QCOMPARE(m_server->requests.size(), before);
    }

    void publicAddressNeedsNoRequest() {
        // Called without awaitTask because the address is built locally from the server URL,
        // bucket and encoded name.
        QCOMPARE(m_client->storage().from("fotos-perfil").getPublicUrl("perfiles/a b#1.png"),
                 m_server->url() + "/storage/v1/object/public/fotos-perfil/perfiles/a%20b%231.png");
        QVERIFY(m_server->requests.isEmpty());
    }

    void removeSendsThePrefixes() {
        m_server->handler = [](const RecordedRequest &) {
            return CannedResponse{200, "[{\"name\":\"a.png\"}]", {{"Content-Type", kJson}}};
        };
        const auto removed = awaitTask(m_client->storage().from("empresas").remove({"a.png", "/dir//b.png"}));
        QVERIFY(removed.ok());
        // Two names are asked for but one comes back: the result reflects what the server lists in
        // its reply, not what was requested.
        QCOMPARE(removed.value->size(), 1);
        const RecordedRequest request = m_server->requests.last();
        QCOMPARE(request.method, QByteArray("DELETE"));
        QCOMPARE(request.path(), QByteArray("/storage/v1/object/empresas"));
        // Names in the body get the same slash clean-up as in an upload path, so "/dir//b.png"
        // becomes "dir/b.png".
        QCOMPARE(QJsonDocument::fromJson(request.body).object(),
                 QJsonObject({{"prefixes", QJsonArray{"a.png", "dir/b.png"}}}));
    }

    // The statusCode in the body takes precedence over the HTTP status: a 400 carrying "409"
    // reports 409. It may be a string or a number, so 403 reads as "403". With an empty body both
    // fields are derived from the HTTP status, giving "413" and "HTTP 413".
    void storageRefusals_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("statusCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("duplicate")
            << 400
            << QByteArray(
                   "{\"statusCode\":\"409\",\"error\":\"Duplicate\",\"message\":\"The resource already exists\"}")
            << "409"
            << "The resource already exists";
        QTest::newRow("missing bucket")
            << 400
            << QByteArray("{\"statusCode\":\"404\",\"error\":\"Bucket not found\",\"message\":\"Bucket not found\"}")
            << "404"
            << "Bucket not found";
        QTest::newRow("numeric status code")
            << 400 << QByteArray("{\"statusCode\":403,\"message\":\"new row violates row-level security policy\"}")
            << "403"
            << "new row violates row-level security policy";
        QTest::newRow("no body") << 413 << QByteArray() << "413"
                                 << "HTTP 413";
    }

    void storageRefusals() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, statusCode);
        QFETCH(QString, message);
        // Captures the fetched locals by reference, which holds because the request is awaited
        // before this function returns.
        m_server->handler = [&](const RecordedRequest &) {
            return CannedResponse{status, body, {{"Content-Type", kJson}}};
        };
        const auto result = awaitTask(m_client->storage().from("firmas").upload("a.png", "x", "image/png"));
        const auto failure = result.errorAs<StorageException>();
        QVERIFY(failure);
        QCOMPARE(failure->statusCode(), statusCode);
        QCOMPARE(failure->message(), message);
        // status() keeps the raw HTTP status, so it can differ from statusCode(), as with 400
        // against "409".
        QCOMPARE(failure->status(), status);
        QVERIFY(failure->registro().contains(message));
    }

    void functionInvokeSendsJsonWithTheKeys() {
        m_server->handler = [](const RecordedRequest &) {
            return CannedResponse{200, "{\"ok\":true}", {{"Content-Type", kJson}}};
        };
        const QJsonObject body{{"email", "a@b.cu"}, {"orden", QJsonObject{{"id", "1"}}}, {"tenant_id", "t"}};
        const auto result = awaitTask(m_client->functions().invoke("send-order-email", body));
        QVERIFY2(result.ok(), qPrintable(result.errorText()));
        QCOMPARE(result.value->data.toObject().value("ok").toBool(), true);
        const RecordedRequest request = m_server->requests.last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path(), QByteArray("/functions/v1/send-order-email"));
        QCOMPARE(request.header("apikey"), QByteArray("anon-key"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer anon-key"));
        QCOMPARE(request.header("content-type"), kJson);
        // Compared as parsed objects, so key order and whitespace in the sent text do not matter.
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), body);
    }

    // Other 2xx answers count as failures too: 201 and 204 must raise the same exception as 400
    // and 500, with the body kept byte for byte, even when empty.
    void functionSucceedsOnlyOn200_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("created") << 201 << QByteArray("{}");
        QTest::newRow("no content") << 204 << QByteArray();
        QTest::newRow("bad request") << 400 << QByteArray("{\"error\":\"email requerido\"}");
        QTest::newRow("server error") << 500 << QByteArray("{\"code\":\"WORKER_ERROR\"}");
    }

    void functionSucceedsOnlyOn200() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server->handler = [&](const RecordedRequest &) {
            return CannedResponse{status, body, {{"Content-Type", kJson}}};
        };
        const auto result = awaitTask(m_client->functions().invoke("send-order-whatsapp", QJsonObject()));
        const auto failure = result.errorAs<FunctionsException>();
        QVERIFY(failure);
        QCOMPARE(failure->status(), status);
        QCOMPARE(failure->body(), body);
        QVERIFY(failure->registro().contains(QString::number(status)));
    }

    void functionTimeLimit() {
        // The last field makes the server accept the request and never answer, so only a time
        // limit can end the call.
        m_server->handler = [](const RecordedRequest &) { return CannedResponse{200, "{}", {}, true}; };
        // From the deployment settings when the options leave it open.
        DeploymentSettings limited;
        // The client already exists from init(), so this passes only if the setting is consulted
        // when the function is invoked, not when the client is built.
        limited.functionsTimeoutMs = 200;
        setSettings(limited);
        const auto result = awaitTask(m_client->functions().invoke("send-order-email", QJsonObject()));
        const auto failure = result.errorAs<NetworkException>();
        QVERIFY2(failure, qPrintable(result.errorText()));
        QVERIFY(failure->timedOut());

        // The option wins over the setting.
        setSettings(DeploymentSettings());
        makeClient(kEsperaLarga, 150);
        const auto again = awaitTask(m_client->functions().invoke("send-order-email", QJsonObject()));
        QVERIFY(again.errorAs<NetworkException>() && again.errorAs<NetworkException>()->timedOut());
    }

    void unreachableBackend_data() {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("table") << Operation(readTable);
        QTest::newRow("procedure") << Operation(callProcedure);
        QTest::newRow("sign-in") << Operation(signIn);
        QTest::newRow("storage") << Operation(upload);
        QTest::newRow("function") << Operation(invoke);
    }

    void unreachableBackend() {
        QFETCH(Operation, operation);
        // Refused: fails at once, not at the time limit.
        m_server.reset();
        // The limits are set to a minute so that a refusal cannot be confused with a timeout;
        // timedOut() must be false.
        makeClient(60000, 60000);
        const auto refused = awaitTask(operation(*m_client));
        const auto failure = refused.errorAs<NetworkException>();
        QVERIFY2(failure, qPrintable(refused.errorText()));
        QVERIFY(!failure->timedOut());
        QVERIFY(failure->registro().toLower().contains("network"));

        // Silent: fails at the time limit.
        m_server = std::make_unique<FakeHttpServer>();
        m_server->handler = [](const RecordedRequest &) { return CannedResponse{200, "{}", {}, true}; };
        // Rebuilt after the new server exists, to pick up its address. Both limits are short
        // because the function row obeys the functions limit and the other rows the request limit.
        makeClient(200, 200);
        const auto silent = awaitTask(operation(*m_client));
        QVERIFY2(silent.errorAs<NetworkException>(), qPrintable(silent.errorText()));
        QVERIFY(silent.errorAs<NetworkException>()->timedOut());
    }

    void processClientIsReplacedByANewInitialize() {
        // Holds only while no earlier test in this process calls initialize(); the other tests use
        // their own m_client instead.
        QVERIFY(!SupabaseClient::isInitialized());
        QPointer<SupabaseClient> first = &SupabaseClient::initialize(m_server->url(), "k1");
        QVERIFY(SupabaseClient::isInitialized());
        QCOMPARE(supabase().anonKey(), QStringLiteral("k1"));
        SupabaseClient::initialize(m_server->url() + "/", "k2");
        // QPointer clears itself when its object is destroyed, so this shows that the second
        // initialize() deleted the first client. References taken from supabase() before such a
        // call are left dangling.
        QVERIFY(!first);
        QCOMPARE(supabase().anonKey(), QStringLiteral("k2"));
        // The second address was given with a trailing slash, which the client strips so that
        // joined paths do not get a double one.
        QCOMPARE(supabase().url(), m_server->url());
        QVERIFY(awaitTask(supabase().from("paises").select().rows()).ok());
        QCOMPARE(m_server->requests.last().header("apikey"), QByteArray("k2"));
    }
};

// Because the Q_OBJECT class is defined in a .cpp file, the generated moc source has to be
// included below, after the class; without it the meta-object code would be missing at link time.
QUENZAR_TEST_MAIN(TestSupabaseStorageFunctions)
#include "tst_supabase_storage_functions.moc"
