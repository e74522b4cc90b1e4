#pragma once

#include <memory>
#include <qcoro/qcorotask.h>

class QuenzarApp;

// Runs the program in the form set by the executable: prepares the toolkit, reads the deployment settings,
// shows the root view and runs the event loop. Returns the process exit code.
int runApplication(int argc, char **argv);

// The start-up steps after the toolkit and the settings: on the desktop form the pending update (which may end
// the process) and the background update check, then the backend client, the offline services and the root
// view in `window`.
QCoro::Task<void> startUp(std::unique_ptr<QuenzarApp> *window);
