// quenzar-test: backend
// The e-mail and WhatsApp notices as the local backend's server functions receive them.

#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "services/email_service.h"
#include "services/whatsapp_service.h"
#include "support/backend_client.h"
#include "support/proxy_backend.h"
#include "support/run_task.h"
#include "support/test_app.h"

#include <QJsonArray>
#include <QUuid>

#include <memory>

using Send = std::function<QCoro::Task<bool>(Orden, QString, QString)>;
// Lets QtTest carry the type through addColumn and QFETCH, which store their values as QVariant.
Q_DECLARE_METATYPE(Send)
Q_DECLARE_METATYPE(Orden)

namespace {

// The stored order of the current test's company (the functions send only about a company's own orders, to its
// own people, in the state the order holds, a courier only about his own): its sender "María Pérez" has the
// address kEmail and the phone kPhone, which is also the order's recipient's phone; its courier is the test's.
QString gOrdenId;
// Stored as the sender's address by storedOrder and passed to the e-mail calls, so that the two
// match.
const QString kEmail = QStringLiteral("emisor@cliente.test");
const QString kPhone = QStringLiteral("(305) 555-1234");

// An order out for delivery, with what every notice carries.
Orden baseOrden(const QString &tenantId) {
    // gOrdenId is read at the moment of the call, so an order built before init() has stored this
    // test's row carries an older id or none.
    Orden o;
    o.id = gOrdenId;
    o.numeroOrden = "ORD-17";
    o.emisor = "María Pérez";
    o.receptor = "José Hernández";
    o.estado = "EN REPARTO";
    o.direccionDestino = "Calle 23 No. 456";
    o.provinciaDestino = "La Habana";
    o.repartidor = "Carlos Gómez";
    o.tenantId = tenantId;
    return o;
}

// The fixed keys of the order payload for baseOrden (for e-mail: with `entregado_por`).
QJsonObject basePayload(const QString &tenantId, const QString &pais, bool withEntregadoPor) {
    // Dates without a value are expected as JSON null, not left out. The courier's and the
    // recipient's names each appear under two keys.
    QJsonObject p{{"id", gOrdenId},
                  {"numero_orden", "ORD-17"},
                  {"emisor", "María Pérez"},
                  {"receptor", "José Hernández"},
                  {"estado", "EN REPARTO"},
                  {"direccion_destino", "Calle 23 No. 456"},
                  {"fecha_entrega", QJsonValue::Null},
                  {"fecha_estimada_entrega", QJsonValue::Null},
                  {"provincia_destino", "La Habana"},
                  {"pais_destino", pais},
                  {"repartidor", "Carlos Gómez"},
                  {"repartidor_nombre", "Carlos Gómez"},
                  {"destinatario_nombre", "José Hernández"},
                  {"tenant_id", tenantId},
                  {"tiene_remesa", false}};
    // The comparisons tell a null key from an absent one: e-mail sends `entregado_por` even when
    // it is empty, WhatsApp leaves it out.
    if (withEntregadoPor)
        p.insert("entregado_por", QJsonValue::Null);
    return p;
}

// Lists the keys whose values differ, over the keys of both objects. Each value is wrapped in an
// array because QJsonDocument holds only arrays and objects. A key that is absent prints as
// [null], so "got [null], want [null]" means that one side lacks the key and the other has it as
// null.
QString diff(const QJsonObject &actual, const QJsonObject &expected) {
    QStringList lines;
    QStringList keys = actual.keys() + expected.keys();
    keys.removeDuplicates();
    for (const QString &key : keys) {
        if (actual.value(key) != expected.value(key))
            lines << QString("%1: got %2, want %3")
                         .arg(key,
                              QString::fromUtf8(
                                  QJsonDocument(QJsonArray{actual.value(key)}).toJson(QJsonDocument::Compact)),
                              QString::fromUtf8(
                                  QJsonDocument(QJsonArray{expected.value(key)}).toJson(QJsonDocument::Compact)));
    }
    return lines.join("; ");
}

} // namespace

