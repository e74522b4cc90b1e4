#pragma once

#include <QtGlobal>

// The start-up trace the cold-start benchmark reads: "trace <step> <ms>" lines on stdout, times on the monotonic
// clock. The program and the benchmark's bare window print it alike, so their steps compare.
namespace StartTrace {
// The monotonic clock, in nanoseconds (the same clock in every process).
qint64 monotonicNs();
// The processor time the process has used so far (ms): steadier than the wall clock on a busy machine.
double processCpuMs();
// Prints "trace <step> <ms since t0>" and flushes, so a reader sees it at once.
void printStep(const char *step, qint64 t0Ns);
} // namespace StartTrace
