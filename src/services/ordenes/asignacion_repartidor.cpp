/*
 * Picks a person by walking the list in order and testing each one's assigned provinces. elegir
 * settles a missing province first, then takes the first person for whom atiende is true, then
 * falls back according to the variant. The small predicates at the top hold differences between
 * the variants, and elegir also tests for CrearOrden directly.
 */
#include "services/ordenes/asignacion_repartidor.h"

#include <QJsonArray>

namespace {

using Variante = AsignacionRepartidor::Variante;

bool porSubcadena(Variante v) {
    return v == Variante::CrearOrden || v == Variante::Autoservicio;
}

// Whether a missing value, an empty text or an empty list means "every province".
bool vacioAtiendeTodo(Variante v) {
    return v != Variante::EditarOrden;
}

// Whether a value of another kind (a number, an object, a truth value) means "every province".
bool otroTipoAtiendeTodo(Variante v) {
    return porSubcadena(v);
}

bool asignaAlPrimero(Variante v) {
    return v != Variante::EditarOrden;
}

// A person without a name names nobody.
std::optional<QString> nombreRepartidor(const QJsonObject &persona) {
    const QJsonValue nombre = persona.value(QLatin1String("nombre"));
    // An empty string still counts as a name and is returned as it is.
    if (!nombre.isString())
        return std::nullopt;
    return nombre.toString();
}

} // namespace

bool AsignacionRepartidor::atiende(const QJsonValue &asignadas, const QString &provincia, Variante variante) {
    if (asignadas.isNull() || asignadas.isUndefined())
        return vacioAtiendeTodo(variante);
    if (asignadas.isArray()) {
        const QJsonArray lista = asignadas.toArray();
        if (lista.isEmpty())
            return vacioAtiendeTodo(variante);
        // Elements are compared whole and untrimmed: " Toledo" in the list does not match
        // "Toledo".
        return lista.contains(QJsonValue(provincia));
    }
    if (asignadas.isString()) {
        const QString texto = asignadas.toString();
        if (texto.isEmpty())
            return vacioAtiendeTodo(variante);
        // "Las Palmas" therefore serves "Palmas". An empty province, which elegir lets through for
        // CrearOrden, is contained in every text.
        if (porSubcadena(variante))
            return texto.contains(provincia);
        // "Madrid, Toledo" splits into "Madrid" and " Toledo"; trimming lets the second match.
        const QStringList partes = texto.split(QLatin1Char(','));
        for (const QString &parte : partes)
            if (parte.trimmed() == provincia)
                return true;
        return false;
    }
    return otroTipoAtiendeTodo(variante);
}

std::optional<QString> AsignacionRepartidor::elegir(const QList<QJsonObject> &personas,
                                                    const std::optional<QString> &provincia, Variante variante) {
    // For CrearOrden an empty province is still a province and goes on to the loop below.
    const bool sinProvincia = !provincia || (variante != Variante::CrearOrden && provincia->isEmpty());
    if (sinProvincia) {
        if (variante == Variante::CrearOrden && !personas.isEmpty())
            return nombreRepartidor(personas.first());
        return std::nullopt;
    }
    for (const QJsonObject &persona : personas) {
        // The first person who serves ends the search even without a name; the result is then
        // none, not the next person.
        if (atiende(persona.value(QLatin1String("provincias_asignadas")), *provincia, variante))
            return nombreRepartidor(persona);
    }
    if (asignaAlPrimero(variante) && !personas.isEmpty())
        return nombreRepartidor(personas.first());
    return std::nullopt;
}
