#pragma once

#include <QString>
#include <QTemporaryDir>

// A clean device for the offline services: empty preferences and documents folder of its own, nobody signed in
// (the signed-in user is whatever `user` says). Restores the process's folders when it goes away.
class OfflineEnv {
public:
    OfflineEnv();
    ~OfflineEnv();

    QString user;

    QString documents() const { return m_dir.path() + QStringLiteral("/documents"); }
    QString preferencesFile() const { return m_dir.path() + QStringLiteral("/preferences.ini"); }

private:
    QString m_previousPreferences;
    QTemporaryDir m_dir;
};