// Each test calls a notice service, which posts to a server function through a recording proxy,
// and then compares the recorded body with the expected one. init() builds a new company, courier,
// order and proxy for every test and every data row, so rows do not see one another's notices.
class TestOrderNotices : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Replaced in init(); its id is the filter by which calls() and the functions' records pick
    // out this test's notices.
    TestBackend::Company company;
    TestBackend::User courier;
    // The program reaches the backend through it, so each test reads the bodies it sent as it sent them (the
    // functions' records keep only a few of their keys).
    std::unique_ptr<ProxyBackend> proxy;

    // Returns the bodies posted to one function for one company, in the order the proxy gives
    // them. An empty tenantId means the test's own company; a test that sends for another one must
    // pass its id.
    QList<QJsonObject> calls(const QString &function, const QString &tenantId = {}) {
        QList<QJsonObject> payloads;
        for (const RecordedRequest &r : proxy->requestsTo("POST", "/functions/v1/" + function.toUtf8())) {
            const QJsonObject body = QJsonDocument::fromJson(r.body).object();
            if (body.value("tenant_id").toString() == (tenantId.isEmpty() ? company.id : tenantId))
                payloads << body;
        }
        return payloads;
    }
    // The sender and the order the notices are about, in `tenantId`, out for delivery by "Carlos Gómez"; answers
    // the order's id.
    QString storedOrder(const QString &tenantId) {
        // Name, address and phone must agree with baseOrden and the constants above, since the
        // functions send only to the order's own people.
        backend.exec("insert into emisores (tenant_id, nombre, email, telefono) values (?::uuid, 'María Pérez', ?, ?)",
                     {tenantId, kEmail, kPhone});
        // The courier's name must equal the one init() gives the signed-in user, or the order
        // would not count as his.
        return backend
            .query("insert into ordenes (tenant_id, emisor_nombre, destinatario_nombre, telefono_destinatario, "
                   "estado, repartidor_nombre) values (?::uuid, 'María Pérez', 'José Hernández', ?, 'EN REPARTO', "
                   "'Carlos Gómez') returning id::text",
                   {tenantId, kPhone})
            .value(0)
            .value("id")
            .toString();
    }
    // The state the stored order holds: the one a notice tells of ("POR ENVIAR" for the created notice).
    void storedState(const QString &estado) {
        // A failing QVERIFY marks the test as failed but returns only from this helper, so the
        // calling test runs on.
        QVERIFY(backend.exec("update ordenes set estado = ? where id = ?::uuid", {estado, gOrdenId}));
    }

