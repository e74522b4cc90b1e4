/*
 * Turns names, amounts, addresses and failure texts into what the console stores or shows; each
 * result depends on the arguments alone. The failure messages share one method: words are searched
 * in the whole text, the first match decides, and a text without a match gets a general prefix
 * plus the user's part. This makes the order of the tests part of the rule. The two halves of
 * ConfiguracionVoip use the same nine keys, so a key changed in one must change in the other.
 */
#include "services/plataforma/reglas_plataforma.h"

#include "models/money.h"
#include "models/montos_por_moneda.h"

#include <QRegularExpression>
#include <QUrl>

namespace ReglasPlataforma {

// Works character by character on the lowered name: "José Pérez 2" gives "jos-prez-2". A name made
// up of dropped characters gives an empty slug, which slugValido refuses, so the result still has
// to be checked.
QString slugDesdeNombre(const QString &nombre) {
    QString slug;
    for (const QChar c : nombre.toLower()) {
        if (c == u' ')
            slug += u'-';
        else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')
            slug += c;
    }
    return slug;
}

bool slugValido(const QString &slug) {
    // Anchored on the whole text: "$" alone would also accept a slug that ends in a line break.
    static const QRegularExpression patron(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9-]+")));
    return patron.match(slug).hasMatch();
}

namespace {

// Numbers as they are, numeric texts read, anything else 0.
Money montoEstadistica(const QJsonValue &valor) {
    // JSON integers and decimals both count as double here, so this covers every numeric value.
    if (valor.isDouble())
        return Money::fromDouble(valor.toDouble());
    if (valor.isString())
        return Money::parse(valor.toString()).value_or(Money());
    return {};
}

} // namespace

QString formatearDinero(const QJsonValue &valor) {
    return QStringLiteral("$") + montoEstadistica(valor).toString();
}

QString formatearDineroDelMes(const QJsonValue &columna, const QString &mes) {
    if (!columna.isObject())
        return formatearDinero(columna);
    // A month that is missing or is not an object becomes an empty object, so the loop adds
    // nothing and the text is that of an empty sum.
    const QJsonObject montos = columna.toObject().value(mes).toObject();
    MontosPorMoneda porMoneda;
    // The object's keys come sorted, so the currencies keep one order from card to card.
    for (auto it = montos.begin(); it != montos.end(); ++it)
        porMoneda.sumar(it.key(), montoEstadistica(it.value()));
    return porMoneda.texto(QStringLiteral("\n"));
}

bool activo(const QJsonObject &empresa) {
    // No conversion takes place: a stored 1 or the text "true" is not a JSON boolean and reads as
    // not active.
    return empresa.value(QLatin1String("activo")).toBool(false);
}

bool logoUrlAceptable(const QString &url) {
    const QString texto = url.trimmed();
    if (texto.isEmpty())
        return true;
    const QUrl u(texto, QUrl::StrictMode);
    return u.isValid() && u.scheme() == QLatin1String("https") && !u.host().isEmpty();
}

namespace {

bool yaRegistrado(const QString &fallo) {
    return fallo.contains(QLatin1String("User already registered")) ||
           fallo.contains(QLatin1String("already registered"));
}

bool dePassword(const QString &fallo) {
    // The search is case sensitive, hence the two spellings.
    return fallo.contains(QLatin1String("Password")) || fallo.contains(QLatin1String("password"));
}

const QString kEmailRegistrado =
    QStringLiteral("El email del administrador ya está registrado. Por favor, use otro email.");
const QString kPasswordCorta = QStringLiteral("La contraseña debe tener al menos 6 caracteres");

} // namespace

// The first matching test wins, so a text that speaks of a registered email and of a password
// gives the email message. A new case must be placed with the broader words below it in mind.
QString mensajeErrorCreacion(const Fallo &f) {
    const QString &fallo = f.registro;
    if (yaRegistrado(fallo))
        return kEmailRegistrado;
    if (fallo.contains(QLatin1String("duplicate key")) && fallo.contains(QLatin1String("tenants_slug_key"))) {
        // Reads the rejected slug out of the database's detail: "Key (slug)=(norte)" captures
        // "norte", and the message then proposes "norte-2" or "norte-nuevo", because arg fills
        // every %1.
        static const QRegularExpression clave(QStringLiteral("Key \\(slug\\)=\\(([^)]+)\\)"));
        const QRegularExpressionMatch m = clave.match(fallo);
        const QString s = m.hasMatch() ? m.captured(1) : QStringLiteral("el ingresado");
        return QStringLiteral("El slug \"%1\" ya está en uso. Por favor, usa un slug diferente (ejemplo: %1-2 o "
                              "%1-nuevo)")
            .arg(s);
    }
    if (fallo.contains(QLatin1String("Unable to validate email")) || fallo.contains(QLatin1String("invalid format")) ||
        fallo.contains(QLatin1String("validation_failed")))
        return QStringLiteral("El formato del email no es válido. Por favor, ingresa un email válido "
                              "(ejemplo: admin@miempresa.com)");
    if (dePassword(fallo))
        return kPasswordCorta;
    if (fallo.contains(QLatin1String("403")) || fallo.contains(QLatin1String("not_admin")))
        return QStringLiteral("Error de permisos. No se puede crear el usuario: solo el administrador de la "
                              "plataforma crea empresas.");
    return QStringLiteral("Error al crear empresa: ") + f.detalle;
}

// Has no case of its own for a duplicate slug: such a failure ends in the general message with its
// detail.
QString mensajeErrorEdicion(const Fallo &f) {
    const QString &fallo = f.registro;
    if (yaRegistrado(fallo))
        return kEmailRegistrado;
    if (dePassword(fallo))
        return kPasswordCorta;
    return QStringLiteral("Error al actualizar empresa: ") + f.detalle;
}

QString mensajeErrorContrasena(const Fallo &f) {
    const QString &fallo = f.registro;
    // Tested before the status number: a text that holds both "not_admin" and "403" gets this more
    // specific message.
    if (fallo.contains(QLatin1String("not_admin")))
        return QStringLiteral("Error: No tienes permisos de administrador. Contacta al soporte técnico.");
    if (fallo.contains(QLatin1String("403")))
        return QStringLiteral("Error: Acceso denegado. Verifica que tengas permisos de Super Admin.");
    return QStringLiteral("Error al actualizar contraseña: ") + f.detalle;
}

// Replaces one character by one, so the length stays the same: 1700000000000 with "Menú día.pdf"
// gives "1700000000000_Men__d_a.pdf". The loop sees UTF-16 units, so an emoji outside the basic
// plane becomes two underscores.
QString nombreObjetoAdjunto(qint64 msDesde1970, const QString &nombreArchivo) {
    QString limpio;
    for (const QChar c : nombreArchivo) {
        const bool valido = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                            c == u'.' || c == u'-' || c == u'_';
        limpio += valido ? c : u'_';
    }
    // Cuts from the left, so a long name keeps its end and with it the extension.
    limpio = limpio.right(120);
    // A name of dots alone, such as "..", has as many dots as characters and is replaced too,
    // since it would read as a folder step.
    if (limpio.isEmpty() || limpio.count(u'.') == limpio.size())
        limpio = QStringLiteral("archivo");
    return QString::number(msDesde1970) + u'_' + limpio;
}

QString mensajeErrorSubida(const Fallo &fallo) {
    const QString &error = fallo.registro;
    if (error.contains(QLatin1String("Payload too large")) ||
        error.contains(QLatin1String("exceeded the maximum allowed size")) || error.contains(QLatin1String("413")))
        return QStringLiteral("⚠️ El archivo es demasiado grande. El límite del bucket es de 50MB. Por favor, "
                              "selecciona un archivo más pequeño o contacta al administrador para aumentar el "
                              "límite.");
    if (error.contains(QLatin1String("Bucket not found")))
        return QStringLiteral("⚠️ Error: El bucket de almacenamiento no está configurado. Contacta al "
                              "administrador.");
    return QStringLiteral("Error al subir archivo: ") + fallo.detalle;
}

bool esBucketInexistente(int status, const QString &error) {
    // The status alone is not enough: a 404 or 400 with other words is a different failure and
    // must not send the file to the second bucket.
    return (status == 404 || status == 400) && error.contains(QLatin1String("Bucket not found"));
}

// Works from the sum of both counts. With both groups asked, 5 couriers and 0 staff, it lists the
// staff line with 0, the courier line with 5 and a total of 5. With nothing created it names just
// the groups that were asked for.
QString resumenPush(bool repartidores, bool personal, int creadasRepartidores, int creadasPersonal) {
    const int total = creadasRepartidores + creadasPersonal;
    QStringList lineas;
    if (total == 0) {
        lineas << QStringLiteral("⚠️ No se crearon notificaciones.");
        if (repartidores)
            lineas << QStringLiteral("Repartidores: no se encontraron usuarios");
        if (personal)
            lineas << QStringLiteral("Admin/Empleados: no se encontraron usuarios");
        lineas << QString() << QStringLiteral("Revisa los logs en la consola.");
        return lineas.join(u'\n');
    }
    lineas << QStringLiteral("✅ Notificación push enviada:");
    // Staff get a line of their own just when none were found; a count above zero shows in the
    // total alone.
    if (personal && creadasPersonal == 0)
        lineas << QStringLiteral("- 0 admin/empleado(s) (no se encontraron usuarios)");
    if (repartidores)
        lineas << (creadasRepartidores == 0 ? QStringLiteral("- 0 repartidor(es) (no se encontraron usuarios)")
                                            : QStringLiteral("- %1 repartidor(es)").arg(creadasRepartidores));
    lineas << QStringLiteral("- Total: %1 usuario(s)").arg(total);
    return lineas.join(u'\n');
}

QJsonObject ConfiguracionVoip::toJson() const {
    // Blank text counts as empty, so a field with spaces is also written as null. The first
    // telephone does not pass through here and is written as empty text.
    const auto oNulo = [](const QString &t) { return t.trimmed().isEmpty() ? QJsonValue() : QJsonValue(t.trimmed()); };
    return QJsonObject{{"opciones_marcado", opcionesMarcado.trimmed()},
                       {"desvios_llamada", desviosLlamada.trimmed()},
                       {"mensaje_bienvenida", mensajeBienvenida.trimmed()},
                       {"telefono1", telefono1.trimmed()},
                       {"telefono2", oNulo(telefono2)},
                       {"telefono3", oNulo(telefono3)},
                       {"rastreo_ordenes", rastreoOrdenes},
                       {"informacion_salidas", informacionSalidas},
                       {"implementaciones_adicionales", oNulo(implementacionesAdicionales)}};
}

ConfiguracionVoip ConfiguracionVoip::fromJson(const QJsonValue &valor) {
    // A value that is not an object becomes an empty one, so each lookup below falls back to empty
    // text or false. A null written by toJson therefore comes back as empty text, and saving it
    // again gives null.
    const QJsonObject o = valor.toObject();
    // A number is not converted: a telephone stored as a JSON number reads as empty.
    const auto t = [&o](const char *clave) { return o.value(QLatin1String(clave)).toString(); };
    const auto b = [&o](const char *clave) { return o.value(QLatin1String(clave)).toBool(false); };
    ConfiguracionVoip c;
    c.opcionesMarcado = t("opciones_marcado");
    c.desviosLlamada = t("desvios_llamada");
    c.mensajeBienvenida = t("mensaje_bienvenida");
    c.telefono1 = t("telefono1");
    c.telefono2 = t("telefono2");
    c.telefono3 = t("telefono3");
    c.rastreoOrdenes = b("rastreo_ordenes");
    c.informacionSalidas = b("informacion_salidas");
    c.implementacionesAdicionales = t("implementaciones_adicionales");
    return c;
}

} // namespace ReglasPlataforma
