// quenzar-test: backend
#include "models/usuario.h"
#include "platform/supabase/supabase_client.h"
#include "services/ordenes/busqueda_ordenes_service.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"

// The live card's look-up of an order's courier by the name the order carries: the exact name, else a name that
// contains it in any case. The name is the user's text: "_" and "%" in it match only themselves.
class TestBusquedaOrdenesService : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test rows, with `problem` as the message shown.
    void initTestCase() {
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    // Runs after each row, even a failed one, so no row starts with the previous row's admin
    // signed in.
    void cleanup() { runTask(supabase().auth().signOut()); }

    void repartidorPorNombre_data() {
        QTest::addColumn<QString>("nombre");
        // Empty means that no courier may be found.
        QTest::addColumn<QString>("encontrado");
        QTest::newRow("exact") << "Carlos"
                               << "Carlos";
        QTest::newRow("part, other case") << "ARLO"
                                          << "Carlos";
        // If "_" stood for any one character, C_rlos would find Carlos.
        QTest::newRow("underscore is no wildcard") << "C_rlos"
                                                   << "";
        QTest::newRow("percent is no wildcard") << "Car%s"
                                                << "";
        // Only a part of the stored name, so the exact look-up misses and the containing one must
        // match the "_" as itself.
        QTest::newRow("a real underscore") << "Ana_"
                                           << "Ana_María";
        QTest::newRow("a real percent") << "100%"
                                        << "Rosa 100%";
    }
    void repartidorPorNombre() {
        QFETCH(QString, nombre);
        QFETCH(QString, encontrado);
        // A company for each row: the couriers created for earlier rows belong to other companies
        // and cannot answer this search.
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        for (const char *n : {"Carlos", "Ana_María", "Rosa 100%"})
            backend.createUser({.rol = Rol::Repartidor, .tenantId = company.id, .nombre = QString::fromUtf8(n)});
        QVERIFY(signInClient(admin.email, admin.password));
        const std::optional<QJsonObject> r = runTask(BusquedaOrdenesService::buscarRepartidor(company.id, nombre));
        // No courier becomes an empty string, which is what the two wildcard rows expect.
        QCOMPARE(r ? r->value(QStringLiteral("nombre")).toString() : QString(), encontrado);
    }
};

QUENZAR_TEST_MAIN(TestBusquedaOrdenesService)
#include "tst_busqueda_ordenes_service.moc"
