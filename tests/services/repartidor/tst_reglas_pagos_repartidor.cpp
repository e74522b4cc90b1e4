// quenzar-test: backend
// quenzar-test: timeout 240
#include "models/pago_repartidor.h"
#include "models/usuario.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_exception.h"
#include "services/pagos/pagos_repartidores_service.h"
#include "services/repartidor/pagos_repartidor_service.h"
#include "support/app_harness.h"
#include "support/backend_client.h"
#include "support/courier_data.h"
#include "support/fake_platform.h"
#include "support/pagos_rig.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"

#include <algorithm>

using namespace CourierData;
using namespace PagosRig;

namespace {

// Inserts as whoever is signed in and reduces the outcome to a word that data rows can name: "ok"
// when a row comes back, "none" when the insert passes but returns no row, "refused" on a
// PostgrestException. Other exceptions pass through and fail the test.
QString insertar(const QString &table, const QJsonObject &row) {
    try {
        // Asking for the inserted rows is what lets "none" be told from "ok".
        const QJsonArray rows = runTask(supabase().from(table).insert(row).select(QStringLiteral("*")).rows());
        return rows.isEmpty() ? QStringLiteral("none") : QStringLiteral("ok");
    } catch (const PostgrestException &) {
        return QStringLiteral("refused");
    }
}

// The orders a request holds, by the held-orders table, in key order.
QStringList retenidas(const QString &solicitud) {
    // Reads through the test backend and not through the signed-in client, so the answer does not
    // depend on who is signed in at the time.
    QStringList out;
    for (const QVariantMap &r :
         TestBackend::instance().query("select orden_id from solicitudes_pago_ordenes where solicitud_id = ?::uuid "
                                       "order by orden_id",
                                       {solicitud}))
        out << r.value("orden_id").toString();
    return out;
}

// A request of 10 CUP for `orden` that held it and was then decided against: rejected (no page does that; the
// backend's own write) or cancelled by the company's administrator through the payments page's call. Signs the
// administrator in; answers the request's id.
QString solicitudPrevia(const TestBackend::Company &company, const TestBackend::User &repartidor, const QString &orden,
                        bool rechazada) {
    TestBackend &backend = TestBackend::instance();
    // The amount of 10 matters to solicitud(), which leaves requests of 10 out when it looks for
    // the row it has just sent.
    const QString id =
        PagosRig::solicitud(company, repartidor, {{"monto", 10}, {"ordenes_incluidas", QStringList{orden}}});
    // Proves that the order was held before the decision; otherwise finding it free afterwards
    // would show nothing. An empty id tells the caller that the setup failed.
    if (id.isEmpty() || retenidas(id) != QStringList{orden})
        return {};
    if (rechazada) {
        if (!backend.exec("update solicitudes_pago_repartidores set estado = 'RECHAZADO' where id = ?::uuid", {id}))
            return {};
        return id;
    }
    // From here on the client acts as the administrator, so the caller must sign the courier in
    // before sending anything in his name.
    const auto admin = backend.createUser(company, Rol::Administrador);
    if (!signInClient(admin.email, admin.password))
        return {};
    const SolicitudPago cancelada =
        runTask(PagosRepartidoresService::cancelar(id, QDateTime(QDate(2025, 3, 6), QTime(9, 0))));
    // The call's own answer has to report the cancelled state before the id is handed back.
    return cancelada.estado == QLatin1String("CANCELADA") ? id : QString();
}

} // namespace

