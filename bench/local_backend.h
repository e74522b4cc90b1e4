#pragma once

// How a benchmark reaches a local backend: the running one an env file names, or a throwaway one it starts with
// scripts/local-backend and stops when it ends.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>

#include <unistd.h>

// Processor seconds (user and system) of a /proc stat file: a process's, or one of its threads'; -1 when unreadable.
inline double processorSeconds(const QString &statPath) {
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The KEY=VALUE lines of a local backend's env file (scripts/local-backend writes it); empty when unreadable.
inline QMap<QString, QString> readEnv(const QString &path) {
    QMap<QString, QString> env;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return env;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    return env;
}

class LocalBackend {
public:
    LocalBackend() = default;
    LocalBackend(const LocalBackend &) = delete;
    LocalBackend &operator=(const LocalBackend &) = delete;
    ~LocalBackend() { stop(); }

    // Uses the backend `envFile` describes; when that is empty or missing, starts one whose state lives in `dir`,
    // with `settings` added to its environment (e.g. QUENZAR_GATEWAY_MAX_ROWS). False when neither worked.
    bool start(const QString &envFile, const QString &dir, const QMap<QString, QString> &settings = {}) {
        QString file = envFile;
        if (file.isEmpty() || !QFile::exists(file)) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (auto it = settings.begin(); it != settings.end(); ++it)
                environment.insert(it.key(), it.value());
            process.setProcessEnvironment(environment);
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(script(), {QStringLiteral("start"), dir, QStringLiteral("--gateway"),
                                     QStringLiteral(QUENZAR_BINARY_DIR "/backend/gateway/quenzar-local-backend")});
            if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit ||
                process.exitCode() != 0)
                return false;
            m_dir = dir;
            file = dir + QStringLiteral("/env");
        }
        m_env = readEnv(file);
        return !url().isEmpty();
    }

    // Stops the backend if this started it.
    void stop() {
        if (!m_dir.isEmpty())
            QProcess::execute(script(), {QStringLiteral("stop"), m_dir});
        m_dir.clear();
    }

    const QMap<QString, QString> &env() const { return m_env; }
    QString value(const QString &key) const { return m_env.value(key); }
    QString url() const { return value(QStringLiteral("QUENZAR_BACKEND_URL")); }
    QString anonKey() const { return value(QStringLiteral("QUENZAR_ANON_KEY")); }
    QString serviceKey() const { return value(QStringLiteral("QUENZAR_SERVICE_ROLE_KEY")); }
    // The gateway's process id, which sits beside its data folder (its first thread serves every client); empty
    // when unreadable.
    QString gatewayPid() const {
        QFile file(QFileInfo(value(QStringLiteral("QUENZAR_DATA_DIR"))).dir().filePath(QStringLiteral("gateway.pid")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
    }

    // The libpq connection string of the backend's database, as its owner.
    QByteArray connectionInfo() const {
        return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
            .arg(value(QStringLiteral("QUENZAR_PG_HOST")), value(QStringLiteral("QUENZAR_PG_PORT")),
                 value(QStringLiteral("QUENZAR_PG_DATABASE")), value(QStringLiteral("QUENZAR_PG_USER")))
            .toUtf8();
    }

    // The backend's database as its owner, opened under `name`; check isOpen().
    QSqlDatabase database(const QString &name = QLatin1String(QSqlDatabase::defaultConnection)) const {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(value(QStringLiteral("QUENZAR_PG_HOST")));
        db.setPort(value(QStringLiteral("QUENZAR_PG_PORT")).toInt());
        db.setDatabaseName(value(QStringLiteral("QUENZAR_PG_DATABASE")));
        db.setUserName(value(QStringLiteral("QUENZAR_PG_USER")));
        db.open();
        return db;
    }

private:
    static QString script() { return QStringLiteral(QUENZAR_SOURCE_DIR "/scripts/local-backend"); }
    QString m_dir;
    QMap<QString, QString> m_env;
};
