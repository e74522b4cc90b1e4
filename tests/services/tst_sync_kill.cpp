// A courier's phone may kill the app at any moment. These tests run the queue in a child process (this same
// binary, started with "--child"), kill it with SIGKILL mid-run, start it again and check that nothing queued was
// lost and nothing was applied more than once per kill beyond its first time.

#include "platform/clock.h"
#include "platform/documents_folder.h"
#include "platform/preferences.h"
#include "services/sync_operation_executor.h"
#include "services/sync_service.h"
#include "support/child_process.h"
#include "support/fake_connectivity.h"
#include "support/test_app.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

// Child side: writes each applied operation's id to "applied.log" (one line, handed to the kernel at once), then
// takes a while, as a backend call does, so that the parent can kill it between the two.
class RecordingExecutor final : public SyncOperationExecutor {
public:
    explicit RecordingExecutor(const QString &path)
        : m_log(path) {
        m_log.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    QCoro::Task<bool> execute(QJsonObject operation) override {
        m_log.write(operation.value("id").toString().toUtf8() + '\n');
        m_log.flush();
        co_await sleepFor(15ms);
        co_return true;
    }

private:
    QFile m_log;
};

void useFolder(const QString &dir) {
    resetPreferences(dir + "/preferences.ini");
    setDocumentsFolderOverride(dir + "/documents");
}

// "--child replay DIR": replays the stored queue and ends when it is empty.
// "--child add DIR N": offline, queues N operations, printing "added <orden_id>" as each add returns.
int runChild(const QStringList &args) {
    const QString mode = args.value(0);
    useFolder(args.value(1));
    FakeConnectivity net;
    RecordingExecutor exec(args.value(1) + "/applied.log");
    SyncService sync(&net, &exec);
    if (mode == "add") {
        net.kinds = {ConnectionKind::None};
        auto adding = [](SyncService *s, int count) -> QCoro::Task<void> {
            co_await s->initialize();
            for (int i = 0; i < count; ++i) {
                const QString orden = QString("orden-%1").arg(i);
                co_await s->addOperation(QJsonObject{{"estado", "EN REPARTO"}}, orden, SyncService::UpdateOrdenEstado);
                std::printf("added %s\n", qPrintable(orden));
                std::fflush(stdout);
            }
            QCoreApplication::exit(0);
        }(&sync, args.value(2).toInt());
        return QCoreApplication::exec();
    }
    auto replaying = [](SyncService *s) -> QCoro::Task<void> {
        co_await s->initialize();
        while (s->isSyncing() || !s->pendingOperations().isEmpty()) {
            co_await sleepFor(5ms);
            if (!s->isSyncing() && !s->pendingOperations().isEmpty())
                co_await s->syncPendingOperations();
        }
        QCoreApplication::exit(0);
    }(&sync);
    return QCoreApplication::exec();
}

QStringList lines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            out << QString::fromUtf8(line);
    return out;
}

QJsonArray queueStoredIn(const QString &dir) {
    Preferences prefs(dir + "/preferences.ini");
    return QJsonDocument::fromJson(prefs.getString("pending_sync_operations").toUtf8()).array();
}

} // namespace

class TestSyncKill : public QObject {
    Q_OBJECT

    QString startChild(QProcess &child, const QStringList &args) {
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments(QStringList{"--child"} + args);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        return child.waitForStarted(kEsperaLarga) ? QString() : child.errorString();
    }

    // Runs a replay child and kills it once `appliedBefore` lines stand in the log.
    void replayAndKill(const QString &dir, int appliedBefore) {
        QProcess child;
        QCOMPARE(startChild(child, {"replay", dir}), QString());
        QDeadlineTimer deadline(kEsperaLarga);
        while (lines(dir + "/applied.log").size() < appliedBefore && !deadline.hasExpired() &&
               child.state() == QProcess::Running)
            QTest::qWait(2);
        QCOMPARE(child.state(), QProcess::Running);
        child.kill(); // SIGKILL: no clean-up runs
        QVERIFY(child.waitForFinished(kEsperaLarga));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }

