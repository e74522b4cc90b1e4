// quenzar-test: backend
// quenzar-test: timeout 300
#include "phoenix_socket.h"
#include "reglas_rig.h"
#include "support/test_app.h"
#include "support/test_backend.h"

// The support tickets' rules as a hostile caller meets them through the REST and realtime interfaces: a ticket
// starts waiting for acceptance under its author's own id; a company writes only "empresa" messages under its own
// id, only to its own tickets and only while they are open or in progress; only the desk (the platform
// administrator) moves a ticket, reads every ticket, rejects with its notice in one call, and writes "soporte".
class TestReglasTickets : public QObject, ReglasRig {
    Q_OBJECT

    QString ticket(const QString &tenant, const QString &estado) {
        // Inserted by SQL, so a ticket can begin in any state, while one made through the REST
        // interface must begin as "pendiente". The author is the administrator of the given
        // company; any tenant other than empresa gets the one of otra, so only these two companies
        // fit.
        return uno("insert into soporte_tickets (tenant_id, titulo, estado, created_by) values (?::uuid, 'Ayuda', ?, "
                   "?::uuid) returning id::text",
                   {tenant, estado, usuarios[tenant == empresa.id ? "admin" : "admin otra"].authId});
    }
    // The sender and the side he writes for are given separately, so the caller must pair them:
    // "admin" with "empresa", "soporte" with "soporte".
    QString mensaje(const QString &t, const QString &autor, const QString &tipo) {
        return uno("insert into soporte_mensajes (ticket_id, sender_id, sender_type, mensaje) values (?::uuid, "
                   "?::uuid, ?, 'hola') returning id::text",
                   {t, usuarios[autor].authId, tipo});
    }
    // One text holds the whole ticket row followed by its messages in id order, so a single
    // comparison covers both. The inner coalesce matters: in SQL, joining a text with null gives
    // null, and a ticket without messages would lose its snapshot.
    QString estado(const QString &t) const {
        return uno("select to_jsonb(k)::text || coalesce((select jsonb_agg(to_jsonb(m) order by m.id)::text "
                   "from soporte_mensajes m where m.ticket_id = k.id), '') from soporte_tickets k where id = ?::uuid",
                   {t});
    }
    // Lets a call spell its body in braces: json({{"ticket", t}}) builds an object with one
    // member.
    QByteArray json(const QJsonObject &o) const { return QJsonDocument(o).toJson(); }

private Q_SLOTS:
    void initTestCase() {
        // Without a backend there is nothing to test. A failure here keeps Qt Test from running
        // any of the functions below.
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        empresa = backend.createCompany();
        otra = backend.createCompany();
        usuarios["admin"] = backend.createUser(empresa, "ADMINISTRADOR");
        // A second administrator in the same company makes it possible to forge a colleague's id,
        // so that only the author is wrong and not the company.
        usuarios["admin2"] = backend.createUser(empresa, "ADMINISTRADOR");
        usuarios["empleado"] = backend.createUser(empresa, "EMPLEADO");
        usuarios["repartidor"] = backend.createUser(empresa, "REPARTIDOR");
        usuarios["admin otra"] = backend.createUser(otra, "ADMINISTRADOR");
        // The desk's user is given a role but no company, unlike the others.
        usuarios["soporte"] = backend.createUser(TestBackend::UserOptions{.rol = "SUPER_ADMIN"});
        QString fallido;
        // Runs once all the users are in the table, because the tests need a token for each name
        // they use as a caller.
        QVERIFY2(entrarTodos(&fallido), qPrintable(fallido));
    }

