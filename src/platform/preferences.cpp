/*
 * Wraps an INI-format QSettings so that every setter changes it in memory and then goes through
 * flush(), whose result it returns. Reads use the same object, and the getters with a fallback
 * recognise a missing key by its invalid QVariant. The process's store is created on the first
 * preferences() call, while resetPreferences() builds its replacement at once.
 */
#include "platform/preferences.h"

#include "platform/app_form.h"

#include <QDir>
#include <QStandardPaths>

Preferences::Preferences(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

QString Preferences::getString(const QString &key, const QString &fallback) const {
    const QVariant v = m_settings->value(key);
    // The fallback is just for a missing key; a stored empty string is returned as it is.
    return v.isValid() ? v.toString() : fallback;
}

bool Preferences::getBool(const QString &key, bool fallback) const {
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return fallback;
    // INI files give booleans back as text.
    const QString text = v.toString().toLower();
    // The text is already lower case, so "TRUE" and "1" both give true; other stored text, such as
    // "yes", gives false and not the fallback.
    return text == QLatin1String("true") || text == QLatin1String("1");
}

QVariant Preferences::value(const QString &key) const {
    return m_settings->value(key);
}

bool Preferences::contains(const QString &key) const {
    return m_settings->contains(key);
}

bool Preferences::setString(const QString &key, const QString &value) {
    m_settings->setValue(key, value);
    return flush();
}

bool Preferences::setBool(const QString &key, bool value) {
    m_settings->setValue(key, value);
    return flush();
}

bool Preferences::setValue(const QString &key, const QVariant &value) {
    m_settings->setValue(key, value);
    return flush();
}

bool Preferences::remove(const QString &key) {
    m_settings->remove(key);
    return flush();
}

bool Preferences::setValues(const QList<std::pair<QString, QVariant>> &changes) {
    for (const auto &[key, value] : changes) {
        if (value.isValid())
            m_settings->setValue(key, value);
        else
            m_settings->remove(key);
    }
    return flush();
}

QString Preferences::filePath() const {
    return m_settings->fileName();
}

bool Preferences::flush() {
    // QSettings delays its writes, so without this sync() first, status() could miss a failed one.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

namespace {

std::unique_ptr<Preferences> &installedPreferences() {
    static std::unique_ptr<Preferences> prefs;
    return prefs;
}

QString defaultPreferencesPath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quenzar";
    QDir().mkpath(dir);
    const QString form = appForm() == AppForm::Desktop ? "desktop" : "phone";
    return dir + "/" + form + "-preferences.ini";
}

} // namespace

Preferences &preferences() {
    auto &prefs = installedPreferences();
    if (!prefs)
        prefs = std::make_unique<Preferences>(defaultPreferencesPath());
    return *prefs;
}

void resetPreferences(const QString &filePath) {
    // The old store is destroyed here, so a reference kept from preferences() dangles; call
    // preferences() again.
    installedPreferences() = std::make_unique<Preferences>(filePath.isEmpty() ? defaultPreferencesPath() : filePath);
}
