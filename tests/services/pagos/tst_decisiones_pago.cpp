// quenzar-test: backend
// quenzar-test: timeout 400
#include "models/montos_por_moneda.h"
#include "models/usuario.h"
#include "platform/supabase/supabase_client.h"
#include "services/pagos/pagos_repartidores_service.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/fake_platform.h"
#include "support/pagos_rig.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"

#include <QJsonArray>
#include <QUuid>

using namespace CourierData;
using namespace PagosRig;

namespace {

// Drives the acceptance, cancellation and payroll of couriers' payment requests against a test
// backend and reads the stored rows back by SQL. A test builds a company with empresa, stores its
// orders and requests, signs in with entrar, makes the call and compares the tables. Plain calls
// go through runTask or desenlace; calls that must overlap, or whose refusal is examined as a
// value, are wrapped in EnCurso, and a Bloqueo holds rows locked for the races. Decisions carry
// this fixed moment, so stored times can be compared as text, such as "2025-03-05 10:30:00".
const QDateTime kAhora(QDate(2025, 3, 5), QTime(10, 30));

// Gives the single value of a query as text. No row and a null value both come back empty, so an
// empty answer alone does not tell them apart. Keep to queries that select one column: rows are
// keyed by column name, so "first" need not be the first column selected.
QString uno(const QString &sql, const QVariantList &params = {}) {
    const auto rows = TestBackend::instance().query(sql, params);
    return rows.isEmpty() ? QString() : rows.first().first().toString();
}

// The column name is spliced into the SQL because a placeholder can bind only values; the id is
// bound. The cast to text fixes the form callers compare with: an amount reads "100.00" and a flag
// "true" or "false".
QString solicitudColumna(const QString &id, const QString &columna) {
    return uno(QStringLiteral("select %1::text from solicitudes_pago_repartidores where id = ?::uuid").arg(columna),
               {id});
}

// Counts by type, so that a test can require one acceptance notice and at the same time no
// cancellation notice for the same request.
int avisos(const QString &pagoId, const QString &tipo) {
    return uno("select count(*) from notificaciones_repartidores where pago_id = ? and tipo = ?", {pagoId, tipo})
        .toInt();
}

// Counts one company's records only, so what other tests leave in the table does not disturb the
// result.
int nominas(const QString &tenant) {
    return uno("select count(*) from nominas_pago where tenant_id = ?::uuid", {tenant}).toInt();
}

// A pending request stored before each order could be in one request only: it lists `ordenes` without holding
// them (the triggers of this one statement are off). Answers its id.
QString solicitudAnterior(const TestBackend::Company &c, const TestBackend::User &repartidor,
                          const QStringList &ordenes, const QString &monto) {
    // The id is made here because a DO block returns no rows that could hand back a generated one.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A DO block takes no bound parameters either, so the values are spliced in and must hold no
    // single quote. The five texts fill %1 to %5, the count fills %6 and the joined ids fill %7:
    // two orders a and b become ["a", "b"]. The replica role also turns off foreign key checks,
    // which PostgreSQL runs as triggers, so the company and courier passed in must exist already.
    TestBackend::instance().exec(
        QStringLiteral("do $$ begin set local session_replication_role = replica; "
                       "insert into solicitudes_pago_repartidores (id, tenant_id, repartidor_id, repartidor_nombre, "
                       "monto, moneda, estado, total_ordenes_entregadas, ordenes_incluidas) values ('%1', '%2', '%3', "
                       "'%4', %5, 'CUP', 'PENDIENTE', %6, '[\"%7\"]'); end $$")
            .arg(id, c.id, repartidor.usuarioId, repartidor.nombre, monto)
            .arg(ordenes.size())
            .arg(ordenes.join(QStringLiteral("\", \""))));
    // Reading the id back makes a failed insert visible: the answer is then empty, which callers
    // check before going on.
    return solicitudColumna(id, "id");
}

// What a decision call ended in: "ok", "refused" (a refusal of the decision functions) or another failure's text.
template <typename T> QString desenlace(QCoro::Task<T> task) {
    // The handlers are tried in order, from the decision functions' own refusal down to any
    // standard exception. The task's value is dropped, so calls with different result types can
    // share this helper.
    try {
        runTask(std::move(task));
        return QStringLiteral("ok");
    } catch (const DecisionRechazada &) {
        return QStringLiteral("refused");
    } catch (const PostgrestException &e) {
        // 42501 is PostgreSQL's code for insufficient privilege, so being denied by permissions
        // counts as refused too. Any other code returns its own text, which matches neither "ok"
        // nor "refused" and so shows up in the failed comparison.
        return e.code() == QLatin1String("42501") ? QStringLiteral("refused") : e.registro();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// The backend's courier payment decisions, called as the payments page calls them and as a hostile or stale
// caller would: who may decide, which orders an acceptance marks paid, amounts and currencies, a request decided
// twice, the notices, the payroll per currency, and two decisions or two payroll runs at the same moment.
class TestDecisionesPago : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    // A company with the accounts that act on it. Every test asks for a new one, so counts taken
    // by company start at zero.
    struct Empresa {
        TestBackend::Company company;
        TestBackend::User admin;
        TestBackend::User ana; // a courier
    };
    // The default administrator name is part of what tests expect: it appears in the refusal "ya
    // fue aceptada por Laura Admin" and in the stored decider and sender names. Changing it here
    // means changing those texts.
    Empresa empresa(const QString &nombreAdmin = QStringLiteral("Laura Admin")) {
        Empresa e;
        e.company = backend.createCompany();
        TestBackend::UserOptions o{.rol = Rol::Administrador, .tenantId = e.company.id, .nombre = nombreAdmin};
        e.admin = backend.createUser(o);
        // Orders are tied to a courier by this full name, and the payroll detail splits it into
        // "Ana" and "Pérez".
        e.ana = createCourier(e.company, QStringLiteral("Ana Pérez"));
        return e;
    }
    void entrar(const TestBackend::User &u) { QVERIFY(signInClient(u.email, u.password)); }

    // Stores a delivered order and answers its id. Two similar columns must not be confused:
    // pagado, with fecha_pago, says the customer paid; pagada, with solicitud_pago_id, says the
    // courier was paid for the order. Neither is set unless the caller passes it.
    QString entregada(const TestBackend::Company &c, const QString &repartidor, const QVariantMap &mas = {}) {
        QVariantMap columnas{{"repartidor_nombre", repartidor},
                             {"estado", "ENTREGADO"},
                             {"fecha_entrega", "2025-03-01T12:00:00"},
                             {"emisor_nombre", "María"},
                             {"destinatario_nombre", "José"}};
        // Inserting under an existing key replaces its value, so the caller's columns win over the
        // defaults above.
        for (auto it = mas.cbegin(); it != mas.cend(); ++it)
            columnas.insert(it.key(), it.value());
        return insertOrden(c.id, columnas).id;
    }

private Q_SLOTS:
    // QtTest runs this before every test function and every data row, so a row starts with a new
    // client and must sign in for itself.
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // Only an administrator of the request's company, whose company and account may write, decides.
    void onlyTheCompanyAdministratorDecides_data() {
        QTest::addColumn<QString>("quien");
        QTest::addColumn<QString>("accion");
        // Crosses three actions with six callers, 18 rows in all. Only the three rows of
        // "administrador" may change this company's data.
        for (const char *accion : {"aceptar", "cancelar", "nomina"}) {
            for (const char *quien : {"empleado", "repartidor", "otra empresa", "administrador suspendido",
                                      "empresa inactiva", "administrador"})
                QTest::addRow("%s: %s", accion, quien) << quien << accion;
        }
    }
    void onlyTheCompanyAdministratorDecides() {
        QFETCH(QString, quien);
        QFETCH(QString, accion);
        Empresa e = empresa();
        // One pending and one accepted request are stored whatever the action, because acceptance
        // and cancellation work on the first and the payroll on the second. After a refusal both
        // can be checked for changes.
        const QString pendiente = solicitud(e.company, e.ana);
        const QString aceptada =
            solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"fecha_aceptacion", "2025-03-01T09:00:00"}});
        // Each refused caller differs from the administrator in one respect. The suspended one,
        // for instance, has the right role and company, and for "empresa inactiva" the same
        // account is kept and only its company is switched off.
        TestBackend::User actor = e.admin;
        if (quien == "empleado")
            actor = backend.createUser(e.company, Rol::Empleado);
        else if (quien == "repartidor")
            actor = e.ana;
        else if (quien == "otra empresa")
            actor = backend.createUser(backend.createCompany(), Rol::Administrador);
        else if (quien == "administrador suspendido")
            actor = backend.createUser(
                {.rol = Rol::Administrador, .tenantId = e.company.id, .extra = {{"cuenta_suspendida", true}}});
        else if (quien == "empresa inactiva")
            QVERIFY(backend.exec("update tenants set activo = false where id = ?::uuid", {e.company.id}));
        // Sign-in comes after the company is switched off and must still succeed, also for the
        // suspended account. What these rows examine is the decision being refused, not the login.
        entrar(actor);

