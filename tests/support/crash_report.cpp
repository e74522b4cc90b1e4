#include "support/crash_report.h"

#include "support/wait_bounds.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <thread>

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr std::array kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
// The handler runs here when the thread's own stack is used up. Qt's handler sets one of its own while a test
// runs; this one serves before and after.
constexpr size_t kCrashStackSize = 256 * 1024;
alignas(16) char g_crashStack[kCrashStackSize];
struct sigaction g_crashPrevious[NSIG];
// Innermost frames: enough to see a recursion and where it started from.
constexpr int kCrashFrames = 48;

// Only async-signal-safe calls below: the process may be in any state.
void crashWrite(const char *text) {
    if (text)
        (void)!write(STDERR_FILENO, text, strlen(text));
}

void crashWriteRunningTest();

void crashWriteHex(quintptr value) {
    char digits[2 + 2 * sizeof value + 1];
    char *end = digits + sizeof digits - 1;
    *end = '\0';
    char *p = end;
    do {
        *--p = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value);
    *--p = 'x';
    *--p = '0';
    crashWrite(p);
}

const char *crashSignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (invalid memory access)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic fault)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (aborted)";
    case SIGTRAP:
        return "SIGTRAP (trap)";
    default:
        return "a fatal signal";
    }
}

bool crashHandlerIsFunction(const struct sigaction &action) {
    if (action.sa_flags & SA_SIGINFO)
        return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void onCrash(int signal, siginfo_t *info, void *) {
    crashWrite("\n*** The test crashed: ");
    crashWrite(crashSignalName(signal));
    if (QTest::currentTestFunction())
        crashWriteRunningTest();
    if (info && (signal == SIGSEGV || signal == SIGBUS)) {
        crashWrite(" at address ");
        crashWriteHex(quintptr(info->si_addr));
    }
    crashWrite("\n");
    // A sanitizer's handler was there first: its report says more, and it ends the process.
    if (signal < NSIG && crashHandlerIsFunction(g_crashPrevious[signal])) {
        sigaction(signal, &g_crashPrevious[signal], nullptr);
        // A fault comes again when the instruction runs again; a signal that was sent is sent again.
        if (!info || info->si_code <= 0)
            raise(signal);
        return;
    }
    crashWrite("*** Innermost frames of the crashing thread:\n");
    void *frames[kCrashFrames];
    const int count = backtrace(frames, kCrashFrames);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    crashWrite("*** A frame given as program(+offset) is named by: addr2line -Cfe program offset\n"
               "*** End of the crash report\n");
    _exit(128 + signal);
}

// ---- The time limit's watchdog ----

// The main thread, which runs the test functions; the watchdog asks it for its frames.
pthread_t g_mainThread;
// When the watchdog ends the process, in ms since the process started (0 when no limit is given), and how long
// before it what is left to a helper's wait ends, so the helper reports first.
struct LimiteDeTiempo {
    qint64 vigilanteMs = 0;
    qint64 reservaMs = 0;
};

const LimiteDeTiempo &limiteDeTiempo() {
    static const LimiteDeTiempo limite = [] {
        LimiteDeTiempo l;
        const qint64 limiteMs = qEnvironmentVariableIntValue("QUENZAR_TEST_TIMEOUT") * qint64(1000);
        if (limiteMs <= 0)
            return l;
        // A margin for the report and for what ran before main: a twentieth of the limit, ten seconds at least,
        // half of a short limit at most.
        const qint64 margen = std::min(std::max<qint64>(limiteMs / 20, 10000), limiteMs / 2);
        l.vigilanteMs = limiteMs - margen;
        l.reservaMs = std::min(margen, l.vigilanteMs / 2);
        return l;
    }();
    return limite;
}

// The system's boot clock in ms, which the kernel's start time of a process counts on (async-signal-safe).
qint64 relojDeArranqueMs() {
    timespec ahora{};
    if (clock_gettime(CLOCK_BOOTTIME, &ahora) != 0)
        return 0;
    return qint64(ahora.tv_sec) * 1000 + ahora.tv_nsec / 1000000;
}

// Milliseconds since this process started, as CTest counts its limit (the kernel's start time of the process).
qint64 msDesdeElArranque() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    const qint64 ahoraMs = relojDeArranqueMs();
    if (!stat.open(QIODevice::ReadOnly) || ahoraMs <= 0)
        return 0;
    // The fields after the command's name, which ends at the last ')': the start time is the 22nd field of all.
    const QByteArray texto = stat.readAll();
    const QList<QByteArray> campos = texto.mid(texto.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = campos.value(19).toLongLong();
    const qint64 porSegundo = sysconf(_SC_CLK_TCK);
    if (ticks <= 0 || porSegundo <= 0)
        return 0;
    return std::max<qint64>(0, ahoraMs - ticks * 1000 / porSegundo);
}

void crashWriteNumber(qint64 value) {
    char digits[24];
    char *p = digits + sizeof digits - 1;
    *p = '\0';
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && p > digits);
    crashWrite(p);
}

