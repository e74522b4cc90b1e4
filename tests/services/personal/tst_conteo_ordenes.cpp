// quenzar-test: backend
#include "models/usuario.h"
#include "services/personal/conteo_ordenes_service.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"

// The courier detail's order counts against the local backend: orders match by name, and every character of
// the name that the filter grammar or the pattern would read counts as itself, so a name full of them counts
// his own orders and no one else's; counts come from the backend's count, past the 1,000-row read limit.
class TestConteoOrdenes : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    void ordenes(const QString &tenant, const QString &repartidor, const QString &estado, int cuantas,
                 const QString &tipo = QString()) {
        QVERIFY(backend.exec("insert into ordenes (tenant_id, estado, repartidor_nombre, tipo_orden) select ?::uuid, "
                             "?, ?, nullif(?, '') from generate_series(1, ?)",
                             {tenant, estado, repartidor, tipo, cuantas}));
    }

private Q_SLOTS:
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void pattern_data() {
        QTest::addColumn<QString>("palabra");
        QTest::addColumn<QString>("patron");
        QTest::newRow("plain") << "Ana"
                               << "%Ana%";
        QTest::newRow("percent and underscore") << "10%_x"
                                                << "%10\\%\\_x%";
        QTest::newRow("backslash") << "a\\b"
                                   << "%a\\\\b%";
        QTest::newRow("star") << "A*"
                              << "%A_%";
        QTest::newRow("grammar characters stay") << "(a,b.c)"
                                                 << "%(a,b.c)%";
    }
    void pattern() {
        QFETCH(QString, palabra);
        QFETCH(QString, patron);
        QCOMPARE(ConteoOrdenesService::patronContiene(palabra), patron);
    }

    void firstWord() {
        QCOMPARE(ConteoOrdenesService::primeraPalabra("Ana, Pérez (sur)"), QStringLiteral("Ana,"));
        QCOMPARE(ConteoOrdenesService::primeraPalabra("Solo"), QStringLiteral("Solo"));
    }

    // Each name counts its own orders; look-alike names and another company's orders do not count.
    void namesFullOfFilterCharacters_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QStringList>("otros"); // names whose orders must not count
        QTest::newRow("comma and brackets") << "Ana, Pérez (sur)" << QStringList{"Ana López", "Anabel", "(sur)"};
        QTest::newRow("dots") << "J.R. Díaz" << QStringList{"JXRX Díaz", "J Díaz"};
        QTest::newRow("percent") << "100% Rápido" << QStringList{"100 Rápido", "1000 Rápido"};
        QTest::newRow("underscore") << "luis_m" << QStringList{"luisXm", "luis m"};
        QTest::newRow("backslash") << "Eva\\2" << QStringList{"Eva2", "Eva\\3"};
        QTest::newRow("quotes") << "O\"Neil" << QStringList{"ONeil", "O'Neil"};
    }
    void namesFullOfFilterCharacters() {
        QFETCH(QString, nombre);
        QFETCH(QStringList, otros);
        const TestBackend::Company company = backend.createCompany();
        const TestBackend::Company otra = backend.createCompany();
        const TestBackend::User admin = backend.createUser(company, Rol::Administrador);
        ordenes(company.id, nombre, "ENTREGADO", 3);
        ordenes(company.id, nombre, "POR ENVIAR", 2);
        ordenes(company.id, nombre, "EN TRANSITO", 1);
        ordenes(company.id, nombre, "EN REPARTO", 4); // in neither count
        for (const QString &otro : otros)
            ordenes(company.id, otro, "ENTREGADO", 5);
        ordenes(otra.id, nombre, "ENTREGADO", 7);
        QVERIFY(signInClient(admin.email, admin.password));
        const ConteoOrdenes c = runTask(ConteoOrdenesService::contar(company.id, nombre, false));
        QCOMPARE(c.terminadas, qint64(3));
        QCOMPARE(c.pendientes, qint64(3));
    }

    // As the record says, a one-word name shares the orders of every name that holds the word, in any case.
    void firstWordMatchesOthers() {
        const TestBackend::Company company = backend.createCompany();
        const TestBackend::User admin = backend.createUser(company, Rol::Administrador);
        ordenes(company.id, "Luis", "ENTREGADO", 1);
        ordenes(company.id, "Pedro LUIS Gómez", "ENTREGADO", 2);
        ordenes(company.id, "Pedro", "ENTREGADO", 4);
        QVERIFY(signInClient(admin.email, admin.password));
        QCOMPARE(runTask(ConteoOrdenesService::contar(company.id, "Luis", false)).terminadas, qint64(3));
    }

    void collectorsCountPickups() {
        const TestBackend::Company company = backend.createCompany();
        const TestBackend::User admin = backend.createUser(company, Rol::Administrador);
        ordenes(company.id, "Rita", "RECOGIDO", 2, "RECOGIDA");
        ordenes(company.id, "Rita", "POR RECOGER", 1, "RECOGIDA");
        ordenes(company.id, "Rita", "EN CAMINO", 3, "RECOGIDA");
        ordenes(company.id, "Rita", "ENTREGADO", 9);
        // Shipments that hold a pickup's state (written by hand or by an older client) are not pickups.
        ordenes(company.id, "Rita", "RECOGIDO", 5);
        ordenes(company.id, "Rita", "POR RECOGER", 6);
        ordenes(company.id, "Rita", "EN CAMINO", 7);
        QVERIFY(signInClient(admin.email, admin.password));
        const ConteoOrdenes c = runTask(ConteoOrdenesService::contar(company.id, "Rita", true));
        QCOMPARE(c.terminadas, qint64(2));
        QCOMPARE(c.pendientes, qint64(4));
        QCOMPARE(runTask(ConteoOrdenesService::contar(company.id, "Rita", false)).terminadas, qint64(9));
    }

    // More orders than one read returns: the count is the backend's, not the rows of a read.
    void pastTheReadLimit() {
        const TestBackend::Company company = backend.createCompany();
        const TestBackend::User admin = backend.createUser(company, Rol::Administrador);
        ordenes(company.id, "Mucho Trabajo", "ENTREGADO", 1250);
        QVERIFY(signInClient(admin.email, admin.password));
        QCOMPARE(runTask(ConteoOrdenesService::contar(company.id, "Mucho Trabajo", false)).terminadas, qint64(1250));
        // Nothing is read without a name or a company.
        QCOMPARE(runTask(ConteoOrdenesService::contar(company.id, "", false)).terminadas, qint64(0));
        QCOMPARE(runTask(ConteoOrdenesService::contar("", "Mucho Trabajo", false)).terminadas, qint64(0));
    }
};

QUENZAR_TEST_MAIN(TestConteoOrdenes)
#include "tst_conteo_ordenes.moc"
