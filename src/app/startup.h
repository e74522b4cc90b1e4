#pragma once

// Runs the program in the form set by the executable: prepares the toolkit, reads the deployment settings,
// shows the root view and runs the event loop. Returns the process exit code.
int runApplication(int argc, char **argv);
