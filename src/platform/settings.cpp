/*
 * Gathers the deployment settings from INI files and the environment into one struct, with later
 * sources overwriting earlier ones value by value. A table ties each text setting to its INI key,
 * its variable and its member, and both readers loop over it; the two time limits are numbers and
 * are read apart from it. load() only returns a struct: the copy the process uses changes when
 * setSettings() is called.
 */
#include "platform/settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The member pointer lets one loop fill any text field, so a new text setting needs a member and a
// row here, and both readers pick it up.
struct Key {
    const char *ini;
    const char *env;
    QString DeploymentSettings::*field;
};

const Key kKeys[] = {
    {"backend/url", "QUENZAR_BACKEND_URL", &DeploymentSettings::backendUrl},
    {"backend/anon_key", "QUENZAR_ANON_KEY", &DeploymentSettings::anonKey},
    {"app/web_url", "QUENZAR_WEB_URL", &DeploymentSettings::webAppUrl},
    {"app/support_email", "QUENZAR_SUPPORT_EMAIL", &DeploymentSettings::supportEmail},
    {"app/installer_publisher", "QUENZAR_INSTALLER_PUBLISHER", &DeploymentSettings::installerPublisher},
    {"app/tile_server", "QUENZAR_TILE_SERVER", &DeploymentSettings::tileServer},
    {"app/qr_image_service", "QUENZAR_QR_IMAGE_SERVICE", &DeploymentSettings::qrImageService},
    {"app/web_maps_url", "QUENZAR_WEB_MAPS_URL", &DeploymentSettings::webMapsUrl},
    {"app/whatsapp_url", "QUENZAR_WHATSAPP_URL", &DeploymentSettings::whatsappUrl},
    {"app/whatsapp_web_url", "QUENZAR_WHATSAPP_WEB_URL", &DeploymentSettings::whatsappWebUrl},
    {"app/apple_maps_url", "QUENZAR_APPLE_MAPS_URL", &DeploymentSettings::appleMapsUrl},
    {"app/contact_phone", "QUENZAR_CONTACT_PHONE", &DeploymentSettings::contactPhone},
};

// A time limit in milliseconds; anything but a positive whole number leaves the one before.
void readLimit(const QVariant &value, int &limit) {
    bool ok = false;
    const int read = value.toInt(&ok);
    if (ok && read > 0)
        limit = read;
}

void readFile(DeploymentSettings &s, const QString &path) {
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QSettings file(path, QSettings::IniFormat);
    for (const Key &key : kKeys) {
        const QVariant v = file.value(QLatin1String(key.ini));
        // An absent key gives an invalid value and keeps what an earlier source set; a key present
        // with nothing after it is valid and clears the setting.
        if (v.isValid())
            s.*key.field = v.toString().trimmed();
    }
    // No presence check is needed: an absent key does not convert to a number, so readLimit()
    // leaves the limit alone.
    readLimit(file.value("backend/functions_timeout_ms"), s.functionsTimeoutMs);
    readLimit(file.value("backend/request_timeout_ms"), s.requestTimeoutMs);
    s.sources << QFileInfo(path).absoluteFilePath();
}

void readEnvironment(DeploymentSettings &s) {
    for (const Key &key : kKeys) {
        // Tested by presence, not content: a variable set to nothing still overrides the files.
        if (qEnvironmentVariableIsSet(key.env))
            s.*key.field = qEnvironmentVariable(key.env).trimmed();
    }
    if (qEnvironmentVariableIsSet("QUENZAR_FUNCTIONS_TIMEOUT_MS"))
        readLimit(qEnvironmentVariable("QUENZAR_FUNCTIONS_TIMEOUT_MS"), s.functionsTimeoutMs);
    if (qEnvironmentVariableIsSet("QUENZAR_REQUEST_TIMEOUT_MS"))
        readLimit(qEnvironmentVariable("QUENZAR_REQUEST_TIMEOUT_MS"), s.requestTimeoutMs);
}

DeploymentSettings &current() {
    static DeploymentSettings s;
    return s;
}

} // namespace

QString DeploymentSettings::problem() const {
    QStringList missing;
    if (backendUrl.isEmpty())
        missing << QStringLiteral("la dirección del servidor (backend/url o QUENZAR_BACKEND_URL)");
    if (anonKey.isEmpty())
        missing << QStringLiteral("la clave pública del servidor (backend/anon_key o QUENZAR_ANON_KEY)");
    if (missing.isEmpty())
        return {};
    return QStringLiteral("Falta la configuración del programa: %1.\n\nIndíquela en el archivo quenzar.ini junto al "
                          "programa o en la carpeta de configuración del usuario, o en las variables de entorno.")
        .arg(missing.join(QStringLiteral(" y ")));
}

DeploymentSettings DeploymentSettings::load(const QString &programDir, const QString &userConfigDir) {
    DeploymentSettings s;
    // applicationDirPath() needs an application object. Without one and without a given directory
    // this stays empty, and the file beside the program is skipped.
    const QString appDir =
        programDir.isEmpty() && QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : programDir;
    const QString userDir =
        userConfigDir.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quenzar")
            : userConfigDir;
    if (!appDir.isEmpty())
        readFile(s, appDir + QStringLiteral("/quenzar.ini"));
    readFile(s, userDir + QStringLiteral("/quenzar.ini"));
    // When the variable is not set the path is empty, which readFile() ignores.
    readFile(s, qEnvironmentVariable("QUENZAR_SETTINGS"));
    readEnvironment(s);
    // Removes every trailing slash, so a path that begins with one can be appended without
    // doubling it.
    while (s.backendUrl.endsWith('/'))
        s.backendUrl.chop(1);
    return s;
}

const DeploymentSettings &settings() {
    return current();
}

// Assigns into the same object, so references obtained earlier from settings() stay valid and show
// the new values.
void setSettings(const DeploymentSettings &s) {
    current() = s;
}
