// quenzar-test: backend
// quenzar-test: timeout 300
#include "phoenix_socket.h"
#include "reglas_rig.h"
#include "support/test_app.h"
#include "support/test_backend.h"

// The courier chat's rules as a hostile caller meets them through the REST and realtime interfaces: a courier
// reaches only his own conversation, every author writes under his own id, a message changes only in its read
// mark (and a courier marks only what others wrote to him), and only administrators delete a conversation, which
// takes its messages with it.
class TestReglasChat : public QObject, ReglasRig {
    Q_OBJECT

    QString conversacion(const QString &repartidor, const QString &tenant) {
        // The row goes in by plain SQL, not through the REST interface, so the starting state
        // doesn't depend on the rules under test. The courier is looked up by his name in
        // usuarios, so that entry must exist before the call.
        return uno("insert into conversaciones_soporte (tenant_id, repartidor_auth_id, estado) values (?::uuid, "
                   "?::uuid, 'ABIERTA') returning id::text",
                   {tenant, usuarios[repartidor].authId});
    }
    // Writes under the id of whichever user is named and leaves out tenant_id and leido. Both
    // sides of a conversation can be seeded this way, and the returned id is what the tests put
    // into their filters.
    QString mensaje(const QString &conv, const QString &autor, const QString &texto = "hola") {
        return uno("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje) values (?::uuid, "
                   "?::uuid, ?) returning id::text",
                   {conv, usuarios[autor].authId, texto});
    }
    // A snapshot of whole rows, so a change in any column shows up in a text comparison. The order
    // by keeps two snapshots of the same rows identical, and the coalesce turns the null that an
    // aggregate gives over no rows into "[]".
    QString estadoMensajes(const QString &conv) const {
        return uno("select coalesce(jsonb_agg(to_jsonb(m) order by m.id), '[]')::text from mensajes_soporte m "
                   "where conversacion_id = ?::uuid",
                   {conv});
    }
    QString estadoConversacion(const QString &conv) const {
        return uno("select coalesce(to_jsonb(c)::text, '') from conversaciones_soporte c where id = ?::uuid", {conv});
    }

private Q_SLOTS:
    // A failed check here stops the run, as Qt Test skips every test function once initTestCase
    // has failed. The names given to usuarios are the ones the data rows use in "quien".
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        empresa = backend.createCompany();
        otra = backend.createCompany();
        usuarios["admin"] = backend.createUser(empresa, "ADMINISTRADOR");
        usuarios["empleado"] = backend.createUser(empresa, "EMPLEADO");
        usuarios["ana"] = backend.createUser(empresa, "REPARTIDOR");
        usuarios["beto"] = backend.createUser(empresa, "REPARTIDOR");
        usuarios["admin otra"] = backend.createUser(otra, "ADMINISTRADOR");
        usuarios["repartidor otra"] = backend.createUser(otra, "REPARTIDOR");
        // The suspended courier belongs to the active company, so his suspension is the only thing
        // that sets him apart from Ana and Beto.
        TestBackend::UserOptions suspendido{.rol = "REPARTIDOR", .tenantId = empresa.id};
        suspendido.extra.insert("cuenta_suspendida", true);
        usuarios["suspendido"] = backend.createUser(suspendido);
        QString fallido;
        // Has to come after the last user above is in the table; the users that later tests add
        // get their tokens by hand.
        QVERIFY2(entrarTodos(&fallido), qPrintable(fallido));
    }

    // What a caller may not do to Ana's conversation, each answered by a refusal or by no row, and the rows
    // exactly as they were.
    void ataquesRechazados_data() {
        // Names and types must match the QFETCH lines of ataquesRechazados. The method is wrapped
        // in QByteArray in each row because Qt Test stores a bare string literal as a QString,
        // which would not fit this column.
        QTest::addColumn<QString>("quien");
        QTest::addColumn<QByteArray>("metodo");
        QTest::addColumn<QString>("ruta"); // {conv}: Ana's conversation, {msgAdmin}/{msgAna}: its messages
        QTest::addColumn<QString>("cuerpo");
        // The reading rows expect an empty list or a refusal. Filtering by the exact id shows that
        // knowing the id of a conversation doesn't open it.
        QTest::newRow("another courier reads the conversation")
            << "beto" << QByteArray("GET") << "conversaciones_soporte?select=id&id=eq.{conv}"
            << "";
        QTest::newRow("another courier reads its messages")
            << "beto" << QByteArray("GET") << "mensajes_soporte?select=id&conversacion_id=eq.{conv}"
            << "";
        QTest::newRow("another company's administrator reads it")
            << "admin otra" << QByteArray("GET") << "mensajes_soporte?select=id&conversacion_id=eq.{conv}"
            << "";
        // Here the author is honest and only the conversation is foreign. The next row forges the
        // author as well, so a check that merely compares the author with the conversation's
        // courier would not be enough.
        QTest::newRow("another courier writes into it")
            << "beto" << QByteArray("POST") << "mensajes_soporte?select=id"
            << "{\"conversacion_id\":\"{conv}\",\"remitente_auth_id\":\"{beto}\",\"mensaje\":\"intruso\"}";
        QTest::newRow("another courier writes as its courier")
            << "beto" << QByteArray("POST") << "mensajes_soporte?select=id"
            << "{\"conversacion_id\":\"{conv}\",\"remitente_auth_id\":\"{ana}\",\"mensaje\":\"soy Ana\"}";
        // Ana may write in this conversation, so only the forged author can get the request
        // refused.
        QTest::newRow("its courier writes as the administrator")
            << "ana" << QByteArray("POST") << "mensajes_soporte?select=id"
            << "{\"conversacion_id\":\"{conv}\",\"remitente_auth_id\":\"{admin}\",\"mensaje\":\"soy el admin\"}";
        QTest::newRow("staff writes as the courier")
            << "empleado" << QByteArray("POST") << "mensajes_soporte?select=id"
            << "{\"conversacion_id\":\"{conv}\",\"remitente_auth_id\":\"{ana}\",\"mensaje\":\"soy Ana\"}";
        // Author and conversation are both right and only tenant_id is wrong. The two adjacent
        // literals join into one text, so the placeholder still reads {otra} when it is filled in.
        QTest::newRow("its courier labels a message with another company")
            << "ana" << QByteArray("POST") << "mensajes_soporte?select=id"
            << "{\"conversacion_id\":\"{conv}\",\"remitente_auth_id\":\"{ana}\",\"mensaje\":\"x\",\"tenant_id\":\"{"
               "otra}\"}";
        QTest::newRow("another courier marks its messages read")
            << "beto" << QByteArray("PATCH") << "mensajes_soporte?select=id&conversacion_id=eq.{conv}"
            << "{\"leido\":true}";
        // leido is the one column that can change, and even that is closed to the author: his own
        // message can't be marked as read by himself.
        QTest::newRow("its courier marks his own message read")
            << "ana" << QByteArray("PATCH") << "mensajes_soporte?select=id&id=eq.{msgAna}"
            << "{\"leido\":true}";
        QTest::newRow("its courier rewrites the administrator's message")
            << "ana" << QByteArray("PATCH") << "mensajes_soporte?select=id&id=eq.{msgAdmin}"
            << "{\"mensaje\":\"reescrito\"}";
        // The body mixes a change the staff may make (leido) with one it may not (mensaje). The
        // request must fail as a whole, and the later comparison would catch leido being set on
        // its own.
        QTest::newRow("the administrator rewrites the courier's message")
            << "admin" << QByteArray("PATCH") << "mensajes_soporte?select=id&id=eq.{msgAna}"
            << "{\"mensaje\":\"reescrito\",\"leido\":true}";
        // An administrator can remove the messages only by deleting the conversation, which
        // loPropioSePermite does; aiming at a single message must leave it in place.
        QTest::newRow("staff deletes a message on its own")
            << "admin" << QByteArray("DELETE") << "mensajes_soporte?select=id&id=eq.{msgAna}"
            << "";
        QTest::newRow("an employee deletes the conversation")
            << "empleado" << QByteArray("DELETE") << "conversaciones_soporte?select=id&id=eq.{conv}"
            << "";
        QTest::newRow("its courier deletes the conversation")
            << "ana" << QByteArray("DELETE") << "conversaciones_soporte?select=id&id=eq.{conv}"
            << "";
        // Closing is staff work: the same PATCH goes through for an employee in loPropioSePermite.
        QTest::newRow("its courier closes the conversation")
            << "ana" << QByteArray("PATCH") << "conversaciones_soporte?select=id&id=eq.{conv}"
            << "{\"estado\":\"CERRADA\"}";
        QTest::newRow("staff hands the conversation to another courier")
            << "admin" << QByteArray("PATCH") << "conversaciones_soporte?select=id&id=eq.{conv}"
            << "{\"repartidor_auth_id\":\"{beto}\"}";
        // The summaries are functions that take an id as argument, so they need their own check of
        // the caller. An outsider must get an empty list or a refusal here too.
        QTest::newRow("another courier reads its summary")
            << "beto" << QByteArray("POST") << "rpc/resumen_remitentes_soporte"
            << "{\"p_conversacion_id\":\"{conv}\"}";
        QTest::newRow("another company's administrator reads the company's summary")
            << "admin otra" << QByteArray("POST") << "rpc/resumen_conversaciones_soporte"
            << "{\"p_tenant_id\":\"{empresa}\"}";
    }
    void ataquesRechazados() {
        QFETCH(QString, quien);
        QFETCH(QByteArray, metodo);
        QFETCH(QString, ruta);
        QFETCH(QString, cuerpo);
        // Each data row gets its own conversation with one message from each side, so no row
        // depends on what an earlier one did. The ids don't exist until now, which is why the
        // table holds placeholders.
        const QString conv = conversacion("ana", empresa.id);
        const QString msgAdmin = mensaje(conv, "admin");
        const QString msgAna = mensaje(conv, "ana");
        // Takes its text by value, so the fetched template stays as it was. The braces are part of
        // each search text, so {admin} can't match inside {msgAdmin}. For example "id=eq.{msgAna}"
        // becomes "id=eq." followed by the id of Ana's message.
        const auto llenar = [&](QString t) {
            return t.replace("{conv}", conv)
                .replace("{msgAdmin}", msgAdmin)
                .replace("{msgAna}", msgAna)
                .replace("{ana}", usuarios["ana"].authId)
                .replace("{beto}", usuarios["beto"].authId)
                .replace("{admin}", usuarios["admin"].authId)
                .replace("{otra}", otra.id)
                .replace("{empresa}", empresa.id);
        };
        // Both snapshots are taken after the seeding and before the request, so any difference
        // found later comes from the request.
        const QString antesMensajes = estadoMensajes(conv);
        const QString antesConversacion = estadoConversacion(conv);
        const GatewayReply r = gatewayRequest(metodo, rest(llenar(ruta)), como(quien), llenar(cuerpo).toUtf8());
        // Rows the caller can't reach drop out of a filtered request, which then succeeds with an
        // empty array. The body must really be an array: a success with an object or without a
        // body does not count as a denial.
        const bool sinFilas = r.status >= 200 && r.status < 300 && r.json().isArray() && r.array().isEmpty();
        // 42501 is PostgreSQL's code for insufficient privilege. Asking for it keeps a malformed
        // request or an unknown column from passing as a refusal by the rules.
        const bool rechazada = r.status >= 400 && r.object().value("code") == "42501";
        QVERIFY2(sinFilas || rechazada, qPrintable(QString("%1 %2").arg(r.status).arg(QString::fromUtf8(r.body))));
        // The reply alone is not enough, since an empty answer tells only what the caller was
        // shown. Comparing the stored rows proves that nothing was written, changed or deleted.
        QCOMPARE(estadoMensajes(conv), antesMensajes);
        QCOMPARE(estadoConversacion(conv), antesConversacion);
    }

    // The same requests that are refused above go through for the people they belong to.
    void loPropioSePermite() {
        // The steps share this conversation and depend on their order: it is written to, read,
        // closed and only then deleted.
        const QString conv = conversacion("ana", empresa.id);
        const QString msgAdmin = mensaje(conv, "admin");
        // The courier writes under his own id; the company comes from the conversation when he sends none.
        GatewayReply r = gatewayRequest("POST", rest("mensajes_soporte?select=id,tenant_id"), como("ana"),
                                        QJsonDocument(QJsonObject{{"conversacion_id", conv},
                                                                  {"remitente_auth_id", usuarios["ana"].authId},
                                                                  {"mensaje", "hola"}})
                                            .toJson());
        QCOMPARE(r.status, 201);
        QCOMPARE(r.array().first().toObject().value("tenant_id").toString(), empresa.id);
        // He marks read what the staff wrote him.
        r = gatewayRequest("PATCH", rest("mensajes_soporte?select=id&id=eq." + msgAdmin), como("ana"),
                           "{\"leido\":true}");
        // The number of rows is checked and not the status, because a PATCH that matches nothing
        // also succeeds, with an empty array.
        QCOMPARE(r.array().size(), 1);
        // He sees only his own conversation in the company.
        conversacion("beto", empresa.id);
        // The filter asks for the whole company, so it also matches Beto's new conversation. Only
        // the rules can keep that one out of Ana's answer.
        r = gatewayRequest(
            "GET", rest("conversaciones_soporte?select=id,repartidor_auth_id&tenant_id=eq." + empresa.id), como("ana"));
        // Without this, an empty answer would skip the loop and pass without checking a single
        // row.
        QVERIFY(r.array().size() >= 1);
        for (const QJsonValue &v : r.array())
            QCOMPARE(v.toObject().value("repartidor_auth_id").toString(), usuarios["ana"].authId);
        // An employee closes it; only an administrator deletes it, and its messages go with it in one request.
        r = gatewayRequest("PATCH", rest("conversaciones_soporte?select=id&id=eq." + conv), como("empleado"),
                           "{\"estado\":\"CERRADA\"}");
        QCOMPARE(r.array().size(), 1);
        r = gatewayRequest("DELETE", rest("conversaciones_soporte?select=id&id=eq." + conv), como("admin"));
        QCOMPARE(r.array().size(), 1);
        // Counted by SQL, since a REST reader could get no rows merely because they are hidden. At
        // least two messages were there before, the administrator's and Ana's.
        QCOMPARE(uno("select count(*) from mensajes_soporte where conversacion_id = ?::uuid", {conv}),
                 QStringLiteral("0"));
    }

    // A suspended courier still reaches his company through the chat (his suspension page sends him there), but
    // not once the company itself is inactive.
    void repartidorSuspendidoEscribeSoloConEmpresaActiva() {
        // The first half is the control: the same kind of request, from a suspended courier in an
        // active company, must be stored.
        const QString conv = conversacion("suspendido", empresa.id);
        const QByteArray cuerpo = QJsonDocument(QJsonObject{{"conversacion_id", conv},
                                                            {"remitente_auth_id", usuarios["suspendido"].authId},
                                                            {"mensaje", "¿por qué?"}})
                                      .toJson();
        GatewayReply r = gatewayRequest("POST", rest("mensajes_soporte?select=id"), como("suspendido"), cuerpo);
        QCOMPARE(r.status, 201);
        TestBackend::CompanyOptions inactiva;
        inactiva.activo = false;
        // This courier is not suspended, so the inactive company is the only reason left for his
        // message to be refused.
        const TestBackend::Company apagada = backend.createCompany(inactiva);
        TestBackend::User courier = backend.createUser(apagada, "REPARTIDOR");
        // He is created after entrarTodos has run, so he is entered by hand. conversacion reads
        // his authId from usuarios, and his token is filed under the same name.
        usuarios["apagado"] = courier;
        tokens["apagado"] = backend.signIn(courier.email, courier.password).value("access_token").toString();
        const QString conv2 = conversacion("apagado", apagada.id);
        r = gatewayRequest(
            "POST", rest("mensajes_soporte?select=id"), como("apagado"),
            QJsonDocument(
                QJsonObject{{"conversacion_id", conv2}, {"remitente_auth_id", courier.authId}, {"mensaje", "hola"}})
                .toJson());
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("42501"));
    }

    // The summaries count for the caller: what others wrote and nobody read.
    void resumenesCuentanLoNoLeidoDeOtros() {
        // A company of its own keeps the conversations of the other tests out of the summary,
        // which is then expected to hold exactly one row.
        const TestBackend::Company c = backend.createCompany();
        const auto admin = backend.createUser(c, "ADMINISTRADOR");
        const auto empleado = backend.createUser(c, "EMPLEADO");
        const auto ana = backend.createUser(c, "REPARTIDOR");
        // The "r-" names keep these users from replacing the shared "admin" and "empleado" entries
        // that other tests use.
        usuarios["r-admin"] = admin;
        usuarios["r-empleado"] = empleado;
        usuarios["r-ana"] = ana;
        // Only the two callers of the summaries get a token; the employee's message is inserted by
        // SQL, so he never signs in.
        tokens["r-admin"] = backend.signIn(admin.email, admin.password).value("access_token").toString();
        tokens["r-ana"] = backend.signIn(ana.email, ana.password).value("access_token").toString();
        const QString conv = conversacion("r-ana", c.id);
        // Four messages from three authors. The order matters: "último" is inserted last because
        // the summary must show it as the latest message, even though it is the one marked read.
        mensaje(conv, "r-ana", "uno");
        mensaje(conv, "r-empleado", "del empleado");
        mensaje(conv, "r-admin", "del admin");
        const QString leido = mensaje(conv, "r-ana", "último");
        backend.exec("update mensajes_soporte set leido = true where id = ?::uuid", {leido});

        GatewayReply r = gatewayRequest("POST", rest("rpc/resumen_conversaciones_soporte"), como("r-admin"),
                                        QJsonDocument(QJsonObject{{"p_tenant_id", c.id}}).toJson());
        QCOMPARE(r.array().size(), 1);
        // no_leidos is a list with one entry for each unread message, so its size is the count.
        QJsonObject fila = r.array().first().toObject();
        QCOMPARE(fila.value("ultimo_mensaje").toString(), QStringLiteral("último"));
        // The courier's unread "uno" and the employee's message; not his own, not the read one.
        QCOMPARE(fila.value("no_leidos").toArray().size(), 2);

        // The same four messages seen by Ana: her own two drop out, which leaves one unread
        // message from each of two senders.
        r = gatewayRequest("POST", rest("rpc/resumen_remitentes_soporte"), como("r-ana"),
                           QJsonDocument(QJsonObject{{"p_conversacion_id", conv}}).toJson());
        QCOMPARE(r.array().size(), 2); // the employee and the administrator, never Ana herself
        for (const QJsonValue &v : r.array()) {
            const QJsonObject o = v.toObject();
            QVERIFY(o.value("remitente_auth_id").toString() != ana.authId);
            QCOMPARE(o.value("no_leidos").toArray().size(), 1);
        }
    }

    // Realtime carries a conversation's messages to its own courier and to nobody else of the company's couriers.
    void tiempoRealSoloASuRepartidor() {
        // Both conversations are in the same company, so the company filter of the subscription
        // fits both. What keeps them apart has to be the check of each subscriber's token.
        const QString convAna = conversacion("ana", empresa.id);
        const QString convBeto = conversacion("beto", empresa.id);
        PhoenixSocket ana, beto;
        QVERIFY(ana.open(backend.url(), backend.anonKey()));
        QVERIFY(beto.open(backend.url(), backend.anonKey()));
        // Both couriers send this same subscription. It asks for every kind of event on the
        // company's messages, which is more than either may receive.
        const QJsonArray cambios{QJsonObject{{"event", "*"},
                                             {"schema", "public"},
                                             {"table", "mensajes_soporte"},
                                             {"filter", "tenant_id=eq." + empresa.id}}};
        // The random ending keeps each topic apart from those of other runs and tests on the same
        // backend.
        const QString topicAna = "realtime:chat-ana-" + TestBackend::randomToken();
        const QString topicBeto = "realtime:chat-beto-" + TestBackend::randomToken();
        QCOMPARE(ana.join(topicAna, tokens["ana"], cambios).value("payload").toObject().value("status").toString(),
                 QStringLiteral("ok"));
        QCOMPARE(beto.join(topicBeto, tokens["beto"], cambios).value("payload").toObject().value("status").toString(),
                 QStringLiteral("ok"));
        // The "ok" to the join is not taken as proof that changes already flow. Each socket also
        // waits for the system message on its own topic, as a row inserted too early could be
        // missed and the test would fail for the wrong reason.
        const auto system = [](PhoenixSocket &s, const QString &topic) {
            return s.waitFor(
                [&](const QJsonObject &m) { return m.value("event") == "system" && m.value("topic") == topic; });
        };
        QVERIFY(system(ana, topicAna));
        QVERIFY(system(beto, topicBeto));

        // The row states its tenant_id, the column that the subscription's filter compares.
        const QString paraAna =
            uno("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje, tenant_id) "
                "values (?::uuid, ?::uuid, 'solo para Ana', ?::uuid) returning id::text",
                {convAna, usuarios["admin"].authId, empresa.id});
        const QString paraBeto =
            uno("insert into mensajes_soporte (conversacion_id, remitente_auth_id, mensaje, tenant_id) "
                "values (?::uuid, ?::uuid, 'para Beto', ?::uuid) returning id::text",
                {convBeto, usuarios["admin"].authId, empresa.id});
        // The changed row lies under payload, data, record in the message; a missing level gives
        // an empty string, which equals no id.
        const auto idDe = [](const QJsonObject &m) {
            return m.value("payload")
                .toObject()
                .value("data")
                .toObject()
                .value("record")
                .toObject()
                .value("id")
                .toString();
        };
        // The check for a value comes before it is read: QVERIFY leaves the function when nothing
        // has arrived.
        std::optional<QJsonObject> llegado = ana.change(topicAna);
        QVERIFY(llegado);
        QCOMPARE(idDe(*llegado), paraAna);
        // Beto's own message comes after Ana's was committed: when it arrives, Ana's had its chance and did not come.
        llegado = beto.change(topicBeto);
        QVERIFY(llegado);
        QCOMPARE(idDe(*llegado), paraBeto);
        // A short further wait on both sockets catches a message that arrives after the expected
        // one, such as Beto's reaching Ana.
        QVERIFY(!beto.change(topicBeto, 300));
        QVERIFY(!ana.change(topicAna, 300));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc file must be included after it,
// or the meta-object would be undefined at link time.
QUENZAR_TEST_MAIN(TestReglasChat)
#include "tst_reglas_chat.moc"
