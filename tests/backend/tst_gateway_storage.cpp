// quenzar-test: backend
#include "gateway_http.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpSocket>
#include <QUuid>

// Storage of the local backend: files stay inside their bucket, public reads need no key, writes obey the
// rules of storage.objects; and the gateway outlives clients that leave or send nonsense. The plain storage
// checks use the company's pictures ("empresas"), which its administrator stores under any name of its folder;
// who stores which proof or photo is tst_archivos_por_rol's.
class TestGatewayStorage : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // The access token of the administrator created in initTestCase(). The tests read it and never
    // change it; those that need another caller sign one in and pass that token to callerHeaders()
    // themselves, since user() is tied to this one.
    QString token;
    TestBackend::Company company;

    // The path is appended as it stands, with no encoding, and may begin with "public/" or
    // "authenticated/" to reach the read addresses instead of the plain one. For example
    // "public/empresas/a.png" becomes <url>/storage/v1/object/public/empresas/a.png.
    QString object(const QString &path) const { return backend.url() + "/storage/v1/object/" + path; }
    // Headers of the signed-in administrator plus a content type. The list is returned by value,
    // so a test can append "x-upsert" to its copy without turning later uploads into replacements.
    // The default type is the one uploadAndPublicDownload() expects back from the public address.
    QList<QPair<QByteArray, QByteArray>> user(const QByteArray &contentType = "image/png") const {
        auto h = callerHeaders(backend.anonKey(), token);
        h << qMakePair(QByteArray("Content-Type"), contentType);
        return h;
    }

