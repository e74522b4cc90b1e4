#include "support/custodio.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every descriptor from `desde` on closed, in the child before its program: none of the test's reaches what
// outlives the test (one without close-on-exec would keep whatever it is open for as long).
void cerrarDescriptoresDesde(int desde) {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, desde, ~0U, 0) == 0)
        return;
#endif
    const long cuantos = sysconf(_SC_OPEN_MAX);
    for (long fd = desde; fd < (cuantos > 0 ? cuantos : 1024); ++fd)
        close(int(fd));
}

void cerrarSiAbierto(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

Custodio::Custodio(const QString &programa, const QStringList &argumentos, const QProcessEnvironment &entorno) {
    // Everything the child needs is made before the fork: between the fork and its program the child may only make
    // calls that are safe in a signal handler (another thread of the test may hold the allocator's lock).
    const QByteArray ruta = QFile::encodeName(programa);
    std::vector<QByteArray> textos{ruta};
    for (const QString &a : argumentos)
        textos.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &t : textos)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> variables;
    for (const QString &v : entorno.toStringList())
        variables.push_back(v.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    int entrada[2] = {-1, -1};
    int salida[2] = {-1, -1};
    int aviso[2] = {-1, -1}; // the program's process id, from the process between
    if (pipe2(entrada, O_CLOEXEC) != 0 || pipe2(salida, O_CLOEXEC) != 0 || pipe2(aviso, O_CLOEXEC) != 0) {
        m_problema = QStringLiteral("no pipes for %1: %2").arg(programa, QString::fromLocal8Bit(strerror(errno)));
        for (int *par : {entrada, salida, aviso}) {
            cerrarSiAbierto(par[0]);
            cerrarSiAbierto(par[1]);
        }
        return;
    }
    const pid_t entre = fork();
    if (entre == 0) {
        // A session of its own (no signal to the test's group reaches it), and no child of the test: the process
        // between ends at once, so the program is nobody's child that CTest's kill of the test's tree would find.
        setsid();
        const pid_t programaPid = fork();
        if (programaPid != 0) {
            (void)!write(aviso[1], &programaPid, sizeof programaPid);
            _exit(programaPid > 0 ? 0 : 1);
        }
        dup2(entrada[0], STDIN_FILENO);
        dup2(salida[1], STDOUT_FILENO);
        dup2(salida[1], STDERR_FILENO);
        cerrarDescriptoresDesde(STDERR_FILENO + 1);
        sigset_t ninguna;
        sigemptyset(&ninguna);
        sigprocmask(SIG_SETMASK, &ninguna, nullptr);
        execve(ruta.constData(), argv.data(), envp.data());
        _exit(127);
    }
    close(entrada[0]);
    close(salida[1]);
    close(aviso[1]);
    m_entrada = entrada[1];
    m_salida = salida[0];
    if (entre < 0) {
        m_problema =
            QStringLiteral("%1 could not be started: %2").arg(programa, QString::fromLocal8Bit(strerror(errno)));
        cerrarSiAbierto(m_entrada);
        cerrarSiAbierto(m_salida);
        close(aviso[0]);
        return;
    }
    int estado = 0;
    while (waitpid(entre, &estado, 0) < 0 && errno == EINTR) {
    }
    pid_t leido = 0;
    ssize_t n;
    while ((n = read(aviso[0], &leido, sizeof leido)) < 0 && errno == EINTR) {
    }
    close(aviso[0]);
    if (n == sizeof leido && leido > 0)
        m_pid = leido;
    else
        m_problema = QStringLiteral("%1 could not be started (no second process)").arg(programa);
}

Custodio::~Custodio() {
    // Without `cerrar` (a test that failed on its way): the program does its clean-up by itself.
    cerrarSiAbierto(m_entrada);
    cerrarSiAbierto(m_salida);
}

bool Custodio::leer(int ms) {
    if (m_salida < 0)
        return false;
    pollfd espera{m_salida, POLLIN, 0};
    const int listo = poll(&espera, 1, ms);
    if (listo < 0)
        return errno == EINTR;
    if (listo == 0)
        return false;
    char trozo[16384];
    ssize_t n;
    while ((n = read(m_salida, trozo, sizeof trozo)) < 0 && errno == EINTR) {
    }
    if (n <= 0) {
        cerrarSiAbierto(m_salida);
        return false;
    }
    m_leido.append(trozo, n);
    return true;
}

bool Custodio::leerHasta(const QByteArray &marca, int ms, QByteArray *salida) {
    const QDeadlineTimer plazo(ms);
    for (;;) {
        for (qsizetype desde = 0; desde < m_leido.size();) {
            const qsizetype fin = m_leido.indexOf('\n', desde);
            if (fin < 0)
                break;
            if (m_leido.mid(desde, fin - desde).startsWith(marca)) {
                *salida = m_leido.left(fin + 1);
                m_leido.remove(0, fin + 1);
                return true;
            }
            desde = fin + 1;
        }
        if (plazo.hasExpired() || (!leer(int(plazo.remainingTime())) && (m_salida < 0 || plazo.hasExpired()))) {
            *salida = m_leido;
            return false;
        }
    }
}

bool Custodio::cerrar(int ms, QByteArray *salida) {
    cerrarSiAbierto(m_entrada);
    const QDeadlineTimer plazo(ms);
    while (m_salida >= 0 && !plazo.hasExpired())
        leer(int(plazo.remainingTime()));
    *salida = std::exchange(m_leido, {});
    return m_salida < 0;
}
