/*
 * Pins down how a user row in JSON becomes a Usuario, and how the vehicle catalogue answers known
 * and unknown keys. Most tests come in pairs: a _data function fills a table, and Qt Test runs the
 * function of the same name once per row, where QFETCH reads the columns by name. The JSON columns
 * hold raw JSON text that is parsed just before the call, so a row can tell true, "true" and null
 * apart exactly as they would arrive. No state passes from one test to the next.
 */
#include "models/usuario.h"
#include "support/test_app.h"

#include <QJsonDocument>

class TestUsuario : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Exactly three spellings count as set: JSON true, the lower-case text "true" and the number
    // 1. The other rows mark the edge: "TRUE", 2 and the text "1" all read as false, so a looser
    // conversion would fail here.
    void flags_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("set");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("text true") << "\"true\"" << true;
        QTest::newRow("number 1") << "1" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("text TRUE") << "\"TRUE\"" << false;
        QTest::newRow("number 2") << "2" << false;
        QTest::newRow("text 1") << "\"1\"" << false;
    }

    void flags() {
        QFETCH(QString, json);
        QFETCH(bool, set);
        // The column is pasted in without added quotes, so a text row has to bring its own: the
        // row "text true" gives {"v":"true"}, while the row "true" gives {"v":true}.
        const QJsonObject row = QJsonDocument::fromJson(("{\"v\":" + json + "}").toUtf8()).object();
        QCOMPARE(esVerdadero(row.value("v")), set);
        // The same value also goes through the whole-row parser, so the field cannot drift from
        // the rule of the free function.
        const QJsonObject usuario = QJsonDocument::fromJson(("{\"cuenta_suspendida\":" + json + "}").toUtf8()).object();
        QCOMPARE(Usuario::fromJson(usuario).cuentaSuspendida, set);
    }

    void roleAndName_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("plain") << R"({"rol":"EMPLEADO","nombre":"Ana"})"
                               << "EMPLEADO"
                               << "Ana";
        // The role is upper-cased on reading, so code that compares roles can rely on capitals.
        QTest::newRow("lower-case role") << R"({"rol":"administrador","nombre":"Ana"})"
                                         << "ADMINISTRADOR"
                                         << "Ana";
        QTest::newRow("null role") << R"({"rol":null,"nombre":"Ana"})"
                                   << ""
                                   << "Ana";
        // A missing name is kept as it is in the row but shown as "Usuario"; a missing or null
        // role has no such fallback and stays empty.
        QTest::newRow("absent role, null name") << R"({"nombre":null})"
                                                << ""
                                                << "Usuario";
    }

    void roleAndName() {
        QFETCH(QString, json);
        QFETCH(QString, rol);
        QFETCH(QString, nombre);
        const Usuario u = Usuario::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(u.rol, rol);
        QCOMPARE(u.nombreParaMostrar(), nombre);
    }

    // An empty text must not count as a company key: "" and null both leave tenantId without a
    // value, and only real text such as "abc" fills it.
    void emptyCompanyKeyIsNoCompany() {
        QVERIFY(!Usuario::fromJson(QJsonObject{{"tenant_id", ""}}).tenantId);
        QVERIFY(!Usuario::fromJson(QJsonObject{{"tenant_id", QJsonValue::Null}}).tenantId);
        QCOMPARE(*Usuario::fromJson(QJsonObject{{"tenant_id", "abc"}}).tenantId, QStringLiteral("abc"));
    }
    void staffFlagsAndKind_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("master");
        QTest::addColumn<bool>("recolector");
        QTest::newRow("master as text, collector")
            << R"({"repartidor_master":"true","tipo_repartidor":"RECOLECTOR"})" << true << true;
        QTest::newRow("master as 1, courier kind")
            << R"({"repartidor_master":1,"tipo_repartidor":"REPARTIDOR"})" << true << false;
        QTest::newRow("null kind is a courier")
            << R"({"repartidor_master":null,"tipo_repartidor":null})" << false << false;
        // Unlike the role, the kind is compared exactly as written: only "RECOLECTOR" in capitals
        // makes a collector, and null or unknown kinds do not.
        QTest::newRow("lower-case kind is not a collector")
            << R"({"repartidor_master":"false","tipo_repartidor":"recolector"})" << false << false;
        QTest::newRow("master 0, unknown kind")
            << R"({"repartidor_master":0,"tipo_repartidor":"CHOFER"})" << false << false;
    }

    void staffFlagsAndKind() {
        QFETCH(QString, json);
        QFETCH(bool, master);
        QFETCH(bool, recolector);
        const Usuario u = Usuario::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(u.repartidorMaster, master);
        QCOMPARE(u.esRecolector(), recolector);
    }

    // The column may arrive as comma-joined text or as a JSON list, and both must give the same
    // kind of list. Null, empty text and an empty list all end as an empty list, which stands for
    // every province, not for none.
    void provinces_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("nombres");
        QTest::newRow("null: every province") << "null" << QStringList();
        QTest::newRow("empty text") << "\"\"" << QStringList();
        QTest::newRow("empty list") << "[]" << QStringList();
        QTest::newRow("joined by commas") << "\"La Habana,Matanzas\"" << QStringList{"La Habana", "Matanzas"};
        QTest::newRow("a blank after the comma") << "\"La Habana, Matanzas\"" << QStringList{"La Habana", "Matanzas"};
        QTest::newRow("one name") << "\"Granma\"" << QStringList{"Granma"};
        // Splitting gives "Granma", "" and " "; the blank is trimmed to nothing, and both empty
        // pieces are dropped.
        QTest::newRow("empty pieces dropped") << "\"Granma,, \"" << QStringList{"Granma"};
        QTest::newRow("a list of names") << R"(["Holguín","Las Tunas"])" << QStringList{"Holguín", "Las Tunas"};
        // An entry that is not text is skipped rather than turned into "3" or an empty name.
        QTest::newRow("a list with a number") << R"(["Holguín",3])" << QStringList{"Holguín"};
    }

    void provinces() {
        QFETCH(QString, json);
        QFETCH(QStringList, nombres);
        const QJsonObject row = QJsonDocument::fromJson(("{\"provincias_asignadas\":" + json + "}").toUtf8()).object();
        QCOMPARE(Usuario::fromJson(row).provincias, nombres);
    }

    void vehicles_data() {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<bool>("conocido");
        QTest::newRow("moto") << "moto"
                              << "Moto" << true;
        QTest::newRow("camion") << "camion"
                                << "Camión" << true;
        QTest::newRow("auto") << "auto"
                              << "Auto" << true;
        // Keys are matched with their case, so "Van" is unknown. An unknown key still gets the
        // "Moto" label, which is why the label alone cannot tell a real moto from a fallback and
        // conocido is checked beside it.
        QTest::newRow("another case is unknown") << "Van"
                                                 << "Moto" << false;
        QTest::newRow("unknown value") << "avion"
                                       << "Moto" << false;
        QTest::newRow("empty") << ""
                               << "Moto" << false;
    }

    void vehicles() {
        QFETCH(QString, valor);
        QFETCH(QString, etiqueta);
        QFETCH(bool, conocido);
        QCOMPARE(Vehiculos::de(valor).etiqueta, etiqueta);
        QCOMPARE(Vehiculos::conocido(valor), conocido);
        // The size is fixed here although the rows name only three known keys, so adding or
        // removing a vehicle means changing this number too.
        QCOMPARE(Vehiculos::todos().size(), 5);
    }
};

QUENZAR_TEST_MAIN(TestUsuario)
#include "tst_usuario.moc"