    void replayToTheEnd(const QString &dir) {
        QProcess child;
        QCOMPARE(startChild(child, {"replay", dir}), QString());
        QString informe;
        QVERIFY2(esperarFinDeProceso(child, &informe), qPrintable(informe));
    }

private Q_SLOTS:
    void killedMidReplayLosesNothingAndRepeatsAtMostOnce() {
        QTemporaryDir dir;
        const int count = 40;
        QJsonArray queue;
        for (int i = 0; i < count; ++i)
            queue.append(QJsonObject{{"id", QString::number(1000 + i)},
                                     {"type", SyncService::UpdateOrdenEstado},
                                     {"orden_id", QString("orden-%1").arg(i)},
                                     {"data", QJsonObject{{"estado", "EN REPARTO"}}},
                                     {"timestamp", "2026-03-02T09:00:00.000"},
                                     {"retries", 0}});
        Preferences(dir.path() + "/preferences.ini")
            .setString("pending_sync_operations", QString::fromUtf8(QJsonDocument(queue).toJson()));

        const QList<int> killPoints{3, 11, 24};
        for (int point : killPoints) {
            replayAndKill(dir.path(), point);
            if (QTest::currentTestFailed())
                return;
        }
        replayToTheEnd(dir.path());
        if (QTest::currentTestFailed())
            return;

        const QStringList applied = lines(dir.path() + "/applied.log");
        QMap<QString, int> times;
        for (const QString &id : applied)
            ++times[id];
        QCOMPARE(times.size(), count); // every operation reached the backend
        int repeated = 0;
        for (auto it = times.cbegin(); it != times.cend(); ++it) {
            QVERIFY2(it.value() <= 2, qPrintable(it.key()));
            repeated += it.value() - 1;
        }
        QVERIFY2(repeated <= killPoints.size(), qPrintable(QString::number(repeated)));
        // Order of first application is the queue's order.
        QStringList firsts;
        for (const QString &id : applied)
            if (!firsts.contains(id))
                firsts << id;
        QStringList expected;
        for (int i = 0; i < count; ++i)
            expected << QString::number(1000 + i);
        QCOMPARE(firsts, expected);
        QCOMPARE(queueStoredIn(dir.path()).size(), 0);
    }

    void killedWhileQueueingKeepsEveryAddThatReturned() {
        QTemporaryDir dir;
        QProcess child;
        QCOMPARE(startChild(child, {"add", dir.path(), "400"}), QString());
        QStringList added;
        QDeadlineTimer deadline(kEsperaLarga);
        while (added.size() < 60 && !deadline.hasExpired() && child.state() == QProcess::Running) {
            child.waitForReadyRead(50);
            while (child.canReadLine())
                added << QString::fromUtf8(child.readLine()).trimmed().section(' ', 1);
        }
        child.kill();
        QVERIFY(child.waitForFinished(kEsperaLarga));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        while (child.canReadLine())
            added << QString::fromUtf8(child.readLine()).trimmed().section(' ', 1);
        QVERIFY(added.size() >= 60);

        QStringList stored;
        QSet<QString> ids;
        for (const QJsonValue &v : queueStoredIn(dir.path())) {
            stored << v.toObject().value("orden_id").toString();
            ids.insert(v.toObject().value("id").toString());
        }
        QCOMPARE(stored.mid(0, added.size()), added); // every add that returned, in order
        QCOMPARE(ids.size(), stored.size());

        replayToTheEnd(dir.path());
        QCOMPARE(queueStoredIn(dir.path()).size(), 0);
        QCOMPARE(lines(dir.path() + "/applied.log").size(), stored.size());
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == "--child")
        return runChild(args.mid(2));
    prepareTestApplication();
    TestSyncKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sync_kill.moc"
