/*
 * Drives SyncService with a fake connection and a fake executor, and checks what it keeps in
 * memory, in the preferences and among the dropped operations. A test usually queues operations
 * while offline, brings the connection up to start a replay, waits until isSyncing() is false and
 * then looks at the calls and the remaining queue. Tests that need a stored queue, a listener or a
 * user in place before the service starts build the rig with RigStart::Later and call start()
 * themselves. The last tests change the signed-in courier and check that each one's queue stays
 * apart.
 */
#include "platform/completion.h"
#include "platform/preferences.h"
#include "services/offline_user_scope.h"
#include "services/sync_operation_executor.h"
#include "services/sync_service.h"
#include "support/fake_clock.h"
#include "support/queue_rig.h"
#include "support/test_app.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <functional>

namespace {

// Answers each operation with `outcome` (true when unset); while `gate` is set, waits for it first.
class FakeExecutor final : public SyncOperationExecutor {
public:
    // Filled before the gate and the outcome are looked at, so it counts attempts, including those
    // that fail, throw or are still waiting.
    QList<QJsonObject> calls;
    // May also throw; the exception then leaves execute() through its task and reaches whoever
    // awaits it.
    std::function<bool(const QJsonObject &)> outcome;
    std::optional<Completion<bool>> gate;

    QCoro::Task<bool> execute(QJsonObject operation) override {
        calls.append(operation);
        if (gate) {
            // The wait runs on a copy because a test may reset `gate` while this call is
            // suspended. Completing `gate` still wakes the copy, as both refer to the same
            // completion.
            const Completion<bool> wait = *gate;
            co_await wait;
        }
        // Asked after the wait, so the answer is the one in force when the gate opens, not when
        // the call began.
        if (outcome && !outcome(operation))
            co_return false;
        co_return true;
    }

    // One entry for each attempt, in the order made: an operation tried twice shows its order
    // twice.
    QStringList calledOrders() const {
        QStringList ids;
        for (const QJsonObject &op : calls)
            ids << op.value("orden_id").toString();
        return ids;
    }
};

// Reads the saved text and not the service's memory, so tests can tell that a change was really
// stored. A missing entry also gives an empty array.
QJsonArray storedQueue() {
    return QJsonDocument::fromJson(preferences().getString("pending_sync_operations").toUtf8()).array();
}

QStringList orderIds(const QList<QJsonObject> &ops) {
    QStringList ids;
    for (const QJsonObject &op : ops)
        ids << op.value("orden_id").toString();
    return ids;
}

QJsonObject estado(const QString &value) {
    return {{"estado", value}};
}

// Has the same six fields that offlineAddIsStoredAndWaits checks in a stored record. `retries`
// lets a test begin with failures already counted.
QJsonObject storedRecord(const QString &id, const QString &type, const QString &orden, int retries) {
    return {{"id", id},
            {"type", type},
            {"orden_id", orden},
            {"data", estado("EN REPARTO")},
            {"timestamp", "2026-03-01T08:00:00.000"},
            {"retries", retries}};
}

// Replaces the whole stored queue, so call it before rig.start() or the first add, while the
// service has not loaded anything yet.
void storeQueue(const QJsonArray &queue) {
    preferences().setString("pending_sync_operations", QString::fromUtf8(QJsonDocument(queue).toJson()));
}

} // namespace

// Lets the list travel as a column of test data. The macro specialises a Qt template, so it has to
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<ConnectionKind>)

