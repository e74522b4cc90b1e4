/*
 * Data-driven checks of how a courier is picked for an order's province. One table feeds a rule
 * that judges a single provincias_asignadas value against a province; the other feeds the full
 * choice over a list of couriers, which yields a name or nothing. Both build their couriers mainly
 * through the same JSON helper, and the variant passed in decides how strict the match is and
 * whether a fallback applies.
 */
#include "services/ordenes/asignacion_repartidor.h"
#include "support/test_app.h"

#include <QJsonArray>
#include <QJsonDocument>

using Variante = AsignacionRepartidor::Variante;
// Qt Test keeps table cells by meta type, so both types need this to serve as columns. The macro
// has to stay at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(Variante)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A courier row; `asignadas` is JSON text for provincias_asignadas ("null", "[]", "\"Granma\"", …), or empty for
// a row without the key.
QJsonObject persona(const QString &nombre, const QString &asignadas) {
    // The id is the lower-cased name, so "Zeta" gets id "zeta" and a choice that returned the id
    // instead of nombre would fail the comparisons.
    QJsonObject row{{"id", nombre.toLower()}, {"nombre", nombre}, {"rol", "REPARTIDOR"}};
    if (!asignadas.isEmpty()) {
        // The brackets turn a bare value into a JSON document that fromJson accepts: "5" becomes
        // "[5]" and element 0 is the number. The text must be valid JSON, since a parse failure
        // gives an undefined element and the row ends up without the key.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + asignadas.toUtf8() + "]");
        row.insert("provincias_asignadas", doc.array().at(0));
    }
    return row;
}

// Stands both for a missing province and for an expected result of no courier. It differs from an
// optional that holds empty text.
const std::optional<QString> kNadie;

} // namespace

