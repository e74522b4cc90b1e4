#pragma once

// A test that crashes ends at the signal, with its report, instead of hanging to its time limit. Qt's own handler
// prints the signal and then runs a debugger over the whole process for a stack trace, which took minutes over the
// thousands of frames of a stack overflow (and the time limit ended it, reported as a time-out); that dump is turned
// off (QTEST_DISABLE_STACK_DUMP, unless the environment sets it), and a handler of the test's own, on a stack of its
// own (a stack overflow leaves none), names the signal and the running test function, prints the crashing thread's
// innermost frames and ends the process. Where a sanitizer handles the signal, its report follows the line that
// names it, and the sanitizer ends the process. Called by prepareTestApplication (and QUENZAR_GUILESS_TEST_MAIN).
void reportCrashes();

// A test that hangs is named before CTest's time limit ends it as a time-out without a name: `reportCrashes` also
// starts a watchdog when the environment gives the test's limit (`QUENZAR_TEST_TIMEOUT`, its seconds, set by CTest
// with TIMEOUT). A little before that limit it prints the running test function and row and how long the test has
// run, then the main thread's innermost frames, and ends the process. The limit counts from the process's start,
// as CTest's does, whatever functions ran before: Qt's own limit, per function, let a hang after a long first
// function run into CTest's.