    // Crafted requests against the company's tickets, each answered by a refusal or by no row, and the ticket
    // with its messages exactly as it was.
    void ataquesRechazados_data() {
        // The column names and types must agree with the QFETCH lines of ataquesRechazados. The
        // ticket's state is a column of its own because some refusals depend on it and others must
        // hold whatever it is.
        QTest::addColumn<QString>("quien");
        QTest::addColumn<QString>("estadoTicket"); // of the target ticket {t}
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("cuerpo");
        // Filled in two stages. Here %1 and %2 become a placeholder and a side, for instance
        // "{admin}" and "soporte"; the test itself then swaps the placeholder for a real id, once
        // the ticket exists.
        const QString msg = "{\"ticket_id\":\"{t}\",\"sender_id\":\"%1\",\"sender_type\":\"%2\",\"mensaje\":\"x\"}";
        // The ticket is open and the author's id is the caller's own, so the false side is the
        // only thing wrong. The next row turns this around: right side, wrong author.
        QTest::newRow("the company posts as the desk")
            << "admin"
            << "abierto" << QByteArray("POST") << "soporte_mensajes?select=id"
            << msg.arg(QStringLiteral("{admin}"), QStringLiteral("soporte"));
        QTest::newRow("the company posts under another user's id")
            << "admin"
            << "abierto" << QByteArray("POST") << "soporte_mensajes?select=id"
            << msg.arg(QStringLiteral("{admin2}"), QStringLiteral("empresa"));
        // This row and the next send the very body that is accepted for an open ticket in
        // loPropioSePermite; only the state differs.
        QTest::newRow("the company writes to a waiting ticket")
            << "admin"
            << "pendiente" << QByteArray("POST") << "soporte_mensajes?select=id"
            << msg.arg(QStringLiteral("{admin}"), QStringLiteral("empresa"));
        QTest::newRow("the company writes to a closed ticket")
            << "admin"
            << "cerrado" << QByteArray("POST") << "soporte_mensajes?select=id"
            << msg.arg(QStringLiteral("{admin}"), QStringLiteral("empresa"));
        // The sender's id and side are true for the caller, so the refusal has to come from the
        // ticket belonging to another company.
        QTest::newRow("another company writes to the ticket")
            << "admin otra"
            << "abierto" << QByteArray("POST") << "soporte_mensajes?select=id"
            << msg.arg(QStringLiteral("{adminOtra}"), QStringLiteral("empresa"));
        QTest::newRow("another company reads the ticket")
            << "admin otra"
            << "abierto" << QByteArray("GET") << "soporte_tickets?select=id&id=eq.{t}"
            << "";
        QTest::newRow("another company reads its messages")
            << "admin otra"
            << "abierto" << QByteArray("GET") << "soporte_mensajes?select=id&ticket_id=eq.{t}"
            << "";
        // Employees and couriers belong to the ticket's company and write under their own ids.
        // Their role alone must keep them out.
        QTest::newRow("an employee writes to it") << "empleado"
                                                  << "abierto" << QByteArray("POST") << "soporte_mensajes?select=id"
                                                  << msg.arg(QStringLiteral("{empleado}"), QStringLiteral("empresa"));
        QTest::newRow("a courier writes to it") << "repartidor"
                                                << "abierto" << QByteArray("POST") << "soporte_mensajes?select=id"
                                                << msg.arg(QStringLiteral("{repartidor}"), QStringLiteral("empresa"));
        // Accepting is the desk's step. If the company could set "abierto" itself, it could skip
        // the wait and then write to the ticket.
        QTest::newRow("the company accepts its own ticket")
            << "admin"
            << "pendiente" << QByteArray("PATCH") << "soporte_tickets?select=id&id=eq.{t}"
            << "{\"estado\":\"abierto\"}";
        QTest::newRow("the company reopens its closed ticket")
            << "admin"
            << "cerrado" << QByteArray("PATCH") << "soporte_tickets?select=id&id=eq.{t}"
            << "{\"estado\":\"en_progreso\"}";
        // The filter matches both seeded messages, so the company may mark neither the desk's
        // message nor its own.
        QTest::newRow("the company marks the desk's message read")
            << "admin"
            << "abierto" << QByteArray("PATCH") << "soporte_mensajes?select=id&ticket_id=eq.{t}"
            << "{\"leido\":true}";
        QTest::newRow("the company deletes its ticket")
            << "admin"
            << "abierto" << QByteArray("DELETE") << "soporte_tickets?select=id&id=eq.{t}"
            << "";
        // The ticket is waiting, the state in which the desk's rejection succeeds, so only the
        // caller's role can stop this one.
        QTest::newRow("the company rejects its ticket")
            << "admin"
            << "pendiente" << QByteArray("POST") << "rpc/rechazar_soporte_ticket"
            << "{\"p_ticket_id\":\"{t}\"}";
        // The desk is bound too: it can't speak for the company, nor, in the next row, sign its
        // own answer with a company user's id.
        QTest::newRow("the desk posts as the company")
            << "soporte"
            << "abierto" << QByteArray("POST") << "soporte_mensajes?select=id"
            << msg.arg(QStringLiteral("{soporte}"), QStringLiteral("empresa"));
        QTest::newRow("the desk posts under the company's id")
            << "soporte"
            << "abierto" << QByteArray("POST") << "soporte_mensajes?select=id"
            << msg.arg(QStringLiteral("{admin}"), QStringLiteral("soporte"));
        QTest::newRow("the desk moves the ticket to another company")
            << "soporte"
            << "abierto" << QByteArray("PATCH") << "soporte_tickets?select=id&id=eq.{t}"
            << "{\"tenant_id\":\"{otra}\"}";
        // Joins a forbidden change (titulo) to one the desk may make (estado). The whole request
        // must fail; a ticket that ended up closed would differ from its snapshot.
        QTest::newRow("the desk rewrites the ticket's title")
            << "soporte"
            << "abierto" << QByteArray("PATCH") << "soporte_tickets?select=id&id=eq.{t}"
            << "{\"titulo\":\"otro\",\"estado\":\"cerrado\"}";
        // The same kind of mixture for messages: marking read is allowed to the desk, rewriting
        // the text is not.
        QTest::newRow("the desk rewrites the company's message")
            << "soporte"
            << "abierto" << QByteArray("PATCH") << "soporte_mensajes?select=id&ticket_id=eq.{t}"
            << "{\"mensaje\":\"reescrito\",\"leido\":true}";
        // Right caller, wrong state: only a waiting ticket can be rejected, so even the desk must
        // leave this one open and without a notice.
        QTest::newRow("the desk rejects an accepted ticket")
            << "soporte"
            << "abierto" << QByteArray("POST") << "rpc/rechazar_soporte_ticket"
            << "{\"p_ticket_id\":\"{t}\"}";
    }
    void ataquesRechazados() {
        QFETCH(QString, quien);
        QFETCH(QString, estadoTicket);
        QFETCH(QByteArray, metodo);
        QFETCH(QString, ruta);
        QFETCH(QString, cuerpo);
        // Each row gets a new ticket in the state it asks for, with one message from each side. A
        // closed or waiting ticket can hold messages here because they are inserted by SQL.
        const QString t = ticket(empresa.id, estadoTicket);
        mensaje(t, "admin", "empresa");
        mensaje(t, "soporte", "soporte");
        const auto llenar = [&](QString s) {
            // The placeholders are made from the names in usuarios, so a new user needs no extra
            // line here. A space is dropped and "otra" gets a capital: "admin otra" gives
            // {adminOtra}. The closing brace keeps {admin} from matching the start of {admin2}.
            for (auto it = usuarios.cbegin(); it != usuarios.cend(); ++it)
                s.replace("{" + QString(it.key()).remove(' ').replace("otra", "Otra") + "}", it->authId);
            // These two are not users and need their own replacement: the ticket of this row and
            // the other company.
            return s.replace("{t}", t).replace("{otra}", otra.id);
        };
        const QString antes = estado(t);
        const GatewayReply r = gatewayRequest(metodo, rest(llenar(ruta)), como(quien), llenar(cuerpo).toUtf8());
        // A success counts as a denial only if it brings an empty array, which is how a filtered
        // request answers when the caller can reach no matching row.
        const bool sinFilas = r.status >= 200 && r.status < 300 && r.json().isArray() && r.array().isEmpty();
        // Any error status is accepted as a refusal, whatever its code; the comparison with the
        // snapshot then has to show that nothing was stored.
        const bool rechazada = r.status >= 400;
        QVERIFY2(sinFilas || rechazada, qPrintable(QString("%1 %2").arg(r.status).arg(QString::fromUtf8(r.body))));
        QCOMPARE(estado(t), antes);
    }

