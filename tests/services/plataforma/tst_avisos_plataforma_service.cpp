// quenzar-test: backend
// quenzar-test: timeout 180
// The platform's notices to a company's staff: which notice the shell finds, and which rows closing it marks read
// (every unread copy of that broadcast in the company, written for each administrator and employee, and nothing
// else), signed in as an employee, whose closing marks his colleagues' copies too.
#include "models/usuario.h"
#include "services/plataforma/avisos_plataforma_service.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/test_backend.h"
#include "support/write_fault.h"

#include <QJsonObject>

namespace {

const QString kRepartidorDeLaEmpresa = QStringLiteral("<repartidor>");

QVariant nulo() {
    return QVariant(QMetaType::fromType<QString>());
}

} // namespace

class TestAvisosPlataforma : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    TestBackend::Company company;
    TestBackend::User courier;

    // A row as the console's procedure writes it for a staff member, with `cambios` in place of its values (an
    // invalid value: null); `antiguedad` seconds older than now.
    QString aviso(const QString &tenantId, const QVariantMap &cambios = {}, int antiguedad = 0) {
        QVariantMap v{{"titulo", "Mantenimiento"},
                      {"mensaje", "El sistema no estará disponible el domingo."},
                      {"tipo", "general"},
                      {"repartidor_id", QVariant()},
                      {"tiene_adjunto", "true"},
                      {"tipo_adjunto", "url"},
                      {"url_adjunto", "https://estado.example/mantenimiento"},
                      {"archivo_url", QVariant()},
                      {"archivo_nombre", QVariant()},
                      {"leida", "false"}};
        for (auto it = cambios.cbegin(); it != cambios.cend(); ++it)
            v.insert(it.key(), it.value() == kRepartidorDeLaEmpresa ? QVariant(courier.usuarioId) : it.value());
        const QStringList columnas{"titulo",       "mensaje",     "tipo",        "repartidor_id",  "tiene_adjunto",
                                   "tipo_adjunto", "url_adjunto", "archivo_url", "archivo_nombre", "leida"};
        QVariantList valores{tenantId};
        for (const QString &c : columnas)
            valores << (v.value(c).isValid() ? v.value(c) : nulo());
        valores << antiguedad;
        const auto filas = backend.query(
            QStringLiteral(
                "insert into notificaciones_repartidores (tenant_id, %1, created_at) values (?::uuid, ?, ?, "
                "?, ?, ?::boolean, ?, ?, ?, ?, ?::boolean, now() - make_interval(secs => ?::double precision)) "
                "returning id::text")
                .arg(columnas.join(QStringLiteral(", "))),
            valores);
        return filas.value(0).value("id").toString();
    }