private Q_SLOTS:
    void initTestCase() {
        // When this check fails, QtTest runs none of the test functions, so an absent backend
        // shows up as one failure with its reason.
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        useTestBackendClient();
    }

    void init() {
        TestBackend::CompanyOptions options;
        // A country other than "Cuba", so that a payload holding it can only have taken it from
        // the company and not from the fallback.
        options.tenantColumns = {{"pais_operacion", "México"}};
        company = backend.createCompany(options);
        courier = backend.createUser({.rol = "REPARTIDOR", .tenantId = company.id, .nombre = "Carlos Gómez"});
        // The order needs the company's id, and everything that calls baseOrden after this needs
        // the order's id.
        gOrdenId = storedOrder(company.id);
        proxy = std::make_unique<ProxyBackend>(backend.url());
        // The client is pointed at the proxy before the sign-in, so that the session belongs to
        // the client the notices are sent with.
        SupabaseClient::initialize(proxy->url(), settings().anonKey);
        signInToTestBackend(courier);
        // Set anew for each test, because one of them shortens the limit to 400 ms and does not
        // put it back itself.
        DeploymentSettings s = settings();
        s.functionsTimeoutMs = kEsperaLarga;
        setSettings(s);
    }
    void cleanup() {
        // The client leaves the proxy's address before the proxy is destroyed; the other order
        // would leave it pointing at a server that is gone.
        useTestBackendClient();
        proxy.reset();
    }

    void emailPayload_data() {
        QTest::addColumn<Orden>("orden");
        QTest::addColumn<QJsonObject>("extra"); // keys beyond (or replacing) the base payload
        QTest::addColumn<QStringList>("absent");

        const QString t = "T"; // replaced by the company id in the test
        QTest::newRow("plain") << baseOrden(t) << QJsonObject{} << QStringList{};
        {
            // With neither province nor city, the payload carries a fixed phrase in place of a
            // null.
            Orden o = baseOrden(t);
            o.provinciaDestino.reset();
            o.ciudadDestino.reset();
            QTest::newRow("no province") << o << QJsonObject{{"provincia_destino", "la provincia de destino"}}
                                         << QStringList{};
        }
        {
            // The amount travels as a JSON number in whole units: 12050 cents become 120.5.
            Orden o = baseOrden(t);
            o.tieneRemesa = true;
            o.cantidadRemesa = Money::fromCents(12050);
            QTest::newRow("remittance with amount")
                << o << QJsonObject{{"tiene_remesa", true}, {"cantidad_remesa", 120.5}} << QStringList{};
        }
        {
            // The flag is sent, but an amount that is not set leaves its key out altogether.
            Orden o = baseOrden(t);
            o.tieneRemesa = true;
            QTest::newRow("remittance without amount")
                << o << QJsonObject{{"tiene_remesa", true}} << QStringList{"cantidad_remesa"};
        }
        {
            // The flag decides: the 500 cents set here are dropped, and `tiene_remesa` stays false
            // as in the base payload.
            Orden o = baseOrden(t);
            o.tieneRemesa = false;
            o.cantidadRemesa = Money::fromCents(500);
            QTest::newRow("amount without remittance") << o << QJsonObject{} << QStringList{"cantidad_remesa"};
        }
        {
            // An empty URL counts as no signature, so only the requirement is sent.
            Orden o = baseOrden(t);
            o.firmaUrl = "";
            o.requiereFirma = true;
            QTest::newRow("signature required, none yet")
                << o << QJsonObject{{"requiere_firma", true}} << QStringList{"firma_url"};
        }
        {
            // The row does not set requiereFirma, yet `requiere_firma` is expected as true: having
            // a signature URL is enough.
            Orden o = baseOrden(t);
            o.firmaUrl = "https://s/firmas/f.png";
            QTest::newRow("signature present")
                << o << QJsonObject{{"firma_url", "https://s/firmas/f.png"}, {"requiere_firma", true}} << QStringList{};
        }
        {
            // An empty string is treated as no photo, and both photo keys are left out.
            Orden o = baseOrden(t);
            o.fotoEntrega = "";
            QTest::newRow("empty photo") << o << QJsonObject{} << QStringList{"foto_entrega", "foto_entrega_url"};
        }
        {
            // The photo's URL goes out under two keys. The two dates show both forms: a local time
            // is written without a zone, a UTC time with a final Z, and both with milliseconds.
            Orden o = baseOrden(t);
            o.estado = "ENTREGADO";
            o.fotoEntrega = "https://s/fotos/e.jpg";
            o.entregadoPor = "Carlos Gómez";
            o.fechaEntrega = QDateTime(QDate(2026, 3, 2), QTime(14, 5, 7, 123));
            o.fechaEstimadaEntrega = QDateTime(QDate(2026, 3, 4), QTime(0, 0), Qt::UTC);
            QTest::newRow("delivered with photo") << o
                                                  << QJsonObject{{"estado", "ENTREGADO"},
                                                                 {"foto_entrega", "https://s/fotos/e.jpg"},
                                                                 {"foto_entrega_url", "https://s/fotos/e.jpg"},
                                                                 {"entregado_por", "Carlos Gómez"},
                                                                 {"fecha_entrega", "2026-03-02T14:05:07.123"},
                                                                 {"fecha_estimada_entrega", "2026-03-04T00:00:00.000Z"}}
                                                  << QStringList{};
        }
    }
    void emailPayload() {
        QFETCH(Orden, orden);
        QFETCH(QJsonObject, extra);
        QFETCH(QStringList, absent);
        // The rows were built before init() made this row's company and order, so the real ids are
        // filled in here.
        orden.tenantId = company.id;
        orden.id = gOrdenId;
        // The function sends only in the state the order holds, so the stored row must follow the
        // one in the payload before the call.
        storedState(orden.estado);
        QVERIFY(runTask(EmailService::enviarEmailOrdenEnReparto(orden, kEmail, company.id)));

        const QList<QJsonObject> sent = calls("send-order-email");
        QCOMPARE(sent.size(), 1);
        // keys() comes back sorted, so the expected list is alphabetical. It also shows that this
        // notice has no `tipo`.
        QCOMPARE(sent[0].keys(), (QStringList{"email", "orden", "tenant_id"}));
        QCOMPARE(sent[0].value("email").toString(), kEmail);
        QCOMPARE(sent[0].value("tenant_id").toString(), company.id);
        QJsonObject expected = basePayload(company.id, "México", true);
        // insert() overwrites a key that is already there, which is how a row replaces a base
        // value such as `estado`.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            expected.insert(it.key(), it.value());
        const QJsonObject payload = sent[0].value("orden").toObject();
        QVERIFY2(payload == expected, qPrintable(diff(payload, expected)));
        // contains() looks at presence, so a key sent as null would fail here too.
        for (const QString &key : absent)
            QVERIFY2(!payload.contains(key), qPrintable(key));
        // The proxy shows what was sent; the function's own record shows that the call was let
        // through, and for whom.
        const QList<QJsonObject> recorded = backend.functionCalls("send-order-email", company.id);
        QCOMPARE(recorded.size(), 1);                                           // accepted and delivered
        QCOMPARE(recorded[0].value("auth_user_id").toString(), courier.authId); // sent with the courier's own session
    }

    void onlyTheCreatedNoticeNamesItsKind_data() {
        // The six wrappers share one signature, so a single column can hold them. An empty `tipo`
        // stands for a key that must be absent.
        QTest::addColumn<Send>("send");
        QTest::addColumn<QString>("tipo");
        QTest::newRow("creada") << Send(&EmailService::enviarEmailOrdenCreada) << "orden_creada";
        QTest::newRow("en transito") << Send(&EmailService::enviarEmailOrdenEnTransito) << "";
        QTest::newRow("en reparto") << Send(&EmailService::enviarEmailOrdenEnReparto) << "";
        QTest::newRow("entregada") << Send(&EmailService::enviarEmailOrdenEntregada) << "";
        QTest::newRow("atrasada") << Send(&EmailService::enviarEmailOrdenAtrasada) << "";
        QTest::newRow("cancelada") << Send(&EmailService::enviarEmailOrdenCancelada) << "";
    }
    void onlyTheCreatedNoticeNamesItsKind() {
        QFETCH(Send, send);
        QFETCH(QString, tipo);
        Orden orden = baseOrden(company.id);
        orden.estado = "POR ENVIAR"; // the state travels as the caller set it
        // One stored state serves all six wrappers: even the delivered and cancelled ones must
        // send "POR ENVIAR" and not a state of their own.
        storedState(orden.estado);
        QVERIFY(runTask(send(orden, kEmail, company.id)));
        const QList<QJsonObject> sent = calls("send-order-email");
        QCOMPARE(sent.size(), 1);
        // toString() gives an empty text both for an absent key and for an empty one, so presence
        // is checked separately.
        QCOMPARE(sent[0].contains("tipo"), !tipo.isEmpty());
        QCOMPARE(sent[0].value("tipo").toString(), tipo);
        QCOMPARE(sent[0].value("orden").toObject().value("estado").toString(), QString("POR ENVIAR"));
    }

    void operatingCountryFallsBackToCuba() {
        TestBackend::CompanyOptions options;
        // An invalid QVariant stores SQL NULL, so this company has no operating country.
        options.tenantColumns = {{"pais_operacion", QVariant()}};
        const TestBackend::Company other = backend.createCompany(options);
        // The courier from init() belongs to the first company and could not send for this one.
        const TestBackend::User admin = backend.createUser(other, "ADMINISTRADOR");
        // baseOrden reads this global, so the notices below are about the new company's order;
        // init() sets it again for the next test.
        gOrdenId = storedOrder(other.id);
        signInToTestBackend(admin);
        QVERIFY(runTask(EmailService::enviarEmailOrdenAtrasada(baseOrden(other.id), kEmail, other.id)));
        QCOMPARE(calls("send-order-email", other.id)[0].value("orden").toObject().value("pais_destino").toString(),
                 QString("Cuba"));

        // A company key that names no company at all: "Cuba" too. (The function refuses a notice about an order
        // of no company; what the program sent is read on its way.)
        ProxyBackend proxy(backend.url());
        // This local proxy hides the member of the same name. Its log holds only the second
        // notice, which is why the size below is 1.
        SupabaseClient::initialize(proxy.url(), settings().anonKey);
        signInToTestBackend(backend.createUser({.rol = "SUPER_ADMIN", .tenantId = QString()}));
        // A freshly made id has the form of a company key but matches no stored company.
        const QString stranger = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(!runTask(EmailService::enviarEmailOrdenAtrasada(baseOrden(stranger), kEmail, stranger)));
        const QList<RecordedRequest> sent = proxy.requestsTo("POST", "/functions/v1/send-order-email");
        // The client must be moved off the local proxy before the proxy goes out of scope at the
        // end of the test. The requests were fetched first.
        useTestBackendClient();
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(sent.first().body).object();
        QCOMPARE(body.value("orden").toObject().value("pais_destino").toString(), QString("Cuba"));
        QCOMPARE(body.value("tenant_id").toString(), stranger);
    }

    void companyKeyFallsBack_data() {
        QTest::addColumn<bool>("onOrder");
        QTest::newRow("order's own key") << true;
        QTest::newRow("the signed-in user's company") << false;
    }
    void companyKeyFallsBack() {
        QFETCH(bool, onOrder);
        // The call below passes an empty key. The first row then finds the key on the order; the
        // second clears it there, which leaves the signed-in courier's company. Both must give the
        // same id, at the top level and inside `orden`.
        Orden orden = baseOrden(company.id);
        if (!onOrder)
            orden.tenantId.reset();
        QVERIFY(runTask(EmailService::enviarEmailOrdenEnReparto(orden, kEmail, QString())));
        const QList<QJsonObject> sent = calls("send-order-email");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("tenant_id").toString(), company.id);
        QCOMPARE(sent[0].value("orden").toObject().value("tenant_id").toString(), company.id);
    }

    void companyKeyFromTheOrderRow() {
        // A user without a company: the key comes from the order's own row.
        const TestBackend::User platform = backend.createUser({.rol = "SUPER_ADMIN"});
        // Signing in as this user takes away the company that the courier's session would have
        // supplied.
        signInToTestBackend(platform);
        Orden orden = baseOrden(QString());
        // baseOrden stores an empty string as the key; reset() makes the field truly unset.
        orden.tenantId.reset();
        QVERIFY(runTask(EmailService::enviarEmailOrdenEnReparto(orden, kEmail, QString())));
        // calls() keeps only bodies with the company's id, so a count of 1 also proves that the
        // right key was found.
        QCOMPARE(calls("send-order-email").size(), 1);
    }

    void refusalsSendNothing() {
        // The first two calls run with a valid session, so the empty address and the phone without
        // digits are what stops them. After signOut() the order notices get usable contacts, which
        // leaves the absent session as the reason.
        QVERIFY(!runTask(EmailService::enviarEmailOrdenCreada(baseOrden(company.id), "", company.id)));
        QVERIFY(!runTask(WhatsAppService::enviarWhatsAppOrdenCreada(baseOrden(company.id), " ( ) - ", company.id)));
        runTask(supabase().auth().signOut());
        QVERIFY(!runTask(EmailService::enviarEmailOrdenCreada(baseOrden(company.id), kEmail, company.id)));
        QVERIFY(!runTask(WhatsAppService::enviarWhatsAppOrdenCreada(baseOrden(company.id), "55551234", company.id)));
        QVERIFY(!runTask(EmailService::enviarEmailMasivo({.email = "e@c.test", .tenantId = company.id})));
        // The proxy's log is the proof: a refusal by the function would also give false, but would
        // leave a request here.
        QCOMPARE(calls("send-order-email").size(), 0);
        QCOMPARE(calls("send-order-whatsapp").size(), 0);
    }

    void onlyStatus200Counts_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        // HTTP counts 201 and 204 as success, yet the services must report them as failures.
        QTest::newRow("201") << 201;
        QTest::newRow("204") << 204;
    }
    void onlyStatus200Counts() {
        QFETCH(int, status);
        // The behaviour is tied to this company's id, so it cannot affect the next row, which has
        // a company of its own.
        backend.setFunctionBehaviour("send-order-email", company.id, status);
        backend.setFunctionBehaviour("send-order-whatsapp", company.id, status);
        // Address, order and session are all valid, so the status set above is the only cause of
        // failure.
        QVERIFY(!runTask(EmailService::enviarEmailOrdenEntregada(baseOrden(company.id), kEmail, company.id)));
        QVERIFY(!runTask(WhatsAppService::enviarWhatsAppOrdenEntregada(baseOrden(company.id), kPhone, company.id)));
        QVERIFY(!runTask(EmailService::enviarEmailMasivo({.email = kEmail, .tenantId = company.id})));
        backend.clearFunctionBehaviour("send-order-email", company.id);
        backend.clearFunctionBehaviour("send-order-whatsapp", company.id);
    }

    void aFunctionThatNeverAnswersFailsAtTheTimeLimit() {
        DeploymentSettings s = settings();
        s.functionsTimeoutMs = 400; // the 30 s limit, shortened for the test
        setSettings(s);
        // The status is 200, so only the absence of an answer can make these calls fail.
        backend.setFunctionBehaviour("send-order-email", company.id, 200, 0, true);
        backend.setFunctionBehaviour("send-order-whatsapp", company.id, 200, 0, true);
        // Each call ends at the limit it was given, which its failure names (the default would say 30000 ms).
        const QRegularExpression alLimite(QStringLiteral("no respondió en 400 ms"));
        // Must come before the call that logs. It accounts for one message, hence the second one
        // below, and the test fails if the expected warning does not appear, so this also checks
        // the limit's value.
        QTest::ignoreMessage(QtWarningMsg, alLimite);
        QVERIFY(!runTask(EmailService::enviarEmailOrdenEnReparto(baseOrden(company.id), kEmail, company.id)));
        QTest::ignoreMessage(QtWarningMsg, alLimite);
        QVERIFY(
            !runTask(WhatsAppService::enviarWhatsAppOrdenEnReparto(baseOrden(company.id), kPhone, false, company.id)));
        // One answering later than the limit (as after 31 s of 30) counts as failed too.
        backend.setFunctionBehaviour("send-order-email", company.id, 200, 1500);
        // The answer comes after 1500 ms with status 200, but the call has been given up at 400
        // ms.
        QVERIFY(!runTask(EmailService::enviarEmailOrdenEnReparto(baseOrden(company.id), kEmail, company.id)));
        backend.clearFunctionBehaviour("send-order-email", company.id);
        backend.clearFunctionBehaviour("send-order-whatsapp", company.id);
    }

    void massEmailBody_data() {
        QTest::addColumn<std::optional<QStringList>>("images");
        QTest::addColumn<QJsonArray>("sent");
        // An unset list is sent as an empty array; the key itself is still there.
        QTest::newRow("no images") << std::optional<QStringList>() << QJsonArray{};
        QTest::newRow("two images") << std::optional<QStringList>({"https://s/empresas/a.png", "https://s/b.jpg"})
                                    << QJsonArray{"https://s/empresas/a.png", "https://s/b.jpg"};
    }
    void massEmailBody() {
        QFETCH(std::optional<QStringList>, images);
        QFETCH(QJsonArray, sent);
        // The function sends a mass e-mail only to one of the company's senders, for its staff.
        signInToTestBackend(backend.createUser(company, "EMPLEADO"));
        // The address must belong to a sender of this company, so one is added for the call.
        QVERIFY(
            backend.exec("insert into emisores (tenant_id, nombre, email) values (?::uuid, 'Emisor', 'emisor@c.test')",
                         {company.id}));
        // The company key is left empty here, so the id expected in the body has to come from the
        // signed-in employee.
        QVERIFY(runTask(EmailService::enviarEmailMasivo(
            {.email = "emisor@c.test", .imagenesUrls = images, .mensaje = "Hola", .tenantId = {}, .titulo = "Aviso"})));
        // The local variable hides the member function of the same name, so this-> is needed to
        // reach it.
        const QList<QJsonObject> calls = this->calls("send-order-email");
        QCOMPARE(calls.size(), 1);
        QJsonObject body = calls[0];
        // take() removes the nested order, so that it and the rest of the body can each be
        // compared as a whole.
        QJsonObject orden = body.take("orden").toObject();
        // Only the prefix of the id is fixed; it is taken out so that the remaining keys can be
        // compared exactly.
        QVERIFY(orden.take("id").toString().startsWith("email-masivo-"));
        QCOMPARE(orden, (QJsonObject{{"numero_orden", "EMAIL-MASIVO"},
                                     {"estado", "POR ENVIAR"},
                                     {"emisor", "Sistema"},
                                     {"receptor", "Emisores"},
                                     {"tenant_id", company.id}}));
        QCOMPARE(body, (QJsonObject{{"email", "emisor@c.test"},
                                    {"titulo", "Aviso"},
                                    {"mensaje", "Hola"},
                                    {"tipo", "email_masivo"},
                                    {"tenant_id", company.id},
                                    {"imagenes_urls", sent}}));
    }

    void whatsAppBody_data() {
        // The number picks a case of the switch in whatsAppBody, so the two must be changed
        // together. `toRecipient` is the expected value of `tipo_destinatario`, not an argument of
        // the call.
        QTest::addColumn<int>("wrapper");
        QTest::addColumn<bool>("toRecipient");
        QTest::addColumn<QString>("tipo");
        QTest::newRow("created, to the recipient") << 0 << true << "orden_creada";
        QTest::newRow("created, to the sender") << 1 << false << "orden_creada";
        QTest::newRow("overdue, to the recipient") << 2 << true << "";
        QTest::newRow("in transit, to the recipient") << 3 << true << "";
        QTest::newRow("out for delivery, to the sender") << 4 << false << "";
        QTest::newRow("delivered, always the sender") << 5 << false << "";
        QTest::newRow("cancelled, always the sender") << 6 << false << "";
    }
    void whatsAppBody() {
        QFETCH(int, wrapper);
        QFETCH(bool, toRecipient);
        QFETCH(QString, tipo);
        Orden orden = baseOrden(company.id);
        orden.entregadoPor = "Carlos Gómez"; // never part of a WhatsApp payload
        // Only the stored row changes. The order passed on still says "EN REPARTO", so the
        // expected payload is the same for every row.
        if (!tipo.isEmpty())
            storedState("POR ENVIAR");
        const QString phone = kPhone;
        // Starts as false, so that a row whose number has no case fails below.
        bool ok = false;
        // The recipient flag is not in the same place everywhere: the created and overdue notices
        // take it last, the in-transit and out-for-delivery ones before the company key.
        switch (wrapper) {
        case 0:
            ok = runTask(WhatsAppService::enviarWhatsAppOrdenCreada(orden, phone, company.id, true));
            break;
        case 1:
            // No flag is given, and the row expects false: a created notice goes to the sender
            // unless told otherwise.
            ok = runTask(WhatsAppService::enviarWhatsAppOrdenCreada(orden, phone, company.id));
            break;
        case 2:
            ok = runTask(WhatsAppService::enviarWhatsAppOrdenAtrasada(orden, phone, company.id, true));
            break;
        case 3:
            ok = runTask(WhatsAppService::enviarWhatsAppOrdenEnTransito(orden, phone, true, company.id));
            break;
        case 4:
            ok = runTask(WhatsAppService::enviarWhatsAppOrdenEnReparto(orden, phone, false, company.id));
            break;
        case 5:
            ok = runTask(WhatsAppService::enviarWhatsAppOrdenEntregada(orden, phone, company.id));
            break;
        case 6:
            ok = runTask(WhatsAppService::enviarWhatsAppOrdenCancelada(orden, phone, company.id));
            break;
        }
        QVERIFY(ok);
        const QList<QJsonObject> sent = calls("send-order-whatsapp");
        QCOMPARE(sent.size(), 1);
        // kPhone goes in as "(305) 555-1234"; its ten digits 3055551234 must come out with +1 in
        // front and without punctuation.
        QJsonObject expected{{"telefono", "+13055551234"},
                             {"orden", basePayload(company.id, "México", false)},
                             {"tenant_id", company.id},
                             {"tipo_destinatario", toRecipient}};
        if (!tipo.isEmpty())
            expected.insert("tipo", tipo);
        // The whole body is compared, so an extra key such as `entregado_por`, set on the order
        // above, would fail here.
        QVERIFY2(sent[0] == expected, qPrintable(diff(sent[0], expected)));
        // The flag must be a JSON boolean, not a text such as "true".
        QVERIFY(sent[0].value("tipo_destinatario").isBool());
    }
};

QUENZAR_TEST_MAIN(TestOrderNotices)
#include "tst_order_notices.moc"
