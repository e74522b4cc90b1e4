#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A company's `tenants` row as every reader takes it: the texts as stored (none when missing or null) and the
// values that missing columns read as. Readers that select only some columns get the rules of those.
struct Empresa {
    static inline const QString kPaisOperacionPorDefecto = QStringLiteral("Cuba");
    static inline const QString kPaisDireccionPorDefecto = QStringLiteral("Estados Unidos");

    QString id;
    std::optional<QString> nombre;
    std::optional<QString> slug;
    std::optional<QString> emailContacto;
    std::optional<QString> telefono;
    std::optional<QString> logoUrl;
    std::optional<QString> notas;
    std::optional<QString> direccion;
    std::optional<QString> provincia;
    std::optional<QString> municipio;
    std::optional<QString> zipCode;
    std::optional<QString> sitioWeb;
    std::optional<QString> descripcion;
    // Missing reads as "Estados Unidos".
    QString paisDireccionPrincipal = kPaisDireccionPorDefecto;
    // The country the company ships to; missing or blank reads as "Cuba".
    QString paisOperacion = kPaisOperacionPorDefecto;
    // Only a stored true is active: a company whose flag is missing is suspended.
    bool activo = false;
    // Order notices by WhatsApp, per audience; missing reads as on.
    bool whatsappEmisores = true;
    bool whatsappDestinatarios = true;

    static Empresa desdeFila(const QJsonObject &fila);

    // The name, or `siFalta` when the company has none (missing, null or empty).
    QString nombreO(const QString &siFalta) const;

    // The columns a company administrator writes on his company's profile page.
    static QStringList columnasPerfil();
};