    // Creating a ticket: waiting for acceptance, under the caller's own id, in his own company.
    void altaDeTicket_data() {
        QTest::addColumn<QString>("quien");
        QTest::addColumn<QString>("cuerpo");
        QTest::addColumn<bool>("admitida");
        // The third place takes optional extra members and stands right before the closing brace,
        // so a non-empty text for it must begin with a comma.
        const QString base = "{\"tenant_id\":\"%1\",\"titulo\":\"Ayuda\",\"created_by\":\"%2\"%3}";
        // With ",\"estado\":\"pendiente\"" as the last argument the body ends in
        // "created_by":"{admin}","estado":"pendiente"}; without it the body simply ends after the
        // author.
        const auto cuerpo = [&](const char *empresa, const char *autor, const char *mas = "") {
            return base.arg(QString::fromUtf8(empresa), QString::fromUtf8(autor), QString::fromUtf8(mas));
        };
        // No state is sent here, so "pendiente" in the answer must come from the backend. The next
        // row sends that same value and must be accepted as well.
        QTest::newRow("waiting, own id") << "admin" << cuerpo("{empresa}", "{admin}") << true;
        QTest::newRow("explicitly waiting")
            << "admin" << cuerpo("{empresa}", "{admin}", ",\"estado\":\"pendiente\"") << true;
        QTest::newRow("already open") << "admin" << cuerpo("{empresa}", "{admin}", ",\"estado\":\"abierto\"") << false;
        QTest::newRow("already closed") << "admin" << cuerpo("{empresa}", "{admin}", ",\"estado\":\"cerrado\"")
                                        << false;
        // The administrator names himself, a user of the right company, and is still refused: a
        // new ticket may not arrive already assigned.
        QTest::newRow("already assigned")
            << "admin" << cuerpo("{empresa}", "{admin}", ",\"assigned_to\":\"{admin}\"") << false;
        QTest::newRow("under another user's id") << "admin" << cuerpo("{empresa}", "{admin2}") << false;
        QTest::newRow("for another company") << "admin" << cuerpo("{otra}", "{admin}") << false;
        // The company and the author are right, so the role decides: here an employee may not open
        // a ticket, even under his own id.
        QTest::newRow("by an employee") << "empleado" << cuerpo("{empresa}", "{empleado}") << false;
    }
    void altaDeTicket() {
        QFETCH(QString, quien);
        QFETCH(QString, cuerpo);
        QFETCH(bool, admitida);
        // QFETCH has made a local copy, so the text can be changed in place without touching the
        // data table.
        cuerpo.replace("{empresa}", empresa.id)
            .replace("{otra}", otra.id)
            .replace("{admin}", usuarios["admin"].authId)
            .replace("{admin2}", usuarios["admin2"].authId)
            .replace("{empleado}", usuarios["empleado"].authId);
        // Only the two companies' tickets: other tests write tickets at the same time.
        const QString contar = "select count(*) from soporte_tickets where tenant_id in (?::uuid, ?::uuid)";
        // Taken before the request and compared only when it should be refused; an accepted ticket
        // raises the count by one.
        const QString antes = uno(contar, {empresa.id, otra.id});
        const GatewayReply r =
            gatewayRequest("POST", rest("soporte_tickets?select=id,estado"), como(quien), cuerpo.toUtf8());
        if (admitida) {
            QCOMPARE(r.status, 201);
            // Checks the stored state and not just the success, for the row that left it out as
            // well as for the one that sent it.
            QCOMPARE(r.array().first().toObject().value("estado").toString(), QStringLiteral("pendiente"));
        } else {
            // Exactly 403 is expected, so a refusal for bad data, which would be a 400, does not
            // pass as a refusal of rights.
            QVERIFY2(r.status == 403, r.body.constData());
            QCOMPARE(uno(contar, {empresa.id, otra.id}), antes);
        }
    }

