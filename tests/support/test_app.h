#pragma once

#include <QTest>

// Prepares the process the way the program does (toolkit, theme, names) with preferences in the test's own
// folder, emptied first. Call once from main before running the test object.
void prepareTestApplication();

// main() for a widget test: QApplication + prepareTestApplication + the test object.
#define QUENZAR_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char **argv) {                                                                                  \
        QApplication app(argc, argv);                                                                                  \
        prepareTestApplication();                                                                                      \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
