/*
 * Runs this test binary a second time and talks with it in lines of text over its standard input
 * and output. On the test's side, iniciar() starts the process and waits for its ready line,
 * enviar() and siguiente() exchange lines, and cerrar() ends it; leer() gathers all output in
 * m_lineas, which only grows. On the other side, the Aparte functions sign in, open the live
 * orders table and serve input lines until "fin". The word "fin" goes both ways: as the request to
 * end, then as the answer that all work is done.
 */
#include "support/programa_aparte.h"

#include "platform/app_form.h"
#include "platform/supabase/realtime_channel.h"
#include "screens/ordenes/ordenes_table_screen.h"
#include "support/app_harness.h"
#include "support/fake_platform.h"
#include "support/settle.h"
#include "support/test_app.h"
#include "support/wait_bounds.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTest>

#include <cstdio>
#include <unistd.h>

ProgramaAparte::~ProgramaAparte() {
    // Runs before the members are destroyed, so the process is killed and waited for before its
    // temporary home is removed.
    if (m_proceso.state() != QProcess::NotRunning) {
        m_proceso.kill();
        m_proceso.waitForFinished(kEsperaLarga);
    }
}

bool ProgramaAparte::iniciar(const QStringList &args, const QString &lista, int ms) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENZAR_TEST_HOME"), m_casa.path());
    for (const char *xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(xdg), m_casa.path() + QLatin1Char('/') + QString::fromLatin1(xdg));
    m_proceso.setProcessEnvironment(env);
    // Only standard output carries the conversation; the error output goes straight to the test's
    // own.
    m_proceso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_proceso.start(QCoreApplication::applicationFilePath(), args);
    const auto dijoLista = [&] {
        leer();
        return m_lineas.contains(lista);
    };
    // Reads once more after the wait, so a ready line said just before the process ended still
    // counts.
    return QTest::qWaitFor([&] { return dijoLista() || m_proceso.state() == QProcess::NotRunning; }, ms) && dijoLista();
}

void ProgramaAparte::enviar(const QString &linea) {
    m_proceso.write(linea.toUtf8() + '\n');
}

QString ProgramaAparte::siguiente(int ms) {
    // Counts the lines already gathered, not those still unread in the pipe, which may be the
    // answer. With 3 known and 2 arriving together, this returns the fourth; the fifth is found
    // only in lineas(), as the next call starts after both.
    const qsizetype antes = m_lineas.size();
    const bool llego = QTest::qWaitFor(
        [&] {
            leer();
            return m_lineas.size() > antes || m_proceso.state() == QProcess::NotRunning;
        },
        ms);
    return llego && m_lineas.size() > antes ? m_lineas.at(antes) : QString();
}

const QStringList &ProgramaAparte::lineas() {
    leer();
    return m_lineas;
}

QString ProgramaAparte::todo() {
    return lineas().join(QLatin1Char('\n'));
}

bool ProgramaAparte::cerrar() {
    m_proceso.write("fin\n");
    m_proceso.closeWriteChannel();
    // After "fin" it waits for what it started and for its client, each as long as this test would: waited for until
    // the test's own time runs out, not for one such wait (a busy run cut it off while it was still ending well).
    const bool termino = m_proceso.waitForFinished(tiempoQueQuedaMs());
    // Picks up what was said while waiting, the closing "fin" included, before m_lineas is
    // checked.
    leer();
    return termino && m_proceso.exitStatus() == QProcess::NormalExit && m_proceso.exitCode() == 0 &&
           m_lineas.contains(QStringLiteral("fin"));
}

void ProgramaAparte::leer() {
    // An unfinished line stays in the process's buffer until its line break arrives; chopped(1)
    // then drops that break.
    while (m_proceso.canReadLine())
        m_lineas << QString::fromUtf8(m_proceso.readLine()).chopped(1);
}

namespace Aparte {

void decir(const QString &linea) {
    std::printf("%s\n", qPrintable(linea));
    // Output to a pipe is held back in a buffer, so without the flush the test could wait for a
    // line already printed.
    std::fflush(stdout);
}

bool entrarEnEscritorio(const QString &email, const QString &password) {
    prepareTestApplication();
    setAppForm(AppForm::Desktop);
    FakeCredentialStore::install();
    QString problema;
    // Sign-in is tried only once there is a fresh client.
    if (!freshBackendClient(&problema) || !signInClient(email, password)) {
        decir(QStringLiteral("error no se pudo entrar: ") + problema);
        return false;
    }
    return true;
}

OrdenesTableScreen *mesaEnVivo(AppHarness &app) {
    auto *mesa = new OrdenesTableScreen;
    app.start(mesa);
    const bool enVivo = QTest::qWaitFor(
        [mesa] {
            // The channel may not exist yet while this is polled. The load count is needed too: a
            // table that has not begun its first load is also not loading.
            return mesa->canalRealtime() && mesa->canalRealtime()->state() == RealtimeChannel::State::Joined &&
                   mesa->cargasEjecutadas() >= 1 && !mesa->cargando();
        },
        kEsperaLarga);
    if (!enVivo) {
        decir(QStringLiteral("error la tabla no quedó en vivo"));
        return nullptr;
    }
    return mesa;
}

int atenderHastaFin(const std::function<void(const QString &)> &porLinea, const QString &siNo,
                    const std::function<bool()> &terminado) {
    QStringList pendientes;
    QByteArray entrada;
    bool cerrada = false;
    QSocketNotifier lector(STDIN_FILENO, QSocketNotifier::Read);
    // Only queues lines; the loop below hands them over. If porLinea runs the event loop itself,
    // lines arriving meanwhile wait their turn in order.
    QObject::connect(&lector, &QSocketNotifier::activated, &lector, [&] {
        char bloque[512];
        const ssize_t n = ::read(STDIN_FILENO, bloque, sizeof bloque);
        if (n > 0)
            entrada.append(bloque, int(n));
        // A read may end mid-line: "abc\nde" queues "abc" and keeps "de" for the next read.
        // Keeping bytes until the break also lets a UTF-8 character split between two reads decode
        // whole.
        for (qsizetype fin = entrada.indexOf('\n'); fin >= 0; fin = entrada.indexOf('\n')) {
            pendientes << QString::fromUtf8(entrada.left(fin));
            entrada.remove(0, fin + 1);
        }
        // Zero is the end of the input and a negative count an error. The notifier is switched off
        // because a closed input would keep waking it.
        if (n <= 0) {
            lector.setEnabled(false);
            cerrada = true;
        }
    });
    for (;;) {
        if (pendientes.isEmpty()) {
            // Checked only when the queue is empty, so lines read before the input closed are
            // still served.
            if (cerrada)
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        const QString linea = pendientes.takeFirst();
        if (linea == QLatin1String("fin"))
            break;
        porLinea(linea);
    }
    // A missing `terminado` skips the first wait. The idle check comes second, so it also covers
    // requests made while the first condition was being reached.
    if ((terminado && !QTest::qWaitFor(terminado, kEsperaLarga)) || !waitUntilClientIdle()) {
        decir(QStringLiteral("error ") + siNo);
        return 1;
    }
    decir(QStringLiteral("fin"));
    return 0;
}

} // namespace Aparte