    // A ticket without a title or a message without a text is refused by the backend too (the page refuses
    // them; a crafted request did not), and nothing is stored.
    void textosVacios_data() {
        // Each row holds only what makes the request bad; textosVacios lays it over a body that is
        // otherwise complete.
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QJsonObject>("cambio");
        QTest::newRow("empty title") << "soporte_tickets" << QJsonObject{{"titulo", ""}};
        // Tabs and line breaks are included because a check that trims only spaces would let this
        // title through.
        QTest::newRow("a title of blanks") << "soporte_tickets" << QJsonObject{{"titulo", "  \t\n "}};
        // The title is a good one, so the blank description has to be the cause of the refusal. A
        // description may be missing altogether, as in the accepted request at the end of the
        // test.
        QTest::newRow("a description of blanks")
            << "soporte_tickets" << QJsonObject{{"titulo", "Ayuda"}, {"descripcion", "   "}};
        QTest::newRow("empty message") << "soporte_mensajes" << QJsonObject{{"mensaje", ""}};
        QTest::newRow("a message of blanks") << "soporte_mensajes" << QJsonObject{{"mensaje", " \n  "}};
    }
    void textosVacios() {
        QFETCH(QString, tabla);
        QFETCH(QJsonObject, cambio);
        // The ticket is open, so a message can't be refused because of its state. It is made
        // before the first count and so doesn't disturb the comparison.
        const QString abierto = ticket(empresa.id, "abierto");
        // The base body has a right company or ticket and the caller's own id, but no text yet.
        // Everything except the text under test is therefore acceptable.
        QJsonObject cuerpo = tabla == "soporte_tickets"
                                 ? QJsonObject{{"tenant_id", empresa.id}, {"created_by", usuarios["admin"].authId}}
                                 : QJsonObject{{"ticket_id", abierto},
                                               {"sender_id", usuarios["admin"].authId},
                                               {"sender_type", "empresa"}};
        for (auto it = cambio.begin(); it != cambio.end(); ++it)
            cuerpo[it.key()] = it.value();
        // Adds up the tickets of the company and the messages on them, so one number shows whether
        // either table gained a row.
        const QString contar = "select (select count(*) from soporte_tickets where tenant_id = ?::uuid) + (select "
                               "count(*) from soporte_mensajes m join soporte_tickets t on t.id = m.ticket_id where "
                               "t.tenant_id = ?::uuid)";
        const QString antes = uno(contar, {empresa.id, empresa.id});
        const GatewayReply r = gatewayRequest("POST", rest(tabla + "?select=id"), como("admin"), json(cuerpo));
        // A 400 with 23514, PostgreSQL's code for a violated check constraint, shows that the text
        // was refused for its content. A refusal of rights would give another status and code.
        QVERIFY2(r.status == 400, r.body.constData());
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("23514"));
        QCOMPARE(uno(contar, {empresa.id, empresa.id}), antes);
        // With words in them they are taken.
        cuerpo[tabla == "soporte_tickets" ? "titulo" : "mensaje"] = "Ayuda";
        // In the row with the blank description this takes away the bad value; in the other rows
        // the key isn't there and nothing happens.
        cuerpo.remove("descripcion");
        // The control for the refusal above: with the same caller and the same remaining members
        // the request is stored, so nothing but the text was at fault.
        QCOMPARE(gatewayRequest("POST", rest(tabla + "?select=id"), como("admin"), json(cuerpo)).status, 201);
    }

    // A ticket's state is told only to its company and to the desk: given another company's ticket id, the
    // function answered its state.
    void estadoDeTicketSoloParaSuEmpresa_data() {
        // An employee may know the state although he can't write to the ticket or open one.
        QTest::addColumn<QString>("quien");
        QTest::addColumn<bool>("lo_sabe");
        QTest::newRow("its company's administrator") << "admin" << true;
        QTest::newRow("its company's employee") << "empleado" << true;
        QTest::newRow("the desk") << "soporte" << true;
        QTest::newRow("another company's administrator") << "admin otra" << false;
    }
    void estadoDeTicketSoloParaSuEmpresa() {
        QFETCH(QString, quien);
        QFETCH(bool, lo_sabe);
        const QString t = ticket(empresa.id, "en_progreso");
        const GatewayReply r = gatewayRequest("POST", rest("rpc/estado_de_ticket"), como(quien), json({{"ticket", t}}));
        QCOMPARE(r.status, 200);
        // The function answers everyone with 200, so only the body tells them apart. A JSON text
        // keeps its quotes, hence "en_progreso" with them, and an outsider gets a bare null.
        QCOMPARE(r.body.trimmed(), lo_sabe ? QByteArray("\"en_progreso\"") : QByteArray("null"));
    }

    // What each side may do goes through: the company writes to its open and in-progress tickets, the desk
    // answers, moves, marks read and reads every company's tickets through the procedure.
    void loPropioSePermite() {
        for (const QString e : {"abierto", "en_progreso"}) {
            // A new ticket for each round, because the last step of a round closes it. Both states
            // in which the company may write are gone through in full.
            const QString t = ticket(empresa.id, e);
            GatewayReply r = gatewayRequest("POST", rest("soporte_mensajes?select=id,leido"), como("admin"),
                                            json({{"ticket_id", t},
                                                  {"sender_id", usuarios["admin"].authId},
                                                  {"sender_type", "empresa"},
                                                  {"mensaje", "hola"}}));
            QCOMPARE(r.status, 201);
            // The company's message must start unread, or marking it read further down would prove
            // nothing.
            QCOMPARE(r.array().first().toObject().value("leido").toBool(), false);
            r = gatewayRequest("POST", rest("soporte_mensajes?select=id"), como("soporte"),
                               json({{"ticket_id", t},
                                     {"sender_id", usuarios["soporte"].authId},
                                     {"sender_type", "soporte"},
                                     {"mensaje", "respuesta"}}));
            QCOMPARE(r.status, 201);
            // The ticket now has one message from each side. The filter on sender_type picks the
            // company's, so exactly one row should come back.
            r = gatewayRequest("PATCH",
                               rest("soporte_mensajes?select=id&ticket_id=eq." + t + "&sender_type=eq.empresa"),
                               como("soporte"), "{\"leido\":true}");
            QCOMPARE(r.array().size(), 1);
            // Closing and assigning go in one request and come last, since a closed ticket no
            // longer takes messages from the company.
            r = gatewayRequest("PATCH", rest("soporte_tickets?select=estado,assigned_to&id=eq." + t), como("soporte"),
                               json({{"estado", "cerrado"}, {"assigned_to", usuarios["soporte"].authId}}));
            QCOMPARE(r.array().size(), 1);
        }
        // Belongs to the other company and is still waiting, so finding it below shows that the
        // desk's list is bound neither to one company nor to accepted tickets.
        const QString deOtra = ticket(otra.id, "pendiente");
        GatewayReply r = gatewayRequest("POST", rest("rpc/get_all_soporte_tickets"), como("soporte"), "{}");
        QCOMPARE(r.status, 200);
        bool visto = false;
        // The list also holds tickets from other tests, so the row is looked up by its id; a fixed
        // size or position would not hold.
        for (const QJsonValue &v : r.array())
            if (v.toObject().value("id").toString() == deOtra) {
                visto = true;
                QCOMPARE(v.toObject().value("tenants").toObject().value("nombre").toString(), otra.nombre);
            }
        // Needed because the comparison inside the loop is never reached if the ticket is missing
        // from the list.
        QVERIFY(visto);
        // The desk's direct read embeds the company and the author.
        r = gatewayRequest("GET",
                           rest("soporte_tickets?select=id,tenants:tenant_id(nombre,slug),usuarios:created_by(nombre,"
                                "email)&id=eq." +
                                deOtra),
                           como("soporte"));
        QCOMPARE(r.array().size(), 1);
        // The author is a user of another company, so the desk must be able to read his row as
        // well as the ticket; otherwise the embedded object would be empty.
        QCOMPARE(r.array().first().toObject().value("usuarios").toObject().value("email").toString(),
                 usuarios["admin otra"].email);
    }

    // Only the desk reads every ticket through the procedure.
    void procedimientoSoloParaElEscritorio_data() {
        QTest::addColumn<QString>("quien");
        QTest::newRow("company administrator") << "admin";
        QTest::newRow("employee") << "empleado";
        QTest::newRow("courier") << "repartidor";
    }
    void procedimientoSoloParaElEscritorio() {
        QFETCH(QString, quien);
        // Makes sure a foreign ticket exists, so there is something the caller must not be shown.
        ticket(otra.id, "pendiente");
        const GatewayReply r = gatewayRequest("POST", rest("rpc/get_all_soporte_tickets"), como(quien), "{}");
        // The procedure has to refuse the call outright. An empty or shortened list, which would
        // count as a denial for the tables, is not enough here.
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("42501"));
    }

    // A rejection closes the ticket, assigns it to the desk and posts the notice as its last message, all at once;
    // a second one (a double click, a stale list) changes nothing and posts no second notice.
    void rechazoConAvisoUnaSolaVez() {
        const QString t = ticket(empresa.id, "pendiente");
        // An earlier message from the company gives the query for the last message something to
        // tell the notice from.
        mensaje(t, "admin", "empresa");
        GatewayReply r =
            gatewayRequest("POST", rest("rpc/rechazar_soporte_ticket"), como("soporte"), json({{"p_ticket_id", t}}));
        QCOMPARE(r.status, 200);
        // The procedure returns the ticket as it stands after the call, so the new state and the
        // assignment can be read from the answer without a second request.
        QCOMPARE(r.object().value("estado").toString(), QStringLiteral("cerrado"));
        QCOMPARE(r.object().value("assigned_to").toString(), usuarios["soporte"].authId);
        // Newest first, with the id settling a tie in created_at, so the query returns one
        // definite row. The casts and short names make the columns plain text to compare.
        const auto ultimo =
            backend.query("select sender_id::text as s, sender_type as t, mensaje from soporte_mensajes "
                          "where ticket_id = ?::uuid order by created_at desc, id limit 1",
                          {t});
        QCOMPARE(ultimo.first().value("s").toString(), usuarios["soporte"].authId);
        QCOMPARE(ultimo.first().value("t").toString(), QStringLiteral("soporte"));
        // Compared word for word, accents included, so a change to the wording in the backend has
        // to be made here too.
        QCOMPARE(ultimo.first().value("mensaje").toString(),
                 QStringLiteral("Su solicitud ha sido aplazada o cancelada debido al alto volumen de solicitudes. Por "
                                "favor, intente nuevamente dentro de 24 horas mínimo. Gracias por su comprensión."));
        // Taken after the first rejection, so it already contains the notice. A second notice or
        // another change to the ticket would make the texts differ.
        const QString antes = estado(t);
        r = gatewayRequest("POST", rest("rpc/rechazar_soporte_ticket"), como("soporte"), json({{"p_ticket_id", t}}));
        QVERIFY(r.status >= 400);
        QCOMPARE(estado(t), antes);
        // Counts only the desk's messages; the company's own message is on the ticket as well and
        // would make it two.
        QCOMPARE(
            uno("select count(*) from soporte_mensajes where ticket_id = ?::uuid and sender_type = 'soporte'", {t}),
            QStringLiteral("1"));
    }

    // Realtime carries a company's tickets and messages to that company's administrators and the desk, never to
    // another company's.
    void tiempoRealSoloASuEmpresa() {
        PhoenixSocket nuestro, ajeno, escritorio;
        // The three sockets are told apart only by the tokens with which they join later; they all
        // open with the same key.
        for (PhoenixSocket *s : {&nuestro, &ajeno, &escritorio})
            QVERIFY(s->open(backend.url(), backend.anonKey()));
        // No company filter is given, so each subscriber asks for all tickets and all new
        // messages. What he receives is then decided by his rights alone.
        const QJsonArray cambios{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "soporte_tickets"}},
                                 QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "soporte_mensajes"}}};
        const QString tN = "realtime:tickets-" + TestBackend::randomToken();
        const QString tA = "realtime:tickets-" + TestBackend::randomToken();
        const QString tE = "realtime:tickets-" + TestBackend::randomToken();
        for (const auto &entrada :
             {std::tuple{&nuestro, tN, QString("admin")}, std::tuple{&ajeno, tA, QString("admin otra")},
              std::tuple{&escritorio, tE, QString("soporte")}}) {
            // The tuple holds a pointer to the socket, so the loop works on the sockets declared
            // above and not on copies.
            PhoenixSocket *s = std::get<0>(entrada);
            const QString topic = std::get<1>(entrada);
            QCOMPARE(s->join(topic, tokens[std::get<2>(entrada)], cambios)
                         .value("payload")
                         .toObject()
                         .value("status")
                         .toString(),
                     QStringLiteral("ok"));
            // All three must be receiving before the first row is written. Otherwise silence on
            // the other company's socket might only mean that it was not listening yet.
            QVERIFY(s->waitFor(
                [&](const QJsonObject &m) { return m.value("event") == "system" && m.value("topic") == topic; }));
        }
        const QString t = ticket(empresa.id, "abierto");
        mensaje(t, "admin", "empresa");
        // The order is part of the test: the other company's ticket is written last, so its
        // arrival there shows that the two earlier rows had their chance to come and did not.
        const QString suyo = ticket(otra.id, "pendiente");
        const auto registro = [](const QJsonObject &m) {
            return m.value("payload").toObject().value("data").toObject().value("record").toObject();
        };
        // Waits for a row change with a given value under a given key and passes over the rest.
        // The desk needs this, since tickets from other tests reach it in between.
        const auto cambioDe = [&](PhoenixSocket &s, const QString &topic, const QString &clave, const QString &id) {
            return s.waitFor([&](const QJsonObject &m) {
                return m.value("topic") == topic && m.value("event") == "postgres_changes" &&
                       registro(m).value(clave).toString() == id;
            });
        };
        // The company's administrator and the desk (who also sees what other tests do meanwhile) get both.
        for (const auto &[s, topic] : {std::pair{&nuestro, tN}, std::pair{&escritorio, tE}}) {
            // A ticket is recognised by its own "id", a message by the "ticket_id" that points to
            // it, so the same value t finds both rows.
            QVERIFY(cambioDe(*s, topic, "id", t));
            QVERIFY(cambioDe(*s, topic, "ticket_id", t));
        }
        // The other company gets its own ticket, committed last, and nothing of ours before it.
        std::optional<QJsonObject> c = ajeno.change(tA);
        QVERIFY(c);
        // The very first change on this socket must be its own ticket; taking whatever comes first
        // is what would expose one of the rows written before it.
        QCOMPARE(registro(*c).value("id").toString(), suyo);
        QVERIFY(!ajeno.change(tA, 300));
        // The company has already received its two rows, so anything further would be the other
        // company's ticket. The desk isn't checked for silence, as it may rightly receive more.
        QVERIFY(!nuestro.change(tN, 300));
    }
};

// As the class with Q_OBJECT lives in this source file, the moc file has to follow it here and
// bear this file's name.
QUENZAR_TEST_MAIN(TestReglasTickets)
#include "tst_reglas_tickets.moc"
