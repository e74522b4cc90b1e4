// quenzar-test: backend
// The overdue marking's claim of the sender's notice meets the courier at the backend. The table marks an order
// late and claims its notice; before the claim arrives the courier (or the collector) starts the order or ends it.
// The backend then takes no claim and answers no row: read as a claim, that empty answer told the sender his order
// was late while it was on its way.
#include "models/usuario.h"
#include "services/ordenes/ordenes_atrasadas_service.h"
#include "services/ordenes/ordenes_empresa_service.h"
#include "support/app_harness.h"
#include "support/ordenes_table_rig.h"
#include "support/proxy_backend.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"

using namespace rig;

class TestOrdenesAtrasadasService : public QObject {
    Q_OBJECT

    TestBackend &be = TestBackend::instance();

private Q_SLOTS:
    void init() { prepararEscritorio(); }

    // The claim held back by a proxy while the order moves on by SQL (the courier's write as the backend sees it),
    // then let through. Only an order still "ATRASADO" when its claim arrives gets one, and only then is its sender
    // looked up and told.
    void theClaimArrivesAfterTheOrderMovedOn_data() {
        QTest::addColumn<bool>("recogida");
        QTest::addColumn<QString>("mientras"); // the state the order is given while its claim is held; empty: none
        QTest::addColumn<bool>("avisado");
        QTest::newRow("still late: the sender is told") << false << "" << true;
        QTest::newRow("the courier sets out") << false << "EN REPARTO" << false;
        QTest::newRow("the collector sets out") << true << "EN CAMINO" << false;
        QTest::newRow("delivered") << false << "ENTREGADO" << false;
    }
    void theClaimArrivesAfterTheOrderMovedOn() {
        QFETCH(bool, recogida);
        QFETCH(QString, mientras);
        QFETCH(bool, avisado);
        const auto company = be.createCompany();
        QVERIFY(!insertEmisor(company.id, QStringLiteral("Rosa Díaz"), QStringLiteral("rosa@example.com"),
                              QStringLiteral("+5355551234"))
                     .isEmpty());
        QVariantMap columnas{{"estado", recogida ? "POR RECOGER" : "EN TRANSITO"},
                             {"emisor_nombre", "Rosa Díaz"},
                             {"fecha_estimada_entrega", dentroDe(-3600)}};
        if (recogida)
            columnas.insert("tipo_orden", "RECOGIDA");
        const QString id = insertOrden(company.id, columnas);
        QVERIFY(!id.isEmpty());

        ProxyBackend proxy(be.url());
        proxy.retener = [](const RecordedRequest &r) {
            return r.method == "POST" && r.path() == "/rest/v1/atrasos_avisados";
        };
        SupabaseClient::initialize(proxy.url(), be.anonKey());
        const auto admin = be.createUser(company, Rol::Administrador);
        QVERIFY(signInClient(admin.email, admin.password));

        // What the table reads and marks on its load.
        const CargaOrdenes carga = runTask(OrdenesEmpresaService::cargarOrdenes(company.id));
        QVERIFY2(!carga.error, qPrintable(carga.error.value_or(QString())));
        const QStringList marcadas = runTask(OrdenesAtrasadasService::marcarAtrasadas(
            carga.ordenes, carga.leidas, company.id, QDateTime::currentDateTime()));
        QCOMPARE(marcadas, QStringList{id});
        QCOMPARE(columna(id, "estado"), QStringLiteral("ATRASADO"));
        QTRY_COMPARE_WITH_TIMEOUT(proxy.retenidas(), 1, kEsperaLarga);

        if (!mientras.isEmpty())
            QVERIFY(be.exec(QStringLiteral("update ordenes set estado = ? where id = ?::uuid"), {mientras, id}));
        proxy.soltar();
        QVERIFY(waitUntilClientIdle());

        const int reclamos =
            be.query(QStringLiteral("select 1 from atrasos_avisados where orden_id = ?::uuid"), {id}).size();
        const auto pedidos = [&](const QByteArray &method, const QByteArray &path) {
            return proxy.requestsTo(method, path).size();
        };
        const QString avisos = QStringLiteral("%1 claim stored; sender looked up %2 times; %3 e-mail and %4 WhatsApp "
                                              "asked for")
                                   .arg(reclamos)
                                   .arg(pedidos("GET", "/rest/v1/emisores"))
                                   .arg(pedidos("POST", "/functions/v1/send-order-email"))
                                   .arg(pedidos("POST", "/functions/v1/send-order-whatsapp"));
        const QString esperado = avisado ? QStringLiteral("1 claim stored; sender looked up 1 times; 1 e-mail and 1 "
                                                          "WhatsApp asked for")
                                         : QStringLiteral("0 claim stored; sender looked up 0 times; 0 e-mail and 0 "
                                                          "WhatsApp asked for");
        QVERIFY2(
            avisos == esperado,
            qPrintable(QStringLiteral("an order %1 when its overdue claim arrived: %2 (expected: %3)")
                           .arg(mientras.isEmpty() ? QStringLiteral("still ATRASADO") : mientras, avisos, esperado)));
        // The marking never wrote over what the courier did.
        QCOMPARE(columna(id, "estado"), mientras.isEmpty() ? QStringLiteral("ATRASADO") : mientras);
    }
};

QUENZAR_TEST_MAIN(TestOrdenesAtrasadasService)
#include "tst_ordenes_atrasadas_service.moc"
