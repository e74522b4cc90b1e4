// quenzar-test: backend
#include "gateway_http.h"
#include "screens/clientes/enviar_push_emisores_screen.h"
#include "storage_service.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

// Stored files by role, with crafted requests: a proof of delivery is stored by the courier its order names and
// changed only by the office, a profile picture is its owner's (and the administrators'), chat photos are their
// conversation's, the logo folder is the administrators', buckets take only the kinds the program uploads and
// serve nothing as a page, and the addresses other clients load (a company's logo, a chat photo) are secure web
// addresses or the company's own stored objects at the backend's own origin.
class TestArchivosPorRol : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    TestBackend::Company company, other, inactive;
    QMap<QString, TestBackend::User> users;
    QMap<QString, QString> tokens;
    QString convAna, convBeto, convSuspendido, convInactivo;
    QString ordenAna, recogida;
    int serial = 0;

    QString object(const QString &path) const { return backend.url() + "/storage/v1/object/" + path; }
    QList<QPair<QByteArray, QByteArray>> as(const QString &who, const QByteArray &type = "image/jpeg") const {
        auto h =
            who == "anonimo" ? callerHeaders(backend.anonKey()) : callerHeaders(backend.anonKey(), tokens.value(who));
        h << qMakePair(QByteArray("Content-Type"), type);
        return h;
    }
    QString one(const QString &sql, const QVariantList &params = {}) const {
        const auto rows = backend.query(sql, params);
        return rows.isEmpty() ? QString() : rows.first().first().toString();
    }
    QString conversation(const TestBackend::Company &c, const QString &courier) {
        return one("insert into conversaciones_soporte (tenant_id, repartidor_auth_id, estado) values (?::uuid, "
                   "?::uuid, 'ABIERTA') returning id::text",
                   {c.id, users.value(courier).authId});
    }
    QString chatPhoto(const QString &conv, const QString &author, const QString &tenant = {}) const {
        return (tenant.isEmpty() ? company.id : tenant) + "/chat/" + conv + "/chat_" +
               QString::number(QDateTime::currentMSecsSinceEpoch()) + "_" + users.value(author).authId + ".jpg";
    }
    // The time the program puts in an object's name, unique within this test.
    QString ms() { return QString::number(QDateTime::currentMSecsSinceEpoch()) + QString::number(++serial); }
    // A new name of one kind of stored picture, as the program makes it, with its bucket.
    QPair<QString, QString> pictureOfKind(const QString &kind) {
        const QString c = company.id + "/";
        const QString random = "_0123456789abcdef";
        if (kind == "entrega")
            return {"fotos-perfil", c + "entrega_" + ordenAna + "_" + ms() + random + ".jpg"};
        if (kind == "firma")
            return {"firmas", c + "firma_" + ordenAna + "_" + ms() + random + ".png"};
        if (kind == "firma de la cola")
            return {"firmas-entrega", c + "firma_" + ordenAna + "_" + ms() + random + ".png"};
        if (kind == "entrega de la recogida")
            return {"fotos-perfil", c + "entrega_" + recogida + "_" + ms() + random + ".jpg"};
        if (kind == "entrega sin parte aleatoria")
            return {"fotos-perfil", c + "entrega_" + ordenAna + "_" + ms() + ".jpg"};
        if (kind == "firma sin parte aleatoria")
            return {"firmas", c + "firma_" + ordenAna + "_" + ms() + ".png"};
        if (kind == "entrega de Ana en la carpeta de otra empresa")
            return {"fotos-perfil", other.id + "/entrega_" + ordenAna + "_" + ms() + random + ".jpg"};
        if (kind == "foto del administrador")
            return {"fotos-perfil", c + users["admin"].usuarioId + "_" + ms() + ".jpg"};
        if (kind == "foto de otro administrador")
            return {"fotos-perfil", c + users["admin2"].usuarioId + "_" + ms() + ".jpg"};
        if (kind == "foto de Ana")
            return {"fotos-perfil", c + users["ana"].usuarioId + "_" + ms() + ".jpg"};
        if (kind == "foto de Ana puesta por la oficina")
            return {"fotos-perfil", c + "repartidor_" + users["ana"].usuarioId + "_" + ms() + ".jpg"};
        if (kind == "foto del empleado")
            return {"fotos-perfil", c + users["empleado"].usuarioId + "_" + ms() + ".jpg"};
        return {"fotos-perfil", c + "otra_" + TestBackend::randomToken() + ".jpg"};
    }
    // What a stored object holds, through its public address ("" when there is none).
    QByteArray served(const QString &bucket, const QString &name) const {
        const GatewayReply r = gatewayRequest("GET", object("public/" + bucket + "/" + name), {});
        return r.status == 200 ? r.body : QByteArray();
    }
    // A stored picture's public address as a page would store it, with its origin written out in pieces:
    // "{origin}" the backend's own, "{scheme}", "{host}", "{port}", "{other port}" (the backend's scheme and host
    // with a port it does not serve on), "{path}" the picture's path.
    QString addressOf(QString url, const QString &publicAddress) const {
        const QUrl own(backend.url());
        return url.replace("{origin one digit short}", backend.url().chopped(1))
            .replace("{ORIGIN}", backend.url().toUpper())
            .replace("{origin}", backend.url())
            .replace("{other port}", otherPort())
            .replace("{scheme}", own.scheme())
            .replace("{host}", own.host())
            .replace("{port}", QString::number(own.port()))
            .replace("{path}", QUrl(publicAddress).path());
    }
    // The backend's scheme and host with a port it does not serve on.
    QString otherPort() const {
        QUrl url(backend.url());
        url.setPort(url.port() == 65535 ? 1 : url.port() + 1);
        return url.toString();
    }
    // An object stored as the company itself would (no rules): its row and its file.
    void store(const QString &bucket, const QString &name, const QByteArray &type, const QByteArray &bytes) {
        QVERIFY(backend.exec("insert into storage.objects (bucket_id, name, metadata) values (?, ?, "
                             "jsonb_build_object('mimetype', ?::text))",
                             {bucket, name, QString::fromUtf8(type)}));
        const QString path = StorageService::objectFile(backend.dataDir(), bucket, name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        company = backend.createCompany();
        other = backend.createCompany();
        inactive = backend.createCompany({.activo = false});
        users["admin"] = backend.createUser(company, "ADMINISTRADOR");
        users["admin2"] = backend.createUser(company, "ADMINISTRADOR");
        users["empleado"] = backend.createUser(company, "EMPLEADO");
        users["ana"] = backend.createUser(company, "REPARTIDOR");
        users["beto"] = backend.createUser(company, "REPARTIDOR");
        users["suspendido"] =
            backend.createUser({.rol = "REPARTIDOR", .tenantId = company.id, .extra = {{"cuenta_suspendida", true}}});
        users["inactivo"] =
            backend.createUser({.rol = "REPARTIDOR", .tenantId = inactive.id, .extra = {{"cuenta_suspendida", true}}});
        users["ajeno"] = backend.createUser(other, "ADMINISTRADOR");
        users["plataforma"] = backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()});
        users["recolector"] = backend.createUser(
            {.rol = "REPARTIDOR", .tenantId = company.id, .extra = {{"tipo_repartidor", "RECOLECTOR"}}});
        users["maestro"] =
            backend.createUser({.rol = "REPARTIDOR", .tenantId = company.id, .extra = {{"repartidor_master", true}}});
        // A master courier no more: the couriers page writes false, not null.
        users["exmaestro"] =
            backend.createUser({.rol = "REPARTIDOR", .tenantId = company.id, .extra = {{"repartidor_master", false}}});
        // Another company's courier who bears Ana's name.
        users["gemelo"] =
            backend.createUser({.rol = "REPARTIDOR", .tenantId = other.id, .nombre = users["ana"].nombre});
        for (auto it = users.cbegin(); it != users.cend(); ++it) {
            tokens[it.key()] = backend.signIn(it->email, it->password).value("access_token").toString();
            QVERIFY2(!tokens[it.key()].isEmpty(), qPrintable(it.key()));
        }
        convAna = conversation(company, "ana");
        convBeto = conversation(company, "beto");
        convSuspendido = conversation(company, "suspendido");
        convInactivo = conversation(inactive, "inactivo");
        ordenAna = one("insert into ordenes (tenant_id, estado, repartidor_nombre) values (?::uuid, 'EN REPARTO', "
                       "?) returning id::text",
                       {company.id, users["ana"].nombre});
        recogida = one("insert into ordenes (tenant_id, tipo_orden, estado, repartidor_nombre) values (?::uuid, "
                       "'RECOGIDA', 'POR RECOGER', ?) returning id::text",
                       {company.id, users["recolector"].nombre});
        QVERIFY(!ordenAna.isEmpty() && !recogida.isEmpty());
    }

    // Who stores (C), replaces (R) and deletes (D) each kind of picture of the company: a delivery photo or a
    // signature only the courier the order names stores (a master courier any order's, not one whose flag was
    // switched off) and only the office changes; a profile picture its owner, and the administrator those of the
    // couriers and employees (not another administrator's). Any courier or collector once replaced or deleted
    // another's proof of delivery, and any member the administrator's and his colleagues' pictures. Proofs stored
    // before their names had a random part follow the same rules, and a courier's proof names an order of his own
    // company, in whichever folder.
    void whoChangesProofsAndProfilePictures_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("may");
        const QStringList who{"admin",     "empleado", "ana",    "beto",    "recolector", "maestro",
                              "exmaestro", "ajeno",    "gemelo", "anonimo", "plataforma"};
        // clang-format off
        const QList<QPair<const char *, QStringList>> table{
            //                                admin empl. ana   beto  rec.  maes. ex-m. ajeno gem.  anon. plat.
            {"entrega",                      {"CRD","CRD","C",  "",   "",   "C",  "",   "",   "",   "",   "CRD"}},
            {"firma",                        {"CRD","CRD","C",  "",   "",   "C",  "",   "",   "",   "",   "CRD"}},
            {"firma de la cola",             {"CRD","CRD","C",  "",   "",   "C",  "",   "",   "",   "",   "CRD"}},
            {"entrega de la recogida",       {"CRD","CRD","",   "",   "C",  "C",  "",   "",   "",   "",   "CRD"}},
            {"entrega sin parte aleatoria",  {"CRD","CRD","C",  "",   "",   "C",  "",   "",   "",   "",   "CRD"}},
            {"firma sin parte aleatoria",    {"CRD","CRD","C",  "",   "",   "C",  "",   "",   "",   "",   "CRD"}},
            {"entrega de Ana en la carpeta de otra empresa",
                                             {"",   "",   "",   "",   "",   "",   "",   "CRD","",   "",   "CRD"}},
            {"foto del administrador",       {"CRD","",   "",   "",   "",   "",   "",   "",   "",   "",   "CRD"}},
            {"foto de otro administrador",   {"",   "",   "",   "",   "",   "",   "",   "",   "",   "",   "CRD"}},
            {"foto de Ana",                  {"CRD","",   "CRD","",   "",   "",   "",   "",   "",   "",   "CRD"}},
            {"foto de Ana puesta por la oficina",
                                             {"CRD","",   "CRD","",   "",   "",   "",   "",   "",   "",   "CRD"}},
            {"foto del empleado",            {"CRD","CRD","",   "",   "",   "",   "",   "",   "",   "",   "CRD"}},
            {"un nombre que el programa no da",
                                             {"",   "",   "",   "",   "",   "",   "",   "",   "",   "",   "CRD"}},
        };
        // clang-format on
        for (const auto &[kind, may] : table) {
            for (int i = 0; i < who.size(); ++i)
                QTest::addRow("%s, %s", qPrintable(who[i]), kind) << who[i] << QString::fromUtf8(kind) << may[i];
        }
    }
    void whoChangesProofsAndProfilePictures() {
        QFETCH(QString, who);
        QFETCH(QString, kind);
        QFETCH(QString, may);
        const QPair<QString, QString> picture = pictureOfKind(kind);
        const QString bucket = picture.first;
        const QString name = picture.second;
        const QByteArray type = name.endsWith(".png") ? "image/png" : "image/jpeg";
        const auto count = [&](const QString &n) {
            return one("select count(*) from storage.objects where bucket_id = ? and name = ?", {bucket, n});
        };
        // A new one.
        GatewayReply r = gatewayRequest("POST", object(bucket + "/" + name), as(who, type), "nueva");
        QVERIFY2((r.status == 200) == may.contains('C'), r.body.constData());
        QCOMPARE(count(name), may.contains('C') ? QStringLiteral("1") : QStringLiteral("0"));
        // One the company stored: replaced, then deleted.
        const QString existing = pictureOfKind(kind).second;
        store(bucket, existing, type, "antes");
        auto upsert = as(who, type);
        upsert << qMakePair(QByteArray("x-upsert"), QByteArray("true"));
        r = gatewayRequest("POST", object(bucket + "/" + existing), upsert, "otra imagen");
        QVERIFY2((r.status == 200) == may.contains('R'), r.body.constData());
        QCOMPARE(served(bucket, existing), may.contains('R') ? QByteArray("otra imagen") : QByteArray("antes"));
        r = gatewayRequest("DELETE", object(bucket + "/" + existing), as(who, "application/json"));
        QCOMPARE(count(existing), may.contains('D') ? QStringLiteral("0") : QStringLiteral("1"));
    }

    // Who stores a chat photo: its author, in a conversation where he may write. Any member once wrote, replaced
    // and deleted every conversation's photos, and a suspended courier could not send the photo his suspension
    // page asks for.
    void chatPhotoWriters_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("conv");   // ana, beto, suspendido, inactivo
        QTest::addColumn<QString>("author"); // the author named in the photo's name
        QTest::addColumn<bool>("allowed");
        QTest::newRow("courier, his conversation") << "ana"
                                                   << "ana"
                                                   << "ana" << true;
        QTest::newRow("courier, another courier's conversation") << "ana"
                                                                 << "beto"
                                                                 << "ana" << false;
        QTest::newRow("courier, under another author's name") << "ana"
                                                              << "ana"
                                                              << "admin" << false;
        QTest::newRow("employee, any conversation of the company") << "empleado"
                                                                   << "beto"
                                                                   << "empleado" << true;
        QTest::newRow("administrator, under a courier's name") << "admin"
                                                               << "ana"
                                                               << "ana" << false;
        QTest::newRow("suspended courier, his conversation") << "suspendido"
                                                             << "suspendido"
                                                             << "suspendido" << true;
        QTest::newRow("suspended courier of an inactive company") << "inactivo"
                                                                  << "inactivo"
                                                                  << "inactivo" << false;
        QTest::newRow("another company's administrator") << "ajeno"
                                                         << "ana"
                                                         << "ajeno" << false;
    }
    void chatPhotoWriters() {
        QFETCH(QString, who);
        QFETCH(QString, conv);
        QFETCH(QString, author);
        QFETCH(bool, allowed);
        const QString convId = conv == "ana"          ? convAna
                               : conv == "beto"       ? convBeto
                               : conv == "suspendido" ? convSuspendido
                                                      : convInactivo;
        const QString tenant = conv == "inactivo" ? inactive.id : company.id;
        const QString name = chatPhoto(convId, author, tenant);
        const GatewayReply r = gatewayRequest("POST", object("fotos-perfil/" + name), as(who), "\xFF\xD8\xFF foto");
        QVERIFY2((r.status == 200) == allowed, r.body.constData());
        QCOMPARE(one("select count(*) from storage.objects where bucket_id = 'fotos-perfil' and name = ?", {name}),
                 allowed ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // A courier's object named "<company>/chat" once made every later chat photo of the company fail with 500 (a
    // file where their folder had to be): the name and the folder are two objects.
    void anObjectNamedLikeTheChatFolderBlocksNoPhoto() {
        // No client stores such a name any more; one stored earlier still blocks nothing.
        const QString blocker = company.id + "/chat";
        store("fotos-perfil", blocker, "image/jpeg", "\xFF\xD8\xFF tapon");
        const auto drop =
            qScopeGuard([&] { gatewayRequest("DELETE", object("fotos-perfil/" + blocker), as("plataforma")); });
        const QString anas = chatPhoto(convAna, "ana");
        GatewayReply r = gatewayRequest("POST", object("fotos-perfil/" + anas), as("ana"), "\xFF\xD8\xFF ana");
        QVERIFY2(r.status == 200, r.body.constData());
        const QString staff = chatPhoto(convBeto, "empleado");
        r = gatewayRequest("POST", object("fotos-perfil/" + staff), as("empleado"), "\xFF\xD8\xFF staff");
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(gatewayRequest("GET", object("authenticated/fotos-perfil/" + anas), as("admin")).body,
                 QByteArray("\xFF\xD8\xFF ana"));
        QCOMPARE(gatewayRequest("GET", object("authenticated/fotos-perfil/" + staff), as("beto")).body,
                 QByteArray("\xFF\xD8\xFF staff"));
        QCOMPARE(gatewayRequest("GET", object("public/fotos-perfil/" + blocker), {}).body,
                 QByteArray("\xFF\xD8\xFF tapon"));
    }

    // A stored chat photo is its author's to replace or delete, and its conversation's people's to read.
    void chatPhotoOfAnotherPerson() {
        const QString conv = conversation(company, "ana");
        const QString anas = chatPhoto(conv, "ana");
        store("fotos-perfil", anas, "image/jpeg", "ana");
        auto upsert = as("empleado");
        upsert << qMakePair(QByteArray("x-upsert"), QByteArray("true"));
        QVERIFY(gatewayRequest("POST", object("fotos-perfil/" + anas), upsert, "otra").status != 200);
        GatewayReply r = gatewayRequest("DELETE", object("fotos-perfil"), as("beto", "application/json"),
                                        QJsonDocument(QJsonObject{{"prefixes", QJsonArray{anas}}}).toJson());
        QCOMPARE(r.array().size(), 0);
        QCOMPARE(one("select count(*) from storage.objects where name = ?", {anas}), QStringLiteral("1"));

        const auto reads = [&](const QString &who) {
            return gatewayRequest("GET", object("authenticated/fotos-perfil/" + anas), as(who)).status == 200;
        };
        QVERIFY(reads("ana"));
        QVERIFY(reads("admin"));
        QVERIFY(reads("empleado"));
        QVERIFY(reads("plataforma"));
        QVERIFY(!reads("beto"));
        QVERIFY(!reads("ajeno"));
        // A staff photo in Ana's conversation is hers to see, not Beto's.
        const QString staff = chatPhoto(conv, "admin");
        store("fotos-perfil", staff, "image/jpeg", "admin");
        QCOMPARE(gatewayRequest("GET", object("authenticated/fotos-perfil/" + staff), as("ana")).status, 200);
        QVERIFY(gatewayRequest("GET", object("authenticated/fotos-perfil/" + staff), as("beto")).status != 200);
        // Listing Ana's conversation: nothing for Beto.
        const auto list = [&](const QString &who) {
            return gatewayRequest("POST", backend.url() + "/storage/v1/object/list/fotos-perfil",
                                  as(who, "application/json"),
                                  QJsonDocument(QJsonObject{{"prefix", company.id + "/chat/" + conv}}).toJson())
                .array()
                .size();
        };
        QCOMPARE(list("beto"), 0);
        QCOMPARE(list("ana"), 2);
        QCOMPARE(list("empleado"), 2);
    }

    // Who stores (C), replaces (R) and deletes (D) a picture in the company's folder of "empresas": the logo folder
    // is the administrators' (and the platform administrator's); the rest of the folder is also the employees'.
    // The mass e-mail's pictures, which e-mails already delivered link to, are stored by the staff and changed by
    // nobody but the platform administrator: any of the staff once replaced or deleted them under every e-mail
    // sent.
    void companyFolder_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("may");
        const QStringList who{"admin", "empleado", "ana", "ajeno", "plataforma"};
        // clang-format off
        const QList<QPair<const char *, QStringList>> table{
            //                                admin  empl.  ana  ajeno plataforma
            {"logo",                         {"CRD", "",    "",  "",   "CRD"}},
            {"mass e-mail picture",          {"C",   "C",   "",  "",   "CRD"}},
            {"another picture of the folder", {"CRD", "CRD", "",  "",   "CRD"}},
        };
        // clang-format on
        for (const auto &[kind, may] : table) {
            for (int i = 0; i < who.size(); ++i)
                QTest::addRow("%s, %s", qPrintable(who[i]), kind) << who[i] << QString::fromUtf8(kind) << may[i];
        }
    }
    void companyFolder() {
        QFETCH(QString, who);
        QFETCH(QString, kind);
        QFETCH(QString, may);
        // A new name of the kind, where the program stores it.
        const auto nameOf = [&] {
            if (kind == "logo")
                return company.id + "/logos/logo_" + company.id + "_" + ms() + ".jpg";
            if (kind == "mass e-mail picture")
                return EnviarPushEmisoresScreen::nombreObjeto(company.id, ms().toLongLong(), 0);
            return company.id + "/documentos/x_" + TestBackend::randomToken() + ".jpg";
        };
        const auto count = [&](const QString &n) {
            return one("select count(*) from storage.objects where bucket_id = 'empresas' and name = ?", {n});
        };
        const QString name = nameOf();
        GatewayReply r = gatewayRequest("POST", object("empresas/" + name), as(who), "\xFF\xD8\xFF nueva");
        QVERIFY2((r.status == 200) == may.contains('C'), r.body.constData());
        QCOMPARE(count(name), may.contains('C') ? QStringLiteral("1") : QStringLiteral("0"));
        // One the company stored: replaced, then deleted.
        const QString existing = nameOf();
        store("empresas", existing, "image/jpeg", "antes");
        auto upsert = as(who);
        upsert << qMakePair(QByteArray("x-upsert"), QByteArray("true"));
        r = gatewayRequest("POST", object("empresas/" + existing), upsert, "\xFF\xD8\xFF cambiada");
        QVERIFY2((r.status == 200) == may.contains('R'), r.body.constData());
        QCOMPARE(served("empresas", existing),
                 may.contains('R') ? QByteArray("\xFF\xD8\xFF cambiada") : QByteArray("antes"));
        r = gatewayRequest("DELETE", object("empresas/" + existing), as(who));
        QCOMPARE(count(existing), may.contains('D') ? QStringLiteral("0") : QStringLiteral("1"));
    }

    // Buckets take only the kinds the program uploads; what is served carries a kind its bucket takes and is
    // never guessed from its bytes.
    void kindsOfFile_data() {
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("a page among the company's pictures") << "empresas" << QByteArray("text/html") << false;
        QTest::newRow("a script as a photo") << "fotos-perfil" << QByteArray("application/javascript") << false;
        QTest::newRow("a drawing that runs script") << "empresas" << QByteArray("image/svg+xml") << false;
        QTest::newRow("a page with its type in capitals")
            << "empresas" << QByteArray("TEXT/HTML; charset=utf-8") << false;
        QTest::newRow("a JPEG logo") << "empresas" << QByteArray("image/jpeg") << true;
        QTest::newRow("a PNG mass e-mail picture") << "empresas" << QByteArray("image/png") << true;
        QTest::newRow("a JPEG photo") << "fotos-perfil" << QByteArray("image/jpeg") << true;
        QTest::newRow("a PNG signature") << "firmas" << QByteArray("image/png") << true;
        QTest::newRow("a JPEG as a signature") << "firmas" << QByteArray("image/jpeg") << false;
        QTest::newRow("a PDF attachment") << "adjuntos-notificaciones" << QByteArray("application/pdf") << true;
        QTest::newRow("a page as an attachment") << "adjuntos-notificaciones" << QByteArray("text/html") << false;
    }
    void kindsOfFile() {
        QFETCH(QString, bucket);
        QFETCH(QByteArray, type);
        QFETCH(bool, allowed);
        const QString who = bucket == "firmas" ? "ana" : bucket == "adjuntos-notificaciones" ? "plataforma" : "admin";
        // A name of the kind its writer stores there.
        const QString name = bucket == "fotos-perfil" ? pictureOfKind("foto del administrador").second
                             : bucket == "firmas"
                                 ? pictureOfKind("firma").second
                                 : (bucket == "adjuntos-notificaciones" ? QString() : company.id + "/") + "tipo_" +
                                       TestBackend::randomToken() + ".bin";
        const GatewayReply r = gatewayRequest("POST", object(bucket + "/" + name), as(who, type), "<html>x</html>");
        QVERIFY2((r.status == 200) == allowed, r.body.constData());
        if (!allowed) {
            QCOMPARE(r.object().value("statusCode").toString(), QStringLiteral("415"));
            QCOMPARE(one("select count(*) from storage.objects where name = ?", {name}), QStringLiteral("0"));
            return;
        }
        const GatewayReply served = gatewayRequest("GET", object("public/" + bucket + "/" + name), {});
        QCOMPARE(served.headers.value("content-type"), type);
        QCOMPARE(served.headers.value("x-content-type-options"), QByteArray("nosniff"));
    }

    // An object stored as a page before its bucket named its kinds is served as bytes, not as a page.
    void storedPagesAreNotServedAsPages() {
        const QString name = company.id + "/antigua_" + TestBackend::randomToken() + ".html";
        store("empresas", name, "text/html", "<script>alert(1)</script>");
        const GatewayReply r = gatewayRequest("GET", object("public/empresas/" + name), {});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(r.headers.value("x-content-type-options"), QByteArray("nosniff"));
    }

    // The addresses other clients load: only secure web addresses or the company's own stored objects.
    void logoAddresses_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("url"); // "{own}" / "{other}" / "{missing}": a stored logo's public address
        QTest::addColumn<bool>("allowed");
        QTest::newRow("a script address") << "admin"
                                          << "javascript:alert(document.cookie)" << false;
        QTest::newRow("a script address in capitals") << "admin"
                                                      << "JavaScript:alert(1)" << false;
        QTest::newRow("a plain web address") << "admin"
                                             << "http://logos.test/x.png" << false;
        QTest::newRow("a data address") << "admin"
                                        << "data:text/html,<script>x()</script>" << false;
        QTest::newRow("https with a quote") << "admin"
                                            << "https://logos.test/x.png\"onerror=\"x()" << false;
        QTest::newRow("a secure web address") << "admin"
                                              << "https://cdn.logos.test/empresa/logo.png?v=2" << true;
        QTest::newRow("the company's stored logo") << "admin"
                                                   << "{own}" << true;
        QTest::newRow("another company's stored logo") << "admin"
                                                       << "{other}" << false;
        QTest::newRow("a stored logo that does not exist") << "admin"
                                                           << "{missing}" << false;
        // A name with ".." segments, which the hosted store keeps as given: a browser reads its address as the
        // other company's logo.
        QTest::newRow("a stored logo whose name climbs to another company's") << "admin"
                                                                              << "{climbing}" << false;
        // The path of the company's stored logo at another place: only the backend's own address serves it.
        QTest::newRow("the stored logo's path at another host") << "admin"
                                                                << "http://evil.test{path}" << false;
        QTest::newRow("the stored logo's path at another host and port") << "admin"
                                                                         << "http://evil.test:8080{path}" << false;
        QTest::newRow("the stored logo's path at another port of the backend's host") << "admin"
                                                                                      << "{other port}{path}" << false;
        QTest::newRow("the stored logo's path at another host, secure") << "admin"
                                                                        << "https://logos.test{path}" << true;
        // Only the backend's whole origin is its own: an origin that merely starts like it, or one it starts with,
        // is another place.
        QTest::newRow("the stored logo at a host that starts with the backend's")
            << "admin"
            << "{scheme}://{host}.evil.test:{port}{path}" << false;
        QTest::newRow("the stored logo at the backend's origin followed by another host")
            << "admin"
            << "{origin}.evil.test{path}" << false;
        QTest::newRow("the stored logo at a port that starts with the backend's") << "admin"
                                                                                  << "{origin}0{path}" << false;
        QTest::newRow("the stored logo at a port the backend's starts with")
            << "admin"
            << "{origin one digit short}{path}" << false;
        QTest::newRow("the stored logo at the backend's origin in capitals") << "admin"
                                                                             << "{ORIGIN}{path}" << true;
        QTest::newRow("cleared") << "admin"
                                 << "" << true;
        QTest::newRow("platform administrator, a script address") << "plataforma"
                                                                  << "javascript:alert(1)" << false;
    }
    void logoAddresses() {
        QFETCH(QString, who);
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        const QString own = company.id + "/logos/logo_" + TestBackend::randomToken() + ".jpg";
        const QString others = other.id + "/logos/logo_" + TestBackend::randomToken() + ".jpg";
        const QString climbing = company.id + "/logos/../../" + others;
        store("empresas", own, "image/jpeg", "l");
        store("empresas", others, "image/jpeg", "l");
        store("empresas", climbing, "image/jpeg", "l");
        const QString base = backend.url() + "/storage/v1/object/public/empresas/";
        url.replace("{own}", base + own)
            .replace("{other}", base + others)
            .replace("{missing}", base + own + "x")
            .replace("{climbing}", base + climbing);
        url = addressOf(url, base + own);
        const QString before = one("select coalesce(logo_url, '') from tenants where id = ?::uuid", {company.id});
        auto h = as(who, "application/json");
        h << qMakePair(QByteArray("Prefer"), QByteArray("return=representation"));
        const GatewayReply r = gatewayRequest("PATCH", backend.url() + "/rest/v1/tenants?id=eq." + company.id, h,
                                              QJsonDocument(QJsonObject{{"logo_url", url}}).toJson());
        QVERIFY2((r.status == 200) == allowed, r.body.constData());
        QCOMPARE(one("select coalesce(logo_url, '') from tenants where id = ?::uuid", {company.id}),
                 allowed ? url : before);
    }

    void chatPhotoAddresses_data() {
        QTest::addColumn<QString>("url"); // "{own}" / "{other}": a stored chat photo's public address
        QTest::addColumn<bool>("allowed");
        QTest::newRow("a script address") << "javascript:alert(1)" << false;
        QTest::newRow("a plain web address") << "http://fotos.test/x.jpg" << false;
        QTest::newRow("a secure web address") << "https://fotos.test/x.jpg" << true;
        QTest::newRow("a stored chat photo of the company") << "{own}" << true;
        QTest::newRow("another company's stored chat photo") << "{other}" << false;
        QTest::newRow("a stored photo that is no chat photo") << "{profile}" << false;
        QTest::newRow("the stored chat photo's path at another host") << "http://evil.test{path}" << false;
        QTest::newRow("the stored chat photo's path at another host and port") << "http://evil.test:81{path}" << false;
        QTest::newRow("the stored chat photo's path at another port of the backend's host")
            << "{other port}{path}" << false;
        QTest::newRow("the stored chat photo at a host that starts with the backend's")
            << "{scheme}://{host}.evil.test:{port}{path}" << false;
        QTest::newRow("the stored chat photo at the backend's origin followed by another host")
            << "{origin}.evil.test{path}" << false;
        QTest::newRow("the stored chat photo at a port that starts with the backend's") << "{origin}0{path}" << false;
        QTest::newRow("the stored chat photo at a port the backend's starts with")
            << "{origin one digit short}{path}" << false;
    }
    void chatPhotoAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        const QString own = chatPhoto(convAna, "ana");
        const QString others = chatPhoto(convAna, "ajeno", other.id);
        const QString profile = company.id + "/" + users["ana"].usuarioId + "_" + TestBackend::randomToken() + ".jpg";
        for (const QString &name : {own, others, profile})
            store("fotos-perfil", name, "image/jpeg", "f");
        const QString base = backend.url() + "/storage/v1/object/public/fotos-perfil/";
        url.replace("{own}", base + own).replace("{other}", base + others).replace("{profile}", base + profile);
        url = addressOf(url, base + own);
        auto h = as("ana", "application/json");
        h << qMakePair(QByteArray("Prefer"), QByteArray("return=representation"));
        const GatewayReply r = gatewayRequest("POST", backend.url() + "/rest/v1/mensajes_soporte", h,
                                              QJsonDocument(QJsonObject{{"conversacion_id", convAna},
                                                                        {"remitente_auth_id", users["ana"].authId},
                                                                        {"mensaje", "📷 Foto"},
                                                                        {"foto_url", url}})
                                                  .toJson());
        QVERIFY2((r.status == 201) == allowed, r.body.constData());
        QCOMPARE(one("select count(*) from mensajes_soporte where conversacion_id = ?::uuid and foto_url = ?",
                     {convAna, url}),
                 allowed ? QStringLiteral("1") : QStringLiteral("0"));
    }
};

QUENZAR_TEST_MAIN(TestArchivosPorRol)
#include "tst_archivos_por_rol.moc"
