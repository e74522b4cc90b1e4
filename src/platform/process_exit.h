#pragma once

// Ends this process with an exit code, at once and from anywhere (also from inside a nested event loop before
// the main loop has started). Preferences are flushed on every write, so nothing is lost by not unwinding.
class ProcessExit {
public:
    virtual ~ProcessExit() = default;

    // The real one does not return; a test's returns after recording the code.
    virtual void exitProcess(int code) = 0;
};

ProcessExit &processExit();
// Installs an exit (not owned) so tests can observe instead of dying; nullptr restores the real one.
void setProcessExit(ProcessExit *exit);
