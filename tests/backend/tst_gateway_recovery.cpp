// quenzar-test: timeout 600
// quenzar-test: cost 55
// The gateway against a database of its own that the test may stop, start or hold up: what survives a lost
// database, what a failed request leaves behind, how a subscriber that stops reading is cut off, and what a join
// gets while the change feed is held up.
#include "gateway_http.h"
#include "phoenix_socket.h"
#include "private_backend.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

QJsonObject binding(const QString &event, const QString &table, const QString &filter = {}) {
    QJsonObject b{{"event", event}, {"schema", "public"}, {"table", table}};
    if (!filter.isEmpty())
        b.insert("filter", filter);
    return b;
}

QString statusOf(const QJsonObject &reply) {
    return reply.value("payload").toObject().value("status").toString();
}

QString notasOf(const QJsonObject &event) {
    return event.value("payload")
        .toObject()
        .value("data")
        .toObject()
        .value("record")
        .toObject()
        .value("notas")
        .toString();
}

} // namespace

class TestGatewayRecovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Stopped while busy, with reads of embedded relations in flight and schema reloads running, the gateway ends
    // cleanly and every read answered before the end is whole. A reload still running once the server's schema
    // was destroyed released that cache a second time, and the reads holding it went on over freed memory.
    void stopsCleanlyWhileBusy() {
        PrivateBackend backend;
        QVERIFY2(backend.ok(), qPrintable(backend.problema()));
        QString tenant;
        QVERIFY(!backend.companyWithAdministrator(&tenant).isEmpty());
        const auto service = callerHeaders(backend.serviceKey());
        // One through the relation's name, one through the foreign-key column.
        const QStringList reads{"/rest/v1/usuarios?select=email,tenants(nombre)&tenant_id=eq." + tenant,
                                "/rest/v1/usuarios?select=email,tenant_id(nombre)&tenant_id=eq." + tenant};
        for (int round = 0; round < 3; ++round) {
            QProcess gateway;
            gateway.setProcessEnvironment(backend.gatewayEnvironment());
            gateway.start(qEnvironmentVariable("QUENZAR_BINARY_DIR") + "/backend/gateway/quenzar-local-backend");
            QVERIFY(gateway.waitForStarted());
            QByteArray out;
            QString url;
            QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                         out += gateway.readAllStandardOutput();
                                         const qsizetype at = out.indexOf("listening on ");
                                         if (at >= 0 && out.indexOf('\n', at) > at)
                                             url = QString::fromUtf8(out.mid(at + 13, out.indexOf('\n', at) - at - 13));
                                         return !url.isEmpty();
                                     }()),
                                     2 * kEsperaLarga);

            int whole = 0;
            QStringList wrong;
            std::function<void(int)> read;
            // Gone first: no answer arrives once the counts are gone.
            QNetworkAccessManager nam;
            read = [&](int n) {
                QNetworkRequest request(QUrl(url + reads[n % reads.size()]));
                for (const auto &[k, v] : service)
                    request.setRawHeader(k, v);
                QNetworkReply *reply = nam.get(request);
                QObject::connect(reply, &QNetworkReply::finished, &nam, [&, reply, n] {
                    reply->deleteLater();
                    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    // Cut off on the way (codes below 100 are the connection's, not an answer's): the gateway
                    // has stopped.
                    if (status == 0 || (reply->error() != QNetworkReply::NoError && reply->error() < 100))
                        return;
                    const QByteArray body = reply->readAll();
                    const QJsonObject row = QJsonDocument::fromJson(body).array().first().toObject();
                    const QJsonObject company = row.value(row.contains("tenants") ? "tenants" : "tenant_id").toObject();
                    if (status == 200 && company.value("nombre") == "Empresa propia")
                        ++whole;
                    else
                        wrong << QString::number(status) + " " + QString::fromUtf8(body.left(300));
                    read(n + 1);
                });
            };
            for (int i = 0; i < 12; ++i)
                read(i);
            QTimer reloads;
            QObject::connect(&reloads, &QTimer::timeout, [&] { backend.sql("notify pgrst"); });
            reloads.start(5);
            QTRY_VERIFY_WITH_TIMEOUT(whole >= 60, 2 * kEsperaLarga);

            gateway.terminate();
            QVERIFY(gateway.waitForFinished(kEsperaLarga));
            reloads.stop();
            const QByteArray errors = gateway.readAllStandardError();
            QVERIFY2(gateway.exitStatus() == QProcess::NormalExit && gateway.exitCode() == 0,
                     qPrintable(QStringLiteral("round %1, exit code %2: %3")
                                    .arg(round)
                                    .arg(gateway.exitCode())
                                    .arg(QString::fromUtf8(errors.right(3000)))));
            QVERIFY2(!errors.contains("Sanitizer"), errors.right(3000).constData());
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
        }
    }

    // PostgreSQL stops and comes back: requests answer 503 meanwhile, joins an error instead of "Subscribed",
    // and the subscribers that stayed receive changes again, the gateway never restarted.
    void livesThroughADatabaseRestart() {
        PrivateBackend backend({{"QUENZAR_GATEWAY_DB_CONNECTIONS", "2"}});
        QVERIFY2(backend.ok(), qPrintable(backend.problema()));
        QString tenant;
        const QString token = backend.companyWithAdministrator(&tenant);
        QVERIFY(!token.isEmpty());
        PhoenixSocket stays;
        QVERIFY(stays.open(backend.url(), backend.anonKey()));
        const QString topic = "realtime:ordenes_" + tenant;
        const QJsonArray changes{binding("INSERT", "ordenes", "tenant_id=eq." + tenant)};
        QCOMPARE(statusOf(stays.join(topic, token, changes)), QStringLiteral("ok"));
        backend.sql("insert into ordenes (tenant_id, notas) values (?::uuid, 'antes')", {tenant});
        auto event = stays.change(topic);
        QVERIFY(event);
        QCOMPARE(notasOf(*event), QStringLiteral("antes"));

        // The change feed's own connection is cut; what is committed before it is back still arrives.
        backend.sql("select pg_terminate_backend(pid) from pg_stat_activity where application_name = "
                    "'quenzar-realtime'");
        backend.sql("insert into ordenes (tenant_id, notas) values (?::uuid, 'sin escucha')", {tenant});
        event = stays.change(topic, kEsperaLarga);
        QVERIFY(event);
        QCOMPARE(notasOf(*event), QStringLiteral("sin escucha"));

        QVERIFY(backend.stopDatabase());
        const GatewayReply down = gatewayRequest("GET", backend.url() + "/rest/v1/ordenes?select=id",
                                                 callerHeaders(backend.anonKey(), token));
        QCOMPARE(down.status, 503);
        QCOMPARE(down.object().value("code").toString(), QStringLiteral("PGRST000"));
        PhoenixSocket late;
        QVERIFY(late.open(backend.url(), backend.anonKey()));
        const QJsonObject refused = late.join("realtime:tarde_" + tenant, token, changes);
        QCOMPARE(statusOf(refused), QStringLiteral("error"));
        QVERIFY(refused.value("payload")
                    .toObject()
                    .value("response")
                    .toObject()
                    .value("reason")
                    .toString()
                    .startsWith("UnableToConnectToProject"));

        QVERIFY(backend.startDatabase());
        // The feed reconnects by itself; a join succeeds once it has.
        QString lateTopic;
        for (int attempt = 0; attempt < 100 && lateTopic.isEmpty(); ++attempt) {
            const QString t = "realtime:tarde_" + QString::number(attempt) + "_" + tenant;
            if (statusOf(late.join(t, token, changes)) == QLatin1String("ok"))
                lateTopic = t;
            else
                QTest::qWait(100);
        }
        QVERIFY(!lateTopic.isEmpty());
        const GatewayReply up = gatewayRequest("GET", backend.url() + "/rest/v1/ordenes?select=notas",
                                               callerHeaders(backend.anonKey(), token));
        QCOMPARE(up.status, 200);
        backend.sql("insert into ordenes (tenant_id, notas) values (?::uuid, 'despues')", {tenant});
        event = stays.change(topic, kEsperaLarga);
        QVERIFY(event);
        QCOMPARE(notasOf(*event), QStringLiteral("despues"));
        event = late.change(lateTopic, kEsperaLarga);
        QVERIFY(event);
        QCOMPARE(notasOf(*event), QStringLiteral("despues"));
    }

    // Failed requests leave no prepared statement on their connection, and neither failed nor ended ones a warning
    // in the log.
    void failedRequestsLeaveNothingBehind() {
        PrivateBackend backend({{"QUENZAR_GATEWAY_DB_CONNECTIONS", "1"}});
        QVERIFY2(backend.ok(), qPrintable(backend.problema()));
        backend.sql("create function public.sentencias_preparadas() returns bigint language sql stable as "
                    "'select count(*) from pg_prepared_statements'");
        backend.sql("grant execute on function public.sentencias_preparadas() to service_role");
        backend.sql("notify pgrst");
        const auto service = callerHeaders(backend.serviceKey());
        const QString rpc = backend.url() + "/rest/v1/rpc/sentencias_preparadas";
        QTRY_COMPARE_WITH_TIMEOUT(gatewayRequest("POST", rpc, service, "{}").status, 200, kEsperaLarga);
        const QByteArray before = gatewayRequest("POST", rpc, service, "{}").body;
        const QByteArray tenant = QJsonDocument(QJsonObject{{"nombre", "x"}, {"slug", "repetida"}}).toJson();
        QCOMPARE(gatewayRequest("POST", backend.url() + "/rest/v1/tenants", service, tenant).status, 201);
        for (int i = 0; i < 5; ++i) {
            // Each fails inside its transaction: a bad value for the column, a duplicate key.
            QCOMPARE(gatewayRequest("GET", backend.url() + "/rest/v1/ordenes?id=eq.no-es-un-uuid", service).status,
                     400);
            QCOMPARE(gatewayRequest("POST", backend.url() + "/rest/v1/tenants", service, tenant).status, 409);
            QCOMPARE(gatewayRequest("GET", backend.url() + "/rest/v1/tenants?select=id&limit=1", service).status, 200);
        }
        QCOMPARE(gatewayRequest("POST", rpc, service, "{}").body, before);
        const QString log = backend.gatewayLog();
        QVERIFY2(!log.contains("there is no transaction in progress"), qPrintable(log.left(2000)));
        QVERIFY2(!log.contains("there is already a transaction in progress"), qPrintable(log.left(2000)));
        QVERIFY2(!log.contains("Unable to free statement"), qPrintable(log.left(2000)));
    }

    // A change committed before a channel joined never reaches it, even when the feed hands it over only after
    // the join (it was still busy with older changes): the channel did not exist when the row changed. The feed is
    // held up here on purpose, so this runs on a gateway of its own: every subscriber of a gateway waits meanwhile.
    void aChannelGetsNoChangeCommittedBeforeItJoined() {
        PrivateBackend backend;
        QVERIFY2(backend.ok(), qPrintable(backend.problema()));
        QString tenant;
        const QString token = backend.companyWithAdministrator(&tenant);
        QVERIFY(!token.isEmpty());
        // A table whose read rule waits on a lock this test holds for rows named "lento…": the feed is held up on
        // one change while the next ones commit, for as long as the test says.
        const QString llave = QString::number(QRandomGenerator::global()->bounded(1, 1 << 30));
        {
            QSqlDatabase cerrojo = backend.connection("cerrojo");
            QVERIFY2(cerrojo.isOpen(), qPrintable(cerrojo.lastError().text()));
            QSqlQuery retenido(cerrojo);
            QVERIFY(retenido.exec("select pg_advisory_lock(" + llave + ")"));
            const auto soltar = qScopeGuard([&] { retenido.exec("select pg_advisory_unlock_all()"); });
            const QString table = "rt_lento";
            backend.sql("create table public." + table + " (id bigserial primary key, nombre text)");
            backend.sql("alter table public." + table + " enable row level security");
            backend.sql("create policy lectura on public." + table +
                        " for select to authenticated using (case when nombre like 'lento%' then (select true "
                        "from pg_advisory_xact_lock_shared(" +
                        llave + ")) else true end)");
            backend.sql("grant select on public." + table + " to authenticated");
            backend.sql("notify pgrst, 'reload schema'");
            const QJsonArray bindings{binding("INSERT", table)};
            const auto subscribed = [&](PhoenixSocket &socket, const QString &topic) {
                socket.join(topic, token, bindings);
                const auto system = socket.waitFor(
                    [&](const QJsonObject &m) { return m.value("event") == "system" && m.value("topic") == topic; });
                return system && system->value("payload").toObject().value("status") == "ok";
            };
            PhoenixSocket early;
            QVERIFY(early.open(backend.url(), backend.anonKey()));
            QString earlyTopic;
            for (int attempt = 0; attempt < 50 && earlyTopic.isEmpty(); ++attempt) {
                const QString topic = QStringLiteral("realtime:antes_%1").arg(attempt);
                if (subscribed(early, topic))
                    earlyTopic = topic; // the gateway knows the new table now
                else
                    QTest::qWait(100);
            }
            QVERIFY(!earlyTopic.isEmpty());
            const auto insert = [&](const QString &nombre) {
                backend.sql("insert into public." + table + " (nombre) values (?)", {nombre});
            };
            const auto nombre = [](const QJsonObject &m) {
                return m.value("payload").toObject().value("data").toObject().value("record").toObject().value(
                    "nombre");
            };

            insert("lento");
            // The feed waits inside the rule of "lento".
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return backend
                               .sql("select count(*) from pg_locks where locktype = 'advisory' and not granted and "
                                    "objid = ?::oid",
                                    {llave})
                               .toInt() > 0;
                },
                kEsperaLarga));
            insert("antes");
            PhoenixSocket late;
            QVERIFY(late.open(backend.url(), backend.anonKey()));
            const QString lateTopic = "realtime:despues";
            QVERIFY(subscribed(late, lateTopic));
            insert("despues");
            QVERIFY(retenido.exec("select pg_advisory_unlock_all()"));

            // The early channel gets all three in order; the late one only what came after its join.
            for (const char *expected : {"lento", "antes", "despues"}) {
                const auto m = early.change(earlyTopic);
                QVERIFY(m);
                QCOMPARE(nombre(*m).toString(), QString::fromLatin1(expected));
            }
            const auto first = late.change(lateTopic);
            QVERIFY(first);
            QCOMPARE(nombre(*first).toString(), QStringLiteral("despues"));
        }
        QSqlDatabase::removeDatabase("cerrojo");
    }

    // A subscriber that stops reading is cut off with a channel error once its backlog passes the limit: what it
    // received before is complete and in order, and nothing follows the error on that channel.
    void aSubscriberThatFallsBehindGetsAChannelError() {
        PrivateBackend backend({{"QUENZAR_GATEWAY_REALTIME_BACKLOG_BYTES", "1048576"}});
        QVERIFY2(backend.ok(), qPrintable(backend.problema()));
        QString tenant;
        const QString token = backend.companyWithAdministrator(&tenant);
        const QString topic = "realtime:lento_" + tenant;
        const QJsonArray changes{binding("INSERT", "ordenes", "tenant_id=eq." + tenant)};
        LazySocket lazy;
        QVERIFY(lazy.open(backend.url(), backend.anonKey()));
        QCOMPARE(lazy.join(topic, token, changes), QStringLiteral("ok"));
        // A second subscriber hears only a marker committed after the load: once it has it, the gateway has
        // handled every change of the load for the lazy socket too.
        PhoenixSocket reader;
        QVERIFY(reader.open(backend.url(), backend.anonKey()));
        QCOMPARE(statusOf(reader.join(topic, token, {binding("INSERT", "ordenes", "notas=eq.marca")})),
                 QStringLiteral("ok"));

        constexpr int kRows = 400;
        backend.sql("insert into ordenes (tenant_id, notas) select ?::uuid, n || '-' || repeat('x', 30000) "
                    "from generate_series(1, ?) n",
                    {tenant, kRows});
        backend.sql("insert into ordenes (tenant_id, notas) values (?::uuid, 'marca')", {tenant});
        QVERIFY(reader.change(topic, 2 * kEsperaLarga));
        // Now read everything the lazy socket was sent: a gapless start, then the error closing that channel.
        lazy.tcp.setReadBufferSize(0);
        int received = 0;
        bool errored = false;
        while (auto frame = lazy.next(kEsperaLarga)) {
            if (frame->value("topic") != topic)
                continue;
            if (frame->value("event") == "phx_error") {
                errored = true;
                break;
            }
            if (frame->value("event") == "postgres_changes")
                QCOMPARE(notasOf(*frame).section('-', 0, 0).toInt(), ++received);
        }
        QVERIFY(errored);
        QVERIFY(received < kRows);
    }
};

QUENZAR_TEST_MAIN(TestGatewayRecovery)
#include "tst_gateway_recovery.moc"
