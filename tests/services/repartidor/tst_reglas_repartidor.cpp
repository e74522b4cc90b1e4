// quenzar-test: backend
// quenzar-test: timeout 240
#include "models/orden_valores.h"
#include "models/pasos_repartidor.h"
#include "models/usuario.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_exception.h"
#include "support/app_harness.h"
#include "support/courier_data.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"

using namespace CourierData;

namespace {

// The outcome of one write as the caller: "ok" (rows came back), "none" (no row reached) or "refused".
QString escribir(const QString &table, const QString &id, const QJsonObject &values) {
    // Only PostgrestException is turned into a result. Anything else thrown while the task runs,
    // for instance a lost connection reported by another exception type, leaves the helper and
    // fails the test instead of passing as "refused".
    try {
        const QJsonArray rows = runTask(
            supabase().from(table).update(values).eq(QStringLiteral("id"), id).select(QStringLiteral("id")).rows());
        // An update whose filter matches no row the caller can reach is not an error for
        // PostgREST: it answers with an empty list. Asking for the id back is what lets "none" be
        // told apart from "ok".
        return rows.isEmpty() ? QStringLiteral("none") : QStringLiteral("ok");
    } catch (const PostgrestException &) {
        // The reason for the exception is dropped, so a misspelled column gives "refused" just as
        // a denied write does. A new "refused" case therefore needs an "ok" case using the same
        // columns, or names known to exist.
        return QStringLiteral("refused");
    }
}

// Insert counterpart of escribir, with the same three results. The id is requested back, so where
// row level security applies, "ok" takes both the right to insert the row and the right to read it
// afterwards.
QString insertar(const QString &table, const QJsonObject &row) {
    try {
        const QJsonArray rows = runTask(supabase().from(table).insert(row).select(QStringLiteral("id")).rows());
        return rows.isEmpty() ? QStringLiteral("none") : QStringLiteral("ok");
    } catch (const PostgrestException &) {
        return QStringLiteral("refused");
    }
}

// Counts the rows the signed-in user can see. Zero means hidden or absent alike, so a test
// expecting 0 must first store a matching row. Exceptions are not caught here: a failed read fails
// the test rather than counting as 0.
int leer(const QString &table, const QString &column, const QString &value) {
    return int(runTask(supabase().from(table).select(QStringLiteral("id")).eq(column, value).rows()).size());
}

} // namespace

