// quenzar-test: backend
// Queued operations replayed through the backend client against the local backend.

#include "platform/documents_folder.h"
#include "platform/preferences.h"
#include "platform/supabase/supabase_client.h"
#include "services/backend_sync_executor.h"
#include "services/offline_storage_service.h"
#include "services/sync_service.h"
#include "support/backend_client.h"
#include "support/fake_clock.h"
#include "support/queue_rig.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"
#include "support/write_fault.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>

namespace {

// Queued in base64 as the photo. The upload test downloads the stored object and compares it with
// these bytes.
const QByteArray kJpeg = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
// The same for the signature, which goes to another bucket and another column of the order.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");

// Downloads with a plain network manager that carries no session, so a result also shows that the
// stored URL can be read without signing in. A network or HTTP error gives an empty array, which
// cannot equal either image.
QByteArray fetch(const QString &url) {
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QDeadlineTimer deadline(kEsperaLarga);
    // The reply only advances while events are processed. The deadline keeps a server that never
    // answers from hanging the test.
    while (!reply->isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

} // namespace

// Each test queues operations in a rig, lets them replay against the real backend and then checks
// both sides: what is left in the queue, and what the order's row or the storage holds.
class TestSyncBackend : public QObject {
    Q_OBJECT

    TestBackend &backend = TestBackend::instance();
    // New for each test, like orderId, so names in storage that contain either of them can only
    // come from the running test.
    TestBackend::Company company;
    QString orderId;
    // A member of the test object, so the folder is removed only after the last test has used the
    // store.
    QTemporaryDir storeDir;

    // Reads the row straight from the database, past the courier's session. A missing order gives
    // an empty map.
    QVariantMap orderRow() {
        return backend
            .query("select estado, fecha_entrega::text as fecha_entrega, entregado_por, foto_entrega, firma_url "
                   "from public.ordenes where id = ?::uuid",
                   {orderId})
            .value(0);
    }

    // Goes online for one replay, to its end.
    void replay(SyncService &sync, FakeConnectivity &net) {
        // Coming online is what sets the queue going; no test calls the replay directly.
        net.change({ConnectionKind::Wifi});
        QTRY_VERIFY_WITH_TIMEOUT(!sync.isSyncing(), kEsperaLarga);
        // Going offline again keeps the queue still while the test looks at it, and makes the next
        // call a new change to online. One call is therefore one attempt, which the retry counts
        // rely on.
        net.change({ConnectionKind::None});
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(backend.available(), qPrintable(backend.problem()));
        useTestBackendClient();
        // The process's local store lives as long as the binary, outside the folders each rig throws away.
        setDocumentsFolderOverride(storeDir.path());
        // The store has to be initialized while the override is in force. The override is lifted
        // right after it, so that later lookups of the folder no longer lead to storeDir.
        runTask(OfflineStorageService::instance().initialize());
        setDocumentsFolderOverride({});
    }

    void init() {
        company = backend.createCompany();
        const TestBackend::User courier = backend.createUser(company, "REPARTIDOR");
        signInToTestBackend(courier);
        // The order carries the courier's name, is out for delivery and already has a photo. That
        // address lets a test notice an update that clears a column it was not given.
        orderId = backend
                      .query("insert into public.ordenes (numero_orden, tenant_id, estado, foto_entrega, "
                             "repartidor_nombre) values ('S-1', ?::uuid, 'EN REPARTO', 'https://s/kept.jpg', ?) "
                             "returning id::text",
                             {company.id, courier.nombre})
                      .value(0)
                      .value("id")
                      .toString();
        // An empty id would send every later operation to no row, so the setup stops here if the
        // insert failed.
        QVERIFY(!orderId.isEmpty());
    }

    void orderUpdatesReachTheRow() {
        // In transit: the queued start applies from there, as the courier app's own write does.
        QVERIFY(backend.exec("update public.ordenes set estado = 'EN TRANSITO' where id = ?::uuid", {orderId}));
        QueueRig<BackendSyncExecutor> rig;
        // The names are bound by position to the rig's members, so their order has to follow the
        // rig's declaration.
        auto &[env, net, exec, sync] = rig;
        // The two operations depend on their order: EN TRANSITO becomes EN REPARTO, and from there
        // ENTREGADO. Replayed the other way round they would not end in the state checked below.
        runTask(sync.addOperation({{"estado", "EN REPARTO"}}, orderId, SyncService::UpdateOrdenEstado));
        // Delivered offline before the photo went up: no `foto_entrega` in the data.
        runTask(sync.addOperation(
            {{"estado", "ENTREGADO"}, {"fecha_entrega", "2026-03-02T14:05:07.123"}, {"entregado_por", "Carlos Gómez"}},
            orderId, SyncService::MarkDelivered));
        replay(sync, net);

        // One replay works through the whole queue: both operations are gone after a single change
        // to online.
        QVERIFY(sync.pendingOperations().isEmpty());
        const QVariantMap row = orderRow();
        QCOMPARE(row.value("estado").toString(), QString("ENTREGADO"));
        // The time of the delivery is stored as it was queued, milliseconds included, and is not
        // replaced by the time of the replay.
        QVERIFY(row.value("fecha_entrega").toString().startsWith("2026-03-02 14:05:07.123"));
        QCOMPARE(row.value("entregado_por").toString(), QString("Carlos Gómez"));
        QCOMPARE(row.value("foto_entrega").toString(), QString("https://s/kept.jpg")); // untouched
    }

    // Photo and signature share one test body and differ in the key of the queued data, the
    // bucket, the column and the file ending. %1 takes the company's id, which is the first folder
    // inside the bucket.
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
        // The fake clock stands still unless it is advanced, so the milliseconds in the object's
        // name can be predicted exactly.
        FakeClock clock;
        QueueRig<BackendSyncExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        runTask(sync.addOperation({{dataKey, QString::fromLatin1(bytes.toBase64())}}, orderId, type));
        clock.advance(std::chrono::seconds(3)); // replayed later: the name carries the time of the replay
        replay(sync, net);

        QVERIFY(sync.pendingOperations().isEmpty());
        // The expected end of the address is, for a photo, entrega_ followed by the order's id,
        // the milliseconds of the replay, 16 hexadecimal digits and .jpg. A signature has firma_
        // and .png instead.
        const QString url = orderRow().value(column).toString();
        const QString extension = type == SyncService::UploadPhoto ? "\\.jpg" : "\\.png";
        // In the courier's company folder, with the time of the replay and a part no one can guess.
        const QRegularExpression shape("^" +
                                       QRegularExpression::escape(backend.url() + prefix.arg(company.id) + orderId +
                                                                  "_" +
                                                                  QString::number(clock.now().toMSecsSinceEpoch())) +
                                       "_[0-9a-f]{16}" + extension + "$");
        QVERIFY2(shape.match(url).hasMatch(), qPrintable(url));
        // Compares the stored object with the original bytes, which also shows that the base64
        // text was decoded before the upload.
        QCOMPARE(fetch(url), bytes);
    }

    // The upload went through and the order's write failed: the next attempt stores the proof again, as a new
    // object (a courier may store his order's proof, never replace one), and the queue goes on to its end.
    void failedUpdateAfterUploadUploadsAgainUnderANewName_data() {
        // The kind is the start of the object's name. Together with the order's id it finds the
        // objects of this one order in the bucket.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("dataKey");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("kind");
        QTest::newRow("photo") << SyncService::UploadPhoto << "photo_base64" << kJpeg << "fotos-perfil"
                               << "foto_entrega"
                               << "entrega_";
        QTest::newRow("signature") << SyncService::UploadFirma << "firma_base64" << kPng << "firmas-entrega"
                                   << "firma_url"
                                   << "firma_";
    }
    void failedUpdateAfterUploadUploadsAgainUnderANewName() {
        QFETCH(QString, type);
        QFETCH(QString, dataKey);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, bucket);
        QFETCH(QString, column);
        QFETCH(QString, kind);
        FakeClock clock;
        QueueRig<BackendSyncExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        // Queued once. Both attempts below replay this same operation, so a second object can only
        // come from the repeated upload.
        runTask(sync.addOperation({{dataKey, QString::fromLatin1(bytes.toBase64())}}, orderId, type));
        {
            // The order's writes fail as a lost backend would.
            WriteFault down("ordenes", "id", orderId, WriteFault::failure("se cayó", "57P01", {"UPDATE"}));
            // Without this check a fault that was not set up would let the first replay succeed,
            // and the failure would then be looked for in the wrong place.
            QVERIFY(down.made());
            replay(sync, net);
            // The upload worked but the operation as a whole did not, so it stays in the queue
            // with one retry counted.
            QCOMPARE(sync.pendingOperations().size(), 1);
            QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 1);
        }
        // The fault ended with the block above, so this attempt can write the order. The moved
        // clock gives the second name another time.
        clock.advance(std::chrono::seconds(1));
        replay(sync, net);
        QVERIFY(sync.pendingOperations().isEmpty());
        // An empty queue alone could also mean that the operation was given up and set aside, so
        // the dropped list is checked too.
        QVERIFY(sync.droppedOperations().isEmpty());

