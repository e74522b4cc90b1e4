// quenzar-test: backend
#include "gateway_http.h"
#include "jwt.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QSignalSpy>
#include <QWebSocket>

// A realtime subscriber over a raw Phoenix socket (vsn 1.0.0), as the hosted service speaks it.
class PhoenixSocket : public QObject {
public:
    QWebSocket socket;
    QList<QJsonObject> received;
    int nextRef = 1;

    bool open(const QString &url, const QString &apiKey) {
        QString ws = url;
        ws.replace("http://", "ws://");
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QObject::connect(&socket, &QWebSocket::textMessageReceived, this,
                         [this](const QString &text) { received << QJsonDocument::fromJson(text.toUtf8()).object(); });
        socket.open(QUrl(ws + "/realtime/v1/websocket?apikey=" + apiKey + "&vsn=1.0.0"));
        return connected.wait(5000);
    }
    QString send(const QString &topic, const QString &event, const QJsonObject &payload) {
        const QString ref = QString::number(nextRef++);
        socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}, {"join_ref", ref}})
                .toJson(QJsonDocument::Compact)));
        return ref;
    }
    // Waits for a message matching `pred`; it is taken out of the list.
    std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject &)> &pred, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            for (int i = 0; i < received.size(); ++i) {
                if (pred(received[i]))
                    return received.takeAt(i);
            }
            QTest::qWait(20);
        }
        return std::nullopt;
    }
    std::optional<QJsonObject> reply(const QString &ref, int ms = 5000) {
        return waitFor([&](const QJsonObject &m) { return m.value("event") == "phx_reply" && m.value("ref") == ref; },
                       ms);
    }
    QJsonObject join(const QString &topic, const QString &token, const QJsonArray &changes, QString *ref = nullptr) {
        const QString r = send(topic, "phx_join",
                               {{"config", QJsonObject{{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
                                                       {"presence", QJsonObject{{"key", ""}}},
                                                       {"postgres_changes", changes}}},
                                {"access_token", token}});
        if (ref)
            *ref = r;
        return reply(r).value_or(QJsonObject());
    }
    std::optional<QJsonObject> change(const QString &topic, int ms = 3000) {
        return waitFor(
            [&](const QJsonObject &m) { return m.value("event") == "postgres_changes" && m.value("topic") == topic; },
            ms);
    }
};

