// quenzar-test: backend
#include "models/money.h"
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
#include <QUuid>

// The lists read through the paged reader, each past the 1,000 rows one read of the hosted service (and of the
// test backend) answers: every row comes, none twice, also when rows are written while the list is read.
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

    // Rows written while a list is read change what is read only by those rows: each page is read after the last
    // key read. After the first page, two of its rows are deleted and rows are added before the place reached and
    // after the end; every row that was there comes once, the ones added after it come too, and the total of a
    // money column moves by exactly those. (Pages by offset shifted under such writes: rows came twice.)
    void writesBetweenPages_data() {
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QString>("orden");
        QTest::addColumn<int>("pagina");
        QTest::newRow("orders by key") << "ordenes"
                                       << "id" << 7;
        QTest::newRow("orders by key, pages that divide them") << "ordenes"
                                                               << "id" << 10;
        QTest::newRow("senders by name, Z to A, nameless last") << "emisores"
                                                                << "nombre" << 7;
        QTest::newRow("senders by creation, oldest first") << "emisores"
                                                           << "created_at" << 9;
    }
    void writesBetweenPages() {
        QFETCH(QString, tabla);
        QFETCH(QString, orden);
        QFETCH(int, pagina);
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        const auto uuid = [](const QString &inicio) {
            return inicio + QUuid::createUuid().toString(QUuid::WithoutBraces).mid(inicio.size());
        };
        const auto fila = [&](const QString &id, int i, const QVariant &nombre, const QString &creada) {
            if (tabla == QLatin1String("ordenes"))
                return backend.exec("insert into ordenes (id, tenant_id, precio_total_envio) values (?::uuid, "
                                    "?::uuid, ?::numeric)",
                                    {id, company.id, QStringLiteral("%1.25").arg(i)});
            return backend.exec("insert into emisores (id, tenant_id, nombre, created_at) values (?::uuid, ?::uuid, ?, "
                                "?::timestamptz)",
                                {id, company.id, nombre, creada});
        };
        QSet<QString> originales;
        Money totalOriginal;
        for (int i = 1; i <= 30; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // Names repeat and some are missing, so the key's tie-break and its nulls are read across pages.
            const QVariant nombre = i % 7 == 0
                                        ? QVariant(QMetaType::fromType<QString>())
                                        : QVariant(QStringLiteral("n%1").arg(i - i % 3, 2, 10, QLatin1Char('0')));
            QVERIFY(fila(id, i, nombre, QStringLiteral("2025-01-01T08:%1:00Z").arg(i, 2, 10, QLatin1Char('0'))));
            originales.insert(id);
            totalOriginal += Money::parse(QStringLiteral("%1.25").arg(i)).value();
        }
        QVERIFY(signInClient(admin.email, admin.password));

        const auto consulta = [tabla, orden, company] {
            auto q =
                supabase().from(tabla).select(QStringLiteral("id, nombre")).eq(QStringLiteral("tenant_id"), company.id);
            if (tabla == QLatin1String("ordenes"))
                q.select(QStringLiteral("id, precio_total_envio"));
            if (orden == QLatin1String("nombre"))
                q.order(QStringLiteral("nombre"));
            else
                q.order(orden, true);
            return q;
        };
        QStringList leidas;
        QSet<QString> despues;
        Money total;
        Money totalDespues;
        QString problema;
        int paginas = 0;
        runTask(recorrerPaginas(
            consulta,
            [&](const QJsonArray &filas) {
                ++paginas;
                for (const QJsonValue &v : filas) {
                    leidas << v.toObject().value(QStringLiteral("id")).toString();
                    total += Money::fromDouble(v.toObject().value(QStringLiteral("precio_total_envio")).toDouble());
                }
                if (paginas != 1)
                    return;
                for (const QJsonValue &v : {filas.first(), filas.last()}) {
                    if (!backend.exec(QStringLiteral("delete from %1 where id = ?::uuid").arg(tabla),
                                      {v.toObject().value(QStringLiteral("id")).toString()}))
                        problema = QStringLiteral("delete");
                }
                // Before the place reached: the smallest key, the first name going down, the oldest.
                for (int i = 0; i < 3; ++i) {
                    if (!fila(uuid(QStringLiteral("00000000")), 100 + i, QStringLiteral("zz antes"),
                              QStringLiteral("2000-01-01T00:00:00Z")))
                        problema = QStringLiteral("insert");
                }
                // After the end: the largest key, no name, the newest.
                const QString id = uuid(QStringLiteral("ffffffff"));
                if (!fila(id, 200, QVariant(QMetaType::fromType<QString>()), QStringLiteral("2100-01-01T00:00:00Z")))
                    problema = QStringLiteral("insert");
                despues.insert(id);
                totalDespues = Money::parse(QStringLiteral("200.25")).value();
            },
            pagina));
        QVERIFY2(problema.isEmpty(), qPrintable(problema));
        QVERIFY(paginas > 2);
        const QSet<QString> vistas(leidas.cbegin(), leidas.cend());
        QCOMPARE(leidas.size(), vistas.size());
        QCOMPARE(vistas, originales + despues);
        if (tabla == QLatin1String("ordenes"))
            QCOMPARE(total, totalOriginal + totalDespues);
    }

    // The read's order is made total by "id" and its key columns are read along, whatever the caller selected:
    // the keys of the last row read tell where the next page starts.
    void keysAreReadAlong() {
        const auto company = backend.createCompany();
        const auto admin = backend.createUser(company, Rol::Administrador);
        QVERIFY(backend.exec("insert into emisores (tenant_id, nombre, created_at) select ?::uuid, 'mismo nombre', "
                             "timestamptz '2025-01-01' from generate_series(1, 25)",
                             {company.id}));
        QVERIFY(signInClient(admin.email, admin.password));
        const QJsonArray filas = runTask(leerEnPaginas(
            [company] {
                return supabase()
                    .from(QStringLiteral("emisores"))
                    .select(QStringLiteral("nombre"))
                    .eq(QStringLiteral("tenant_id"), company.id)
                    .order(QStringLiteral("created_at"), true);
            },
            4));
        QSet<QString> ids;
        for (const QJsonValue &v : filas)
            ids.insert(v.toObject().value(QStringLiteral("id")).toString());
        QCOMPARE(filas.size(), 25);
        QCOMPARE(ids.size(), 25);
    }
};

QUENZAR_TEST_MAIN(TestLecturaPaginada)
#include "tst_lectura_paginada.moc"
