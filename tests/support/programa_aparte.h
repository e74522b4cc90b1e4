#pragma once

// Two users' pages at once are two programs (one backend client and one session a process): the test binary
// starts itself again as the second one, with an argument of its own and a home of its own, sends it lines on its
// input and reads what it says, a line each, on its output.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class AppHarness;
class OrdenesTableScreen;

// ---- The test's side ------------------------------------------------------------------------------------------

// This same binary running as another program, and every line it said so far. A test derives its own from it
// with the lines its program understands.
class ProgramaAparte {
public:
    // Kills it when the test did not close it (a failed check left it running).
    ~ProgramaAparte();

    // Starts it with `args`, in a home of its own; true once it said `lista` within `ms` (false when it ended or
    // said nothing of the kind by then).
    [[nodiscard]] bool iniciar(const QStringList &args, const QString &lista, int ms);

    // Sends it one line.
    void enviar(const QString &linea);
    // The next line it says within `ms` (empty when none came, or it ended).
    QString siguiente(int ms);
    // Every line it said so far.
    const QStringList &lineas();
    QString todo();

    // Says "fin" to it and closes its input; true when it then ended by itself with 0, having said "fin".
    [[nodiscard]] bool cerrar();

private:
    void leer();

    QTemporaryDir m_casa;
    QProcess m_proceso;
    QStringList m_lineas;
};

// ---- The other program's side -----------------------------------------------------------------------------------

namespace Aparte {

// Says one line to the test.
void decir(const QString &linea);

// The start of a program at the desktop form: signs in as `email`; or says "error <why>" and answers false.
[[nodiscard]] bool entrarEnEscritorio(const QString &email, const QString &password);
// Opens the orders table in `app`. Answers the table once its channel joined and its first load ended; or says
// "error <why>" and answers null.
OrdenesTableScreen *mesaEnVivo(AppHarness &app);

// Hands `porLinea` each line read on the input until "fin" or the input's end; then waits until `terminado` holds
// (when given) and the backend client is idle, says "fin" and answers 0; or says "error <siNo>" and answers 1.
[[nodiscard]] int atenderHastaFin(const std::function<void(const QString &)> &porLinea, const QString &siNo,
                                  const std::function<bool()> &terminado = {});

} // namespace Aparte
