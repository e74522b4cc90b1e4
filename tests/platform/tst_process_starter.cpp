/*
 * Checks how a program is started apart from this one, how the process really ends, and how
 * version and support-folder overrides apply until they are cleared. The executable plays two
 * parts: started with QUENZAR_EXIT_PROBE set, it exits during static initialisation, before main;
 * otherwise it runs the cases. The overrides belong to the whole process, so the cases that set
 * one clear it before they end.
 */
#include "platform/app_info.h"
#include "platform/process_exit.h"
#include "platform/process_starter.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// Run as a child of this test with QUENZAR_EXIT_PROBE=<code>: ends through the real exit before anything else.
static const int exitProbe = [] {
    // Asks whether the variable is set, not whether its value is non-zero, so the row with code 0
    // takes the real exit too.
    if (qEnvironmentVariableIsSet("QUENZAR_EXIT_PROBE"))
        processExit().exitProcess(qEnvironmentVariableIntValue("QUENZAR_EXIT_PROBE"));
    return 0;
}();

class TestProcessStarter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsDetachedWithTheExactArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("installer switch") << QStringList{"/S"};
        // `$HOME` has to arrive as those five characters: a shell between the starter and the
        // script would expand it, and would split "a b" in two.
        QTest::newRow("spaces and quotes stay inside one argument") << QStringList{"a b", "\"c\"", "$HOME", ""};
        QTest::newRow("none") << QStringList{};
    }

    void startsDetachedWithTheExactArguments() {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString out = dir.filePath(QStringLiteral("out"));
        // The script writes its parent's pid and each argument on its own line, then renames the result into
        // place so the test never reads half a file.
        const QString script = dir.filePath(QStringLiteral("probe.sh"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n{ echo \"$PPID\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$0.tmp\"\n"
                   "mv \"$0.tmp\" \"" +
                   out.toUtf8() + "\"\n");
        // Closed before the start: this flushes the script to disk, and Linux refuses to execute a
        // file still open for writing.
        file.close();
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QVERIFY(processStarter().startDetached(script, arguments));
        // A detached start returns without waiting for the script to end, so the result is polled
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), kEsperaLarga);
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        // Skipping empty parts drops what follows the last newline. An empty argument is not lost
        // with it, because the script wrote it as "[]".
        QStringList lines = QString::fromUtf8(result.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        // Not our child: it was handed to another parent and outlives us.
        QVERIFY(lines.takeFirst().toLongLong() != QCoreApplication::applicationPid());
        // The pid line is already taken out, so the rest matches the arguments one to one; with
        // none, both lists are empty.
        QStringList expected;
        for (const QString &a : arguments)
            expected << QLatin1Char('[') + a + QLatin1Char(']');
        QCOMPARE(lines, expected);
    }

    void missingProgramIsReported() {
        QVERIFY(!processStarter().startDetached(QStringLiteral("/nonexistent/QuenzarPro_9.9.9_1.exe"), {"/S"}));
    }

    void realExitEndsTheProcessWithItsCode_data() {
        QTest::addColumn<int>("code");
        QTest::newRow("success") << 0;
        QTest::newRow("failure") << 7;
    }

    void realExitEndsTheProcessWithItsCode() {
        QFETCH(int, code);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENZAR_EXIT_PROBE"), QString::number(code));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-maxwarnings"), QStringLiteral("0")});
        QVERIFY(child.waitForFinished(kEsperaLarga));
        // Checked before the code, which means something only when the child was not ended by a
        // crash.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), code);
        // It ended before the test object ran.
        QVERIFY(!child.readAllStandardOutput().contains("TestProcessStarter"));
    }

    void versionAndBuildComeFromTheApplication() {
        QCoreApplication::setApplicationVersion(QStringLiteral("3.1.4"));
        QCOMPARE(applicationVersion(), QStringLiteral("3.1.4"));
        QVERIFY(!applicationBuild().isEmpty());
        setApplicationVersionOverride(QStringLiteral("2.4.1"), QStringLiteral("7"));
        QCOMPARE(applicationVersion(), QStringLiteral("2.4.1"));
        QCOMPARE(applicationBuild(), QStringLiteral("7"));
        // An empty pair clears the override, and the version falls back to the 3.1.4 set on the
        // application above.
        setApplicationVersionOverride({}, {});
        QCOMPARE(applicationVersion(), QStringLiteral("3.1.4"));
    }

    void supportFolderIsCreated() {
        QTemporaryDir dir;
        // Neither "a" nor "b" exists yet, so the whole path has to be made, not just its last
        // folder.
        const QString folder = dir.filePath(QStringLiteral("a/b"));
        setApplicationSupportFolderOverride(folder);
        QCOMPARE(applicationSupportFolder(), folder);
        QVERIFY(QFileInfo(folder).isDir());
        setApplicationSupportFolderOverride({});
        QVERIFY(applicationSupportFolder().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    }
};

QUENZAR_TEST_MAIN(TestProcessStarter)
#include "tst_process_starter.moc"
