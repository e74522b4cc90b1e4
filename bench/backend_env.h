#pragma once

#include <QFile>
#include <QMap>
#include <QString>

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
