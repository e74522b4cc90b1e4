/*
 * Checks how SyncJournal records what became of queued operations and folds those outcomes into a
 * queue in memory. Each test keeps a journal file in its own temporary folder, fills it with raw
 * bytes or through the record calls, folds it into a small queue and compares a short text form of
 * what is left. A line counts only when it is whole, closed by " ." and a newline, so text cut off
 * by a kill changes nothing.
 */
#include "services/sync_journal.h"
#include "support/test_app.h"

#include <QTemporaryDir>

namespace {

QList<QJsonObject> queueOf(const QStringList &ids, int retries = 0) {
    QList<QJsonObject> queue;
    for (const QString &id : ids)
        queue.append({{"id", id}, {"type", "update_orden_estado"}, {"retries", retries}});
    return queue;
}

// Gives "id:retries" for each operation in queue order, so one comparison covers membership, order
// and counts: queueOf({"1", "2"}, 1) reads "1:1 2:1".
QString summary(const QList<QJsonObject> &queue) {
    QStringList parts;
    for (const QJsonObject &op : queue)
        parts << QString("%1:%2").arg(op.value("id").toString()).arg(op.value("retries").toInt());
    return parts.join(' ');
}

void writeRaw(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestSyncJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void foldsRecordedOutcomes_data() {
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<QString>("after");
        QTest::newRow("nothing recorded") << QByteArray() << "1:0 2:0 3:0";
        QTest::newRow("applied and dropped leave") << QByteArray("ok 1 .\ndrop 3 .\n") << "2:0";
        QTest::newRow("retries rise, never fall") << QByteArray("retries 2 2 .\nretries 2 1 .\n") << "1:0 2:2 3:0";
        QTest::newRow("applied after a failure") << QByteArray("retries 1 1 .\nok 1 .\n") << "2:0 3:0";
        QTest::newRow("unknown id ignored") << QByteArray("ok 9 .\n") << "1:0 2:0 3:0";
        // "ok 2 ." has its end mark but no newline, so operation 2 stays.
        QTest::newRow("torn last line ignored") << QByteArray("ok 1 .\nok 2 .") << "2:0 3:0";
        QTest::newRow("line without its end mark") << QByteArray("ok 1\nok 2 x\n") << "1:0 2:0 3:0";
        QTest::newRow("garbage lines ignored") << QByteArray("hello\nretries 2 x .\nok .\n\nok 3 .\n") << "1:0 2:0";
    }
    void foldsRecordedOutcomes() {
        QFETCH(QByteArray, journal);
        QFETCH(QString, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("journal.log");
        if (!journal.isEmpty())
            writeRaw(path, journal);
        QList<QJsonObject> queue = queueOf({"1", "2", "3"});
        const bool changed = SyncJournal(path).foldInto(queue);
        QCOMPARE(summary(queue), after);
        // foldInto must return true exactly when it altered the queue; rows that leave the
        // starting text as it was expect false.
        QCOMPARE(changed, after != "1:0 2:0 3:0");
    }

    void recordsSurviveAndFoldTwiceTheSame() {
        QTemporaryDir dir;
        const QString path = dir.filePath("journal.log");
        {
            SyncJournal journal(path);
            QVERIFY(journal.isEmpty());
            QVERIFY(journal.recordApplied("1"));
            QVERIFY(journal.recordRetries("2", 2));
            QVERIFY(journal.recordDropped("id with spaces"));
        }
        // The writing object has been destroyed, so this one knows only what reached the file.
        SyncJournal reopened(path);
        QVERIFY(!reopened.isEmpty());
        // All start at 1 retry: "2" rises to the recorded 2, "4" has no record and keeps 1.
        QList<QJsonObject> queue = queueOf({"1", "2", "id with spaces", "4"}, 1);
        QVERIFY(reopened.foldInto(queue));
        QCOMPARE(summary(queue), QString("2:2 4:1"));
        // A store that did not get to empty the journal folds it again: nothing changes twice.
        QVERIFY(!reopened.foldInto(queue));
        QCOMPARE(summary(queue), QString("2:2 4:1"));
        QVERIFY(reopened.clear());
        QVERIFY(reopened.isEmpty());
    }

    void lineAfterATornOneIsRead() {
        QTemporaryDir dir;
        const QString path = dir.filePath("journal.log");
        writeRaw(path, "ok 1 .\nok 2"); // killed while writing "ok 23 ."
        SyncJournal journal(path);
        // Appended directly to the torn text this would read "ok 2ok 3 ." and be lost. Operation 3
        // must leave the queue while 2 stays.
        QVERIFY(journal.recordApplied("3"));
        QList<QJsonObject> queue = queueOf({"1", "2", "3"});
        journal.foldInto(queue);
        QCOMPARE(summary(queue), QString("2:0"));
    }
};

QUENZAR_TEST_MAIN(TestSyncJournal)
#include "tst_sync_journal.moc"
