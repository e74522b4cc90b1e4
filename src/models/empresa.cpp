/*
 * Turns a JSON row into an Empresa and keeps in one place what an absent column means. Texts pass
 * through columnaOpcional and flags through bandera, and desdeFila then picks a default for each
 * column that needs one. A row with only some columns is therefore valid input.
 */
#include "models/empresa.h"

#include <QJsonValue>

namespace {

// An empty text is a value here, not an absence. Other kinds are turned to text, so a numeric id 7
// becomes "7".
std::optional<QString> columnaOpcional(const QJsonObject &fila, const char *columna) {
    const QJsonValue v = fila.value(QLatin1String(columna));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return v.isString() ? v.toString() : v.toVariant().toString();
}

// Only a JSON boolean counts: the text "true" or the number 1 gives siFalta, just like a missing
// column.
bool bandera(const QJsonObject &fila, const char *columna, bool siFalta) {
    const QJsonValue v = fila.value(QLatin1String(columna));
    return v.isBool() ? v.toBool() : siFalta;
}

} // namespace

Empresa Empresa::desdeFila(const QJsonObject &fila) {
    Empresa e;
    e.id = columnaOpcional(fila, "id").value_or(QString());
    e.nombre = columnaOpcional(fila, "nombre");
    e.slug = columnaOpcional(fila, "slug");
    e.emailContacto = columnaOpcional(fila, "email_contacto");
    e.telefono = columnaOpcional(fila, "telefono");
    e.logoUrl = columnaOpcional(fila, "logo_url");
    e.notas = columnaOpcional(fila, "notas");
    e.direccion = columnaOpcional(fila, "direccion");
    e.provincia = columnaOpcional(fila, "provincia");
    e.municipio = columnaOpcional(fila, "municipio");
    e.zipCode = columnaOpcional(fila, "zip_code");
    e.sitioWeb = columnaOpcional(fila, "sitio_web");
    e.descripcion = columnaOpcional(fila, "descripcion");
    // The default applies to a missing or null column only; a stored empty text stays empty.
    e.paisDireccionPrincipal = columnaOpcional(fila, "pais_direccion_principal").value_or(kPaisDireccionPorDefecto);
    // Unlike the address country, this one is trimmed first, so "  " also ends up as the default.
    const QString pais = columnaOpcional(fila, "pais_operacion").value_or(QString()).trimmed();
    e.paisOperacion = pais.isEmpty() ? kPaisOperacionPorDefecto : pais;
    e.activo = bandera(fila, "activo", false);
    e.whatsappEmisores = bandera(fila, "whatsapp_emisores", true);
    e.whatsappDestinatarios = bandera(fila, "whatsapp_destinatarios", true);
    return e;
}

QString Empresa::nombreO(const QString &siFalta) const {
    return nombre && !nombre->isEmpty() ? *nombre : siFalta;
}

QStringList Empresa::columnasPerfil() {
    return {QStringLiteral("nombre"),    QStringLiteral("telefono"),
            QStringLiteral("direccion"), QStringLiteral("pais_direccion_principal"),
            QStringLiteral("provincia"), QStringLiteral("municipio"),
            QStringLiteral("zip_code"),  QStringLiteral("email_contacto"),
            QStringLiteral("sitio_web"), QStringLiteral("descripcion"),
            QStringLiteral("logo_url"),  QStringLiteral("pais_operacion")};
}
