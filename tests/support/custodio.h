#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A program that outlives the test on purpose, to end what the test started outside its own processes (a private
// backend's database and gateway, daemons that no kill of the test reaches) once the test ends, however it ends: its
// own exit, a crash, its watchdog, CTest's limit or a SIGKILL. A test killed from outside had left its private
// PostgreSQL serving for hours.
//
// It is started in a session of its own and is no child of the test (CTest's limit kills the test's whole tree), its
// input a pipe whose other end only the test holds: the system closes that end when the test ends, and the program
// reads its input to that end before it cleans up. Its output comes back through a pipe of its own, never CTest's
// (which CTest reads to its end before it reports the test, held open by what outlives the test). A closed input is
// also how the test says it is done: `cerrar` waits for the clean-up's output to its end.
class Custodio {
public:
    Custodio(const QString &programa, const QStringList &argumentos, const QProcessEnvironment &entorno);
    ~Custodio();
    Custodio(const Custodio &) = delete;
    Custodio &operator=(const Custodio &) = delete;

    // Why it did not start (empty once started).
    QString problema() const { return m_problema; }
    // Its process id (0 when it did not start).
    pid_t pid() const { return m_pid; }

    // Reads its output until a line that starts with `marca` (true), its end or `ms` (false). `*salida` gets what it
    // printed so far, that line included.
    [[nodiscard]] bool leerHasta(const QByteArray &marca, int ms, QByteArray *salida);
    // Closes its input and reads its output to its end within `ms` (false when it still writes): what it printed
    // since the last read, in `*salida`.
    [[nodiscard]] bool cerrar(int ms, QByteArray *salida);

private:
    // Reads what is there within `ms`; false at the end of its output or at the bound.
    bool leer(int ms);

    pid_t m_pid = 0;
    int m_entrada = -1; // the write end of its input
    int m_salida = -1;  // the read end of its output
    QByteArray m_leido;
    QString m_problema;
};
