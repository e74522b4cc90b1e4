#pragma once

#include "platform/process_exit.h"

#include <QList>

// Records the exit codes asked for and lets the process go on. Installed on construction, removed on
// destruction.
class FakeProcessExit final : public ProcessExit {
public:
    FakeProcessExit();
    ~FakeProcessExit() override;

    void exitProcess(int code) override { codes.append(code); }

    QList<int> codes;
};
