#pragma once

#include <QString>
#include <QStringList>

// Deployment settings: where the backend lives and the addresses the pages show or open. Read from
// "quenzar.ini" beside the program, then from "<config>/Quenzar/quenzar.ini" (which overrides it), then from
// QUENZAR_* environment variables (which override both). QUENZAR_SETTINGS names one more file read last
// before the environment. Nothing here is built into the program.
struct DeploymentSettings {
    QString backendUrl;             // [backend] url              QUENZAR_BACKEND_URL
    QString anonKey;                // [backend] anon_key         QUENZAR_ANON_KEY
    QString webAppUrl;              // [app] web_url              QUENZAR_WEB_URL
    QString supportEmail;           // [app] support_email        QUENZAR_SUPPORT_EMAIL
    QString installerPublisher;     // [app] installer_publisher QUENZAR_INSTALLER_PUBLISHER
    QString tileServer;             // [app] tile_server          QUENZAR_TILE_SERVER
    QString qrImageService;         // [app] qr_image_service     QUENZAR_QR_IMAGE_SERVICE
    QString webMapsUrl;             // [app] web_maps_url         QUENZAR_WEB_MAPS_URL
    QString whatsappUrl;            // [app] whatsapp_url         QUENZAR_WHATSAPP_URL
    QString whatsappWebUrl;         // [app] whatsapp_web_url     QUENZAR_WHATSAPP_WEB_URL (web send page)
    QString appleMapsUrl;           // [app] apple_maps_url       QUENZAR_APPLE_MAPS_URL
    QString contactPhone;           // [app] contact_phone        QUENZAR_CONTACT_PHONE (fallback company phone)
    int functionsTimeoutMs = 30000; // [backend] functions_timeout_ms QUENZAR_FUNCTIONS_TIMEOUT_MS
    int requestTimeoutMs = 30000;   // [backend] request_timeout_ms QUENZAR_REQUEST_TIMEOUT_MS (auth, tables, storage)

    QStringList sources; // the files that were read, in order

    // Empty when the program can start; otherwise a message for the user naming what is missing.
    QString problem() const;

    // Reads the files and the environment as described above. `programDir` and `userConfigDir` are
    // parameters so tests can point them elsewhere; empty means the defaults.
    static DeploymentSettings load(const QString &programDir = {}, const QString &userConfigDir = {});
};

// The settings of this process, loaded once at start-up (or set by tests).
const DeploymentSettings &settings();
void setSettings(const DeploymentSettings &settings);