class TestSyncService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Turns off only the info messages of the "quenzar." categories; their warnings still show in
    // the test output.
    void initTestCase() { QLoggingCategory::setFilterRules("quenzar.*.info=false"); }

    void offlineAddIsStoredAndWaits() {
        FakeClock clock;
        QueueRig<FakeExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        QVERIFY(!sync.isOnline());

        runTask(sync.addOperation(estado("EN REPARTO"), "orden-1", SyncService::UpdateOrdenEstado));

        const QJsonArray stored = storedQueue();
        QCOMPARE(stored.size(), 1);
        const QJsonObject record = stored[0].toObject();
        // The id is the clock's time in milliseconds, which can be compared here because FakeClock
        // holds it still.
        QCOMPARE(record.value("id").toString(), QString::number(clock.now().toMSecsSinceEpoch()));
        QCOMPARE(record.value("type").toString(), QString("update_orden_estado"));
        QCOMPARE(record.value("orden_id").toString(), QString("orden-1"));
        QCOMPARE(record.value("data").toObject(), estado("EN REPARTO"));
        QCOMPARE(record.value("timestamp").toString(), QString("2026-03-02T09:00:00.000"));
        QCOMPARE(record.value("retries").toInt(), 0);
        // toInt() also gives 0 for a missing field or a string, so the line above alone would not
        // prove that a number was stored.
        QVERIFY(record.value("retries").isDouble());
        QCOMPARE(sync.pendingOperations().size(), 1);
        QVERIFY(exec.calls.isEmpty());
        // A replay asked for while offline answers false and leaves the executor alone.
        QCOMPARE(runTask(sync.syncPendingOperations()), false);
        QVERIFY(exec.calls.isEmpty());
    }

    void onlineAddReplaysAtOnce() {
        QueueRig<FakeExecutor> rig(RigStart::Online);
        auto &[env, net, exec, sync] = rig;

        runTask(sync.addOperation(estado("EN REPARTO"), "orden-1", SyncService::UpdateOrdenEstado));

        // The add only starts the replay, which goes on in the event loop. The call is recorded
        // before the operation leaves the queue, so the test must also wait for the run to end
        // before it looks at the queue.
        QTRY_COMPARE(exec.calls.size(), 1);
        QTRY_VERIFY(!sync.isSyncing());
        QVERIFY(sync.pendingOperations().isEmpty());
        QCOMPARE(storedQueue().size(), 0);
        QCOMPARE(runTask(sync.syncPendingOperations()), true); // empty queue
    }

    void idsStayUniqueWithinOneMillisecond() {
        FakeClock clock; // time stands still
        QueueRig<FakeExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        // All four adds see the same millisecond, so the time alone would give them one id; the
        // service has to make each one different.
        for (int i = 0; i < 4; ++i)
            runTask(
                sync.addOperation(estado("EN REPARTO"), QString("orden-%1").arg(i), SyncService::UpdateOrdenEstado));

        QSet<QString> ids;
        for (const QJsonValue &v : storedQueue())
            ids.insert(v.toObject().value("id").toString());
        QCOMPARE(ids.size(), 4);

        // One of them fails and stays; removal by id must not take its twins along.
        exec.outcome = [](const QJsonObject &op) { return op.value("orden_id") != "orden-2"; };
        net.change({ConnectionKind::Wifi});
        QTRY_VERIFY(!sync.isSyncing());
        QCOMPARE(orderIds(sync.pendingOperations()), QStringList{"orden-2"});
    }

    void failuresKeepPlaceAndCountRetries() {
        QueueRig<FakeExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        for (const QString &orden : {"a", "b", "c"})
            runTask(sync.addOperation(estado("EN REPARTO"), orden, SyncService::UpdateOrdenEstado));
        exec.outcome = [](const QJsonObject &op) { return op.value("orden_id") != "b"; };
        // The three adds were made offline, so this change starts a single run over all of them.
        net.change({ConnectionKind::Wifi});
        QTRY_VERIFY(!sync.isSyncing());

        // The failure of "b" does not stop the run: "c" belongs to another order and is still
        // tried.
        QCOMPARE(exec.calledOrders(), (QStringList{"a", "b", "c"}));
        QCOMPARE(orderIds(sync.pendingOperations()), QStringList{"b"});
        // An operation is tried once in a run, so one run adds one retry. The count must be the
        // same in memory and in the store, or a restart would grant extra attempts.
        QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 1);
        QCOMPARE(storedQueue().size(), 1);
        QCOMPARE(storedQueue()[0].toObject().value("retries").toInt(), 1);
        QCOMPARE(runTask(sync.syncPendingOperations()), false); // still failing, now at 2
        QCOMPARE(storedQueue()[0].toObject().value("retries").toInt(), 2);
    }

    void thirdFailureDropsAndKeepsItAside_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("executorCalls");
        QTest::newRow("failing upload") << SyncService::UploadPhoto << 3;
        // The service fails a type it does not know by itself, without asking the executor, yet
        // counts the failure the same way. It is dropped after three runs with 0 calls.
        QTest::newRow("unknown kind") << QString("borrar_orden") << 0;
    }
    void thirdFailureDropsAndKeepsItAside() {
        QFETCH(QString, type);
        QFETCH(int, executorCalls);
        FakeClock clock;
        QueueRig<FakeExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        // Only the order "ok" succeeds, so the other operation stays behind and fails again in
        // each run.
        exec.outcome = [](const QJsonObject &op) { return op.value("orden_id") == "ok"; };
        runTask(sync.addOperation({{"photo_base64", "/9j/4AAQ"}}, "lost", type));
        clock.advance(std::chrono::milliseconds(5));
        runTask(sync.addOperation(estado("EN REPARTO"), "ok", SyncService::UpdateOrdenEstado));
        net.change({ConnectionKind::Wifi}); // first run: "ok" leaves, "lost" has 1
        QTRY_VERIFY(!sync.isSyncing());

        // Second failure: the operation is still queued with 2 retries, so the run reports false.
        // The next run makes it 3 and drops it.
        QCOMPARE(runTask(sync.syncPendingOperations()), false);
        QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 2);
        QCOMPARE(runTask(sync.syncPendingOperations()), true); // dropped: nothing left failed
        QVERIFY(sync.pendingOperations().isEmpty());
        QCOMPARE(storedQueue().size(), 0);
        // For the upload there are 4 calls in all, three for "lost" and one for "ok", so 3 remain.
        // For the unknown type only "ok" was called, which leaves 0.
        QCOMPARE(exec.calls.size() - 1, executorCalls); // minus the one "ok"

        const QList<QJsonObject> dropped = sync.droppedOperations();
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped[0].value("orden_id").toString(), QString("lost"));
        QCOMPARE(dropped[0].value("type").toString(), type);
        QCOMPARE(dropped[0].value("retries").toInt(), 3);
        // The payload must survive the drop, since the operation is no longer in the queue and
        // this is where its photo is still found.
        QCOMPARE(dropped[0].value("data").toObject().value("photo_base64").toString(), QString("/9j/4AAQ"));
        QVERIFY(!dropped[0].value("dropped_at").toString().isEmpty());
    }

    void anOrdersLaterOperationsWaitForItsFailedOne() {
        FakeClock clock;
        QueueRig<FakeExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        bool uploadWorks = false;
        // Captures `uploadWorks` by reference, so setting it to true later changes the answer
        // without a new outcome.
        exec.outcome = [&](const QJsonObject &op) {
            return op.value("type") != SyncService::UploadPhoto || uploadWorks;
        };
        // Queued ahead of the delivery of the same order. The service must keep that sequence, so
        // a failed photo holds the delivery back.
        runTask(sync.addOperation({{"photo_base64", "/9j/4AAQ"}}, "x", SyncService::UploadPhoto));
        clock.advance(std::chrono::milliseconds(5));
        runTask(sync.addOperation(estado("ENTREGADO"), "x", SyncService::MarkDelivered));
        clock.advance(std::chrono::milliseconds(5));
        runTask(sync.addOperation(estado("EN REPARTO"), "y", SyncService::UpdateOrdenEstado));
        net.change({ConnectionKind::Wifi});
        QTRY_VERIFY(!sync.isSyncing());

        // The delivery of "x" was not tried behind its failed photo; the other order went through.
        QCOMPARE(exec.calledOrders(), (QStringList{"x", "y"}));
        QCOMPARE(sync.pendingOperations().size(), 2);
        QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 1);
        // Being held back is not a failure: the delivery keeps 0 retries and loses none of its
        // attempts.
        QCOMPARE(sync.pendingOperations()[1].value("retries").toInt(), 0);

        uploadWorks = true;
        QCOMPARE(runTask(sync.syncPendingOperations()), true);
        // The first run tried the photo of "x" and then "y". The second tries the photo again and,
        // as it now succeeds, goes on to the delivery in the same run.
        QCOMPARE(exec.calledOrders(), (QStringList{"x", "y", "x", "x"}));
        QCOMPARE(exec.calls.last().value("type").toString(), SyncService::MarkDelivered);
        QVERIFY(sync.pendingOperations().isEmpty());
    }

    void aDroppedOperationTakesItsOrdersLaterOnesAlong() {
        FakeClock clock;
        QueueRig<FakeExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        // Only the signature upload fails. The delivery would succeed if it were tried, so its
        // absence from the calls shows that it was held back.
        exec.outcome = [](const QJsonObject &op) { return op.value("type") != SyncService::UploadFirma; };
        runTask(sync.addOperation({{"firma_base64", "iVBORw0K"}}, "x", SyncService::UploadFirma));
        clock.advance(std::chrono::milliseconds(5));
        runTask(sync.addOperation(estado("ENTREGADO"), "x", SyncService::MarkDelivered));
        net.change({ConnectionKind::Wifi});
        QTRY_VERIFY(!sync.isSyncing());
        QCOMPARE(runTask(sync.syncPendingOperations()), false);
        // Third failure of the signature. It is dropped and the delivery behind it goes too, so
        // nothing is left and the run reports true.
        QCOMPARE(runTask(sync.syncPendingOperations()), true);
        QVERIFY(sync.pendingOperations().isEmpty());
        QCOMPARE(storedQueue().size(), 0);
        for (const QJsonObject &call : exec.calls)
            QCOMPARE(call.value("type").toString(), SyncService::UploadFirma); // the delivery never ran
        const QList<QJsonObject> dropped = sync.droppedOperations();
        QCOMPARE(dropped.size(), 2);
        QStringList types;
        for (const QJsonObject &op : dropped)
            types << op.value("type").toString();
        // Sorting leaves open the order in which the two were set aside; the expected list is
        // written in sorted order.
        types.sort();
        QCOMPARE(types, (QStringList{SyncService::MarkDelivered, SyncService::UploadFirma}));
    }

    void throwingExecutorCountsAsFailure() {
        QueueRig<FakeExecutor> rig(RigStart::Online);
        auto &[env, net, exec, sync] = rig;
        // The return type must be spelled out: a body that only throws would be deduced as void,
        // which does not fit a function returning bool.
        exec.outcome = [](const QJsonObject &) -> bool { throw std::runtime_error("Bucket not found"); };
        runTask(sync.addOperation({{"firma_base64", "iVBORw0K"}}, "o", SyncService::UploadFirma));
        QTRY_VERIFY(!sync.isSyncing());
        // The exception must end inside the service as an ordinary failure, with the operation
        // kept and one retry counted. isSyncing() also has to become false again, or later runs
        // would be refused.
        QCOMPARE(sync.pendingOperations().size(), 1);
        QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 1);
    }

    void connectionKindsDecideOnline_data() {
        QTest::addColumn<QList<ConnectionKind>>("kinds");
        QTest::addColumn<bool>("online");
        QTest::newRow("wifi") << QList<ConnectionKind>{ConnectionKind::Wifi} << true;
        QTest::newRow("mobile and vpn") << QList<ConnectionKind>{ConnectionKind::Mobile, ConnectionKind::Vpn} << true;
        QTest::newRow("other") << QList<ConnectionKind>{ConnectionKind::Other} << true;
        QTest::newRow("empty list") << QList<ConnectionKind>{} << false;
        QTest::newRow("none") << QList<ConnectionKind>{ConnectionKind::None} << false;
        // None anywhere in the list means offline, even beside a usable connection.
        QTest::newRow("none beside wifi") << QList<ConnectionKind>{ConnectionKind::Wifi, ConnectionKind::None} << false;
    }
    void connectionKindsDecideOnline() {
        QFETCH(QList<ConnectionKind>, kinds);
        QFETCH(bool, online);
        QueueRig<FakeExecutor> rig(RigStart::Later);
        auto &[env, net, exec, sync] = rig;
        QList<bool> heard;
        // Added before the start so that it also hears the result of the first connectivity check.
        sync.addConnectivityListener([&](bool value) { heard << value; });

        net.kinds = kinds;
        rig.start();
        QCOMPARE(sync.isOnline(), online);
        QCOMPARE(heard, online ? QList<bool>{} : QList<bool>{false}); // told only on a change from true

        net.change({ConnectionKind::Ethernet});
        QCOMPARE(sync.isOnline(), true);
        net.change(kinds);
        QCOMPARE(sync.isOnline(), online);
        // An offline row hears false at the start, true for Ethernet and false again when its
        // kinds return. An online row never leaves true, so it hears nothing.
        QCOMPARE(heard, online ? QList<bool>{} : (QList<bool>{false, true, false}));
    }

    void listenersInOrderAndSkippedWhenTheirPageIsGone() {
        QueueRig<FakeExecutor> rig(RigStart::Online);
        auto &[env, net, exec, sync] = rig;
        QStringList heard;
        auto *page = new QObject;
        sync.addConnectivityListener([&](bool v) { heard << QString("first:%1").arg(v); });
        // `page` is the context of this listener: once it is deleted the service must not call the
        // function any more. The listeners without a context keep being told, in the order they
        // were added.
        sync.addConnectivityListener(page, [&](bool v) { heard << QString("page:%1").arg(v); });
        sync.addConnectivityListener([&](bool v) { heard << QString("last:%1").arg(v); });

        net.change({ConnectionKind::None});
        QCOMPARE(heard, (QStringList{"first:0", "page:0", "last:0"}));
        delete page;
        net.change({ConnectionKind::Wifi});
        QCOMPARE(heard, (QStringList{"first:0", "page:0", "last:0", "first:1", "last:1"}));
        net.change({ConnectionKind::Mobile}); // same flag: nobody is told
        QCOMPARE(heard.size(), 5);
    }

    void failedConnectivityCheckMeansOfflineSilently() {
        QueueRig<FakeExecutor> rig(RigStart::Later);
        auto &[env, net, exec, sync] = rig;
        // Makes the connectivity check itself fail, which is different from a check that answers
        // None.
        net.failing = true;
        int told = 0;
        sync.addConnectivityListener([&](bool) { ++told; });
        storeQueue({storedRecord("1", SyncService::UpdateOrdenEstado, "o", 0)});
        rig.start();
        QVERIFY(!sync.isOnline());
        // The service goes offline without telling its listeners, whereas an answer of None at the
        // start does tell them false.
        QCOMPARE(told, 0);
        QVERIFY(exec.calls.isEmpty());
        QCOMPARE(sync.pendingOperations().size(), 1);
    }

    void kindChangeWhileOnlineStartsReplay() {
        QueueRig<FakeExecutor> rig(RigStart::Online);
        auto &[env, net, exec, sync] = rig;
        // Makes the first run fail, so that an operation is left for the change of connection to
        // pick up.
        exec.outcome = [](const QJsonObject &) { return false; };
        runTask(sync.addOperation(estado("EN REPARTO"), "o", SyncService::UpdateOrdenEstado));
        QTRY_COMPARE(exec.calls.size(), 1);
        QTRY_VERIFY(!sync.isSyncing());

        // An unset outcome answers true, so the next attempt succeeds.
        exec.outcome = {};
        net.change({ConnectionKind::Mobile}); // wifi to mobile: still online, a new run starts
        QTRY_COMPARE(exec.calls.size(), 2);
        QTRY_VERIFY(sync.pendingOperations().isEmpty());
    }

    void storedQueueReplaysAtStartKeepingRetries_data() {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("applied") << true;
        QTest::newRow("third failure drops it") << false;
    }
    void storedQueueReplaysAtStartKeepingRetries() {
        QFETCH(bool, succeeds);
        QueueRig<FakeExecutor> rig(RigStart::Later);
        auto &[env, net, exec, sync] = rig;
        // The stored counts must be taken over at the start. If they began again at 0, the failing
        // row would leave both operations queued and drop nothing.
        storeQueue({storedRecord("100", SyncService::UpdateOrdenEstado, "a", 2),
                    storedRecord("101", SyncService::MarkDelivered, "b", 1)});
        exec.outcome = [succeeds](const QJsonObject &) { return succeeds; };
        net.kinds = {ConnectionKind::Wifi};
        rig.start();
        QTRY_COMPARE(exec.calls.size(), 2);
        QTRY_VERIFY(!sync.isSyncing());
        QCOMPARE(exec.calledOrders(), (QStringList{"a", "b"}));
        QCOMPARE(exec.calls[0].value("data").toObject(), estado("EN REPARTO"));
        // "a" came with 2 failures: a third one drops it; "b" only reaches 2.
        QCOMPARE(sync.pendingOperations().size(), succeeds ? 0 : 1);
        if (!succeeds) {
            QCOMPARE(orderIds(sync.pendingOperations()), QStringList{"b"});
            QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 2);
            QCOMPARE(sync.droppedOperations().size(), 1);
        }
    }

    void busyRunRefusesASecondAndLeavesLateAdditionsForLater() {
        QueueRig<FakeExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        runTask(sync.addOperation(estado("EN REPARTO"), "first", SyncService::UpdateOrdenEstado));

        // Holds the first call open, so the run stays in progress while the test makes its other
        // requests.
        exec.gate = Completion<bool>();
        net.change({ConnectionKind::Wifi});
        QTRY_COMPARE(exec.calls.size(), 1);
        QVERIFY(sync.isSyncing());
        // Answers at once and does not queue behind the running replay; the gate is still closed,
        // so waiting for that run would never end here.
        QCOMPARE(runTask(sync.syncPendingOperations()), false);
        runTask(sync.addOperation(estado("EN REPARTO"), "late", SyncService::UpdateOrdenEstado));
        QCOMPARE(storedQueue().size(), 2); // stored at once, though a run is going

        exec.gate->complete(true);
        QTRY_VERIFY(!sync.isSyncing());
        // The run covers only what was queued when it began. "late" stays for the next run
        // although the connection is still up.
        QCOMPARE(exec.calledOrders(), QStringList{"first"});
        QCOMPARE(orderIds(sync.pendingOperations()), QStringList{"late"});
        QCOMPARE(storedQueue().size(), 1);

        exec.gate.reset();
        QCOMPARE(runTask(sync.syncPendingOperations()), true);
        QCOMPARE(exec.calledOrders(), (QStringList{"first", "late"}));
    }

    void goingOfflineMidRunStopsWithoutCountingFailures() {
        QueueRig<FakeExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        for (const QString &orden : {"a", "b", "c"})
            runTask(sync.addOperation(estado("EN REPARTO"), orden, SyncService::UpdateOrdenEstado));
        exec.gate = Completion<bool>();
        net.change({ConnectionKind::Wifi});
        QTRY_COMPARE(exec.calls.size(), 1);
        // The connection goes while "a" is in the executor. That call may finish and its success
        // counts, but the run must check again before it takes "b".
        net.change({ConnectionKind::None});
        exec.gate->complete(true);
        QTRY_VERIFY(!sync.isSyncing());

        QCOMPARE(exec.calledOrders(), QStringList{"a"});
        QCOMPARE(orderIds(sync.pendingOperations()), (QStringList{"b", "c"}));
        // "b" was never tried, so its count stays 0; losing the connection must not use up
        // attempts.
        QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 0);
    }

    void unreadableStoredQueueIsKeptAside_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("loaded");
        QTest::newRow("not json") << QString("[{\"id\":\"1\",\"type\":") << 0;
        QTest::newRow("not a list") << QString("{\"id\":\"1\"}") << 0;
        // The number 7 cannot be an operation and is left out, while the object after it loads
        // normally. One such element is enough for the whole text to be kept aside.
        QTest::newRow("foreign elements") << QString("[7,{\"id\":\"5\",\"type\":\"update_orden_estado\","
                                                     "\"orden_id\":\"x\",\"data\":{},\"retries\":0}]")
                                          << 1;
    }
    void unreadableStoredQueueIsKeptAside() {
        QFETCH(QString, stored);
        QFETCH(int, loaded);
        QueueRig<FakeExecutor> rig(RigStart::Later);
        auto &[env, net, exec, sync] = rig;
        preferences().setString("pending_sync_operations", stored);
        rig.start();
        QCOMPARE(sync.pendingOperations().size(), loaded);

        // This add writes the queue anew over the same key, so from here on the original text
        // exists only in the copy.
        runTask(sync.addOperation(estado("EN REPARTO"), "new", SyncService::UpdateOrdenEstado));
        QCOMPARE(storedQueue().size(), loaded + 1);

        const QDir aside(env.documents() + "/sync-unreadable");
        const QStringList files = aside.entryList(QDir::Files);
        // Exactly one copy: neither the start nor the add may leave a second one.
        QCOMPARE(files.size(), 1);
        QFile copy(aside.filePath(files[0]));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(copy.readAll()), stored);
    }

    void repeatedStoredIdsAreMadeUnique() {
        QueueRig<FakeExecutor> rig(RigStart::Later);
        auto &[env, net, exec, sync] = rig;
        storeQueue({storedRecord("7", SyncService::UpdateOrdenEstado, "a", 0),
                    storedRecord("7", SyncService::UpdateOrdenEstado, "b", 0)});
        // "a" is applied and removed by id while "b" fails. With both still under id "7", removing
        // "a" could take "b" along unsent.
        exec.outcome = [](const QJsonObject &op) { return op.value("orden_id") == "a"; };
        net.kinds = {ConnectionKind::Wifi};
        rig.start();
        QTRY_COMPARE(exec.calls.size(), 2);
        QTRY_VERIFY(!sync.isSyncing());
        QCOMPARE(orderIds(sync.pendingOperations()), QStringList{"b"});
    }

    void addBeforeInitializeKeepsTheStoredQueue() {
        QueueRig<FakeExecutor> rig(RigStart::Later); // start-up failed before initialize
        auto &[env, net, exec, sync] = rig;
        storeQueue({storedRecord("100", SyncService::MarkDelivered, "earlier", 0)});
        // Keeps both operations in the queue even if a run starts, so the stored list can be
        // checked whole.
        exec.outcome = [](const QJsonObject &) { return false; };
        runTask(sync.addOperation(estado("EN REPARTO"), "now", SyncService::UpdateOrdenEstado));
        QTRY_VERIFY(!sync.isSyncing());
        // The add has to load the stored queue first and append to it. Writing only its own
        // operation would wipe out the earlier delivery.
        QCOMPARE(storedQueue().size(), 2);
        QCOMPARE(storedQueue()[0].toObject().value("orden_id").toString(), QString("earlier"));
        QCOMPARE(storedQueue()[1].toObject().value("orden_id").toString(), QString("now"));
    }

    void unwritableStoreFailsTheAdd() {
        QueueRig<FakeExecutor> rig;
        auto &[env, net, exec, sync] = rig;
        // Swapped in once the rig is up, so the start is normal and only the add meets a store it
        // cannot write: no folder can be made under /proc.
        resetPreferences("/proc/quenzar-no-such-dir/preferences.ini");
        // The add must throw and not return as if all were well, since its caller takes a normal
        // return to mean that the operation is stored.
        QVERIFY_THROWS_EXCEPTION(OfflineQueueError,
                                 runTask(sync.addOperation(estado("EN REPARTO"), "o", SyncService::UpdateOrdenEstado)));
    }

    // The queue belongs to the courier who made it.
    void anotherCourierNeverReplaysOrSeesTheQueue() {
        QueueRig<FakeExecutor> rig(RigStart::Later);
        auto &[env, net, exec, sync] = rig;
        env.user = "courier-a";
        rig.start();
        runTask(sync.addOperation(estado("EN REPARTO"), "a-order", SyncService::UpdateOrdenEstado));

        env.user = "courier-b";
        // Changing `env.user` alone does not switch the queue; this call makes the service set a's
        // operations apart and load those of b.
        sync.onUserChanged();
        QVERIFY(sync.pendingOperations().isEmpty());
        QVERIFY(storedQueue().isEmpty()); // the named key holds b's (empty) queue
        runTask(sync.addOperation(estado("EN REPARTO"), "b-order", SyncService::UpdateOrdenEstado));
        net.change({ConnectionKind::Wifi});
        QTRY_VERIFY(!sync.isSyncing());
        // The run for b must not touch "a-order", which would otherwise be sent under the wrong
        // courier.
        QCOMPARE(exec.calledOrders(), QStringList{"b-order"});

        env.user.clear(); // b signs out: nothing to replay for nobody
        sync.onUserChanged();
        env.user = "courier-a";
        sync.onUserChanged(); // a is back: his work comes back and goes out
        // No change of connection is needed: the return of the owner while online starts the
        // replay of his queue.
        QTRY_COMPARE(exec.calledOrders(), (QStringList{"b-order", "a-order"}));
        QTRY_VERIFY(sync.pendingOperations().isEmpty());
    }

    void ownerSignedOutHoldsTheReplay() {
        QueueRig<FakeExecutor> rig(RigStart::Later);
        auto &[env, net, exec, sync] = rig;
        env.user = "courier-a";
        rig.start();
        runTask(sync.addOperation(estado("EN REPARTO"), "a-order", SyncService::UpdateOrdenEstado));
        // Signs the owner out without calling onUserChanged(), so the service has to look at the
        // current user itself before it replays.
        env.user.clear();
        net.change({ConnectionKind::Wifi});
        QCOMPARE(runTask(sync.syncPendingOperations()), false);
        QVERIFY(exec.calls.isEmpty());
        // Refusing to run is not an attempt; the operation waits for its owner with its count
        // untouched.
        QCOMPARE(sync.pendingOperations()[0].value("retries").toInt(), 0);
    }

    void signInDuringAReplayWaitsForTheOperationInFlight() {
        QueueRig<FakeExecutor> rig(RigStart::Later);
        auto &[env, net, exec, sync] = rig;
        env.user = "courier-a";
        rig.start();
        runTask(sync.addOperation(estado("EN REPARTO"), "a1", SyncService::UpdateOrdenEstado));
        runTask(sync.addOperation(estado("EN REPARTO"), "a2", SyncService::UpdateOrdenEstado));
        exec.gate = Completion<bool>();
        net.change({ConnectionKind::Wifi});
        QTRY_COMPARE(exec.calls.size(), 1);

        env.user = "courier-b";
        // The scope cannot pass to b while an operation of a is in the executor, because that
        // operation would then end under another courier's queue.
        QVERIFY(!OfflineUserScope::instance().ensureCurrentUser()); // held by a's replay
        bool added = false;
        // The lambda takes its data as parameters because they live in the coroutine's frame.
        // Captures would belong to the temporary lambda, which is gone while the task is still
        // suspended.
        auto adding = [](SyncService *s, bool *flag) -> QCoro::Task<void> {
            co_await s->addOperation(QJsonObject{{"estado", "EN REPARTO"}}, "b1", SyncService::UpdateOrdenEstado);
            *flag = true;
        }(&sync, &added);
        // The task has run up to its first wait and is held there until the scope is free, so "b1"
        // is not put into a's queue.
        QVERIFY(!added);
        // Lets "a1" finish. The gate is then removed so that the later calls for "b1" and "a2" do
        // not wait.
        exec.gate->complete(true);
        exec.gate.reset();
        QTRY_VERIFY(added);
        QTRY_VERIFY(!sync.isSyncing());
        // a1 went out, then the run stopped: a2 waits for a, and b's queue went out on its own.
        QTRY_COMPARE(exec.calledOrders(), (QStringList{"a1", "b1"}));
        // The switch refused earlier has now taken place, without another call from the test.
        QCOMPARE(OfflineUserScope::instance().owner(), QString("courier-b"));
        QTRY_VERIFY(sync.pendingOperations().isEmpty());

        env.user = "courier-a";
        sync.onUserChanged();
        QTRY_COMPARE(exec.calledOrders(), (QStringList{"a1", "b1", "a2"}));
        QTRY_VERIFY(sync.pendingOperations().isEmpty());
        // The run that stopped before "a2" counted no failure against it, so it goes out with 0
        // retries.
        QCOMPARE(exec.calls.last().value("retries").toInt(), 0);
    }
};

QUENZAR_TEST_MAIN(TestSyncService)
#include "tst_sync_service.moc"
