// quenzar-test: timeout 180
#include "platform/app_info.h"
#include "platform/clock.h"
#include "platform/osslsigncode_verifier.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "services/windows_update_service.h"
#include "support/fake_clock.h"
#include "support/fake_code_signature_verifier.h"
#include "support/fake_process_exit.h"
#include "support/fake_process_starter.h"
#include "support/local_http_server.h"
#include "support/settle.h"
#include "support/signing_fixture.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace std::chrono_literals;

// Lets Response travel through QTest::addColumn() and QFETCH, which keep values in a QVariant. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(LocalHttpServer::Response)

namespace {

const QString kPublisher = QStringLiteral("Quenzar Software Pruebas");
const QByteArray kInstaller = QByteArrayLiteral("MZ installer 2.5.0 build 1 ") + QByteArray(4000, 'x');
const QStringList kPendingKeys{"pending_update_path", "pending_update_version", "pending_update_build"};

using Result = std::shared_ptr<std::optional<bool>>;

// Carries the answer of a service call into out. Both parameters live in the coroutine frame, so
// they last while the call is suspended. An exception would leave out empty, and finish() would
// then run to its time-out.
QCoro::Task<void> runInto(QCoro::Task<bool> task, Result out) {
    const bool value = co_await task;
    *out = value;
}

// Starts a service call; the answer appears in the result once the call has finished.
Result start(QCoro::Task<bool> task) {
    auto out = std::make_shared<std::optional<bool>>();
    // QCoro starts a coroutine at once and keeps it going after its Task has been dropped, so the
    // returned Task needs no owner. A call that never has to wait is finished before start()
    // returns.
    runInto(std::move(task), out);
    return out;
}

// Runs the event loop until the answer is there or the limit has passed; in the second case it
// returns false, and the caller's QVERIFY fails the test. The limit is real time, so a FakeClock
// that stands still does not stretch it.
bool finish(const Result &result, int timeoutMs = kEsperaLarga) {
    QElapsedTimer waited;
    waited.start();
    while (!result->has_value() && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result->has_value();
}

// A feed row; a null value leaves the column out, as a missing column reads.
QJsonObject feedRow(const QJsonValue &version, const QJsonValue &build, const QJsonValue &url = QJsonValue::Null,
                    const QJsonValue &force = false) {
    QJsonObject row;
    if (!version.isNull())
        row.insert(QStringLiteral("actualizacion_windows_version"), version);
    if (!build.isNull())
        row.insert(QStringLiteral("actualizacion_windows_build"), build);
    // The address and the flag go in even when null, so a row without an address carries a JSON
    // null rather than lacking the column.
    row.insert(QStringLiteral("actualizacion_windows_url"), url);
    row.insert(QStringLiteral("actualizacion_windows_forzar"), force);
    return row;
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Every file under the updates folder, hidden ones included, relative to it.
QStringList filesUnder(const QString &folder) {
    // A folder that does not exist gives an empty list, so tests may ask before anything was
    // downloaded. Leftovers of a broken download would show up here, and sorting makes the list
    // comparable whatever order the file system gives.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

// How the fake feed answers.
enum class Feed { Row, NoRow, Unreadable, SlowRow };
Q_DECLARE_METATYPE(Feed)

class TestWindowsUpdateService : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_support;
    LocalHttpServer m_server;
    // The feed reader set in initTestCase() looks at m_feed and m_row when it runs, so a test sets
    // both before it starts a check.
    Feed m_feed = Feed::NoRow;
    QJsonObject m_row;
    int m_feedReads = 0;

    WindowsUpdateService &service() { return WindowsUpdateService::instance(); }
    QString installerUrl() const { return m_server.url(QStringLiteral("/QuenzarPro.exe")).toString(); }

    // Changes one field in a copy of the settings, so the others keep their values. init() calls
    // this before each test, which undoes the empty publisher of
    // withoutPublisherNothingIsStarted().
    void setPublisher(const QString &publisher) {
        DeploymentSettings s = settings();
        s.installerPublisher = publisher;
        setSettings(s);
    }

    // A pending installer in the updates folder, as a finished download leaves it.
    QString makePending(const QByteArray &content = kInstaller) {
        // The support folder is new for each test, so the updates folder may not exist yet. If the
        // file cannot be written, the path comes back empty and no entry is set.
        QDir().mkpath(WindowsUpdateService::updatesFolder());
        const QString path = WindowsUpdateService::updatesFolder() + QStringLiteral("/QuenzarPro_2.5.0_1.exe");
        if (!writeFile(path, content))
            return {};
        preferences().setString(QStringLiteral("pending_update_path"), path);
        preferences().setString(QStringLiteral("pending_update_version"), QStringLiteral("2.5.0"));
        preferences().setString(QStringLiteral("pending_update_build"), QStringLiteral("1"));
        return path;
    }

    // A server path of the running test row alone.
    static QString rowPath(const QString &stem) {
        // Each character that is not an ASCII letter or digit becomes a hyphen: the tag "complete,
        // no length announced" turns into complete--no-length-announced. The test against 127 is
        // needed because isLetterOrNumber() also accepts letters outside ASCII.
        QString tag = QString::fromUtf8(QTest::currentDataTag());
        for (QChar &c : tag)
            if (!c.isLetterOrNumber() || c.unicode() > 127)
                c = QLatin1Char('-');
        return QStringLiteral("/%1-%2.exe").arg(stem, tag);
    }

    // Looks for the keys themselves, so an entry with an empty value still counts as pending.
    // Whether the file exists plays no part.
    bool nothingPending() const {
        for (const QString &key : kPendingKeys)
            if (preferences().contains(key))
                return false;
        return true;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_server.listen());
        LocalHttpServer::Response installer;
        installer.body = kInstaller;
        m_server.setResponse(QStringLiteral("/QuenzarPro.exe"), installer);
        // The reader is a coroutine that reaches this through the lambda object, even after its
        // wait. The lambda therefore has to stay in place while a SlowRow read is suspended.
        service().setFeedReader([this]() -> QCoro::Task<std::optional<QJsonObject>> {
            ++m_feedReads;
            if (m_feed == Feed::Unreadable)
                throw std::runtime_error("sin red");
            if (m_feed == Feed::NoRow)
                co_return std::nullopt;
            // These five seconds pass on the clock the test controls, so the read stays open until
            // the test advances it.
            if (m_feed == Feed::SlowRow)
                co_await sleepFor(5s);
            co_return std::optional<QJsonObject>(m_row); // a plain member would be moved from
        });
    }

    // Puts each test on the same ground: version 2.4.1 build 7, a known publisher, the real size
    // cap and a feed without a row. m_row keeps its old content, which NoRow hides until a test
    // sets both.
    void init() {
        for (const QString &key : kPendingKeys + QStringList{"last_update_check", "current_version"})
            preferences().remove(key);
        m_support = std::make_unique<QTemporaryDir>();
        QVERIFY(m_support->isValid());
        setApplicationSupportFolderOverride(m_support->path());
        setApplicationVersionOverride(QStringLiteral("2.4.1"), QStringLiteral("7"));
        setPublisher(kPublisher);
        service().setMaxInstallerBytesForTesting(0);
        m_feed = Feed::NoRow;
        m_feedReads = 0;
        m_server.requests.clear();
    }

    // Each row holds the running version and build, the offered ones, and whether the offer is
    // newer. The first three version parts are compared as numbers from the left, and the build
    // counts only when they are equal.
    void compareVersions_data() {
        QTest::addColumn<QString>("runningVersion");
        QTest::addColumn<QString>("runningBuild");
        QTest::addColumn<QString>("offeredVersion");
        QTest::addColumn<QString>("offeredBuild");
        QTest::addColumn<bool>("newer");

        QTest::newRow("higher build") << "2.4.1"
                                      << "7"
                                      << "2.4.1"
                                      << "8" << true;
        QTest::newRow("same version and build") << "2.4.1"
                                                << "7"
                                                << "2.4.1"
                                                << "7" << false;
        QTest::newRow("lower build") << "2.4.1"
                                     << "7"
                                     << "2.4.1"
                                     << "6" << false;
        // 5 beats 4 in the second part, so build 1 against build 30 no longer matters.
        QTest::newRow("version decides before build") << "2.4.9"
                                                      << "30"
                                                      << "2.5.0"
                                                      << "1" << true;
        QTest::newRow("older version, higher build") << "2.5.0"
                                                     << "1"
                                                     << "2.4.9"
                                                     << "30" << false;
        // As text, 2.9.9 would sort above 2.10.0; as numbers, 10 is above 9 and the offer is
        // older.
        QTest::newRow("parts compare as numbers") << "2.10.0"
                                                  << "1"
                                                  << "2.9.9"
                                                  << "1" << false;
        QTest::newRow("parts compare as numbers, newer") << "2.9.9"
                                                         << "1"
                                                         << "2.10.0"
                                                         << "1" << true;
        QTest::newRow("builds compare as numbers") << "2.4.1"
                                                   << "9"
                                                   << "2.4.1"
                                                   << "10" << true;
        QTest::newRow("major decides") << "1.99.99"
                                       << "99"
                                       << "2.0.0"
                                       << "0" << true;
        // A missing part is not filled up with zero: 2.5 would then be 2.5.0 and newer than 2.4.1.
        // Fewer than three parts on either side give false.
        QTest::newRow("offered two parts") << "2.4.1"
                                           << "7"
                                           << "2.5"
                                           << "9" << false;
        QTest::newRow("running two parts") << "2.4"
                                           << "7"
                                           << "2.5.0"
                                           << "9" << false;
        QTest::newRow("fourth part ignored") << "2.5.0"
                                             << "3"
                                             << "2.5.0.1"
                                             << "3" << false;
        QTest::newRow("fourth part ignored, build still counts") << "2.5.0"
                                                                 << "3"
                                                                 << "2.5.0.1"
                                                                 << "4" << true;
        // 2.4.x reads as 2.4.0, which is below 2.4.1, so build 99 does not help.
        QTest::newRow("non-numeric part counts as zero") << "2.4.1"
                                                         << "7"
                                                         << "2.4.x"
                                                         << "99" << false;
        QTest::newRow("non-numeric running part counts as zero") << "2.4.beta"
                                                                 << "7"
                                                                 << "2.4.1"
                                                                 << "1" << true;
        // The whole part becomes zero when it is not a plain number: 1-rc1 reads as 0, not 1. The
        // offer is then 2.4.0, equal to the running version, and build 8 beats 7.
        QTest::newRow("suffixed part counts as zero, build decides") << "2.4.0"
                                                                     << "7"
                                                                     << "2.4.1-rc1"
                                                                     << "8" << true;
        // 2.4.2-rc1 reads as 2.4.0 and so falls below 2.4.1, although its digits look higher.
        QTest::newRow("suffixed part counts as zero, not newer") << "2.4.1"
                                                                 << "7"
                                                                 << "2.4.2-rc1"
                                                                 << "8" << false;
        QTest::newRow("non-numeric build counts as zero") << "2.4.1"
                                                          << "7"
                                                          << "2.4.1"
                                                          << "b8" << false;
        QTest::newRow("empty offered version") << "2.4.1"
                                               << "7"
                                               << ""
                                               << "8" << false;
    }

    void compareVersions() {
        QFETCH(QString, runningVersion);
        QFETCH(QString, runningBuild);
        QFETCH(QString, offeredVersion);
        QFETCH(QString, offeredBuild);
        QFETCH(bool, newer);
        QCOMPARE(WindowsUpdateService::_compareVersions(runningVersion, runningBuild, offeredVersion, offeredBuild),
                 newer);
    }

    // ASCII letters, digits, dots and hyphens pass. A slash, backslash, blank, underscore or
    // accented letter in either part, or an empty part, gives an empty name: the text is refused
    // as a whole, not cleaned up.
    void installerFileName_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("name");

        QTest::newRow("plain") << "2.5.0"
                               << "12"
                               << "QuenzarPro_2.5.0_12.exe";
        QTest::newRow("letters and dashes") << "2.5.0-rc1"
                                            << "A7"
                                            << "QuenzarPro_2.5.0-rc1_A7.exe";
        QTest::newRow("path in the version") << "../../x"
                                             << "1"
                                             << "";
        QTest::newRow("backslash") << "2.5.0\\..\\x"
                                   << "1"
                                   << "";
        QTest::newRow("space") << "2.5.0"
                               << "1 /S"
                               << "";
        // The underscore separates version and build in the name, so one inside a part would make
        // the name ambiguous.
        QTest::newRow("underscore") << "2_5"
                                    << "1"
                                    << "";
        QTest::newRow("non-ASCII letter") << "2.5.ñ"
                                          << "1"
                                          << "";
        QTest::newRow("empty build") << "2.5.0"
                                     << ""
                                     << "";
    }

    void installerFileName() {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, name);
        QCOMPARE(WindowsUpdateService::installerFileName(version, build), name);
    }