// What the backend accepts of a courier's payment requests and weekly statistics, whatever the client sends.
class TestReglasPagosRepartidor : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    // A fresh client per data row matters here because some rows end up signed in as an
    // administrator along the way.
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // `caso` picks the one change that solicitud() makes to a valid request, and `esperado` is the
    // word insertar() must answer.
    void solicitud_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("own delivered orders") << "propias"
                                              << "ok";
        QTest::newRow("only kilometres") << "sin ordenes"
                                         << "ok";
        QTest::newRow("another courier's order") << "ajena"
                                                 << "refused";
        QTest::newRow("a settled order") << "pagada"
                                         << "refused";
        QTest::newRow("an order not delivered") << "en reparto"
                                                << "refused";
        QTest::newRow("an order of another company") << "otra empresa"
                                                     << "refused";
        QTest::newRow("an order in a pending request") << "pendiente"
                                                       << "refused";
        QTest::newRow("an order in an accepted request") << "aceptada"
                                                         << "refused";
        // Here the earlier request is inserted as already cancelled; the two rows after it cancel
        // or reject one that was live and held the order.
        QTest::newRow("an order in a cancelled request") << "cancelada"
                                                         << "ok";
        // A decision on a request that held its orders lets them go: the courier files them again.
        QTest::newRow("an order of a request rejected after it was filed") << "rechazada luego"
                                                                           << "ok";
        QTest::newRow("an order of a request the administrator cancelled") << "cancelada luego"
                                                                           << "ok";
        QTest::newRow("the same order twice") << "repetida"
                                              << "refused";
        // In the cases that begin with "monto ", solicitud() takes the amount from the text after
        // those six characters.
        QTest::newRow("zero") << "monto 0"
                              << "refused";
        QTest::newRow("negative") << "monto -5"
                                  << "refused";
        QTest::newRow("huge") << "monto 1e12"
                              << "refused";
        QTest::newRow("not a number") << "monto NaN"
                                      << "refused";
        QTest::newRow("infinite") << "monto Infinity"
                                  << "refused";
        QTest::newRow("in another courier's name") << "otro repartidor"
                                                   << "refused";
        QTest::newRow("unknown currency") << "moneda EUR"
                                          << "refused";
        // The earlier request lists the order id in upper case, so comparing ids as plain text
        // would miss the overlap.
        QTest::newRow("an order in a pending request, listed in capitals") << "pendiente mayusculas"
                                                                           << "refused";
        QTest::newRow("asked at no real moment") << "fecha infinita"
                                                 << "refused";
        // The request carries the courier's own name, whatever name it was sent with.
        QTest::newRow("under a forged name") << "nombre falso"
                                             << "ok";
    }
    // Starts from a request that is accepted as it stands and changes one thing per case, so a
    // refusal can be put down to that change. Afterwards the stored row and the orders it holds
    // are compared with what was sent.
    void solicitud() {
        QFETCH(QString, caso);
        QFETCH(QString, esperado);
        const auto company = backend.createCompany();
        const auto other = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        const auto pepe = createCourier(company, "Pepe");
        const QString entregada = "2025-03-05T10:00:00";
        // The default order meets each condition: Ana's, her company's, delivered and unpaid. A
        // case replaces it or adds a rival request for it.
        const auto propia = insertOrden(
            company.id, {{"repartidor_nombre", "Ana"}, {"estado", "ENTREGADO"}, {"fecha_entrega", entregada}});
        QString orden = propia.id;
        // The amount of 150.5 sets this request apart from the earlier ones of 10 when the stored
        // rows are read back.
        QJsonObject row{{"repartidor_id", ana.usuarioId},
                        {"repartidor_nombre", "Ana"},
                        {"tenant_id", company.id},
                        {"monto", 150.5},
                        {"moneda", "CUP"},
                        {"estado", "PENDIENTE"},
                        {"kilometros_recorridos", 42.5}};
        // "propias", "sin ordenes" and "repetida" match no branch of this chain: the first needs
        // no change and the other two differ in the list of ids built after it.
        if (caso == "ajena")
            orden = insertOrden(company.id,
                                {{"repartidor_nombre", "Pepe"}, {"estado", "ENTREGADO"}, {"fecha_entrega", entregada}})
                        .id;
        else if (caso == "pagada")
            orden = insertOrden(company.id, {{"repartidor_nombre", "Ana"},
                                             {"estado", "ENTREGADO"},
                                             {"fecha_entrega", entregada},
                                             {"pagada", true}})
                        .id;
        else if (caso == "en reparto")
            orden = insertOrden(company.id, {{"repartidor_nombre", "Ana"}, {"estado", "EN REPARTO"}}).id;
        else if (caso == "otra empresa")
            orden = insertOrden(other.id,
                                {{"repartidor_nombre", "Ana"}, {"estado", "ENTREGADO"}, {"fecha_entrega", entregada}})
                        .id;
        else if (caso == "pendiente mayusculas")
            QVERIFY(backend.exec("insert into solicitudes_pago_repartidores (tenant_id, repartidor_id, monto, moneda, "
                                 "estado, ordenes_incluidas) values (?::uuid, ?, 10, 'CUP', 'PENDIENTE', ?::jsonb)",
                                 {company.id, ana.usuarioId, QString("[\"%1\"]").arg(orden.toUpper())}));
        else if (caso == "fecha infinita")
            row["fecha_solicitud"] = "infinity";
        else if (caso == "rechazada luego" || caso == "cancelada luego") {
            // Only these two cases go through a real decision; the rival requests of the others
            // are inserted with their final state.
            const QString previa = solicitudPrevia(company, ana, orden, caso == "rechazada luego");
            QVERIFY(!previa.isEmpty());
            // The decision itself must have released the order, before the new request is tried.
            QCOMPARE(retenidas(previa), QStringList());
        } else if (caso == "pendiente" || caso == "aceptada" || caso == "cancelada")
            QVERIFY(backend.exec("insert into solicitudes_pago_repartidores (tenant_id, repartidor_id, monto, moneda, "
                                 "estado, ordenes_incluidas) values (?::uuid, ?, 10, 'CUP', ?, ?::jsonb)",
                                 {company.id, ana.usuarioId,
                                  caso == "pendiente"  ? "PENDIENTE"
                                  : caso == "aceptada" ? "ACEPTADO"
                                                       : "CANCELADA",
                                  QString("[\"%1\"]").arg(orden)}));
        else if (caso.startsWith("monto "))
            row["monto"] = caso.mid(6) == "1e12"         ? QJsonValue(1e12)
                           : caso.mid(6).startsWith('-') ? QJsonValue(-5)
                           : caso.mid(6) == "0"          ? QJsonValue(0)
                                                         : QJsonValue(caso.mid(6));
        else if (caso == "otro repartidor")
            row["repartidor_id"] = pepe.usuarioId;
        else if (caso == "moneda EUR")
            row["moneda"] = "EUR";
        else if (caso == "nombre falso")
            row["repartidor_nombre"] = "Pepe";
        // Built after the chain because a case may have replaced `orden`. Listing it twice must be
        // refused rather than merged into one.
        QJsonArray ids;
        if (caso == "repetida")
            ids = {orden, orden};
        else if (caso != "sin ordenes")
            ids = {orden};
        row["ordenes_incluidas"] = ids;
        row["total_ordenes_entregadas"] = 99; // the backend counts the list itself
        // Signing in comes after the setup because solicitudPrevia may have left the administrator
        // signed in, and the insert has to be Ana's.
        QVERIFY(signInClient(ana.email, ana.password));
        QCOMPARE(insertar("solicitudes_pago_repartidores", row), esperado);
        // The amount filter leaves out the earlier requests of 10, so the result holds at most the
        // row this test sent.
        const auto stored =
            backend.query("select id::text as id, estado, total_ordenes_entregadas, repartidor_nombre from "
                          "solicitudes_pago_repartidores where repartidor_id = ? and monto <> 10",
                          {ana.usuarioId});
        // A refusal must also leave no row behind, not just report an error.
        QCOMPARE(stored.size(), esperado == "ok" ? 1 : 0);
        if (esperado == "ok") {
            QCOMPARE(stored.first().value("estado").toString(), QStringLiteral("PENDIENTE"));
            // For "nombre falso" the request was sent as "Pepe", so finding "Ana" here shows that
            // the name was replaced.
            QCOMPARE(stored.first().value("repartidor_nombre").toString(), QStringLiteral("Ana"));
            // 99 was sent; the stored count is the length of the list, 0 for "sin ordenes" and 1
            // for the other accepted cases.
            QCOMPARE(stored.first().value("total_ordenes_entregadas").toInt(), int(ids.size()));
            // The new request holds the orders it lists.
            QStringList listadas;
            for (const QJsonValue &id : std::as_const(ids))
                listadas << id.toString().toLower();
            // retenidas() answers in key order, so the expected ids are put in lower case and
            // sorted to match.
            listadas.sort();
            QCOMPARE(retenidas(stored.first().value("id").toString()), listadas);
        }
    }

    // What a courier asks for is kept in whole cents, rounded once with halves away from zero, as the pages show
    // amounts; an amount that rounds to nothing, or past the cap, is refused.
    void montoEnCentavos_data() {
        // The column holds JSON values because an amount may be sent as a number or as a text, and
        // both must round the same way.
        QTest::addColumn<QJsonValue>("monto");
        QTest::addColumn<QString>("guardado"); // empty: refused
        QTest::newRow("two decimals") << QJsonValue(150.5) << "150.50";
        QTest::newRow("half a cent, as text") << QJsonValue("10.005") << "10.01";
        QTest::newRow("half a cent, as a number") << QJsonValue(10.005) << "10.01";
        // The nearest double to 2.675 is 2.67499..., so rounding the binary value would give 2.67.
        // The expected 2.68 requires rounding the decimal digits.
        QTest::newRow("a number stored in binary just below the half") << QJsonValue(2.675) << "2.68";
        QTest::newRow("below half a cent") << QJsonValue("10.004") << "10.00";
        // Rounds to 0.00, and a request for nothing is refused even though the amount sent was
        // above zero.
        QTest::newRow("less than half a cent in all") << QJsonValue("0.004") << "";
        // Rounds up to 1000000.01.
        QTest::newRow("rounds past the cap") << QJsonValue("1000000.005") << "";
    }
    // Sends one amount and compares three views of it: the text in the database, the amount parsed
    // from the stored row and the amount formatted from what was sent. All three must agree to the
    // cent.
    void montoEnCentavos() {
        QFETCH(QJsonValue, monto);
        QFETCH(QString, guardado);
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        QVERIFY(signInClient(ana.email, ana.password));
        // With an empty order list there is no order to object to, so the amount decides the
        // outcome.
        const QString r = insertar("solicitudes_pago_repartidores", {{"repartidor_id", ana.usuarioId},
                                                                     {"tenant_id", company.id},
                                                                     {"monto", monto},
                                                                     {"moneda", "USD"},
                                                                     {"estado", "PENDIENTE"},
                                                                     {"ordenes_incluidas", QJsonArray()}});
        QCOMPARE(r, guardado.isEmpty() ? QStringLiteral("refused") : QStringLiteral("ok"));
        // A refused amount has no stored row to compare.
        if (guardado.isEmpty())
            return;
        // Read as the courier and through the client, so the amount arrives in the JSON form that
        // the app itself would parse.
        const auto filas = runTask(
            supabase().from("solicitudes_pago_repartidores").select("monto").eq("repartidor_id", ana.usuarioId).rows());
        QCOMPARE(filas.size(), 1);
        // Cast to text in the database so that trailing zeros count and no double comes between:
        // 150.5 has to be stored as 150.50.
        QCOMPARE(backend
                     .query("select monto::text as m from solicitudes_pago_repartidores where repartidor_id = ?",
                            {ana.usuarioId})
                     .first()
                     .value("m")
                     .toString(),
                 guardado);
        // What the pages show of the amount sent and of the amount stored is the same.
        QCOMPARE(SolicitudPago::fromJson(filas.first().toObject()).monto.toString(), guardado);
        // Formats the value as sent, without the backend's help, so the client's rounding is
        // tested against the backend's.
        QCOMPARE(FormatoPago::monto(monto).toString(), guardado);
    }

    // Parallel requests of one courier (two devices, two requests each) that list the same delivered order: the
    // rows the inserts reference are held locked until all four wait, then released at once. One request holds
    // the order; the others are refused and nothing of them is stored.
    void unaOrdenEnUnaSolaSolicitud() {
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        const auto orden = insertOrden(
            company.id,
            {{"repartidor_nombre", "Ana"}, {"estado", "ENTREGADO"}, {"fecha_entrega", "2025-03-05T10:00:00"}});
        QVERIFY(signInClient(ana.email, ana.password));
        // A second client signed in as the same courier plays the other device. It is declared
        // before the calls, so it outlives the ones that use it.
        std::unique_ptr<SupabaseClient> otroTelefono = clienteAparte(ana);
        QVERIFY(otroTelefono);
        const auto pedir = [&](SupabaseClient &cliente, double monto) -> QCoro::Task<QJsonValue> {
            // The inner lambda captures nothing and takes the client and the row as parameters.
            // Parameters are copied into the coroutine's frame, while captures would belong to a
            // temporary lambda object that is gone once the call returns.
            return [](SupabaseClient *c, QJsonObject fila) -> QCoro::Task<QJsonValue> {
                co_return QJsonValue(
                    co_await c->from("solicitudes_pago_repartidores").insert(fila).select("id").rows());
            }(&cliente, QJsonObject{{"repartidor_id", ana.usuarioId},
                                    {"tenant_id", company.id},
                                    {"monto", monto},
                                    {"moneda", "USD"},
                                    {"estado", "PENDIENTE"},
                                    {"ordenes_incluidas", QJsonArray{orden.id}}});
        };
        // Every insert checks its company key against the company's row, after its own checks ran.
        Bloqueo bloqueo(QStringLiteral("select 1 from tenants where id = '%1' for update").arg(company.id));
        // In PostgreSQL a foreign key check takes a share lock on the referenced row, and FOR
        // UPDATE conflicts with it. Each insert therefore stops at the company's row for as long
        // as this lock is held.
        QVERIFY(bloqueo.ok());
        std::vector<std::unique_ptr<EnCurso>> llamadas;
        // Calls 0 and 2 use the main client, 1 and 3 the second one. Their amounts run from 40 to
        // 43, so the four requests differ in more than their sender.
        for (int i = 0; i < 4; ++i)
            llamadas.push_back(std::make_unique<EnCurso>(pedir(i % 2 ? *otroTelefono : supabase(), 40 + i)));
        // Letting go before all four wait would allow an early insert to finish first, and the
        // later ones would then be refused without any race.
        QTRY_COMPARE_WITH_TIMEOUT(bloqueo.esperando(), 4, kEsperaLarga);
        bloqueo.soltar();
        // Waits for each call to end either way; success and refusal are told apart below.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(llamadas.begin(), llamadas.end(), [](const auto &l) { return l->termino(); }), kEsperaLarga);
        int aceptadas = 0;
        for (const auto &l : llamadas) {
            if (l->ok()) {
                ++aceptadas;
                continue;
            }
            // The refusal must name the order's other request. A timeout or a lost connection
            // would also be an error, but would prove nothing about the rule.
            QVERIFY2(l->error().contains(QStringLiteral("ya está en otra solicitud de pago")), qPrintable(l->error()));
        }
        QCOMPARE(aceptadas, 1);
        // Counted in the database as well, over the whole company, so a refused call that still
        // left a row would be noticed.
        QCOMPARE(backend.query("select id from solicitudes_pago_repartidores where tenant_id = ?::uuid", {company.id})
                     .size(),
                 1);
    }

    // Colleagues' pay is private: a courier reads his own requests and weekly figures and no payroll record, over
    // REST and over realtime, whatever he asks for.
    void elPagoDeLosColegasEsPrivado() {
        // First fills the three pay tables with rows of both couriers, then reads them as Ana,
        // then listens for changes to them as Ana while Pepe's rows change.
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        const auto pepe = createCourier(company, "Pepe");
        const QString suya = PagosRig::solicitud(company, ana, {{"monto", 10}});
        const QString ajena = PagosRig::solicitud(company, pepe, {{"monto", 20}, {"estado", "ACEPTADO"}});
        // The payroll record names Pepe inside its JSON detail, so a leak of this table would
        // reveal what he was paid.
        QVERIFY(backend.exec(
            "insert into nominas_pago (tenant_id, total_pagado, moneda, detalle_repartidores) values "
            "(?::uuid, 20, 'CUP', ?::jsonb)",
            {company.id, QString("[{\"repartidor_id\": \"%1\", \"monto_pagado\": 20}]").arg(pepe.usuarioId)}));
        for (const auto &u : {ana, pepe})
            QVERIFY(backend.exec("insert into estadisticas_repartidor (tenant_id, repartidor_id, salario_ganado) "
                                 "values (?::uuid, ?, 35)",
                                 {company.id, u.usuarioId}));
        QVERIFY(signInClient(ana.email, ana.password));

        // Reduces rows to their courier ids. Duplicates stay, so a comparison with a single id
        // also checks that a single row came.
        const auto ids = [](const QJsonArray &filas) {
            QStringList out;
            for (const QJsonValue &f : filas)
                out << f.toObject().value("repartidor_id").toString();
            return out;
        };
        // The query filters by company and not by courier, so it is the backend that has to narrow
        // the result to Ana's own row.
        QCOMPARE(
            ids(runTask(supabase().from("solicitudes_pago_repartidores").select().eq("tenant_id", company.id).rows())),
            QStringList{ana.usuarioId});
        // Asking for the colleague's row by its id gives an empty list, not an error.
        QVERIFY(runTask(supabase().from("solicitudes_pago_repartidores").select().eq("id", ajena).rows()).isEmpty());
        QVERIFY(runTask(supabase().from("nominas_pago").select().eq("tenant_id", company.id).rows()).isEmpty());
        QCOMPARE(ids(runTask(supabase().from("estadisticas_repartidor").select().eq("tenant_id", company.id).rows())),
                 QStringList{ana.usuarioId});

        // Live: every change of the company's pay tables, as a hostile courier would listen.
        QStringList vistos;
        // Like `vistos`, this is captured by reference in the channel's callbacks and has to live
        // as long as they can run.
        bool unido = false;
        RealtimeChannel *canal = supabase().channel("espia_" + company.id);
        const ChangeFilter empresa = ChangeFilter::eq("tenant_id", company.id);
        // Each change becomes "table:courier id", so a leaked one shows where it came from. A
        // payroll record has no courier column of its own and would end in a bare colon.
        const auto anotar = [&vistos](const PostgresChangePayload &p) {
            vistos << p.table + ":" + p.newRecord.value("repartidor_id").toString();
        };
        canal->onPostgresChanges(PostgresChangeEvent::All, "solicitudes_pago_repartidores", empresa, anotar)
            .onPostgresChanges(PostgresChangeEvent::All, "nominas_pago", empresa, anotar)
            .onPostgresChanges(PostgresChangeEvent::All, "estadisticas_repartidor", empresa, anotar)
            .subscribe([&](RealtimeSubscribeStatus s, const QString &) {
                // Stays true once joined, whatever status follows.
                unido = unido || s == RealtimeSubscribeStatus::Subscribed;
            });
        // The changes below must come after the join: one made earlier would not be delivered, and
        // its absence would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(unido, kEsperaLarga);
        // From here to the statistics update each change concerns Pepe or the payroll, and
        // together they touch all three tables.
        PagosRig::solicitud(company, pepe, {{"monto", 30}});
        QVERIFY(
            backend.exec("update solicitudes_pago_repartidores set dinero_enviado = true where id = ?::uuid", {ajena}));
        QVERIFY(backend.exec("insert into nominas_pago (tenant_id, total_pagado, moneda) values (?::uuid, 30, 'CUP')",
                             {company.id}));
        QVERIFY(backend.exec("update estadisticas_repartidor set salario_ganado = 40 where repartidor_id = ?",
                             {pepe.usuarioId}));
        // His own change comes after all of those: once it is here, theirs had their chance.
        QVERIFY(backend.exec("update solicitudes_pago_repartidores set kilometros_recorridos = 3 where id = ?::uuid",
                             {suya}));
        QTRY_VERIFY_WITH_TIMEOUT(!vistos.isEmpty(), kEsperaLarga);
        // Compares the whole list, so a colleague's change that arrived before Ana's own would
        // make it longer and fail.
        QCOMPARE(vistos, QStringList{"solicitudes_pago_repartidores:" + ana.usuarioId});
        // Drops the channel while the variables its callbacks refer to still exist.
        supabase().removeChannel(canal);
    }

    // The balance is the newest accepted request whose money has not been sent yet; a pending request makes it 0.
    void saldo_data() {
        // The acceptance date may be empty, but the separator before it has to stay, because
        // saldo() reads five parts by position.
        QTest::addColumn<QStringList>("solicitudes"); // "estado|monto|moneda|sent|fecha_aceptacion"
        QTest::addColumn<double>("saldo");
        QTest::addColumn<QString>("moneda");
        // With no balance to show, the answer is 0 in CUP, and the rows for sent, pending and
        // cancelled requests expect the same pair.
        QTest::newRow("nothing asked") << QStringList{} << 0.0 << "CUP";
        QTest::newRow("accepted, money still to send")
            << QStringList{"ACEPTADO|80|USD|false|2025-03-06T09:05:00"} << 80.0 << "USD";
        QTest::newRow("accepted, money already sent")
            << QStringList{"ACEPTADO|80|USD|true|2025-03-06T09:05:00"} << 0.0 << "CUP";
        // The newer 50 USD has been sent and no longer counts, so the balance falls back to the
        // older 30 CUP, amount and currency together.
        QTest::newRow("a newer one sent, an older one not")
            << QStringList{"ACEPTADO|30|CUP|false|2025-03-01T09:00:00", "ACEPTADO|50|USD|true|2025-03-06T09:00:00"}
            << 30.0 << "CUP";
        // The accepted 30 CUP is still unsent, yet the pending request alone brings the balance to
        // 0.
        QTest::newRow("a pending request")
            << QStringList{"ACEPTADO|30|CUP|false|2025-03-01T09:00:00", "PENDIENTE|20|CUP|false|"} << 0.0 << "CUP";
        QTest::newRow("cancelled") << QStringList{"CANCELADA|20|USD|false|"} << 0.0 << "CUP";
    }
    void saldo() {
        QFETCH(QStringList, solicitudes);
        QFETCH(double, saldo);
        QFETCH(QString, moneda);
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        // Pepe gets an accepted request of 999 USD dated now, later than each of Ana's, so a query
        // that forgot the courier would pick it.
        const auto pepe = createCourier(company, "Pepe");
        // Another courier's money is never his.
        QVERIFY(backend.exec("insert into solicitudes_pago_repartidores (tenant_id, repartidor_id, monto, moneda, "
                             "estado, fecha_aceptacion) values (?::uuid, ?, 999, 'USD', 'ACEPTADO', now())",
                             {company.id, pepe.usuarioId}));
        for (const QString &s : solicitudes) {
            // QString::split keeps empty parts by default, so "PENDIENTE|20|CUP|false|" still
            // gives five and f[4] is an empty text.
            const QStringList f = s.split('|');
            // nullif turns that empty text into a null date. The state comes first in the text but
            // third among the values bound from it, hence f[0] after f[2].
            QVERIFY(backend.exec("insert into solicitudes_pago_repartidores (tenant_id, repartidor_id, monto, moneda, "
                                 "estado, dinero_enviado, fecha_aceptacion) values (?::uuid, ?, ?::numeric, ?, ?, "
                                 "?::boolean, nullif(?, '')::timestamp)",
                                 {company.id, ana.usuarioId, f[1], f[2], f[0], f[3], f[4]}));
        }
        QVERIFY(signInClient(ana.email, ana.password));
        // The answer is a pair of amount and currency, and both are checked, since a 0 with the
        // wrong currency would also be wrong.
        const auto [valor, divisa] = runTask(PagosRepartidorService::saldo(ana.usuarioId, company.id));
        QCOMPARE(valor, saldo);
        QCOMPARE(divisa, moneda);
    }

    // The orders a new request would cover: his delivered, unpaid ones that no pending or accepted request holds
    // (the backend refuses those), whatever a cancelled request held.
    void ordenesElegibles() {
        // Gives Ana four equal delivered orders and lets three requests in different states cover
        // one each. What decides between the four is then the state of the covering request and
        // nothing about the orders.
        const auto company = backend.createCompany();
        const auto other = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        const QVariantMap entregada{
            {"repartidor_nombre", "Ana"}, {"estado", "ENTREGADO"}, {"fecha_entrega", "2025-03-05T10:00:00"}};
        // Starts from the eligible order and overrides single columns: inserting one map into
        // another replaces the values of keys that are already there. con({}) therefore gives an
        // order that qualifies.
        auto con = [&](QVariantMap extra) {
            QVariantMap columns = entregada;
            columns.insert(extra);
            return insertOrden(company.id, columns).id;
        };
        const QString libre = con({});
        const QString enPendiente = con({});
        const QString enAceptada = con({});
        const QString enCancelada = con({});
        // None of these: paid, another courier's, not delivered, another company's.
        con({{"pagada", true}});
        con({{"repartidor_nombre", "Pepe"}});
        // The delivery date is cleared along with the state, so this order looks undelivered by
        // either column.
        con({{"estado", "EN REPARTO"}, {"fecha_entrega", QVariant()}});
        insertOrden(other.id, entregada);
        // This list and the next run in parallel: the order at index i is covered by a request in
        // state i.
        const QStringList estados{"PENDIENTE", "ACEPTADO", "CANCELADA"};
        const QStringList cubiertas{enPendiente, enAceptada, enCancelada};
        for (int i = 0; i < 3; ++i)
            QVERIFY(backend.exec("insert into solicitudes_pago_repartidores (tenant_id, repartidor_id, monto, moneda, "
                                 "estado, ordenes_incluidas) values (?::uuid, ?, 10, 'CUP', ?, ?::jsonb)",
                                 {company.id, ana.usuarioId, estados[i], QString("[\"%1\"]").arg(cubiertas[i])}));
        QVERIFY(signInClient(ana.email, ana.password));
        // The orders here carry the courier's name while the requests carry his id, so the call is
        // given both.
        const QList<OrdenElegible> elegibles =
            runTask(PagosRepartidorService::ordenesElegibles(ana.usuarioId, company.id, "Ana"));
        // The result is sorted before comparing, so this test says nothing about the sequence in
        // which the service lists orders.
        QStringList ids;
        for (const OrdenElegible &o : elegibles)
            ids << o.id;
        ids.sort();
        // The order nobody asked for, and the one whose request was cancelled and so no longer
        // blocks it.
        QStringList esperadas{libre, enCancelada};
        esperadas.sort();
        QCOMPARE(ids, esperadas);
    }

    // One statistics row per courier and week, only his own.
    void estadisticasUnaPorSemana() {
        // Writes the same week twice, as a courier's app might on two visits, and then tries the
        // same row in a colleague's name.
        const auto company = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        const auto pepe = createCourier(company, "Pepe");
        QVERIFY(signInClient(ana.email, ana.password));
        // The end of the week is the first moment of the next one, seven days after the start.
        const QJsonObject semana{{"repartidor_id", ana.usuarioId},
                                 {"tenant_id", company.id},
                                 {"inicio_semana", "2025-03-03T00:00:00.000"},
                                 {"fin_semana", "2025-03-10T00:00:00.000"},
                                 {"ordenes_entregadas", 4}};
        // The second round meets the row of the first on courier and week start, the columns given
        // as the conflict key, and must end without an error and without a second row.
        for (int i = 0; i < 2; ++i)
            runTask(supabase()
                        .from("estadisticas_repartidor")
                        .upsert(semana, "repartidor_id,inicio_semana", true)
                        .select("id")
                        .rows());
        // Counted through the test backend, which does not depend on what the signed-in courier
        // may read.
        QCOMPARE(
            backend.query("select count(*) as n from estadisticas_repartidor where repartidor_id = ?", {ana.usuarioId})
                .first()
                .value("n")
                .toInt(),
            1);
        // A copy that changes nothing but the courier's id, so the refusal can only be about whose
        // row it is.
        QJsonObject ajena = semana;
        ajena["repartidor_id"] = pepe.usuarioId;
        QCOMPARE(insertar("estadisticas_repartidor", ajena), QStringLiteral("refused"));
    }
};

QUENZAR_TEST_MAIN(TestReglasPagosRepartidor)
#include "tst_reglas_pagos_repartidor.moc"
