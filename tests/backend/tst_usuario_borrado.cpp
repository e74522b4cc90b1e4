// quenzar-test: backend
#include "gateway_http.h"
#include "phoenix_socket.h"
#include "support/test_app.h"
#include "support/test_backend.h"

// Deleting a courier or an employee removes his `usuarios` row only; the session he still holds then reaches
// nothing: every rule needs the caller's row, so his reads come back empty, his writes are refused and his
// channel delivers no more changes, while his colleagues' sessions go on.
class TestUsuarioBorrado : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    static QJsonObject binding(const QString &table, const QString &filter) {
        return {{"event", "*"}, {"schema", "public"}, {"table", table}, {"filter", filter}};
    }
    QString token(const TestBackend::User &u) const {
        return backend.signIn(u.email, u.password).value("access_token").toString();
    }
    GatewayReply get(const QString &path, const QString &bearer) const {
        return gatewayRequest("GET", backend.url() + "/rest/v1/" + path, callerHeaders(backend.anonKey(), bearer));
    }
    QString orden(const QString &tenant, const QString &courier) const {
        return backend
            .query("insert into ordenes (tenant_id, estado, repartidor_nombre) values (?::uuid, 'EN REPARTO', ?) "
                   "returning id::text",
                   {tenant, courier})
            .first()
            .value("id")
            .toString();
    }

private slots:
    void initTestCase() { QVERIFY2(backend.available(), qPrintable(backend.problem())); }

    void deletedUserLosesHisSession_data() {
        QTest::addColumn<QString>("rol");
        QTest::newRow("courier") << "REPARTIDOR";
        QTest::newRow("employee") << "EMPLEADO";
    }

    void deletedUserLosesHisSession() {
        QFETCH(QString, rol);
        const TestBackend::Company company = backend.createCompany();
        const TestBackend::User gone = backend.createUser(company, rol);
        const TestBackend::User stays = backend.createUser(company, rol);
        const QString tokenGone = token(gone);
        const QString tokenStays = token(stays);
        orden(company.id, gone.nombre);
        QCOMPARE(get("ordenes?select=id&tenant_id=eq." + company.id, tokenGone).array().size(), 1);

        PhoenixSocket socket;
        QVERIFY(socket.open(backend.url(), backend.anonKey()));
        const QString topic = "realtime:ordenes_" + company.id;
        // The join's answer comes once the channel is listening: what commits from then on reaches it.
        QVERIFY(!socket.join(topic, tokenGone, {binding("ordenes", "tenant_id=eq." + company.id)}).isEmpty());
        orden(company.id, gone.nombre);
        QVERIFY(socket.change(topic));

        QVERIFY(backend.exec("delete from usuarios where id = ?::uuid", {gone.usuarioId}));
        QCOMPARE(get("ordenes?select=id&tenant_id=eq." + company.id, tokenGone).array().size(), 0);
        QCOMPARE(get("usuarios?select=id&tenant_id=eq." + company.id, tokenGone).array().size(), 0);
        const GatewayReply write =
            gatewayRequest("POST", backend.url() + "/rest/v1/emisores", callerHeaders(backend.anonKey(), tokenGone),
                           QJsonDocument(QJsonObject{{"tenant_id", company.id}, {"nombre", "Intruso"}}).toJson());
        QVERIFY2(write.status >= 400, write.body.constData());
        QCOMPARE(backend.query("select 1 from emisores where tenant_id = ?::uuid", {company.id}).size(), 0);
        // A colleague's channel gets the next change: the feed had its chance, and it passed the deleted user by.
        PhoenixSocket colleague;
        QVERIFY(colleague.open(backend.url(), backend.anonKey()));
        QVERIFY(!colleague.join(topic, tokenStays, {binding("ordenes", "tenant_id=eq." + company.id)}).isEmpty());
        socket.received.clear();
        orden(company.id, gone.nombre);
        QVERIFY(colleague.change(topic));
        QVERIFY(!socket.change(topic, 1000));

        // His colleague goes on as before.
        QCOMPARE(get("ordenes?select=id&tenant_id=eq." + company.id, tokenStays).array().size(), 3);
    }
};

QUENZAR_TEST_MAIN(TestUsuarioBorrado)
#include "tst_usuario_borrado.moc"
