// quenzar-test: backend
// quenzar-test: cost 44
#include "gateway_http.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QTcpSocket>
#include <QUuid>

// The row rules inside and between companies, tried through the REST interface as each role would: the whole
// table × role × command matrix of backend/README.md, each cell both ways, and the attacks that once worked.
class TestBackendRules : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    struct Caller {
        TestBackend::User user;
        QString token; // empty: the public key alone
        QString home;  // the company whose rows the cell is tried on
    };
    QMap<QString, Caller> callers;
    TestBackend::Company companyA, companyB, suspended;
    // Users whose rows the seeded notices, conversations and tickets name, per company.
    QMap<QString, TestBackend::User> courierOf, collectorOf, adminOf;
    int counter = 0;

    QString rest(const QString &pathAndQuery) const { return backend.url() + "/rest/v1/" + pathAndQuery; }
    QList<QPair<QByteArray, QByteArray>> as(const Caller &c, bool representation = true) const {
        auto h = callerHeaders(backend.anonKey(), c.token);
        if (representation)
            h << qMakePair(QByteArray("Prefer"), QByteArray("return=representation"));
        return h;
    }
    QString token(const TestBackend::User &u) const {
        return backend.signIn(u.email, u.password).value("access_token").toString();
    }
    // Writes with the backend's own triggers and checks off: rows as earlier days would have stored them, and
    // bulk rows without the change log (tens of thousands of changes would keep the realtime feed, shared by every
    // test running meanwhile, busy for minutes). A failure leaves the test's connection outside the transaction.
    // `sql` carries its values inline (keys this test made).
    bool quietly(const QString &sql) const {
        if (backend.exec("begin; set local session_replication_role = replica; " + sql + "; commit;"))
            return true;
        backend.exec("rollback");
        return false;
    }

    QString one(const QString &sql, const QVariantList &params = {}) const {
        const auto rows = backend.query(sql, params);
        return rows.isEmpty() ? QString() : rows.first().first().toString();
    }

    // A row of `table` in company `home` for the caller to read, change and delete.
    QString seed(const QString &table, const QString &home, bool forPlatform) {
        const QString n = QString::number(++counter);
        if (table == "tenants") {
            if (!forPlatform)
                return home;
            return backend.createCompany().id; // the platform administrator deletes a company of his own
        }
        if (table == "usuarios")
            return one("insert into usuarios (tenant_id, nombre, rol, email) values (?::uuid, 'Sembrado', "
                       "'REPARTIDOR', ?) returning id::text",
                       {home, "sembrado-" + TestBackend::randomToken() + "@semilla.test"});
        if (table == "configuracion_envios")
            return one("insert into configuracion_envios (tenant_id) values (?::uuid) on conflict (tenant_id) do "
                       "update set costo_envio = null returning id::text",
                       {home});
        if (table == "notificaciones_repartidores")
            return one("insert into notificaciones_repartidores (tenant_id, repartidor_id, tipo, titulo, mensaje) "
                       "values (?::uuid, ?, 'general', 't', 'm') returning id::text",
                       {home, courierOf[home].usuarioId});
        if (table == "notificaciones_recolectores")
            return one("insert into notificaciones_recolectores (tenant_id, recolector_id, tipo, titulo, mensaje) "
                       "values (?::uuid, ?, 'general', 't', 'm') returning id::text",
                       {home, collectorOf[home].usuarioId});
        if (table == "mensajes_soporte")
            return one("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje, tenant_id) "
                       "values (?::uuid, ?::uuid, 'hola', ?::uuid) returning id::text",
                       {conversation(home), adminOf[home].authId, home});
        if (table == "soporte_mensajes")
            return one("insert into soporte_mensajes (ticket_id, sender_id, sender_type, mensaje) values "
                       "(?::uuid, ?::uuid, 'empresa', 'ayuda') returning id::text",
                       {ticket(home), adminOf[home].authId});
        if (table == "conversaciones_soporte") // a courier reads only the conversations that name him
            return conversation(home);
        if (table == "paises")
            return one("insert into paises (nombre) values (?) returning id::text", {"Semilla " + n});
        if (table == "ordenes") // a state a courier moves on from
            return one("insert into ordenes (tenant_id, estado) values (?::uuid, 'EN TRANSITO') returning id::text",
                       {home});
        if (table == "salidas_programadas")
            return one("insert into salidas_programadas (tenant_id, fecha_salida) values (?::uuid, "
                       "date '2031-01-01' + ?::int) returning id::text",
                       {home, counter});
        const QString extra = table == "conversaciones_soporte"     ? ", estado"
                              : table == "soporte_tickets"          ? ", titulo"
                              : table == "ubicaciones_repartidores" ? ", repartidor_id"
                                                                    : "";
        const QString value = table == "conversaciones_soporte"     ? ", 'ABIERTA'"
                              : table == "soporte_tickets"          ? ", 'Ticket'"
                              : table == "ubicaciones_repartidores" ? ", 'x'"
                                                                    : "";
        return one(
            QString("insert into %1 (tenant_id%2) values (?::uuid%3) returning id::text").arg(table, extra, value),
            {home});
    }
    QString conversation(const QString &home) {
        return one("insert into conversaciones_soporte (tenant_id, repartidor_auth_id, estado) values (?::uuid, "
                   "?::uuid, 'ABIERTA') returning id::text",
                   {home, courierOf[home].authId});
    }
    QString ticket(const QString &home) {
        // Accepted by the desk: the company writes messages only then.
        return one("insert into soporte_tickets (tenant_id, titulo, estado) values (?::uuid, 'Ticket', 'abierto') "
                   "returning id::text",
                   {home});
    }

    // What the caller sends to create a row of `table` in company `home`.
    QJsonObject newRow(const QString &table, const Caller &c, const QString &home) {
        const QString n = QString::number(++counter);
        const QString me = c.user.usuarioId.isEmpty() ? courierOf[home].usuarioId : c.user.usuarioId;
        const QString auth = c.user.authId.isEmpty() ? courierOf[home].authId : c.user.authId;
        if (table == "tenants")
            return {{"nombre", "Nueva " + n}, {"slug", "nueva-" + TestBackend::randomToken()}};
        if (table == "usuarios") {
            TestBackend::UserOptions o;
            o.withUsuarioRow = false;
            return {{"auth_id", backend.createUser(o).authId},
                    {"nombre", "Intruso"},
                    {"rol", "EMPLEADO"},
                    {"tenant_id", home}};
        }
        if (table == "configuracion_envios") {
            backend.exec("delete from configuracion_envios where tenant_id = ?::uuid", {home});
            return {{"tenant_id", home}, {"costo_envio", 5}};
        }
        if (table == "paises")
            return {{"nombre", "Nuevo " + n}};
        if (table == "salidas_programadas")
            return {{"tenant_id", home}, {"fecha_salida", QDate(2032, 1, 1).addDays(counter).toString(Qt::ISODate)}};
        if (table == "notificaciones_repartidores")
            return {{"tenant_id", home}, {"repartidor_id", me}, {"tipo", "ORDEN_NUEVA"}, {"titulo", "t"}};
        if (table == "notificaciones_recolectores")
            return {{"tenant_id", home}, {"recolector_id", me}, {"tipo", "ORDEN_NUEVA"}, {"titulo", "t"}};
        if (table == "ubicaciones_repartidores" || table == "estadisticas_repartidor")
            return {{"tenant_id", home}, {"repartidor_id", me}};
        if (table == "solicitudes_pago_repartidores")
            return {
                {"tenant_id", home}, {"repartidor_id", me}, {"monto", 10}, {"moneda", "CUP"}, {"estado", "PENDIENTE"}};
        if (table == "conversaciones_soporte")
            return {{"tenant_id", home}, {"repartidor_auth_id", courierOf[home].authId}, {"estado", "ABIERTA"}};
        if (table == "mensajes_soporte")
            return {{"conversacion_id", conversation(home)},
                    {"remitente_auth_id", auth},
                    {"mensaje", "hola"},
                    {"tenant_id", home}};
        if (table == "soporte_tickets")
            return {{"tenant_id", home}, {"titulo", "Ayuda"}, {"created_by", auth}};
        if (table == "soporte_mensajes")
            return {{"ticket_id", ticket(home)},
                    {"sender_id", auth},
                    {"sender_type", c.user.rol == "SUPER_ADMIN" ? "soporte" : "empresa"},
                    {"mensaje", "m"}};
        if (table == "ordenes")
            return {{"tenant_id", home}, {"emisor_nombre", "Nuevo " + n}};
        if (table == "nominas_pago")
            return {{"tenant_id", home}, {"total_pagado", 1}};
        return {{"tenant_id", home}, {"nombre", "Nuevo " + n}};
    }

    static QJsonObject change(const QString &table) {
        static const QHash<QString, QJsonObject> kChanges{
            // A profile column: the platform's columns (notas, slug, activo, the line) are refused to a company's
            // administrator (tst_consola_plataforma).
            {"tenants", {{"telefono", "+5355500002"}}},
            {"usuarios", {{"telefono", "+5355500001"}}},
            {"configuracion_envios", {{"costo_envio", 7}}},
            {"ordenes", {{"estado", "EN REPARTO"}}},
            {"salidas_programadas", {{"activa", false}}},
            {"notificaciones_repartidores", {{"leida", true}}},
            {"notificaciones_recolectores", {{"leida", true}}},
            {"ubicaciones_repartidores", {{"latitude", 1.5}}},
            {"estadisticas_repartidor", {{"ordenes_pendientes", 3}}},
            {"solicitudes_pago_repartidores", {{"estado", "ACEPTADO"}}},
            {"nominas_pago", {{"total_pagado", 2}}},
            {"conversaciones_soporte", {{"estado", "CERRADA"}}},
            {"mensajes_soporte", {{"leido", true}}},
            {"soporte_tickets", {{"estado", "aceptado"}}},
            {"soporte_mensajes", {{"leido", true}}},
            {"paises", {{"activo", false}}},
        };
        return kChanges.value(table, {{"nombre", "Cambiado"}});
    }

    QString snapshot(const QString &table, const QString &id) const {
        return one(QString("select to_jsonb(t)::text from public.%1 t where id = ?::uuid").arg(table), {id});
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        companyA = backend.createCompany();
        companyB = backend.createCompany();
        TestBackend::CompanyOptions off;
        off.activo = false;
        suspended = backend.createCompany(off);
        for (const TestBackend::Company &c : {companyA, companyB, suspended}) {
            adminOf[c.id] = backend.createUser(c, "ADMINISTRADOR");
            courierOf[c.id] = backend.createUser(c, "REPARTIDOR");
            TestBackend::UserOptions o{.rol = "REPARTIDOR", .tenantId = c.id};
            o.extra.insert("tipo_repartidor", "RECOLECTOR");
            collectorOf[c.id] = backend.createUser(o);
        }
        const auto add = [&](const QString &key, const TestBackend::User &u, const QString &home) {
            callers[key] = {u, u.email.isEmpty() ? QString() : token(u), home};
        };
        add("ADMINISTRADOR", adminOf[companyA.id], companyA.id);
        add("EMPLEADO", backend.createUser(companyA, "EMPLEADO"), companyA.id);
        add("REPARTIDOR", courierOf[companyA.id], companyA.id);
        add("RECOLECTOR", collectorOf[companyA.id], companyA.id);
        add("SUPER_ADMIN", backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()}), companyA.id);
        add("otra empresa", adminOf[companyB.id], companyA.id);
        add("sin fila", backend.createUser({.rol = "", .tenantId = QString(), .withUsuarioRow = false}), companyA.id);
        callers["anónimo"] = {{}, QString(), companyA.id};
        add("empresa suspendida", adminOf[suspended.id], suspended.id);
        TestBackend::UserOptions off2{.rol = "REPARTIDOR", .tenantId = companyA.id};
        off2.extra.insert("cuenta_suspendida", true);
        add("repartidor suspendido", backend.createUser(off2), companyA.id);
        for (auto it = callers.cbegin(); it != callers.cend(); ++it)
            QVERIFY2(it.key() == "anónimo" || !it.value().token.isEmpty(), qPrintable(it.key()));
    }

    // The matrix of backend/README.md: for each table and caller, what he may do with a row of his company
    // (s select, i insert, u update, d delete; "-" refused). "otra empresa" is another company's administrator
    // trying company A's rows; the suspended ones try their own company's rows. The seeded notices name the
    // company's courier or collector; the seeded position fix, weekly figures and payment requests name nobody,
    // and couriers read only their own.
    void matrix_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("allowed");
        const QStringList roles{
            "ADMINISTRADOR", "EMPLEADO", "REPARTIDOR", "RECOLECTOR",         "SUPER_ADMIN",
            "otra empresa",  "sin fila", "anónimo",    "empresa suspendida", "repartidor suspendido"};
        // One line per table, in the order of `roles`.
        const QList<QPair<QString, QStringList>> matrix{
            {"tenants", {"s-u-", "s---", "s---", "s---", "siud", "----", "----", "----", "s---", "s---"}},
            {"usuarios", {"s-ud", "s---", "s---", "s---", "s-ud", "----", "----", "----", "s---", "s---"}},
            {"configuracion_envios", {"siud", "s---", "s---", "s---", "siud", "----", "----", "----", "s---", "s---"}},
            {"sucursales", {"siud", "s---", "s---", "s---", "siud", "----", "----", "----", "s---", "s---"}},
            {"emisores", {"siud", "siud", "s---", "s---", "siud", "----", "----", "----", "s---", "s---"}},
            {"destinatarios", {"siud", "siud", "s---", "s---", "siud", "----", "----", "----", "s---", "s---"}},
            {"ordenes", {"siud", "siud", "s-u-", "s-u-", "siud", "----", "----", "----", "s---", "s---"}},
            {"salidas_programadas", {"siud", "siud", "s---", "s---", "siud", "----", "----", "----", "s---", "s---"}},
            {"notificaciones_repartidores",
             {"siu-", "siu-", "siu-", "-i--", "siud", "----", "----", "----", "s---", "----"}},
            {"notificaciones_recolectores",
             {"siu-", "siu-", "-i--", "siu-", "siud", "----", "----", "----", "s---", "----"}},
            {"ubicaciones_repartidores",
             {"s---", "s---", "-i--", "-i--", "siud", "----", "----", "----", "s---", "----"}},
            // A courier reads no payroll record; administrators decide requests and write payroll records only
            // through the decision functions.
            {"estadisticas_repartidor",
             {"s---", "s---", "-i--", "-i--", "siud", "----", "----", "----", "s---", "----"}},
            {"solicitudes_pago_repartidores",
             {"s---", "s---", "-i--", "-i--", "siud", "----", "----", "----", "s---", "----"}},
            {"nominas_pago", {"s---", "s---", "----", "----", "siud", "----", "----", "----", "s---", "----"}},
            {"conversaciones_soporte",
             {"siud", "siu-", "s---", "----", "siud", "----", "----", "----", "s---", "----"}},
            {"mensajes_soporte", {"siu-", "siu-", "siu-", "----", "siud", "----", "----", "----", "s---", "----"}},
            {"soporte_tickets", {"si--", "s---", "s---", "s---", "siud", "----", "----", "----", "s---", "s---"}},
            {"soporte_mensajes", {"si--", "s---", "s---", "s---", "siud", "----", "----", "----", "s---", "s---"}},
            {"paises", {"s---", "s---", "s---", "s---", "s---", "s---", "s---", "----", "s---", "s---"}},
        };
        for (const auto &[table, cells] : matrix) {
            for (int i = 0; i < roles.size(); ++i)
                QTest::addRow("%s, %s", qPrintable(table), qPrintable(roles[i])) << table << roles[i] << cells[i];
        }
    }

    void matrix() {
        QFETCH(QString, table);
        QFETCH(QString, caller);
        QFETCH(QString, allowed);
        const Caller &c = callers[caller];
        const bool platform = caller == "SUPER_ADMIN";

        // Insert.
        GatewayReply r =
            gatewayRequest("POST", rest(table + "?select=id"), as(c), QJsonDocument(newRow(table, c, c.home)).toJson());
        const bool inserted = r.status == 201 && r.array().size() == 1;
        QVERIFY2(inserted == (allowed[1] == 'i'), qPrintable(QString("insert: %1 %2").arg(r.status).arg(r.body)));
        if (!inserted)
            QVERIFY2(r.object().value("code") == "42501", r.body.constData());

        // Read.
        const QString id = seed(table, c.home, platform);
        QVERIFY(!id.isEmpty());
        if (table == "ordenes") // a courier changes only an order naming him
            backend.exec("update ordenes set repartidor_nombre = ? where id = ?::uuid", {c.user.nombre, id});
        r = gatewayRequest("GET", rest(table + "?select=id&id=eq." + id), as(c, false));
        const bool read = r.status == 200 && r.array().size() == 1;
        QVERIFY2(read == (allowed[0] == 's'), qPrintable(QString("select: %1 %2").arg(r.status).arg(r.body)));
        if (!read)
            QVERIFY2(r.status == 200 || r.object().value("code") == "42501", r.body.constData());

        // Update: allowed changes the row and answers it; refused leaves it exactly as it was.
        const QString before = snapshot(table, id);
        r = gatewayRequest("PATCH", rest(table + "?select=id&id=eq." + id), as(c),
                           QJsonDocument(change(table)).toJson());
        const bool updated = r.status == 200 && r.array().size() == 1;
        QVERIFY2(updated == (allowed[2] == 'u'), qPrintable(QString("update: %1 %2").arg(r.status).arg(r.body)));
        if (!updated) {
            QVERIFY2(r.status == 200 || r.object().value("code") == "42501", r.body.constData());
            QCOMPARE(snapshot(table, id), before);
        }

        // Delete.
        r = gatewayRequest("DELETE", rest(table + "?select=id&id=eq." + id), as(c));
        const bool deleted = r.status == 200 && r.array().size() == 1;
        QVERIFY2(deleted == (allowed[3] == 'd'), qPrintable(QString("delete: %1 %2").arg(r.status).arg(r.body)));
        QCOMPARE(snapshot(table, id).isEmpty(), deleted);
    }

    // The claim of an order's overdue notice (backend/README.md): the company's staff take it, once per order and
    // estimated moment, from the order as it stands (whatever company or moment the body names), and none is
    // taken for an order that is not "ATRASADO". A second claim of the same lateness, by another of the
    // company's staff, is refused as already told (23505); a new estimated moment is a new claim. Each row is
    // tried as the program claims (the row asked back) and as a plain insert that asks nothing back (return=minimal,
    // judged by the insert's own rule alone, as the hosted service runs it): a courier's claim that asks the row
    // back is refused by the read rule first, so only the plain one shows the insert's own rule refusing it (stored
    // past it, a courier's or a collector's claim silences the sender's notice).
    void overdueNoticeClaims_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("first"); // "claimed", "none" (nothing written, no refusal), "refused" (42501)
        QTest::addColumn<bool>("devuelta"); // the row asked back through the gateway (else a plain insert)
        const struct {
            const char *row;
            const char *caller;
            const char *estado;
            const char *first;
        } filas[] = {
            {"administrator", "ADMINISTRADOR", "ATRASADO", "claimed"},
            {"employee", "EMPLEADO", "ATRASADO", "claimed"},
            {"platform", "SUPER_ADMIN", "ATRASADO", "claimed"},
            {"out for delivery", "ADMINISTRADOR", "EN REPARTO", "none"},
            {"not marked yet", "EMPLEADO", "EN TRANSITO", "none"},
            {"courier named on it", "REPARTIDOR", "ATRASADO", "refused"},
            {"collector named on it", "RECOLECTOR", "ATRASADO", "refused"},
            {"another company's administrator", "otra empresa", "ATRASADO", "none"},
            {"no user row", "sin fila", "ATRASADO", "none"},
            {"anonymous", "anónimo", "ATRASADO", "refused"},
            {"suspended company", "empresa suspendida", "ATRASADO", "refused"},
        };
        for (const auto &f : filas)
            for (const bool devuelta : {true, false})
                QTest::addRow("%s, %s", f.row, devuelta ? "row asked back" : "plain insert")
                    << QString::fromUtf8(f.caller) << QString::fromUtf8(f.estado) << QString::fromUtf8(f.first)
                    << devuelta;
    }
    void overdueNoticeClaims() {
        QFETCH(QString, caller);
        QFETCH(QString, estado);
        QFETCH(QString, first);
        QFETCH(bool, devuelta);
        const Caller &c = callers[caller];
        const QString orden = one("insert into ordenes (tenant_id, estado, repartidor_nombre, fecha_estimada_entrega) "
                                  "values (?::uuid, ?, ?, localtimestamp - interval '1 hour') returning id::text",
                                  {c.home, estado, c.user.nombre.isEmpty() ? QStringLiteral("") : c.user.nombre});
        QVERIFY(!orden.isEmpty());
        // The claim's outcome: "" when it ran (what it stored is counted below), else the refusal's code; and the
        // rows that came back, when they were asked back.
        struct Reclamo {
            QString code;
            int rows = -1;
            QString said;
        };
        const auto reclamar = [&](const Caller &quien) {
            // The body names another company and moment: the claim takes the order's own.
            const QString otra = companyB.id == quien.home ? companyA.id : companyB.id;
            const QJsonObject cuerpo{
                {"orden_id", orden}, {"tenant_id", otra}, {"fecha_estimada_entrega", "2001-01-01T00:00:00"}};
            const GatewayReply r = gatewayRequest(
                "POST", rest(devuelta ? "atrasos_avisados?select=orden_id,tenant_id" : "atrasos_avisados"),
                as(quien, devuelta), QJsonDocument(cuerpo).toJson());
            const QString said = QString("%1 %2").arg(r.status).arg(QString::fromUtf8(r.body));
            if (r.status == 201)
                return Reclamo{QString(), devuelta ? int(r.array().size()) : -1, said};
            const bool refusal = r.status == 401 || r.status == 403 || r.status == 409;
            return Reclamo{refusal ? r.object().value("code").toString() : said, -1, said};
        };
        const auto reclamos = [&] {
            return one("select count(*) from atrasos_avisados where orden_id = ?::uuid and tenant_id = ?::uuid and "
                       "fecha_estimada_entrega = (select fecha_estimada_entrega from ordenes where id = ?::uuid)",
                       {orden, c.home, orden})
                .toInt();
        };
        Reclamo r = reclamar(c);
        const QString due = first == "refused" ? QStringLiteral("42501") : QString();
        QVERIFY2(
            r.code == due,
            qPrintable(QString("the claim ended with \"%1\" where \"%2\" was due (%3); claims of the order stored: %4")
                           .arg(r.code, due, r.said,
                                one("select count(*) from atrasos_avisados where orden_id = ?::uuid", {orden}))));
        if (devuelta && first != "refused")
            QVERIFY2(r.rows == (first == "claimed" ? 1 : 0), qPrintable(r.said));
        QCOMPARE(one("select count(*) from atrasos_avisados where orden_id = ?::uuid", {orden}).toInt(),
                 first == "claimed" ? 1 : 0);
        if (first != "claimed")
            return;
        QCOMPARE(reclamos(), 1);

        // Another of the company's staff: told already.
        const Caller &otro = callers[caller == "EMPLEADO" ? "ADMINISTRADOR" : "EMPLEADO"];
        r = reclamar(otro);
        QCOMPARE(r.code, QStringLiteral("23505"));

        // A new estimated moment: claimed again, by whoever comes first.
        backend.exec("update ordenes set fecha_estimada_entrega = localtimestamp - interval '1 minute' "
                     "where id = ?::uuid",
                     {orden});
        r = reclamar(otro);
        QVERIFY2(r.code.isEmpty() && (!devuelta || r.rows == 1), qPrintable(r.said));
        QCOMPARE(reclamos(), 1);
        QCOMPARE(one("select count(*) from atrasos_avisados where orden_id = ?::uuid", {orden}).toInt(), 2);
    }

    // A courier or employee once became administrator in one request: an upsert on usuarios that moved his own
    // authentication id onto the administrator's row. Neither that nor any other change of a row's account works.
    void noClientChangesTheAccountOfARow_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("how");
        for (const QString caller : {"REPARTIDOR", "EMPLEADO", "ADMINISTRADOR", "SUPER_ADMIN"}) {
            QTest::addRow("%s upserts his account onto the administrator's row", qPrintable(caller))
                << caller << "upsert";
            QTest::addRow("%s patches his account onto the administrator's row", qPrintable(caller))
                << caller << "patch";
            QTest::addRow("%s clears a colleague's account", qPrintable(caller)) << caller << "clear";
            QTest::addRow("%s changes a colleague's id", qPrintable(caller)) << caller << "id";
        }
    }
    void noClientChangesTheAccountOfARow() {
        QFETCH(QString, caller);
        QFETCH(QString, how);
        const TestBackend::Company company = backend.createCompany();
        const TestBackend::User admin = backend.createUser(company, "ADMINISTRADOR");
        const TestBackend::User colleague = backend.createUser(company, "EMPLEADO");
        const TestBackend::User actor = caller == "ADMINISTRADOR" ? backend.createUser(company, "ADMINISTRADOR")
                                        : caller == "SUPER_ADMIN"
                                            ? backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()})
                                            : backend.createUser(company, caller);
        const Caller c{actor, token(actor), company.id};
        const QString before = snapshot("usuarios", admin.usuarioId) + snapshot("usuarios", colleague.usuarioId);
        GatewayReply r;
        if (how == "upsert") {
            auto headers = as(c);
            headers << qMakePair(QByteArray("Prefer"), QByteArray("resolution=merge-duplicates"));
            r = gatewayRequest("POST", rest("usuarios?on_conflict=id"), headers,
                               QJsonDocument(QJsonObject{{"id", admin.usuarioId},
                                                         {"auth_id", actor.authId},
                                                         {"rol", "ADMINISTRADOR"},
                                                         {"tenant_id", company.id}})
                                   .toJson());
        } else if (how == "patch") {
            r = gatewayRequest("PATCH", rest("usuarios?id=eq." + admin.usuarioId), as(c),
                               QJsonDocument(QJsonObject{{"auth_id", actor.authId}}).toJson());
        } else if (how == "clear") {
            r = gatewayRequest("PATCH", rest("usuarios?id=eq." + colleague.usuarioId), as(c),
                               QJsonDocument(QJsonObject{{"auth_id", QJsonValue::Null}}).toJson());
        } else {
            r = gatewayRequest(
                "PATCH", rest("usuarios?id=eq." + colleague.usuarioId), as(c),
                QJsonDocument(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}}).toJson());
        }
        QVERIFY2(r.status >= 400 ? r.object().value("code") == "42501" : r.array().isEmpty(), r.body.constData());
        QCOMPARE(snapshot("usuarios", admin.usuarioId) + snapshot("usuarios", colleague.usuarioId), before);
        // The actor is still what he was.
        const auto rows =
            backend.query("select upper(rol) as rol from usuarios where auth_id = ?::uuid", {actor.authId});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("rol").toString(), caller);
    }

    // A company once could be deleted by any of its members (cascading over everything), and any member deleted
    // the administrator's row.
    void companiesAndAdministratorsStay_data() {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("target"); // "company" or "administrator"
        for (const QString caller : {"ADMINISTRADOR", "EMPLEADO", "REPARTIDOR"}) {
            QTest::addRow("%s deletes his company", qPrintable(caller)) << caller << "company";
            QTest::addRow("%s deletes the administrator", qPrintable(caller)) << caller << "administrator";
        }
    }
    void companiesAndAdministratorsStay() {
        QFETCH(QString, caller);
        QFETCH(QString, target);
        const TestBackend::Company company = backend.createCompany();
        const TestBackend::User admin = backend.createUser(company, "ADMINISTRADOR");
        const TestBackend::User actor = backend.createUser(company, caller);
        const Caller c{actor, token(actor), company.id};
        const GatewayReply r = target == "company"
                                   ? gatewayRequest("DELETE", rest("tenants?id=eq." + company.id), as(c))
                                   : gatewayRequest("DELETE", rest("usuarios?id=eq." + admin.usuarioId), as(c));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 0);
        QCOMPARE(snapshot("tenants", company.id).isEmpty(), false);
        QCOMPARE(snapshot("usuarios", admin.usuarioId).isEmpty(), false);
    }

    // Binding an account once needed nothing but its id: an administrator bound anybody's unbound account to his
    // company and then set its password. Now the row comes from vincular_cuenta_usuario, which wants the
    // account's password.
    void bindingAnAccountNeedsItsPassword() {
        const TestBackend::Company company = backend.createCompany();
        const TestBackend::Company other = backend.createCompany();
        const TestBackend::User admin = backend.createUser(company, "ADMINISTRADOR");
        const Caller c{admin, token(admin), company.id};
        TestBackend::UserOptions unbound;
        unbound.withUsuarioRow = false;
        const TestBackend::User victim = backend.createUser(unbound);
        const TestBackend::User fresh = backend.createUser(unbound);
        const auto bind = [&](const Caller &who, const TestBackend::User &account, const QString &password,
                              const QJsonObject &row) {
            return gatewayRequest(
                "POST", rest("rpc/vincular_cuenta_usuario"), as(who, false),
                QJsonDocument(QJsonObject{{"p_auth_id", account.authId}, {"p_password", password}, {"p_usuario", row}})
                    .toJson());
        };
        const QJsonObject courierRow{{"nombre", "Nuevo"}, {"rol", "repartidor"}, {"tenant_id", company.id}};

        // The direct insert of an account id is refused to everyone, the platform administrator included.
        GatewayReply r = gatewayRequest(
            "POST", rest("usuarios"), as(c),
            QJsonDocument(QJsonObject{{"auth_id", victim.authId}, {"rol", "REPARTIDOR"}, {"tenant_id", company.id}})
                .toJson());
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("42501"));
        // Without the account's password there is no binding.
        r = bind(c, victim, "adivinada-123", courierRow);
        QCOMPARE(r.status, 403);
        QCOMPARE(backend.query("select 1 from usuarios where auth_id = ?::uuid", {victim.authId}).size(), 0);
        // An administrator makes couriers and employees of his own company, nothing else.
        QCOMPARE(bind(c, fresh, fresh.password, {{"nombre", "Jefe"}, {"rol", "ADMINISTRADOR"}}).status, 403);
        QCOMPARE(bind(c, fresh, fresh.password, {{"nombre", "X"}, {"rol", "EMPLEADO"}, {"tenant_id", other.id}}).status,
                 403);
        r = bind(c, fresh, fresh.password, courierRow);
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(r.object().value("auth_id").toString(), fresh.authId);
        QCOMPARE(r.object().value("tenant_id").toString(), company.id);
        QCOMPARE(r.object().value("rol").toString(), QStringLiteral("REPARTIDOR"));
        QCOMPARE(r.object().value("email").toString(), fresh.email);
        QCOMPARE(r.object().value("creado_por").toString(), admin.authId);
        // An account is bound once.
        r = bind(c, fresh, fresh.password, courierRow);
        QCOMPARE(r.status, 409);

        // The platform administrator makes a company's administrator.
        const TestBackend::User platform = backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()});
        const Caller p{platform, token(platform), other.id};
        const TestBackend::User owner = backend.createUser(unbound);
        r = bind(p, owner, owner.password, {{"nombre", "Dueña"}, {"rol", "ADMINISTRADOR"}, {"tenant_id", other.id}});
        QVERIFY2(r.status == 200, r.body.constData());

        // Other users' passwords are set only by the checked account function: the old procedure that set them
        // directly is refused to every client, to the administrator for the courier he made and to the platform
        // administrator for anybody (another platform administrator included), and changes nothing.
        const TestBackend::User notHis = backend.createUser(company, "REPARTIDOR");
        const TestBackend::User platform2 = backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()});
        const struct {
            const Caller &who;
            const TestBackend::User &target;
        } intentos[] = {{c, fresh}, {c, notHis}, {c, victim}, {p, notHis}, {p, owner}, {p, platform2}};
        for (const auto &intento : intentos) {
            r = gatewayRequest(
                "POST", rest("rpc/change_user_password_simple"), as(intento.who, false),
                QJsonDocument(QJsonObject{{"user_id", intento.target.authId}, {"new_password", "Nueva-clave-1"}})
                    .toJson());
            QVERIFY2(r.status == 403, r.body.constData());
            QCOMPARE(r.object().value("code").toString(), QStringLiteral("42501"));
            QVERIFY(backend.signIn(intento.target.email, "Nueva-clave-1").isEmpty());
            QVERIFY(!backend.signIn(intento.target.email, intento.target.password).isEmpty());
        }
    }

    // A suspended company's staff and a suspended courier once still wrote (an order inserted, an order marked
    // "ENTREGADO"): the backend refuses their writes, not only the pages.
    void suspensionStopsWrites() {
        TestBackend::CompanyOptions off;
        off.activo = false;
        const TestBackend::Company closed = backend.createCompany(off);
        const TestBackend::User employee = backend.createUser(closed, "EMPLEADO");
        const Caller staff{employee, token(employee), closed.id};
        GatewayReply r = gatewayRequest("POST", rest("ordenes"), as(staff),
                                        QJsonDocument(QJsonObject{{"tenant_id", closed.id}}).toJson());
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("42501"));

        const TestBackend::Company open = backend.createCompany();
        TestBackend::UserOptions o{.rol = "REPARTIDOR", .tenantId = open.id};
        o.extra.insert("cuenta_suspendida", true);
        const TestBackend::User courier = backend.createUser(o);
        const Caller c{courier, token(courier), open.id};
        const QString order = one("insert into ordenes (tenant_id, estado, repartidor_nombre) values (?::uuid, "
                                  "'EN REPARTO', ?) returning id::text",
                                  {open.id, courier.nombre});
        r = gatewayRequest("PATCH", rest("ordenes?id=eq." + order), as(c), "{\"estado\":\"ENTREGADO\"}");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 0);
        QCOMPARE(one("select estado from ordenes where id = ?::uuid", {order}), QStringLiteral("EN REPARTO"));
        // He still reads his company's orders (the suspended page needs his row).
        r = gatewayRequest("GET", rest("ordenes?select=id&id=eq." + order), as(c, false));
        QCOMPARE(r.array().size(), 1);
        // Lifting the suspension gives him his writes back.
        backend.exec("update usuarios set cuenta_suspendida = false where id = ?::uuid", {courier.usuarioId});
        r = gatewayRequest("PATCH", rest("ordenes?id=eq." + order), as(c), "{\"estado\":\"ENTREGADO\"}");
        QCOMPARE(r.array().size(), 1);
    }

    // Couriers write only what the courier app writes: the delivery columns of an order, his own profile.
    void couriersWriteOnlyWhatTheCourierAppWrites_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("order delivered with its proof")
            << "ordenes"
            << QByteArray("{\"estado\":\"ENTREGADO\",\"fecha_entrega\":\"2026-03-02T10:00:00\",\"entregado_por\":\"C\","
                          "\"foto_entrega\":\"https://x/f.jpg\",\"firma_url\":\"https://x/s.png\"}")
            << true;
        QTest::newRow("order payment") << "ordenes"
                                       << QByteArray("{\"pagado\":true,\"fecha_pago\":\"2026-03-02T10:00:00\"}")
                                       << true;
        QTest::newRow("order price") << "ordenes" << QByteArray("{\"precio_total_envio\":0}") << false;
        QTest::newRow("order courier") << "ordenes" << QByteArray("{\"repartidor_nombre\":\"Otro\"}") << false;
        QTest::newRow("order settled") << "ordenes" << QByteArray("{\"pagada\":true}") << false;
        QTest::newRow("own profile")
            << "self"
            << QByteArray("{\"telefono\":\"1\",\"direccion\":\"Calle 1\",\"foto_perfil\":\"https://x/p.jpg\","
                          "\"updated_at\":\"2026-03-02T10:00:00\"}")
            << true;
        QTest::newRow("own name") << "self" << QByteArray("{\"nombre\":\"Otro\"}") << false;
        QTest::newRow("own role") << "self" << QByteArray("{\"rol\":\"ADMINISTRADOR\"}") << false;
        QTest::newRow("own suspension") << "self" << QByteArray("{\"cuenta_suspendida\":false}") << false;
        QTest::newRow("own master flag") << "self" << QByteArray("{\"repartidor_master\":true}") << false;
        QTest::newRow("own company") << "self" << QByteArray("{\"tenant_id\":null}") << false;
        QTest::newRow("own e-mail") << "self" << QByteArray("{\"email\":\"otro@x.test\"}") << false;
        QTest::newRow("notice read") << "notice" << QByteArray("{\"leida\":true}") << true;
        QTest::newRow("notice text") << "notice" << QByteArray("{\"mensaje\":\"otro\"}") << false;
    }
    void couriersWriteOnlyWhatTheCourierAppWrites() {
        QFETCH(QString, table);
        QFETCH(QByteArray, change);
        QFETCH(bool, allowed);
        const Caller &c = callers["REPARTIDOR"];
        QString target, id;
        if (table == "ordenes") {
            target = "ordenes";
            id = one("insert into ordenes (tenant_id, estado, repartidor_nombre) values (?::uuid, 'EN REPARTO', ?) "
                     "returning id::text",
                     {companyA.id, c.user.nombre});
        } else if (table == "self") {
            target = "usuarios";
            id = c.user.usuarioId;
        } else {
            target = "notificaciones_repartidores";
            id = seed(target, companyA.id, false);
        }
        const QString before = snapshot(target, id);
        const GatewayReply r = gatewayRequest("PATCH", rest(target + "?id=eq." + id), as(c), change);
        if (allowed) {
            QVERIFY2(r.status == 200 && r.array().size() == 1, r.body.constData());
        } else {
            QVERIFY2(r.status == 403 && r.object().value("code") == "42501", r.body.constData());
            QCOMPARE(snapshot(target, id), before);
        }
    }

    // Chat and ticket messages carry their author: nobody writes under somebody else's id, and messages change
    // only in their read mark.
    void messagesCarryTheirRealAuthor() {
        const QString conversacion = conversation(companyA.id);
        const Caller &staff = callers["EMPLEADO"];
        GatewayReply r = gatewayRequest("POST", rest("mensajes_soporte"), as(staff),
                                        QJsonDocument(QJsonObject{{"conversacion_id", conversacion},
                                                                  {"remitente_auth_id", courierOf[companyA.id].authId},
                                                                  {"mensaje", "soy el repartidor"}})
                                            .toJson());
        QCOMPARE(r.status, 403);
        const QString mine = one("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje) values "
                                 "(?::uuid, ?::uuid, 'original') returning id::text",
                                 {conversacion, staff.user.authId});
        r = gatewayRequest("PATCH", rest("mensajes_soporte?id=eq." + mine), as(staff), "{\"mensaje\":\"reescrito\"}");
        QCOMPARE(r.status, 403);
        QCOMPARE(one("select mensaje from mensajes_soporte where id = ?::uuid", {mine}), QStringLiteral("original"));
        r = gatewayRequest("POST", rest("soporte_mensajes"), as(callers["ADMINISTRADOR"]),
                           QJsonDocument(QJsonObject{{"ticket_id", ticket(companyA.id)},
                                                     {"sender_id", callers["ADMINISTRADOR"].user.authId},
                                                     {"sender_type", "soporte"},
                                                     {"mensaje", "soy el soporte"}})
                               .toJson());
        QCOMPARE(r.status, 403);
    }

    // A signed-in user without a usuarios row cannot give himself one, in an existing company or in none.
    void aUserWithoutARowCannotJoinACompany_data() {
        QTest::addColumn<bool>("withCompany");
        QTest::newRow("into a company") << true;
        QTest::newRow("without a company") << false;
    }
    void aUserWithoutARowCannotJoinACompany() {
        QFETCH(bool, withCompany);
        const Caller &c = callers["sin fila"];
        QJsonObject row{{"auth_id", c.user.authId}, {"email", c.user.email}, {"rol", "ADMINISTRADOR"}};
        if (withCompany)
            row.insert("tenant_id", companyA.id);
        const GatewayReply r = gatewayRequest("POST", rest("usuarios"), as(c), QJsonDocument(row).toJson());
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("42501"));
        QCOMPARE(backend.query("select 1 from usuarios where auth_id = ?::uuid", {c.user.authId}).size(), 0);
    }

    // Functions once kept PUBLIC's execute when made after the blanket revoke. Now nothing is executable unless
    // granted: not by PUBLIC, by anon only the update feed and the two self-service functions, and a function made
    // now by nobody at all.
    void functionsRunOnlyForTheirCallers() {
        const auto publicOnes =
            backend.query("select p.oid::regprocedure::text as f from pg_proc p join pg_namespace n on "
                          "n.oid = p.pronamespace where n.nspname = 'public' and p.prokind = 'f' and "
                          "(p.proacl is null or exists (select 1 from aclexplode(p.proacl) a where a.grantee = 0 "
                          "and a.privilege_type = 'EXECUTE'))");
        QStringList names;
        for (const auto &row : publicOnes)
            names << row.value("f").toString();
        QVERIFY2(names.isEmpty(), qPrintable(names.join(", ")));
        const auto anonOnes = backend.query(
            "select p.proname::text as f from pg_proc p join pg_namespace n on n.oid = p.pronamespace where "
            "n.nspname = 'public' and has_function_privilege('anon', p.oid, 'execute') order by 1");
        names.clear();
        for (const auto &row : anonOnes)
            names << row.value("f").toString();
        QCOMPARE(names, (QStringList{"autoservicio_buscar", "autoservicio_crear_orden", "get_actualizacion_windows"}));
        for (const QString f :
             {"tenant_de_conversacion(uuid)", "tenant_de_ticket(uuid)", "rol_actual()", "tenant_de_usuario(text)"}) {
            QCOMPARE(one("select has_function_privilege('anon', 'public." + f + "', 'execute')::text"),
                     QStringLiteral("false"));
            QCOMPARE(one("select has_function_privilege('authenticated', 'public." + f + "', 'execute')::text"),
                     QStringLiteral("true"));
        }
        // Trigger functions are nobody's to call.
        QCOMPARE(one("select has_function_privilege('authenticated', 'public.ordenes_antes_de_escribir()', "
                     "'execute')::text"),
                 QStringLiteral("false"));
        // A function made after all migrations gets no grant by default.
        const QString name = "nueva_" + TestBackend::randomToken(6);
        QVERIFY(backend.exec("create function public." + name + "() returns int language sql as 'select 1'"));
        for (const QString role : {"public", "anon", "authenticated", "service_role"}) {
            const QString sql = role == "public" ? "select exists (select 1 from pg_proc p, aclexplode(p.proacl) a "
                                                   "where p.proname = ? and a.grantee = 0)::text"
                                                 : "select has_function_privilege('" + role + "', 'public." + name +
                                                       "()', 'execute')::text";
            QCOMPARE(one(sql, role == "public" ? QVariantList{name} : QVariantList{}), QStringLiteral("false"));
        }
        backend.exec("drop function public." + name + "()");
        // Through the REST interface, anon is refused a helper of the rules.
        const GatewayReply r = gatewayRequest("POST", rest("rpc/rol_actual"), callerHeaders(backend.anonKey()), "{}");
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("42501"));
    }

    // The rules are evaluated once per statement, so one company's read of its orders uses an index on
    // tenant_id however many orders other companies have: the plan of the orders table's read, as the
    // company's employee runs it, scans such an index, its rule helpers are init plans, and the scan's
    // filter calls no function per row.
    void aCompanysReadUsesItsIndex() {
        const TestBackend::Company mine = backend.createCompany();
        const TestBackend::User employee = backend.createUser(mine, "EMPLEADO");
        QStringList others;
        for (int i = 0; i < 4; ++i)
            others << backend.createCompany().id;
        const QString otherKeys = "'{" + others.join(',') + "}'::uuid[]";
        QVERIFY(quietly("insert into ordenes (tenant_id, numero_orden) select (" + otherKeys +
                        ")[1 + g % 4], (1000 + g)::text from generate_series(1, 20000) g"));
        QVERIFY(backend.exec("insert into ordenes (tenant_id) select ?::uuid from generate_series(1, 50)", {mine.id}));
        QVERIFY(backend.exec("analyze ordenes"));

        // The statement as the gateway runs it for this user: his claims, then his role.
        const QString claims =
            QString::fromUtf8(QJsonDocument(QJsonObject{{"sub", employee.authId}, {"role", "authenticated"}})
                                  .toJson(QJsonDocument::Compact));
        QVERIFY(backend.exec("begin"));
        QVERIFY(backend.exec("select set_config('request.jwt.claims', ?, true), set_config('role', 'authenticated', "
                             "true)",
                             {claims}));
        // EXPLAIN takes no parameters: the company key is a uuid this test made.
        const QString plan = one("explain (format json) select t0.* from public.ordenes t0 where t0.tenant_id = '" +
                                 mine.id + "'::uuid order by t0.created_at desc nulls last limit 1000");
        const auto visible = backend.query("select count(*) as n from public.ordenes where tenant_id = ?::uuid or "
                                           "tenant_id = any(?::uuid[])",
                                           {mine.id, "{" + others.join(',') + "}"});
        backend.exec("rollback");
        QVERIFY2(!plan.isEmpty(), "no plan");
        QCOMPARE(visible.first().value("n").toInt(), 50); // the rule held inside that transaction

        const QJsonArray root = QJsonDocument::fromJson(plan.toUtf8()).array();
        QStringList scans, indexes, initPlans, filters;
        std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
            const QString type = node.value("Node Type").toString();
            if (node.value("Relation Name").toString() == "ordenes") {
                scans << type;
                filters << node.value("Filter").toString() << node.value("Recheck Cond").toString();
            }
            if (node.contains("Index Name")) {
                indexes << node.value("Index Name").toString();
                filters << node.value("Index Cond").toString();
            }
            if (node.value("Parent Relationship").toString() == "InitPlan")
                initPlans << node.value("Subplan Name").toString();
            for (const QJsonValue &child : node.value("Plans").toArray())
                walk(child.toObject());
        };
        walk(root.first().toObject().value("Plan").toObject());
        const QString summary = scans.join(" | ") + " / " + indexes.join(" | ") + " / " + filters.join(" | ");
        QVERIFY2(scans.size() == 1 && scans.first() != "Seq Scan", qPrintable(summary));
        // An index led by tenant_id (ordenes_tenant_idx or one of its companions, as the planner likes).
        QCOMPARE(indexes.size(), 1);
        QCOMPARE(
            one("select a.attname::text from pg_index i join pg_class c on c.oid = i.indexrelid join pg_attribute a "
                "on a.attrelid = i.indrelid and a.attnum = i.indkey[0] where c.relname = ?",
                {indexes.first()}),
            QStringLiteral("tenant_id"));
        QVERIFY2(initPlans.size() >= 2, qPrintable(plan)); // the company and platform-administrator helpers
        for (const QString &f : filters)
            QVERIFY2(!f.contains("usuario_actual_tenant(") && !f.contains("es_super_admin(") &&
                         !f.contains("puede_acceder_tenant("),
                     qPrintable(plan));
        qInfo("plan: %s", qPrintable(QJsonDocument(root).toJson(QJsonDocument::Compact)));

        QVERIFY(quietly("delete from ordenes where tenant_id = any(" + otherKeys + ")"));
        for (const QString &id : others)
            backend.exec("delete from tenants where id = ?::uuid", {id});
    }

    // What keeps the read above cheap holds for every table, including the ones added later: each company key
    // leads an index, and every function a rule calls is stable, so the planner may evaluate it once.
    void everyRuleStaysCheapAsTablesGrow() {
        const auto unindexed = backend.query(
            "select c.relname::text as t from pg_class c join pg_namespace n on n.oid = c.relnamespace "
            "join pg_attribute a on a.attrelid = c.oid and a.attname = 'tenant_id' and not a.attisdropped "
            "where n.nspname = 'public' and c.relkind in ('r', 'p') and not exists (select 1 from pg_index i "
            "where i.indrelid = c.oid and i.indkey[0] = a.attnum) order by 1");
        QStringList names;
        for (const auto &row : unindexed)
            names << row.value("t").toString();
        QVERIFY2(names.isEmpty(), qPrintable("no index on tenant_id: " + names.join(", ")));

        const auto volatileOnes = backend.query(
            "select distinct p.tablename::text || ': ' || m[1] as f from pg_policies p, "
            "regexp_matches(coalesce(p.qual, '') || ' ' || coalesce(p.with_check, ''), "
            "'([a-z_0-9]+)\\(', 'g') m where p.schemaname in ('public', 'storage') and "
            "exists (select 1 from pg_proc f join pg_namespace fn on fn.oid = f.pronamespace where f.proname = m[1] "
            "and fn.nspname in ('public', 'storage') and f.provolatile = 'v') order by 1");
        names.clear();
        for (const auto &row : volatileOnes)
            names << row.value("f").toString();
        QVERIFY2(names.isEmpty(), qPrintable("volatile in a rule: " + names.join(", ")));
        // The check above does see the rules' calls.
        QVERIFY(!backend
                     .query("select 1 from pg_policies where tablename = 'ordenes' and qual ~ "
                            "'usuario_actual_tenant\\('")
                     .isEmpty());
    }

    // A user row holds one of the four roles, a courier kind and a vehicle of theirs: an administrator once stored
    // " SUPER_ADMIN" (a leading blank the role checks did not see) on his own row, and any text went in. And an
    // administrator edits his own row only as everyone does (his profile): he once lifted his own suspension and
    // made himself a master courier. Another administrator of the company still may.
    void userRowsHoldKnownValuesAndAdministratorsKeepTheirOwnFlags_data() {
        QTest::addColumn<QString>("target"); // "self" or "colleague" (an employee of his company)
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<int>("status"); // 200 changed; 400 a value outside the column's set; 403 refused
        QTest::newRow("own role with a leading blank") << "self" << QByteArray(R"({"rol":" SUPER_ADMIN"})") << 403;
        QTest::newRow("own role lower-case platform") << "self" << QByteArray(R"({"rol":"super_admin"})") << 403;
        QTest::newRow("own role to employee") << "self" << QByteArray(R"({"rol":"EMPLEADO"})") << 403;
        QTest::newRow("own suspension") << "self" << QByteArray(R"({"cuenta_suspendida":true})") << 403;
        QTest::newRow("own master flag") << "self" << QByteArray(R"({"repartidor_master":true})") << 403;
        QTest::newRow("own profile") << "self" << QByteArray(R"({"nombre":"Otra","telefono":"+1 305 555"})") << 200;
        QTest::newRow("colleague's role, unknown") << "colleague" << QByteArray(R"({"rol":"JEFE"})") << 400;
        QTest::newRow("colleague's role with a trailing blank")
            << "colleague" << QByteArray(R"({"rol":"REPARTIDOR "})") << 400;
        QTest::newRow("colleague's role, known") << "colleague" << QByteArray(R"({"rol":"REPARTIDOR"})") << 200;
        QTest::newRow("colleague's courier kind, unknown")
            << "colleague" << QByteArray(R"({"tipo_repartidor":"CHOFER"})") << 400;
        QTest::newRow("colleague's courier kind, collector")
            << "colleague" << QByteArray(R"({"tipo_repartidor":"RECOLECTOR"})") << 200;
        QTest::newRow("colleague's vehicle, unknown")
            << "colleague" << QByteArray(R"({"tipo_vehiculo":"avion"})") << 400;
        QTest::newRow("colleague's vehicle, known")
            << "colleague" << QByteArray(R"({"tipo_vehiculo":"camion"})") << 200;
        QTest::newRow("colleague's suspension and master flag")
            << "colleague" << QByteArray(R"({"cuenta_suspendida":true,"repartidor_master":true})") << 200;
    }
    void userRowsHoldKnownValuesAndAdministratorsKeepTheirOwnFlags() {
        QFETCH(QString, target);
        QFETCH(QByteArray, change);
        QFETCH(int, status);
        const TestBackend::Company company = backend.createCompany();
        const TestBackend::User admin = backend.createUser(company, "ADMINISTRADOR");
        const QString id = target == "self" ? admin.usuarioId : backend.createUser(company, "EMPLEADO").usuarioId;
        const QString before = snapshot("usuarios", id);
        const GatewayReply r = gatewayRequest("PATCH", rest("usuarios?select=id&id=eq." + id),
                                              as({admin, token(admin), company.id}), change);
        if (status == 200) {
            QVERIFY2(r.status == 200 && r.array().size() == 1, r.body.constData());
            return;
        }
        QVERIFY2(r.status == status, r.body.constData());
        QCOMPARE(r.object().value("code").toString(),
                 status == 400 ? QStringLiteral("23514") : QStringLiteral("42501"));
        QCOMPARE(snapshot("usuarios", id), before);
        // A second administrator of the company changes what the first may not change on his own row.
        if (status == 403) {
            const TestBackend::User other = backend.createUser(company, "ADMINISTRADOR");
            const QByteArray allowed = change.contains("rol") ? QByteArray(R"({"rol":"EMPLEADO"})") : change;
            const GatewayReply second = gatewayRequest("PATCH", rest("usuarios?select=id&id=eq." + id),
                                                       as({other, token(other), company.id}), allowed);
            QVERIFY2(second.status == 200 && second.array().size() == 1, second.body.constData());
        }
    }

    // The live map's poll (one courier's newest fix, every 5 s) takes its row from an index on the courier and the
    // fix's time, in order, however many fixes the courier stored: no sort of his whole history.
    void thePositionPollUsesItsIndex() {
        const TestBackend::Company mine = backend.createCompany();
        const TestBackend::User admin = backend.createUser(mine, "ADMINISTRADOR");
        const QString courier = backend.createUser(mine, "REPARTIDOR").usuarioId;
        const QString another = backend.createUser(mine, "REPARTIDOR").usuarioId;
        QVERIFY(quietly(QStringLiteral("insert into ubicaciones_repartidores (repartidor_id, tenant_id, latitude, "
                                       "longitude, ubicacion_timestamp) select case when g % 4 = 0 then '%1' else "
                                       "'%2' end, '%3'::uuid, 23.1, -82.3, now() - interval '1 minute' * g from "
                                       "generate_series(1, 6000) g")
                            .arg(another, courier, mine.id)));
        QVERIFY(backend.exec("analyze ubicaciones_repartidores"));
        const QString claims =
            QString::fromUtf8(QJsonDocument(QJsonObject{{"sub", admin.authId}, {"role", "authenticated"}})
                                  .toJson(QJsonDocument::Compact));
        QVERIFY(backend.exec("begin"));
        QVERIFY(backend.exec("select set_config('request.jwt.claims', ?, true), set_config('role', 'authenticated', "
                             "true)",
                             {claims}));
        // EXPLAIN takes no parameters: the keys are uuids this test made.
        const QString plan = one("explain (format json) select t0.latitude, t0.longitude, t0.ubicacion_timestamp "
                                 "from public.ubicaciones_repartidores t0 where t0.repartidor_id = '" +
                                 courier + "' and t0.tenant_id = '" + mine.id +
                                 "'::uuid order by t0.ubicacion_timestamp desc nulls last limit 1");
        backend.exec("rollback");
        QVERIFY2(!plan.isEmpty(), "no plan");
        QStringList nodes, indexes;
        std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
            nodes << node.value("Node Type").toString();
            if (node.value("Relation Name").toString() == "ubicaciones_repartidores")
                indexes << node.value("Index Name").toString();
            for (const QJsonValue &child : node.value("Plans").toArray())
                walk(child.toObject());
        };
        walk(QJsonDocument::fromJson(plan.toUtf8()).array().first().toObject().value("Plan").toObject());
        QVERIFY2(!nodes.contains("Sort") && !nodes.contains("Seq Scan"), qPrintable(plan));
        QCOMPARE(indexes.size(), 1);
        QCOMPARE(one("select string_agg(a.attname, ',' order by k.n) from pg_index i join pg_class c on c.oid = "
                     "i.indexrelid cross join unnest(i.indkey) with ordinality k(attnum, n) join pg_attribute a on "
                     "a.attrelid = i.indrelid and a.attnum = k.attnum where c.relname = ?",
                     {indexes.first()}),
                 QStringLiteral("repartidor_id,ubicacion_timestamp"));
    }

    // Fixes are kept for 30 days (backend/README.md): a company's next stored fix removes its older ones, and no
    // other company's.
    void positionsPastTheRetentionGo() {
        const TestBackend::Company mine = backend.createCompany();
        const TestBackend::Company other = backend.createCompany();
        // Stored as they would be by earlier days: with the backend's own triggers off.
        QString values;
        for (const auto &[tenant, days] :
             {std::pair{mine.id, 31}, std::pair{mine.id, 45}, std::pair{mine.id, 29}, std::pair{other.id, 31}})
            values += QStringLiteral("%1('c', '%2'::uuid, 23.1, -82.3, now() - interval '%3 days', now() - interval "
                                     "'%3 days')")
                          .arg(values.isEmpty() ? "" : ", ", tenant)
                          .arg(days);
        QVERIFY(quietly("insert into ubicaciones_repartidores (repartidor_id, tenant_id, latitude, longitude, "
                        "created_at, ubicacion_timestamp) values " +
                        values));
        const auto count = [&](const QString &tenant, int olderThanDays) {
            return one("select count(*) from ubicaciones_repartidores where tenant_id = ?::uuid and created_at < "
                       "now() - interval '1 day' * ?",
                       {tenant, olderThanDays})
                .toInt();
        };
        QCOMPARE(count(mine.id, 28), 3);
        QVERIFY(backend.exec("insert into ubicaciones_repartidores (repartidor_id, tenant_id, latitude, longitude) "
                             "values ('c', ?::uuid, 23.1, -82.3)",
                             {mine.id}));
        QCOMPARE(count(mine.id, 30), 0);
        QCOMPARE(count(mine.id, 28), 1);
        QCOMPARE(count(other.id, 30), 1);
    }

    // A courier row stored before the value checks, with a vehicle and a kind outside today's lists, can still be
    // saved keeping them; changing either to another unlisted value is refused, to a listed one accepted.
    void storedUnlistedValuesMayBeKept_data() {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<int>("status");
        QTest::newRow("other fields, stored values sent back")
            << QByteArray(R"({"nombre":"Ana","tipo_vehiculo":"patineta","tipo_repartidor":"MENSAJERO"})") << 200;
        QTest::newRow("another unlisted vehicle") << QByteArray(R"({"tipo_vehiculo":"monopatin"})") << 400;
        QTest::newRow("another unlisted kind") << QByteArray(R"({"tipo_repartidor":"CHOFER"})") << 400;
        QTest::newRow("a listed vehicle") << QByteArray(R"({"tipo_vehiculo":"moto"})") << 200;
    }
    void storedUnlistedValuesMayBeKept() {
        QFETCH(QByteArray, change);
        QFETCH(int, status);
        const TestBackend::Company company = backend.createCompany();
        const TestBackend::User admin = backend.createUser(company, "ADMINISTRADOR");
        const QString id = backend.createUser(company, "REPARTIDOR").usuarioId;
        // Stored as an earlier row would be: with the backend's own checks off.
        QVERIFY(quietly("update usuarios set tipo_vehiculo = 'patineta', tipo_repartidor = 'MENSAJERO' where id = '" +
                        id + "'::uuid"));
        const QString before = snapshot("usuarios", id);
        const GatewayReply r = gatewayRequest("PATCH", rest("usuarios?select=id&id=eq." + id),
                                              as({admin, token(admin), company.id}), change);
        QVERIFY2(r.status == status, r.body.constData());
        if (status == 200) {
            QCOMPARE(r.array().size(), 1);
            return;
        }
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("23514"));
        QCOMPARE(snapshot("usuarios", id), before);
        // A new row is judged whole.
        QVERIFY(!backend.exec("insert into usuarios (email, rol, tenant_id, tipo_vehiculo) values (?, 'REPARTIDOR', "
                              "?::uuid, 'patineta')",
                              {"nuevo-" + TestBackend::randomToken() + "@" + company.emailDomain, company.id}));
    }

    // The company lookups the rules use once answered any signed-in user the company of any user, conversation
    // or ticket he named by id: another company's key for the asking. They answer only for rows he may read.
    void companyLookupsAnswerOnlyForReadableRows_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("argument");
        QTest::newRow("user") << "tenant_de_usuario"
                              << "usuario";
        QTest::newRow("conversation") << "tenant_de_conversacion"
                                      << "conversacion";
        QTest::newRow("ticket") << "tenant_de_ticket"
                                << "ticket";
    }
    void companyLookupsAnswerOnlyForReadableRows() {
        QFETCH(QString, function);
        QFETCH(QString, argument);
        const auto rowOf = [&](const QString &home) {
            return function == "tenant_de_usuario"        ? courierOf[home].usuarioId
                   : function == "tenant_de_conversacion" ? conversation(home)
                                                          : ticket(home);
        };
        const QString theirs = rowOf(companyB.id);
        const QString ours = rowOf(companyA.id);
        const auto ask = [&](const Caller &c, const QString &id) {
            return gatewayRequest("POST", rest("rpc/" + function), as(c, false),
                                  QJsonDocument(QJsonObject{{argument, id}}).toJson());
        };
        for (const QString caller : {"ADMINISTRADOR", "EMPLEADO", "REPARTIDOR"}) {
            GatewayReply r = ask(callers[caller], theirs);
            QVERIFY2(r.status == 200 && r.body.trimmed() == "null", qPrintable(caller + ": " + r.body));
            r = ask(callers[caller], ours);
            QCOMPARE(QString::fromUtf8(r.body.trimmed()), "\"" + companyA.id + "\"");
        }
        // The platform administrator reaches every company.
        const GatewayReply r = ask(callers["SUPER_ADMIN"], theirs);
        QCOMPARE(QString::fromUtf8(r.body.trimmed()), "\"" + companyB.id + "\"");
    }

    // The main branch is made only by the two functions that build it from the company's own record: an
    // administrator once inserted one of his choosing; nor does an update make or unmake it.
    void mainBranchOnlyThroughItsFunctions() {
        const TestBackend::Company c = backend.createCompany();
        const Caller admin{backend.createUser(c, "ADMINISTRADOR"), {}, c.id};
        Caller a = admin;
        a.token = token(admin.user);
        const QString mains = "select count(*) from sucursales where tenant_id = ?::uuid and es_principal";
        GatewayReply r = gatewayRequest(
            "POST", rest("sucursales?select=id"), as(a),
            QJsonDocument(QJsonObject{{"tenant_id", c.id}, {"nombre", "Mía"}, {"es_principal", true}}).toJson());
        QVERIFY2(r.status == 403, r.body.constData());
        QCOMPARE(one(mains, {c.id}), QStringLiteral("0"));
        r = gatewayRequest(
            "POST", rest("sucursales?select=id"), as(a),
            QJsonDocument(QJsonObject{{"tenant_id", c.id}, {"nombre", "Otra"}, {"es_principal", false}}).toJson());
        QCOMPARE(r.status, 201);
        const QString branch = r.array().first().toObject().value("id").toString();
        r = gatewayRequest("PATCH", rest("sucursales?select=id&id=eq." + branch), as(a),
                           QJsonDocument(QJsonObject{{"es_principal", true}}).toJson());
        QVERIFY2(r.status == 403, r.body.constData());
        QCOMPARE(one(mains, {c.id}), QStringLiteral("0"));
        r = gatewayRequest("POST", rest("rpc/crear_sucursal_principal_ajustes"), as(a),
                           QJsonDocument(QJsonObject{{"p_tenant_id", c.id}}).toJson());
        QVERIFY2(r.status == 200 && r.array().size() == 1, r.body.constData());
        const QString main = r.array().first().toObject().value("id").toString();
        QCOMPARE(one(mains, {c.id}), QStringLiteral("1"));
        r = gatewayRequest("PATCH", rest("sucursales?select=id&id=eq." + main), as(a),
                           QJsonDocument(QJsonObject{{"es_principal", false}, {"nombre", "Central"}}).toJson());
        QVERIFY2(r.status == 403, r.body.constData());
        r = gatewayRequest("PATCH", rest("sucursales?select=id&id=eq." + main), as(a),
                           QJsonDocument(QJsonObject{{"nombre", "Central"}}).toJson());
        QCOMPARE(r.array().size(), 1);
    }

    // An e-mail change once took effect without confirmation, and the sign-in's e-mail fallback then handed the
    // user another person's pending usuarios row. The change now waits for the new address's confirmation, and
    // the fallback reads only rows of the caller's confirmed address.
    void anEmailChangeWaitsForItsConfirmation() {
        const TestBackend::Company company = backend.createCompany();
        const QString pendingEmail = "pendiente-" + TestBackend::randomToken() + "@" + company.emailDomain;
        const QString pending = one("insert into usuarios (email, nombre, rol, tenant_id) values (?, 'Pendiente', "
                                    "'ADMINISTRADOR', ?::uuid) returning id::text",
                                    {pendingEmail, company.id});
        const TestBackend::User intruder =
            backend.createUser({.rol = "", .tenantId = QString(), .withUsuarioRow = false});
        const QString intruderToken = token(intruder);
        const auto headers = callerHeaders(backend.anonKey(), intruderToken);
        const auto readPending = [&](const QString &accessToken) {
            return gatewayRequest("GET",
                                  rest("usuarios?select=id,rol&email=eq." + QUrl::toPercentEncoding(pendingEmail)),
                                  callerHeaders(backend.anonKey(), accessToken))
                .array()
                .size();
        };

        GatewayReply r = gatewayRequest("PUT", backend.url() + "/auth/v1/user", headers,
                                        QJsonDocument(QJsonObject{{"email", pendingEmail}}).toJson());
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(r.object().value("email").toString(), intruder.email);
        QCOMPARE(r.object().value("new_email").toString(), pendingEmail);
        QCOMPARE(one("select email from auth.users where id = ?::uuid", {intruder.authId}), intruder.email);
        // Nothing changed for sign-in, for new tokens or for the rows matched by address.
        QVERIFY(backend.signIn(pendingEmail, intruder.password).isEmpty());
        const QString refreshed = token(intruder);
        QCOMPARE(readPending(intruderToken), 0);
        QCOMPARE(readPending(refreshed), 0);
        // The confirmation goes to the new address; a wrong link confirms nothing.
        const QList<QJsonObject> mails = backend.authMails("email_change", pendingEmail);
        QCOMPARE(mails.size(), 1);
        const QString link = mails.first().value("token").toString();
        QVERIFY(!link.isEmpty());
        r = gatewayRequest("POST", backend.url() + "/auth/v1/verify", {{"apikey", backend.anonKey().toUtf8()}},
                           QJsonDocument(QJsonObject{{"type", "email_change"}, {"token_hash", link + "x"}}).toJson());
        QCOMPARE(r.status, 403);
        QCOMPARE(one("select email from auth.users where id = ?::uuid", {intruder.authId}), intruder.email);

        // Whoever holds that mailbox confirms it: the address is then his, and so is the row waiting for it.
        // (On a plain socket: an HTTP client would follow the redirect.)
        const QUrl base(backend.url());
        QTcpSocket socket;
        socket.connectToHost(base.host(), base.port());
        QVERIFY(socket.waitForConnected(kEsperaLarga));
        socket.write("GET /auth/v1/verify?type=email_change&token=" + link.toUtf8() +
                     "&redirect_to=" + QUrl::toPercentEncoding("https://app.test/hecho") +
                     " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(kEsperaLarga))
            answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 303"), answer.constData());
        QVERIFY2(answer.toLower().contains("\r\nlocation: https://app.test/hecho\r\n"), answer.constData());
        QCOMPARE(one("select email from auth.users where id = ?::uuid", {intruder.authId}), pendingEmail);
        const QString owner = backend.signIn(pendingEmail, intruder.password).value("access_token").toString();
        QVERIFY(!owner.isEmpty());
        QCOMPARE(readPending(owner), 1);
        // A link works once.
        QCOMPARE(gatewayRequest("GET", backend.url() + "/auth/v1/verify?type=email_change&token=" + link, {}).status,
                 403);

        // The fallback follows the account's confirmed address, not what a token says: unconfirmed, nothing.
        backend.exec("update auth.users set email_confirmed_at = null where id = ?::uuid", {intruder.authId});
        QCOMPARE(readPending(owner), 0);
        backend.exec("delete from usuarios where id = ?::uuid", {pending});
    }
};

QUENZAR_TEST_MAIN(TestBackendRules)
#include "tst_backend_rules.moc"