void crashWriteRunningTest() {
    if (const char *function = QTest::currentTestFunction()) {
        crashWrite(" in ");
        crashWrite(function);
        crashWrite("(");
        crashWrite(QTest::currentDataTag());
        crashWrite(")");
    } else {
        crashWrite(" outside the test functions");
    }
}

// On the main thread, sent by the watchdog: where the test stands.
void onTimeLimit(int) {
    crashWrite("*** Innermost frames of the main thread:\n");
    void *frames[kCrashFrames];
    const int count = backtrace(frames, kCrashFrames);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    crashWrite("*** A frame given as program(+offset) is named by: addr2line -Cfe program offset\n"
               "*** End of the time limit's report\n");
    _exit(124);
}

void watchTimeLimit() {
    if (limiteDeTiempo().vigilanteMs <= 0)
        return;
    const qint64 limiteMs = qEnvironmentVariableIntValue("QUENZAR_TEST_TIMEOUT") * qint64(1000);
    g_mainThread = pthread_self();
    struct sigaction action {};
    action.sa_handler = onTimeLimit;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, nullptr);
    const qint64 desdeElArranque = msDesdeElArranque();
    const qint64 arranqueMs = relojDeArranqueMs() - desdeElArranque;
    const qint64 quedanMs = std::max<qint64>(0, limiteDeTiempo().vigilanteMs - desdeElArranque);
    // Nothing below allocates: the main thread may hang holding the allocator's lock.
    std::thread([quedanMs, limiteMs, arranqueMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(quedanMs));
        // When the report is made, as CTest counts (its tenths): a report at the limit itself races CTest's kill.
        const qint64 decimas = std::max<qint64>(0, relojDeArranqueMs() - arranqueMs) / 100;
        crashWrite("\n*** The test ran out of its time limit (");
        crashWriteNumber(limiteMs / 1000);
        crashWrite(" s) after ");
        crashWriteNumber(decimas / 10);
        crashWrite(".");
        crashWriteNumber(decimas % 10);
        crashWrite(" s");
        crashWriteRunningTest();
        crashWrite("\n");
        pthread_kill(g_mainThread, SIGUSR2);
        // A main thread that cannot take the signal does not keep the process.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        crashWrite("*** The main thread did not answer\n");
        _exit(124);
    }).detach();
}

} // namespace

void reportCrashes() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    if (!qEnvironmentVariableIsSet("QTEST_DISABLE_STACK_DUMP"))
        qputenv("QTEST_DISABLE_STACK_DUMP", "1");
    stack_t stack{};
    stack.ss_sp = g_crashStack;
    stack.ss_size = kCrashStackSize;
    sigaltstack(&stack, nullptr);
    // The first call loads the unwinder, which allocates: not in the handler.
    void *frame = nullptr;
    backtrace(&frame, 1);
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kCrashSignals)
        sigaction(signal, &action, &g_crashPrevious[signal]);
    watchTimeLimit();
}

int tiempoQueQuedaMs() {
    const LimiteDeTiempo &limite = limiteDeTiempo();
    if (limite.vigilanteMs <= 0)
        return enEscala(100000);
    return int(std::max<qint64>(1000, limite.vigilanteMs - limite.reservaMs - msDesdeElArranque()));
}