    // The columns after newer describe the traces of a check: whether the feed was read, whether
    // current_version was stored and which installer was fetched. current_version is expected only
    // where the comparison was made and found nothing newer.
    void checkForUpdates_data() {
        QTest::addColumn<int>("lastCheckMinutesAgo"); // 0: never checked
        QTest::addColumn<QString>("runningVersion");
        QTest::addColumn<Feed>("feed");
        QTest::addColumn<QJsonObject>("row"); // "$URL" stands for the test server's installer
        QTest::addColumn<bool>("newer");
        QTest::addColumn<bool>("feedRead");
        QTest::addColumn<bool>("currentVersionWritten");
        QTest::addColumn<QString>("pendingName"); // empty: nothing downloaded

        const QJsonValue url(QStringLiteral("$URL"));
        // 59 minutes are below the limit of 60, so the check ends before the feed is read and
        // last_update_check keeps its old value.
        QTest::newRow("59 minutes after the last check: no check")
            << 59 << "2.4.1" << Feed::Row << feedRow("2.5.0", "1", url) << false << false << false << "";
        // The limit is inclusive: exactly 60 minutes are enough for a new check.
        QTest::newRow("60 minutes after the last check: check")
            << 60 << "2.4.1" << Feed::Row << feedRow("2.5.0", "1", url) << true << true << false
            << "QuenzarPro_2.5.0_1.exe";
        // The stored time lies 30 minutes ahead, as after a clock was set back. The age is
        // negative then, and must not count as less than an hour.
        QTest::newRow("last check in the future: check")
            << -30 << "2.4.1" << Feed::Row << feedRow("2.4.1", "7") << false << true << true << "";
        QTest::newRow("never checked, higher build") << 0 << "2.4.1" << Feed::Row << feedRow("2.4.1", "8", url) << true
                                                     << true << false << "QuenzarPro_2.4.1_8.exe";
        QTest::newRow("same version and build")
            << 0 << "2.4.1" << Feed::Row << feedRow("2.4.1", "7", url) << false << true << true << "";
        QTest::newRow("version decides before build") << 0 << "2.4.9" << Feed::Row << feedRow("2.5.0", "1", url) << true
                                                      << true << false << "QuenzarPro_2.5.0_1.exe";
        QTest::newRow("parts are numbers")
            << 0 << "2.10.0" << Feed::Row << feedRow("2.9.9", "99", url) << false << true << true << "";
        QTest::newRow("two-part version")
            << 0 << "2.4.1" << Feed::Row << feedRow("2.5", "9", url) << false << true << true << "";
        QTest::newRow("fourth part ignored")
            << 0 << "2.5.0" << Feed::Row << feedRow("2.5.0.1", "7", url) << false << true << true << "";
        // Without a build there is nothing to compare, so the answer is false and current_version
        // stays unwritten, unlike after a comparison that finds nothing newer.
        QTest::newRow("version without build")
            << 0 << "2.4.1" << Feed::Row << feedRow("2.5.0", QJsonValue(), url) << false << true << false << "";
        QTest::newRow("build without version")
            << 0 << "2.4.1" << Feed::Row << feedRow(QJsonValue(), "9", url) << false << true << false << "";
        // The build is the JSON number 8 here; it is compared and stored like the text "8".
        QTest::newRow("numbers taken as text") << 0 << "2.4.1" << Feed::Row << feedRow("2.4.1", 8, url) << true << true
                                               << false << "QuenzarPro_2.4.1_8.exe";
        QTest::newRow("unreadable feed") << 0 << "2.4.1" << Feed::Unreadable << QJsonObject() << false << true << false
                                         << "";
        QTest::newRow("no settings row") << 0 << "2.4.1" << Feed::NoRow << QJsonObject() << false << true << false
                                         << "";
        // The answer says that a newer version exists, not that it was downloaded: true comes back
        // although nothing is fetched. The row without an address and the one answered with 404
        // follow the same rule.
        QTest::newRow("newer with an empty address")
            << 0 << "2.4.1" << Feed::Row << feedRow("2.5.0", "1", "") << true << true << false << "";
        QTest::newRow("newer without an address")
            << 0 << "2.4.1" << Feed::Row << feedRow("2.5.0", "1") << true << true << false << "";
        QTest::newRow("forced flag changes nothing")
            << 0 << "2.4.1" << Feed::Row << feedRow("2.4.1", "7", url, true) << false << true << true << "";
        QTest::newRow("newer, download answered 404")
            << 0 << "2.4.1" << Feed::Row << feedRow("2.5.0", "1", QJsonValue(m_server.url("/no-existe.exe").toString()))
            << true << true << false << "";
        // The third part, 0/, reads as zero, so by number this offer would be 3.0.0 and newer. Its
        // text cannot go into a file name, so the check answers false and stores nothing but its
        // time.
        QTest::newRow("unsafe version text: no update")
            << 0 << "2.4.1" << Feed::Row << feedRow("3.0.0/../../evil", "1", url) << false << true << false << "";
        QTest::newRow("unsafe build text: no update")
            << 0 << "2.4.1" << Feed::Row << feedRow("3.0.0", "1 /D=C:\\x", url) << false << true << false << "";
    }

