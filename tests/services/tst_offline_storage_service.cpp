/*
 * Exercises the pending-photo store against real SQLite files in temporary folders. Each test
 * saves through the service, then most read the table back over a separate connection, so the
 * checks see what reached the file and not what the service remembers. A fake clock fixes the time
 * where ids or timestamps are compared.
 */
#include "services/offline_storage_service.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/test_app.h"

#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// The members follow the column order of the SELECT in rowsIn, which fills them by position.
struct Row {
    QString id, ordenId, filePath, timestamp;
};

// Returns the rows in insertion order, so rows[0] is the first photo saved. A file that cannot be
// opened gives an empty list, which the callers' size checks catch.
QList<Row> rowsIn(const QString &path) {
    QList<Row> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q("SELECT id, orden_id, file_path, timestamp FROM pending_photos ORDER BY rowid", db);
            while (q.next())
                rows.append(
                    {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
        }
        db.close();
    }
    // Qt wants no query or database object left on a connection when it is removed, hence the
    // inner block above. Removing it frees the name "reader" for the next call.
    QSqlDatabase::removeDatabase("reader");
    return rows;
}

} // namespace

class TestOfflineStorageService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLoggingCategory::setFilterRules("quenzar.*.info=false"); }

    void recordsEachCapturedFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("docs/offline_data.db");
        FakeClock clock; // both saves fall in one millisecond
        OfflineStorageService store(path);
        runTask(store.initialize());
        QVERIFY(store.isOpen());
        QVERIFY(QFile::exists(path));

        runTask(store.savePendingPhoto("/tmp/cam/IMG_1.jpg", "orden-1"));
        runTask(store.savePendingPhoto("/tmp/firmas_x/firma_orden-1_5.png", "orden-1"));
        const QList<Row> rows = rowsIn(path);
        QCOMPARE(rows.size(), 2);
        // The first id is the clock's milliseconds as text. The second save sees the same
        // millisecond and must still get another id.
        QCOMPARE(rows[0].id, QString::number(clock.now().toMSecsSinceEpoch()));
        QVERIFY(rows[1].id != rows[0].id);
        QCOMPARE(rows[0].ordenId, QString("orden-1"));
        QCOMPARE(rows[0].filePath, QString("/tmp/cam/IMG_1.jpg"));
        QCOMPARE(rows[1].filePath, QString("/tmp/firmas_x/firma_orden-1_5.png"));
        QCOMPARE(rows[0].timestamp, QString("2026-03-02T09:00:00.000"));
    }

    void savingOpensTheStoreAndKeepsOddPathsVerbatim() {
        QTemporaryDir dir;
        const QString path = dir.filePath("offline_data.db");
        OfflineStorageService store(path);
        // Quotes, a semicolon and an SQL comment mark would break or alter a statement built by
        // joining strings; the value must come back unchanged.
        const QString odd = "/tmp/it's \"odd\"; DROP TABLE pending_photos;--.jpg";
        runTask(store.savePendingPhoto(odd, "o'1"));
        QVERIFY(store.isOpen());
        const QList<Row> rows = rowsIn(path);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].filePath, odd);
        QCOMPARE(rows[0].ordenId, QString("o'1"));
    }

    void idsStayUniqueAfterARestartWithTheClockBehind() {
        QTemporaryDir dir;
        const QString path = dir.filePath("offline_data.db");
        FakeClock clock;
        {
            OfflineStorageService store(path);
            runTask(store.savePendingPhoto("/a.jpg", "o"));
        }
        // The new store object starts 60 s before the first row's time, so uniqueness cannot rest
        // on a clock that only moves forward.
        clock.setNow(clock.now().addSecs(-60)); // the device clock was set back
        OfflineStorageService again(path);
        runTask(again.savePendingPhoto("/b.jpg", "o"));
        const QList<Row> rows = rowsIn(path);
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0].id != rows[1].id);
    }

    void unusableStoreIsLoggedAtStartAndRaisedOnSave() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        OfflineStorageService store(dir.filePath("not-a-folder/offline_data.db"));
        // A failed start is not raised here, so the program can go on; the later save throws, so a
        // photo is not lost silently.
        runTask(store.initialize()); // returns normally
        QVERIFY(!store.isOpen());
        QVERIFY_THROWS_EXCEPTION(OfflineStorageError, runTask(store.savePendingPhoto("/a.jpg", "o")));
    }
};

QUENZAR_TEST_MAIN(TestOfflineStorageService)
#include "tst_offline_storage_service.moc"