class TestGatewayRealtime : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    static QJsonObject binding(const QString &event, const QString &table, const QString &filter = {}) {
        QJsonObject b{{"event", event}, {"schema", "public"}, {"table", table}};
        if (!filter.isEmpty())
            b.insert("filter", filter);
        return b;
    }
    QString tokenOf(const TestBackend::User &u) const {
        return backend.signIn(u.email, u.password).value("access_token").toString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(backend.available(), qPrintable(backend.problem())); }

    void joinReplyAndInsertEvent() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        const QString topic = "realtime:ordenes_changes_" + company.id;
        const QJsonObject reply = s.join(topic, tokenOf(admin),
                                         {binding("INSERT", "ordenes", "tenant_id=eq." + company.id),
                                          binding("UPDATE", "ordenes", "tenant_id=eq." + company.id)});
        QCOMPARE(reply.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
        const QJsonArray bindings =
            reply.value("payload").toObject().value("response").toObject().value("postgres_changes").toArray();
        QCOMPARE(bindings.size(), 2);
        QVERIFY(bindings[0].toObject().value("id").isDouble());
        QCOMPARE(bindings[0].toObject().value("filter").toString(), "tenant_id=eq." + company.id);
        const auto system = s.waitFor([](const QJsonObject &m) { return m.value("event") == "system"; });
        QVERIFY(system);
        QCOMPARE(system->value("payload").toObject().value("message").toString(),
                 QStringLiteral("Subscribed to PostgreSQL"));

        backend.exec("insert into ordenes (tenant_id, estado) values (?::uuid, 'POR ENVIAR')", {company.id});
        auto event = s.change(topic);
        QVERIFY(event);
        const QJsonObject payload = event->value("payload").toObject();
        QCOMPARE(payload.value("ids").toArray().first().toDouble(), bindings[0].toObject().value("id").toDouble());
        const QJsonObject data = payload.value("data").toObject();
        QCOMPARE(data.value("type").toString(), QStringLiteral("INSERT"));
        QCOMPARE(data.value("table").toString(), QStringLiteral("ordenes"));
        QCOMPARE(data.value("record").toObject().value("numero_orden").toString(), QStringLiteral("1001"));
        QVERIFY(!data.contains("old_record"));
        QVERIFY(!data.value("commit_timestamp").toString().isEmpty());
        bool hasEstado = false;
        for (const QJsonValue &c : data.value("columns").toArray())
            hasEstado = hasEstado || c.toObject().value("name") == "estado";
        QVERIFY(hasEstado);

        // An update carries the old row too; the binding of that event is the one named.
        backend.exec("update ordenes set estado = 'EN TRANSITO' where tenant_id = ?::uuid", {company.id});
        event = s.change(topic);
        QVERIFY(event);
        const QJsonObject upd = event->value("payload").toObject();
        QCOMPARE(upd.value("ids").toArray().first().toDouble(), bindings[1].toObject().value("id").toDouble());
        QCOMPARE(upd.value("data").toObject().value("old_record").toObject().value("estado").toString(),
                 QStringLiteral("POR ENVIAR"));
        QCOMPARE(upd.value("data").toObject().value("record").toObject().value("estado").toString(),
                 QStringLiteral("EN TRANSITO"));
    }

    // NOTIFY carries at most 8000 bytes; the row travels whole anyway.
    void rowsLargerThanANotification() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        const QString topic = "realtime:grande_" + company.id;
        QVERIFY(!s.join(topic, tokenOf(admin), {binding("INSERT", "ordenes")}).isEmpty());
        backend.exec("insert into ordenes (tenant_id, notas) values (?::uuid, repeat('ñ', 30000))", {company.id});
        const auto event = s.change(topic);
        QVERIFY(event);
        QCOMPARE(event->value("payload")
                     .toObject()
                     .value("data")
                     .toObject()
                     .value("record")
                     .toObject()
                     .value("notas")
                     .toString()
                     .size(),
                 30000);
    }

    void subscribersOnlySeeRowsTheyMayRead() {
        const auto companyA = backend.createCompany();
        const auto companyB = backend.createCompany();
        const auto adminA = backend.createUser(companyA, "ADMINISTRADOR");
        const auto adminB = backend.createUser(companyB, "ADMINISTRADOR");
        const auto superAdmin = backend.createUser(companyA, "SUPER_ADMIN");
        PhoenixSocket a, b, platform, anon;
        QVERIFY(a.open(backend.url(), backend.anonKey()) && b.open(backend.url(), backend.anonKey()) &&
                platform.open(backend.url(), backend.anonKey()) && anon.open(backend.url(), backend.anonKey()));
        // B asks for A's rows with a filter naming A's company: the rule, not the filter, decides.
        const QString topic = "realtime:vigilancia_" + companyA.id;
        QVERIFY(!a.join(topic, tokenOf(adminA), {binding("*", "ordenes", "tenant_id=eq." + companyA.id)}).isEmpty());
        QVERIFY(!b.join(topic, tokenOf(adminB), {binding("*", "ordenes", "tenant_id=eq." + companyA.id)}).isEmpty());
        QVERIFY(!platform.join(topic, tokenOf(superAdmin), {binding("*", "ordenes")}).isEmpty());
        QVERIFY(!anon.join(topic, backend.anonKey(), {binding("*", "ordenes")}).isEmpty());

        backend.exec("insert into ordenes (tenant_id) values (?::uuid)", {companyA.id});
        QVERIFY(a.change(topic));
        QVERIFY(platform.change(topic));
        backend.exec("delete from ordenes where tenant_id = ?::uuid", {companyA.id});
        const auto deleted = a.change(topic);
        QVERIFY(deleted);
        QCOMPARE(deleted->value("payload").toObject().value("data").toObject().value("type").toString(),
                 QStringLiteral("DELETE"));
        QVERIFY(platform.change(topic));
        QVERIFY(!b.change(topic, 1000));
        QVERIFY(!anon.change(topic, 200));
    }

    void filtersSelectRows_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("eq match") << "estado=eq.POR ENVIAR" << true;
        QTest::newRow("eq other") << "estado=eq.ENTREGADO" << false;
        QTest::newRow("neq") << "estado=neq.ENTREGADO" << true;
        QTest::newRow("in") << "estado=in.(ENTREGADO,POR ENVIAR)" << true;
        QTest::newRow("gt numeric, not text order") << "cantidad_bultos=gt.9" << true;
        QTest::newRow("lte numeric") << "cantidad_bultos=lte.9" << false;
    }

    void filtersSelectRows() {
        QFETCH(QString, filter);
        QFETCH(bool, delivered);
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        const QString topic = "realtime:filtro_" + company.id;
        QVERIFY(!s.join(topic, tokenOf(admin), {binding("INSERT", "ordenes", filter)}).isEmpty());
        backend.exec("insert into ordenes (tenant_id, estado, cantidad_bultos) values (?::uuid, 'POR ENVIAR', 10)",
                     {company.id});
        QCOMPARE(bool(s.change(topic, delivered ? 3000 : 800)), delivered);
    }

    void joinProblems() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        // An unsupported filter: the join succeeds, the extension reports the error.
        QJsonObject r =
            s.join("realtime:mal_" + company.id, tokenOf(admin), {binding("*", "ordenes", "estado=like.x*")});
        QCOMPARE(r.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
        auto system = s.waitFor([](const QJsonObject &m) { return m.value("event") == "system"; });
        QVERIFY(system);
        QCOMPARE(system->value("payload").toObject().value("status").toString(), QStringLiteral("error"));
        // A forged token: the join itself fails.
        r = s.join("realtime:forjado_" + company.id, "eyJhbGciOiJIUzI1NiJ9.e30.xxxx", {binding("*", "ordenes")});
        QCOMPARE(r.value("payload").toObject().value("status").toString(), QStringLiteral("error"));
        QVERIFY(r.value("payload")
                    .toObject()
                    .value("response")
                    .toObject()
                    .value("reason")
                    .toString()
                    .startsWith("InvalidJWTToken"));

        // Test controls: a withheld join gets no reply, a forced one an error.
        backend.setChannelJoin("retenido_" + company.id, "withhold");
        backend.setChannelJoin("rechazado_" + company.id, "error");
        QString ref;
        s.join("realtime:retenido_" + company.id, tokenOf(admin), {binding("*", "ordenes")}, &ref);
        QVERIFY(!s.reply(ref, 1000));
        r = s.join("realtime:rechazado_" + company.id, tokenOf(admin), {binding("*", "ordenes")});
        QCOMPARE(r.value("payload").toObject().value("status").toString(), QStringLiteral("error"));
        backend.setChannelJoin("retenido_" + company.id, "");
        r = s.join("realtime:retenido_" + company.id, tokenOf(admin), {binding("*", "ordenes")});
        QCOMPARE(r.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
    }

    void heartbeatLeaveAndGarbage() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        QString ref = s.send("phoenix", "heartbeat", {});
        auto r = s.reply(ref);
        QVERIFY(r);
        QCOMPARE(r->value("topic").toString(), QStringLiteral("phoenix"));
        const QString topic = "realtime:salida_" + company.id;
        QVERIFY(!s.join(topic, tokenOf(admin), {binding("*", "ordenes")}).isEmpty());
        ref = s.send(topic, "phx_leave", {});
        QVERIFY(s.reply(ref));
        QVERIFY(s.waitFor(
            [&](const QJsonObject &m) { return m.value("event") == "phx_close" && m.value("topic") == topic; }));
        backend.exec("insert into ordenes (tenant_id) values (?::uuid)", {company.id});
        QVERIFY(!s.change(topic, 800));

        // Garbage closes that socket only; the gateway goes on serving others.
        QSignalSpy closed(&s.socket, &QWebSocket::disconnected);
        s.socket.sendTextMessage("this is not a frame");
        QVERIFY(closed.wait(3000));
        PhoenixSocket other;
        QVERIFY(other.open(backend.url(), backend.anonKey()));
        QVERIFY(other.reply(other.send("phoenix", "heartbeat", {})));
    }

    void channelClosesWhenItsTokenExpires() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const auto token = [&](qint64 exp) {
            return QString::fromLatin1(
                Jwt::sign(QJsonObject{{"sub", admin.authId}, {"role", "authenticated"}, {"exp", exp}},
                          backend.jwtSecret().toUtf8()));
        };
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        const QString shortLived = "realtime:corto_" + company.id;
        const QString renewed = "realtime:renovado_" + company.id;
        QVERIFY(!s.join(shortLived, token(now + 2), {binding("*", "ordenes")}).isEmpty());
        QVERIFY(!s.join(renewed, token(now + 2), {binding("*", "ordenes")}).isEmpty());
        // A newer token moves the deadline of the second channel.
        s.send(renewed, "access_token", {{"access_token", token(now + 600)}});
        const auto closed = s.waitFor(
            [&](const QJsonObject &m) { return m.value("event") == "phx_close" && m.value("topic") == shortLived; },
            5000);
        QVERIFY(closed);
        QVERIFY(!s.waitFor(
            [&](const QJsonObject &m) { return m.value("event") == "phx_close" && m.value("topic") == renewed; }, 500));
        backend.exec("insert into ordenes (tenant_id) values (?::uuid)", {company.id});
        QVERIFY(s.change(renewed));
        QVERIFY(!s.change(shortLived, 300));
    }

    void upgradeNeedsTheApiKey() {
        QWebSocket ws;
        QSignalSpy connected(&ws, &QWebSocket::connected);
        QSignalSpy disconnected(&ws, &QWebSocket::disconnected);
        QString url = backend.url();
        url.replace("http://", "ws://");
        ws.open(QUrl(url + "/realtime/v1/websocket?apikey=nope&vsn=1.0.0"));
        QVERIFY(disconnected.wait(5000));
        QCOMPARE(connected.size(), 0);
    }
};

QUENZAR_TEST_MAIN(TestGatewayRealtime)
#include "tst_gateway_realtime.moc"
