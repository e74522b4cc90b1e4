// quenzar-test: backend
// A staff write of an order at the backend: it writes only while each column it expects still holds what was read
// (compared through the column's type), as one step, under the same row rules as a plain update; and the one rule
// that tells the user what moved on.
#include "models/usuario.h"
#include "platform/supabase/supabase_exception.h"
#include "services/escritura_orden_service.h"
#include "services/ordenes/cambio_ajeno.h"
#include "support/backend_client.h"
#include "support/pagos_rig.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/wait_bounds.h"
#include "support/write_fault.h"

#include <QJsonArray>

namespace {

// The rpc as a second program would send it, through its own client.
QCoro::Task<QJsonValue> escribirCon(SupabaseClient *cliente, QString ordenId, QString tenantId, QJsonObject esperado,
                                    QJsonObject valores) {
    // Answers with the function's raw JSON, from which the caller reads `escrita`, `movidas` and
    // `fila`. The strings and objects are taken by value so that the coroutine keeps its own
    // copies while it waits; the client is a bare pointer and must outlive the task.
    co_return co_await cliente->rpc(QStringLiteral("actualizar_orden_sin_pisar"),
                                    {{QStringLiteral("p_orden_id"), ordenId},
                                     {QStringLiteral("p_tenant_id"), tenantId},
                                     {QStringLiteral("p_esperado"), esperado},
                                     {QStringLiteral("p_valores"), valores}});
}

} // namespace

// Checks guarded writes and deletes of orders against a real backend, then the sentences that
// explain a refused one. Each row starts with a new company and its admin signed in; orden()
// stores an order directly through the backend, the service acts on it as the signed-in user, and
// columna() reads the result back without going through the service. Some tests sign in as a
// courier halfway, and the next init() puts an admin back. The sentence tests at the end need no
// order: they only compare JSON objects.
class TestEscrituraOrden : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Both are replaced by init() before each row, so an id kept from an earlier row belongs to
    // another company.
    TestBackend::Company company;
    TestBackend::User admin;

    // An order of the company stored with `columnas` (SQL, row rules aside); its id.
    QString orden(const QString &columnas) {
        // The tests' expected values rest on this row: state EN REPARTO, price 30.5, 5 March 2026
        // at 10:00, null notes and one item. Changing a value here means changing the data rows
        // that compare with it. `peso` and `repartidor_nombre` are left out because tests need
        // them empty at the start.
        const auto filas = backend.query(
            QStringLiteral("insert into ordenes (tenant_id, estado, precio_total_envio, fecha_entrega, notas, "
                           "items_adicionales) select ?::uuid, 'EN REPARTO', 30.5, '2026-03-05 10:00:00', null, "
                           "'[{\"nombre\": \"TV\", \"tipo\": \"LB\", \"precio_por_libra\": 2, \"peso\": 10, "
                           "\"precio_fijo\": 0}]'::jsonb returning id::text"),
            {company.id});
        // A failed insert gives an empty id, which callers can check before going on.
        const QString id = filas.isEmpty() ? QString() : filas.first().value("id").toString();
        // `columnas` goes into the SQL text itself, so it must be a list of assignments with its
        // own quotes; only the id is bound. An empty list skips the update, since "set" with
        // nothing after it is not valid SQL.
        if (!id.isEmpty() && !columnas.isEmpty())
            backend.exec(QStringLiteral("update ordenes set %1 where id = ?::uuid").arg(columnas), {id});
        return id;
    }
    // Reads a column as text, so one string comparison serves numbers, dates and ids alike. A null
    // reads as an empty string, while a missing row reads as "<sin fila>"; the delete tests depend
    // on that difference. The column name is placed in the SQL because a name cannot be bound as a
    // parameter.
    QString columna(const QString &id, const QString &c) {
        const auto filas =
            backend.query(QStringLiteral("select %1::text as v from ordenes where id = ?::uuid").arg(c), {id});
        return filas.isEmpty() ? QStringLiteral("<sin fila>") : filas.first().value("v").toString();
    }

