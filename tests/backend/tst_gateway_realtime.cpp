// quenzar-test: backend
// quenzar-test: cost 147
#include "gateway_http.h"
#include "jwt.h"
#include "phoenix_socket.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QWebSocket>

#include <algorithm>
#include <thread>

// Speaks the Phoenix protocol to the gateway's realtime socket: a test joins channels with
// bindings to tables, writes rows through the backend and judges the messages that come back. The
// backend is shared, also with tests running at the same time, so each test works on a new company
// or under a random name. Where a change must not arrive, a test commits a marker row after it if
// it can, since changes come in commit order; otherwise it waits a short while.
class TestGatewayRealtime : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // One entry of a join's postgres_changes. Without a filter the key is left out altogether, and
    // the channel then gets what the row rules let its reader see.
    static QJsonObject binding(const QString &event, const QString &table, const QString &filter = {}) {
        QJsonObject b{{"event", event}, {"schema", "public"}, {"table", table}};
        if (!filter.isEmpty())
            b.insert("filter", filter);
        return b;
    }
    // A database connection of the test's own (superuser, no row rules), for transactions the fixture's
    // helpers cannot hold open.
    QSqlDatabase connection(const QString &name) const {
        // A name already registered is taken again. The false keeps database() from opening it
        // before the settings below are in place. Qt ties a connection to the thread that made it,
        // so threads need names of their own.
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase("QPSQL", name);
        db.setHostName(backend.env("QUENZAR_PG_HOST"));
        db.setPort(backend.env("QUENZAR_PG_PORT").toInt());
        db.setDatabaseName(backend.env("QUENZAR_PG_DATABASE"));
        db.setUserName(backend.env("QUENZAR_PG_USER"));
        // The result of open() is not passed on: a caller learns of a failure from isOpen() or
        // from its first query.
        db.open();
        return db;
    }
    // Signs in anew at each call, so the token has the lifetime the backend gives it; a test that
    // needs its own expiry or claims signs a token itself with Jwt::sign. A failed sign-in gives
    // an empty string.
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
        // Both bindings filter on this company, so rows that other tests write at the same time
        // cannot come between the events awaited below.
        const QJsonObject reply = s.join(topic, tokenOf(admin),
                                         {binding("INSERT", "ordenes", "tenant_id=eq." + company.id),
                                          binding("UPDATE", "ordenes", "tenant_id=eq." + company.id)});
        QCOMPARE(reply.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
        // The reply lists the bindings in the order they were asked for and gives each an id. The
        // events below name these ids, which is how a client finds the binding a change belongs
        // to.
        const QJsonArray bindings =
            reply.value("payload").toObject().value("response").toObject().value("postgres_changes").toArray();
        QCOMPARE(bindings.size(), 2);
        QVERIFY(bindings[0].toObject().value("id").isDouble());
        QCOMPARE(bindings[0].toObject().value("filter").toString(), "tenant_id=eq." + company.id);
        // The join reply and the state of the database subscription are two messages: the reply
        // can say ok while the system message reports an error, as joinProblems shows.
        const auto system = s.waitFor([](const QJsonObject &m) { return m.value("event") == "system"; });
        QVERIFY(system);
        QCOMPARE(system->value("payload").toObject().value("message").toString(),
                 QStringLiteral("Subscribed to PostgreSQL"));

        backend.exec("insert into ordenes (tenant_id, estado) values (?::uuid, 'POR ENVIAR')", {company.id});
        auto event = s.change(topic);
        QVERIFY(event);
        const QJsonObject payload = event->value("payload").toObject();
        // The INSERT was the first binding asked for, so its id is expected here; the update below
        // must carry the second one's.
        QCOMPARE(payload.value("ids").toArray().first().toDouble(), bindings[0].toObject().value("id").toDouble());
        const QJsonObject data = payload.value("data").toObject();
        QCOMPARE(data.value("type").toString(), QStringLiteral("INSERT"));
        QCOMPARE(data.value("table").toString(), QStringLiteral("ordenes"));
        // The insert gives no numero_orden, so this value comes from the database: the record is
        // the row as stored, not just the columns the statement named.
        QCOMPARE(data.value("record").toObject().value("numero_orden").toString(), QStringLiteral("1001"));
        QVERIFY(!data.contains("old_record"));
        QVERIFY(!data.value("commit_timestamp").toString().isEmpty());
        bool hasEstado = false;
        for (const QJsonValue &c : data.value("columns").toArray())
            hasEstado = hasEstado || c.toObject().value("name") == "estado";
        QVERIFY(hasEstado);

        // An update names the binding of that event; under row security the old row is only its key, as the
        // hosted service sends it.
        backend.exec("update ordenes set estado = 'EN TRANSITO' where tenant_id = ?::uuid", {company.id});
        event = s.change(topic);
        QVERIFY(event);
        const QJsonObject upd = event->value("payload").toObject();
        QCOMPARE(upd.value("ids").toArray().first().toDouble(), bindings[1].toObject().value("id").toDouble());
        const QString id = data.value("record").toObject().value("id").toString();
        // The whole object is compared, so any column besides the key in old_record fails the
        // test.
        QCOMPARE(upd.value("data").toObject().value("old_record").toObject(), QJsonObject({{"id", id}}));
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
        // The binding has no filter, yet only this company's rows can come: an administrator reads
        // no others, as subscribersOnlySeeRowsTheyMayRead checks.
        QVERIFY(!s.join(topic, tokenOf(admin), {binding("INSERT", "ordenes")}).isEmpty());
        // The letter ñ takes two bytes in UTF-8, so the column alone is 60,000 bytes, far past the
        // 8000 of a notification. In a QString it is one unit, hence the 30000 expected below.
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
        // Five readers of the same topic: a is A's administrator with a filter on A, b is B's with
        // that same filter, bAll is B's without one, platform reads every company, and anon has
        // only the public key as its token.
        PhoenixSocket a, b, bAll, platform, anon;
        QVERIFY(a.open(backend.url(), backend.anonKey()) && b.open(backend.url(), backend.anonKey()) &&
                bAll.open(backend.url(), backend.anonKey()) && platform.open(backend.url(), backend.anonKey()) &&
                anon.open(backend.url(), backend.anonKey()));
        // B asks for A's rows with a filter naming A's company: the rule, not the filter, decides.
        const QString topic = "realtime:vigilancia_" + companyA.id;
        QVERIFY(!a.join(topic, tokenOf(adminA), {binding("*", "ordenes", "tenant_id=eq." + companyA.id)}).isEmpty());
        QVERIFY(!b.join(topic, tokenOf(adminB), {binding("*", "ordenes", "tenant_id=eq." + companyA.id)}).isEmpty());
        QVERIFY(!bAll.join(topic, tokenOf(adminB), {binding("*", "ordenes")}).isEmpty());
        QVERIFY(!platform.join(topic, tokenOf(superAdmin), {binding("*", "ordenes")}).isEmpty());
        // Even the anonymous reader's join is answered; what keeps the rows from it is the check
        // made for each change, judged in the last line of the test.
        QVERIFY(!anon.join(topic, backend.anonKey(), {binding("*", "ordenes")}).isEmpty());

        const QString id =
            backend.query("insert into ordenes (tenant_id) values (?::uuid) returning id::text", {companyA.id})
                .value(0)
                .value("id")
                .toString();
        // The platform administrator reads every company, so tests running beside this one add their rows to his
        // feed: he is asked for this row's changes only.
        const auto aboutThisRow = [&](const QString &type) {
            // The type is captured by value because the returned function outlives the call that
            // made it; topic and id are locals of the test and last long enough by reference. The
            // id is looked for in both places, since an insert has no old_record and a delete no
            // record.
            return [&, type](const QJsonObject &m) {
                const QJsonObject d = m.value("payload").toObject().value("data").toObject();
                return m.value("event") == "postgres_changes" && m.value("topic") == topic && d.value("type") == type &&
                       (d.value("record").toObject().value("id") == id ||
                        d.value("old_record").toObject().value("id") == id);
            };
        };
        // Takes the insert out of a's messages, so that the next change a gives is whatever
        // followed it. Platform waits by row instead, because its feed holds the rows of other
        // tests too.
        QVERIFY(a.change(topic));
        QVERIFY(platform.waitFor(aboutThisRow("INSERT"), kEsperaLarga));

        // A delete is known by its key only: a filter on another column matches none (as on the hosted service),
        // an unfiltered reader who may read the row gets its key, and nobody else gets anything.
        backend.exec("delete from ordenes where id = ?::uuid", {id});
        const auto deleted = platform.waitFor(aboutThisRow("DELETE"), kEsperaLarga);
        QVERIFY(deleted);
        const QJsonObject data = deleted->value("payload").toObject().value("data").toObject();
        QCOMPARE(data.value("type").toString(), QStringLiteral("DELETE"));
        QCOMPARE(data.value("old_record").toObject(), QJsonObject({{"id", id}}));
        QVERIFY(!data.contains("record"));

        // Markers committed after the delete: whoever gets his marker first had his chance at the delete.
        backend.exec("insert into ordenes (tenant_id, notas) values (?::uuid, 'marca')", {companyA.id});
        backend.exec("insert into ordenes (tenant_id, notas) values (?::uuid, 'marca')", {companyB.id});
        // The delete was committed before both markers, so had either reader been sent it, it
        // would come first here and its type would be DELETE. For a it fails the filter on
        // tenant_id, which a bare key does not carry; bAll may not read the row.
        for (PhoenixSocket *s : {&a, &bAll}) {
            const auto next = s->change(topic);
            QVERIFY(next);
            QCOMPARE(next->value("payload").toObject().value("data").toObject().value("type").toString(),
                     QStringLiteral("INSERT"));
        }
        // Nothing at all may reach b: A's rows pass its filter but not the row rules, and B's
        // marker passes the rules but not the filter. The wait can be short, since the markers
        // have already reached the other readers.
        QVERIFY(!b.change(topic, 300));
        QVERIFY(!anon.change(topic, 100));
    }

    // A rule that narrows what a role reads narrows what it receives: a courier's channel without a filter on the
    // notices and on the position fixes carries his own rows, never a colleague's.
    void restrictiveRulesNarrowACouriersFeed_data() {
        // Both tables go through the same test, which needs them to have the columns tenant_id and
        // repartidor_id.
        QTest::addColumn<QString>("table");
        QTest::newRow("notices") << "notificaciones_repartidores";
        QTest::newRow("position fixes") << "ubicaciones_repartidores";
    }
    void restrictiveRulesNarrowACouriersFeed() {
        QFETCH(QString, table);
        const auto company = backend.createCompany();
        const auto ana = backend.createUser(company, "REPARTIDOR");
        const auto pepe = backend.createUser(company, "REPARTIDOR");
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        const QString topic = "realtime:propias_" + ana.usuarioId;
        QVERIFY(!s.join(topic, tokenOf(ana), {binding("*", table)}).isEmpty());
        // Waits until the subscription has reported its state, so that both rows below are written
        // under a channel that is already listening.
        QVERIFY(s.waitFor([](const QJsonObject &m) { return m.value("event") == "system"; }));
        // The colleague's row first, then her own: changes arrive in commit order, so her row proves the
        // colleague's had its chance.
        for (const auto &who : {pepe, ana})
            QVERIFY(backend.exec(QString("insert into %1 (tenant_id, repartidor_id) values (?::uuid, ?)").arg(table),
                                 {company.id, who.usuarioId}));
        const auto event = s.change(topic);
        QVERIFY(event);
        // Had the colleague's row been delivered, it would be this first change and carry his id.
        // The wait after it makes sure that her row is not followed by another.
        QCOMPARE(event->value("payload").toObject().value("data").toObject().value("record").toObject().value(
                     "repartidor_id"),
                 QJsonValue(ana.usuarioId));
        QVERIFY(!s.change(topic, 300));
    }

    // A filter decides on the changed row's own value, as the database compares it: numbers as numbers, and at
    // the bound lte and gte deliver while lt and gt do not. A marker row committed after the probe, on a binding
    // of its own, proves that an undelivered probe had its chance.
    void filtersSelectRows_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("eq match") << "estado=eq.POR ENVIAR" << true;
        QTest::newRow("eq other") << "estado=eq.ENTREGADO" << false;
        QTest::newRow("neq") << "estado=neq.ENTREGADO" << true;
        QTest::newRow("in") << "estado=in.(ENTREGADO,POR ENVIAR)" << true;
        // The probe row holds 10. As text "10" sorts before "9", and this filter would miss it; as
        // a number 10 is greater than 9, and the row is delivered.
        QTest::newRow("gt numeric, not text order") << "cantidad_bultos=gt.9" << true;
        // The opposite trap: compared as text, "10" would count as below "9" and the row would be
        // delivered.
        QTest::newRow("lte below the value") << "cantidad_bultos=lte.9" << false;
        QTest::newRow("lte at the bound") << "cantidad_bultos=lte.10" << true;
        QTest::newRow("gte at the bound") << "cantidad_bultos=gte.10" << true;
        QTest::newRow("lt at the bound") << "cantidad_bultos=lt.10" << false;
        QTest::newRow("gt at the bound") << "cantidad_bultos=gt.10" << false;
        QTest::newRow("lt above the value") << "cantidad_bultos=lt.11" << true;
        QTest::newRow("gte above the value") << "cantidad_bultos=gte.11" << false;
    }

    // Sends two rows through one channel: the probe, with estado POR ENVIAR and 10 packages, which
    // the filter under test judges, and then the marker, which a second binding always lets
    // through. The verdict is whether the probe came by the time the marker is there.
    void filtersSelectRows() {
        QFETCH(QString, filter);
        QFETCH(bool, delivered);
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        const QString topic = "realtime:filtro_" + company.id;
        // A random text, so that the second binding matches this run's marker row and never the
        // probe.
        const QString marca = "marca-" + TestBackend::randomToken();
        QVERIFY(!s.join(topic, tokenOf(admin),
                        {binding("INSERT", "ordenes", filter), binding("INSERT", "ordenes", "notas=eq." + marca)})
                     .isEmpty());
        const QString insert = "insert into ordenes (tenant_id, estado, cantidad_bultos, notas) values (?::uuid, "
                               "'POR ENVIAR', ?, ?)";
        // The probe has to be committed before the marker. In the other order the marker's arrival
        // would say nothing about the probe.
        QVERIFY(backend.exec(insert, {company.id, 10, "sonda"}));
        // The marker may match the filter under test as well, as with estado=eq.POR ENVIAR. That
        // does no harm, because the verdict looks for the probe's notas only.
        QVERIFY(backend.exec(insert, {company.id, 1, marca}));
        const auto notas = [](const QJsonObject &m) {
            return m.value("payload").toObject().value("data").toObject().value("record").toObject().value("notas");
        };
        // A delivered change may take its time on a loaded machine; the wait ends when it comes.
        QVERIFY(s.waitFor(
            [&](const QJsonObject &m) { return m.value("event") == "postgres_changes" && notas(m) == marca; }));
        // The messages that waitFor passed over on its way to the marker are still in received. A
        // probe that was delivered is therefore among them, and one that is not there was held
        // back, not late.
        const bool llegada = std::any_of(s.received.cbegin(), s.received.cend(), [&](const QJsonObject &m) {
            return m.value("event") == "postgres_changes" && notas(m) == QLatin1String("sonda");
        });
        QCOMPARE(llegada, delivered);
    }

    // A join can fail in two places, and a client has to watch both: in the reply to the join
    // itself, or later in a system message after a reply that said ok.
    void joinProblems() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        // An unsupported filter: the join succeeds, the extension reports the error.
        QJsonObject r =
            s.join("realtime:mal_" + company.id, tokenOf(admin), {binding("*", "ordenes", "estado=like.x*")});
        QCOMPARE(r.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
        // The reply above was ok, so this message is the only sign a client gets that no changes
        // will come for the filter.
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
        // The controls take the channel's name without the "realtime:" that begins its topic. The
        // company id in the name keeps them from touching the channels of other tests.
        backend.setChannelJoin("rechazado_" + company.id, "error");
        QString ref;
        // The message's reference comes back through the last argument, because there is no reply
        // to read it from. With it the next line can tell a missing answer from the answer to some
        // other message.
        s.join("realtime:retenido_" + company.id, tokenOf(admin), {binding("*", "ordenes")}, &ref);
        QVERIFY(!s.reply(ref, 1000));
        r = s.join("realtime:rechazado_" + company.id, tokenOf(admin), {binding("*", "ordenes")});
        QCOMPARE(r.value("payload").toObject().value("status").toString(), QStringLiteral("error"));
        // Takes the control back before the same topic is joined again on the same socket. The ok
        // that follows shows that the join left unanswered does not block its topic.
        backend.setChannelJoin("retenido_" + company.id, "");
        r = s.join("realtime:retenido_" + company.id, tokenOf(admin), {binding("*", "ordenes")});
        QCOMPARE(r.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
    }

    void heartbeatLeaveAndGarbage() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        // A heartbeat goes to the topic "phoenix", which is not a channel, so it needs no join
        // before it; the answer is found by the reference that send returns.
        QString ref = s.send("phoenix", "heartbeat", {});
        auto r = s.reply(ref);
        QVERIFY(r);
        QCOMPARE(r->value("topic").toString(), QStringLiteral("phoenix"));
        const QString topic = "realtime:salida_" + company.id;
        QVERIFY(!s.join(topic, tokenOf(admin), {binding("*", "ordenes")}).isEmpty());
        ref = s.send(topic, "phx_leave", {});
        // Leaving brings two messages: the reply to the request, found by its reference, and a
        // phx_close for the topic, awaited next.
        QVERIFY(s.reply(ref));
        QVERIFY(s.waitFor(
            [&](const QJsonObject &m) { return m.value("event") == "phx_close" && m.value("topic") == topic; }));
        backend.exec("insert into ordenes (tenant_id) values (?::uuid)", {company.id});
        // No marker can help here, since the channel that would carry it is closed. The test can
        // only give a wrong delivery time to show.
        QVERIFY(!s.change(topic, 800));

        // Garbage closes that socket only; the gateway goes on serving others.
        QSignalSpy closed(&s.socket, &QWebSocket::disconnected);
        s.socket.sendTextMessage("this is not a frame");
        // The spy was set up before the text was sent, so the disconnection cannot slip by
        // unnoticed between the two steps.
        QVERIFY(closed.wait(kEsperaLarga));
        PhoenixSocket other;
        QVERIFY(other.open(backend.url(), backend.anonKey()));
        // A heartbeat answered on a new socket shows more than an accepted connection: the gateway
        // still reads and answers messages.
        QVERIFY(other.reply(other.send("phoenix", "heartbeat", {})));
    }

    void channelClosesWhenItsTokenExpires() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        // Read once and used for all the tokens, so their expiry times can be compared: both
        // channels start with a token that ends at now + 4.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The test signs its own tokens with the backend's secret, because it has to choose the
        // second they expire. The subject is a real user, so the row rules still find a company
        // for it.
        const auto token = [&](qint64 exp) {
            return QString::fromLatin1(
                Jwt::sign(QJsonObject{{"sub", admin.authId}, {"role", "authenticated"}, {"exp", exp}},
                          backend.jwtSecret().toUtf8()));
        };
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        const QString shortLived = "realtime:corto_" + company.id;
        const QString renewed = "realtime:renovado_" + company.id;
        // The renewed channel is joined and renewed first, so that a slow join cannot let its first token lapse.
        QVERIFY(!s.join(renewed, token(now + 4), {binding("*", "ordenes")}).isEmpty());
        // A newer token moves the deadline of the channel.
        s.send(renewed, "access_token", {{"access_token", token(now + 600)}});
        // This token ends in the same second as the first token of the renewed channel. Once this
        // channel has been closed, the other one's old deadline has passed too, and if it is still
        // open it is thanks to the newer token.
        QVERIFY(!s.join(shortLived, token(now + 4), {binding("*", "ordenes")}).isEmpty());
        const auto closed = s.waitFor(
            [&](const QJsonObject &m) { return m.value("event") == "phx_close" && m.value("topic") == shortLived; });
        QVERIFY(closed);
        // Half a second more for a close that comes late; a phx_close for the renewed channel
        // would mean that the newer token was not taken into account.
        QVERIFY(!s.waitFor(
            [&](const QJsonObject &m) { return m.value("event") == "phx_close" && m.value("topic") == renewed; }, 500));
        // One row asked of both channels: the renewed one must still deliver it, so it is working
        // and not merely open, and the expired one must stay silent.
        backend.exec("insert into ordenes (tenant_id) values (?::uuid)", {company.id});
        QVERIFY(s.change(renewed));
        QVERIFY(!s.change(shortLived, 300));
    }

    // Joins answered later (they ask the database first) still count: the 101st of a burst is refused.
    void channelLimitHoldsForJoinsBackToBack() {
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        const QString prefix = "realtime:limite_" + TestBackend::randomToken(6) + "_";
        QStringList refs;
        // All 105 joins are sent before any answer is read. A limit that counted only the channels
        // already joined would see few or none at that moment and let too many through.
        for (int i = 0; i < 105; ++i)
            refs << s.send(prefix + QString::number(i), "phx_join", {{"config", QJsonObject()}});
        int ok = 0, refused = 0;
        for (const QString &ref : refs) {
            // Answers are looked up by reference, so they may come in any order. The test counts
            // them: 100 accepted, and 105 - 100 = 5 refused, each with the reason for the limit.
            const auto r = s.reply(ref);
            QVERIFY(r);
            const QJsonObject payload = r->value("payload").toObject();
            if (payload.value("status") == "ok") {
                ++ok;
            } else {
                ++refused;
                QVERIFY(payload.value("response")
                            .toObject()
                            .value("reason")
                            .toString()
                            .startsWith("ChannelRateLimitReached"));
            }
        }
        QCOMPARE(ok, 100);
        QCOMPARE(refused, 5);
    }

    // A channel takes at most 100 bindings, and a socket 1,000 over its channels, counting the joins still waiting
    // for the database; a topic joined again counts once. Pages ask for a few a channel.
    void bindingsAreBoundedPerChannelAndSocket_data() {
        QTest::addColumn<QList<int>>("joins"); // bindings of each join, in turn; the last one's answer is judged
        QTest::addColumn<bool>("rejoin");      // the last join under the first one's topic
        QTest::addColumn<bool>("backToBack");  // sent without waiting for the answers
        QTest::addColumn<QString>("status");
        // Ten joins of 100 bindings: each channel is at its own bound, and together they make the
        // 1,000 of the socket.
        const QList<int> tenFull(10, 100);
        QTest::newRow("a channel at its bound") << QList<int>{100} << false << false << "ok";
        QTest::newRow("a channel past its bound") << QList<int>{101} << false << false << "error";
        QTest::newRow("a socket at its bound") << tenFull << false << false << "ok";
        // The eleventh join asks for a single binding, far below the bound of a channel, so only
        // the socket's total of 1,001 can refuse it.
        QTest::newRow("a socket past its bound") << tenFull + QList<int>{1} << false << false << "error";
        QTest::newRow("a socket past its bound, back to back") << tenFull + QList<int>{1} << false << true << "error";
        // The last join replaces the first one's 100 bindings: 1,000 - 100 + 100 is still 1,000.
        // If the old ones went on counting, the total would be 1,100 and the join would be
        // refused.
        QTest::newRow("a full socket joining one of its topics again")
            << tenFull + QList<int>{100} << true << false << "ok";
    }
    // Sends the joins of a row in turn and judges the answer to the last; the earlier ones must
    // all be ok. Otherwise a refusal that came too early could pass for the expected one.
    void bindingsAreBoundedPerChannelAndSocket() {
        QFETCH(QList<int>, joins);
        QFETCH(bool, rejoin);
        QFETCH(bool, backToBack);
        QFETCH(QString, status);
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        const QString prefix = "realtime:enlaces_" + TestBackend::randomToken(6) + "_";
        std::optional<QJsonObject> last;
        QStringList refs;
        for (qsizetype i = 0; i < joins.size(); ++i) {
            // The bindings of a join are all alike, so the expected bounds hold only as long as
            // the gateway counts each of them and does not merge equal ones.
            QJsonArray changes;
            for (int b = 0; b < joins.at(i); ++b)
                changes.append(binding("*", "ordenes"));
            // Only the last join can go back to the first topic, the one numbered 0; the others
            // get a topic each.
            const bool again = rejoin && i + 1 == joins.size();
            refs << s.send(
                prefix + QString::number(again ? 0 : i), "phx_join",
                {{"config", QJsonObject{{"postgres_changes", changes}}}, {"access_token", backend.anonKey()}});
            // One at a time: the answer is awaited before the next join goes out, so the gateway
            // has settled each join before it counts the following one.
            if (!backToBack) {
                last = s.reply(refs.last());
                QVERIFY(last);
                if (i + 1 < joins.size())
                    QCOMPARE(last->value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
            }
        }
        // The answers are read after everything was sent. Each round first checks the answer kept
        // from the round before and then replaces it, so with eleven joins ten are checked for ok
        // and the eleventh is left in last for the verdict.
        if (backToBack) {
            for (const QString &ref : std::as_const(refs)) {
                if (last)
                    QCOMPARE(last->value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
                last = s.reply(ref);
                QVERIFY(last);
            }
        }
        const QJsonObject payload = last->value("payload").toObject();
        QCOMPARE(payload.value("status").toString(), status);
        // The reason matters too: a join refused for something else, such as the limit of
        // channels, must not pass for this bound.
        if (status == QLatin1String("error")) {
            QVERIFY2(payload.value("response").toObject().value("reason").toString().startsWith("TooManyBindings"),
                     QJsonDocument(payload).toJson().constData());
        }
    }

    // The texts a socket's channels keep (topics, join references, filters) are bounded per socket, however many
    // joins bring them, each within the bound: 128K characters in all.
    void channelTextsAreBoundedPerSocket_data() {
        QTest::addColumn<QString>("part");    // what each join brings 50,000 characters of: "filter" or "topic"
        QTest::addColumn<int>("joins");       // the last one's answer is judged
        QTest::addColumn<bool>("rejoin");     // the last join under the first one's topic
        QTest::addColumn<bool>("backToBack"); // sent without waiting for the answers
        QTest::addColumn<QString>("status");  // of the last join
        QTest::addColumn<QString>("refusal"); // what its reason starts with, when refused
        // Two filters of 50,000 characters make 100,000, under the 131,072 of the bound; a third
        // makes 150,000 and goes past it. The topics and references add only a little to that.
        QTest::newRow("filters within the bound") << "filter" << 2 << false << false << "ok"
                                                  << "";
        QTest::newRow("filters past the bound") << "filter" << 3 << false << false << "error"
                                                << "FiltersTooLarge";
        QTest::newRow("filters past the bound, back to back") << "filter" << 3 << false << true << "error"
                                                              << "FiltersTooLarge";
        QTest::newRow("topics past the bound") << "topic" << 3 << false << false << "error"
                                               << "TopicTooLarge";
        // The third join takes the place of the first, so two long topics are kept, about 100,000
        // characters. Counting the old one as well would make 150,000 and refuse the join.
        QTest::newRow("a topic joined again keeps its own place") << "topic" << 3 << true << false << "ok"
                                                                  << "";
    }
    // Works as bindingsAreBoundedPerChannelAndSocket does, with long texts in place of many
    // bindings: the answer to the last join is judged, and those before it must be ok.
    void channelTextsAreBoundedPerSocket() {
        QFETCH(QString, part);
        QFETCH(int, joins);
        QFETCH(bool, rejoin);
        QFETCH(bool, backToBack);
        QFETCH(QString, status);
        QFETCH(QString, refusal);
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        const QString prefix = "realtime:textos_" + TestBackend::randomToken(6) + "_";
        const QString large(50000, QLatin1Char('t'));
        QStringList refs;
        std::optional<QJsonObject> last;
        for (int i = 0; i < joins; ++i) {
            // The number in the topic: the join's own, or 0 when the last join has to return to
            // the first one's topic.
            const int place = rejoin && i + 1 == joins ? 0 : i;
            const QString topic =
                prefix + QString::number(place) + (part == QLatin1String("topic") ? large : QString());
            // Only one of the two texts is long in a row of the table, so a refusal can be traced
            // to the filters or to the topics by its reason.
            const QJsonArray changes{part == QLatin1String("filter") ? binding("*", "ordenes", "notas=eq." + large)
                                                                     : binding("*", "ordenes")};
            refs << s.send(
                topic, "phx_join",
                {{"config", QJsonObject{{"postgres_changes", changes}}}, {"access_token", backend.anonKey()}});
            if (!backToBack) {
                last = s.reply(refs.last());
                QVERIFY(last);
                if (i + 1 < joins)
                    QCOMPARE(last->value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
            }
        }
        // Runs only for joins sent back to back. As each answer is read, the one before it is
        // checked for ok, and the last stays for the verdict below.
        for (qsizetype i = 0; backToBack && i < refs.size(); ++i) {
            if (last)
                QCOMPARE(last->value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
            last = s.reply(refs.at(i));
            QVERIFY(last);
        }
        const QJsonObject payload = last->value("payload").toObject();
        QCOMPARE(payload.value("status").toString(), status);
        if (!refusal.isEmpty()) {
            QVERIFY2(payload.value("response").toObject().value("reason").toString().startsWith(refusal),
                     QJsonDocument(payload).toJson().constData());
        }
    }

    // A transaction that wrote first but commits last is delivered last, and nothing is skipped around it.
    void changesArriveInCommitOrder() {
        // Two companies, so that the order counters do not make one writer wait for the other.
        const auto companyA = backend.createCompany();
        const auto companyB = backend.createCompany();
        // The two rows belong to different companies, so the reader has to be one who may read
        // both.
        const auto platform = backend.createUser(companyA, "SUPER_ADMIN");
        const QString mark = TestBackend::randomToken(8);
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        const QString topic = "realtime:orden_commit_" + companyA.id;
        // This reader would also get the orders that other tests write. The filter names the two
        // exact texts of this run, so nothing else can come before, between or after them.
        QVERIFY(!s.join(topic, tokenOf(platform),
                        {binding("INSERT", "ordenes", "notas=in.(escrito-" + mark + ",confirmado-" + mark + ")")})
                     .isEmpty());

        // A connection of its own is needed because its transaction stays open while the backend's
        // helper commits another row.
        QSqlDatabase slow = connection("lenta");
        QVERIFY2(slow.isOpen(), qPrintable(slow.lastError().text()));
        {
            // The query lives in a block of its own, so that it is gone before the connection is
            // closed at the end.
            QSqlQuery q(slow);
            QVERIFY(q.exec("begin"));
            QVERIFY(q.exec("insert into ordenes (tenant_id, notas) values ('" + companyA.id + "', 'escrito-" + mark +
                           "')"));
            // This row is written second but committed at once, while the first one is still
            // invisible to everybody else. A reader that went by the order of writing and
            // remembered how far it had read would now step over the first row for good.
            backend.exec("insert into ordenes (tenant_id, notas) values (?::uuid, ?)",
                         {companyB.id, "confirmado-" + mark});
            QVERIFY(q.exec("commit"));
        }
        const auto first = s.change(topic);
        const auto second = s.change(topic);
        QVERIFY(first && second);
        const auto notas = [](const QJsonObject &m) {
            return m.value("payload").toObject().value("data").toObject().value("record").toObject().value("notas");
        };
        // Written as escrito, confirmado; committed as confirmado, escrito. The order of delivery
        // must be the second one.
        QCOMPARE(notas(*first).toString(), "confirmado-" + mark);
        QCOMPARE(notas(*second).toString(), "escrito-" + mark);
        slow.close();
    }

    // Several writers at once and a large statement, read by subscribers of distinct identities: each one gets
    // every change exactly once, and each writer's changes in the order it committed them.
    void everySubscriberGetsEveryChangeOfALoad() {
        const auto company = backend.createCompany();
        // Four writers of 40 rows and one statement of 300 make 460 changes, and each of the eight
        // subscribers must get them all.
        constexpr int kSubscribers = 8, kWriters = 4, kPerWriter = 40, kBulk = 300;
        QList<std::shared_ptr<PhoenixSocket>> sockets;
        const QString topic = "realtime:carga_" + company.id;
        for (int i = 0; i < kSubscribers; ++i) {
            // Users of two roles take turns, and each signs in as himself, so the gateway has
            // eight identities to check and cannot answer for all of them with one.
            const auto user = backend.createUser(company, i % 2 ? "ADMINISTRADOR" : "EMPLEADO");
            auto socket = std::make_shared<PhoenixSocket>();
            QVERIFY(socket->open(backend.url(), backend.anonKey()));
            QVERIFY(!socket->join(topic, tokenOf(user), {binding("INSERT", "ordenes", "tenant_id=eq." + company.id)})
                         .isEmpty());
            sockets << socket;
        }
        std::vector<std::thread> writers;
        // A Qt Test check only returns from the function it stands in and would not stop the test
        // from inside a thread. The writers therefore count their failures, and the main thread
        // judges the sum once they are done.
        std::atomic<int> failures{0};
        for (int w = 0; w < kWriters; ++w) {
            // The number w is copied, because the loop changes it while the thread runs. The rest
            // is used by reference, which holds because the threads are joined before those locals
            // go away.
            writers.emplace_back([&, w] {
                {
                    // Each thread opens a connection under its own name. The inner block destroys
                    // the query and this handle before the name is removed, as Qt requires that
                    // nothing uses a connection any longer at that moment.
                    QSqlDatabase db = connection("escritor" + QString::number(w));
                    QSqlQuery q(db);
                    for (int i = 0; i < kPerWriter; ++i) {
                        if (!q.exec(QStringLiteral("insert into ordenes (tenant_id, notas) values ('%1', 'w%2-%3')")
                                        .arg(company.id)
                                        .arg(w)
                                        .arg(i)))
                            ++failures;
                    }
                }
                QSqlDatabase::removeDatabase("escritor" + QString::number(w));
            });
        }
        // Runs while the writers are at work. It is a single statement, so its 300 rows are
        // committed together and reach the gateway as one large lot among the small ones.
        backend.exec("insert into ordenes (tenant_id, notas) select ?::uuid, 'bulk-' || n from generate_series(1, ?) n",
                     {company.id, kBulk});
        // Must come before the next check: a failing QCOMPARE leaves the method, and a std::thread
        // destroyed before it was joined ends the whole program.
        for (std::thread &t : writers)
            t.join();
        QCOMPARE(failures.load(), 0);
        const int total = kWriters * kPerWriter + kBulk;
        for (const auto &socket : sockets) {
            QSet<QString> seen;
            QHash<int, int> lastOfWriter;
            int bulkNext = 1;
            // Reads exactly 460 changes. As seen lets none of them come twice, 460 different ones
            // mean that none is missing either.
            for (int n = 0; n < total; ++n) {
                const auto event = socket->change(topic, kEsperaLarga);
                QVERIFY2(event, qPrintable(QStringLiteral("%1 of %2 changes").arg(n).arg(total)));
                const QString notas = event->value("payload")
                                          .toObject()
                                          .value("data")
                                          .toObject()
                                          .value("record")
                                          .toObject()
                                          .value("notas")
                                          .toString();
                QVERIFY2(!seen.contains(notas), qPrintable(notas));
                seen.insert(notas);
                if (notas.startsWith("bulk-")) {
                    // The bulk rows were numbered from 1 within one statement and must come in
                    // that order. The check would allow rows of the writers between them, since
                    // bulkNext moves on only for a bulk row.
                    QCOMPARE(notas.mid(5).toInt(), bulkNext++);
                } else {
                    // For "w2-17" the dash is at position 2: the writer is the one character after
                    // the w, 2, and the index is what follows the dash, 17.
                    const int writer = notas.mid(1, notas.indexOf('-') - 1).toInt();
                    const int index = notas.mid(notas.indexOf('-') + 1).toInt();
                    // A writer not seen yet has -1 here, so its first row must be number 0; after
                    // that each row must be the successor of the last, which shows gaps as well as
                    // swaps.
                    QCOMPARE(index, lastOfWriter.value(writer, -1) + 1);
                    lastOfWriter[writer] = index;
                }
            }
        }
    }

    // The rules of many identities are checked together: each one still reads exactly what his own role and claims
    // let him read. 200 channels on the couriers' notices, no filter: an administrator of A (the company's), a
    // courier of B (only his own, by a restrictive rule), and a crowd of B's couriers, A's employees and B's
    // administrators, each of a distinct identity.
    void manySubscribersEachGetExactlyTheirRows() {
        constexpr int kSubscribers = 200;
        const auto companyA = backend.createCompany();
        const auto companyB = backend.createCompany();
        // The tokens are signed here with an hour to live, which spares the test 200 sign-ins and
        // outlasts its run.
        const qint64 exp = QDateTime::currentSecsSinceEpoch() + 3600;
        const auto token = [&](const TestBackend::User &u) {
            return QString::fromLatin1(Jwt::sign(
                QJsonObject{{"sub", u.authId}, {"role", "authenticated"}, {"exp", exp}, {"aud", "authenticated"}},
                backend.jwtSecret().toUtf8()));
        };
        // One channel together with what is needed to work out its rows later. The notices are
        // written only after every channel has joined, so the expected ids cannot be known yet
        // when this is filled in.
        struct Subscriber {
            TestBackend::User user;
            QString company; // whose notices he reads: all of it (staff) or his own (a courier)
            bool courier = false;
            QString topic;
            // Not owned: it points into sockets below, which holds each socket by pointer, so the
            // address stays good while that vector grows.
            PhoenixSocket *socket = nullptr;
        };
        QList<Subscriber> subscribers;
        subscribers.append({backend.createUser(companyA, "ADMINISTRADOR"), companyA.id, false, {}});
        subscribers.append({backend.createUser(companyB, "REPARTIDOR"), companyB.id, true, {}});
        // Not a subscriber: he is only the one A's notices are addressed to, so that A's staff
        // have something to read that was not written for them.
        const auto courierOfA = backend.createUser(companyA, "REPARTIDOR");
        for (int i = 2; i < kSubscribers; ++i) {
            // From 2 to 199 each of the three cases comes up 66 times. With the two fixed
            // subscribers above that makes 67 couriers of B, 67 of A's staff and 66 administrators
            // of B.
            switch (i % 3) {
            case 0:
                subscribers.append({backend.createUser(companyB, "REPARTIDOR"), companyB.id, true, {}});
                break;
            case 1:
                subscribers.append({backend.createUser(companyA, "EMPLEADO"), companyA.id, false, {}});
                break;
            default:
                subscribers.append({backend.createUser(companyB, "ADMINISTRADOR"), companyB.id, false, {}});
            }
        }
        // Fifty channels a socket, under the limit of a hundred.
        std::vector<std::unique_ptr<PhoenixSocket>> sockets;
        for (int i = 0; i < kSubscribers; ++i) {
            // A new socket at 0, 50, 100 and 150: four for the 200 channels. Each holds channels
            // of different roles and companies, so the gateway must keep identities apart within
            // one socket.
            if (i % 50 == 0) {
                sockets.push_back(std::make_unique<PhoenixSocket>());
                QVERIFY(sockets.back()->open(backend.url(), backend.anonKey()));
            }
            // The reference is good because the list has stopped growing; the socket and topic set
            // here are read again when the notices are collected.
            Subscriber &s = subscribers[i];
            s.socket = sockets.back().get();
            s.topic = QStringLiteral("realtime:avisos_%1_%2").arg(i).arg(companyA.id);
            const QJsonObject reply =
                s.socket->join(s.topic, token(s.user), {binding("*", "notificaciones_repartidores")});
            QCOMPARE(reply.value("payload").toObject().value("status").toString(), QStringLiteral("ok"));
        }

        // A's notices go to its courier; each courier of B gets one of his own.
        QHash<QString, QSet<QString>> idsOfCompany;
        QHash<QString, QString> idOfCourier; // usuarios.id -> his notice
        // Writes one notice and files its id under the company, which is what staff are expected
        // to receive. The id is also returned, so that the caller can keep it for the courier
        // concerned.
        const auto notice = [&](const QString &company, const QString &courierId) {
            const QString id =
                backend
                    .query("insert into notificaciones_repartidores (tenant_id, repartidor_id, titulo) values "
                           "(?::uuid, ?, 'aviso') returning id::text",
                           {company, courierId})
                    .value(0)
                    .value("id")
                    .toString();
            idsOfCompany[company].insert(id);
            return id;
        };
        for (int i = 0; i < 3; ++i)
            notice(companyA.id, courierOfA.usuarioId);
        for (const Subscriber &s : std::as_const(subscribers)) {
            if (s.courier)
                idOfCourier.insert(s.user.usuarioId, notice(companyB.id, s.user.usuarioId));
        }
        // A failed insert would give an empty id each time, and A's set would shrink below three.
        // The 67 are the fixed courier and the 66 from the loop.
        QVERIFY(idsOfCompany.value(companyA.id).size() == 3 && idOfCourier.size() == 67);

        const auto idOf = [](const QJsonObject &m) {
            return m.value("payload")
                .toObject()
                .value("data")
                .toObject()
                .value("record")
                .toObject()
                .value("id")
                .toString();
        };
        for (const Subscriber &s : std::as_const(subscribers)) {
            // A courier of B expects the one notice addressed to him, A's staff the 3 of their
            // company and B's administrators all 67.
            const QSet<QString> expected =
                s.courier ? QSet<QString>{idOfCourier.value(s.user.usuarioId)} : idsOfCompany.value(s.company);
            QSet<QString> got;
            // Collects as many different notices as are expected. A foreign one among them takes
            // the place of a right one and fails the comparison; one that comes later stays in the
            // socket for the check at the end.
            while (got.size() < expected.size()) {
                const auto m = s.socket->change(s.topic, kEsperaLarga);
                QVERIFY2(m, qPrintable(QStringLiteral("%1 of %2 notices").arg(got.size()).arg(expected.size())));
                got.insert(idOf(*m));
            }
            QCOMPARE(got, expected);
        }
        // Every subscriber had its chance at every notice by now: after a short window, nothing more came.
        QTest::qWait(300);
        // Each change returned above was taken out of received, so any postgres_changes message
        // left is one too many for its channel, and its topic names the subscriber.
        for (const auto &socket : sockets) {
            for (const QJsonObject &m : std::as_const(socket->received))
                QVERIFY2(m.value("event") != "postgres_changes", qPrintable(m.value("topic").toString()));
        }
    }

    // A rule that fails for one identity (here, a claim it cannot cast) fails that subscriber's channel only; the
    // others of the same role go on receiving.
    void aRuleThatFailsForOneIdentityFailsItsChannelOnly() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        const QString mark = TestBackend::randomToken(8).toLower();
        // PostgreSQL folds an unquoted name to lower case. The random part is lowered here so that
        // the name in the bindings is the very one the database stores.
        const QString table = "rt_fallo_" + mark;
        QVERIFY(backend.exec("create table public." + table + " (id bigserial primary key, nombre text)"));
        // A failing check leaves the method at once, so the table is dropped by a guard and not by
        // a last line that might never run.
        const auto dropTable = qScopeGuard([&] { backend.exec("drop table if exists public." + table); });
        QVERIFY(backend.exec("alter table public." + table + " enable row level security"));
        // The rule casts the claim nivel to a number. With 1 it gives 1 >= 0 and the row is
        // readable, and a token without the claim counts as 0; with a text that is no number the
        // cast raises an error, so the rule does not say no, it fails.
        QVERIFY(backend.exec("create policy lectura on public." + table +
                             " for select to authenticated using (coalesce((current_setting('request.jwt.claims', "
                             "true)::jsonb->>'nivel')::int, 0) >= 0)"));
        QVERIFY(backend.exec("grant select on public." + table + " to authenticated"));
        QVERIFY(backend.exec("notify pgrst, 'reload schema'"));
        const qint64 exp = QDateTime::currentSecsSinceEpoch() + 3600;
        const auto token = [&](const QJsonValue &nivel) {
            return QString::fromLatin1(
                Jwt::sign(QJsonObject{{"sub", admin.authId}, {"role", "authenticated"}, {"exp", exp}, {"nivel", nivel}},
                          backend.jwtSecret().toUtf8()));
        };
        PhoenixSocket good, bad;
        QVERIFY(good.open(backend.url(), backend.anonKey()) && bad.open(backend.url(), backend.anonKey()));
        // Both channels ask for the same binding, so the claim in the token is the only thing that
        // sets them apart.
        const QJsonArray bindings{binding("INSERT", table)};
        QString goodTopic;
        // The new table becomes known to the gateway only after a while, so the join is tried up
        // to 50 times with a pause between. Each attempt has a topic of its own, so that a late
        // system message of an earlier one cannot be taken for its answer.
        for (int attempt = 0; attempt < 50 && goodTopic.isEmpty(); ++attempt) {
            const QString topic = QStringLiteral("realtime:bien_%1_%2").arg(mark).arg(attempt);
            good.join(topic, token(1), bindings);
            const auto system = good.waitFor(
                [&](const QJsonObject &m) { return m.value("event") == "system" && m.value("topic") == topic; });
            if (system && system->value("payload").toObject().value("status") == "ok")
                goodTopic = topic; // the gateway knows the new table now
            else
                QTest::qWait(100);
        }
        QVERIFY(!goodTopic.isEmpty());
        const QString badTopic = "realtime:mal_" + mark;
        // Joined only now that the table is known, so an error on this channel cannot come from
        // that. The join itself is answered, as the rule has no row to judge yet.
        QVERIFY(!bad.join(badTopic, token("no es un número"), bindings).isEmpty());

        // The first row makes the gateway apply the rule for both identities, and the failure
        // shows here: the bad channel gets a phx_error while the good one gets the row.
        QVERIFY(backend.exec("insert into public." + table + " (nombre) values ('uno')"));
        QVERIFY(bad.waitFor(
            [&](const QJsonObject &m) { return m.value("event") == "phx_error" && m.value("topic") == badTopic; }));
        QVERIFY(good.change(goodTopic));
        // A second row, because the first could have reached the good channel before the failure
        // was dealt with. It also shows that the failed channel stays silent afterwards.
        QVERIFY(backend.exec("insert into public." + table + " (nombre) values ('dos')"));
        QVERIFY(good.change(goodTopic));
        QVERIFY(!bad.change(badTopic, 300));
    }

    // A table dropped under a channel that listens to it: the other channels go on receiving.
    void aDroppedTableLeavesTheOtherChannelsGoing() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        const QString mark = TestBackend::randomToken(8).toLower();
        const QString gone = "rt_ido_" + mark;
        const QString stays = "rt_queda_" + mark;
        for (const QString &table : {gone, stays}) {
            QVERIFY(backend.exec("create table public." + table + " (id bigserial primary key, nombre text)"));
            QVERIFY(backend.exec("grant select on public." + table + " to authenticated"));
        }
        // One of the two tables is dropped by the test itself, so the clean-up has to put up with
        // a missing one.
        const auto dropTables = qScopeGuard([&] {
            for (const QString &table : {gone, stays})
                backend.exec("drop table if exists public." + table);
        });
        QVERIFY(backend.exec("notify pgrst, 'reload schema'"));
        const QString token = tokenOf(admin);
        // Joins under a new topic until the subscription reports ok, and returns that topic for
        // the caller to listen on. After 50 vain attempts it returns an empty string, which the
        // caller checks.
        const auto subscribed = [&](PhoenixSocket &socket, const QString &prefix, const QString &table) {
            for (int attempt = 0; attempt < 50; ++attempt) {
                const QString topic = QStringLiteral("realtime:%1_%2_%3").arg(prefix, mark).arg(attempt);
                socket.join(topic, token, {binding("INSERT", table)});
                const auto system = socket.waitFor(
                    [&](const QJsonObject &m) { return m.value("event") == "system" && m.value("topic") == topic; });
                if (system && system->value("payload").toObject().value("status") == "ok")
                    return topic; // the gateway knows the new table now
                QTest::qWait(100);
            }
            return QString();
        };
        PhoenixSocket onGone, onStays;
        QVERIFY(onGone.open(backend.url(), backend.anonKey()) && onStays.open(backend.url(), backend.anonKey()));
        const QString goneTopic = subscribed(onGone, "ido", gone);
        const QString staysTopic = subscribed(onStays, "queda", stays);
        QVERIFY(!goneTopic.isEmpty() && !staysTopic.isEmpty());
        QVERIFY(backend.exec("insert into public." + gone + " (nombre) values ('antes')"));
        // Proves that the channel was truly delivering before its table goes; otherwise the drop
        // would hit a channel that had never worked, and the test would show little.
        QVERIFY(onGone.change(goneTopic));

        QVERIFY(backend.exec("drop table public." + gone));
        // Written after the drop, so the gateway has to get past the lost table before it can
        // deliver this row to the other socket.
        QVERIFY(backend.exec("insert into public." + stays + " (nombre) values ('después')"));
        const auto m = onStays.change(staysTopic);
        QVERIFY(m);
        QCOMPARE(m->value("payload").toObject().value("data").toObject().value("record").toObject().value("nombre"),
                 QJsonValue("después"));
    }

    // Writes to a table nobody listens to, more than one batch of them, around a listened change: the change
    // arrives, and the log is trimmed past them although no listened change follows.
    void changesNobodyListensToLeaveTheLog() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        const QString table = "rt_mudo_" + TestBackend::randomToken(8).toLower();
        QVERIFY(backend.exec("create table public." + table + " (id bigserial primary key, n int)"));
        const auto dropTable = qScopeGuard([&] { backend.exec("drop table if exists public." + table); });
        PhoenixSocket s;
        QVERIFY(s.open(backend.url(), backend.anonKey()));
        const QString topic = "realtime:mudo_" + company.id;
        QVERIFY(!s.join(topic, tokenOf(admin), {binding("INSERT", "ordenes", "tenant_id=eq." + company.id)}).isEmpty());

        // Each call logs 1,200 changes of a table that no channel of this test is bound to. The
        // caller checks the result, since an empty log would otherwise look like a trimmed one.
        const auto bulk = [&] {
            return backend.exec("insert into public." + table + " (n) select generate_series(1, 1200)");
        };
        QVERIFY(bulk());
        // The listened row stands between the two lots: to deliver it the gateway must get past
        // the first 1,200, and the second 1,200 come after the last change that anybody here waits
        // for.
        QVERIFY(backend.exec("insert into ordenes (tenant_id, notas) values (?::uuid, 'entre')", {company.id}));
        QVERIFY(bulk());
        const auto m = s.change(topic);
        QVERIFY(m);
        QCOMPARE(m->value("payload").toObject().value("data").toObject().value("record").toObject().value("notas"),
                 QJsonValue("entre"));
        // Looks into the log table itself, because no message tells a client that it was trimmed.
        // Counting by table name leaves out the rows that other tests log.
        const auto left = [&] {
            return backend.query("select count(*) as n from local_backend.changes where table_name = ?", {table})
                .value(0)
                .value("n")
                .toLongLong();
        };
        // Trimming happens in the gateway's own time, so the count is asked again and again until
        // it is 0 or the time is up.
        QTRY_COMPARE_WITH_TIMEOUT(left(), 0, kEsperaLarga);
        QVERIFY(!s.change(topic, 300));
    }

    void upgradeNeedsTheApiKey() {
        QWebSocket ws;
        // Both spies are in place before open(), so that neither signal can be missed.
        QSignalSpy connected(&ws, &QWebSocket::connected);
        QSignalSpy disconnected(&ws, &QWebSocket::disconnected);
        QString url = backend.url();
        url.replace("http://", "ws://");
        ws.open(QUrl(url + "/realtime/v1/websocket?apikey=nope&vsn=1.0.0"));
        // A refused handshake also ends in disconnected. That connected never came is what shows
        // the refusal took place before the upgrade, and not as a close right after it.
        QVERIFY(disconnected.wait(kEsperaLarga));
        QCOMPARE(connected.size(), 0);
    }
};

QUENZAR_TEST_MAIN(TestGatewayRealtime)
#include "tst_gateway_realtime.moc"
