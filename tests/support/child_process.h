#pragma once

#include <QString>

class QProcess;

// A child process that ends by itself (a script, psql, a program run to its end, a backend's start) takes what the
// machine gives it: its wait is bounded by what is left of the test's own time limit (tiempoQueQuedaMs,
// support/wait_bounds.h), never by a figure of its own that a load the suite allows runs out first.
//
// Waits for `proceso` (started) to end; true when it ended by itself with exit code 0. Otherwise `*informe` says
// what ran, how long it was waited for and what came of it — not started, still running at the bound (then it is
// killed), ended by a signal, or its exit code — with the end of what it printed that nobody read.
[[nodiscard]] bool esperarFinDeProceso(QProcess &proceso, QString *informe = nullptr);

// What esperarFinDeProceso says of a process that ended badly, for a caller that waits in its own way.
QString informeDeProceso(QProcess &proceso, const QString &que);
