#pragma once

#include <QSignalSpy>
#include <QTest>

// How long a test waits for something that must happen — a live change arriving, a page loading, a write
// ending — before it calls it a failure. A passing test never waits it out, so it is generous: under the
// sanitizer build with the suite running in parallel on a busy machine, 10 s was not always enough. Waits that
// prove something does NOT happen wait their full time and keep bounds of their own.
inline constexpr int kEsperaLarga = 30000;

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
