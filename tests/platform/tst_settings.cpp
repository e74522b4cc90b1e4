/*
 * Loads deployment settings from files in temporary folders and from environment variables, and
 * checks which source wins, how missing values are reported and when a time limit is accepted.
 * Values are resolved one by one, so a single result can mix sources. The environment is shared by
 * the whole process: `init` clears it before each row, and a guard inside the case removes what
 * that case sets.
 */
#include "platform/settings.h"
#include "support/test_app.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// The file is closed when `f` goes out of scope, so its content is on disk for the load that
// follows. A failed QVERIFY returns from this helper only; the calling case is marked as failed
// but runs on.
void writeFile(const QString &path, const QByteArray &content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Environment variables for one test case, removed afterwards.
struct EnvGuard {
    QList<QByteArray> names;
    void set(const char *name, const QByteArray &value) {
        qputenv(name, value);
        names << name;
    }
    // Runs also when a failed check returns early from the case. It unsets the variables instead
    // of restoring earlier values, and a name listed twice is simply unset twice.
    ~EnvGuard() {
        for (const QByteArray &n : names)
            qunsetenv(n.constData());
    }
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row, so values from the shell that started the test
    // cannot outrank the files under test.
    void init() {
        for (const char *name : {"QUENZAR_BACKEND_URL", "QUENZAR_ANON_KEY", "QUENZAR_SETTINGS", "QUENZAR_WEB_URL",
                                 "QUENZAR_FUNCTIONS_TIMEOUT_MS", "QUENZAR_REQUEST_TIMEOUT_MS"})
            qunsetenv(name);
    }

    void precedence_data() {
        QTest::addColumn<QByteArray>("programFile");
        QTest::addColumn<QByteArray>("userFile");
        QTest::addColumn<QByteArray>("envUrl");
        QTest::addColumn<QString>("expectedUrl");
        QTest::addColumn<QString>("expectedKey");

        const QByteArray program = "[backend]\nurl=http://program:1\nanon_key=program-key\n";
        const QByteArray user = "[backend]\nurl=http://user:2/\n";
        QTest::newRow("program folder only") << program << QByteArray() << QByteArray() << "http://program:1"
                                             << "program-key";
        QTest::newRow("user file overrides the program folder, key kept")
            << program << user << QByteArray() << "http://user:2"
            << "program-key";
        QTest::newRow("environment overrides both") << program << user << QByteArray("http://env:3") << "http://env:3"
                                                    << "program-key";
        QTest::newRow("user file alone") << QByteArray() << QByteArray("[backend]\nurl=http://u\nanon_key=k\n")
                                         << QByteArray() << "http://u"
                                         << "k";
    }

    void precedence() {
        QFETCH(QByteArray, programFile);
        QFETCH(QByteArray, userFile);
        QFETCH(QByteArray, envUrl);
        QFETCH(QString, expectedUrl);
        QFETCH(QString, expectedKey);
        QTemporaryDir programDir, userDir;
        // Empty content stands for no file at all, not for an empty one.
        if (!programFile.isEmpty())
            writeFile(programDir.filePath("quenzar.ini"), programFile);
        if (!userFile.isEmpty())
            writeFile(userDir.filePath("quenzar.ini"), userFile);
        EnvGuard env;
        if (!envUrl.isEmpty())
            env.set("QUENZAR_BACKEND_URL", envUrl);

        const DeploymentSettings s = DeploymentSettings::load(programDir.path(), userDir.path());
        QCOMPARE(s.backendUrl, expectedUrl);
        QCOMPARE(s.anonKey, expectedKey);
        QVERIFY(s.problem().isEmpty());
    }

    void missingValuesAreNamed_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("mentioned");
        QTest::addColumn<QStringList>("notMentioned");
        QTest::newRow("nothing at all") << QByteArray() << QStringList{"backend/url", "backend/anon_key"}
                                        << QStringList{};
        QTest::newRow("no key") << QByteArray("[backend]\nurl=http://x\n") << QStringList{"backend/anon_key"}
                                << QStringList{"backend/url"};
        // A value made only of spaces counts as missing.
        QTest::newRow("blank url") << QByteArray("[backend]\nurl=   \nanon_key=k\n") << QStringList{"backend/url"}
                                   << QStringList{"backend/anon_key"};
    }

    void missingValuesAreNamed() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, mentioned);
        QFETCH(QStringList, notMentioned);
        QTemporaryDir programDir, userDir;
        if (!file.isEmpty())
            writeFile(programDir.filePath("quenzar.ini"), file);
        const QString problem = DeploymentSettings::load(programDir.path(), userDir.path()).problem();
        QVERIFY(!problem.isEmpty());
        for (const QString &m : mentioned)
            QVERIFY2(problem.contains(m), qPrintable(problem));
        // A value that is present must stay out of the message, so that it points only at what has
        // to be filled in.
        for (const QString &m : notMentioned)
            QVERIFY2(!problem.contains(m), qPrintable(problem));
    }

    void explicitFileAndTimeLimits() {
        QTemporaryDir dir;
        writeFile(dir.filePath("extra.ini"), "[backend]\nurl=http://extra\nanon_key=k\nfunctions_timeout_ms=1500\n"
                                             "request_timeout_ms=2500\n[app]\nweb_url=https://w\n");
        EnvGuard env;
        env.set("QUENZAR_SETTINGS", dir.filePath("extra.ini").toUtf8());
        // Neither folder exists, so these values can come only from the file the variable names.
        DeploymentSettings s = DeploymentSettings::load(dir.path() + "/none", dir.path() + "/none");
        QCOMPARE(s.backendUrl, QStringLiteral("http://extra"));
        QCOMPARE(s.webAppUrl, QStringLiteral("https://w"));
        QCOMPARE(s.functionsTimeoutMs, 1500);
        QCOMPARE(s.requestTimeoutMs, 2500);
        // What is not a positive whole number leaves the file's limit.
        env.set("QUENZAR_FUNCTIONS_TIMEOUT_MS", "not a number");
        env.set("QUENZAR_REQUEST_TIMEOUT_MS", "0");
        s = DeploymentSettings::load(dir.path() + "/none", dir.path() + "/none");
        QCOMPARE(s.functionsTimeoutMs, 1500);
        QCOMPARE(s.requestTimeoutMs, 2500);
        // Replaces the "0" set above; being a positive whole number, 90000 now wins over the
        // file's 2500.
        env.set("QUENZAR_REQUEST_TIMEOUT_MS", "90000");
        QCOMPARE(DeploymentSettings::load(dir.path() + "/none", dir.path() + "/none").requestTimeoutMs, 90000);
    }
};

// The test class is declared in a .cpp, so its moc output is included after it; without that the
// class's meta-object would be undefined at link time.
QUENZAR_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