// Qt Test runs each test slot once per row of the table filled by the slot of the same name plus
// _data.
class TestAsignacionRepartidor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Who serves a province, by the kind of provincias_asignadas, for every variant.
    void atiende_data() {
        // Column order and types must match the values streamed into each row, and the names must
        // match the QFETCH calls.
        QTest::addColumn<QString>("asignadas");
        QTest::addColumn<QString>("provincia");
        QTest::addColumn<bool>("crear");        // create page, and self-service alike
        QTest::addColumn<bool>("editar");       // edit page
        QTest::addColumn<bool>("repetirOrden"); // repeat and pickup alike

        // This row and the next three hold no province at all: that counts as serving everywhere
        // except on the edit page, which wants the province named.
        QTest::newRow("null") << "null"
                              << "Granma" << true << false << true;
        QTest::newRow("missing key") << ""
                                     << "Granma" << true << false << true;
        QTest::newRow("empty list") << "[]"
                                    << "Granma" << true << false << true;
        QTest::newRow("empty text") << "\"\""
                                    << "Granma" << true << false << true;
        QTest::newRow("list holding it") << "[\"Holguín\",\"Granma\"]"
                                         << "Granma" << true << true << true;
        QTest::newRow("list not holding it") << "[\"Holguín\"]"
                                             << "Granma" << false << false << false;
        QTest::newRow("list, other case") << "[\"granma\"]"
                                          << "Granma" << false << false << false;
        QTest::newRow("text equal") << "\"Granma\""
                                    << "Granma" << true << true << true;
        // The blank after the comma must not count as part of the name, or the edit and repeat
        // columns would be false here.
        QTest::newRow("text, comma and blank") << "\"Holguín, Granma\""
                                               << "Granma" << true << true << true;
        // A name that is only part of a longer one matches the create page's substring rule, not the parts rule.
        QTest::newRow("text, part of a name") << "\"La Habana\""
                                              << "Habana" << true << false << false;
        QTest::newRow("text, other case") << "\"florida\""
                                          << "Florida" << false << false << false;
        // A value that is neither list nor text, here and in the next row, is accepted only by the
        // create page and self-service.
        QTest::newRow("number") << "5"
                                << "Granma" << true << false << false;
        QTest::newRow("object") << "{\"a\":1}"
                                << "Granma" << true << false << false;
    }
    void atiende() {
        QFETCH(QString, asignadas);
        QFETCH(QString, provincia);
        QFETCH(bool, crear);
        QFETCH(bool, editar);
        QFETCH(bool, repetirOrden);
        // For a row without the key, value() returns undefined rather than null, so "missing key"
        // and "null" exercise different inputs.
        const QJsonValue valor = persona("X", asignadas).value("provincias_asignadas");
        QCOMPARE(AsignacionRepartidor::atiende(valor, provincia, Variante::CrearOrden), crear);
        QCOMPARE(AsignacionRepartidor::atiende(valor, provincia, Variante::Autoservicio), crear);
        QCOMPARE(AsignacionRepartidor::atiende(valor, provincia, Variante::EditarOrden), editar);
        QCOMPARE(AsignacionRepartidor::atiende(valor, provincia, Variante::RepetirOrden), repetirOrden);
        QCOMPARE(AsignacionRepartidor::atiende(valor, provincia, Variante::Recogida), repetirOrden);
    }

    // The whole choice: list order, the fallback to the first person and the missing province.
    void elegir_data() {
        QTest::addColumn<QList<QJsonObject>>("personas");
        QTest::addColumn<std::optional<QString>>("provincia");
        QTest::addColumn<Variante>("variante");
        QTest::addColumn<std::optional<QString>>("esperado");

        // The create page lists couriers Z to A: Zeta (Granma) before Alfa (every province).
        const QList<QJsonObject> zetaAlfa{persona("Zeta", "\"Granma\""), persona("Alfa", "null")};
        // Both couriers serve Granma, so list order alone decides for Zeta.
        QTest::newRow("create: first that serves")
            << zetaAlfa << std::optional<QString>("Granma") << Variante::CrearOrden << std::optional<QString>("Zeta");
        QTest::newRow("create: every-province courier")
            << zetaAlfa << std::optional<QString>("Holguín") << Variante::CrearOrden << std::optional<QString>("Alfa");
        const QList<QJsonObject> soloOtras{persona("Beto", "[\"Matanzas\"]"), persona("Ana", "\"Cienfuegos\"")};
        // Beto wins by list position, not by alphabet, as Ana would come first by name.
        QTest::newRow("create: nobody serves, first")
            << soloOtras << std::optional<QString>("Granma") << Variante::CrearOrden << std::optional<QString>("Beto");
        QTest::newRow("create: no province, first")
            << soloOtras << kNadie << Variante::CrearOrden << std::optional<QString>("Beto");
        QTest::newRow("create: no couriers")
            << QList<QJsonObject>{} << std::optional<QString>("Granma") << Variante::CrearOrden << kNadie;
        QTest::newRow("self-service: nobody serves, first") << soloOtras << std::optional<QString>("Granma")
                                                            << Variante::Autoservicio << std::optional<QString>("Beto");
        // Self-service falls back to the first courier only when a province is given; the create
        // page does so even without one.
        QTest::newRow("self-service: no province") << soloOtras << kNadie << Variante::Autoservicio << kNadie;
        QTest::newRow("edit: nobody serves, none")
            << soloOtras << std::optional<QString>("Granma") << Variante::EditarOrden << kNadie;
        QTest::newRow("edit: empty province, none")
            << zetaAlfa << std::optional<QString>("") << Variante::EditarOrden << kNadie;
        // Alfa serves every province on the create page but names none on the edit page.
        QTest::newRow("edit: skips the every-province courier")
            << QList<QJsonObject>{persona("Alfa", "null"), persona("Zeta", "\"Holguín, Granma\"")}
            << std::optional<QString>("Granma") << Variante::EditarOrden << std::optional<QString>("Zeta");
        // Alfa's null would cover a named province, yet an empty one yields nobody.
        QTest::newRow("repeat: empty province, none")
            << zetaAlfa << std::optional<QString>("") << Variante::RepetirOrden << kNadie;
        // Beto is first and would be the fallback, but the whole list is searched for a match
        // before falling back.
        QTest::newRow("repeat: every-province preferred to the fallback")
            << QList<QJsonObject>{persona("Beto", "[\"Matanzas\"]"), persona("Ana", "null")}
            << std::optional<QString>("Granma") << Variante::RepetirOrden << std::optional<QString>("Ana");
        QTest::newRow("pickup: nobody covers, first collector")
            << QList<QJsonObject>{persona("Rita", "\"Texas\""), persona("Omar", "\"Ohio\"")}
            << std::optional<QString>("Florida") << Variante::Recogida << std::optional<QString>("Rita");
        // The null assignment makes this courier serve Granma, but with no nombre the result is
        // empty rather than blank text.
        QTest::newRow("courier without a name names nobody")
            << QList<QJsonObject>{QJsonObject{{"id", "1"}, {"provincias_asignadas", QJsonValue()}}}
            << std::optional<QString>("Granma") << Variante::CrearOrden << kNadie;
    }
    void elegir() {
        QFETCH(QList<QJsonObject>, personas);
        QFETCH(std::optional<QString>, provincia);
        QFETCH(Variante, variante);
        QFETCH(std::optional<QString>, esperado);
        QCOMPARE(AsignacionRepartidor::elegir(personas, provincia, variante), esperado);
    }
};

QUENZAR_TEST_MAIN(TestAsignacionRepartidor)
#include "tst_asignacion_repartidor.moc"