private Q_SLOTS:
    void initTestCase() {
        // When a check fails here Qt Test runs none of the test functions, so a backend that
        // cannot start is reported once, with its own problem text, and not as a failure of each
        // test.
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        company = backend.createCompany();
        const auto u = backend.createUser(company, "ADMINISTRADOR");
        token = backend.signIn(u.email, u.password).value("access_token").toString();
        // An empty token would let the setup pass and show up later as refused uploads, far from
        // the cause.
        QVERIFY(!token.isEmpty());
    }

    void uploadAndPublicDownload() {
        // The random part keeps the name free: the first upload is sent without "x-upsert", so a
        // name left in the bucket by an earlier run would be refused as a duplicate.
        const QString file = "imagen_" + TestBackend::randomToken() + ".png";
        const QString name = company.id + "/" + file; // files live in their company's folder
        // The length is given because the array should end before the literal's closing zero byte:
        // 8 bytes of PNG signature and 16 of text make 24. The signature holds CR, LF and a byte
        // above 127, so the later comparison also shows that the bytes come back unaltered.
        const QByteArray bytes("\x89PNG\r\n\x1a\nfake image bytes", 24);
        GatewayReply r = gatewayRequest("POST", object("empresas/" + name), user(), bytes);
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(r.object().value("Key").toString(), "empresas/" + name);
        QVERIFY(!r.object().value("Id").toString().isEmpty());

        // The public address works without any key, with the stored type.
        r = gatewayRequest("GET", object("public/empresas/" + name), {});
        // The empty header list is the point of this request: neither the apikey nor a bearer
        // token is sent.
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, bytes);
        QCOMPARE(r.headers.value("content-type"), QByteArray("image/png"));

        // A second upload of the same name is refused unless it asks to replace.
        r = gatewayRequest("POST", object("empresas/" + name), user(), "otro");
        // A storage refusal carries two codes: the HTTP status is 400, while the precise reason is
        // the text "409" in the body's "statusCode". Checking the status alone would not tell a
        // duplicate from another refusal.
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("statusCode").toString(), QStringLiteral("409"));
        // A fresh copy of the headers with "x-upsert: true". The name and the bytes are those of
        // the refused request, so what lets this one through is not the body.
        auto upsert = user("image/jpeg");
        upsert << qMakePair(QByteArray("x-upsert"), QByteArray("true"));
        r = gatewayRequest("POST", object("empresas/" + name), upsert, "otro");
        QCOMPARE(r.status, 200);
        QCOMPARE(gatewayRequest("GET", object("public/empresas/" + name), {}).body, QByteArray("otro"));

        // Listing and removal.
        r = gatewayRequest("POST", backend.url() + "/storage/v1/object/list/empresas", user("application/json"),
                           QJsonDocument(QJsonObject{{"prefix", company.id}, {"search", file}}).toJson());
        QCOMPARE(r.status, 200);
        // The search text is the random file name, so exactly one entry can match within the
        // company's folder, whatever else other tests stored there.
        QCOMPARE(r.array().size(), 1);
        r = gatewayRequest("DELETE", object("empresas"), user("application/json"),
                           QJsonDocument(QJsonObject{{"prefixes", QJsonArray{name, "no-existe.png"}}}).toJson());
        QCOMPARE(r.status, 200);
        // Two names were asked for, but the answer lists what was really deleted: "no-existe.png"
        // is passed over without an error and the array has one entry, not two.
        QCOMPARE(r.array().size(), 1);
        r = gatewayRequest("GET", object("public/empresas/" + name), {});
        QCOMPARE(r.object().value("statusCode").toString(), QStringLiteral("404"));
    }

    // Each row is the raw text that follows /storage/v1/object/ in the request line. %2E is a dot,
    // %2F a slash and %5C a backslash, so the encoded rows are harmless to a check made before
    // decoding and climb out only after it. All rows end in escape.txt, which lets one search
    // serve them all.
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
        // QUrl::port() gives -1 when a URL names no port, so the backend's URL has to carry one
        // for the raw connection to work.
        const QUrl url(backend.url());
        QTcpSocket s;
        s.connectToHost(url.host(), url.port());
        QVERIFY(s.waitForConnected(kEsperaLarga));
        // The path goes into the request line untouched. The key and token are valid, so a missing
        // sign-in cannot be what refuses the request, and the one-byte body matches its
        // Content-Length, so the server is not left waiting for more.
        s.write("POST /storage/v1/object/" + path + " HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toUtf8() +
                "\r\nAuthorization: Bearer " + token.toUtf8() +
                "\r\nContent-Type: text/plain\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx");
        QByteArray answer;
        // The answer may come in several pieces, so reading goes on until the blank line that ends
        // the headers. A timeout or a closed connection ends the loop too; the text is then short
        // or empty and the next check fails on it.
        while (!answer.contains("\r\n\r\n") && s.waitForReadyRead(kEsperaLarga))
            answer += s.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 400") || answer.startsWith("HTTP/1.1 404"), answer.constData());
        // Nothing was written anywhere under (or beside) the data folder with that name.
        QDirIterator it(QDir(backend.dataDir()).absoluteFilePath(".."), {"escape.txt"}, QDir::Files,
                        QDirIterator::Subdirectories);
        // The search starts one level above the data folder, because a path that climbs one step
        // too far lands there. A file left by one row would also fail the rows after it, so the
        // first failing row is the one to look at.
        QVERIFY(!it.hasNext());
    }

    // Three separate reasons for a refusal, each recognised by a different part of the answer: the
    // message for an unknown bucket, the body's "statusCode" for a caller without the right, and
    // the HTTP status for an oversized body.
    void refusals() {
        GatewayReply r = gatewayRequest("POST", object("no-existe/a.png"), user(), "x");
        QCOMPARE(r.object().value("message").toString(), QStringLiteral("Bucket not found"));
        // Anonymous callers may read public files but not write them.
        auto anon = callerHeaders(backend.anonKey());
        // callerHeaders() is given no token here, only the public key, which makes this caller
        // anonymous.
        anon << qMakePair(QByteArray("Content-Type"), QByteArray("image/png"));
        r = gatewayRequest("POST", object("empresas/logo.png"), anon, "x");
        QCOMPARE(r.object().value("statusCode").toString(), QStringLiteral("403"));
        // Over the size limit.
        r = gatewayRequest("POST", object("empresas/grande.bin"), user("application/octet-stream"),
                           QByteArray(50 * 1024 * 1024 + 1, 'x'));
        // The body is 50 * 1024 * 1024 + 1 = 52,428,801 bytes, one past the limit, so an
        // off-by-one in the comparison would show. Here the HTTP status itself is 413, unlike the
        // refusals that come as 400 with the reason in the body.
        QCOMPARE(r.status, 413);
        QVERIFY(r.object().value("message").toString().contains("exceeded the maximum allowed size"));
    }

    // Leaves the gateway with abandoned calls, a request that never ends and a stream of junk,
    // then asks for the same held function and two ordinary reads. The order matters: the later
    // requests prove something only because they follow the broken ones.
    void clientsThatLeaveDoNotHurt() {
        // A function call held for a while, whose client leaves before the answer.
        backend.setFunctionBehaviour("send-order-email", company.id, 200, 700);
        const QUrl url(backend.url());
        for (int i = 0; i < 5; ++i) {
            QTcpSocket s;
            s.connectToHost(url.host(), url.port());
            QVERIFY(s.waitForConnected(kEsperaLarga));
            const QByteArray body =
                QJsonDocument(QJsonObject{{"tenant_id", company.id}}).toJson(QJsonDocument::Compact);
            s.write("POST /functions/v1/send-order-email HTTP/1.1\r\nHost: x\r\napikey: " + backend.anonKey().toUtf8() +
                    "\r\nAuthorization: Bearer " + token.toUtf8() +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\n\r\n" + body);
            // The request must have left this process before abort(), which throws away what is
            // still unsent; otherwise the gateway might see a bare connection and never start the
            // call.
            QVERIFY(s.waitForBytesWritten(kEsperaLarga));
            // A short wait, well inside the time the function is held, gives the gateway a chance
            // to read the request and begin the call. The connection is then dropped while the
            // answer is still pending.
            QTest::qWait(50);
            s.abort();
        }
        // Half a request, then nothing; and bytes that are not HTTP.
        QTcpSocket half;
        half.connectToHost(url.host(), url.port());
        QVERIFY(half.waitForConnected(kEsperaLarga));
        // Cut in the middle of a header name, with no blank line, so the gateway cannot treat the
        // request as complete. Both this socket and the junk one live until the end of the
        // function and are still in scope while the requests below are made.
        half.write("GET /rest/v1/ordenes HTTP/1.1\r\nHost: x\r\nContent-Le");
        QVERIFY(half.waitForBytesWritten(kEsperaLarga));
        QTcpSocket junk;
        junk.connectToHost(url.host(), url.port());
        QVERIFY(junk.waitForConnected(kEsperaLarga));
        junk.write(QByteArray(4096, '\x01'));
        QVERIFY(junk.waitForBytesWritten(kEsperaLarga));
        // The same held call from a client that stays: its answer comes after those of the clients that left.
        auto staying = callerHeaders(backend.anonKey(), token);
        staying.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        const GatewayReply held =
            gatewayRequest("POST", backend.url() + "/functions/v1/send-order-email", staying,
                           QJsonDocument(QJsonObject{{"tenant_id", company.id}}).toJson(QJsonDocument::Compact));
        // A status of 400 rather than the configured 200 shows that the held call really reached
        // the function and came back.
        QCOMPARE(held.status, 400); // the function's own answer: the body names no order
        // The backend is shared through TestBackend::instance(), so the delay would otherwise stay
        // in force for later calls on this company's behalf.
        backend.clearFunctionBehaviour("send-order-email", company.id);
        const GatewayReply r = gatewayRequest("GET", backend.url() + "/health", {});
        QCOMPARE(r.status, 200);
        // /health needs no key; this request does more, as it passes the caller's token on to a
        // table read. Both have to work for the gateway to count as unharmed.
        QCOMPARE(gatewayRequest("GET", backend.url() + "/rest/v1/paises?select=id&limit=1",
                                callerHeaders(backend.anonKey(), token))
                     .status,
                 200);
    }

    // Objects belong to the company whose id is their first folder. Any signed-in user once overwrote or deleted
    // another company's delivery photos and signatures, and the public key listed every name of a bucket. Each
    // caller tries a name of his own kind: his profile picture, a signature of an order that names him, a picture
    // of the company, an attachment.
    void objectsBelongToTheirCompany_data() {
        // Most values are roles handed to createUser(), but "sin fila" and "suspendida" are labels
        // of this test: the first becomes a user without a usuario row, the second an
        // administrator whose company is created with activo = false.
        QTest::addColumn<QString>("caller"); // who tries
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("folder"); // "own", "other" or "none" (no company folder)
        // Kept apart from "changes" because the two rights differ: a courier may add a signature
        // to his company's folder, yet may not replace or delete one that is already there.
        QTest::addColumn<bool>("stores");    // a new object
        QTest::addColumn<bool>("changes");   // replaces and deletes an object that is there
        QTest::newRow("courier, his photo") << "REPARTIDOR"
                                            << "fotos-perfil"
                                            << "own" << true << true;
        QTest::newRow("courier, signature") << "REPARTIDOR"
                                            << "firmas"
                                            << "own" << true << false;
        QTest::newRow("courier, queued signature") << "REPARTIDOR"
                                                   << "firmas-entrega"
                                                   << "own" << true << false;
        QTest::newRow("courier, company file") << "REPARTIDOR"
                                               << "empresas"
                                               << "own" << false << false;
        QTest::newRow("employee, his photo") << "EMPLEADO"
                                             << "fotos-perfil"
                                             << "own" << true << true;
        QTest::newRow("employee, signature") << "EMPLEADO"
                                             << "firmas"
                                             << "own" << true << true;
        QTest::newRow("employee, mass e-mail picture") << "EMPLEADO"
                                                       << "empresas"
                                                       << "own" << true << true;
        QTest::newRow("administrator, logo") << "ADMINISTRADOR"
                                             << "empresas"
                                             << "own" << true << true;
        // Being in the right company's folder is not enough in this bucket: its administrator is
        // refused even under "own", while the SUPER_ADMIN row below stores, replaces and deletes
        // there without any company folder.
        QTest::newRow("administrator, broadcast attachment") << "ADMINISTRADOR"
                                                             << "adjuntos-notificaciones"
                                                             << "own" << false << false;
        QTest::newRow("administrator, outside any company") << "ADMINISTRADOR"
                                                            << "fotos-perfil"
                                                            << "none" << false << false;
        QTest::newRow("courier of another company") << "REPARTIDOR"
                                                    << "fotos-perfil"
                                                    << "other" << false << false;
        QTest::newRow("courier of another company, signature") << "REPARTIDOR"
                                                               << "firmas"
                                                               << "other" << false << false;
        QTest::newRow("administrator of another company") << "ADMINISTRADOR"
                                                          << "empresas"
                                                          << "other" << false << false;
        QTest::newRow("fresh sign-up without a company") << "sin fila"
                                                         << "fotos-perfil"
                                                         << "other" << false << false;
        QTest::newRow("suspended company's administrator") << "suspendida"
                                                           << "empresas"
                                                           << "own" << false << false;
        QTest::newRow("platform administrator, attachment") << "SUPER_ADMIN"
                                                            << "adjuntos-notificaciones"
                                                            << "none" << true << true;
        QTest::newRow("platform administrator, a company's logo") << "SUPER_ADMIN"
                                                                  << "empresas"
                                                                  << "other" << true << true;
    }
    // Each row builds its own two companies and caller, then tries three things: a new upload, a
    // replacement and a deletion. The last two act on a row inserted by SQL, so "changes" is
    // tested even for callers whose own upload was refused.
    void objectsBelongToTheirCompany() {
        QFETCH(QString, caller);
        QFETCH(QString, bucket);
        QFETCH(QString, folder);
        QFETCH(bool, stores);
        QFETCH(bool, changes);
        TestBackend::CompanyOptions options;
        options.activo = caller != "suspendida";
        const TestBackend::Company mine = backend.createCompany(options);
        const TestBackend::Company other = backend.createCompany();
        // Three shapes of caller: one with no role, company or usuario row; a SUPER_ADMIN tied to
        // no company; and, for the rest, a member of "mine". "suspendida" is translated to
        // ADMINISTRADOR, so that row differs from the administrator's only in the state of the
        // company.
        const TestBackend::User actor =
            caller == "sin fila" ? backend.createUser({.rol = "", .tenantId = QString(), .withUsuarioRow = false})
            : caller == "SUPER_ADMIN"
                ? backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()})
                : backend.createUser(mine, caller == "suspendida" ? QString("ADMINISTRADOR") : caller);
        const QString actorToken = backend.signIn(actor.email, actor.password).value("access_token").toString();
        QVERIFY(!actorToken.isEmpty());
        // For "none" the target is still "mine" although the prefix is empty: the order below
        // needs some company's id, while the object's name is to carry no folder. For "other" both
        // point at the second company.
        const QString target = folder == "other" ? other.id : mine.id;
        const QString prefix = folder == "none" ? QString() : target + "/";
        // An order of the folder's company that names the caller.
        const QString order = backend
                                  .query("insert into ordenes (tenant_id, estado, repartidor_nombre) values "
                                         "(?::uuid, 'EN REPARTO', ?) returning id::text",
                                         {target, actor.nombre})
                                  .value(0)
                                  .value("id")
                                  .toString();
        QVERIFY(!order.isEmpty());
        // A user without a usuarioId gets a random UUID, so the picture's name keeps its usual
        // form, "<uuid>_<ms>.jpg", and is not turned down merely for being malformed.
        const QString owner =
            actor.usuarioId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : actor.usuarioId;
        int serial = 0;
        // Captures by reference: every call raises the shared counter. Two calls within the same
        // millisecond, say 1700000000000, end in "...0001" and "...0002", so the uploaded name and
        // the existing one differ.
        const auto nameOfItsKind = [&] {
            // The time the program puts in a name, made unique within this test.
            const QString ms = QString::number(QDateTime::currentMSecsSinceEpoch()) + QString::number(++serial);
            if (bucket == "fotos-perfil")
                return prefix + owner + "_" + ms + ".jpg";
            // The prefix match covers both "firmas" and "firmas-entrega", whose names take the
            // same form and carry the id of the order.
            if (bucket.startsWith("firmas"))
                return prefix + "firma_" + order + "_" + ms + "_0123456789abcdef.png";
            return prefix + "prueba_" + TestBackend::randomToken() + ".png";
        };
        auto headers = callerHeaders(backend.anonKey(), actorToken);
        headers << qMakePair(QByteArray("Content-Type"), QByteArray("image/png"));

        // Upload.
        const QString name = nameOfItsKind();
        GatewayReply r = gatewayRequest("POST", object(bucket + "/" + name), headers, "nuevo");
        // Compares two booleans, so the row fails in both directions: when a permitted upload is
        // refused and when a forbidden one goes through.
        QVERIFY2((r.status == 200) == stores, r.body.constData());
        if (!stores)
            QCOMPARE(r.object().value("statusCode").toString(), QStringLiteral("403"));

        // Replace and delete a file that is there already (put there by the company itself).
        const QString existing = nameOfItsKind();
        // With equal names the insert below would meet the object just uploaded, and the
        // replacement would no longer be tried on a file the caller did not store.
        QVERIFY(existing != name);
        // Written straight to the table, past the gateway and its checks on the caller, so that
        // the object is there whoever the row's caller is. Only the row is created; no bytes are
        // uploaded for it.
        backend.exec("insert into storage.objects (bucket_id, name, metadata) values (?, ?, '{\"mimetype\":"
                     "\"image/png\"}')",
                     {bucket, existing});
        auto upsert = headers;
        upsert << qMakePair(QByteArray("x-upsert"), QByteArray("true"));
        r = gatewayRequest("POST", object(bucket + "/" + existing), upsert, "reemplazo");
        // A permitted replacement keeps the name, so the deletion that follows still finds the
        // object under "existing".
        QVERIFY2((r.status == 200) == changes, r.body.constData());
        r = gatewayRequest("DELETE", object(bucket), headers,
                           QJsonDocument(QJsonObject{{"prefixes", QJsonArray{existing}}}).toJson());
        // A deletion that is not allowed is no error: the status is 200 either way, and the
        // returned array tells the cases apart, with one entry if the object went and none if it
        // stayed.
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), changes ? 1 : 0);
        // Looks in the table itself rather than trusting the answer: the row has to be gone
        // exactly when the caller may change it, and must still be there after a refused attempt.
        QCOMPARE(backend.query("select 1 from storage.objects where bucket_id = ? and name = ?", {bucket, existing})
                     .isEmpty(),
                 changes);
    }

    void listingIsForTheCompanyAlone() {
        const TestBackend::Company other = backend.createCompany();
        const TestBackend::User outsider = backend.createUser(other, "ADMINISTRADOR");
        const QString outsiderToken =
            backend.signIn(outsider.email, outsider.password).value("access_token").toString();
        const QString file = "lista_" + TestBackend::randomToken() + ".png";
        QCOMPARE(gatewayRequest("POST", object("empresas/" + company.id + "/" + file), user(), "x").status, 200);
        // Lists "empresas" as whichever caller the headers stand for. The headers are copied
        // before the content type is added, and the entries come back as an array, so an empty one
        // means that nothing is visible to that caller.
        const auto list = [&](const QList<QPair<QByteArray, QByteArray>> &headers, const QString &prefix) {
            auto h = headers;
            h << qMakePair(QByteArray("Content-Type"), QByteArray("application/json"));
            return gatewayRequest("POST", backend.url() + "/storage/v1/object/list/empresas", h,
                                  QJsonDocument(QJsonObject{{"prefix", prefix}, {"limit", 1000}}).toJson())
                .array();
        };
        // A member lists his company's folder; the public key and another company see nothing of it.
        QVERIFY(!list(callerHeaders(backend.anonKey(), token), company.id).isEmpty());
        // Without a token only the public key speaks. The company's folder and then the root of
        // the bucket are both asked for, since hiding the contents is of little use if the root
        // still names the folder.
        QVERIFY(list(callerHeaders(backend.anonKey()), company.id).isEmpty());
        QVERIFY(list(callerHeaders(backend.anonKey()), "").isEmpty());
        QVERIFY(list(callerHeaders(backend.anonKey(), outsiderToken), company.id).isEmpty());
        // The outsider may see his own company at the root, so the list need not be empty; what
        // must not appear is an entry named after the first company's id.
        for (const QJsonValue &entry : list(callerHeaders(backend.anonKey(), outsiderToken), ""))
            QVERIFY(entry.toObject().value("name").toString() != company.id);
        // Reading through the signed-in address is the company's too; the public address stays open.
        QCOMPARE(gatewayRequest("GET", object("authenticated/empresas/" + company.id + "/" + file),
                                callerHeaders(backend.anonKey(), outsiderToken))
                     .object()
                     .value("statusCode")
                     .toString(),
                 QStringLiteral("404"));
        const GatewayReply open = gatewayRequest("GET", object("public/empresas/" + company.id + "/" + file), {});
        QCOMPARE(open.status, 200);
        QCOMPARE(open.body, QByteArray("x"));
    }

    // An object's name is a flat key, as in the hosted object store: "<p>/x" and "<p>/x/y.png" are two objects,
    // whichever came first and however often either is replaced. A file where a folder had to be once failed
    // every later upload under that folder with 500 (a courier's "<company>/chat" stopped the company's chat
    // photos).
    void aNameAndAFolderOfThatNameAreTwoObjects_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("a file, then a folder of its name") << "x"
                                                           << "x/y.png";
        QTest::newRow("a folder, then a file of its name") << "x/y.png"
                                                           << "x";
        QTest::newRow("a file, then a deeper folder of its name") << "x"
                                                                  << "x/z/y.png";
    }
    void aNameAndAFolderOfThatNameAreTwoObjects() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        // A random folder for each row, so that neither object exists beforehand. In the last row
        // the two names are <base>x and <base>x/z/y.png, where "x" is a whole object and also two
        // levels above the other.
        const QString base = company.id + "/carpeta_" + TestBackend::randomToken() + "/";
        auto upsert = user();
        upsert << qMakePair(QByteArray("x-upsert"), QByteArray("true"));
        // Returns the body alone. Should a read fail, the error text comes back in place of the
        // content and the comparison fails, so the status needs no check of its own.
        const auto served = [&](const QString &name) {
            return gatewayRequest("GET", object("public/empresas/" + base + name), {}).body;
        };
        GatewayReply r = gatewayRequest("POST", object("empresas/" + base + first), user(), "primero");
        QVERIFY2(r.status == 200, r.body.constData());
        r = gatewayRequest("POST", object("empresas/" + base + second), user(), "segundo");
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(served(first), QByteArray("primero"));
        QCOMPARE(served(second), QByteArray("segundo"));
        // Both replaced, in either order.
        r = gatewayRequest("POST", object("empresas/" + base + first), upsert, "primero otra vez");
        QVERIFY2(r.status == 200, r.body.constData());
        // PUT replaces an existing object without "x-upsert", whereas the POST just before it
        // needs that header. Using one of each covers both ways of replacing.
        r = gatewayRequest("PUT", object("empresas/" + base + second), user(), "segundo otra vez");
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(served(first), QByteArray("primero otra vez"));
        QCOMPARE(served(second), QByteArray("segundo otra vez"));
        // Deleting one leaves the other.
        r = gatewayRequest("DELETE", object("empresas/" + base + first), user());
        QCOMPARE(r.status, 200);
        QCOMPARE(gatewayRequest("GET", object("public/empresas/" + base + first), {}).status, 400);
        QCOMPARE(served(second), QByteArray("segundo otra vez"));
    }

    // Names that differ only in letter case are two objects, as in the hosted object store: storing, replacing,
    // reading or deleting one leaves the other whole.
    void namesDifferingOnlyInLetterCaseAreTwoObjects() {
        const QString base = company.id + "/caso_" + TestBackend::randomToken() + "/";
        const QString upper = base + "Foto.png";
        const QString lower = base + "foto.png";
        // Hands back the whole reply, because the callers look at the content in some places and
        // at the "statusCode" of a missing object in another. The name here already includes the
        // base folder.
        const auto served = [&](const QString &name) {
            return gatewayRequest("GET", object("public/empresas/" + name), {});
        };
        GatewayReply r = gatewayRequest("POST", object("empresas/" + upper), user(), "mayuscula");
        QVERIFY2(r.status == 200, r.body.constData());
        r = gatewayRequest("POST", object("empresas/" + lower), user(), "minuscula");
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(served(upper).body, QByteArray("mayuscula"));
        QCOMPARE(served(lower).body, QByteArray("minuscula"));
        // The same object by the signed-in address, so that both ways of reading are shown to keep
        // the two spellings apart.
        QCOMPARE(gatewayRequest("GET", object("authenticated/empresas/" + lower), user()).body,
                 QByteArray("minuscula"));
        const GatewayReply listed =
            gatewayRequest("POST", backend.url() + "/storage/v1/object/list/empresas", user("application/json"),
                           QJsonDocument(QJsonObject{{"prefix", base}}).toJson());
        // Both spellings must be listed. One entry would mean that the second upload had taken the
        // place of the first.
        QCOMPARE(listed.array().size(), 2);

        auto upsert = user();
        upsert << qMakePair(QByteArray("x-upsert"), QByteArray("true"));
        r = gatewayRequest("POST", object("empresas/" + upper), upsert, "mayuscula otra vez");
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(served(upper).body, QByteArray("mayuscula otra vez"));
        QCOMPARE(served(lower).body, QByteArray("minuscula"));

        r = gatewayRequest("DELETE", object("empresas/" + lower), user());
        QCOMPARE(r.status, 200);
        // Exactly one object is reported as deleted; two would mean that the name was matched
        // without regard to case.
        QCOMPARE(r.array().size(), 1);
        QCOMPARE(served(lower).object().value("statusCode").toString(), QStringLiteral("404"));
        QCOMPARE(served(upper).body, QByteArray("mayuscula otra vez"));
        // Counts the rows directly, so that the result rests on what is stored and not on what the
        // gateway chooses to serve: one row must remain for the two names.
        QCOMPARE(
            backend.query("select name from storage.objects where bucket_id = 'empresas' and name like ?", {base + "%"})
                .size(),
            1);
        // Stored again after the delete: a new object beside the other.
        r = gatewayRequest("POST", object("empresas/" + lower), user(), "minuscula nueva");
        // Sent without "x-upsert", so it also shows that the deleted name is free again and that
        // the other spelling does not count as a duplicate of it.
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(served(lower).body, QByteArray("minuscula nueva"));
        QCOMPARE(served(upper).body, QByteArray("mayuscula otra vez"));
    }

    // `?download=` names the saved file: its text travels in the quoted form with control characters dropped and
    // in the encoded form, never as raw bytes of the header. A CR/LF in it once cut the header and started another
    // one. Read on a raw socket, as the bytes arrive.
    void downloadNamesCannotCutTheHeader_data() {
        // The query is sent percent-encoded as written, and the disposition is the full header
        // value expected. In the first row %0d%0a vanishes from both forms, leaving "aSet-Cookie:
        // sesion=robada.png" as one harmless name within the same header.
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("disposition");
        QTest::newRow("CR and LF with a header after them")
            << QByteArray("a%0d%0aSet-Cookie:%20sesion=robada%0d%0a.png")
            << QByteArray("attachment; filename=\"aSet-Cookie: sesion=robada.png\"; "
                          "filename*=UTF-8''aSet-Cookie%3A%20sesion%3Drobada.png");
        QTest::newRow("a lone LF") << QByteArray("a%0aX-Otra:%201")
                                   << QByteArray("attachment; filename=\"aX-Otra: 1\"; "
                                                 "filename*=UTF-8''aX-Otra%3A%201");
        // In the quoted form a quote or backslash gets a backslash before it, or it would end the
        // text early; in the encoded form they travel as %22 and %5C.
        QTest::newRow("quotes and a backslash") << QByteArray("el%20%22mejor%22%5cfoto.png")
                                                << QByteArray("attachment; filename=\"el \\\"mejor\\\"\\\\foto.png\"; "
                                                              "filename*=UTF-8''el%20%22mejor%22%5Cfoto.png");
        // The quoted form has one "_" for the whole character "ñ", not one for each of its two
        // UTF-8 bytes; the encoded form keeps both as %C3%B1, so the real name is not lost.
        QTest::newRow("beyond ASCII") << QByteArray("recibo%20a%C3%B1o.pdf")
                                      << QByteArray("attachment; filename=\"recibo a_o.pdf\"; "
                                                    "filename*=UTF-8''recibo%20a%C3%B1o.pdf");
        // "{own}" is a marker, not a header value: the object's name is random and known only once
        // the test runs, which then builds the expected text from it.
        QTest::newRow("no name: the object's own") << QByteArray("") << QByteArray("{own}");
    }
    void downloadNamesCannotCutTheHeader() {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, disposition);
        const QString file = "descarga_" + TestBackend::randomToken() + ".png";
        QCOMPARE(gatewayRequest("POST", object("empresas/" + company.id + "/" + file), user(), "x").status, 200);
        if (disposition == "{own}")
            disposition = "attachment; filename=\"" + file.toUtf8() + "\"; filename*=UTF-8''" + file.toUtf8();
        const QByteArrayList head = rawReplyHead(
            backend.url(), "GET /storage/v1/object/public/empresas/" + company.id.toUtf8() + "/" + file.toUtf8() +
                               "?download=" + query + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // value(0) gives an empty line when nothing was read, where at(0) would stop the program,
        // so a silent server ends in an ordinary failure with the head as its message.
        QVERIFY2(head.value(0).startsWith("HTTP/1.1 200"), head.join('|').constData());
        // Checks for both signs of a cut header: a stray LF inside a line, and a separate line
        // that begins with one of the names placed after the line breaks in the rows above.
        for (const QByteArray &line : head) {
            QVERIFY2(!line.contains('\n') && !line.toLower().startsWith("set-cookie") &&
                         !line.toLower().startsWith("x-otra"),
                     line.constData());
        }
        // Compared as a list of one, so a repeated Content-Disposition header fails the test as
        // surely as a wrong value.
        QCOMPARE(headerValues(head, "content-disposition"), QByteArrayList{disposition});
    }
};

QUENZAR_TEST_MAIN(TestGatewayStorage)
#include "tst_gateway_storage.moc"
