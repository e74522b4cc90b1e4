// quenzar-test: backend
#include "models/usuario.h"
#include "services/ordenes/nombre_creado_por.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"

// Checks which name is given as an order's creator: the company's, the user's or a fixed text.
// Each row of regla_data drives regla, which creates a company, signs in its administrator, alters
// the company row by SQL and compares the task's answer; paraOrden is checked on plain values. The
// metatype declaration lets an optional text be a column of the data table.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestNombreCreadoPor : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    // QtTest runs this once, before the first row, and runs no test function if it fails. The rows
    // therefore share one client, and each creates its own company.
    void initTestCase() {
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void regla_data() {
        QTest::addColumn<QString>("rol");
        QTest::addColumn<std::optional<QString>>("nombre");
        QTest::addColumn<QString>("empresa"); // "con nombre", "sin nombre", "nombre vacío", "ninguna", "ajena"
        QTest::addColumn<QString>("esperado");
        const std::optional<QString> ana(QStringLiteral("Ana"));
        QTest::newRow("employee: own name") << Rol::Empleado << ana << "con nombre"
                                            << "Ana";
        // The optional here holds a null text, while "no company, no name" passes an optional
        // holding nothing.
        QTest::newRow("employee without a name: the company")
            << Rol::Empleado << std::optional<QString>(QString()) << "con nombre"
            << "Transportes Sol";
        QTest::newRow("administrator: the company") << Rol::Administrador << ana << "con nombre"
                                                    << "Transportes Sol";
        QTest::newRow("company without a name") << Rol::Administrador << ana << "sin nombre"
                                                << "Empresa";
        // An empty name is a value and is kept, while the null of the row above gives "Empresa".
        QTest::newRow("company name empty stays empty") << Rol::Administrador << ana << "nombre vacío"
                                                        << "";
        QTest::newRow("no company: the user") << Rol::Administrador << ana << "ninguna"
                                              << "Ana";
        QTest::newRow("no company, no name") << Rol::Administrador << std::optional<QString>() << "ninguna"
                                             << "Usuario Desconocido";
        // The company cannot be read (another company's row): the user's name.
        QTest::newRow("unreadable company") << Rol::Administrador << ana << "ajena"
                                            << "Ana";
    }
    void regla() {
        QFETCH(QString, rol);
        QFETCH(std::optional<QString>, nombre);
        QFETCH(QString, empresa);
        QFETCH(QString, esperado);
        const auto propia = backend.createCompany({.nombre = QStringLiteral("Transportes Sol")});
        // The signed-in user is an administrator in every row; the role under test travels only as
        // an argument.
        const auto user = backend.createUser(propia, Rol::Administrador);
        QVERIFY(signInClient(user.email, user.password));
        std::optional<QString> tenant = propia.id;
        if (empresa == QLatin1String("sin nombre"))
            QVERIFY(backend.exec(QStringLiteral("update tenants set nombre = null where id = ?::uuid"), {propia.id}));
        else if (empresa == QStringLiteral("nombre vacío"))
            QVERIFY(backend.exec(QStringLiteral("update tenants set nombre = '' where id = ?::uuid"), {propia.id}));
        else if (empresa == QLatin1String("ninguna"))
            tenant.reset();
        else if (empresa == QLatin1String("ajena"))
            tenant = backend.createCompany().id;
        QCOMPARE(runTask(NombreCreadoPor::determinar(tenant, rol, nombre)), esperado);
    }

    void paraOrden() {
        // The first text present wins: "Sol" hides "Ana", and the fixed text appears only when
        // both are missing.
        QCOMPARE(NombreCreadoPor::paraOrden(QStringLiteral("Sol"), QStringLiteral("Ana")), QStringLiteral("Sol"));
        QCOMPARE(NombreCreadoPor::paraOrden(std::nullopt, QStringLiteral("Ana")), QStringLiteral("Ana"));
        QCOMPARE(NombreCreadoPor::paraOrden(std::nullopt, std::nullopt), QStringLiteral("Usuario Desconocido"));
    }
};

QUENZAR_TEST_MAIN(TestNombreCreadoPor)
#include "tst_nombre_creado_por.moc"
