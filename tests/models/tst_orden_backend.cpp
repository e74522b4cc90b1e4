// quenzar-test: backend
#include "models/item_adicional.h"
#include "models/orden.h"
#include "platform/supabase/supabase_client.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QJsonDocument>

// Orders as the backend really returns them (numeric, timestamp and jsonb columns, embedded recipients) read into
// `Orden`, summed without losing cents, and kept in the cache form.
class TestOrdenBackend : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // Both are filled once in initTestCase and read by the later slots. The client signs in as a
    // user of companyA, while companyB stands for the other side: a tenant an order must not move
    // to and whose rows must not show.
    TestBackend::Company companyA, companyB;

    // The left embed keeps an order that has no recipient in the answer. A linked recipient's
    // columns arrive as a nested object inside the order's own JSON, which is the shape
    // `Orden::fromJson` has to take apart.
    static const QString &courierSelect() {
        static const QString select = QStringLiteral(
            "*, destinatarios!left(nombre, telefono, direccion, municipio, provincia, consejo_popular_batey)");
        return select;
    }

    // Writes and reads back in one request, so the returned object already holds the column
    // defaults and whatever the backend filled in. `single()` yields one object instead of an
    // array. A refused write comes out as a PostgrestException, which `codeOf` below relies on.
    QJsonObject insert(const QJsonObject &row) {
        return runTask(supabase().from("ordenes").insert(row).select(courierSelect()).single());
    }