        // Sorting by creation time makes objects[0] the upload of the failed attempt and
        // objects[1] the one of the attempt that worked.
        const auto objects = backend.query("select name from storage.objects where bucket_id = ? and name like ? "
                                           "order by created_at",
                                           {bucket, company.id + "/" + kind + orderId + "_%"});
        // The first object stays in storage after the second attempt; nothing deletes or replaces
        // it.
        QCOMPARE(objects.size(), 2);
        QVERIFY(objects[0].value("name") != objects[1].value("name"));
        // The order must point at the later object, the one uploaded by the attempt that also
        // wrote the row.
        QVERIFY2(orderRow().value(column).toString().endsWith("/" + bucket + "/" + objects[1].value("name").toString()),
                 qPrintable(orderRow().value(column).toString()));
    }

    // The order's id becomes part of the object's path, so text such as a/b would add a folder
    // level. An id that is not a UUID has to fail before anything is uploaded.
    void craftedOrderIdNeverNamesAnObject_data() {
        QTest::addColumn<QString>("ordenId");
        QTest::newRow("parent folder") << "../" + company.id + "/x";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("not an id") << "no-es-un-uuid";
    }
    void craftedOrderIdNeverNamesAnObject() {
        QFETCH(QString, ordenId);
        QueueRig<BackendSyncExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        runTask(sync.addOperation({{"photo_base64", QString::fromLatin1(kJpeg.toBase64())}}, ordenId,
                                  SyncService::UploadPhoto));
        replay(sync, net);
        // The operation is treated as an ordinary failure: it stays in the queue with one retry
        // counted.
        QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 1);
        // The pattern looks for the company's id anywhere in the name, so an object stored in an
        // unexpected folder would be found as well.
        QCOMPARE(backend
                     .query("select 1 from storage.objects where bucket_id = 'fotos-perfil' and name like ?",
                            {"%" + company.id + "%"})
                     .size(),
                 0);
    }

    // recordedBy is the user who saved the local file; the replay runs as courier-1 in both rows.
    // The file may go only when the two are the same.
    void uploadedFileIsForgottenOnlyForItsOwner_data() {
        QTest::addColumn<QString>("recordedBy");
        QTest::addColumn<bool>("forgotten");
        QTest::newRow("the courier's own") << "courier-1" << true;
        QTest::newRow("another courier's") << "courier-2" << false;
    }
    void uploadedFileIsForgottenOnlyForItsOwner() {
        QFETCH(QString, recordedBy);
        QFETCH(bool, forgotten);
        // The rig starts later because the user changes first: the photo is recorded under one
        // user, and the queue must start under the one who replays it.
        QueueRig<BackendSyncExecutor> rig(RigStart::Later);
        auto &[env, net, exec, sync] = rig;
        QVERIFY(QDir().mkpath(env.documents()));
        const QString file = env.documents() + "/foto.jpg";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kJpeg);
        f.close();
        // The executor forgets through the process's store.
        env.user = recordedBy;
        // Records the file in the process's store while env.user is still recordedBy, which ties
        // the entry to that user.
        runTask(OfflineStorageService::instance().savePendingPhoto(file, orderId));
        env.user = "courier-1";
        rig.start();
        // archivo_local names the file the photo came from, so that it can be removed once the
        // upload is done. The image itself travels in the base64 text.
        runTask(sync.addOperation({{"photo_base64", QString::fromLatin1(kJpeg.toBase64())}, {"archivo_local", file}},
                                  orderId, SyncService::UploadPhoto));
        replay(sync, net);
        QVERIFY(sync.pendingOperations().isEmpty());
        // The upload succeeds in both rows. Ownership decides only about the local copy, not about
        // whether the proof reaches the order.
        QVERIFY(orderRow().value("foto_entrega").toString().contains("/entrega_" + orderId + "_"));
        // The file is gone exactly when the courier who replays is also the one who recorded it.
        // Another courier's file stays on disk.
        QCOMPARE(!QFile::exists(file), forgotten);
    }

    // A replayed write that reaches no row is not done: it follows the failure path and, after the third
    // attempt, is kept aside rather than lost without trace.
    void writeThatReachesNoRowIsNotDone_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("type");
        // Two targets with four types give eight rows, so each kind of operation meets both an
        // order that no longer exists and one the courier may not see.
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
        // This data serves the two state changes. The uploads replace it below with their image,
        // since they are queued without a state.
        QJsonObject data{{"estado", "ENTREGADO"}, {"entregado_por", "Carlos Gómez"}};
        if (type == SyncService::UploadPhoto)
            data = {{"photo_base64", QString::fromLatin1(kJpeg.toBase64())}};
        if (type == SyncService::UploadFirma)
            data = {{"firma_base64", QString::fromLatin1(kPng.toBase64())}};

        QueueRig<BackendSyncExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        runTask(sync.addOperation(data, id, type));
        // Attempts one and two leave the operation in the queue with retries at 1 and then 2. The
        // third, after the loop, moves it to the dropped list.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            replay(sync, net);
            QCOMPARE(sync.pendingOperations().size(), 1);
            QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), attempt);
        }
        replay(sync, net);
        QVERIFY(sync.pendingOperations().isEmpty());
        // The dropped record still names the order and the type, so it can be told later which
        // write was not done.
        const QList<QJsonObject> aside = sync.droppedOperations();
        QCOMPARE(aside.size(), 1);
        QCOMPARE(aside[0].value("orden_id").toString(), id);
        QCOMPARE(aside[0].value("type").toString(), type);
        // Only this target still has a row to look at. Its state and both proof columns must be as
        // inserted, although three attempts were made on it.
        if (target == "other company") {
            const QVariantMap row =
                backend.query("select estado, foto_entrega, firma_url from public.ordenes where id = ?::uuid", {id})
                    .value(0);
            QCOMPARE(row.value("estado").toString(), QString("EN REPARTO"));
            QVERIFY(row.value("foto_entrega").isNull());
            QVERIFY(row.value("firma_url").isNull());
        }
    }

    // A queue stored by an earlier version of the program, whose state changes name no states they expect: a replay
    // applies each only while the order is in a state the courier app moves it from to the one it writes. A state
    // staff moved on stays (a cancelled order stays cancelled) and a delivery the office recorded meanwhile is not
    // written over; an order still where the courier left it takes the change.
    void storedRecordsWithoutExpectedStates_data() {
        // Where antes and despues are equal the replay must refuse the change; where they differ
        // it must apply it. The test works out its expectation from that, so a new row has to keep
        // to it.
        QTest::addColumn<QString>("antes");     // the order's state when the phone comes back
        QTest::addColumn<QString>("tipoOrden"); // "" or "RECOGIDA"
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("estado");  // the state the record writes
        QTest::addColumn<QString>("despues"); // the state the replay leaves
        QTest::newRow("start over a cancelled order") << "CANCELADA"
                                                      << "" << SyncService::UpdateOrdenEstado << "EN REPARTO"
                                                      << "CANCELADA";
        QTest::newRow("delivery over a cancelled order") << "CANCELADA"
                                                         << "" << SyncService::MarkDelivered << "ENTREGADO"
                                                         << "CANCELADA";
        // The state is the same before and after, so it cannot show whether the delivery was
        // written. The time and the name of who delivered, checked at the end, decide that.
        QTest::newRow("delivery over one the office recorded") << "ENTREGADO"
                                                               << "" << SyncService::MarkDelivered << "ENTREGADO"
                                                               << "ENTREGADO";
        // An order of type RECOGIDA ends in RECOGIDO and not in ENTREGADO, so pickups need rows of
        // their own.
        QTest::newRow("pickup over one the office recorded") << "RECOGIDO"
                                                             << "RECOGIDA" << SyncService::MarkDelivered << "RECOGIDO"
                                                             << "RECOGIDO";
        QTest::newRow("start of an order in transit") << "EN TRANSITO"
                                                      << "" << SyncService::UpdateOrdenEstado << "EN REPARTO"
                                                      << "EN REPARTO";
        QTest::newRow("delivery of an order out for delivery") << "EN REPARTO"
                                                               << "" << SyncService::MarkDelivered << "ENTREGADO"
                                                               << "ENTREGADO";
        QTest::newRow("pickup of an order on its way") << "EN CAMINO"
                                                       << "RECOGIDA" << SyncService::MarkDelivered << "RECOGIDO"
                                                       << "RECOGIDO";
    }
    void storedRecordsWithoutExpectedStates() {
        QFETCH(QString, antes);
        QFETCH(QString, tipoOrden);
        QFETCH(QString, type);
        QFETCH(QString, estado);
        QFETCH(QString, despues);
        // The office's own record of the order, where it has one.
        QVERIFY(backend.exec("update public.ordenes set estado = ?, tipo_orden = nullif(?, ''), "
                             "fecha_entrega = '2026-01-05 09:30:00', entregado_por = 'Oficina' where id = ?::uuid",
                             {antes, tipoOrden, orderId}));
        QJsonObject data{{"estado", estado}};
        if (type == SyncService::MarkDelivered)
            data = {{"estado", estado}, {"fecha_entrega", "2026-03-02T14:05:07.123"}, {"entregado_por", "Carlos"}};

        // The service must not start yet: the stored queue has to be in the preferences before it
        // loads them.
        QueueRig<BackendSyncExecutor> rig(RigStart::Later);
        auto &[env, net, exec, sync] = rig;
        // Written by hand in the stored form, because addOperation() would produce a record of
        // today's form. This one names the state to write but none that it expects to find.
        const QJsonArray guardada{QJsonObject{{"id", "1740000000000"},
                                              {"type", type},
                                              {"orden_id", orderId},
                                              {"data", data},
                                              {"timestamp", "2026-03-02T14:05:07.123"},
                                              {"retries", 0}}};
        preferences().setString(SyncService::PreferenceKey, QString::fromUtf8(QJsonDocument(guardada).toJson()));
        rig.start();
        // Shows that the stored record was read at the start. Otherwise an empty queue after the
        // replay could pass for an applied change.
        QCOMPARE(sync.pendingOperations().size(), 1);
        replay(sync, net);

        const QVariantMap row = orderRow();
        QCOMPARE(row.value("estado").toString(), despues);
        // Holds because each applied row ends in another state: EN CAMINO to RECOGIDO is applied,
        // while RECOGIDO to RECOGIDO is refused.
        const bool aplicada = antes != despues;
        // A refused change is not dropped at once. After this single attempt it is still in the
        // queue, like other failures.
        QCOMPARE(sync.pendingOperations().isEmpty(), aplicada);
        if (type == SyncService::MarkDelivered) {
            // Delivery data and state stand or fall together: an applied delivery brings the
            // courier's name and time, a refused one leaves Oficina and the January date.
            QCOMPARE(row.value("entregado_por").toString(), aplicada ? QString("Carlos") : QString("Oficina"));
            QVERIFY2(row.value("fecha_entrega")
                         .toString()
                         .startsWith(aplicada ? "2026-03-02 14:05:07.123" : "2026-01-05 09:30:00"),
                     qPrintable(row.value("fecha_entrega").toString()));
        }
    }

    void damagedImageFailsWithoutUploading() {
        QueueRig<BackendSyncExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        // The text has spaces and an exclamation mark, which are not base64 characters. A lenient
        // decoder would skip them and upload whatever bytes came out, so the executor has to
        // reject the text as a whole.
        runTask(sync.addOperation({{"firma_base64", "no es base64!"}}, orderId, SyncService::UploadFirma));
        replay(sync, net);
        QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 1);
        QVERIFY(orderRow().value("firma_url").isNull());
        // Looks in every bucket for a signature of this order, since the address missing from the
        // row would not by itself show that nothing was uploaded.
        QCOMPARE(backend.query("select 1 from storage.objects where name like ?", {"%firma_" + orderId + "%"}).size(),
                 0);
    }
};

QUENZAR_TEST_MAIN(TestSyncBackend)
#include "tst_sync_backend.moc"
