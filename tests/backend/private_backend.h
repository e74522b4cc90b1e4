#pragma once

#include "gateway_http.h"
#include "support/child_process.h"
#include "support/custodio.h"

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVariant>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/prctl.h>
#include <unistd.h>

// A figure of a process's /proc status in kB ("VmRSS", its resident size; "VmHWM", the peak of it): -1 when it
// cannot be read.
inline qint64 processMemoryKb(const QString &pid, const QByteArray &field) {
    QFile status("/proc/" + pid + "/status");
    if (pid.isEmpty() || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Of what `socket` sent to the gateway, the bytes its side of the connection has not taken in yet (the system's
// receive queue): 0 once the gateway read all of it, -1 when the connection is gone.
inline qint64 unreadByTheGateway(const QTcpSocket &socket) {
    QFile tcp("/proc/net/tcp");
    if (socket.state() != QAbstractSocket::ConnectedState || !tcp.open(QIODevice::ReadOnly))
        return -1;
    const auto port = [](quint16 p) { return ':' + QByteArray::number(p, 16).toUpper().rightJustified(4, '0'); };
    const QByteArray gatewaySide = port(socket.peerPort());
    const QByteArray clientSide = port(socket.localPort());
    for (const QByteArray &line : tcp.readAll().split('\n')) {
        // sl local_address rem_address st tx_queue:rx_queue …
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields.at(1).endsWith(gatewaySide) && fields.at(2).endsWith(clientSide))
            return fields.at(4).split(':').value(1).toLongLong(nullptr, 16);
    }
    return -1;
}

// Starts a process's peak resident size anew from its present one.
inline bool resetProcessPeak(const QString &pid) {
    QFile clear("/proc/" + pid + "/clear_refs");
    return !pid.isEmpty() && clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The settings of a gateway whose memory tells what it holds, for tests that read it: the sanitizer's allocator
// keeps what was freed in a quarantine before reusing it (256 MB by default), and glibc's keeps freed blocks in its
// heap once it saw blocks that large freed (a few large messages made a later peak tens of MB higher); these reuse
// and give back at once.
inline QMap<QString, QString> measuredGatewaySettings() {
    QString options = qEnvironmentVariable("ASAN_OPTIONS");
    options += QStringLiteral("%1quarantine_size_mb=0:thread_local_quarantine_size_kb=0")
                   .arg(options.isEmpty() ? QString() : QStringLiteral(":"));
    return {{"ASAN_OPTIONS", options}, {"MALLOC_MMAP_THRESHOLD_", "131072"}};
}

// A throwaway local backend (scripts/local-backend) started for one test, with gateway settings of its own and,
// when asked, the demo data of the run command. It is stopped with the object, and once the test process ends
// however it ends (a kill, CTest's limit, the test's watchdog): its database and gateway are daemons no end of the
// test reaches, so their start and stop are kept by a process that outlives the test (support/custodio.h).
class PrivateBackend {
public:
    explicit PrivateBackend(const QMap<QString, QString> &gatewayEnv = {}, bool demo = false) {
        m_dir.setAutoRemove(true);
        // The database runs as its own user, who must pass through this folder.
        QFile::setPermissions(m_dir.path(),
                              QFile::permissions(m_dir.path()) | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = gatewayEnv.cbegin(); it != gatewayEnv.cend(); ++it)
            env.insert(it.key(), it.value());
        QStringList args{"keep", m_dir.filePath("b"), "--gateway",
                         qEnvironmentVariable("QUENZAR_BINARY_DIR") + "/backend/gateway/quenzar-local-backend"};
        if (demo)
            args << "--seed";
        m_custodio = std::make_unique<Custodio>(scriptPath(), args, env);
        QByteArray said;
        const int bound = tiempoQueQuedaMs();
        if (!m_custodio->problema().isEmpty())
            m_problema = m_custodio->problema();
        else if (!m_custodio->leerHasta("local-backend kept: ", bound, &said))
            m_problema = QStringLiteral("%1 %2: no end of the start within %3 s, the time the test had left; it "
                                        "printed (the end):\n%4")
                             .arg(scriptPath(), args.join(' '))
                             .arg(bound / 1000)
                             .arg(QString::fromUtf8(said.right(3000)));
        else if (!said.contains("local-backend kept: started"))
            m_problema =
                QStringLiteral("%1 %2: %3").arg(scriptPath(), args.join(' '), QString::fromUtf8(said.right(3000)));
        else
            m_ok = true;
        QFile file(m_dir.filePath("b/env"));
        if (m_ok && !file.open(QIODevice::ReadOnly))
            m_problema = QStringLiteral("the start ended well but wrote no ") + file.fileName();
        if (m_ok && file.isOpen()) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                const qsizetype eq = line.indexOf('=');
                if (eq > 0)
                    m_env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
            }
        }
        if (m_ok && url().isEmpty())
            m_problema = QStringLiteral("the start's env names no QUENZAR_BACKEND_URL");
        m_ok = m_ok && !url().isEmpty();
        if (!m_ok)
            qWarning().noquote() << "the private backend did not start:" << m_problema;
    }
    ~PrivateBackend() {
        QSqlDatabase::removeDatabase(connectionName());
        QByteArray said;
        if (!m_custodio->cerrar(tiempoQueQuedaMs(), &said) || !said.contains("local-backend kept: stopped")) {
            // The keeper may still be starting it (a start that outlasted the test's time): its folder says what to
            // stop, and removed now it would leave the database and gateway running for good.
            m_dir.setAutoRemove(false);
            qWarning().noquote() << "the private backend did not stop; its folder is left to its keeper:"
                                 << m_dir.path() << QString::fromUtf8(said.right(3000));
        }
    }
    PrivateBackend(const PrivateBackend &) = delete;
    PrivateBackend &operator=(const PrivateBackend &) = delete;
    bool ok() const { return m_ok; }
    // Why the start failed: what ran, what it was waited for and what came of it.
    QString problema() const { return m_problema; }
    // The file of KEY=VALUE lines the start wrote (what the suite's fixture writes for the shared backend).
    QString envFile() const { return m_dir.filePath("b/env"); }
    QString url() const { return m_env.value("QUENZAR_BACKEND_URL"); }
    QString anonKey() const { return m_env.value("QUENZAR_ANON_KEY"); }
    QString serviceKey() const { return m_env.value("QUENZAR_SERVICE_ROLE_KEY"); }
    QString gatewayLog() const {
        QFile f(m_dir.filePath("b/gateway.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // What one more gateway needs to serve this backend's database, on a port of its own.
    QProcessEnvironment gatewayEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUENZAR_GATEWAY_PORT", "0");
        env.insert("QUENZAR_GATEWAY_DB_HOST", m_env.value("QUENZAR_PG_HOST"));
        env.insert("QUENZAR_GATEWAY_DB_PORT", m_env.value("QUENZAR_PG_PORT"));
        env.insert("QUENZAR_GATEWAY_DB_NAME", m_env.value("QUENZAR_PG_DATABASE"));
        env.insert("QUENZAR_GATEWAY_DB_USER", m_env.value("QUENZAR_PG_USER"));
        env.insert("QUENZAR_GATEWAY_JWT_SECRET", m_env.value("QUENZAR_JWT_SECRET"));
        env.insert("QUENZAR_GATEWAY_ANON_KEY", anonKey());
        env.insert("QUENZAR_GATEWAY_SERVICE_KEY", serviceKey());
        env.insert("QUENZAR_GATEWAY_DATA_DIR", m_env.value("QUENZAR_DATA_DIR"));
        return env;
    }
    // The password the demo data gave the user of `email` for this start (backend/seed/seed.sh).
    QString demoPassword(const QString &email) const {
        QFile file(m_dir.filePath("b/demo-users"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> campos = line.simplified().split(' ');
            if (campos.size() >= 3 && campos.at(campos.size() - 2) == email.toUtf8())
                return QString::fromUtf8(campos.last());
        }
        return {};
    }
    // A figure of the gateway's memory (processMemoryKb). Its process id is written beside its data.
    qint64 gatewayMemoryKb(const QByteArray &field) const { return processMemoryKb(gatewayPid(), field); }
    bool resetGatewayPeak() const { return resetProcessPeak(gatewayPid()); }

    bool stopDatabase() {
        QSqlDatabase::removeDatabase(connectionName());
        return script({"stop-database", m_dir.filePath("b")}, QProcessEnvironment::systemEnvironment(), &m_problema);
    }
    bool startDatabase() {
        return script({"start-database", m_dir.filePath("b")}, QProcessEnvironment::systemEnvironment(), &m_problema);
    }

    // A superuser connection of the caller's own (for a transaction or a lock held across other statements).
    QSqlDatabase connection(const QString &name) const {
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                       : QSqlDatabase::addDatabase("QPSQL", name);
        if (!db.isOpen()) {
            db.setHostName(m_env.value("QUENZAR_PG_HOST"));
            db.setPort(m_env.value("QUENZAR_PG_PORT").toInt());
            db.setDatabaseName(m_env.value("QUENZAR_PG_DATABASE"));
            db.setUserName(m_env.value("QUENZAR_PG_USER"));
            db.open();
        }
        return db;
    }

    // SQL as the superuser; the value of the first column of the first row.
    QVariant sql(const QString &text, const QVariantList &params = {}) {
        QSqlQuery q(connection(connectionName()));
        if (params.isEmpty()) {
            q.exec(text);
        } else {
            q.prepare(text);
            for (const QVariant &p : params)
                q.addBindValue(p);
            q.exec();
        }
        if (q.lastError().isValid())
            qWarning("sql: %s", qPrintable(q.lastError().text()));
        return q.next() ? q.value(0) : QVariant();
    }

    // A company and its administrator, made through the service key; answers the administrator's access token.
    QString companyWithAdministrator(QString *tenantId) {
        const auto service = callerHeaders(serviceKey());
        const GatewayReply tenant =
            gatewayRequest("POST", url() + "/rest/v1/tenants",
                           service + QList<QPair<QByteArray, QByteArray>>{{"Prefer", "return=representation"}},
                           QJsonDocument(QJsonObject{{"nombre", "Empresa propia"}}).toJson());
        *tenantId = tenant.array().first().toObject().value("id").toString();
        const QString email = "admin-" + QString::number(QDateTime::currentMSecsSinceEpoch()) + "@propia.test";
        const GatewayReply user = gatewayRequest(
            "POST", url() + "/auth/v1/admin/users", service,
            QJsonDocument(QJsonObject{{"email", email}, {"password", "clave-segura-1"}, {"email_confirm", true}})
                .toJson());
        gatewayRequest("POST", url() + "/rest/v1/usuarios", service,
                       QJsonDocument(QJsonObject{{"auth_id", user.object().value("id")},
                                                 {"email", email},
                                                 {"nombre", "Admin"},
                                                 {"rol", "ADMINISTRADOR"},
                                                 {"tenant_id", *tenantId}})
                           .toJson());
        const GatewayReply session =
            gatewayRequest("POST", url() + "/auth/v1/token?grant_type=password", callerHeaders(anonKey()),
                           QJsonDocument(QJsonObject{{"email", email}, {"password", "clave-segura-1"}}).toJson());
        return session.object().value("access_token").toString();
    }

private:
    QString gatewayPid() const {
        QFile file(m_dir.filePath("b/gateway.pid"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
    }
    static QString connectionName() { return QStringLiteral("private-backend"); }
    static QString scriptPath() { return qEnvironmentVariable("QUENZAR_SOURCE_DIR") + "/scripts/local-backend"; }
    // Runs scripts/local-backend; it takes what the machine gives it (support/child_process.h).
    static bool script(const QStringList &args, const QProcessEnvironment &env, QString *problema) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(scriptPath(), args);
        return esperarFinDeProceso(p, problema);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Custodio> m_custodio;
    QMap<QString, QString> m_env;
    bool m_ok = false;
    QString m_problema;
};

// One more gateway over a private backend's database, on a port of its own, with settings of its own
// (QUENZAR_GATEWAY_* variables) and no server functions; ended with the object, and with the test process however
// it ends (a kill, CTest's limit, the test's watchdog: it had served on with no parent). Made on the thread that runs
// the test functions: the system ends it when the thread that started it ends. What it prints on its error output
// goes to the test's own once it ended; never its own hold on CTest's pipe, which CTest reads to its end before it
// reports the test.
class ExtraGateway {
public:
    ExtraGateway(const PrivateBackend &backend, const QMap<QString, QString> &settings = {}) {
        QProcessEnvironment env = backend.gatewayEnvironment();
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            env.insert(it.key(), it.value());
        m_process.setProcessEnvironment(env);
        m_process.setStandardErrorFile(m_errors.filePath("errors"));
        const pid_t test = getpid();
        m_process.setChildProcessModifier([test] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The test ended before the line above: nobody would end this one.
            if (getppid() != test)
                _exit(1);
        });
        m_process.start(qEnvironmentVariable("QUENZAR_BINARY_DIR") + "/backend/gateway/quenzar-local-backend");
        if (!m_process.waitForStarted(kEsperaLarga)) {
            m_failure = QStringLiteral("the gateway did not start: ") + m_process.errorString();
            return;
        }
        QByteArray out;
        while (m_url.isEmpty() && m_process.state() == QProcess::Running && m_process.waitForReadyRead(kEsperaLarga)) {
            out += m_process.readAllStandardOutput();
            const qsizetype at = out.indexOf("listening on ");
            if (at >= 0 && out.indexOf('\n', at) > at)
                m_url = QString::fromUtf8(out.mid(at + 13, out.indexOf('\n', at) - at - 13));
        }
        if (m_url.isEmpty())
            m_failure = QStringLiteral("the gateway said no address within %1 ms (%2); it printed: %3%4")
                            .arg(kEsperaLarga)
                            .arg(m_process.state() == QProcess::Running
                                     ? QStringLiteral("still running")
                                     : QStringLiteral("ended with %1").arg(m_process.exitCode()),
                                 QString::fromUtf8(out + m_process.readAllStandardOutput()),
                                 QString::fromUtf8(errors().right(3000)));
    }
    ~ExtraGateway() {
        m_process.terminate();
        if (!m_process.waitForFinished(kEsperaLarga))
            m_process.kill();
        m_process.waitForFinished(kEsperaLarga);
        const QByteArray said = errors();
        fwrite(said.constData(), 1, size_t(said.size()), stderr);
    }
    ExtraGateway(const ExtraGateway &) = delete;
    ExtraGateway &operator=(const ExtraGateway &) = delete;

    QString url() const { return m_url; }
    // Why url() is empty: what the start waited for and what it got (its errors go to the test's own output).
    QString failure() const { return m_failure; }
    QString pid() const { return QString::number(m_process.processId()); }
    QProcess &process() { return m_process; }

private:
    QByteArray errors() const {
        QFile file(m_errors.filePath("errors"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_errors;
    QProcess m_process;
    QString m_url;
    QString m_failure;
};
