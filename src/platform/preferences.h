#pragma once

#include <QList>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

// The device's key-value preference store. Every write is flushed to disk before it returns, so a process
// killed right after a write keeps it.
class Preferences {
public:
    explicit Preferences(const QString &filePath);

    QString getString(const QString &key, const QString &fallback = {}) const;
    bool getBool(const QString &key, bool fallback = false) const;
    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;

    // Each returns false when the store could not be written.
    bool setString(const QString &key, const QString &value);
    bool setBool(const QString &key, bool value);
    bool setValue(const QString &key, const QVariant &value);
    bool remove(const QString &key);
    // Sets every key (an invalid QVariant removes it) and flushes once. The file is replaced as a whole, so a
    // process killed meanwhile leaves all of the changes or none.
    bool setValues(const QList<std::pair<QString, QVariant>> &changes);

    QString filePath() const;

private:
    bool flush();
    std::unique_ptr<QSettings> m_settings;
};

// The process's preference store: "<config>/Quenzar/<form>-preferences.ini".
Preferences &preferences();
// Tests point the process store at another file (or back to the default with an empty path).
void resetPreferences(const QString &filePath = {});