// Each test stores its rows first, then signs in as one user and writes through the app's own
// client, so the answer is the backend's verdict on that user. The tests share one backend
// instance and keep apart by creating new companies, which is why counts are filtered by company
// or user id.
class TestReglasRepartidor : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    // Qt Test runs this before every test function and again before every data row, so a sign-in
    // from one case does not carry over to the next. If the check fails, Qt skips that case and
    // the message in problem says why.
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // Who may move which order, along which state change, in which columns.
    void cambiosDeOrden_data() {
        // The values streamed into each row below must follow the order and types of these
        // columns; QFETCH later finds them by column name. String literals are stored as QString,
        // while the JSON changes must be written as QJsonObject explicitly.
        QTest::addColumn<QString>("quien"); // plain, master, collector, admin, employee
        // The keywords are resolved in cambiosDeOrden: "mine" is stored as Ana, "other" as Pepe,
        // and "nobody" leaves the name column out of the insert. Any other text is stored exactly
        // as written, blanks included.
        QTest::addColumn<QString>("dueno"); // whose order: "mine", "other", "nobody" or the name it holds
        QTest::addColumn<QString>("tipo");  // "" or "RECOGIDA"
        QTest::addColumn<QString>("desde");
        QTest::addColumn<bool>("sucursal");
        QTest::addColumn<QJsonObject>("cambio");
        QTest::addColumn<QString>("esperado");
        const QJsonObject reparto{{"estado", "EN REPARTO"}};
        // Sends the state together with the delivery time and the name of who delivered. The "ok"
        // rows using it show that these columns are open to a courier, so in the refused rows the
        // cause is the order's owner, kind or current state.
        const QJsonObject entregado{
            {"estado", "ENTREGADO"}, {"fecha_entrega", "2025-03-07T10:00:00.000"}, {"entregado_por", "Ana"}};
        QTest::newRow("courier starts his own order") << "plain"
                                                      << "mine"
                                                      << ""
                                                      << "EN TRANSITO" << false << reparto << "ok";
        // ATRASADO is a starting point for both kinds of order, and the kind decides the way out:
        // a shipment goes on to EN REPARTO, a pickup to EN CAMINO. The late pickup rows further
        // down test the other half.
        QTest::newRow("courier starts a late order") << "plain"
                                                     << "mine"
                                                     << ""
                                                     << "ATRASADO" << false << reparto << "ok";
        // An order that names nobody becomes a courier's only through recibir_orden_sin_repartidor.
        QTest::newRow("courier starts an unassigned order") << "plain"
                                                            << "nobody"
                                                            << ""
                                                            << "EN TRANSITO" << false << reparto << "refused";
        // Being already EN REPARTO gives no way round the name check: the last step is refused for
        // an order without a name just as the first one is.
        QTest::newRow("courier delivers an unassigned order") << "plain"
                                                              << "nobody"
                                                              << ""
                                                              << "EN REPARTO" << false << entregado << "refused";
        // The placeholder text is an ordinary value in the name column. It is not Ana's name, so
        // it must give her no more right than an absent name does.
        QTest::newRow("courier starts an order stored \"Sin asignar\"")
            << "plain"
            << "Sin asignar"
            << ""
            << "EN TRANSITO" << false << reparto << "refused";
        // A single blank trims to an empty name. It must count as nobody's order and must not
        // match a courier through the trimming that the next row relies on.
        QTest::newRow("courier starts an order naming a blank") << "plain"
                                                                << " "
                                                                << ""
                                                                << "EN TRANSITO" << false << reparto << "refused";
        // His name as the scanner compares it: blanks at either end and letter case aside.
        QTest::newRow("courier starts his own order, spelled apart") << "plain"
                                                                     << "  aNA\t"
                                                                     << ""
                                                                     << "EN TRANSITO" << false << reparto << "ok";
        // The stored name begins with "Ana", so a comparison by prefix or by substring would
        // wrongly let her in. Only the whole name, after trimming and ignoring case, may match.
        QTest::newRow("courier starts an order of a longer name") << "plain"
                                                                  << "Ana María"
                                                                  << ""
                                                                  << "EN TRANSITO" << false << reparto << "refused";
        // Same order and same change as the refused courier row above; only the caller's
        // repartidor_master flag differs. A master needs no matching name.
        QTest::newRow("master starts an unassigned order") << "master"
                                                           << "nobody"
                                                           << ""
                                                           << "EN TRANSITO" << false << reparto << "ok";
        QTest::newRow("courier moves a colleague's order") << "plain"
                                                           << "other"
                                                           << ""
                                                           << "EN TRANSITO" << false << reparto << "refused";
        QTest::newRow("courier delivers his own") << "plain"
                                                  << "mine"
                                                  << ""
                                                  << "EN REPARTO" << false << entregado << "ok";
        QTest::newRow("courier delivers a colleague's") << "plain"
                                                        << "other"
                                                        << ""
                                                        << "EN REPARTO" << false << entregado << "refused";
        // POR ENVIAR to ENTREGADO is refused although the order is her own: the right to an order
        // does not include jumping over the states between.
        QTest::newRow("courier skips a state") << "plain"
                                               << "mine"
                                               << ""
                                               << "POR ENVIAR" << false << entregado << "refused";
        QTest::newRow("courier takes a delivered order back") << "plain"
                                                              << "mine"
                                                              << ""
                                                              << "ENTREGADO" << false << reparto << "refused";
        QTest::newRow("courier cancels") << "plain"
                                         << "mine"
                                         << ""
                                         << "EN REPARTO" << false << QJsonObject{{"estado", "CANCELADA"}} << "refused";
        // This row and the next differ only in the branch flag, so together they show that
        // recoger_en_sucursal alone decides whether EN REPARTO may become LISTO PARA RECOGER.
        QTest::newRow("courier branch ready")
            << "plain"
            << "mine"
            << ""
            << "EN REPARTO" << true << QJsonObject{{"estado", "LISTO PARA RECOGER"}} << "ok";
        QTest::newRow("courier branch ready without branch pickup")
            << "plain"
            << "mine"
            << ""
            << "EN REPARTO" << false << QJsonObject{{"estado", "LISTO PARA RECOGER"}} << "refused";
        // The one backward move a courier is allowed in this table: with the branch flag off, the
        // order should not be waiting at a branch, so it may return to EN REPARTO. The next row
        // sets the flag and the same move is refused.
        QTest::newRow("courier corrects a wrong ready") << "plain"
                                                        << "mine"
                                                        << ""
                                                        << "LISTO PARA RECOGER" << false << reparto << "ok";
        // A branch pickup waiting at the branch is the recipient's to collect, not back out for delivery.
        QTest::newRow("courier takes a branch-ready order back out")
            << "plain"
            << "mine"
            << ""
            << "LISTO PARA RECOGER" << true << reparto << "refused";
        // The change leaves the state alone, so the refusal can only come from the column. Owning
        // the order and being EN REPARTO are not enough to touch monto_cobrar.
        QTest::newRow("courier changes the amount")
            << "plain"
            << "mine"
            << ""
            << "EN REPARTO" << false << QJsonObject{{"monto_cobrar", 0}} << "refused";
        // The order is Pepe's and the caller is Ana. Since the name decides whose order it is,
        // writing her own name into it would hand her the order, and every later step with it.
        QTest::newRow("courier renames the order's courier")
            << "plain"
            << "other"
            << ""
            << "EN REPARTO" << false << QJsonObject{{"repartidor_nombre", "Ana"}} << "refused";
        // A write without a state change is accepted when it stays within the payment columns, in
        // contrast to the amount row above.
        QTest::newRow("courier records a payment")
            << "plain"
            << "mine"
            << ""
            << "EN REPARTO" << false << QJsonObject{{"pagado", true}, {"fecha_pago", "2025-03-07T10:00:00"}} << "ok";
        QTest::newRow("master delivers a colleague's") << "master"
                                                       << "other"
                                                       << ""
                                                       << "EN REPARTO" << false << entregado << "ok";
        // The master flag lifts the name check but not the order of states: ENTREGADO back to EN
        // REPARTO is refused here exactly as it is for a plain courier.
        QTest::newRow("master still follows the states") << "master"
                                                         << "other"
                                                         << ""
                                                         << "ENTREGADO" << false << reparto << "refused";
        QTest::newRow("collector on the way") << "collector"
                                              << "mine"
                                              << "RECOGIDA"
                                              << "POR RECOGER" << false << QJsonObject{{"estado", "EN CAMINO"}} << "ok";
        QTest::newRow("collector picked up") << "collector"
                                             << "mine"
                                             << "RECOGIDA"
                                             << "EN CAMINO" << false << QJsonObject{{"estado", "RECOGIDO"}} << "ok";
        // A pickup the orders table marked late before he set out.
        QTest::newRow("collector sets out for a late pickup")
            << "collector"
            << "mine"
            << "RECOGIDA"
            << "ATRASADO" << false << QJsonObject{{"estado", "EN CAMINO"}} << "ok";
        QTest::newRow("collector sets out for a colleague's late pickup")
            << "collector"
            << "other"
            << "RECOGIDA"
            << "ATRASADO" << false << QJsonObject{{"estado", "EN CAMINO"}} << "refused";
        // A late pickup must pass through EN CAMINO before RECOGIDO. The collector owns it and
        // both states belong to pickups, so what is refused is the missing step.
        QTest::newRow("collector collects a late pickup without setting out")
            << "collector"
            << "mine"
            << "RECOGIDA"
            << "ATRASADO" << false << QJsonObject{{"estado", "RECOGIDO"}, {"fecha_entrega", "2025-03-07T10:00:00"}}
            << "refused";
        // This row and the next are mirror images: a late pickup may not take the shipment's step,
        // and a late shipment may not take the pickup's.
        QTest::newRow("collector starts a late pickup as a shipment") << "collector"
                                                                      << "mine"
                                                                      << "RECOGIDA"
                                                                      << "ATRASADO" << false << reparto << "refused";
        QTest::newRow("courier sets a late shipment on the way")
            << "plain"
            << "mine"
            << ""
            << "ATRASADO" << false << QJsonObject{{"estado", "EN CAMINO"}} << "refused";
        // A pickup goes from EN CAMINO to RECOGIDO; ENTREGADO belongs to shipments, so the change
        // that works for a shipment is refused here.
        QTest::newRow("collector delivers a pickup") << "collector"
                                                     << "mine"
                                                     << "RECOGIDA"
                                                     << "EN CAMINO" << false << entregado << "refused";
        QTest::newRow("collector moves a colleague's pickup")
            << "collector"
            << "other"
            << "RECOGIDA"
            << "POR RECOGER" << false << QJsonObject{{"estado", "EN CAMINO"}} << "refused";
        // One write changes the name and moves the state backwards, from EN REPARTO to POR ENVIAR.
        // Both would be refused to a courier; the step rules do not bind an administrator.
        QTest::newRow("administrator reassigns")
            << "admin"
            << "other"
            << ""
            << "EN REPARTO" << false << QJsonObject{{"repartidor_nombre", "Ana"}, {"estado", "POR ENVIAR"}} << "ok";
        QTest::newRow("employee cancels") << "employee"
                                          << "other"
                                          << ""
                                          << "EN REPARTO" << false << QJsonObject{{"estado", "CANCELADA"}} << "ok";
    }
    // Builds a caller and an order from the row's values, signs in as that caller and attempts the
    // single change. The caller is always named Ana when it is a courier, which is what makes
    // "mine" and the spelling rows work.
    void cambiosDeOrden() {
        QFETCH(QString, quien);
        QFETCH(QString, dueno);
        QFETCH(QString, tipo);
        QFETCH(QString, desde);
        QFETCH(bool, sucursal);
        QFETCH(QJsonObject, cambio);
        QFETCH(QString, esperado);
        // A new company per row keeps its Ana and its order apart from those of earlier rows.
        const auto company = backend.createCompany();
        TestBackend::User user;
        if (quien == "admin")
            user = backend.createUser(company, Rol::Administrador);
        else if (quien == "employee")
            user = backend.createUser(company, Rol::Empleado);
        else
            user = createCourier(company, "Ana",
                                 quien == "master"      ? QVariantMap{{"repartidor_master", true}}
                                 : quien == "collector" ? QVariantMap{{"tipo_repartidor", "RECOLECTOR"}}
                                                        : QVariantMap{});
        QVariantMap columns{{"estado", desde}, {"recoger_en_sucursal", sucursal}};
        // For "nobody" the key is left out altogether instead of being inserted as an empty
        // string, so the order has no name given; the row with a blank covers that other case.
        if (dueno != "nobody")
            columns.insert("repartidor_nombre", dueno == "mine" ? "Ana" : dueno == "other" ? "Pepe" : dueno);
        if (!tipo.isEmpty())
            columns.insert("tipo_orden", tipo);
        const auto orden = insertOrden(company.id, columns);
        QVERIFY(signInClient(user.email, user.password));
        QCOMPARE(escribir("ordenes", orden.id, cambio), esperado);
        // A "refused" result must also leave the stored state as it was, so the order is read
        // back. After "ok" nothing is read: the returned row already shows that the update reached
        // it.
        if (esperado != "ok")
            QCOMPARE(ordenColumn(orden.id, "estado").toString(), desde);
    }

    // The backend's rule on couriers' and collectors' moves and the app's table of them agree on every kind, branch
    // flag and pair of states: the app never offers a move the backend refuses, and the backend allows no other.
    void elBackendPermiteLosPasosDeLaApp() {
        const QStringList estados = EstadoOrden::envios() + EstadoOrden::recogidas();
        // Turns one permitted move into one comparable text, such as "false|false|EN TRANSITO|EN
        // REPARTO". The field order, the separator and the words true and false must match what
        // the SQL below builds, where Postgres casts a boolean to the same two words.
        const auto clave = [](bool recogida, bool sucursal, const QString &desde, const QString &hacia) {
            return QStringList{recogida ? "true" : "false", sucursal ? "true" : "false", desde, hacia}.join('|');
        };
        QStringList app;
        // Tries every rule of the app from every state, for both kinds and both branch flags, and
        // keeps those that admite accepts. States of the other kind are tried on purpose, so a
        // shipment step leaking into pickups would show up.
        for (const bool recogida : {false, true})
            for (const bool sucursal : {false, true})
                for (const QString &desde : estados)
                    for (const PasosRepartidor::Regla &r : PasosRepartidor::reglas())
                        if (PasosRepartidor::admite(r.paso, desde, recogida, sucursal))
                            app << clave(recogida, sucursal, desde, r.hacia);
        // The state names are pasted into the SQL as quoted literals without escaping, so this
        // works only while no state name contains a single quote.
        QStringList literales;
        for (const QString &e : estados)
            literales << "'" + e + "'";
        QString error;
        // The database walks the same combinations and returns the keys its own function accepts.
        // Pairs with equal states are excluded by d <> h, but the app's list has no such filter,
        // so an app rule leading back to its own state would appear as a difference.
        const auto filas = backend.query(
            "select r::text || '|' || s::text || '|' || d || '|' || h as k from unnest(array[false, true]) r, "
            "unnest(array[false, true]) s, unnest(array[" +
                literales.join(", ") + "]) d, unnest(array[" + literales.join(", ") +
                "]) h where d <> h and public.paso_de_repartidor(r, d, h, s)",
            {}, &error);
        // Checked before the rows are used, so that a failing query, for example after
        // paso_de_repartidor is renamed, reports its SQL error and not a puzzling list mismatch.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList permitidos;
        for (const QVariantMap &fila : filas)
            permitidos << fila.value("k").toString();
        // Neither side has a meaningful order, and the query has no order by, so both are sorted
        // before comparing. Duplicates are kept: a key produced twice on one side only also fails
        // the test.
        app.sort();
        permitidos.sort();
        QCOMPARE(app, permitidos);
    }

    // Everything but the company speaks for the caller: she is a master, the order carries her
    // name, and the move is one a master may make. Only the company boundary can stop her.
    void otraEmpresaNoSeAlcanza() {
        const auto company = backend.createCompany();
        const auto other = backend.createCompany();
        const auto master = createCourier(company, "Ana", {{"repartidor_master", true}});
        const auto orden = insertOrden(other.id, {{"estado", "EN TRANSITO"}, {"repartidor_nombre", "Ana"}});
        QVERIFY(signInClient(master.email, master.password));
        // The expected result is "none", not "refused": the other company's order is outside what
        // the update can reach, so it matches no row and no error is raised.
        QCOMPARE(escribir("ordenes", orden.id, {{"estado", "EN REPARTO"}}), QStringLiteral("none"));
        QCOMPARE(ordenColumn(orden.id, "estado").toString(), QStringLiteral("EN TRANSITO"));
    }

    // A courier's own row: his phone and photo, nothing that decides whose orders or rights are his.
    void filaPropia_data() {
        QTest::addColumn<QJsonObject>("cambio");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("phone") << QJsonObject{{"telefono", "+5355512345"}} << "ok";
        // The photo is sent with updated_at, so that column has to stay writable too; refusing it
        // would make the whole update fail.
        QTest::newRow("photo") << QJsonObject{{"foto_perfil", "https://example.test/a.jpg"},
                                              {"updated_at", "2025-03-07T10:00:00"}}
                               << "ok";
        // Orders are matched to couriers by name, so a courier who could rename herself Pepe would
        // gain Pepe's orders.
        QTest::newRow("display name") << QJsonObject{{"nombre", "Pepe"}} << "refused";
        QTest::newRow("role") << QJsonObject{{"rol", "ADMINISTRADOR"}} << "refused";
        QTest::newRow("kind") << QJsonObject{{"tipo_repartidor", "RECOLECTOR"}} << "refused";
        // With this flag a courier may move colleagues' orders, as the master rows above show, so
        // she must not be able to set it herself.
        QTest::newRow("master flag") << QJsonObject{{"repartidor_master", true}} << "refused";
        QTest::newRow("suspension") << QJsonObject{{"cuenta_suspendida", false}} << "refused";
        QTest::newRow("e-mail") << QJsonObject{{"email", "otro@example.test"}} << "refused";
    }
    void filaPropia() {
        QFETCH(QJsonObject, cambio);
        QFETCH(QString, esperado);
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana");
        QVERIFY(signInClient(courier.email, courier.password));
        QCOMPARE(escribir("usuarios", courier.usuarioId, cambio), esperado);
        // Reads the name through the backend helper rather than the signed-in client. It must
        // still be Ana after every row, since the accepted changes do not touch it and the rename
        // is refused.
        const auto rows = backend.query("select nombre from usuarios where id = ?::uuid", {courier.usuarioId});
        QCOMPARE(rows.first().value("nombre").toString(), QStringLiteral("Ana"));
    }

    // Counterpart of the refused "display name" row: the same column of the same kind of row can
    // be changed when the caller is an administrator of the company.
    void administradorCambiaElNombre() {
        const auto company = backend.createCompany();
        const auto courier = createCourier(company, "Ana");
        const auto admin = backend.createUser(company, Rol::Administrador);
        QVERIFY(signInClient(admin.email, admin.password));
        QCOMPARE(escribir("usuarios", courier.usuarioId, {{"nombre", "Ana María"}}), QStringLiteral("ok"));
    }

    // Notices and position fixes: the courier's own id and company only, both ways.
    void avisosYUbicacionesPropios() {
        const auto company = backend.createCompany();
        const auto other = backend.createCompany();
        const auto ana = createCourier(company, "Ana");
        const auto pepe = createCourier(company, "Pepe");
        const QString deAna =
            insertRow("notificaciones_repartidores",
                      {{"repartidor_id", ana.usuarioId}, {"tenant_id", company.id}, {"tipo", "general"}});
        const QString dePepe =
            insertRow("notificaciones_repartidores",
                      {{"repartidor_id", pepe.usuarioId}, {"tenant_id", company.id}, {"tipo", "general"}});
        // Stored so that the later count of 0 in this table means the notice is hidden from Ana
        // and not that there is none.
        insertRow("notificaciones_recolectores", {{"recolector_id", pepe.usuarioId}, {"tenant_id", company.id}});
        QVERIFY(signInClient(ana.email, ana.password));

        QCOMPARE(leer("notificaciones_repartidores", "repartidor_id", ana.usuarioId), 1);
        QCOMPARE(leer("notificaciones_repartidores", "repartidor_id", pepe.usuarioId), 0);
        QCOMPARE(leer("notificaciones_recolectores", "recolector_id", pepe.usuarioId), 0);
        QCOMPARE(escribir("notificaciones_repartidores", deAna, {{"leida", true}}), QStringLiteral("ok"));
        // Pepe's notice is in Ana's own company, yet the update finds no row. The boundary here is
        // the courier's id, not just the company.
        QCOMPARE(escribir("notificaciones_repartidores", dePepe, {{"leida", true}}), QStringLiteral("none"));

        const QJsonObject propia{{"repartidor_id", ana.usuarioId}, {"tenant_id", company.id}, {"tipo", "ORDEN_NUEVA"}};
        QCOMPARE(insertar("notificaciones_repartidores", propia), QStringLiteral("ok"));
        // Each forbidden row is a copy of the accepted one with a single key changed, first the
        // courier, then the company. Since the original was accepted, the changed key must be what
        // causes the refusal.
        QJsonObject ajena = propia;
        ajena["repartidor_id"] = pepe.usuarioId;
        QCOMPARE(insertar("notificaciones_repartidores", ajena), QStringLiteral("refused"));
        QJsonObject otraEmpresa = propia;
        otraEmpresa["tenant_id"] = other.id;
        QCOMPARE(insertar("notificaciones_repartidores", otraEmpresa), QStringLiteral("refused"));

        // Position fixes follow the same pattern as the notices: one accepted row, then one copy
        // with Pepe's id and one with the other company's.
        const QJsonObject fix{
            {"repartidor_id", ana.usuarioId}, {"tenant_id", company.id}, {"latitude", 23.1}, {"longitude", -82.3}};
        QCOMPARE(insertar("ubicaciones_repartidores", fix), QStringLiteral("ok"));
        QJsonObject fixAjeno = fix;
        fixAjeno["repartidor_id"] = pepe.usuarioId;
        QCOMPARE(insertar("ubicaciones_repartidores", fixAjeno), QStringLiteral("refused"));
        QJsonObject fixOtraEmpresa = fix;
        fixOtraEmpresa["tenant_id"] = other.id;
        QCOMPARE(insertar("ubicaciones_repartidores", fixOtraEmpresa), QStringLiteral("refused"));

        // Staff still read every notice of the company and every fix.
        const auto admin = backend.createUser(company, Rol::Administrador);
        // Signing in again switches the shared client from Ana to the administrator, so the counts
        // below are what staff can see.
        QVERIFY(signInClient(admin.email, admin.password));
        // The three are the two notices stored during setup, one for Ana and one for Pepe, plus
        // the one Ana inserted herself. The two refused inserts left nothing, and Pepe's collector
        // notice is in another table.
        QCOMPARE(leer("notificaciones_repartidores", "tenant_id", company.id), 3);
        // Only Ana's accepted fix is there; a refused one stored under this company would raise
        // the count to 2.
        QCOMPARE(leer("ubicaciones_repartidores", "tenant_id", company.id), 1);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the .moc include that follows is needed
// to bring in its generated meta-object code; without it the program does not link.
QUENZAR_TEST_MAIN(TestReglasRepartidor)
#include "tst_reglas_repartidor.moc"
