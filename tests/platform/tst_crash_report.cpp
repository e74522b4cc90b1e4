// A test that crashes ends at its signal with a report naming the signal and the test function, within seconds:
// Qt's own handler ran a debugger over the whole process, which over a stack overflow's thousands of frames took
// the test's whole time limit (reported as a time-out, not as the crash). Each case runs a test program of its own
// that crashes (this program, started again with --crash), as the suite's tests start. A test that hangs is named
// the same way before its time limit (this program started with --hang and a limit of its own): CTest's limit
// reported a time-out without the function that hung.
#include "support/test_app.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENZAR_CRASH_UNDER_SANITIZER 1
#endif
#endif
#ifdef QUENZAR_CRASH_UNDER_SANITIZER
constexpr bool kBajoSanitizer = true;
#else
constexpr bool kBajoSanitizer = false;
#endif

struct Nodo {
    int relleno[4];
    int valor;
};

// Unbounded as far as the compiler can tell: the bound is read at run time.
volatile int g_fondo = INT_MAX;
// Never set: the hanging test spins on it without turning the event loop.
volatile bool g_suelta = false;

// What the watchdog's report may take before the process ends, in seconds: the main thread's frames, which it
// waits for that long before it ends the process itself.
constexpr double kTiempoDelInforme = 5;

[[gnu::noinline]] int sinFondo(int nivel) {
    volatile char marco[256];
    marco[nivel % 256] = char(nivel);
    if (nivel >= g_fondo)
        return marco[0];
    return sinFondo(nivel + 1) + marco[nivel % 256];
}

// The crashing test, run in the child.
class Choque : public QObject {
    Q_OBJECT
public:
    explicit Choque(QString como)
        : m_como(std::move(como)) {}

private Q_SLOTS:
    void seEstrella_data() {
        QTest::addColumn<int>("nada");
        QTest::newRow("la fila") << 0;
    }
    void seEstrella() {
        if (m_como == QLatin1String("nulo")) {
            // A member written through a pointer that nobody set.
            Nodo *volatile nodo = nullptr;
            nodo->valor = 1;
        } else if (m_como == QLatin1String("pila")) {
            QVERIFY(sinFondo(0) != 0);
        } else {
            std::abort();
        }
    }

private:
    QString m_como;
};

// The hanging test, run in the child.
class Cuelgue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void antes() {}
    void seCuelga_data() {
        QTest::addColumn<int>("nada");
        QTest::newRow("la fila") << 0;
    }
    void seCuelga() {
        while (!g_suelta) {
        }
    }
};

int correrChoque(int argc, char **argv, const QString &como) {
    QCoreApplication app(argc, argv);
    reportCrashes();
    Choque choque(como);
    char *solo[] = {argv[0], nullptr};
    return QTest::qExec(&choque, 1, solo);
}

int correrCuelgue(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    reportCrashes();
    Cuelgue cuelgue;
    char *solo[] = {argv[0], nullptr};
    return QTest::qExec(&cuelgue, 1, solo);
}

} // namespace

class TestCrashReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Under the sanitizers a fault is theirs to report: the first line names the signal they ended it with, and
    // their report follows.
    void aCrashEndsAtItsSignalWithItsReport_data() {
        QTest::addColumn<QString>("como");
        QTest::addColumn<int>("senal");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("informeSanitizer");
        const bool san = kBajoSanitizer;
        QTest::newRow("a null pointer's member written")
            << "nulo" << (san ? SIGABRT : SIGSEGV) << (san ? "SIGABRT" : "SIGSEGV")
            << "runtime error: member access within null pointer";
        QTest::newRow("the stack overflows") << "pila" << SIGSEGV << "SIGSEGV"
                                             << "AddressSanitizer: stack-overflow";
        QTest::newRow("aborted") << "aborto" << SIGABRT << "SIGABRT"
                                 << "";
    }
    void aCrashEndsAtItsSignalWithItsReport() {
        QFETCH(QString, como);
        QFETCH(int, senal);
        QFETCH(QString, nombre);
        QFETCH(QString, informeSanitizer);
        QProcess hijo;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // As a test of the suite starts: the choice of Qt's stack dump is the test setup's.
        entorno.remove(QStringLiteral("QTEST_DISABLE_STACK_DUMP"));
        hijo.setProcessEnvironment(entorno);
        hijo.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash"), como});
        QVERIFY(hijo.waitForStarted(kEsperaLarga));
        const bool termino = hijo.waitForFinished(kEsperaLarga);
        const QString errores = QString::fromUtf8(hijo.readAllStandardError());
        if (!termino) {
            hijo.kill();
            QVERIFY(hijo.waitForFinished(kEsperaLarga));
        }
        const QString cola = errores.right(3000);
        QVERIFY2(termino, qPrintable(QStringLiteral("the crashed test did not end: ") + cola));
        QVERIFY2(hijo.exitStatus() != QProcess::NormalExit || hijo.exitCode() != 0, qPrintable(cola));
        // The signal and the test function, in the first report (the sanitizers' abort may bring a second). A
        // sanitizer that ends the process itself (without abort_on_error) leaves its report alone.
        const QRegularExpression linea(
            QStringLiteral("\\*\\*\\* The test crashed: ([A-Z]+)[^\\n]* in seEstrella\\(la fila\\)"));
        const QRegularExpressionMatch primera = linea.match(errores);
        const bool deSanitizer = kBajoSanitizer && !informeSanitizer.isEmpty();
        QVERIFY2(primera.hasMatch() || deSanitizer, qPrintable(cola));
        if (primera.hasMatch())
            QCOMPARE(primera.captured(1), nombre);
        if (deSanitizer) {
            QVERIFY2(errores.contains(informeSanitizer), qPrintable(cola));
            return;
        }
        QVERIFY2(errores.contains(QLatin1String("*** Innermost frames of the crashing thread:")) &&
                     errores.contains(QLatin1String("*** End of the crash report")),
                 qPrintable(cola));
        QCOMPARE(hijo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(hijo.exitCode(), 128 + senal);
    }

    // A test function that hangs (spinning, the event loop never turned) is named before the test's time limit,
    // with the main thread's frames, and the process ends: the watchdog counts from the process's start. The report
    // comes with a margin before the limit and the process ends within it: at the limit itself CTest's kill races
    // the report, and a test ended there is a time-out without a name.
    void aHangIsNamedBeforeTheTimeLimit() {
        QProcess hijo;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // A limit of the suite's bound: the watchdog speaks at two thirds of it.
        const int limiteS = kEsperaLarga / 1000;
        entorno.insert(QStringLiteral("QUENZAR_TEST_TIMEOUT"), QString::number(limiteS));
        hijo.setProcessEnvironment(entorno);
        // Counted from before the start, as CTest counts: the child's own count begins later.
        const QDeadlineTimer limite(qint64(limiteS) * 1000);
        hijo.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hang")});
        QVERIFY(hijo.waitForStarted(kEsperaLarga));
        const bool termino = hijo.waitForFinished(int(std::max<qint64>(1, limite.remainingTime())));
        const QString errores = QString::fromUtf8(hijo.readAllStandardError());
        if (!termino) {
            hijo.kill();
            QVERIFY(hijo.waitForFinished(kEsperaLarga));
        }
        const QString cola = errores.right(3000);
        QVERIFY2(termino, qPrintable(QStringLiteral("the hanging test still ran at its limit of %1 s, where CTest "
                                                    "ends it without a name: ")
                                         .arg(limiteS) +
                                     cola));
        const QRegularExpression linea(QStringLiteral("\\*\\*\\* The test ran out of its time limit \\((\\d+) s\\) "
                                                      "after (\\d+\\.\\d) s in seCuelga\\(la fila\\)"));
        const QRegularExpressionMatch informe = linea.match(errores);
        QVERIFY2(informe.hasMatch(), qPrintable(cola));
        QCOMPARE(informe.captured(1).toInt(), limiteS);
        // The watchdog gives the main thread five seconds to print its frames before it ends the process itself:
        // a report later than that before the limit may be cut by CTest's kill.
        const double dicho = informe.captured(2).toDouble();
        QVERIFY2(dicho <= limiteS - kTiempoDelInforme,
                 qPrintable(QStringLiteral("the report came %1 s after the start, %2 s before the limit of %3 s: "
                                           "CTest's kill races it")
                                .arg(dicho)
                                .arg(limiteS - dicho)
                                .arg(limiteS)));
        QVERIFY2(errores.contains(QLatin1String("*** Innermost frames of the main thread:")) &&
                     errores.contains(QLatin1String("*** End of the time limit's report")),
                 qPrintable(cola));
        QCOMPARE(hijo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(hijo.exitCode(), 124);
    }
};

int main(int argc, char **argv) {
    if (argc == 3 && qstrcmp(argv[1], "--crash") == 0)
        return correrChoque(argc, argv, QString::fromLatin1(argv[2]));
    if (argc == 2 && qstrcmp(argv[1], "--hang") == 0)
        return correrCuelgue(argc, argv);
    QCoreApplication app(argc, argv);
    reportCrashes();
    TestCrashReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_report.moc"