    void checkForUpdates() {
        QFETCH(int, lastCheckMinutesAgo);
        QFETCH(QString, runningVersion);
        QFETCH(Feed, feed);
        QFETCH(QJsonObject, row);
        QFETCH(bool, newer);
        QFETCH(bool, feedRead);
        QFETCH(bool, currentVersionWritten);
        QFETCH(QString, pendingName);

        // The clock stands still until it is advanced, so the time read on the next line equals
        // the one the check writes.
        FakeClock clock;
        const QString now = localIsoNow();
        QString before;
        if (lastCheckMinutesAgo != 0) {
            before = clock.now().addSecs(-60 * lastCheckMinutesAgo).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            preferences().setString(QStringLiteral("last_update_check"), before);
        }
        setApplicationVersionOverride(runningVersion, QStringLiteral("7"));
        m_feed = feed;
        if (row.value(QStringLiteral("actualizacion_windows_url")) == QJsonValue(QStringLiteral("$URL")))
            row.insert(QStringLiteral("actualizacion_windows_url"), installerUrl());
        m_row = row;

        const Result result = start(service().checkForUpdates());
        QVERIFY(finish(result));
        QCOMPARE(**result, newer);
        QCOMPARE(m_feedReads, feedRead ? 1 : 0);
        // A check that reads the feed stores its time whatever the outcome; one that is held back
        // leaves the old time.
        QCOMPARE(preferences().getString(QStringLiteral("last_update_check")), feedRead ? now : before);
        QCOMPARE(preferences().getString(QStringLiteral("current_version")),
                 currentVersionWritten ? runningVersion : QString());
        if (pendingName.isEmpty()) {
            QVERIFY(nothingPending());
            // The folder is checked besides the entries, so a partial file left by the 404 row
            // would be noticed.
            QCOMPARE(filesUnder(WindowsUpdateService::updatesFolder()), QStringList());
        } else {
            const QString path = WindowsUpdateService::updatesFolder() + QLatin1Char('/') + pendingName;
            QCOMPARE(preferences().getString(QStringLiteral("pending_update_path")), path);
            QCOMPARE(preferences().getString(QStringLiteral("pending_update_version")),
                     row.value(QStringLiteral("actualizacion_windows_version")).toVariant().toString());
            // toVariant() is needed for the row with a numeric build: QJsonValue::toString() gives
            // an empty text for the number 8.
            QCOMPARE(preferences().getString(QStringLiteral("pending_update_build")),
                     row.value(QStringLiteral("actualizacion_windows_build")).toVariant().toString());
            QCOMPARE(readFile(path), kInstaller);
            QCOMPARE(filesUnder(WindowsUpdateService::updatesFolder()), QStringList{pendingName});
        }
    }

