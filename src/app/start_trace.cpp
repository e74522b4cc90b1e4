/*
 * Reads the clocks and prints the trace lines for the start-up measurements.
 */
#include "app/start_trace.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace StartTrace {

qint64 monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double processCpuMs() {
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    // Both parts become milliseconds: 1 s and 250000000 ns give 1000 + 250 = 1250.
    return spent.tv_sec * 1e3 + spent.tv_nsec / 1e6;
}

void printStep(const char *step, qint64 t0Ns) {
    std::printf("trace %s %.2f\n", step, double(monotonicNs() - t0Ns) / 1e6);
    std::fflush(stdout);
}

} // namespace StartTrace
