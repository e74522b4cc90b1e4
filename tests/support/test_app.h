#pragma once

#include "support/compare_text.h"
#include "support/crash_report.h"
#include "support/wait_bounds.h"

#include <QTest>

// A wait ends as soon as its condition holds; its bound only says when a failure is reported. Qt's five seconds
// are too short for a sanitizer build on two busy cores sharing one backend with the whole suite, so the suite's
// waits without a bound of their own get the suite's bound.
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), kEsperaLarga)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), kEsperaLarga)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), (expected), kEsperaLarga)

// Prepares the process the way the program does (toolkit, theme, names) with preferences in the test's own
// folder, emptied first, watches that no label shows a user the backend's own text (support/raw_text.h), and
// reports a crash at its signal (support/crash_report.h).
// Call once from main before running the test object.
void prepareTestApplication();
// The test program's exit code: QtTest's, or a failure when a label showed the backend's own text.
int testApplicationResult(int qtestResult);

// main() for a widget test: QApplication + prepareTestApplication + the test object.
#define QUENZAR_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char **argv) {                                                                                  \
        QApplication app(argc, argv);                                                                                  \
        prepareTestApplication();                                                                                      \
        TestObject test;                                                                                               \
        return testApplicationResult(QTest::qExec(&test, argc, argv));                                                 \
    }

// main() for a test without widgets: QCoreApplication, a crash reported at its signal (support/crash_report.h) and
// the test object.
#define QUENZAR_GUILESS_TEST_MAIN(TestObject)                                                                          \
    int main(int argc, char **argv) {                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        reportCrashes();                                                                                               \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