    // A failed read starts the waiting time too. At minute 0 the reader throws; at minute 59 the
    // good row is not looked at and the count stays 1; at minute 60 it is read and the answer is
    // true.
    void aCheckThatFoundNothingWaitsAnHour() {
        FakeClock clock;
        m_feed = Feed::Unreadable;
        Result first = start(service().checkForUpdates());
        QVERIFY(finish(first));
        QCOMPARE(**first, false);
        m_feed = Feed::Row;
        m_row = feedRow("2.5.0", "1", installerUrl());
        clock.advance(59min);
        Result second = start(service().checkForUpdates());
        QVERIFY(finish(second));
        QCOMPARE(**second, false);
        QCOMPARE(m_feedReads, 1);
        clock.advance(1min);
        Result third = start(service().checkForUpdates());
        QVERIFY(finish(third));
        QCOMPARE(**third, true);
        QCOMPARE(m_feedReads, 2);
    }

    // The first check is held in the wait of SlowRow when the second one starts. The second
    // answers false without waiting for the first, and the count of one read shows that it never
    // reached the feed.
    void aSecondCheckWhileOneRunsAnswersFalse() {
        FakeClock clock;
        m_feed = Feed::SlowRow;
        // Without an address the first check has no download to wait for once its row has arrived.
        m_row = feedRow("2.5.0", "1");
        const Result first = start(service().checkForUpdates());
        const Result second = start(service().checkForUpdates());
        QVERIFY(finish(second));
        QCOMPARE(**second, false);
        QVERIFY(!first->has_value());
        clock.advance(5s);
        QVERIFY(finish(first));
        QCOMPARE(**first, true);
        QCOMPARE(m_feedReads, 1);
    }

