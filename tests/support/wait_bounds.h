#pragma once

#include <QSignalSpy>
#include <QTest>

// The suite's one time scale. Every bound a test or its helpers set follows it, and so does each test's time limit
// in CTest (cmake/QuenzarHelpers.cmake): `QUENZAR_TEST_TIME_SCALE` (the build's setting, which CTest puts in every
// test's environment) says how many times slower than a busy core running the test alone the suite's machine may
// be. A load the suite's own limit allows then never runs a wait out first.
[[nodiscard]] int escalaDeTiempo();
// `msSolos` (what a bound is worth on a busy core running the test alone) on the suite's scale.
[[nodiscard]] int enEscala(int msSolos);

// How long a test waits for something that must happen — a live change arriving, a page loading, a write
// ending — before it calls it a failure: ten seconds alone, thirty at the suite's usual scale (10 s was not
// always enough under the sanitizer build with the suite running in parallel on a busy machine). A passing test
// never waits it out. Waits that prove something does NOT happen wait their full time and keep bounds of their own
// (a second or less after an event that gave it its chance).
inline const int kEsperaLarga = enEscala(10000);

// What is left of the test's own time limit, less what a helper needs to report a failure before the limit's
// watchdog ends the process (support/crash_report.h): the bound of a wait for a child process that ends by itself
// (a script, a program run to its end, a backend's start) or for work of the machine alone that goes on while it is
// waited for (a transfer of a hundred megabytes), whose time depends on the machine alone. Without a time
// limit (a test run by hand) five minutes on the suite's scale.
[[nodiscard]] int tiempoQueQuedaMs();

// A wait whose caller cannot return a failure (a scope guard that closes a test's dialog, a destructor, a helper
// that answers a page): one that runs out is recorded against the running test where it was asked, never passed
// over.
#define ESPERAR_O_FALLAR(condicion, ms)                                                                                \
    do {                                                                                                               \
        if (!QTest::qWaitFor((condicion), (ms)))                                                                       \
            QTest::qFail("la espera se agotó: " #condicion, __FILE__, __LINE__);                                       \
    } while (false)

// True once `spy` holds a signal: one caught already, or the next within `ms`.
[[nodiscard]] inline bool waitForSignal(QSignalSpy &spy, int ms = kEsperaLarga) {
    return !spy.isEmpty() || spy.wait(ms);
}
