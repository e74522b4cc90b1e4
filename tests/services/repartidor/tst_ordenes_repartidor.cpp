// quenzar-test: backend
// quenzar-test: timeout 240
#include "models/orden_valores.h"
#include "models/usuario.h"
#include "platform/supabase/supabase_client.h"
#include "services/repartidor/ordenes_repartidor_service.h"
#include "services/repartidor/repartidor_identidad_service.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"

#include <QApplication>

using namespace CourierData;

namespace {
// Duplicates are kept, so an order listed twice shows up as a longer list.
QStringList numeros(const QList<Orden> &ordenes) {
    QStringList out;
    for (const Orden &o : ordenes)
        out << o.numeroOrden;
    return out;
}
} // namespace

// Runs the identity and order-loading services against the test backend, signed in as the user
// each test creates. Tests create their own companies, so rows left by one test stay out of
// another's company-wide reads.
class TestOrdenesRepartidor : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    // Qt Test calls this before each data row too, so a row does not start with the client, and
    // the sign-in, of the row before it.
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // Start-up identity: by auth id, by e-mail, no row at all, no company.
    void identidad_data() {
        QTest::addColumn<QString>("caso");
        // An invalid QVariant in this column or the next means that the test does not set the
        // value at all, which differs from the empty text of the third row.
        QTest::addColumn<QVariant>("master");
        QTest::addColumn<QVariant>("tipo");
        QTest::addColumn<bool>("esMaster");
        QTest::addColumn<bool>("esRecolector");
        QTest::newRow("by auth id, master true") << "auth" << QVariant(true) << QVariant() << true << false;
        QTest::newRow("by auth id, collector") << "auth" << QVariant(false) << QVariant("RECOLECTOR") << false << true;
        QTest::newRow("by auth id, empty kind") << "auth" << QVariant() << QVariant("") << false << false;
        // Both marks are set here to show that a row found by e-mail still supplies them.
        QTest::newRow("by e-mail") << "email" << QVariant(true) << QVariant("RECOLECTOR") << true << true;
        QTest::newRow("no row") << "none" << QVariant() << QVariant() << false << false;
        // This user has a row but an empty tenant id, so the identity has a name and no company.
        QTest::newRow("no company") << "nocompany" << QVariant() << QVariant() << false << false;
    }
    void identidad() {
        QFETCH(QString, caso);
        QFETCH(QVariant, master);
        QFETCH(QVariant, tipo);
        QFETCH(bool, esMaster);
        QFETCH(bool, esRecolector);
        const auto company = backend.createCompany();
        TestBackend::UserOptions options;
        options.rol = Rol::Repartidor;
        options.tenantId = caso == "nocompany" ? QString() : company.id;
        options.nombre = "Carlos Ruiz";
        options.withUsuarioRow = caso != "none";
        // Leaves the key out of the options when the data row gives no value, instead of sending a
        // null.
        if (master.isValid())
            options.extra.insert("repartidor_master", master);
        if (tipo.isValid())
            options.extra.insert("tipo_repartidor", tipo);
        const auto user = backend.createUser(options);
        // The user is created linked and then unlinked, which leaves the e-mail as the way to find
        // the row.
        if (caso == "email") // the row is there, but not linked to the sign-in
            QVERIFY(backend.exec("update usuarios set auth_id = null where id = ?::uuid", {user.usuarioId}));
        QVERIFY(signInClient(user.email, user.password));

        const IdentidadRepartidor id = runTask(RepartidorIdentidadService::cargarIdentidad());
        // Without a row the name falls back to the part of the e-mail before the '@'; in the other
        // cases it comes from the row.
        const QString esperado = caso == "none" ? user.email.section('@', 0, 0) : QStringLiteral("Carlos Ruiz");
        QCOMPARE(id.nombre.value_or(""), esperado);
        QCOMPARE(id.esRepartidorMaster, esMaster);
        QCOMPARE(id.esRecolector, esRecolector);
        // The kind is filled in even where none was stored: an absent or empty kind reads as
        // "REPARTIDOR".
        QCOMPARE(id.tipoRepartidor.value_or(""),
                 esRecolector ? QStringLiteral("RECOLECTOR") : QStringLiteral("REPARTIDOR"));
        // Company and courier id are expected when the row is linked by auth id. A row found by
        // e-mail yields the name and the marks but neither id, and for the user without a company
        // the courier id is left unchecked.
        if (caso == "auth") {
            QCOMPARE(id.tenantId.value_or(""), company.id);
            QCOMPARE(id.repartidorId.value_or(""), user.usuarioId);
        } else {
            QVERIFY(!id.tenantId);
            if (caso != "nocompany")
                QVERIFY(!id.repartidorId);
        }
    }

    void masterComoTexto_data() {
        // The column holds raw JSON values because the point is the type: a boolean, a text and a
        // number can each mean true.
        QTest::addColumn<QJsonValue>("valor");
        QTest::addColumn<bool>("esMaster");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("\"true\"") << QJsonValue("true") << true;
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        // A text counts by its content, not by being non-empty: "true" is accepted and "yes" is
        // not.
        QTest::newRow("\"yes\"") << QJsonValue("yes") << false;
        QTest::newRow("null") << QJsonValue() << false;
    }
    // Needs no sign-in or stored row: desdeFila turns a JSON row into an identity directly.
    void masterComoTexto() {
        QFETCH(QJsonValue, valor);
        QFETCH(bool, esMaster);
        QCOMPARE(IdentidadRepartidor::desdeFila({{"nombre", "X"}, {"repartidor_master", valor}}).esRepartidorMaster,
                 esMaster);
    }

    // The two lookups differ in whom they serve: an administrator has a company but gets no
    // courier id.
    void otroRolSinIdDeRepartidor() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        QVERIFY(signInClient(admin.email, admin.password));
        QVERIFY(!runTask(RepartidorIdentidadService::obtenerRepartidorId()));
        QCOMPARE(runTask(RepartidorIdentidadService::obtenerTenantId()).value_or(""), company.id);
    }

    // The three reads: what each kind of courier sees.
    void cargas() {
        // One set of orders serves all three kinds of load. Each order differs from `mine` in the
        // property that should let it in or keep it out, so a wrong list points at the rule that
        // failed.
        const auto company = backend.createCompany();
        const auto other = backend.createCompany();
        const auto courier = createCourier(company, "Ana Pérez");
        QVERIFY(signInClient(courier.email, courier.password));
        const QString sucursal = insertRow(
            "sucursales",
            {{"tenant_id", company.id}, {"nombre", "Centro"}, {"direccion", "Calle 1"}, {"es_principal", true}});
        QVERIFY(!sucursal.isEmpty());
        const auto mine = insertOrden(company.id, {{"repartidor_nombre", "Ana Pérez"}, {"estado", "EN REPARTO"}});
        const auto mineEmptyKind =
            insertOrden(company.id, {{"repartidor_nombre", "Ana Pérez"}, {"estado", "EN TRANSITO"}});
        const auto minePaid =
            insertOrden(company.id, {{"repartidor_nombre", "Ana Pérez"}, {"estado", "ENTREGADO"}, {"pagada", true}});
        // The pickup differs by tipo_orden, which keeps it out of the first two loads and makes it
        // the whole answer of the collector's.
        const auto minePickup = insertOrden(
            company.id, {{"repartidor_nombre", "Ana Pérez"}, {"estado", "POR RECOGER"}, {"tipo_orden", "RECOGIDA"}});
        // Fits both rules of the plain courier, his own name and a waiting branch pickup, so it
        // would appear twice if the two results were simply joined.
        const auto mineAndBranch = insertOrden(company.id, {{"repartidor_nombre", "Ana Pérez"},
                                                            {"estado", "POR ENVIAR"},
                                                            {"recoger_en_sucursal", true},
                                                            {"sucursal_id", sucursal}});
        // Has no courier name, so it can reach the plain courier's list through the branch rule
        // alone.
        const auto branch = insertOrden(company.id, {{"estado", "POR ENVIAR"}, {"recoger_en_sucursal", true}});
        const auto colleague = insertOrden(company.id, {{"repartidor_nombre", "Otro"}, {"estado", "EN REPARTO"}});
        // Has the state of a branch pickup without recoger_en_sucursal, which is what triggers the
        // correction checked below.
        const auto wrongReady =
            insertOrden(company.id, {{"repartidor_nombre", "Ana Pérez"}, {"estado", "LISTO PARA RECOGER"}});
        // Same courier name in another company: matching by name must stay within the company that
        // was asked for.
        insertOrden(other.id, {{"repartidor_nombre", "Ana Pérez"}, {"estado", "EN REPARTO"}});

        // Plain courier: his shipments and the waiting branch pickups, each once; no paid or pickup order.
        auto carga =
            runTask(OrdenesRepartidorService::cargar("Ana Pérez", company.id, TipoCargaRepartidor::Repartidor));
        QStringList got = numeros(carga.ordenes);
        // Sorted on both sides because this test is about which orders come; cienMasRecientes
        // checks their sequence.
        got.sort();
        QStringList want{mine.numero, mineEmptyKind.numero, mineAndBranch.numero, branch.numero, wrongReady.numero};
        want.sort();
        QCOMPARE(got, want);
        QVERIFY(!got.contains(minePaid.numero));
        // The branch embedded in the row (an object) is kept by order id.
        QCOMPARE(carga.sucursales.value(mineAndBranch.id).value("nombre").toString(), QStringLiteral("Centro"));
        // An order without a branch gets no entry at all, rather than an empty one.
        QVERIFY(!carga.sucursales.contains(mine.id));
        // A "LISTO PARA RECOGER" order that is no branch pickup is listed and put back "EN REPARTO".
        for (const Orden &o : carga.ordenes)
            if (o.id == wrongReady.id)
                QCOMPARE(o.estado, QStringLiteral("EN REPARTO"));
        // The list already shows the new state, while the stored row is polled, so the write may
        // still be under way when cargar returns.
        QTRY_COMPARE_WITH_TIMEOUT(ordenColumn(wrongReady.id, "estado").toString(), QStringLiteral("EN REPARTO"),
                                  kEsperaLarga);

        // Master: every shipment of his company, none of another company, no pickups, nothing paid.
        carga = runTask(OrdenesRepartidorService::cargar("Ana Pérez", company.id, TipoCargaRepartidor::Master));
        got = numeros(carga.ordenes);
        QVERIFY(got.contains(colleague.numero));
        QVERIFY(!got.contains(minePickup.numero));
        QVERIFY(!got.contains(minePaid.numero));
        // Six of the company's eight orders: the five the plain courier saw plus the colleague's.
        // The paid one and the pickup are left out.
        QCOMPARE(got.size(), 6);

        // Collector: only his pickup orders.
        carga = runTask(OrdenesRepartidorService::cargar("Ana Pérez", company.id, TipoCargaRepartidor::Recolector));
        QCOMPARE(numeros(carga.ordenes), QStringList{minePickup.numero});
    }

    // A busy company: the newest 100 shipments come, paid ones do not take places in them.
    void cienMasRecientes() {
        // Checks that the limit of 100 applies after paid orders are dropped and that the newest
        // come first.
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Master Uno", {{"repartidor_master", true}});
        QVERIFY(signInClient(courier.email, courier.password));
        // Order g is g hours old and the first 20 are paid, which leaves 130 unpaid ones. The
        // newest 100 of those are g = 21 to 120.
        QVERIFY(backend.exec("insert into ordenes (tenant_id, estado, fecha_creacion, pagada) "
                             "select ?::uuid, 'EN REPARTO', now() - make_interval(hours => g), g <= 20 "
                             "from generate_series(1, 150) g",
                             {company.id}));
        // The oldest of what are now 131 unpaid orders, so it lies outside the newest 100.
        insertOrden(company.id, {{"estado", "EN TRANSITO"}, {"fecha_creacion", "2000-01-01T00:00:00"}});
        const auto carga =
            runTask(OrdenesRepartidorService::cargar("Master Uno", company.id, TipoCargaRepartidor::Master));
        // Taking the newest 100 first and dropping paid ones afterwards would leave 80.
        QCOMPARE(carga.ordenes.size(), 100);
        // Neighbours may have equal dates; a later order just must not be newer than the one
        // before it.
        for (int i = 1; i < carga.ordenes.size(); ++i)
            QVERIFY(carga.ordenes[i - 1].fechaCreacion >= carga.ordenes[i].fechaCreacion);
        for (const Orden &o : carga.ordenes)
            QVERIFY(!o.pagada);
        // The newest unpaid order is 21 hours old (the 20 newest are paid).
        QVERIFY(carga.ordenes.first().fechaCreacion.secsTo(QDateTime::currentDateTime()) >= 21 * 3600 - 60);
    }

    // The embedded branch may arrive as an object or as a list holding one. An empty list, a null
    // and a plain text all give an empty optional, so a caller has to test the result before using
    // it.
    void sucursalEmbebida() {
        QCOMPARE(OrdenesRepartidorService::sucursalEmbebida(QJsonObject{{"nombre", "A"}})->value("nombre").toString(),
                 QStringLiteral("A"));
        QCOMPARE(OrdenesRepartidorService::sucursalEmbebida(QJsonArray{QJsonObject{{"nombre", "B"}}})
                     ->value("nombre")
                     .toString(),
                 QStringLiteral("B"));
        QVERIFY(!OrdenesRepartidorService::sucursalEmbebida(QJsonArray{}));
        QVERIFY(!OrdenesRepartidorService::sucursalEmbebida(QJsonValue()));
        QVERIFY(!OrdenesRepartidorService::sucursalEmbebida(QJsonValue("texto")));
    }

    void ajustes() {
        TestBackend::CompanyOptions options;
        // Two columns are set against each other, false and true, so mixing them up would change
        // the result.
        options.settingsColumns = {{"prioridad_urgentes", false}, {"ordenar_por_fecha", true}};
        const auto company = backend.createCompany(options);
        // This company has no settings, which is a different case from settings left at their
        // defaults.
        const auto bare = backend.createCompany(TestBackend::CompanyOptions{.withSettings = false});
        const auto courier = createCourier(company, "Ana");
        QVERIFY(signInClient(courier.email, courier.password));
        const auto p = runTask(OrdenesRepartidorService::cargarPrioridad(company.id));
        QVERIFY(p);
        // The test sets two of the three values; the remaining true is what the reader gets
        // without the test setting it.
        QCOMPARE(*p, (PrioridadTablero{false, true, true}));
        QCOMPARE(runTask(OrdenesRepartidorService::cargarFotoObligatoria(company.id)), std::optional<bool>(true));
        // Without settings both reads answer with an empty optional, not with a default, and leave
        // the choice to the caller.
        QVERIFY(!runTask(OrdenesRepartidorService::cargarPrioridad(bare.id)));
        QVERIFY(!runTask(OrdenesRepartidorService::cargarFotoObligatoria(bare.id)));
    }
};

QUENZAR_TEST_MAIN(TestOrdenesRepartidor)
#include "tst_ordenes_repartidor.moc"