    // Each row gives the server's answer, the size cap and whether the download must succeed.
    // kInstaller has 27 bytes of text and 4000 of filler, so caps of 4026 and 4027 lie just below
    // and exactly at its size.
    void download_data() {
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::addColumn<qint64>("cap"); // 0: the real cap
        QTest::addColumn<bool>("ok");

        LocalHttpServer::Response whole;
        whole.body = kInstaller;
        QTest::newRow("complete") << whole << qint64(0) << true;

        LocalHttpServer::Response closeDelimited = whole;
        // This answer carries no length, so the closing connection alone marks its end.
        closeDelimited.declaredLength = -2;
        QTest::newRow("complete, no length announced") << closeDelimited << qint64(0) << true;

        LocalHttpServer::Response notFound;
        notFound.status = 404;
        notFound.body = "no existe";
        QTest::newRow("404") << notFound << qint64(0) << false;

        // The body is whole, so it is the status that has to cause the refusal.
        LocalHttpServer::Response serverError = whole;
        serverError.status = 500;
        QTest::newRow("500 with an installer-sized body") << serverError << qint64(0) << false;

        LocalHttpServer::Response truncated = whole;
        // The connection ends after 2013 of the 4027 bytes, which must not pass as a complete
        // installer.
        truncated.sendBytes = kInstaller.size() / 2;
        QTest::newRow("truncated") << truncated << qint64(0) << false;

        LocalHttpServer::Response announcedTooBig = whole;
        // That is 536870913 bytes, one more than the cap. Only 100 bytes follow, so the test does
        // not have to send the rest.
        announcedTooBig.declaredLength = 512LL * 1024 * 1024 + 1; // the cap: 512 MiB
        announcedTooBig.sendBytes = 100;
        QTest::newRow("announced size over the cap") << announcedTooBig << qint64(0) << false;

        QTest::newRow("announced size over a lowered cap") << whole << qint64(kInstaller.size() - 1) << false;
        QTest::newRow("exactly at the cap") << whole << qint64(kInstaller.size()) << true;

        // Nothing is announced here, so the size can only be noticed by counting what arrives:
        // 4027 bytes against a cap of 4026.
        QTest::newRow("streamed past the cap without a length")
            << closeDelimited << qint64(kInstaller.size() - 1) << false;
    }

    void download() {
        QFETCH(LocalHttpServer::Response, response);
        QFETCH(qint64, cap);
        QFETCH(bool, ok);

        // An earlier pending installer that a failed download must leave as it was.
        const QString earlier = makePending(QByteArrayLiteral("older installer"));
        QVERIFY(!earlier.isEmpty());
        // Differs from the 2.5.0 that makePending() stored and from the 2.6.0 being fetched, so a
        // failed download that rewrote the entry would be seen.
        preferences().setString(QStringLiteral("pending_update_version"), QStringLiteral("2.4.9"));
        // A file of the same name from an earlier attempt is replaced.
        const QString target = WindowsUpdateService::updatesFolder() + QStringLiteral("/QuenzarPro_2.6.0_3.exe");
        // After a failure this content must still be there. The download therefore may not write
        // straight into its final name, and may replace the file only once it is complete.
        QVERIFY(writeFile(target, "stale"));

        // A path of this row's own: a repeat of an earlier row's request may reach the server late (see below).
        const QString path = rowPath(QStringLiteral("download"));
        m_server.setResponse(path, response);
        service().setMaxInstallerBytesForTesting(cap);
        const Result result = start(
            service()._downloadUpdate(m_server.url(path).toString(), QStringLiteral("2.6.0"), QStringLiteral("3")));
        QVERIFY(finish(result));
        QCOMPARE(**result, ok);
        if (response.declaredLength == -2 || response.sendBytes >= 0) {
            // A connection that ends before or with the body may make Qt's HTTP layer itself send the request once
            // more (having read the answer to its end, it reopens, sends again and drops it as the download ends;
            // or it retries a connection closed early). The service still asked once; the server only sees the same
            // request again, now or later.
            QVERIFY(m_server.requests.contains(path));
        } else {
            QCOMPARE(m_server.requests.count(path), 1);
        }
        // The same two files are expected either way: a failed download leaves no partial file
        // behind, and a successful one does not delete the earlier installer.
        const QStringList files = filesUnder(WindowsUpdateService::updatesFolder());
        QCOMPARE(files, (QStringList{"QuenzarPro_2.5.0_1.exe", "QuenzarPro_2.6.0_3.exe"}));
        if (ok) {
            QCOMPARE(readFile(target), kInstaller);
            QCOMPARE(preferences().getString(QStringLiteral("pending_update_path")), target);
            QCOMPARE(preferences().getString(QStringLiteral("pending_update_version")), QStringLiteral("2.6.0"));
            QCOMPARE(preferences().getString(QStringLiteral("pending_update_build")), QStringLiteral("3"));
        } else {
            QCOMPARE(readFile(target), QByteArray("stale"));
            QCOMPARE(preferences().getString(QStringLiteral("pending_update_path")), earlier);
            QCOMPARE(preferences().getString(QStringLiteral("pending_update_version")), QStringLiteral("2.4.9"));
            QCOMPARE(preferences().getString(QStringLiteral("pending_update_build")), QStringLiteral("1"));
        }
    }

