// quenzar-test: backend
// Queued operations replayed through the backend client against the local backend.

#include "platform/supabase/supabase_client.h"
#include "services/backend_sync_executor.h"
#include "services/sync_service.h"
#include "support/backend_client.h"
#include "support/fake_clock.h"
#include "support/queue_rig.h"
#include "support/test_app.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

const QByteArray kJpeg = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");

QByteArray fetch(const QString &url) {
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QDeadlineTimer deadline(10000);
    while (!reply->isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

} // namespace

class TestSyncBackend : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    TestBackend::Company company;
    QString orderId;

    QVariantMap orderRow() {
        return backend
            .query("select estado, fecha_entrega::text as fecha_entrega, entregado_por, foto_entrega, firma_url "
                   "from public.ordenes where id = ?::uuid",
                   {orderId})
            .value(0);
    }

    // Goes online for one replay, to its end.
    void replay(SyncService &sync, FakeConnectivity &net) {
        net.change({ConnectionKind::Wifi});
        QTRY_VERIFY_WITH_TIMEOUT(!sync.isSyncing(), 20000);
        net.change({ConnectionKind::None});
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        useTestBackendClient();
    }

    void init() {
        company = backend.createCompany();
        signInToTestBackend(backend.createUser(company, "REPARTIDOR"));
        orderId = backend
                      .query("insert into public.ordenes (numero_orden, tenant_id, estado, foto_entrega) "
                             "values ('S-1', ?::uuid, 'EN REPARTO', 'https://s/kept.jpg') returning id::text",
                             {company.id})
                      .value(0)
                      .value("id")
                      .toString();
        QVERIFY(!orderId.isEmpty());
    }

    void orderUpdatesReachTheRow() {
        QueueRig<BackendSyncExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        runTask(sync.addOperation({{"estado", "EN REPARTO"}}, orderId, SyncService::UpdateOrdenEstado));
        // Delivered offline before the photo went up: no `foto_entrega` in the data.
        runTask(sync.addOperation(
            {{"estado", "ENTREGADO"}, {"fecha_entrega", "2026-03-02T14:05:07.123"}, {"entregado_por", "Carlos Gómez"}},
            orderId, SyncService::MarkDelivered));
        replay(sync, net);

        QVERIFY(sync.pendingOperations().isEmpty());
        const QVariantMap row = orderRow();
        QCOMPARE(row.value("estado").toString(), QString("ENTREGADO"));
        QVERIFY(row.value("fecha_entrega").toString().startsWith("2026-03-02 14:05:07.123"));
        QCOMPARE(row.value("entregado_por").toString(), QString("Carlos Gómez"));
        QCOMPARE(row.value("foto_entrega").toString(), QString("https://s/kept.jpg")); // untouched
    }

    void uploadsStoreTheImageAndPointTheOrderAtIt_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("dataKey");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("photo") << SyncService::UploadPhoto << "photo_base64" << kJpeg << "foto_entrega"
                               << "/storage/v1/object/public/fotos-perfil/%1/entrega_";
        QTest::newRow("signature") << SyncService::UploadFirma << "firma_base64" << kPng << "firma_url"
                                   << "/storage/v1/object/public/firmas-entrega/%1/firma_";
    }
    void uploadsStoreTheImageAndPointTheOrderAtIt() {
        QFETCH(QString, type);
        QFETCH(QString, dataKey);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, column);
        QFETCH(QString, prefix);
        FakeClock clock;
        QueueRig<BackendSyncExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        runTask(sync.addOperation({{dataKey, QString::fromLatin1(bytes.toBase64())}}, orderId, type));
        clock.advance(std::chrono::seconds(3)); // replayed later: the name carries the time of the replay
        replay(sync, net);

        QVERIFY(sync.pendingOperations().isEmpty());
        const QString url = orderRow().value(column).toString();
        const QString extension = type == SyncService::UploadPhoto ? ".jpg" : ".png";
        // In the courier's company folder.
        QCOMPARE(url, backend.url() + prefix.arg(company.id) + orderId + "_" +
                          QString::number(clock.now().toMSecsSinceEpoch()) + extension);
        QCOMPARE(fetch(url), bytes);
    }

    void failedUpdateAfterUploadUploadsAgainUnderANewName() {
        FakeClock clock;
        QueueRig<BackendSyncExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        // An order id the table refuses (not a uuid): the upload goes through, the order update fails.
        const QString badId = "no-es-un-uuid-" + TestBackend::randomToken(6);
        runTask(sync.addOperation({{"photo_base64", QString::fromLatin1(kJpeg.toBase64())}}, badId,
                                  SyncService::UploadPhoto));
        replay(sync, net);
        QCOMPARE(sync.pendingOperations().size(), 1);
        QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 1);
        clock.advance(std::chrono::seconds(1));
        replay(sync, net);
        QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 2);

        const auto objects = backend.query("select name from storage.objects where bucket_id = 'fotos-perfil' and "
                                           "name like ? order by name",
                                           {company.id + "/entrega_" + badId + "_%"});
        QCOMPARE(objects.size(), 2);
        QVERIFY(objects[0].value("name") != objects[1].value("name"));
    }

    // A replayed write that reaches no row is not done: it follows the failure path and, after the third
    // attempt, is kept aside rather than lost without trace.
    void writeThatReachesNoRowIsNotDone_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("type");
        for (const char *target : {"deleted", "other company"}) {
            for (const QString &type : {SyncService::UpdateOrdenEstado, SyncService::MarkDelivered,
                                        SyncService::UploadPhoto, SyncService::UploadFirma})
                QTest::addRow("%s, %s", target, qPrintable(type)) << QString::fromLatin1(target) << type;
        }
    }
    void writeThatReachesNoRowIsNotDone() {
        QFETCH(QString, target);
        QFETCH(QString, type);
        QString id = orderId;
        if (target == "deleted") {
            QVERIFY(backend.exec("delete from public.ordenes where id = ?::uuid", {orderId}));
        } else {
            // Row security hides another company's order from this courier: the update answers no row, no error.
            const auto other = backend.createCompany();
            id = backend
                     .query("insert into public.ordenes (numero_orden, tenant_id, estado) "
                            "values ('S-2', ?::uuid, 'EN REPARTO') returning id::text",
                            {other.id})
                     .value(0)
                     .value("id")
                     .toString();
            QVERIFY(!id.isEmpty());
        }
        QJsonObject data{{"estado", "ENTREGADO"}, {"entregado_por", "Carlos Gómez"}};
        if (type == SyncService::UploadPhoto)
            data = {{"photo_base64", QString::fromLatin1(kJpeg.toBase64())}};
        if (type == SyncService::UploadFirma)
            data = {{"firma_base64", QString::fromLatin1(kPng.toBase64())}};

        QueueRig<BackendSyncExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        runTask(sync.addOperation(data, id, type));
        for (int attempt = 1; attempt <= 2; ++attempt) {
            replay(sync, net);
            QCOMPARE(sync.pendingOperations().size(), 1);
            QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), attempt);
        }
        replay(sync, net);
        QVERIFY(sync.pendingOperations().isEmpty());
        const QList<QJsonObject> aside = sync.droppedOperations();
        QCOMPARE(aside.size(), 1);
        QCOMPARE(aside[0].value("orden_id").toString(), id);
        QCOMPARE(aside[0].value("type").toString(), type);
        if (target == "other company") {
            const QVariantMap row =
                backend.query("select estado, foto_entrega, firma_url from public.ordenes where id = ?::uuid", {id})
                    .value(0);
            QCOMPARE(row.value("estado").toString(), QString("EN REPARTO"));
            QVERIFY(row.value("foto_entrega").isNull());
            QVERIFY(row.value("firma_url").isNull());
        }
    }

    void damagedImageFailsWithoutUploading() {
        QueueRig<BackendSyncExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        runTask(sync.addOperation({{"firma_base64", "no es base64!"}}, orderId, SyncService::UploadFirma));
        replay(sync, net);
        QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 1);
        QVERIFY(orderRow().value("firma_url").isNull());
        QCOMPARE(backend.query("select 1 from storage.objects where name like ?", {"%firma_" + orderId + "%"}).size(),
                 0);
    }
};

QUENZAR_TEST_MAIN(TestSyncBackend)
#include "tst_sync_backend.moc"
