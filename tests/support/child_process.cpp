/*
 * Waits for a child process and puts a bad end into words. esperarFinDeProceso() sorts the outcome
 * into one phrase, where an empty phrase means success, and informeDeProceso() adds the command
 * line and the last output to it.
 */
#include "support/child_process.h"

#include "support/wait_bounds.h"

#include <QElapsedTimer>
#include <QProcess>

namespace {

QString lineaDeOrden(const QProcess &proceso) {
    return (QStringList{proceso.program()} + proceso.arguments()).join(QLatin1Char(' '));
}

} // namespace

QString informeDeProceso(QProcess &proceso, const QString &que) {
    QString texto = lineaDeOrden(proceso) + QStringLiteral(": ") + que;
    // Reading empties the process's buffers, so a second report would lack this output. With
    // merged channels the error text is already in standard output.
    QByteArray salida = proceso.readAllStandardOutput();
    if (proceso.processChannelMode() == QProcess::SeparateChannels)
        salida += proceso.readAllStandardError();
    if (!salida.isEmpty())
        texto += QStringLiteral("; it printed (the end):\n") + QString::fromUtf8(salida.right(3000));
    return texto;
}

bool esperarFinDeProceso(QProcess &proceso, QString *informe) {
    const int cota = tiempoQueQuedaMs();
    QElapsedTimer reloj;
    reloj.start();
    QString que;
    const bool termino = proceso.waitForFinished(cota);
    // Checked first, because a process that never started also makes the wait return false. The
    // wait returns false for an already finished process too, hence the look at state() before
    // calling it still running.
    if (proceso.error() == QProcess::FailedToStart)
        que = QStringLiteral("it did not start (") + proceso.errorString() + QLatin1Char(')');
    else if (!termino && proceso.state() != QProcess::NotRunning) {
        que =
            QStringLiteral("still running after %1 s, the time the test had left; killed").arg(reloj.elapsed() / 1000);
        proceso.kill();
        proceso.waitForFinished(kEsperaLarga);
    } else if (proceso.exitStatus() != QProcess::NormalExit)
        que = QStringLiteral("ended by a signal after %1 s").arg(reloj.elapsed() / 1000);
    else if (proceso.exitCode() != 0)
        que = QStringLiteral("ended with exit code %1").arg(proceso.exitCode());
    if (que.isEmpty())
        return true;
    if (informe)
        *informe = informeDeProceso(proceso, que);
    return false;
}
