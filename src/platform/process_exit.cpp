#include "platform/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace {

class RealProcessExit final : public ProcessExit {
public:
    void exitProcess(int code) override {
        // No static destructors: they would run while QApplication still lives on main's stack.
        std::fflush(nullptr);
        std::_Exit(code);
    }
};

ProcessExit *g_exit = nullptr;

} // namespace

ProcessExit &processExit() {
    static RealProcessExit real;
    return g_exit ? *g_exit : real;
}

void setProcessExit(ProcessExit *exit) {
    g_exit = exit;
}
