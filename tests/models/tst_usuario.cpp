#include "models/usuario.h"
#include "support/test_app.h"

#include <QJsonDocument>

class TestUsuario : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        const QJsonObject row = QJsonDocument::fromJson(("{\"v\":" + json + "}").toUtf8()).object();
        QCOMPARE(esVerdadero(row.value("v")), set);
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
        QTest::newRow("lower-case role") << R"({"rol":"administrador","nombre":"Ana"})"
                                         << "ADMINISTRADOR"
                                         << "Ana";
        QTest::newRow("null role") << R"({"rol":null,"nombre":"Ana"})"
                                   << ""
                                   << "Ana";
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

    void emptyCompanyKeyIsNoCompany() {
        QVERIFY(!Usuario::fromJson(QJsonObject{{"tenant_id", ""}}).tenantId);
        QVERIFY(!Usuario::fromJson(QJsonObject{{"tenant_id", QJsonValue::Null}}).tenantId);
        QCOMPARE(*Usuario::fromJson(QJsonObject{{"tenant_id", "abc"}}).tenantId, QStringLiteral("abc"));
    }
};

QUENZAR_TEST_MAIN(TestUsuario)
#include "tst_usuario.moc"
