#include "support/crash_report.h"

#include <QTest>

#include <array>
#include <csignal>
#include <cstring>

#include <execinfo.h>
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
    if (const char *function = QTest::currentTestFunction()) {
        crashWrite(" in ");
        crashWrite(function);
        crashWrite("(");
        crashWrite(QTest::currentDataTag());
        crashWrite(")");
    }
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
}
