#include "support/wait_bounds.h"

#include "time_scale_default.h"

int escalaDeTiempo() {
    static const int escala = [] {
        bool ok = false;
        const int leida = qEnvironmentVariableIntValue("QUENZAR_TEST_TIME_SCALE", &ok);
        return ok && leida > 0 ? leida : QUENZAR_TEST_TIME_SCALE_DEFAULT;
    }();
    return escala;
}

int enEscala(int msSolos) {
    return msSolos * escalaDeTiempo();
}

// tiempoQueQuedaMs() is the watchdog's (support/crash_report.cpp), which knows the test's limit.
