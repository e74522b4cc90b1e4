// quenzar-test: backend
#include "models/usuario.h"
#include "platform/supabase/supabase_client.h"
#include "services/lectura_paginada.h"
#include "services/ordenes/busqueda_ordenes_service.h"
#include "services/sucursales_service.h"
#include "support/app_harness.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"

#include <QSet>

// The lists read through the paged reader, each past the 1,000 rows one read of the hosted service (and of the
// test backend) answers: every row comes, none twice.
class TestLecturaPaginada : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();

    static QSet<QString> idsDe(const QList<QJsonObject> &filas) {
        QSet<QString> ids;
        for (const QJsonObject &f : filas)
            ids.insert(f.value(QStringLiteral("id")).toString());
        return ids;
    }

private Q_SLOTS:
    void initTestCase() {
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
    }

    void cleanup() { runTask(supabase().auth().signOut()); }

    void listasDeMasDeMilFilas_data() {
        QTest::addColumn<QString>("lista");
        QTest::newRow("senders of the order pages") << "emisores";
        QTest::newRow("recipients of the order pages") << "destinatarios";
        QTest::newRow("branches") << "sucursales";
        QTest::newRow("search results") << "busqueda";
    }
    void listasDeMasDeMilFilas() {
        QFETCH(QString, lista);
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        const QString tabla = lista == QLatin1String("busqueda") ? QStringLiteral("ordenes") : lista;
        const QString columnas = lista == QLatin1String("busqueda") ? QStringLiteral("provincia_destino, descripcion")
                                                                    : QStringLiteral("nombre, direccion");
        QVERIFY(backend.exec(QStringLiteral("insert into %1 (tenant_id, %2) select ?::uuid, 'Granma', 'fila ' || g "
                                            "from generate_series(1, 1001) g")
                                 .arg(tabla, columnas),
                             {company.id}));
        QVERIFY(signInClient(admin.email, admin.password));
        QList<QJsonObject> filas;
        if (lista == QLatin1String("sucursales"))
            filas = runTask(SucursalesService::cargarSucursales(company.id)).sucursales;
        else if (lista == QLatin1String("busqueda"))
            filas = runTask(BusquedaOrdenesService::buscarOrdenes(QString(), QStringLiteral("Granma")));
        else
            filas = runTask(leerClientesPorNombre(lista, company.id));
        QCOMPARE(filas.size(), 1001);
        QCOMPARE(idsDe(filas).size(), 1001);
    }
};

QUENZAR_TEST_MAIN(TestLecturaPaginada)
#include "tst_lectura_paginada.moc"
