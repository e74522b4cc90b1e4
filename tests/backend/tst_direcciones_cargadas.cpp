// quenzar-test: backend
// quenzar-test: timeout 240
#include "gateway_http.h"
#include "private_backend.h"
#include "storage_service.h"
#include "support/child_process.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

// The addresses a client stores for other clients to load, column by column: a picture a page loads is an https
// address or the company's own stored object at the backend's own origin; a link a page opens (or a receipt code
// prints) is an http or https address. Rows stored before these rules keep their values.
class TestDireccionesCargadas : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Filled once in initTestCase and shared by the slots that use the common backend. Its id is
    // part of every stored object's name and of the row filters, so it must exist before resolve,
    // write or current is called.
    TestBackend::Company company;
    // Keyed by the short names that the data rows give in their `who` column ("admin", "ana",
    // "beto", "recolector", "plataforma"). A name missing here would make operator[] insert an
    // empty user, and the request would then aim at an empty id.
    QMap<QString, TestBackend::User> users;
    // Access tokens under the same keys as `users`; an unknown key yields an empty token, not an
    // error.
    QMap<QString, QString> tokens;
    // `orden` is the row that write and current aim at. `otraOrden` lends its id to the names of
    // objects that must be refused for `orden`; both belong to ana, so the refusal cannot come
    // from whose order it is.
    QString orden, otraOrden;
    // Keeps names made within the same millisecond apart, see ms.
    int serial = 0;

    // First column of the first row as text. No row and a null both come back as an empty string,
    // so callers that need a row check for emptiness themselves.
    QString one(const QString &sql, const QVariantList &params = {}) const {
        const auto rows = backend.query(sql, params);
        return rows.isEmpty() ? QString() : rows.first().first().toString();
    }
    // Headers of a signed-in caller. The Prefer header asks for the changed rows in the reply,
    // which is what lets the old-address tests read back the row and see that exactly one was
    // touched.
    QList<QPair<QByteArray, QByteArray>> as(const QString &who) const {
        auto h = callerHeaders(backend.anonKey(), tokens.value(who));
        h << qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))
          << qMakePair(QByteArray("Prefer"), QByteArray("return=representation"));
        return h;
    }
    // An object stored as the company itself would (no rules), answered by its public address.
    QString stored(const QString &bucket, const QString &name) {
        // Row and file are both made, so the address names an object the storage knows and can
        // find on disk. The metadata says JPEG for each of them, the .png signatures included: the
        // cases differ by bucket and name, not by content.
        backend.exec("insert into storage.objects (bucket_id, name, metadata) values (?, ?, "
                     "'{\"mimetype\":\"image/jpeg\"}')",
                     {bucket, name});
        // Object names contain slashes, so the folders above the file have to exist before it can
        // be opened for writing.
        const QString path = StorageService::objectFile(backend.dataDir(), bucket, name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The content starts with the JPEG marker FF D8 FF. The space after the last \xFF also
        // ends the hex escape; a hex digit there would be read as part of it.
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("\xFF\xD8\xFF imagen");
        // Built on the backend's own url, so scheme, host and port match its origin; resolve
        // derives the wrong-port case from this same address.
        return backend.url() + "/storage/v1/object/public/" + bucket + "/" + name;
    }
    // Digits only, so the result can stand where a name carries a timestamp: at 1700000000000 the
    // first call gives "17000000000001" and the next one in the same millisecond "17000000000002".
    QString ms() { return QString::number(QDateTime::currentMSecsSinceEpoch()) + QString::number(++serial); }
    // A row's placeholder made real: a stored object of the kind the column's pages store.
    QString resolve(QString value) {
        const QString c = company.id;
        const QString ana = users["ana"].usuarioId;
        // Functions rather than ready addresses, so an object is stored just for the placeholder a
        // value contains. The closing brace is part of each key: "{su foto}" therefore does not
        // match inside "{su foto puesta por la oficina}".
        const QMap<QString, std::function<QString()>> kinds{
            {"{su foto}", [&] { return stored("fotos-perfil", c + "/" + ana + "_" + ms() + ".jpg"); }},
            {"{su foto puesta por la oficina}",
             [&] { return stored("fotos-perfil", c + "/repartidor_" + ana + "_" + ms() + ".jpg"); }},
            {"{la foto de Beto}",
             [&] { return stored("fotos-perfil", c + "/" + users["beto"].usuarioId + "_" + ms() + ".jpg"); }},
            {"{una foto de entrega}",
             [&] { return stored("fotos-perfil", c + "/entrega_" + orden + "_" + ms() + "_0123456789abcdef.jpg"); }},
            {"{la foto de entrega de otra orden}",
             [&] {
                 // Same bucket, company folder and name pattern as the accepted delivery photo;
                 // the order id is the one meaningful difference, so a refusal shows that the id
                 // is compared.
                 return stored("fotos-perfil", c + "/entrega_" + otraOrden + "_" + ms() + "_0123456789abcdef.jpg");
             }},
            {"{una firma}",
             [&] { return stored("firmas", c + "/firma_" + orden + "_" + ms() + "_0123456789abcdef.png"); }},
            {"{una firma de la cola}",
             [&] { return stored("firmas-entrega", c + "/firma_" + orden + "_" + ms() + "_0123456789abcdef.png"); }},
            {"{la firma de otra orden}",
             [&] { return stored("firmas", c + "/firma_" + otraOrden + "_" + ms() + "_0123456789abcdef.png"); }},
            {"{una firma guardada como foto}",
             [&] { return stored("fotos-perfil", c + "/firma_" + orden + "_" + ms() + "_0123456789abcdef.png"); }},
            {"{un logo}", [&] { return stored("empresas", c + "/logos/logo_" + c + "_" + ms() + ".jpg"); }},
        };
        // A value without a placeholder passes through untouched, which is how the literal
        // addresses of the data rows reach the request exactly as written.
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
            if (value.contains(it.key()))
                value.replace(it.key(), it.value()());
        }
        // The loop has already replaced the second placeholder here: "{en otro puerto}{su foto}"
        // is now the marker followed by a full address. The part after the marker is taken, and
        // the inner call finds nothing more to replace.
        if (value.contains("{en otro puerto}")) {
            // The path of a stored picture at a port the backend does not serve on.
            const QString address = resolve(value.section("{en otro puerto}", 1));
            // Only the port changes, so the path still names an existing object that would be
            // accepted at the right origin. Port 8000 becomes 8001; 65535 goes to 1, because 65536
            // is not a valid port.
            QUrl url(address);
            url.setPort(url.port() == 65535 ? 1 : url.port() + 1);
            value = url.toString();
        }
        return value;
    }

    // Writes `value` into `column` as `who` would through his page: his own row, his order, the company's
    // settings or profile, a notice; answers the HTTP status.
    int write(const QString &table, const QString &column, const QString &who, const QString &value) {
        // The four tables with a row to edit are patched, each in its own branch; what falls
        // through them is a notice table, where a new row is posted. A table added to the data
        // rows needs a branch here and the matching one in current.
        const QString rest = backend.url() + "/rest/v1/";
        const QJsonObject body{{column, value}};
        const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
        if (table == "usuarios") {
            // The administrator edits ana's row, everybody else their own. The avatar rows for
            // "ana" and "admin" therefore aim at the same record and can share their expectations.
            const QString target = who == "admin" ? users["ana"].usuarioId : users[who].usuarioId;
            return gatewayRequest("PATCH", rest + "usuarios?id=eq." + target, as(who), json).status;
        }
        // The order is `orden` whoever writes, so the administrator's refused case hits the same
        // row as the courier's.
        if (table == "ordenes")
            return gatewayRequest("PATCH", rest + "ordenes?id=eq." + orden, as(who), json).status;
        if (table == "tenants")
            return gatewayRequest("PATCH", rest + "tenants?id=eq." + company.id, as(who), json).status;
        if (table == "configuracion_envios")
            return gatewayRequest("PATCH", rest + "configuracion_envios?tenant_id=eq." + company.id, as(who), json)
                .status;
        // Reached for notices only: the platform's settings rows have already returned from the
        // branch above. The call is addressed to ana and does not look at `table`, so it suits
        // rows of notificaciones_repartidores alone.
        if (who == "plataforma") {
            // The platform administrator's broadcast.
            QJsonObject call{{"p_titulo", "Aviso " + value},
                             {"p_mensaje", "Mensaje"},
                             {"p_tenant_id", company.id},
                             {"p_repartidor_id", users["ana"].usuarioId},
                             {"p_tipo", "general"},
                             {"p_tiene_adjunto", true},
                             {"p_tipo_adjunto", column == "url_adjunto" ? "url" : "archivo"},
                             {column == "url_adjunto" ? "p_url_adjunto" : "p_archivo_url", value}};
            return gatewayRequest("POST", rest + "rpc/insertar_notificacion_push", as(who),
                                  QJsonDocument(call).toJson(QJsonDocument::Compact))
                .status;
        }
        // The receiver's column depends on the table, and the two conditions must agree: couriers'
        // notices name ana in repartidor_id, the others name the collector in recolector_id. The
        // attachment type follows the column under test, "url" for url_adjunto and "archivo" for
        // archivo_url.
        QJsonObject row{
            {"tenant_id", company.id},
            {table == "notificaciones_repartidores" ? "repartidor_id" : "recolector_id",
             table == "notificaciones_repartidores" ? users["ana"].usuarioId : users["recolector"].usuarioId},
            {"tipo", "general"},
            {"titulo", "Aviso"},
            {"mensaje", "Mensaje"},
            {"tiene_adjunto", true},
            {"tipo_adjunto", column == "url_adjunto" ? "url" : "archivo"},
            {column, value}};
        return gatewayRequest("POST", rest + table, as(who), QJsonDocument(row).toJson(QJsonDocument::Compact)).status;
    }
    // What `column` holds now in the row `write` aims at (for a notice: whether one holds `value`).
    QString current(const QString &table, const QString &column, const QString &who, const QString &value) {
        // Has to pick its row exactly as write does, or the test would compare a row that was not
        // written. The coalesce makes a null equal to the empty text, so clearing a field passes
        // whichever of the two is stored.
        if (table == "usuarios")
            return one("select coalesce(foto_perfil, '') from usuarios where id = ?::uuid",
                       {who == "admin" ? users["ana"].usuarioId : users[who].usuarioId});
        if (table == "ordenes")
            return one(QString("select coalesce(%1, '') from ordenes where id = ?::uuid").arg(column), {orden});
        if (table == "tenants")
            return one(QString("select coalesce(%1, '') from tenants where id = ?::uuid").arg(column), {company.id});
        if (table == "configuracion_envios")
            return one(
                QString("select coalesce(%1, '') from configuracion_envios where tenant_id = ?::uuid").arg(column),
                {company.id});
        // Notices are inserted, not edited, so there is no single row to read. A count of "0"
        // answers empty, anything else answers the value itself, which fits the comparison in
        // addressesByColumn. Names of tables and columns cannot be bound as parameters, hence the
        // arg; the value is bound.
        return one(QString("select count(*) from %1 where tenant_id = ?::uuid and %2 = ?").arg(table, column),
                   {company.id, value}) == "0"
                   ? QString()
                   : value;
    }