private Q_SLOTS:
    // Order matters: the client must exist before anyone signs in, and the company before its
    // user. Qt Test runs this slot first and skips the others when it fails, so they can count on
    // a signed-in administrator of companyA.
    void initTestCase() {
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        companyA = backend.createCompany();
        companyB = backend.createCompany();
        const auto admin = backend.createUser(companyA, "ADMINISTRADOR");
        QVERIFY(signInClient(admin.email, admin.password));
    }

    void readsAStoredShipment() {
        // The first item is charged by weight, 2.5 x 30.0 = 75.00, and the second at its fixed
        // price of 45.99. Together they give the 12099 cents expected further down.
        const QJsonArray items{ItemAdicional{"Televisor", ItemAdicional::TipoLibra, 2.5, 30.0, 0.0}.toJson(),
                               ItemAdicional{"Bicicleta", ItemAdicional::TipoPrecioFijo, 0.0, 0.0, 45.99}.toJson()};
        const QJsonObject row = insert({{"tenant_id", companyA.id},
                                        {"estado", "POR ENVIAR"},
                                        {"emisor_nombre", "Pedro Pérez"},
                                        {"destinatario_nombre", "Ana Díaz"},
                                        {"direccion_destino", "Calle 23"},
                                        {"provincia_destino", "La Habana"},
                                        {"municipio_destino", "Playa"},
                                        {"fecha_creacion", "2026-03-02T09:15:30.250"},
                                        {"fecha_entrega", "2026-03-09T00:00:00"},
                                        {"monto_cobrar", 25.1},
                                        {"precio_total_envio", 0.285},
                                        {"moneda", "USD"},
                                        {"moneda_precio_total_envio", "USD"},
                                        {"peso", 12.75},
                                        {"cantidad_bultos", 3},
                                        {"tiene_remesa", true},
                                        {"cantidad_remesa", 100},
                                        {"requiere_pago", true},
                                        {"items_adicionales", items},
                                        {"notas", "  Llamar antes  "}});
        const Orden o = Orden::fromJson(row);
        // An id that is missing or a JSON null turned into text would both slip into later
        // queries, so the empty string and the word "null" are ruled out separately.
        QVERIFY(!o.id.isEmpty() && o.id != "null");
        QVERIFY(o.numeroOrden != "N/A"); // assigned by the backend
        QCOMPARE(o.tenantId, std::optional<QString>(companyA.id));
        QCOMPARE(o.receptor, QStringLiteral("Ana Díaz"));
        QCOMPARE(o.provinciaDestino, std::optional<QString>("La Habana"));
        // The stored text carries no offset, so it is read as local wall-clock time with its
        // milliseconds kept. Treating it as UTC would shift the hour on any machine outside that
        // zone.
        QCOMPARE(o.fechaCreacion, QDateTime(QDate(2026, 3, 2), QTime(9, 15, 30, 250)));
        QCOMPARE(o.fechaCreacion.timeSpec(), Qt::LocalTime);
        QCOMPARE(o.fechaEntrega, std::optional<QDateTime>(QDateTime(QDate(2026, 3, 9), QTime(0, 0))));
        QVERIFY(o.fechaEstimadaEntrega.has_value()); // filled by the backend
        QCOMPARE(o.montoCobrar, Money::fromCents(2510));
        // Half a cent goes up: 0.285 becomes 29 cents. Multiplying the double 0.285 by 100 lands
        // just under 28.5, and rounding that would give 28.
        QCOMPARE(o.precioTotalEnvio, std::optional<Money>(Money::fromCents(29)));
        QCOMPARE(o.cantidadRemesa, std::optional<Money>(Money::fromCents(10000)));
        QCOMPARE(o.peso, std::optional<double>(12.75));
        QCOMPARE(o.cantidadBultos, 3);
        QCOMPARE(o.notas, std::optional<QString>("Llamar antes"));
        QVERIFY(o.itemsAdicionales.has_value());
        QCOMPARE(o.itemsAdicionales->size(), 2);
        QCOMPARE(o.totalItemsAdicionales(), Money::fromCents(7500 + 4599));
        QCOMPARE(o.tipoEfectivo(), QStringLiteral("ENVIO"));
        QVERIFY(!o.tieneRepartidor());

        // The trip goes through real JSON text, not just the object in memory, so a field that
        // `toJson` drops or writes in a form `fromJson` reads differently breaks the equality.
        const QJsonObject cache = QJsonDocument::fromJson(QJsonDocument(o.toJson()).toJson()).object();
        QVERIFY(Orden::fromJson(cache) == o);
    }

    void embeddedRecipientFillsTheGaps() {
        const QJsonObject recipient = runTask(supabase()
                                                  .from("destinatarios")
                                                  .insert(QJsonObject{{"tenant_id", companyA.id},
                                                                      {"nombre", "Rosa"},
                                                                      {"telefono", "+5351234567"},
                                                                      {"provincia", "Holguín"},
                                                                      {"municipio", "Moa"},
                                                                      {"consejo_popular_batey", "Centro"}})
                                                  .select("id")
                                                  .single());
        // The order names no recipient itself, only the link, and disagrees with the linked record
        // on province and phone. That shows which side wins for each field.
        const Orden o = Orden::fromJson(insert({{"tenant_id", companyA.id},
                                                {"destinatario_id", recipient.value("id")},
                                                {"provincia_destino", "Granma"},
                                                {"telefono_destinatario", "+5350000000"}}));
        QCOMPARE(o.receptor, QStringLiteral("Rosa"));
        // Province goes the opposite way from the phone: the recipient's Holguín replaces the
        // row's own Granma, and the destination city takes the same value.
        QCOMPARE(o.provinciaDestino, std::optional<QString>("Holguín"));
        QCOMPARE(o.ciudadDestino, std::optional<QString>("Holguín"));
        QCOMPARE(o.municipioDestino, std::optional<QString>("Moa"));
        QCOMPARE(o.telefonoDestinatario, std::optional<QString>("+5350000000")); // the row's own value wins
        QCOMPARE(o.consejoPopularBatey, std::optional<QString>("Centro"));
        QCOMPARE(o.estado, QStringLiteral("POR ENVIAR")); // the column default
        QCOMPARE(o.moneda, QStringLiteral("CUP"));
        QCOMPARE(o.monedaPrecioTotalEnvio, QStringLiteral("CUP")); // from `moneda`
    }

    void theRowKeepsItsInvariants() {
        // This sign-in replaces the administrator's session for the rest of the slot. The next
        // slot signs in again with its own user.
        const auto superAdmin = backend.createUser(companyA, "SUPER_ADMIN"); // row security lets him reach both
        QVERIFY(signInClient(superAdmin.email, superAdmin.password));
        const QString id = insert({{"tenant_id", companyA.id}}).value("id").toString();

        // Turns the outcome of a call into a comparable code. "none" can't be mistaken for an
        // SQLSTATE, so a write that wrongly goes through fails the comparison. Exceptions of other
        // types are not caught here.
        auto codeOf = [](auto &&call) {
            try {
                call();
            } catch (const PostgrestException &e) {
                return e.code();
            }
            return QStringLiteral("none");
        };
        // 42501 is PostgreSQL's insufficient_privilege. The order exists and belongs to companyA;
        // only the change of tenant is refused.
        QCOMPARE(codeOf([&] {
                     runTask(supabase().from("ordenes").update({{"tenant_id", companyB.id}}).eq("id", id).rows());
                 }),
                 QStringLiteral("42501"));
        // Asks the database with plain SQL instead of the signed-in client, so the result shows
        // what is stored and not what a session may see.
        QCOMPARE(backend.query("select tenant_id::text as t from ordenes where id = ?::uuid", {id}).first().value("t"),
                 QVariant(companyA.id));

        // Starts from a well-formed item and swaps only the weight for the text "3", so the check
        // violation (23514) can come from nothing but the type of that value.
        QJsonObject item = ItemAdicional{"TV", ItemAdicional::TipoLibra, 2.0, 3.0, 0.0}.toJson();
        item.insert("peso", "3");
        QCOMPARE(codeOf([&] {
                     insert({{"tenant_id", companyA.id}, {"items_adicionales", QJsonArray{item}}});
                 }),
                 QStringLiteral("23514"));
        // An order without extra items leaves the column out, as the first insert of this slot
        // does and is accepted.
        QCOMPARE(codeOf([&] {
                     insert({{"tenant_id", companyA.id}, {"items_adicionales", QJsonArray{}}});
                 }),
                 QStringLiteral("23514")); // never an empty list
    }

    void aCompanysListSumsToTheCent() {
        // A fresh company keeps orders left by the earlier slots out of the list, so exactly ten
        // rows are expected.
        const auto company = backend.createCompany();
        for (int i = 0; i < 10; ++i)
            QVERIFY(backend.exec("insert into ordenes (tenant_id, monto_cobrar) values (?::uuid, 0.1)", {company.id}));
        // Gives companyB an order to hide. Without it, the empty answer at the end would prove
        // nothing about the separation of companies.
        QVERIFY(backend.exec("insert into ordenes (tenant_id, monto_cobrar) values (?::uuid, 0.2)", {companyB.id}));
        const auto admin = backend.createUser(company, "ADMINISTRADOR");
        QVERIFY(signInClient(admin.email, admin.password));

        const QJsonArray rows = runTask(supabase().from("ordenes").select("*").eq("tenant_id", company.id).rows());
        const QList<Orden> ordenes = Orden::fromJsonList(rows);
        QCOMPARE(ordenes.size(), 10);
        Money total;
        double realTotal = 0.0;
        // `total` adds exact cents, 10 x 10 = 100. `realTotal` adds the first row's 0.1 as a
        // double ten times, which is the same sum because the rows hold equal amounts, and ends at
        // 0.9999999999999999.
        for (const Orden &o : ordenes) {
            total += o.montoCobrar;
            realTotal += rows.first().toObject().value("monto_cobrar").toDouble();
        }
        QCOMPARE(total, Money::fromCents(100));
        QCOMPARE(total.toString(), QStringLiteral("1.00"));
        QVERIFY(realTotal != 1.0); // what the same sum in reals gives

        // The company key of another company reads nothing.
        QVERIFY(runTask(supabase().from("ordenes").select("*").eq("tenant_id", companyB.id).rows()).isEmpty());
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the moc output has to be included after it;
// without that include its meta-object code would be missing at link time.
QUENZAR_TEST_MAIN(TestOrdenBackend)
#include "tst_orden_backend.moc"