        QString r;
        if (accion == "aceptar")
            r = desenlace(PagosRepartidoresService::aceptar(pendiente, {}, {}, kAhora));
        else if (accion == "cancelar")
            r = desenlace(PagosRepartidoresService::cancelar(pendiente, kAhora));
        else
            r = desenlace(PagosRepartidoresService::ejecutarNomina({aceptada}, kAhora));
        const bool permitido = quien == "administrador";
        // Another company's administrator runs the payroll of his own company: nothing of this one's.
        const bool propia = accion == "nomina" && quien == "otra empresa";
        // The other company's administrator gets "ok" for the payroll because his own company has
        // no accepted request waiting, so his run has nothing to pay.
        QCOMPARE(r, permitido || propia ? QStringLiteral("ok") : QStringLiteral("refused"));
        if (permitido)
            return;
        // The foreign payroll run passes through these checks as well: it ended in "ok", yet the
        // request listed in it must stay unsent and this company must have no payroll record.
        QCOMPARE(solicitudColumna(pendiente, "estado"), QStringLiteral("PENDIENTE"));
        QCOMPARE(solicitudColumna(aceptada, "dinero_enviado"), QStringLiteral("false"));
        QCOMPARE(nominas(e.company.id), 0);
        QCOMPARE(uno("select count(*) from notificaciones_repartidores where pago_id = ?", {pendiente}).toInt(), 0);
    }

    // An acceptance marks paid only the listed orders that are the courier's delivered, unpaid orders of the
    // request's company; the answer counts those alone.
    void acceptanceMarksOnlyTheCouriersDeliveredUnpaidOrders_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("marcada");
        QTest::newRow("his delivered order") << "propia" << true;
        // The order is stored under "  ANA PÉREZ " and must still match "Ana Pérez", so the
        // comparison ignores letter case and outer blanks.
        QTest::newRow("his name with other case and blanks") << "nombre" << true;
        QTest::newRow("another courier's order") << "ajena" << false;
        QTest::newRow("an order of another company") << "otra empresa" << false;
        QTest::newRow("an order still out for delivery") << "en reparto" << false;
    }
    void acceptanceMarksOnlyTheCouriersDeliveredUnpaidOrders() {
        QFETCH(QString, caso);
        QFETCH(bool, marcada);
        Empresa e = empresa();
        // Every request lists this payable order next to the one under test, so the acceptance
        // itself succeeds in all rows and only the second order's fate varies.
        const auto otra = backend.createCompany();
        // The customer paid this one at delivery: that time stays.
        const QString propia =
            entregada(e.company, e.ana.nombre, {{"pagado", true}, {"fecha_pago", "2025-03-01T12:05:00"}});
        QString orden;
        if (caso == "propia")
            orden = entregada(e.company, e.ana.nombre);
        else if (caso == "nombre")
            orden = entregada(e.company, "  " + e.ana.nombre.toUpper() + " ");
        else if (caso == "ajena")
            orden = entregada(e.company, "Pepe Otro");
        else if (caso == "otra empresa")
            orden = entregada(otra, e.ana.nombre);
        else
            orden = insertOrden(e.company.id, {{"repartidor_nombre", e.ana.nombre}, {"estado", "EN REPARTO"}}).id;
        // The list names the order in capitals: ids are compared as keys, not as texts.
        const QString id =
            solicitud(e.company, e.ana,
                      {{"ordenes_incluidas", QStringList{propia, orden.toUpper()}}, {"total_ordenes_entregadas", 2}});
        entrar(e.admin);
        const ResultadoAceptacion r = runTask(PagosRepartidoresService::aceptar(id, {}, {}, kAhora));
        // The count follows the orders marked, not the two the request claims: with another
        // courier's order in the list the answer is 1.
        QCOMPARE(r.ordenesMarcadas, marcada ? 2 : 1);
        QCOMPARE(ordenColumn(propia, "solicitud_pago_id").toString(), id);
        // The acceptance is dated 5 March at 10:30, so an overwritten customer payment time would
        // show up here.
        QCOMPARE(ordenColumn(propia, "fecha_pago").toDateTime(), QDateTime(QDate(2025, 3, 1), QTime(12, 5)));
        QCOMPARE(ordenColumn(orden, "pagada").toBool(), marcada);
        // An order that was listed but does not qualify keeps no link to the request; being named
        // in a list is not enough to attach it.
        QCOMPARE(ordenColumn(orden, "solicitud_pago_id").toString(), marcada ? id : QString());
        QVERIFY(ordenColumn(orden, "fecha_pago").isNull());
    }

    // An order's fecha_pago is when its customer paid (the courier app writes it at delivery); the acceptance
    // leaves it as it is. When the courier was paid is his request's acceptance, reached from the order.
    void acceptanceKeepsWhenTheCustomerPaid_data() {
        QTest::addColumn<QVariant>("fechaPago");
        // The fraction of a second is deliberate: the time is compared as text before and after,
        // so even a rounding of the stored value would be noticed.
        QTest::newRow("paid at delivery") << QVariant("2025-03-01T12:05:30.250");
        QTest::newRow("nothing collected") << QVariant();
    }
    void acceptanceKeepsWhenTheCustomerPaid() {
        QFETCH(QVariant, fechaPago);
        Empresa e = empresa();
        QVariantMap columnas;
        // An invalid variant stands for a customer who paid nothing. Both columns are then left
        // out, and the comparison below is between two empty texts, meaning the time must stay
        // null.
        if (fechaPago.isValid())
            columnas = {{"pagado", true}, {"fecha_pago", fechaPago}};
        const QString orden = entregada(e.company, e.ana.nombre, columnas);
        const QString id = solicitud(e.company, e.ana, {{"ordenes_incluidas", QStringList{orden}}});
        const QString antes = uno("select fecha_pago::text from ordenes where id = ?::uuid", {orden});
        entrar(e.admin);
        QCOMPARE(runTask(PagosRepartidoresService::aceptar(id, {}, {}, kAhora)).ordenesMarcadas, 1);
        QCOMPARE(uno("select fecha_pago::text from ordenes where id = ?::uuid", {orden}), antes);
        // Follows the order's solicitud_pago_id to its request and reads when the courier was paid
        // from there, since the order itself does not record that moment.
        QCOMPARE(uno("select s.fecha_aceptacion::text from ordenes o join solicitudes_pago_repartidores s "
                     "on s.id = o.solicitud_pago_id where o.id = ?::uuid",
                     {orden}),
                 QStringLiteral("2025-03-05 10:30:00"));
    }

    // An acceptance whose orders are already paid, or held by another request (both stored before an order could
    // be in one request only), is refused with the orders' numbers; nothing is written. So is one whose order was
    // paid meanwhile by another path (an administrator marked it), though no other request names it.
    void acceptanceOfAnOrderPaidOrHeldIsRefused_data() {
        QTest::addColumn<QString>("caso");
        QTest::newRow("paid by an earlier request") << "pagada";
        QTest::newRow("paid by another path") << "pagada aparte";
        // The last two cases double as the state of the other request: the text is written as its
        // estado further down, so it must be a state the backend knows.
        QTest::newRow("held by an accepted request") << "ACEPTADO";
        QTest::newRow("held by a pending request") << "PENDIENTE";
    }
    void acceptanceOfAnOrderPaidOrHeldIsRefused() {
        QFETCH(QString, caso);
        Empresa e = empresa();
        // Nothing stands in the way of this order. It is listed beside the blocked one to show
        // that a refusal covers the whole request and does not pay the orders that could be paid.
        const QString libre = entregada(e.company, e.ana.nombre);
        const QString orden = entregada(e.company, e.ana.nombre);
        QString otra;
        // The earlier request is stored without an order list, and the order is then marked paid
        // and linked to it directly. In the two "held" cases it is the reverse: the other request
        // lists the order, but the order row carries no link.
        if (caso == "pagada") {
            otra = solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}});
            QVERIFY(backend.exec("update ordenes set pagada = true, solicitud_pago_id = ?::uuid where id = ?::uuid",
                                 {otra, orden}));
        } else if (caso != "pagada aparte") {
            otra = solicitud(e.company, e.ana, {{"estado", caso}, {"ordenes_incluidas", QStringList{orden}}});
        }
        // Paid aside: the request holds both orders, and one of them is then marked paid on the orders table.
        const QString id =
            caso == "pagada aparte"
                ? solicitud(e.company, e.ana, {{"monto", 75}, {"ordenes_incluidas", QStringList{libre, orden}}})
                : solicitudAnterior(e.company, e.ana, {libre, orden}, "75");
        QVERIFY(!id.isEmpty());
        if (caso == "pagada aparte") {
            entrar(e.admin);
            // Asking for the updated rows back and counting one proves that the change took
            // effect. An update that row-level security filters out raises no error and simply
            // answers no rows.
            QCOMPARE(runTask(supabase().from("ordenes").update({{"pagada", true}}).eq("id", orden).select("id").rows())
                         .size(),
                     1);
        }
        const QString numero = uno("select numero_orden from ordenes where id = ?::uuid", {orden});
        // The whole row is captured as text, so a change in any column, not only in state or
        // amount, makes the later comparison fail.
        const QString antes =
            uno("select to_jsonb(s)::text from solicitudes_pago_repartidores s where id = ?::uuid", {id});
        entrar(e.admin);
        try {
            runTask(PagosRepartidoresService::aceptar(id, {}, {}, kAhora));
            QFAIL("accepted");
        } catch (const DecisionRechazada &r) {
            // Only the blocked order's number is expected in the message; the free one, though
            // listed in the same request, must not be named.
            QCOMPARE(QString::fromUtf8(r.what()),
                     QStringLiteral("No se puede aceptar: las órdenes #%1 ya están pagadas o en otra solicitud de pago")
                         .arg(numero));
        }
        QCOMPARE(uno("select to_jsonb(s)::text from solicitudes_pago_repartidores s where id = ?::uuid", {id}), antes);
        QCOMPARE(avisos(id, "PAGO_ACEPTADO"), 0);
        QVERIFY(!ordenColumn(libre, "pagada").toBool());
        // The order stays as it was before the attempt: linked to the earlier request in the
        // "pagada" case, and without a link in the others.
        QCOMPARE(ordenColumn(orden, "solicitud_pago_id").toString(), caso == "pagada" ? otra : QString());
    }

    // Two administrators accept, at the same moment, two requests that list the same order (stored before an order
    // could be in one request only): the order row is held locked until both wait on it. The order is paid once,
    // by the request that holds it; the other acceptance is refused and keeps its amount out of the payroll.
    void twoAcceptancesOfOneOrder() {
        Empresa e = empresa();
        const auto otroAdmin = backend.createUser(e.company, Rol::Administrador);
        const QString orden = entregada(e.company, e.ana.nombre);
        // This request is stored the normal way and so holds the order, while the next one only
        // lists it. That settles the winner in advance, whichever call reaches the backend first.
        const QString primera = solicitud(e.company, e.ana, {{"monto", 40}, {"ordenes_incluidas", QStringList{orden}}});
        const QString segunda = solicitudAnterior(e.company, e.ana, {orden}, "40");
        QVERIFY(!segunda.isEmpty());
        entrar(e.admin);
        // The second administrator needs a client of his own, because supabase() answers the one
        // shared client, which is signed in as the first.
        std::unique_ptr<SupabaseClient> otro = clienteAparte(otroAdmin);
        QVERIFY(otro);
        // Calls the backend function directly: the service's aceptar has no parameter for the
        // client to run on, and here two clients are needed.
        const auto aceptar = [](SupabaseClient &cliente, const QString &id) {
            return cliente.rpc("aceptar_solicitud_pago", {{"p_solicitud_id", id}, {"p_fecha", "2025-03-05T10:30:00"}});
        };
        // Locks the order row before either call starts. Both acceptances have to lock or change
        // that row, so both stop there.
        Bloqueo bloqueo(QStringLiteral("select 1 from ordenes where id = '%1' for update").arg(orden));
        QVERIFY(bloqueo.ok());
        EnCurso a(aceptar(supabase(), segunda));
        EnCurso b(aceptar(*otro, primera));
        // Releasing earlier could let one call finish before the other had begun, and the test
        // would pass without any overlap. Two waiters prove that both are inside the backend
        // function.
        QTRY_COMPARE_WITH_TIMEOUT(bloqueo.esperando(), 2, kEsperaLarga);
        bloqueo.soltar();
        QTRY_VERIFY_WITH_TIMEOUT(a.termino() && b.termino(), kEsperaLarga);
        // The request holding the order must win although the other was sent first. The loser must
        // end in a refusal, not in some other failure such as a deadlock or a lost connection.
        QVERIFY2(b.ok(), qPrintable(b.error()));
        QVERIFY2(!a.ok() && a.rechazo(), qPrintable(a.error()));
        QCOMPARE(ordenColumn(orden, "solicitud_pago_id").toString(), primera);
        QCOMPARE(solicitudColumna(segunda, "estado"), QStringLiteral("PENDIENTE"));
        // Two accepted requests would add up to 80.00. The sum of 40.00 shows that the refused one
        // stays out of what the payroll would pay.
        QCOMPARE(uno("select sum(monto)::text from solicitudes_pago_repartidores where tenant_id = ?::uuid and "
                     "estado = 'ACEPTADO'",
                     {e.company.id}),
                 QStringLiteral("40.00"));
    }

    // The acceptance writes the decision, the amount and currency (edited or as asked) and one notice with the
    // company; a request for kilometres only marks no order.
    void acceptanceWritesTheDecisionAndOneNotice_data() {
        QTest::addColumn<QString>("monto");  // edited amount, empty: as asked
        QTest::addColumn<QString>("moneda"); // edited currency, empty: as asked
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("mensaje");
        // Expected texts show both formats: the stored amount always has two decimals, so 150
        // becomes "150.00", and the notice puts the currency in front, as "CUP" for one and "$"
        // for USD.
        QTest::newRow("as asked") << ""
                                  << ""
                                  << "150.00 CUP"
                                  << "Tu solicitud de pago de CUP150.00 ha sido aceptada";
        QTest::newRow("edited amount") << "99.90"
                                       << ""
                                       << "99.90 CUP"
                                       << "Tu solicitud de pago de CUP99.90 ha sido aceptada";
        QTest::newRow("edited currency") << "200.50"
                                         << "USD"
                                         << "200.50 USD"
                                         << "Tu solicitud de pago de $200.50 ha sido aceptada";
    }
    void acceptanceWritesTheDecisionAndOneNotice() {
        QFETCH(QString, monto);
        QFETCH(QString, moneda);
        QFETCH(QString, guardado);
        QFETCH(QString, mensaje);
        Empresa e = empresa();
        // Kilometres are declared and no order is listed, which is why the count of marked orders
        // is expected to be zero below.
        const QString id = solicitud(e.company, e.ana, {{"monto", "150"}, {"kilometros_recorridos", 12.5}});
        entrar(e.admin);
        // An empty cell becomes an absent value, meaning that the request's own amount or currency
        // stays. The edited amount is parsed from text into Money and never passes through a
        // floating-point number here.
        const ResultadoAceptacion r = runTask(PagosRepartidoresService::aceptar(
            id, monto.isEmpty() ? std::nullopt : Money::parse(monto),
            moneda.isEmpty() ? std::nullopt : std::optional<QString>(moneda), kAhora));
        QCOMPARE(r.ordenesMarcadas, 0);
        QVERIFY(r.avisoCreado);
        QCOMPARE(r.solicitud.estado, QStringLiteral("ACEPTADO"));
        QCOMPARE(uno("select monto::text || ' ' || moneda from solicitudes_pago_repartidores where id = ?::uuid", {id}),
                 guardado);
        // The decider is recorded by authentication id, whereas the notice below names the courier
        // by usuarioId. The two ids of an account are not interchangeable.
        QCOMPARE(solicitudColumna(id, "aceptado_por"), e.admin.authId);
        QCOMPARE(solicitudColumna(id, "aceptado_por_nombre"), QStringLiteral("Laura Admin"));
        QCOMPARE(solicitudColumna(id, "fecha_aceptacion"), QStringLiteral("2025-03-05 10:30:00"));
        // The query does not filter by type, so a second notice of any kind for this request would
        // also break the count of one.
        const auto aviso = backend.query("select * from notificaciones_repartidores where pago_id = ?", {id});
        QCOMPARE(aviso.size(), 1);
        QCOMPARE(aviso.first().value("mensaje").toString(), mensaje);
        QCOMPARE(aviso.first().value("titulo").toString(), QStringLiteral("Pago Aceptado"));
        QCOMPARE(aviso.first().value("repartidor_id").toString(), e.ana.usuarioId);
        QCOMPARE(aviso.first().value("tenant_id").toString(), e.company.id);
        QCOMPARE(aviso.first().value("leida").toBool(), false);
    }

    // A notice of this acceptance that exists already (the courier app's, read or not) is not written again.
    void acceptanceKeepsAnExistingNotice() {
        Empresa e = empresa();
        const QString id = solicitud(e.company, e.ana);
        // The notice is stored as already read and with a title and text of its own. It still has
        // to count as existing, so what identifies it is the request and the type, not its
        // content.
        QVERIFY(backend.exec("insert into notificaciones_repartidores (repartidor_id, tenant_id, tipo, titulo, "
                             "mensaje, pago_id, leida) values (?, ?::uuid, 'PAGO_ACEPTADO', 't', 'm', ?, true)",
                             {e.ana.usuarioId, e.company.id, id}));
        entrar(e.admin);
        const ResultadoAceptacion r = runTask(PagosRepartidoresService::aceptar(id, {}, {}, kAhora));
        // The acceptance goes through, since a refusal would have thrown from runTask; only the
        // notice is left out, and the result says so.
        QVERIFY(!r.avisoCreado);
        QCOMPARE(avisos(id, "PAGO_ACEPTADO"), 1);
    }

    // What the backend takes as an edited amount or currency, whatever the page sends.
    void editedAmountsAreChecked_data() {
        // The amounts are raw JSON values sent straight to the backend function. That reaches
        // forms which a typed Money argument would not carry, such as "NaN" or three decimals.
        QTest::addColumn<QJsonValue>("monto");
        QTest::addColumn<QJsonValue>("moneda");
        QTest::addColumn<bool>("aceptada");
        QTest::newRow("two decimals") << QJsonValue("150.55") << QJsonValue("USD") << true;
        QTest::newRow("a number") << QJsonValue(42.5) << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("three decimals") << QJsonValue("150.555") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("zero") << QJsonValue("0") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("negative") << QJsonValue("-5") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("not a number") << QJsonValue("NaN") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("infinite") << QJsonValue("Infinity") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("beyond the cap") << QJsonValue("1000000.01") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("another currency") << QJsonValue("10") << QJsonValue("EUR") << false;
    }
    void editedAmountsAreChecked() {
        QFETCH(QJsonValue, monto);
        QFETCH(QJsonValue, moneda);
        QFETCH(bool, aceptada);
        Empresa e = empresa();
        const QString id = solicitud(e.company, e.ana);
        entrar(e.admin);
        QJsonObject args{{"p_solicitud_id", id}, {"p_monto", monto}, {"p_fecha", "2025-03-05T10:30:00"}};
        // A null currency is left out of the call altogether, so these rows exercise the amount
        // without sending any currency argument.
        if (!moneda.isNull())
            args.insert("p_moneda", moneda);
        // Wrapped so that a refusal can be inspected through ok() and rechazo() instead of
        // arriving as an exception.
        EnCurso llamada(supabase().rpc("aceptar_solicitud_pago", args));
        QTRY_VERIFY_WITH_TIMEOUT(llamada.termino(), kEsperaLarga);
        QCOMPARE(llamada.ok(), aceptada);
        if (!aceptada) {
            // Failing is not enough: it must be a refusal by the backend. The request then still
            // shows 100.00, the amount that solicitud stores when none is given.
            QVERIFY2(llamada.rechazo(), qPrintable(llamada.error()));
            QCOMPARE(solicitudColumna(id, "estado"), QStringLiteral("PENDIENTE"));
            QCOMPARE(solicitudColumna(id, "monto"), QStringLiteral("100.00"));
            QCOMPARE(avisos(id, "PAGO_ACEPTADO"), 0);
        }
    }

    // A request decided once is refused to every later decision (a second click, a stale list): it keeps its
    // state, amount and time, and its courier gets no second notice.
    void aDecidedRequestIsRefused_data() {
        QTest::addColumn<QString>("primera");
        QTest::addColumn<QString>("segunda");
        QTest::addColumn<QString>("frase");
        // Two first decisions times three later ones give six rows; the rejected state adds a
        // seventh. Whatever the second attempt is, the message speaks only of the first decision.
        for (const char *segunda : {"aceptar", "aceptar editado", "cancelar"}) {
            QTest::addRow("accepted, then %s", segunda)
                << "aceptar" << segunda << "Esta solicitud ya fue aceptada por Laura Admin";
            QTest::addRow("cancelled, then %s", segunda)
                << "cancelar" << segunda << "Esta solicitud ya fue cancelada por Laura Admin";
        }
        // This state is written by SQL, without a decision call, so nobody is recorded as the
        // decider and the expected message carries no name.
        QTest::newRow("rejected, then accepted") << "rechazada"
                                                 << "aceptar"
                                                 << "Esta solicitud fue rechazada";
    }
    void aDecidedRequestIsRefused() {
        QFETCH(QString, primera);
        QFETCH(QString, segunda);
        QFETCH(QString, frase);
        Empresa e = empresa();
        const QString orden = entregada(e.company, e.ana.nombre);
        const QString id = solicitud(e.company, e.ana, {{"ordenes_incluidas", QStringList{orden}}});
        entrar(e.admin);
        if (primera == "aceptar")
            runTask(PagosRepartidoresService::aceptar(id, {}, {}, kAhora));
        else if (primera == "cancelar")
            runTask(PagosRepartidoresService::cancelar(id, kAhora));
        else
            QVERIFY(
                backend.exec("update solicitudes_pago_repartidores set estado = 'RECHAZADO' where id = ?::uuid", {id}));
        // Taken after the first decision, so it includes the decision's state, amount, time and
        // decider; the second attempt may alter none of them.
        const QString antes =
            uno("select to_jsonb(s)::text from solicitudes_pago_repartidores s where id = ?::uuid", {id});
        // An hour later than the first decision, so that a second write of the time would turn
        // 10:30 into 11:30 and be caught by the row comparison.
        const QDateTime luego = kAhora.addSecs(3600);
        try {
            // The edited acceptance offers 999.99 USD, values the request does not have, so that a
            // partial write of amount or currency could not go unnoticed.
            if (segunda == "cancelar")
                runTask(PagosRepartidoresService::cancelar(id, luego));
            else
                runTask(PagosRepartidoresService::aceptar(
                    id, segunda == "aceptar editado" ? Money::parse("999.99") : std::nullopt,
                    segunda == "aceptar editado" ? std::optional<QString>("USD") : std::nullopt, luego));
            QFAIL("the second decision was taken");
        } catch (const DecisionRechazada &r) {
            QCOMPARE(QString::fromUtf8(r.what()), frase);
        }
        QCOMPARE(uno("select to_jsonb(s)::text from solicitudes_pago_repartidores s where id = ?::uuid", {id}), antes);
        // A request decided once has exactly the notice of that decision. In the "rechazada" case
        // both counts are zero, because the state was set without a decision call.
        QCOMPARE(avisos(id, "PAGO_ACEPTADO"), primera == "aceptar" ? 1 : 0);
        QCOMPARE(avisos(id, "PAGO_CANCELADO"), primera == "cancelar" ? 1 : 0);
        QCOMPARE(ordenColumn(orden, "pagada").toBool(), primera == "aceptar");
        QVERIFY(ordenColumn(orden, "fecha_pago").isNull()); // no customer paid it: no payment time
    }

    // The cancellation keeps amount and currency, changes no order, and tells the courier, with the company and
    // the reason when the request carries one.
    void cancellationNotice_data() {
        // A variant lets the column be absent in one row and empty in the next. Both must give the
        // same message, without a dangling "Motivo:" at its end.
        QTest::addColumn<QVariant>("motivo");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("no reason") << QVariant() << "Tu solicitud de pago de $25.00 ha sido cancelada";
        QTest::newRow("empty reason") << QVariant("") << "Tu solicitud de pago de $25.00 ha sido cancelada";
        QTest::newRow("a reason") << QVariant("Órdenes repetidas")
                                  << "Tu solicitud de pago de $25.00 ha sido cancelada. Motivo: Órdenes repetidas";
    }
    void cancellationNotice() {
        QFETCH(QVariant, motivo);
        QFETCH(QString, mensaje);
        Empresa e = empresa();
        const QString orden = entregada(e.company, e.ana.nombre);
        QVariantMap columnas{{"monto", "25"}, {"moneda", "USD"}, {"ordenes_incluidas", QStringList{orden}}};
        if (motivo.isValid())
            columnas.insert("motivo_cancelacion", motivo);
        const QString id = solicitud(e.company, e.ana, columnas);
        entrar(e.admin);
        const SolicitudPago s = runTask(PagosRepartidoresService::cancelar(id, kAhora));
        QCOMPARE(s.estado, QStringLiteral("CANCELADA"));
        QCOMPARE(uno("select monto::text || ' ' || moneda from solicitudes_pago_repartidores where id = ?::uuid", {id}),
                 QStringLiteral("25.00 USD"));
        // A cancellation stores its time and decider in the same columns as an acceptance.
        // fecha_aceptacion and aceptado_por_nombre therefore say when and by whom the request was
        // decided, and only estado says how.
        QCOMPARE(solicitudColumna(id, "fecha_aceptacion"), QStringLiteral("2025-03-05 10:30:00"));
        QCOMPARE(solicitudColumna(id, "aceptado_por_nombre"), QStringLiteral("Laura Admin"));
        QVERIFY(!ordenColumn(orden, "pagada").toBool());
        const auto aviso = backend.query("select * from notificaciones_repartidores where pago_id = ?", {id});
        QCOMPARE(aviso.size(), 1);
        QCOMPARE(aviso.first().value("tipo").toString(), QStringLiteral("PAGO_CANCELADO"));
        QCOMPARE(aviso.first().value("titulo").toString(), QStringLiteral("Pago Cancelado"));
        QCOMPARE(aviso.first().value("mensaje").toString(), mensaje);
        QCOMPARE(aviso.first().value("tenant_id").toString(), e.company.id);
    }

    // One payroll run over both currencies: one record per currency with its own exact total and detail, one
    // element per courier in the order the couriers were first accepted; exactly the folded requests are flagged.
    void payrollWritesOneRecordPerCurrency() {
        // The four requests cover both foldings: Ana has two in CUP and one in USD, Pepe one in
        // CUP. Acceptance times run from 08:00 to 11:00 in the order a, b, c, d, so in CUP Ana
        // comes before Pepe thanks to her first request, although her second is later than his.
        Empresa e = empresa();
        const auto pepe = createCourier(e.company, QStringLiteral("Pepe"));
        const auto otra = empresa();
        const QString a = solicitud(e.company, e.ana,
                                    {{"estado", "ACEPTADO"},
                                     {"monto", "100.10"},
                                     {"total_ordenes_entregadas", 3},
                                     {"kilometros_recorridos", 0},
                                     {"fecha_aceptacion", "2025-03-01T08:00:00"}});
        const QString b = solicitud(e.company, e.ana,
                                    {{"estado", "ACEPTADO"},
                                     {"monto", "10.50"},
                                     {"moneda", "USD"},
                                     {"total_ordenes_entregadas", 1},
                                     {"fecha_aceptacion", "2025-03-01T09:00:00"}});
        const QString c = solicitud(e.company, pepe,
                                    {{"estado", "ACEPTADO"},
                                     {"monto", "50.25"},
                                     {"total_ordenes_entregadas", 2},
                                     {"kilometros_recorridos", 3.5},
                                     {"fecha_aceptacion", "2025-03-01T10:00:00"}});
        const QString d = solicitud(e.company, e.ana,
                                    {{"estado", "ACEPTADO"},
                                     {"monto", "0.20"},
                                     {"total_ordenes_entregadas", 1},
                                     {"fecha_aceptacion", "2025-03-01T11:00:00"}});
        // Three requests the run must leave alone: one pending, one already sent and one of
        // another company. None of them is in the confirmed list, and their existence must not
        // make the backend treat that list as out of date.
        const QString pendiente = solicitud(e.company, e.ana);
        const QString enviada = solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"dinero_enviado", true}});
        const QString ajena = solicitud(otra.company, otra.ana, {{"estado", "ACEPTADO"}});
        entrar(e.admin);
        const ResultadoNomina r = runTask(PagosRepartidoresService::ejecutarNomina({a, b, c, d}, kAhora));
        // Four requests fold into two records, one for CUP and one for USD.
        QCOMPARE(r.solicitudes, 4);
        QCOMPARE(r.nominas.size(), 2);

        // Sorting by currency makes the positions fixed: CUP is row 0 and USD is row 1. Amounts,
        // kilometres and times are read as text so that they compare exactly.
        const auto filas = backend.query(
            "select moneda, total_pagado::text as total, total_repartidores, total_ordenes, "
            "total_kilometros::text as km, fecha_envio::text as fecha, enviado_por, enviado_por_nombre, "
            "detalle_repartidores::text as detalle from nominas_pago where tenant_id = ?::uuid order by moneda",
            {e.company.id});
        QCOMPARE(filas.size(), 2);
        const QVariantMap cup = filas.at(0);
        QCOMPARE(cup.value("moneda").toString(), QStringLiteral("CUP"));
        // 100.10 and 0.20 from Ana plus 50.25 from Pepe make 150.55; the orders are 3 + 1 + 2 = 6.
        // Ana counts as one courier despite her two requests.
        QCOMPARE(cup.value("total").toString(), QStringLiteral("150.55"));
        QCOMPARE(cup.value("total_repartidores").toInt(), 2);
        QCOMPARE(cup.value("total_ordenes").toInt(), 6);
        // Ana's first request declares 0 kilometres, her second declares none and Pepe's declares
        // 3.5. A missing value must not turn the whole sum into null.
        QCOMPARE(cup.value("km").toString(), QStringLiteral("3.5"));
        QCOMPARE(cup.value("fecha").toString(), QStringLiteral("2025-03-05 10:30:00"));
        QCOMPARE(cup.value("enviado_por").toString(), e.admin.authId);
        QCOMPARE(cup.value("enviado_por_nombre").toString(), QStringLiteral("Laura Admin"));
        const QJsonArray detalle = QJsonDocument::fromJson(cup.value("detalle").toByteArray()).array();
        QCOMPARE(detalle.size(), 2);
        const QJsonObject primero = detalle.at(0).toObject();
        QCOMPARE(primero.value("repartidor_id").toString(), e.ana.usuarioId);
        QCOMPARE(primero.value("nombre").toString(), QStringLiteral("Ana"));
        QCOMPARE(primero.value("apellido").toString(), QStringLiteral("Pérez"));
        // Ana's two CUP requests are merged into one element: 3 + 1 orders and 100.10 + 0.20 =
        // 100.30, that is 10030 cents. Her USD request belongs to the other record.
        QCOMPARE(primero.value("total_ordenes").toInt(), 4);
        // JSON numbers arrive as doubles, so the value goes through Money and is compared in whole
        // cents.
        QCOMPARE(Money::fromDouble(primero.value("monto_pagado").toDouble()), Money::fromCents(10030));
        QCOMPARE(primero.value("moneda").toString(), QStringLiteral("CUP"));
        QCOMPARE(detalle.at(1).toObject().value("nombre").toString(), QStringLiteral("Pepe"));
        QCOMPARE(detalle.at(1).toObject().value("apellido").toString(), QString());

        const QVariantMap usd = filas.at(1);
        QCOMPARE(usd.value("total").toString(), QStringLiteral("10.50"));
        QCOMPARE(usd.value("total_repartidores").toInt(), 1);
        QCOMPARE(usd.value("km").toString(), QString()); // no kilometres declared: null
        for (const QString &id : {a, b, c, d})
            QCOMPARE(solicitudColumna(id, "dinero_enviado"), QStringLiteral("true"));
        QCOMPARE(solicitudColumna(pendiente, "dinero_enviado"), QStringLiteral("false"));
        QCOMPARE(solicitudColumna(ajena, "dinero_enviado"), QStringLiteral("false"));
        // This request was flagged as sent before the run, so its flag could not reveal a second
        // payment. Its id is searched for in the payroll details instead.
        QCOMPARE(uno("select count(*) from nominas_pago where detalle_repartidores::text like ?", {"%" + enviada + "%"})
                     .toInt(),
                 0);

        // Nothing left: the next run writes nothing.
        const ResultadoNomina otraVez = runTask(PagosRepartidoresService::ejecutarNomina({a, b, c, d}, kAhora));
        QCOMPARE(otraVez.solicitudes, 0);
        QVERIFY(otraVez.nominas.isEmpty());
        QCOMPARE(nominas(e.company.id), 2);
    }

    // The run pays the requests its confirmation showed: when the company's accepted, unsent requests are no longer
    // exactly those, it is refused and writes nothing; with none left it writes nothing and says so.
    void payrollPaysWhatWasConfirmed_data() {
        QTest::addColumn<QString>("cambio");    // what happened after the confirmation
        QTest::addColumn<QString>("desenlace"); // "ok", "changed", "refused"
        // Number of requests the run must report as paid.
        QTest::addColumn<int>("dobladas");
        QTest::newRow("nothing") << ""
                                 << "ok" << 2;
        QTest::newRow("one more accepted") << "aceptada"
                                           << "changed" << 0;
        QTest::newRow("one sent by another run") << "enviada"
                                                 << "changed" << 0;
        QTest::newRow("all sent by another run") << "todas enviadas"
                                                 << "ok" << 0;
        // A repeated id must count once: the confirmed list holds three entries, yet two requests
        // are paid and the list still matches.
        QTest::newRow("one listed twice") << "repetida"
                                          << "ok" << 2;
        QTest::newRow("no confirmation sent") << "sin confirmar"
                                              << "refused" << 0;
    }
    void payrollPaysWhatWasConfirmed() {
        QFETCH(QString, cambio);
        QFETCH(QString, desenlace);
        QFETCH(int, dobladas);
        Empresa e = empresa();
        // One request in each currency, so a successful run leaves two payroll records.
        const QString a = solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"monto", "10"}});
        const QString b = solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"monto", "5"}, {"moneda", "USD"}});
        QJsonArray confirmadas{a, b};
        QString c;
        if (cambio == "aceptada")
            c = solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"monto", "7"}});
        else if (cambio == "enviada")
            QVERIFY(
                backend.exec("update solicitudes_pago_repartidores set dinero_enviado = true where id = ?::uuid", {b}));
        else if (cambio == "todas enviadas")
            QVERIFY(
                backend.exec("update solicitudes_pago_repartidores set dinero_enviado = true where tenant_id = ?::uuid",
                             {e.company.id}));
        else if (cambio == "repetida")
            confirmadas.append(a);
        entrar(e.admin);
        QJsonObject args{{"p_fecha", "2025-03-05T10:30:00"}};
        // Only the "sin confirmar" row omits the list, which must be refused and not be read as
        // "pay everything waiting".
        if (cambio != "sin confirmar")
            args.insert("p_solicitudes", confirmadas);
        EnCurso run(supabase().rpc("ejecutar_nomina_pago", args));
        QTRY_VERIFY_WITH_TIMEOUT(run.termino(), kEsperaLarga);
        if (desenlace == "ok") {
            QVERIFY2(run.ok(), qPrintable(run.error()));
            QCOMPARE(run.valor().toObject().value("solicitudes").toInt(), dobladas);
        } else {
            QVERIFY2(run.rechazo(), qPrintable(run.error()));
            // Only a changed confirmation has its text fixed here; for a missing list it is enough
            // that the backend refuses.
            if (desenlace == "changed")
                QCOMPARE(run.error(), QStringLiteral("Los pagos pendientes cambiaron desde la confirmación: revisa el "
                                                     "nuevo total y confirma otra vez"));
        }
        // This counts records, one per currency, while dobladas counts requests. It serves here
        // only as a yes or no, and the two numbers are equal because each currency has one
        // request.
        QCOMPARE(nominas(e.company.id), dobladas ? 2 : 0);
        // The flag of the first request can be true for two reasons: this run paid it, or the SQL
        // above had marked all of them as sent.
        QCOMPARE(solicitudColumna(a, "dinero_enviado"),
                 dobladas || cambio == "todas enviadas" ? QStringLiteral("true") : QStringLiteral("false"));
        // A request accepted after the confirmation was never shown to the administrator, so it
        // must still be waiting for a later run.
        if (!c.isEmpty())
            QCOMPARE(solicitudColumna(c, "dinero_enviado"), QStringLiteral("false"));
    }

    // The service tells a run refused for a changed confirmation apart from other refusals.
    void aChangedConfirmationIsItsOwnRefusal() {
        Empresa e = empresa();
        const QString a = solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}});
        // The id is not kept on purpose: this second accepted request is missing from the
        // confirmed list, and that is what makes the confirmation out of date.
        solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}});
        entrar(e.admin);
        try {
            runTask(PagosRepartidoresService::ejecutarNomina({a}, kAhora));
            QFAIL("the run was taken");
        } catch (const NominaCambiada &) {
        }
        QCOMPARE(nominas(e.company.id), 0);
    }

    // Amounts are whole cents wherever they are stored: requests asking half cents are accepted and paid as the
    // pages show them, and the payroll record holds the sum of what was shown.
    void payrollSumsTheCentsShown() {
        // Each 10.005 is stored as 10.01, so three make 30.03. Adding first and rounding
        // afterwards would give 30.015 and then 30.02, a cent away from what the pages show.
        Empresa e = empresa();
        QStringList ids;
        for (int i = 0; i < 3; ++i)
            ids << solicitud(e.company, e.ana, {{"monto", "10.005"}});
        entrar(e.admin);
        for (const QString &id : std::as_const(ids))
            runTask(PagosRepartidoresService::aceptar(id, {}, {}, kAhora));
        // Adds up the accepted, unsent requests as the service lists them. This total is then the
        // yardstick for the payroll record and its detail.
        MontosPorMoneda mostrado;
        for (const SolicitudPago &s : runTask(PagosRepartidoresService::aceptadasSinEnviar(e.company.id)))
            mostrado.sumar(s.moneda, s.monto);
        QCOMPARE(mostrado.texto(), QStringLiteral("$30.03 CUP"));
        const ResultadoNomina r = runTask(PagosRepartidoresService::ejecutarNomina(ids, kAhora));
        QCOMPARE(r.nominas.size(), 1);
        QCOMPARE(uno("select total_pagado::text from nominas_pago where tenant_id = ?::uuid", {e.company.id}),
                 QStringLiteral("30.03"));
        QCOMPARE(uno("select detalle_repartidores -> 0 ->> 'monto_pagado' from nominas_pago where tenant_id = ?::uuid",
                     {e.company.id}),
                 QStringLiteral("30.03"));
        // The three messages are reduced to their distinct texts, so a single result proves that
        // all of them state the rounded amount. The ids are passed as one PostgreSQL array
        // literal, {a,b,c}, which needs no quoting because UUIDs hold no commas or braces.
        QCOMPARE(uno("select string_agg(distinct mensaje, '|') from notificaciones_repartidores where pago_id = "
                     "any(?::text[])",
                     {"{" + ids.join(',') + "}"}),
                 QStringLiteral("Tu solicitud de pago de CUP10.01 ha sido aceptada"));
    }

    // A payment's time is a real moment: "infinity" is refused for a decision, a payroll run and a customer's
    // payment, and nothing is written.
    void paymentTimesAreRealMoments_data() {
        // PostgreSQL timestamps accept "infinity" and "-infinity" as values, so the column type
        // alone would let them in.
        QTest::addColumn<QString>("accion");
        QTest::addColumn<QString>("fecha");
        QTest::newRow("acceptance") << "aceptar"
                                    << "infinity";
        QTest::newRow("cancellation") << "cancelar"
                                      << "-infinity";
        QTest::newRow("payroll") << "nomina"
                                 << "infinity";
        QTest::newRow("the customer's payment, by the courier") << "cobro"
                                                                << "infinity";
    }
    void paymentTimesAreRealMoments() {
        QFETCH(QString, accion);
        QFETCH(QString, fecha);
        Empresa e = empresa();
        // The order is delivered and still awaits its customer's payment, so the "cobro" row has a
        // payment to record.
        const QString orden = entregada(e.company, e.ana.nombre, {{"requiere_pago", true}});
        const QString pendiente = solicitud(e.company, e.ana, {{"ordenes_incluidas", QStringList{orden}}});
        const QString aceptada = solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}});
        entrar(accion == "cobro" ? e.ana : e.admin);
        // Builds the one call that the row asks for. Every branch must yield a task of the same
        // type, which is why the rows of the table update are wrapped in a QJsonValue.
        QCoro::Task<QJsonValue> llamada = [&]() {
            if (accion == "aceptar")
                return supabase().rpc("aceptar_solicitud_pago", {{"p_solicitud_id", pendiente}, {"p_fecha", fecha}});
            if (accion == "cancelar")
                return supabase().rpc("cancelar_solicitud_pago", {{"p_solicitud_id", pendiente}, {"p_fecha", fecha}});
            if (accion == "nomina")
                return supabase().rpc("ejecutar_nomina_pago",
                                      {{"p_solicitudes", QJsonArray{aceptada}}, {"p_fecha", fecha}});
            // The id and time are parameters and not captures. Parameters are copied into the
            // coroutine's frame, whereas captures would live in this temporary lambda, which is
            // gone before the suspended coroutine resumes.
            return [](QString id, QString f) -> QCoro::Task<QJsonValue> {
                co_return QJsonValue(co_await supabase()
                                         .from("ordenes")
                                         .update({{"pagado", true}, {"fecha_pago", f}})
                                         .eq("id", id)
                                         .select("id")
                                         .rows());
            }(orden, fecha);
        }();
        EnCurso run(std::move(llamada));
        QTRY_VERIFY_WITH_TIMEOUT(run.termino(), kEsperaLarga);
        // Any failure will do here, because the "cobro" row is a plain table update and not a
        // decision function. The checks below run for every action and cover the tables that each
        // of them could have written.
        QVERIFY2(!run.ok(), qPrintable(run.valor().toVariant().toString()));
        QCOMPARE(solicitudColumna(pendiente, "estado"), QStringLiteral("PENDIENTE"));
        QCOMPARE(solicitudColumna(aceptada, "dinero_enviado"), QStringLiteral("false"));
        QCOMPARE(nominas(e.company.id), 0);
        QVERIFY(ordenColumn(orden, "fecha_pago").isNull());
        QVERIFY(!ordenColumn(orden, "pagado").toBool());
    }

    // Two decisions that reach the backend at the same moment (two pages, two administrators): the request row
    // is held locked until both wait on it. One wins; the other is refused and writes nothing.
    void twoDecisionsAtOnce_data() {
        QTest::addColumn<QString>("primera");
        QTest::addColumn<QString>("segunda");
        QTest::newRow("accept and accept") << "aceptar"
                                           << "aceptar";
        QTest::newRow("accept and cancel") << "aceptar"
                                           << "cancelar";
        QTest::newRow("cancel and cancel") << "cancelar"
                                           << "cancelar";
    }
    void twoDecisionsAtOnce() {
        QFETCH(QString, primera);
        QFETCH(QString, segunda);
        Empresa e = empresa();
        const auto otroAdmin = backend.createUser(e.company, Rol::Administrador);
        const QString orden = entregada(e.company, e.ana.nombre);
        const QString id = solicitud(e.company, e.ana, {{"ordenes_incluidas", QStringList{orden}}});
        entrar(e.admin);
        std::unique_ptr<SupabaseClient> otro = clienteAparte(otroAdmin);
        QVERIFY(otro);
        // Each acceptance carries its own amount, 111.11 or 222.22, so the stored value later
        // tells whose decision was written. A cancellation is sent without an amount.
        const auto llamar = [&](SupabaseClient &cliente, const QString &accion, const QString &monto) {
            const QString funcion = accion == "aceptar" ? "aceptar_solicitud_pago" : "cancelar_solicitud_pago";
            QJsonObject args{{"p_solicitud_id", id}, {"p_fecha", "2025-03-05T10:30:00"}};
            if (accion == "aceptar")
                args.insert("p_monto", monto);
            return cliente.rpc(funcion, args);
        };
        // Both calls must lock the same request row, so holding it here stops them at the same
        // point.
        Bloqueo bloqueo(
            QStringLiteral("select 1 from solicitudes_pago_repartidores where id = '%1' for update").arg(id));
        QVERIFY(bloqueo.ok());
        EnCurso uno1(llamar(supabase(), primera, "111.11"));
        EnCurso dos(llamar(*otro, segunda, "222.22"));
        QTRY_COMPARE_WITH_TIMEOUT(bloqueo.esperando(), 2, kEsperaLarga);
        bloqueo.soltar();
        QTRY_VERIFY_WITH_TIMEOUT(uno1.termino() && dos.termino(), kEsperaLarga);
        // Either call may get the row first after the release, so the test asks only that exactly
        // one succeeds and works out the winner from the results.
        QCOMPARE(int(uno1.ok()) + int(dos.ok()), 1);
        const EnCurso &perdedora = uno1.ok() ? dos : uno1;
        QVERIFY2(perdedora.rechazo(), qPrintable(perdedora.error()));
        const QString ganadora = uno1.ok() ? primera : segunda;
        QCOMPARE(solicitudColumna(id, "estado"),
                 ganadora == "aceptar" ? QStringLiteral("ACEPTADO") : QStringLiteral("CANCELADA"));
        // Checks that the amount belongs to the winner, so that the refused acceptance has not
        // left its own amount behind. A cancellation has no amount to compare.
        if (ganadora == "aceptar")
            QCOMPARE(solicitudColumna(id, "monto"), uno1.ok() ? QStringLiteral("111.11") : QStringLiteral("222.22"));
        // Both kinds of notice are added up: in the accept and cancel row, one of each would also
        // be a failure.
        QCOMPARE(avisos(id, "PAGO_ACEPTADO") + avisos(id, "PAGO_CANCELADO"), 1);
        QCOMPARE(ordenColumn(orden, "pagada").toBool(), ganadora == "aceptar");
    }

    // Two payroll runs at the same moment by two administrators: one payroll, every request folded once.
    void twoPayrollRunsAtOnce() {
        Empresa e = empresa();
        const auto otroAdmin = backend.createUser(e.company, Rol::Administrador);
        const QJsonArray confirmadas{
            solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"monto", "10"}}),
            solicitud(e.company, e.ana, {{"estado", "ACEPTADO"}, {"monto", "5"}, {"moneda", "USD"}})};
        entrar(e.admin);
        std::unique_ptr<SupabaseClient> otro = clienteAparte(otroAdmin);
        QVERIFY(otro);
        // Locks all the accepted requests of the company at once, so neither run can get past the
        // rows it is about to pay.
        Bloqueo bloqueo(QStringLiteral("select 1 from solicitudes_pago_repartidores where tenant_id = '%1' "
                                       "and estado = 'ACEPTADO' for update")
                            .arg(e.company.id));
        QVERIFY(bloqueo.ok());
        EnCurso primera(supabase().rpc("ejecutar_nomina_pago",
                                       {{"p_solicitudes", confirmadas}, {"p_fecha", "2025-03-05T10:30:00"}}));
        // Dated a minute after the first run, so that the records show which run wrote them.
        EnCurso segunda(
            otro->rpc("ejecutar_nomina_pago", {{"p_solicitudes", confirmadas}, {"p_fecha", "2025-03-05T10:31:00"}}));
        QTRY_COMPARE_WITH_TIMEOUT(bloqueo.esperando(), 2, kEsperaLarga);
        bloqueo.soltar();
        QTRY_VERIFY_WITH_TIMEOUT(primera.termino() && segunda.termino(), kEsperaLarga);
        // Unlike two decisions on one request, neither run is refused: the later one finds nothing
        // left to pay and answers zero, so the two counts add up to 2 + 0.
        QVERIFY2(primera.ok() && segunda.ok(), qPrintable(primera.error() + segunda.error()));
        const int folded = primera.valor().toObject().value("solicitudes").toInt() +
                           segunda.valor().toObject().value("solicitudes").toInt();
        QCOMPARE(folded, 2);
        QCOMPARE(nominas(e.company.id), 2); // one per currency, from one run
        // Had each run written one of the two currencies, the records would carry 10:30 and 10:31.
        // A single distinct time shows that one run wrote both.
        QCOMPARE(uno("select count(distinct fecha_envio) from nominas_pago where tenant_id = ?::uuid", {e.company.id})
                     .toInt(),
                 1);
    }

    // Requests and payroll records change only through the decision functions; whether an order was paid to its
    // courier is the administrators' to say.
    void directWritesAreRefused_data() {
        QTest::addColumn<QString>("quien");
        QTest::addColumn<QString>("escritura");
        QTest::addColumn<bool>("permitida");
        QTest::newRow("administrator accepts by update") << "administrador"
                                                         << "solicitud" << false;
        QTest::newRow("administrator inserts a payroll record") << "administrador"
                                                                << "nomina" << false;
        QTest::newRow("employee marks an order paid") << "empleado"
                                                      << "pagada" << false;
        QTest::newRow("employee links an order to a request") << "empleado"
                                                              << "solicitud_pago_id" << false;
        QTest::newRow("employee inserts an order already paid") << "empleado"
                                                                << "orden pagada" << false;
        // The permitted counterpart of the employee rows: the same kind of update on the same
        // order goes through, so the refusals above concern the payment columns and not the table
        // as a whole.
        QTest::newRow("employee edits an order") << "empleado"
                                                 << "emisor" << true;
        QTest::newRow("courier marks his order paid") << "repartidor"
                                                      << "pagada" << false;
        QTest::newRow("administrator marks an order paid") << "administrador"
                                                           << "pagada" << true;
    }
    void directWritesAreRefused() {
        QFETCH(QString, quien);
        QFETCH(QString, escritura);
        QFETCH(bool, permitida);
        Empresa e = empresa();
        const QString id = solicitud(e.company, e.ana);
        const QString orden = entregada(e.company, e.ana.nombre);
        const TestBackend::User actor = quien == "administrador" ? e.admin
                                        : quien == "repartidor"  ? e.ana
                                                                 : backend.createUser(e.company, Rol::Empleado);
        entrar(actor);
        QJsonArray filas;
        QString error;
        try {
            // Every write asks for the ids of the rows it touched, so that a write that changed
            // nothing can be told from one that succeeded.
            if (escritura == "solicitud")
                filas = runTask(supabase()
                                    .from("solicitudes_pago_repartidores")
                                    .update({{"estado", "ACEPTADO"}, {"monto", 9999}})
                                    .eq("id", id)
                                    .select("id")
                                    .rows());
            else if (escritura == "nomina")
                filas = runTask(supabase()
                                    .from("nominas_pago")
                                    .insert(QJsonObject{{"tenant_id", e.company.id}, {"total_pagado", 1}})
                                    .select("id")
                                    .rows());
            else if (escritura == "orden pagada")
                filas = runTask(supabase()
                                    .from("ordenes")
                                    .insert(QJsonObject{{"tenant_id", e.company.id}, {"pagada", true}})
                                    .select("id")
                                    .rows());
            else {
                // One update with three possible contents, so the permitted and refused cases
                // differ only in the column they touch.
                const QJsonObject cambio = escritura == "pagada"              ? QJsonObject{{"pagada", true}}
                                           : escritura == "solicitud_pago_id" ? QJsonObject{{"solicitud_pago_id", id}}
                                                                              : QJsonObject{{"emisor_nombre", "Otro"}};
                filas = runTask(supabase().from("ordenes").update(cambio).eq("id", orden).select("id").rows());
            }
        } catch (const PostgrestException &ex) {
            error = ex.code();
        }
        // A refused write can end in two ways: as an error, or as an empty answer when row-level
        // security hides the row from the update. Both leave filas empty and count as refused.
        QCOMPARE(!filas.isEmpty(), permitida);
        // When an error did arrive, it must be the permission code. Another one, such as a missing
        // column's, would mean that the write failed for an unrelated reason.
        if (!permitida && !error.isEmpty())
            QCOMPARE(error, QStringLiteral("42501"));
        QCOMPARE(solicitudColumna(id, "estado"), QStringLiteral("PENDIENTE"));
        QCOMPARE(nominas(e.company.id), 0);
        // Editing the sender is permitted but does not touch pagada, so that row is left out. In
        // the others the flag is true exactly when the write was allowed.
        if (escritura != "emisor")
            QCOMPARE(ordenColumn(orden, "pagada").toBool(), permitida);
    }
};

QUENZAR_TEST_MAIN(TestDecisionesPago)
#include "tst_decisiones_pago.moc"