private slots:
    // Qt Test runs this once before the tests, and a failure here keeps them from running. The
    // order matters: users need the company, tokens need the users, and the orders need ana's
    // name.
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        company = backend.createCompany();
        users["admin"] = backend.createUser(company, "ADMINISTRADOR");
        users["ana"] = backend.createUser(company, "REPARTIDOR");
        users["beto"] = backend.createUser(company, "REPARTIDOR");
        // The collector has the same rol as a courier and is told apart by tipo_repartidor.
        users["recolector"] = backend.createUser(
            {.rol = "REPARTIDOR", .tenantId = company.id, .extra = {{"tipo_repartidor", "RECOLECTOR"}}});
        // The platform administrator belongs to no company, hence the null tenant id.
        users["plataforma"] = backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()});
        // Every account is signed in up front, so a broken login is reported with its key here
        // instead of as a wrong status in some address row.
        for (auto it = users.cbegin(); it != users.cend(); ++it) {
            tokens[it.key()] = backend.signIn(it->email, it->password).value("access_token").toString();
            QVERIFY2(!tokens[it.key()].isEmpty(), qPrintable(it.key()));
        }
        // The insert ties the order to ana by her name in repartidor_nombre, with no id of hers;
        // both orders start in 'EN REPARTO'.
        const QString insert = "insert into ordenes (tenant_id, estado, repartidor_nombre) values (?::uuid, "
                               "'EN REPARTO', ?) returning id::text";
        orden = one(insert, {company.id, users["ana"].nombre});
        otraOrden = one(insert, {company.id, users["ana"].nombre});
        QVERIFY(!orden.isEmpty() && !otraOrden.isEmpty());
    }

    // Every column under its rule, as the one who writes it through his pages. A courier once stored his avatar,
    // or the proof of his own order, as a tracking address or a script; an administrator a receipt code as a
    // script.
    void addressesByColumn_data() {
        // Each row runs addressesByColumn once, in this order and on shared records: what an
        // accepted row stores is still there when the next one starts.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("allowed");
        // The label shows the placeholder as written, since the real address is made only when the
        // test runs; it therefore stays the same from run to run and can be used to select a
        // single row.
        const auto row = [](const char *table, const char *column, const char *who, const char *value, bool allowed) {
            QTest::addRow("%s.%s, %s: %s", table, column, who, value) << table << column << who << value << allowed;
        };
        // Pictures: an https address or the company's own stored picture of that place.
        for (const char *who : {"ana", "admin"}) {
            row("usuarios", "foto_perfil", who, "http://evil.test/track.png", false);
            row("usuarios", "foto_perfil", who, "javascript:alert(1)", false);
            row("usuarios", "foto_perfil", who, "data:image/png;base64,AAAA", false);
            row("usuarios", "foto_perfil", who, "https://fotos.test/ana.jpg", true);
            row("usuarios", "foto_perfil", who, "{su foto}", true);
            row("usuarios", "foto_perfil", who, "{su foto puesta por la oficina}", true);
            // A picture of the same company in the same bucket, refused for the user id in its
            // name: belonging to the company is not enough for an avatar.
            row("usuarios", "foto_perfil", who, "{la foto de Beto}", false);
            row("usuarios", "foto_perfil", who, "{una foto de entrega}", false);
            row("usuarios", "foto_perfil", who, "{en otro puerto}{su foto}", false);
            // An empty value removes the picture and must stay possible.
            row("usuarios", "foto_perfil", who, "", true);
        }
        for (const char *column : {"foto_entrega", "firma_url"}) {
            row("ordenes", column, "ana", "http://evil.test/track.png", false);
            row("ordenes", column, "ana", "javascript:alert(1)", false);
            // URL schemes are case-insensitive, so the upper-case spelling has to be refused like
            // the one before it.
            row("ordenes", column, "ana", "JAVASCRIPT:alert(1)", false);
            row("ordenes", column, "ana", "file:///etc/passwd", false);
            row("ordenes", column, "ana", "https://pruebas.test/entrega.jpg", true);
            row("ordenes", column, "admin", "javascript:alert(1)", false);
        }
        row("ordenes", "foto_entrega", "ana", "{una foto de entrega}", true);
        row("ordenes", "foto_entrega", "ana", "{la foto de entrega de otra orden}", false);
        row("ordenes", "foto_entrega", "ana", "{su foto}", false);
        row("ordenes", "foto_entrega", "ana", "{en otro puerto}{una foto de entrega}", false);
        row("ordenes", "firma_url", "ana", "{una firma}", true);
        // firma_url takes signatures from two buckets, firmas and firmas-entrega, while
        // foto_entrega takes its stored pictures from fotos-perfil.
        row("ordenes", "firma_url", "ana", "{una firma de la cola}", true);
        row("ordenes", "firma_url", "ana", "{la firma de otra orden}", false);
        // The name is a proper signature name for this very order; the bucket is what differs from
        // the accepted cases, so name and bucket both count.
        row("ordenes", "firma_url", "ana", "{una firma guardada como foto}", false);
        row("ordenes", "firma_url", "ana", "{en otro puerto}{una firma}", false);
        row("tenants", "logo_url", "admin", "javascript:alert(1)", false);
        row("tenants", "logo_url", "admin", "{un logo}", true);
        // Links: http or https.
        for (const char *column : {"url_qr1_recibo", "url_qr2_recibo"}) {
            row("configuracion_envios", column, "admin", "javascript:alert(document.cookie)", false);
            // Browsers drop leading spaces and ignore the case of a scheme, so this text would
            // still run as a script if a page opened it.
            row("configuracion_envios", column, "admin", " JavaScript:alert(1)", false);
            row("configuracion_envios", column, "admin", "data:text/html,<script>x()</script>", false);
            row("configuracion_envios", column, "admin", "intent://x#Intent;end", false);
            row("configuracion_envios", column, "admin", "https://tienda.test/app?ref=recibo", true);
            // Plain http is accepted for a link, unlike for the pictures above, where an http
            // address on a foreign host is refused.
            row("configuracion_envios", column, "admin", "http://tienda.test/app", true);
            row("configuracion_envios", column, "admin", "", true);
        }
        // Written by the platform administrator into the company's settings row, through the same
        // PATCH as the administrator's rows.
        row("configuracion_envios", "actualizacion_windows_url", "plataforma", "javascript:alert(1)", false);
        row("configuracion_envios", "actualizacion_windows_url", "plataforma", "file:///C:/instalador.exe", false);
        row("configuracion_envios", "actualizacion_windows_url", "plataforma",
            "https://descargas.test/QuenzarPro_2.0.exe", true);
        // The site as the receipt completes it: "https://" before a text without a scheme.
        row("tenants", "sitio_web", "admin", "javascript:alert(1)", false);
        row("tenants", "sitio_web", "admin", "data:text/html,<b>x</b>", false);
        row("tenants", "sitio_web", "admin", "mi empresa", false);
        // Accepted and stored as typed: the test expects the same text back, so nothing may add
        // the scheme on saving.
        row("tenants", "sitio_web", "admin", "www.caribe.test", true);
        row("tenants", "sitio_web", "admin", "caribe.test/tienda", true);
        row("tenants", "sitio_web", "admin", "http://caribe.test", true);
        // The receipt completes only a text that does not start with "http://" or "https://" as written, so it
        // would print this one as "https://HTTP://caribe.test".
        row("tenants", "sitio_web", "admin", "HTTP://caribe.test", false);
        row("tenants", "sitio_web", "admin", "", true);
        for (const char *table : {"notificaciones_repartidores", "notificaciones_recolectores"}) {
            for (const char *column : {"url_adjunto", "archivo_url"}) {
                row(table, column, "admin", "javascript:alert(1)", false);
                row(table, column, "admin", "file:///etc/passwd", false);
                row(table, column, "admin", "https://estado.test/aviso", true);
            }
        }
        // These four go through the broadcast function instead of a direct insert, so they show
        // that the rule also holds on that path.
        row("notificaciones_repartidores", "url_adjunto", "plataforma", "javascript:alert(1)", false);
        row("notificaciones_repartidores", "url_adjunto", "plataforma", "https://estado.test/difusion", true);
        row("notificaciones_repartidores", "archivo_url", "plataforma", "vbscript:msgbox(1)", false);
        row("notificaciones_repartidores", "archivo_url", "plataforma", "http://archivos.test/aviso.pdf", true);
    }
    void addressesByColumn() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, who);
        QFETCH(QString, value);
        QFETCH(bool, allowed);
        // Resolved once and reused below. A second call would store another object under a new
        // name, and the value read back could not match the one sent.
        value = resolve(value);
        // Has to be read before the write, because earlier rows have left their values. When "{la
        // foto de Beto}" is refused, for example, ana's row must still hold the office's picture
        // accepted just before it.
        const QString before = current(table, column, who, value);
        const int status = write(table, column, who, value);
        // Comparing the two booleans catches both directions: an accepted bad address and a
        // refused good one.
        QVERIFY2((status >= 200 && status < 300) == allowed, qPrintable(QString::number(status) + " " + value));
        // The exact status matters: a refusal for lack of rights or a failed login would also fall
        // outside 2xx, and would pass for the rule at work.
        if (!allowed)
            QCOMPARE(status, 400); // 23514: the page shows the refusal
        QCOMPARE(current(table, column, who, value), allowed ? value : before);
    }

    // A row stored before the rules (older data) keeps its address and is saved again with it: its other columns
    // change as before; only a new address for that column is judged.
    void oldAddressesStayWithTheirRows_data() {
        // One row for each kind of column, paired with a harmless change that the same person
        // makes to the same record.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("other"); // another column the page writes, as JSON
        QTest::newRow("a courier's avatar") << "usuarios"
                                            << "foto_perfil"
                                            << "ana"
                                            << "{\"telefono\": \"5355550100\"}";
        QTest::newRow("a delivery photo") << "ordenes"
                                          << "foto_entrega"
                                          << "ana"
                                          << "{\"estado\": \"ENTREGADO\"}";
        QTest::newRow("a signature") << "ordenes"
                                     << "firma_url"
                                     << "ana"
                                     << "{\"estado\": \"ENTREGADO\"}";
        QTest::newRow("a receipt code") << "configuracion_envios"
                                        << "url_qr1_recibo"
                                        << "admin"
                                        << "{\"texto_qr1_recibo\": \"Tienda\"}";
        QTest::newRow("the company's site") << "tenants"
                                            << "sitio_web"
                                            << "admin"
                                            << "{\"descripcion\": \"Envíos\"}";
        QTest::newRow("the company's logo") << "tenants"
                                            << "logo_url"
                                            << "admin"
                                            << "{\"descripcion\": \"Envíos\"}";
    }
    void oldAddressesStayWithTheirRows() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, who);
        QFETCH(QString, other);
        // The settings are addressed by their company, the other tables by their own id.
        const QString key = table == "configuracion_envios" ? "tenant_id" : "id";
        QString id = table == "usuarios" ? users[who].usuarioId : table == "ordenes" ? QString() : company.id;
        // A fresh order for each run, because the order rows set the state to 'ENTREGADO'; the
        // shared `orden` must stay in 'EN REPARTO' for the other test.
        if (table == "ordenes") {
            id = one("insert into ordenes (tenant_id, estado, repartidor_nombre) values (?::uuid, 'EN REPARTO', ?) "
                     "returning id::text",
                     {company.id, users["ana"].nombre});
        }
        const QString old = "javascript:alert('antigua')";
        // Stored by direct SQL and not through a signed-in request, which would be refused for
        // such a text, as the last step of this test shows.
        QVERIFY(backend.exec(QString("update %1 set %2 = ? where %3 = ?::uuid").arg(table, column, key), {old, id}));
        const QString rest = backend.url() + "/rest/v1/" + table + "?" + key + "=eq." + id;
        GatewayReply r = gatewayRequest("PATCH", rest, as(who), other.toUtf8());
        // The row count is checked besides the status: a PATCH whose filter matches no row the
        // caller may change can also answer 200, with an empty array.
        QVERIFY2(r.status == 200 && r.array().size() == 1, r.body.constData());
        QCOMPARE(r.array().first().toObject().value(column).toString(), old);
        // Sent back as it stands (a page that saves every field): still the same address, still taken.
        r = gatewayRequest("PATCH", rest, as(who), QJsonDocument(QJsonObject{{column, old}}).toJson());
        QVERIFY2(r.status == 200 && r.array().size() == 1, r.body.constData());
        // Changed to another address of the same kind: judged.
        r = gatewayRequest("PATCH", rest, as(who),
                           QJsonDocument(QJsonObject{{column, QStringLiteral("javascript:alert('nueva')")}}).toJson());
        // Only the text inside the alert differs, 'nueva' against 'antigua'. What is tolerated is
        // therefore the unchanged value, not the kind of address the row already held.
        QCOMPARE(r.status, 400);
        // Read from the database itself, since the refused reply carries no row: the old address
        // must have survived the attempt.
        QCOMPARE(one(QString("select %1 from %2 where %3 = ?::uuid").arg(column, table, key), {id}), old);
    }

    // The rules come on top of a database that holds such addresses already (older data, the demo data): applying
    // them there runs through, nothing stored changes, and the demo company's administrator still saves its rows.
    void theRulesApplyOnADatabaseWithOldAddresses() {
        // Works on a backend of its own, because it overwrites whole columns of the demo company
        // and runs migration files again, which would disturb the tests on the shared one.
        PrivateBackend own({}, true);
        QVERIFY2(own.ok(), qPrintable(own.problema()));
        const QString tenant =
            own.sql("select tenant_id::text from usuarios where email = 'admin@caribe.demo'").toString();
        QVERIFY(!tenant.isEmpty());
        // Addresses stored before the rules, in every table they judge.
        const QStringList old{
            "update tenants set sitio_web = 'javascript:alert(1)', logo_url = 'javascript:logo()' "
            "where id = ?::uuid",
            "update usuarios set foto_perfil = 'javascript:foto()' where tenant_id = ?::uuid",
            "update ordenes set foto_entrega = 'javascript:x()', firma_url = 'javascript:firma()' "
            "where tenant_id = ?::uuid",
            "update configuracion_envios set url_qr1_recibo = 'tienda', actualizacion_windows_url = "
            "'javascript:instalar()' where tenant_id = ?::uuid",
            "update notificaciones_repartidores set url_adjunto = 'javascript:x()' where tenant_id = ?::uuid",
            "update mensajes_soporte set foto_url = 'javascript:foto()' where tenant_id = ?::uuid",
        };
        // The update sits in a WITH clause so that its changed rows can be counted. Zero would
        // mean that the table had nothing to judge, and the rest of the test would pass without
        // proving anything for it.
        for (const QString &sql : old)
            QVERIFY2(own.sql("with c as (" + sql + " returning 1) select count(*) from c", {tenant}).toInt() > 0,
                     qPrintable(sql));
        // One fingerprint of the photo and signature addresses of all orders, not just this
        // company's. Sorting inside the aggregate makes it independent of the order in which the
        // rows are read; the query after the migrations must stay identical for the two to be
        // comparable.
        const QString before =
            own.sql("select md5(string_agg(x::text, '|' order by x::text)) from (select foto_entrega, firma_url from "
                    "ordenes) x")
                .toString();

        const QProcessEnvironment env = own.gatewayEnvironment();
        // With a list of folders, findExecutable looks only in those; the second call without one
        // searches the PATH.
        QString psql = QStandardPaths::findExecutable("psql", {"/usr/lib/postgresql/15/bin"});
        if (psql.isEmpty())
            psql = QStandardPaths::findExecutable("psql");
        QVERIFY(!psql.isEmpty());
        const QDir migrations(qEnvironmentVariable("QUENZAR_SOURCE_DIR") + "/backend/migrations");
        // Sorted by name, so 1040 is applied before 1041. The count below catches a moved or
        // renamed file, or an unset QUENZAR_SOURCE_DIR, which would otherwise leave the loop with
        // nothing to apply.
        const QStringList rules = migrations.entryList({"1040_*.sql", "1041_*.sql"}, QDir::Files, QDir::Name);
        QCOMPARE(rules.size(), 2);
        for (const QString &file : rules) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            // -X ignores a personal psqlrc, ON_ERROR_STOP turns an SQL error into a failing exit
            // code instead of carrying on, and -1 wraps the file in one transaction, so a file
            // that fails half way leaves nothing behind.
            p.start(psql, {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-1", "-h", env.value("QUENZAR_GATEWAY_DB_HOST"), "-p",
                           env.value("QUENZAR_GATEWAY_DB_PORT"), "-U", env.value("QUENZAR_GATEWAY_DB_USER"), "-d",
                           env.value("QUENZAR_GATEWAY_DB_NAME"), "-f", migrations.filePath(file)});
            QString informe;
            QVERIFY2(esperarFinDeProceso(p, &informe), qPrintable(informe));
        }
        // The same fingerprint after both files: applying the rules may not clean or rewrite an
        // order's stored addresses.
        QCOMPARE(own.sql("select md5(string_agg(x::text, '|' order by x::text)) from (select foto_entrega, firma_url "
                         "from ordenes) x")
                     .toString(),
                 before);

        // The demo administrator saves the company's profile and settings, old addresses and all.
        const QJsonObject session =
            gatewayRequest("POST", own.url() + "/auth/v1/token?grant_type=password", callerHeaders(own.anonKey()),
                           QJsonDocument(QJsonObject{{"email", "admin@caribe.demo"},
                                                     {"password", own.demoPassword("admin@caribe.demo")}})
                               .toJson())
                .object();
        // Checked before the token is used, so a failed login is not mistaken for a refused save.
        QVERIFY(!session.value("access_token").toString().isEmpty());
        auto h = callerHeaders(own.anonKey(), session.value("access_token").toString());
        h << qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))
          << qMakePair(QByteArray("Prefer"), QByteArray("return=representation"));
        const auto patch = [&](const QString &path, const QJsonObject &values) {
            return gatewayRequest("PATCH", own.url() + "/rest/v1/" + path, h, QJsonDocument(values).toJson());
        };
        // The patch leaves sitio_web and logo_url out, though both hold script addresses by now;
        // the row must be saved and come back with its site unchanged.
        GatewayReply r = patch("tenants?id=eq." + tenant, {{"descripcion", "Otra"}});
        QVERIFY2(r.status == 200 && r.array().size() == 1, r.body.constData());
        QCOMPARE(r.array().first().toObject().value("sitio_web").toString(), QStringLiteral("javascript:alert(1)"));
        // This row holds 'tienda' as its receipt link, which is no http or https address, and an
        // installer address that is a script. Neither may block a change to the code's text.
        r = patch("configuracion_envios?tenant_id=eq." + tenant, {{"texto_qr1_recibo", "Tienda"}});
        QVERIFY2(r.status == 200 && r.array().size() == 1, r.body.constData());
        // The counterpart to the tolerated saves: a new script address in the same row is refused,
        // so the rules are in force on this database and not merely applied without error.
        r = patch("configuracion_envios?tenant_id=eq." + tenant, {{"url_qr1_recibo", "javascript:x()"}});
        QCOMPARE(r.status, 400);
    }
};

QUENZAR_TEST_MAIN(TestDireccionesCargadas)
#include "tst_direcciones_cargadas.moc"
