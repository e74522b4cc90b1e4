// quenzar-test: timeout 240
// quenzar-test: cost 41
// The courier payments of the run command's demo data are what the program itself writes: every decided request
// carries its courier's notice, and the orders it paid keep their customer's payment time, so the first payroll
// run on the demo does not make the phone announce an acceptance of days ago.
#include "gateway_http.h"
#include "private_backend.h"
#include "support/test_app.h"

#include <QUrlQuery>

namespace {

const QString kEmpresa = QStringLiteral("7a1e0000-0000-4000-8000-000000000001");

} // namespace

class TestDemoPagos : public QObject {
    Q_OBJECT

    QString entrar(PrivateBackend &b, const QString &email) {
        const GatewayReply r =
            gatewayRequest("POST", b.url() + "/auth/v1/token?grant_type=password", callerHeaders(b.anonKey()),
                           QJsonDocument(QJsonObject{{"email", email}, {"password", b.demoPassword(email)}}).toJson());
        return r.object().value("access_token").toString();
    }

private Q_SLOTS:
    void decisionsCarryWhatTheProgramWrites() {
        PrivateBackend b({}, true);
        QVERIFY2(b.ok(), qPrintable(b.problema()));
        QVERIFY(b.sql("select count(*) from solicitudes_pago_repartidores where tenant_id = ?::uuid and estado in "
                      "('ACEPTADO', 'CANCELADA')",
                      {kEmpresa})
                    .toInt() > 0);
        // Exactly one notice of each decision, as the decision functions word it.
        QCOMPARE(
            b.sql("select count(*) from solicitudes_pago_repartidores s where s.tenant_id = ?::uuid "
                  "and s.estado in ('ACEPTADO', 'CANCELADA') and (select count(*) from notificaciones_repartidores n "
                  "where n.pago_id = s.id::text and n.repartidor_id = s.repartidor_id and n.tenant_id = s.tenant_id "
                  "and n.tipo = case s.estado when 'ACEPTADO' then 'PAGO_ACEPTADO' else 'PAGO_CANCELADO' end "
                  "and n.mensaje = 'Tu solicitud de pago de ' || texto_monto_aviso(s.monto, s.moneda) "
                  "|| case s.estado when 'ACEPTADO' then ' ha sido aceptada' else ' ha sido cancelada' end) <> 1",
                  {kEmpresa})
                .toInt(),
            0);
        // No customer paid those orders at delivery: the payment to the courier wrote no payment time.
        QCOMPARE(b.sql("select count(*) from ordenes where tenant_id = ?::uuid and solicitud_pago_id is not null and "
                       "fecha_pago is not null",
                       {kEmpresa})
                     .toInt(),
                 0);

        // The first payroll run, by the demo administrator.
        const QString admin = entrar(b, "admin@caribe.demo");
        QVERIFY(!admin.isEmpty());
        const GatewayReply pendientes =
            gatewayRequest("GET",
                           b.url() +
                               "/rest/v1/solicitudes_pago_repartidores?select=id,repartidor_id&estado=eq.ACEPTADO"
                               "&dinero_enviado=is.false&tenant_id=eq." +
                               kEmpresa,
                           callerHeaders(b.anonKey(), admin));
        QCOMPARE(pendientes.status, 200);
        QJsonArray ids;
        for (const QJsonValue &v : pendientes.array())
            ids.append(v.toObject().value("id"));
        QVERIFY(!ids.isEmpty());
        const GatewayReply run =
            gatewayRequest("POST", b.url() + "/rest/v1/rpc/ejecutar_nomina_pago", callerHeaders(b.anonKey(), admin),
                           QJsonDocument(QJsonObject{{"p_solicitudes", ids}}).toJson());
        QVERIFY2(run.status == 200, run.body.constData());
        QCOMPARE(run.object().value("solicitudes").toInt(), int(ids.size()));

        // The demo courier's phone sees his requests change and looks, as it does, for a notice of the decision
        // (read or not) or any unread notice of the request: it finds one for each, so it announces nothing.
        const QString carlos = entrar(b, "repartidor@caribe.demo");
        QVERIFY(!carlos.isEmpty());
        const QString carlosId =
            b.sql("select id::text from usuarios where email = 'repartidor@caribe.demo'").toString();
        int suyas = 0;
        for (const QJsonValue &v : pendientes.array()) {
            const QJsonObject s = v.toObject();
            if (s.value("repartidor_id").toString() != carlosId)
                continue;
            ++suyas;
            QUrlQuery q;
            q.addQueryItem("select", "id");
            q.addQueryItem("repartidor_id", "eq." + carlosId);
            q.addQueryItem("pago_id", "eq." + s.value("id").toString());
            q.addQueryItem("or", "(tipo.eq.PAGO_ACEPTADO,leida.eq.false)");
            const GatewayReply avisos = gatewayRequest(
                "GET", b.url() + "/rest/v1/notificaciones_repartidores?" + q.toString(QUrl::FullyEncoded),
                callerHeaders(b.anonKey(), carlos));
            QCOMPARE(avisos.status, 200);
            QVERIFY2(!avisos.array().isEmpty(), qPrintable(s.value("id").toString()));
        }
        QVERIFY(suyas > 0);
    }

    // Every courier of the demo has an account: the staff's chat can reach each one, and each signs in on the
    // phone with the password the run prints.
    void everyDemoCourierHasAnAccount() {
        PrivateBackend b({}, true);
        QVERIFY2(b.ok(), qPrintable(b.problema()));
        QCOMPARE(b.sql("select count(*) from usuarios u where upper(u.rol) = 'REPARTIDOR' and not exists "
                       "(select 1 from auth.users a where a.id = u.auth_id and a.email = u.email)")
                     .toInt(),
                 0);
        const QStringList emails =
            b.sql("select string_agg(email, ',' order by email) from usuarios where tenant_id = ?::uuid and "
                  "upper(rol) = 'REPARTIDOR'",
                  {kEmpresa})
                .toString()
                .split(',');
        QVERIFY2(emails.contains("miguel@caribe.demo"), qPrintable(emails.join(", ")));
        for (const QString &email : emails)
            QVERIFY2(!entrar(b, email).isEmpty(), qPrintable(email));
    }
};

QUENZAR_TEST_MAIN(TestDemoPagos)
#include "tst_demo_pagos.moc"
