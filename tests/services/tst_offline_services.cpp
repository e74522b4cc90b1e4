/*
 * Starts the offline services with a documents folder that cannot be created and with no network,
 * and checks that the stored queue of operations survives both. The queue is written to the
 * preferences first, so that the sync service has one operation to load. The fake monitor then
 * reports Wi-Fi, the attempt to send fails, and the retry count goes up both in memory and in the
 * preferences. Folder, preferences, monitor and client must all be in place before
 * startOfflineServices runs.
 */
#include "platform/documents_folder.h"
#include "platform/preferences.h"
#include "platform/supabase/supabase_client.h"
#include "services/offline_services.h"
#include "services/offline_storage_service.h"
#include "services/sync_service.h"
#include "support/fake_connectivity.h"
#include "support/run_task.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>

class TestOfflineServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The process's instances can start only once, so this is the one start-up of this binary.
    void startUpWithAnUnusableStoreStillStartsTheQueue() {
        QLoggingCategory::setFilterRules("quenzar.*.info=false");
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the documents folder should go
        blocker.close();
        // The path runs through a regular file, so no folder can be created under it.
        setDocumentsFolderOverride(dir.filePath("blocker/documents"));
        resetPreferences(dir.filePath("preferences.ini"));
        const QJsonArray queue{QJsonObject{{"id", "100"},
                                           {"type", "update_orden_estado"},
                                           {"orden_id", "orden-1"},
                                           {"data", QJsonObject{{"estado", "EN REPARTO"}}},
                                           {"timestamp", "2026-03-01T08:00:00.000"},
                                           {"retries", 0}}};
        preferences().setString("pending_sync_operations", QString::fromUtf8(QJsonDocument(queue).toJson()));
        auto monitor = std::make_unique<FakeConnectivity>();
        // Ownership moves to setConnectivityMonitor below; this raw pointer is kept to drive the
        // installed monitor later.
        FakeConnectivity *net = monitor.get();
        net->kinds = {ConnectionKind::None};
        setConnectivityMonitor(std::move(monitor));
        SupabaseClient::initialize("http://127.0.0.1:9", "anon-key"); // nothing listens there

        runTask(startOfflineServices());

        QVERIFY(!OfflineStorageService::instance().isOpen());
        QVERIFY_THROWS_EXCEPTION(OfflineStorageError,
                                 runTask(OfflineStorageService::instance().savePendingPhoto("/a.jpg", "orden-1")));
        SyncService &sync = SyncService::instance();
        QVERIFY(!sync.isOnline());
        QCOMPARE(sync.pendingOperations().size(), 1);

        // Back online, the stored queue goes to the backend client, which cannot reach it: one failure counted,
        // stored though the journal's folder is unusable.
        net->change({ConnectionKind::Wifi});
        // The send runs on after change() returns, so the check polls until it has ended and
        // retries has gone from 0 to 1.
        QTRY_VERIFY_WITH_TIMEOUT(!sync.isSyncing() && sync.pendingOperations()[0].value("retries").toInt() == 1,
                                 kEsperaLarga);
        // Read back from the preferences, not from the service, to show that the new count was
        // written out.
        const QJsonArray stored =
            QJsonDocument::fromJson(preferences().getString("pending_sync_operations").toUtf8()).array();
        QCOMPARE(stored[0].toObject().value("retries").toInt(), 1);
    }
};

QUENZAR_TEST_MAIN(TestOfflineServices)
#include "tst_offline_services.moc"