    void downloadRefusesWhatItMustNotFetch_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");

        QTest::newRow("local file address") << "file:///etc/passwd"
                                            << "2.6.0"
                                            << "3";
        QTest::newRow("not an address") << "::::"
                                        << "2.6.0"
                                        << "3";
        // The address is good here, so the version causes the refusal, and the request count of
        // zero shows that it comes before anything is fetched.
        QTest::newRow("unsafe version") << "$URL"
                                        << "../2.6.0"
                                        << "3";
    }

    void downloadRefusesWhatItMustNotFetch() {
        QFETCH(QString, url);
        QFETCH(QString, version);
        QFETCH(QString, build);
        if (url == QStringLiteral("$URL"))
            url = installerUrl();
        const Result result = start(service()._downloadUpdate(url, version, build));
        QVERIFY(finish(result));
        QCOMPARE(**result, false);
        QCOMPARE(m_server.requests.count(QStringLiteral("/QuenzarPro.exe")), 0);
        QVERIFY(nothingPending());
        QCOMPARE(filesUnder(applicationSupportFolder()), QStringList());
    }

    // Walks through the stall limit of 120 seconds: the server sends 100 bytes and then keeps the
    // connection open in silence. At 119 seconds the download must still run; at 120 it ends with
    // false and leaves neither entry nor file.
    void stalledDownloadIsAbandoned() {
        FakeClock clock;
        LocalHttpServer::Response stalled;
        stalled.body = kInstaller;
        stalled.sendBytes = 100;
        stalled.stall = true;
        m_server.setResponse(QStringLiteral("/stalled.exe"), stalled);
        // Taken before the call, because the wait below counts three timer starts from here.
        // Moving the clock before the third would be too early: the arriving bytes would restart
        // the stall limit afterwards.
        const quint64 startsBefore = clock.startsSoFar();
        const Result result =
            start(service()._downloadUpdate(m_server.url("/stalled.exe").toString(), QStringLiteral("2.6.0"), "3"));
        QTRY_COMPARE(m_server.requests.count(QStringLiteral("/stalled.exe")), 1);
        // The first bytes have arrived once the stall timer starts again: the whole limit and the stall limit
        // started with the request, the bytes restart the stall limit.
        QTRY_VERIFY(clock.startsSoFar() >= startsBefore + 3);
        clock.advance(std::chrono::seconds(119)); // one second short of the two-minute stall limit
        drainQueuedCalls();                       // an abort on the clock would have ended the download by now
        QVERIFY(!result->has_value());
        clock.advance(1s);
        QVERIFY(finish(result));
        QCOMPARE(**result, false);
        QVERIFY(nothingPending());
        QCOMPARE(filesUnder(applicationSupportFolder()), QStringList());
    }

    // The answer depends on the file as well as the entry: an entry whose path is missing or is a
    // folder gives false.
    void hasPendingUpdate_data() {
        QTest::addColumn<QString>("pending"); // "file": an existing installer
        QTest::addColumn<bool>("answer");
        QTest::newRow("existing installer") << "file" << true;
        QTest::newRow("nothing pending") << "" << false;
        QTest::newRow("installer deleted") << "/nonexistent/QuenzarPro_2.5.0_1.exe" << false;
        QTest::newRow("a folder, not a file") << "folder" << false;
    }

    void hasPendingUpdate() {
        QFETCH(QString, pending);
        QFETCH(bool, answer);
        if (pending == QStringLiteral("file"))
            makePending();
        else if (pending == QStringLiteral("folder"))
            preferences().setString(QStringLiteral("pending_update_path"), applicationSupportFolder());
        else if (!pending.isEmpty())
            preferences().setString(QStringLiteral("pending_update_path"), pending);
        QCOMPARE(QCoro::waitFor(service().hasPendingUpdate()), answer);
    }

    // Follows one installation to its end: verify a copy, start it, wait two seconds, exit with
    // code 0. The fake exit returns, so the test can go on past the point where a real process
    // would be gone.
    void verifiedInstallerIsStartedAndTheProcessEnds() {
        // The fakes are not passed to the service; declaring them puts them in place, so they must
        // exist before installPendingUpdate() is called.
        FakeClock clock;
        FakeCodeSignatureVerifier verifier;
        FakeProcessStarter starter;
        FakeProcessExit exit;
        const QString path = makePending();
        QVERIFY(!path.isEmpty());

        const Result result = start(service().installPendingUpdate());
        // finish() would not do here: the call cannot end before the clock has moved two seconds,
        // so the test waits for the start instead.
        QTRY_COMPARE(starter.calls.size(), 1);
        QCOMPARE(verifier.calls.size(), 1);
        QCOMPARE(verifier.calls[0].expectedPublisher, kPublisher);
        // The very file that was verified is started, with its verified content, and only "/S".
        QCOMPARE(starter.calls[0].program, verifier.calls[0].filePath);
        // The program is a copy in another place with the same file name, so a later change to the
        // pending file does not touch what is started.
        QVERIFY(starter.calls[0].program != path);
        QCOMPARE(starter.calls[0].content, kInstaller);
        QCOMPARE(verifier.calls[0].content, kInstaller);
        QCOMPARE(starter.calls[0].arguments, QStringList{"/S"});
        QVERIFY(QFileInfo(starter.calls[0].program).fileName() == QFileInfo(path).fileName());
        // The entries are gone while the process is still waiting to exit, so the next launch does
        // not start the same installer again.
        QVERIFY(nothingPending());

        // 1999 ms must not be enough and 2000 ms must be, which fixes the wait at two seconds.
        clock.advance(1999ms);
        QVERIFY(exit.codes.isEmpty());
        QVERIFY(!result->has_value());
        clock.advance(1ms);
        QVERIFY(finish(result));
        QCOMPARE(exit.codes, QList<int>{0});
        QCOMPARE(**result, true);

        // The next start is an ordinary one, although the file is still there.
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(QCoro::waitFor(service().hasPendingUpdate()), false);
        const Result again = start(service().installPendingUpdate());
        QVERIFY(finish(again));
        QCOMPARE(**again, false);
        QCOMPARE(starter.calls.size(), 1);
        QCOMPARE(exit.codes.size(), 1);
    }

    // Each row names a situation and how far the installation gets. The entries are dropped when
    // the file is refused or has changed, but kept when the start failed or the file is missing.
    void installerThatIsNotStarted_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("verified");    // the verifier was asked
        QTest::addColumn<bool>("startAsked");  // the starter was asked
        QTest::addColumn<bool>("entriesKept"); // the pending entries are still there

        QTest::newRow("nothing pending") << "none" << false << false << false;
        QTest::newRow("installer deleted") << "deleted" << false << false << true;
        QTest::newRow("signature refused") << "refused" << true << false << false;
        QTest::newRow("changed while being verified") << "changed" << true << false << false;
        QTest::newRow("start failed") << "startFails" << true << true << true;
    }

    void installerThatIsNotStarted() {
        QFETCH(QString, situation);
        QFETCH(bool, verified);
        QFETCH(bool, startAsked);
        QFETCH(bool, entriesKept);

        FakeClock clock;
        FakeCodeSignatureVerifier verifier;
        FakeProcessStarter starter;
        FakeProcessExit exit;
        if (situation != QStringLiteral("none")) {
            const QString path = makePending();
            if (situation == QStringLiteral("deleted"))
                QVERIFY(QFile::remove(path));
        }
        verifier.accept = situation != QStringLiteral("refused");
        if (situation == QStringLiteral("changed")) {
            // The verifier still accepts, but by then the file has other content, so the service
            // has to notice the change itself and leave the starter alone. The permissions are set
            // first because the file may be write-protected.
            verifier.duringVerify = [](const QString &file) {
                QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
                writeFile(file, "MZ something else");
            };
        }
        starter.succeed = situation != QStringLiteral("startFails");

        const Result result = start(service().installPendingUpdate());
        // The clock has not been advanced: none of these cases gets to the two-second wait, so the
        // call ends by itself.
        QVERIFY(finish(result));
        QCOMPARE(**result, false);
        QCOMPARE(verifier.calls.size(), verified ? 1 : 0);
        QCOMPARE(starter.calls.size(), startAsked ? 1 : 0);
        QVERIFY(exit.codes.isEmpty());
        QCOMPARE(!nothingPending(), entriesKept);
        // Longer than the two seconds after a successful start, so an exit that was merely put off
        // would show.
        clock.advance(5s);
        QVERIFY(exit.codes.isEmpty());
    }

    // A refusal must not block the update for good. The first check fetches 2.5.0, the refusal
    // clears the entries, and the check an hour later fetches the same version again, so the
    // server counts two requests.
    void refusedInstallerIsDownloadedAgainByALaterCheck() {
        FakeClock clock;
        FakeCodeSignatureVerifier verifier;
        FakeProcessStarter starter;
        FakeProcessExit exit;
        verifier.accept = false;
        m_feed = Feed::Row;
        m_row = feedRow("2.5.0", "1", installerUrl());

        Result check = start(service().checkForUpdates());
        QVERIFY(finish(check));
        QVERIFY(QCoro::waitFor(service().hasPendingUpdate()));
        Result install = start(service().installPendingUpdate());
        QVERIFY(finish(install));
        QCOMPARE(**install, false);
        QVERIFY(nothingPending());
        QVERIFY(starter.calls.isEmpty());

        clock.advance(1h);
        Result recheck = start(service().checkForUpdates());
        QVERIFY(finish(recheck));
        QCOMPARE(**recheck, true);
        QCOMPARE(m_server.requests.count(QStringLiteral("/QuenzarPro.exe")), 2);
        QVERIFY(QCoro::waitFor(service().hasPendingUpdate()));
    }

    void withoutPublisherNothingIsStarted() {
        // The real verifier: with no expected publisher configured nothing can be verified.
        FakeClock clock;
        FakeProcessStarter starter;
        FakeProcessExit exit;
        setPublisher(QString());
        makePending();
        const Result result = start(service().installPendingUpdate());
        QVERIFY(finish(result));
        QCOMPARE(**result, false);
        QVERIFY(starter.calls.isEmpty());
        // Handled like a refused signature: the entries are dropped, not kept until a publisher is
        // configured.
        QVERIFY(nothingPending());
    }

    void realSignatureDecidesTheStart_data() {
        QTest::addColumn<bool>("tamper");
        QTest::addColumn<bool>("started");
        QTest::newRow("signed by the publisher") << false << true;
        QTest::newRow("changed after signing") << true << false;
    }

    // Signs a small executable with a certificate made for this test and lets the real verifier
    // judge it. Starter and exit stay fakes, so the executable is never run. Without the signing
    // tools the row is skipped, not failed.
    void realSignatureDecidesTheStart() {
        if (const QString missing = SigningFixture::missingTools(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("falta: ") + missing));
        QFETCH(bool, tamper);
        QFETCH(bool, started);

        QTemporaryDir keys;
        SigningFixture fixture(keys.path());
        QVERIFY2(fixture.makeCertificate(QStringLiteral("publisher"), kPublisher), qPrintable(fixture.lastError()));
        const QString unsignedExe = keys.filePath(QStringLiteral("unsigned.exe"));
        QVERIFY(writeFile(unsignedExe, SigningFixture::tinyExecutable()));
        // makePending() is called for its entries and its path; the dummy file is removed so that
        // sign() can put the signed one in the same place.
        const QString path = makePending();
        QVERIFY(QFile::remove(path));
        QVERIFY2(fixture.sign(QStringLiteral("publisher"), unsignedExe, path), qPrintable(fixture.lastError()));
        if (tamper) {
            QByteArray content = readFile(path);
            // Overwrites the byte at offset 512 after signing, so the content no longer matches
            // what the signature covers.
            content[0x200] = char(0x90);
            QVERIFY(writeFile(path, content));
        }

        OsslsigncodeVerifier real(fixture.certificate(QStringLiteral("publisher")));
        setCodeSignatureVerifier(&real);
        FakeClock clock;
        FakeProcessStarter starter;
        FakeProcessExit exit;
        const Result result = start(service().installPendingUpdate());
        // The two rows come to rest in different places: a refused file ends the call, while an
        // accepted one reaches the starter and then waits for the clock. The advance below is
        // needed for the accepted one.
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value() || !starter.calls.isEmpty(), kEsperaLarga);
        clock.advance(2s);
        QVERIFY(finish(result));
        // The verifier is a local object set by plain pointer, so it is taken back before it goes
        // out of scope, and ahead of the comparisons, which leave the function when they fail.
        setCodeSignatureVerifier(nullptr);
        QCOMPARE(**result, started);
        QCOMPARE(starter.calls.size(), started ? 1 : 0);
        QCOMPARE(exit.codes.size(), started ? 1 : 0);
        if (started)
            QCOMPARE(starter.calls[0].content, readFile(path));
        QVERIFY(nothingPending());
    }

    // Covers both ways of starting up. False means go on, with the check running in the
    // background; true means an installer was started and the process is ending.
    void startUpAppliesOrChecks() {
        FakeClock clock;
        FakeCodeSignatureVerifier verifier;
        FakeProcessStarter starter;
        FakeProcessExit exit;
        m_feed = Feed::Row;
        // The offer equals the running version, so the background check downloads nothing and
        // leaves no pending installer for the second half.
        m_row = feedRow("2.4.1", "7");

        // Nothing pending: the check starts in the background and start-up goes on.
        Result plain = start(service().applyPendingUpdateOrStartCheck());
        QVERIFY(finish(plain));
        QCOMPARE(**plain, false);
        // The call has already answered by now, so the background read has to be waited for
        // separately.
        QTRY_COMPARE(m_feedReads, 1);
        QVERIFY(starter.calls.isEmpty());

        // A pending installer: started, and the process ends instead of going on.
        makePending();
        Result pending = start(service().applyPendingUpdateOrStartCheck());
        QTRY_COMPARE(starter.calls.size(), 1);
        clock.advance(2s);
        QVERIFY(finish(pending));
        QCOMPARE(**pending, true);
        QCOMPARE(exit.codes, QList<int>{0});
        QCOMPARE(m_feedReads, 1);
    }
};

QUENZAR_TEST_MAIN(TestWindowsUpdateService)
#include "tst_windows_update_service.moc"