private Q_SLOTS:
    void initTestCase() {
        // When the backend is not there, the failure here keeps the test rows from running and
        // shows the backend's own explanation.
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        useTestBackendClient();
    }

    void init() {
        // The order matters: the admin is created inside the new company, and only then can he
        // sign in.
        company = backend.createCompany();
        admin = backend.createUser(company, Rol::Administrador);
        signInToTestBackend(admin);
    }

    // A value is compared as its column holds it, however the page wrote it: the write goes through when the row
    // holds what was read, and stops, naming the column, when it does not.
    void comparaPorElTipoDeLaColumna_data() {
        QTest::addColumn<QJsonObject>("esperado");
        // The columns that the write must report as changed; an empty list means that the write
        // must go through.
        QTest::addColumn<QStringList>("movidas");
        // The same item that orden() stores. QJsonObject keeps its keys sorted, so they are sent
        // in another order than in the insert, and the row passes only if key order does not
        // count.
        const QJsonObject item{
            {"nombre", "TV"}, {"tipo", "LB"}, {"precio_por_libra", 2}, {"peso", 10}, {"precio_fijo", 0}};
        QTest::newRow("date as the backend answers it")
            << QJsonObject{{"fecha_entrega", "2026-03-05T10:00:00"}} << QStringList{};
        // As text this differs from the stored date by its ".000"; as a timestamp it is the same
        // moment.
        QTest::newRow("date with milliseconds")
            << QJsonObject{{"fecha_entrega", "2026-03-05T10:00:00.000"}} << QStringList{};
        QTest::newRow("another date") << QJsonObject{{"fecha_entrega", "2026-03-06T10:00:00"}}
                                      << QStringList{"fecha_entrega"};
        QTest::newRow("number written another way") << QJsonObject{{"precio_total_envio", 30.50}} << QStringList{};
        QTest::newRow("another number") << QJsonObject{{"precio_total_envio", 30}} << QStringList{"precio_total_envio"};
        QTest::newRow("null as stored") << QJsonObject{{"notas", QJsonValue()}} << QStringList{};
        // An empty text and a null are different values, so this counts as a change.
        QTest::newRow("text where null is stored") << QJsonObject{{"notas", ""}} << QStringList{"notas"};
        QTest::newRow("the list as stored") << QJsonObject{{"items_adicionales", QJsonArray{item}}} << QStringList{};
        // The stored state is EN REPARTO, so `estado` differs, while 30.5 matches. One difference
        // stops the whole write, and only the column that differs is named.
        QTest::newRow("one of two moved on")
            << QJsonObject{{"estado", "EN TRANSITO"}, {"precio_total_envio", 30.5}} << QStringList{"estado"};
        QTest::newRow("nothing expected") << QJsonObject() << QStringList{};
    }
    void comparaPorElTipoDeLaColumna() {
        QFETCH(QJsonObject, esperado);
        QFETCH(QStringList, movidas);
        const QString id = orden({});
        QVERIFY(!id.isEmpty());
        // No data row expects anything of `peso`, and orden() leaves it unset, so its value
        // afterwards tells only whether this write took place.
        const EscrituraOrden r = runTask(EscrituraOrdenService::escribir(id, company.id, esperado, {{"peso", 4.25}}));
        QCOMPARE(r.movidas, movidas);
        if (movidas.isEmpty()) {
            QVERIFY(r.escrita());
            QCOMPARE(columna(id, "peso"), QStringLiteral("4.25"));
            // The returned row already holds the new value, so a caller need not read the order
            // again.
            QCOMPARE(r.fila.value("peso").toDouble(), 4.25);
        } else {
            QCOMPARE(int(r.resultado), int(EscrituraOrden::Resultado::Movida));
            QVERIFY(columna(id, "peso").isEmpty());                                    // nothing written
            QCOMPARE(r.fila.value("estado").toString(), QStringLiteral("EN REPARTO")); // the row as it stands
        }
    }

    // Only the columns given are written; the others keep what others wrote.
    void escribeSoloLoQueSeLeDa() {
        // These two columns stand for what somebody else wrote. They are neither expected nor
        // given below, so they must neither stop the write nor be changed by it.
        const QString id = orden(QStringLiteral("entregado_por = 'Juan', foto_entrega = 'https://x/f.jpg'"));
        const EscrituraOrden r = runTask(EscrituraOrdenService::escribir(
            id, company.id, {{"notas", QJsonValue()}}, {{"notas", "Frágil"}, {"cantidad_bultos", 2}}));
        QVERIFY(r.escrita());
        QCOMPARE(columna(id, "notas"), QStringLiteral("Frágil"));
        QCOMPARE(columna(id, "cantidad_bultos"), QStringLiteral("2"));
        QCOMPARE(columna(id, "estado"), QStringLiteral("EN REPARTO"));
        QCOMPARE(columna(id, "entregado_por"), QStringLiteral("Juan"));
        QCOMPARE(columna(id, "foto_entrega"), QStringLiteral("https://x/f.jpg"));
        // Nothing to write: the row as it stands, untouched.
        const EscrituraOrden nada = runTask(EscrituraOrdenService::escribir(id, company.id, {}, {}));
        // With nothing expected and nothing to write, the answer still counts as written and
        // carries the full row.
        QVERIFY(nada.escrita());
        QCOMPARE(nada.fila.value("notas").toString(), QStringLiteral("Frágil"));
    }

    // No row the caller may change: another company's order, one deleted, one given with another company's key.
    void sinFila_data() {
        QTest::addColumn<QString>("caso");
        QTest::newRow("another company's order") << "ajena";
        QTest::newRow("deleted") << "borrada";
        QTest::newRow("the company key of another company") << "clave";
    }
    void sinFila() {
        QFETCH(QString, caso);
        QString id = orden({});
        QString tenant = company.id;
        const TestBackend::Company otra = backend.createCompany();
        // Here the id and the company key agree with each other, so only the row rules for the
        // signed-in admin can keep him out. In "clave" the order is his own and the key is the one
        // that does not fit.
        if (caso == "ajena") {
            id = backend
                     .query("insert into ordenes (tenant_id, estado) values (?::uuid, 'EN REPARTO') returning id::text",
                            {otra.id})
                     .value(0)
                     .value("id")
                     .toString();
            tenant = otra.id;
        }
        // The id stays well formed but no longer has a row.
        if (caso == "borrada")
            QVERIFY(backend.exec("delete from ordenes where id = ?::uuid", {id}));
        if (caso == "clave")
            tenant = otra.id;
        // Nothing is expected, so no column can be reported as changed; the result depends only on
        // whether a row is reached.
        const EscrituraOrden r =
            runTask(EscrituraOrdenService::escribir(id, tenant, {}, {{"notas", "de otra empresa"}}));
        QCOMPARE(int(r.resultado), int(EscrituraOrden::Resultado::SinFila));
        // The caller is given no content of an order that he may not reach.
        QVERIFY(r.fila.isEmpty());
        // columna() reads through the backend and not as the admin, so it also sees the other
        // company's order. The deleted case is left out because its answer would be "<sin fila>",
        // which is not empty.
        if (caso != "borrada")
            QVERIFY(columna(id, "notas").isEmpty());
    }

    // The same answers as a plain update: an unknown column is 42703 (the edit page falls back on it), and the rules
    // on couriers' writes refuse a courier's change of a column that is not his.
    void reglasDeUnaEscrituraCualquiera() {
        const QString id = orden({});
        try {
            // The unknown column is among the values to write; QFAIL is reached only if the call
            // does not throw. 42703 is PostgreSQL's code for an undefined column.
            runTask(EscrituraOrdenService::escribir(id, company.id, {}, {{"columna_que_no_existe", 1}}));
            QFAIL("an unknown column was written");
        } catch (const PostgrestException &e) {
            QCOMPARE(e.code(), QStringLiteral("42703"));
        }
        try {
            // Now the unknown column is among the expected ones and there is nothing to write, so
            // the comparison alone must raise the error.
            runTask(EscrituraOrdenService::escribir(id, company.id, {{"no_existe", 1}}, {}));
            QFAIL("an unknown expected column was taken");
        } catch (const PostgrestException &e) {
            QCOMPARE(e.code(), QStringLiteral("42703"));
        }
        TestBackend::UserOptions o;
        o.rol = Rol::Repartidor;
        o.tenantId = company.id;
        o.nombre = QStringLiteral("Rita Reparte");
        const TestBackend::User rita = backend.createUser(o);
        // The order gets her name before she signs in, so the refusal below concerns the price
        // column and not an order assigned to somebody else.
        QVERIFY(backend.exec("update ordenes set repartidor_nombre = ? where id = ?::uuid", {rita.nombre, id}));
        signInToTestBackend(rita);
        try {
            runTask(EscrituraOrdenService::escribir(id, company.id, {}, {{"precio_total_envio", 1}}));
            QFAIL("a courier changed the price");
        } catch (const PostgrestException &e) {
            // 42501 is PostgreSQL's code for insufficient privilege. The refusal arrives as an
            // exception, unlike a row out of reach, which gives SinFila.
            QCOMPARE(e.code(), QStringLiteral("42501"));
        }
        // Still the price that orden() stored: the refused write left nothing behind.
        QCOMPARE(columna(id, "precio_total_envio"), QStringLiteral("30.5"));
        // His own delivery goes through, as a plain update of his would.
        const EscrituraOrden r = runTask(
            EscrituraOrdenService::escribir(id, company.id, {{"estado", "EN REPARTO"}}, {{"estado", "ENTREGADO"}}));
        QVERIFY(r.escrita());
        QCOMPARE(columna(id, "estado"), QStringLiteral("ENTREGADO"));
    }

    // The check and the write are one step: two writers that read the same row and meet at the backend at once (held
    // behind a lock of the test's until both wait) cannot both write; the second finds the first's value.
    void dosEscritoresALaVez() {
        const QString id = orden({});
        const TestBackend::User otroAdmin = backend.createUser(company, Rol::Administrador);
        // A second client with its own session lets both calls be under way at once. It is
        // declared before `dos`, so it is destroyed after the call that uses it.
        const std::unique_ptr<SupabaseClient> aparte = clienteAparte(otroAdmin);
        QVERIFY(aparte);
        // Both writers read the order without a courier, as orden() leaves it.
        const QJsonObject leido{{"repartidor_nombre", QJsonValue()}};
        // Holds the order's row, so neither call can finish before the other has arrived.
        PagosRig::Bloqueo bloqueo(QStringLiteral("select 1 from ordenes where id = '%1' for update").arg(id));
        QVERIFY(bloqueo.ok());
        PagosRig::EnCurso uno(escribirCon(&supabase(), id, company.id, leido, {{"repartidor_nombre", "Alba"}}));
        PagosRig::EnCurso dos(escribirCon(aparte.get(), id, company.id, leido, {{"repartidor_nombre", "Beto"}}));
        // Releasing the lock earlier could let one call end before the other began, and the test
        // would then pass without any meeting of the two.
        QTRY_VERIFY_WITH_TIMEOUT(bloqueo.esperando(QStringLiteral("actualizar_orden_sin_pisar")) >= 2, kEsperaLarga);
        // One call now gets the row and writes. The other must compare with the row as the first
        // left it, not as it was when the wait began.
        bloqueo.soltar();
        QTRY_VERIFY_WITH_TIMEOUT(uno.termino() && dos.termino(), kEsperaLarga);
        QVERIFY2(uno.ok() && dos.ok(), qPrintable(uno.error() + dos.error()));
        const bool primeroUno = uno.valor().toObject().value("escrita").toBool();
        const bool primeroDos = dos.valor().toObject().value("escrita").toBool();
        // Exactly one may write: two would mean that a name was lost without notice, none that
        // both were refused.
        QVERIFY(primeroUno != primeroDos);
        // Which call gets the row first is not fixed, so the loser is taken from the answers. If
        // `uno` wrote, `dos` must report `repartidor_nombre` as changed and return a row that says
        // Alba.
        const QJsonObject perdedor = (primeroUno ? dos : uno).valor().toObject();
        QCOMPARE(perdedor.value("movidas").toArray(), QJsonArray{"repartidor_nombre"});
        const QString ganador = primeroUno ? QStringLiteral("Alba") : QStringLiteral("Beto");
        QCOMPARE(perdedor.value("fila").toObject().value("repartidor_nombre").toString(), ganador);
        QCOMPARE(columna(id, "repartidor_nombre"), ganador);
    }

    // A staff delete goes by the same rule: the order goes only while it holds what was read, compared through the
    // column's type, and under the same rules as a plain delete (a courier changes orders but deletes none; another
    // company's key reaches no row).
    void eliminaSoloSiNadaSeMovio_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QJsonObject>("esperado");
        QTest::addColumn<int>("resultado");
        const int escrita = int(EscrituraOrden::Resultado::Escrita);
        const int movida = int(EscrituraOrden::Resultado::Movida);
        const int sinFila = int(EscrituraOrden::Resultado::SinFila);
        QTest::newRow("as read") << "" << QJsonObject{{"estado", "EN REPARTO"}} << escrita;
        QTest::newRow("as read, the date written another way")
            << "" << QJsonObject{{"estado", "EN REPARTO"}, {"fecha_entrega", "2026-03-05T10:00:00.000"}} << escrita;
        // The order is stored as ENTREGADO while the caller still expects EN REPARTO.
        QTest::newRow("delivered since") << "entregada" << QJsonObject{{"estado", "EN REPARTO"}} << movida;
        QTest::newRow("another company's key") << "clave" << QJsonObject{{"estado", "EN REPARTO"}} << sinFila;
        // Everything expected matches and the company key is right, yet the result is SinFila: a
        // refused delete looks like a missing row and raises no exception.
        QTest::newRow("a courier") << "repartidor" << QJsonObject{{"estado", "EN REPARTO"}} << sinFila;
    }
    void eliminaSoloSiNadaSeMovio() {
        QFETCH(QString, caso);
        QFETCH(QJsonObject, esperado);
        QFETCH(int, resultado);
        // The changed state is stored from the start; for the service that is the same as a change
        // made after the page read the order.
        const QString id =
            orden(caso == "entregada" ? QStringLiteral("estado = 'ENTREGADO', entregado_por = 'Rita'") : QString());
        QString tenant = company.id;
        if (caso == "clave")
            tenant = backend.createCompany().id;
        if (caso == "repartidor") {
            TestBackend::UserOptions o;
            o.rol = Rol::Repartidor;
            o.tenantId = company.id;
            o.nombre = QStringLiteral("Rita Reparte");
            const TestBackend::User rita = backend.createUser(o);
            // The order is assigned to her, so it is the delete itself that is refused and not
            // access to a stranger's order.
            QVERIFY(backend.exec("update ordenes set repartidor_nombre = ? where id = ?::uuid", {rita.nombre, id}));
            signInToTestBackend(rita);
        }
        const EscrituraOrden r = runTask(EscrituraOrdenService::eliminar(id, tenant, esperado));
        QCOMPARE(int(r.resultado), resultado);
        if (resultado == int(EscrituraOrden::Resultado::Escrita)) {
            // The marker for a missing row, which a null column could not give.
            QCOMPARE(columna(id, "id"), QStringLiteral("<sin fila>"));
            QCOMPARE(r.fila.value("id").toString(), id); // the row as it was deleted
            // The checks below need the row to be there still.
            return;
        }
        // Both refusals, Movida and SinFila, must leave the order in place.
        QCOMPARE(columna(id, "id"), id);
        if (resultado == int(EscrituraOrden::Resultado::Movida)) {
            QCOMPARE(r.movidas, QStringList{"estado"});
            QCOMPARE(r.fila.value("entregado_por").toString(), QStringLiteral("Rita")); // the row as it stands
            // The expected values and the returned row are enough to word the message; no further
            // read is needed.
            QCOMPARE(CambioAjeno::alEliminar(QStringLiteral("1001"), esperado, r.fila),
                     QStringLiteral("No se eliminó la orden #1001: el repartidor marcó la orden como entregada; se "
                                    "muestra como está ahora."));
        } else {
            QVERIFY(r.fila.isEmpty());
        }
    }

    // A reference's refusal and an unknown column reach the caller as a plain delete's would.
    void eliminarFallaComoUnBorradoCualquiera() {
        const QString id = orden({});
        try {
            // The order exists and the key is right, so the only cause of failure is the unknown
            // column in the comparison.
            runTask(EscrituraOrdenService::eliminar(id, company.id, {{"no_existe", 1}}));
            QFAIL("an unknown expected column was taken");
        } catch (const PostgrestException &e) {
            QCOMPARE(e.code(), QStringLiteral("42703"));
        }
        // The server's own refusal of a delete of a row another table still refers to.
        WriteFault referencia(
            QStringLiteral("ordenes"), QStringLiteral("id"), id,
            WriteFault::failure(QStringLiteral("update or delete on table \"ordenes\" violates foreign "
                                               "key constraint \"ref_ordenes_orden_id_fkey\""),
                                QStringLiteral("23503"), {"DELETE"}));
        // Without the prepared failure the delete below would succeed, so the test must not go on
        // unless it is in place.
        QVERIFY(referencia.made());
        try {
            runTask(EscrituraOrdenService::eliminar(id, company.id, {{"estado", "EN REPARTO"}}));
            QFAIL("an order another table refers to was deleted");
        } catch (const PostgrestException &e) {
            // 23503 is PostgreSQL's code for a foreign key violation. Both the code and the
            // server's text must survive the way through the service.
            QCOMPARE(e.code(), QStringLiteral("23503"));
            QVERIFY(e.registro().contains(QLatin1String("foreign key")));
        }
        QCOMPARE(columna(id, "id"), id);
    }

    // What the user reads of a change made while a page held the order: one rule, from the row as read and the row
    // as it now stands.
    void queCambio_data() {
        QTest::addColumn<QJsonObject>("leida");
        QTest::addColumn<QJsonObject>("ahora");
        QTest::addColumn<QString>("frase");
        // The row as the page read it. The cases below state only what differs from it, and a null
        // here is a column that was read and found empty, which is not the same as a column that
        // is absent.
        const QJsonObject enReparto{{"estado", "EN REPARTO"},
                                    {"fecha_entrega", "2026-03-05T10:00:00"},
                                    {"entregado_por", QJsonValue()},
                                    {"foto_entrega", QJsonValue()},
                                    {"pagado", false},
                                    {"precio_total_envio", 30},
                                    {"notas", QJsonValue()},
                                    {"repartidor_nombre", "Alba"},
                                    {"moneda_remesa", "CUP"},
                                    {"fee_remesa", QJsonValue()},
                                    {"moneda_fee_remesa", QJsonValue()},
                                    {"fecha_pago", QJsonValue()},
                                    {"tipo_orden", QJsonValue()}};
        // Takes the row by value, so the base stays as it is for the next case; a key that already
        // exists is replaced.
        auto con = [](QJsonObject fila, const QJsonObject &cambios) {
            for (auto it = cambios.constBegin(); it != cambios.constEnd(); ++it)
                fila.insert(it.key(), it.value());
            return fila;
        };
        const QString cola = QStringLiteral(" mientras la editabas; se muestra como está ahora.");
        // The new delivery date is part of the delivery and gets no mention of its own.
        QTest::newRow("the courier delivers")
            << enReparto
            << con(enReparto,
                   {{"estado", "ENTREGADO"}, {"fecha_entrega", "2026-03-04T18:10:00.123"}, {"entregado_por", "Alba"}})
            << "El repartidor marcó la orden #1012 como entregada" + cola;
        QTest::newRow("delivered with its photo")
            << enReparto
            << con(enReparto, {{"estado", "ENTREGADO"}, {"entregado_por", "Alba"}, {"foto_entrega", "https://x/f.jpg"}})
            << "El repartidor marcó la orden #1012 como entregada y llegó la foto de entrega" + cola;
        // No name is stored, but the date changed together with the state, and that is enough to
        // attribute the delivery to the courier. In the next case only the state changes, so the
        // sentence names nobody.
        QTest::newRow("the courier delivers from his board, which writes no name")
            << enReparto << con(enReparto, {{"estado", "ENTREGADO"}, {"fecha_entrega", "2026-03-04T18:10:00.123"}})
            << "El repartidor marcó la orden #1012 como entregada" + cola;
        QTest::newRow("staff mark it delivered") << enReparto << con(enReparto, {{"estado", "ENTREGADO"}})
                                                 << "La orden #1012 se marcó como entregada" + cola;
        // With `tipo_orden` RECOGIDA the sentences speak of the "recolector" and no longer of the
        // "repartidor".
        const QJsonObject enCamino = con(enReparto, {{"estado", "EN CAMINO"}, {"tipo_orden", "RECOGIDA"}});
        QTest::newRow("the collector collects")
            << enCamino << con(enCamino, {{"estado", "RECOGIDO"}, {"fecha_entrega", "2026-03-04T18:10:00"}})
            << "El recolector marcó la orden #1012 como recogida" + cola;
        // The text "Sin asignar" counts as having nobody, so it is not reported as an assignment
        // to a person of that name.
        QTest::newRow("a pickup left without its collector")
            << enCamino << con(enCamino, {{"repartidor_nombre", "Sin asignar"}})
            << "La orden #1012 quedó sin recolector" + cola;
        QTest::newRow("the table marks it late")
            << enReparto << con(enReparto, {{"estado", "ATRASADO"}}) << "La orden #1012 se marcó como atrasada" + cola;
        // The spaces around the state must not keep it from being recognised.
        QTest::newRow("cancelled") << enReparto << con(enReparto, {{"estado", " CANCELADA "}})
                                   << "La orden #1012 se canceló" + cola;
        QTest::newRow("another courier") << enReparto << con(enReparto, {{"repartidor_nombre", "Beto"}})
                                         << "La orden #1012 se asignó a Beto" + cola;
        QTest::newRow("another price") << enReparto << con(enReparto, {{"precio_total_envio", 45}})
                                       << "Otro usuario cambió el precio de la orden #1012" + cola;
        // Several changes become one list with commas and a final "y". It runs date, price, notes,
        // whatever the order in which the changes are given here.
        QTest::newRow("price, date and notes")
            << enReparto
            << con(enReparto, {{"precio_total_envio", 45}, {"notas", "x"}, {"fecha_entrega", "2026-03-09T00:00:00"}})
            << "Otro usuario cambió la fecha de entrega, el precio y las notas de la orden #1012" + cola;
        QTest::newRow("the photo arrives") << enReparto << con(enReparto, {{"foto_entrega", "https://x/f.jpg"}})
                                           << "Llegó la foto de entrega de la orden #1012" + cola;
        QTest::newRow("the courier collects the payment") << enReparto << con(enReparto, {{"pagado", true}})
                                                          << "El repartidor registró el cobro de la orden #1012" + cola;
        // 30 and 30.0 are the same number, and the trailing space in the state is ignored. With no
        // difference left to name, the sentence only says that the order changed.
        QTest::newRow("the same value written another way")
            << enReparto << con(enReparto, {{"precio_total_envio", 30.0}, {"estado", "EN REPARTO "}})
            << "La orden #1012 cambió" + cola;
        // The price is 45 in the new row, but the page never read a price, so there is nothing to
        // compare and only the delivery is told.
        QTest::newRow("columns the page did not read are not compared")
            << QJsonObject{{"estado", "EN REPARTO"}}
            << con(enReparto, {{"precio_total_envio", 45}, {"estado", "ENTREGADO"}, {"entregado_por", "Alba"}})
            << "El repartidor marcó la orden #1012 como entregada" + cola;
        QTest::newRow("the remittance's currency") << enReparto << con(enReparto, {{"moneda_remesa", "USD"}})
                                                   << "Otro usuario cambió la remesa de la orden #1012" + cola;
        // The fee and its currency change together and are named once, as the fee; the case above,
        // with the currency of the remittance itself, names the remittance.
        QTest::newRow("the remittance's fee and its currency")
            << enReparto << con(enReparto, {{"fee_remesa", 3}, {"moneda_fee_remesa", "USD"}})
            << "Otro usuario cambió el fee de la remesa de la orden #1012" + cola;
        // The payment date that comes with `pagado` adds nothing: the sentence is the same as for
        // `pagado` alone.
        QTest::newRow("the payment confirmed at the door")
            << enReparto << con(enReparto, {{"pagado", true}, {"fecha_pago", "2026-03-04T18:10:00"}})
            << "El repartidor registró el cobro de la orden #1012" + cola;
        // An empty object as the current row stands for an order that no longer exists.
        QTest::newRow("deleted") << enReparto << QJsonObject() << "La orden #1012 se eliminó" + cola;
    }
    void queCambio() {
        QFETCH(QJsonObject, leida);
        QFETCH(QJsonObject, ahora);
        QFETCH(QString, frase);
        QCOMPARE(CambioAjeno::alEditar(QStringLiteral("1012"), leida, ahora), frase);
        // The clause inside other texts (the table's report) starts in lower case and has no stop.
        const QString que = CambioAjeno::que(leida, ahora);
        // The clause may be empty, and that is tested first because at(0) needs at least one
        // character.
        QVERIFY(que.isEmpty() || (que.at(0).isLower() && !que.endsWith(QLatin1Char('.'))));
    }
};

QUENZAR_TEST_MAIN(TestEscrituraOrden)

#include "tst_escritura_orden.moc"