private Q_SLOTS:
    void init() {
        FakeCredentialStore::install();
        QString problem;
        QVERIFY2(freshBackendClient(&problem), qPrintable(problem));
        company = backend.createCompany();
        backend.createUser(company, Rol::Administrador);
        courier = backend.createUser(company, Rol::Repartidor);
        const auto empleado = backend.createUser(company, Rol::Empleado);
        QVERIFY(signInClient(empleado.email, empleado.password));
    }

    // Closing the newest notice marks its copies: the same company, title, text and attachment, on a row that is a
    // notice to the staff. Everything else stays as it was.
    void closingMarksTheCopiesOfTheNoticeOnly_data() {
        QTest::addColumn<QVariantMap>("vecino"); // how the other row differs from the notice shown
        QTest::addColumn<bool>("otraEmpresa");
        QTest::addColumn<bool>("marcado");
        QTest::newRow("a colleague's copy") << QVariantMap() << false << true;
        QTest::newRow("the same text without the attachment")
            << QVariantMap{{"tiene_adjunto", "false"}, {"tipo_adjunto", QVariant()}, {"url_adjunto", QVariant()}}
            << false << false;
        QTest::newRow("a copy without a kind") << QVariantMap{{"tipo", QVariant()}} << false << true;
        QTest::newRow("a copy with an empty courier key") << QVariantMap{{"repartidor_id", ""}} << false << true;
        QTest::newRow("another title") << QVariantMap{{"titulo", "Mantenimiento 2"}} << false << false;
        QTest::newRow("another text") << QVariantMap{{"mensaje", "El sistema no estará disponible el lunes."}} << false
                                      << false;
        QTest::newRow("text differing only in a blank")
            << QVariantMap{{"mensaje", "El sistema no estará disponible el domingo. "}} << false << false;
        QTest::newRow("another link") << QVariantMap{{"url_adjunto", "https://estado.example/otro"}} << false << false;
        QTest::newRow("another file") << QVariantMap{{"archivo_url", "https://estado.example/otro.pdf"}} << false
                                      << false;
        QTest::newRow("a file instead of the link") << QVariantMap{{"tipo_adjunto", "archivo"},
                                                                   {"url_adjunto", QVariant()},
                                                                   {"archivo_url", "https://estado.example/aviso.pdf"},
                                                                   {"archivo_nombre", "aviso.pdf"}}
                                                    << false << false;
        QTest::newRow("the same notice to a courier")
            << QVariantMap{{"repartidor_id", kRepartidorDeLaEmpresa}} << false << false;
        QTest::newRow("another kind of row") << QVariantMap{{"tipo", "nueva_orden"}} << false << false;
        QTest::newRow("another company's copy") << QVariantMap() << true << false;
    }

    void closingMarksTheCopiesOfTheNoticeOnly() {
        QFETCH(QVariantMap, vecino);
        QFETCH(bool, otraEmpresa);
        QFETCH(bool, marcado);
        // The neighbour row is older, so the notice shown is the one made here.
        const QString otro = aviso(otraEmpresa ? backend.createCompany().id : company.id, vecino, 60);
        const QString mostrado = aviso(company.id);
        const std::optional<QJsonObject> fila = runTask(AvisosPlataformaService::avisoPendiente(company.id));
        QVERIFY(fila);
        QCOMPARE(fila->value("id").toString(), mostrado);

        QVERIFY(runTask(AvisosPlataformaService::marcarLeido(*fila)));
        QVERIFY(backend.noticeRead(mostrado));
        QCOMPARE(backend.noticeRead(otro), marcado);
    }

    // Several staff members, each with a copy, and an administrator's copy among them: one close marks all.
    void everyCopyOfABroadcastIsMarked() {
        QStringList copias;
        for (int i = 0; i < 7; ++i)
            copias << aviso(company.id, {}, i);
        const QString otroAviso = aviso(company.id, {{"titulo", "Tarifas nuevas"}}, 30);
        const std::optional<QJsonObject> fila = runTask(AvisosPlataformaService::avisoPendiente(company.id));
        QVERIFY(fila);
        QCOMPARE(fila->value("id").toString(), copias.first());
        QVERIFY(runTask(AvisosPlataformaService::marcarLeido(*fila)));
        for (const QString &id : copias)
            QVERIFY2(backend.noticeRead(id), qPrintable(id));
        QVERIFY(!backend.noticeRead(otroAviso));
        // The next check finds the other notice.
        const std::optional<QJsonObject> siguiente = runTask(AvisosPlataformaService::avisoPendiente(company.id));
        QVERIFY(siguiente);
        QCOMPARE(siguiente->value("id").toString(), otroAviso);
    }

    // Whether the notice counts as marked: read afterwards, whoever marked it.
    void whenTheMarkHolds_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("marcado");
        QTest::newRow("a colleague closed it meanwhile") << "leido" << true;
        QTest::newRow("deleted meanwhile") << "borrado" << false;
        QTest::newRow("the backend refuses the write") << "rechazo" << false;
    }

    void whenTheMarkHolds() {
        QFETCH(QString, caso);
        QFETCH(bool, marcado);
        const QString copia = aviso(company.id, {}, 60);
        const QString mostrado = aviso(company.id);
        const std::optional<QJsonObject> fila = runTask(AvisosPlataformaService::avisoPendiente(company.id));
        QVERIFY(fila);
        std::optional<WriteFault> rechazo;
        if (caso == QLatin1String("leido"))
            QVERIFY(backend.exec(QStringLiteral("update notificaciones_repartidores set leida = true where "
                                                "id = ?::uuid"),
                                 {mostrado}));
        else if (caso == QLatin1String("borrado"))
            QVERIFY(
                backend.exec(QStringLiteral("delete from notificaciones_repartidores where id = ?::uuid"), {mostrado}));
        else
            rechazo.emplace(QStringLiteral("notificaciones_repartidores"), QStringLiteral("tenant_id"), company.id,
                            WriteFault::failure(QStringLiteral("permission denied"), QStringLiteral("42501"),
                                                {QStringLiteral("UPDATE")}));
        QVERIFY(!rechazo || rechazo->made());
        QCOMPARE(runTask(AvisosPlataformaService::marcarLeido(*fila)), marcado);
        QCOMPARE(backend.noticeRead(copia), caso != QLatin1String("rechazo"));
    }

    // Couriers' notices pile up unread; the newest hundred of them never hide a notice to the staff.
    void courierNoticesDoNotHideTheStaffNotice() {
        const QString personal = aviso(company.id, {}, 3600);
        QVERIFY(backend.exec(
            QStringLiteral("insert into notificaciones_repartidores (tenant_id, repartidor_id, tipo, titulo, mensaje, "
                           "leida) select ?::uuid, ?, 'nueva_orden', 'Nueva Orden Asignada', 'Orden #' || n, false "
                           "from generate_series(1, 120) n"),
            {company.id, courier.usuarioId}));
        const std::optional<QJsonObject> fila = runTask(AvisosPlataformaService::avisoPendiente(company.id));
        QVERIFY(fila);
        QCOMPARE(fila->value("id").toString(), personal);
    }
    // A copy of a notice the company already closed is a read staff row with the same words written within the
    // hour of it (the console writes a broadcast's copies one after another); the same words sent again a week
    // before or after are another notice, which opens. Other words within the hour are another notice too.
    void aClosedNoticeSilencesItsCopiesWithinTheHourOnly_data() {
        QTest::addColumn<int>("antiguedadNueva"); // seconds before now the unread row was written
        QTest::addColumn<int>("antiguedadLeida"); // and the read one
        QTest::addColumn<QVariantMap>("leida");   // how the read row differs from the unread one
        QTest::addColumn<bool>("abre");
        constexpr int kSemana = 7 * 24 * 3600;
        QTest::newRow("read a week before") << 0 << kSemana << QVariantMap() << true;
        QTest::newRow("read two hours before") << 0 << 2 * 3600 << QVariantMap() << true;
        QTest::newRow("read half an hour before") << 0 << 1800 << QVariantMap() << false;
        QTest::newRow("read half an hour after") << 1800 << 0 << QVariantMap() << false;
        QTest::newRow("read two hours after") << 2 * 3600 << 0 << QVariantMap() << true;
        QTest::newRow("read a week after") << kSemana << 0 << QVariantMap() << true;
        QTest::newRow("other words read half an hour before")
            << 0 << 1800 << QVariantMap{{"mensaje", "El sistema no estará disponible el lunes."}} << true;
    }
    void aClosedNoticeSilencesItsCopiesWithinTheHourOnly() {
        QFETCH(int, antiguedadNueva);
        QFETCH(int, antiguedadLeida);
        QFETCH(QVariantMap, leida);
        QFETCH(bool, abre);
        leida.insert("leida", "true");
        const QString cerrada = aviso(company.id, leida, antiguedadLeida);
        const QString nueva = aviso(company.id, {}, antiguedadNueva);
        const std::optional<QJsonObject> fila = runTask(AvisosPlataformaService::avisoPendiente(company.id));
        if (abre) {
            QVERIFY2(fila, "the notice does not open: taken for a copy of the one closed");
            QCOMPARE(fila->value("id").toString(), nueva);
            QVERIFY(!backend.noticeRead(nueva));
        } else {
            QVERIFY2(!fila, "a copy of the notice closed opens again");
            QVERIFY2(backend.noticeRead(nueva), "the late copy is left unread");
        }
        QVERIFY(backend.noticeRead(cerrada));
    }
};

QUENZAR_TEST_MAIN(TestAvisosPlataforma)
#include "tst_avisos_plataforma_service.moc"
