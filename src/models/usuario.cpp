/*
 * Turns loosely typed JSON from a user row into C++ values, and holds the fixed table of vehicles.
 * Usuario::fromJson sends the columns through textoOpcional, esVerdadero, provinciasDe and
 * Rol::deValor, so an unexpected type ends as none, false or empty instead of an error. Absent
 * columns go the same way, because QJsonObject::value returns an undefined value for them.
 */
#include "models/usuario.h"

#include <QJsonArray>

namespace Rol {
QString deValor(const QJsonValue &rol) {
    const std::optional<QString> text = textoOpcional(rol);
    return text ? text->toUpper() : QString();
}
} // namespace Rol

bool esVerdadero(const QJsonValue &value) {
    if (value.isBool())
        return value.toBool();
    // The text must match exactly: "TRUE" or "1" as text counts as not set.
    if (value.isString())
        return value.toString() == QLatin1String("true");
    if (value.isDouble())
        return value.toDouble() == 1.0;
    return false;
}

std::optional<QString> textoOpcional(const QJsonValue &value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers go through qint64 because QString::number(double) keeps six significant
        // digits: 1234567 would become "1.23457e+06". A value such as 2.5 stays "2.5".
        return d == qint64(d) ? QString::number(qint64(d)) : QString::number(d);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

Usuario Usuario::fromJson(const QJsonObject &row) {
    Usuario u;
    u.id = textoOpcional(row.value(QStringLiteral("id"))).value_or(QString());
    u.authId = textoOpcional(row.value(QStringLiteral("auth_id"))).value_or(QString());
    u.email = textoOpcional(row.value(QStringLiteral("email")));
    u.nombre = textoOpcional(row.value(QStringLiteral("nombre")));
    u.rol = Rol::deValor(row.value(QStringLiteral("rol")));
    u.tenantId = textoOpcional(row.value(QStringLiteral("tenant_id")));
    // An empty company id is stored as none, so callers have a single case to test for.
    if (u.tenantId && u.tenantId->isEmpty())
        u.tenantId.reset();
    u.cuentaSuspendida = esVerdadero(row.value(QStringLiteral("cuenta_suspendida")));
    u.repartidorMaster = esVerdadero(row.value(QStringLiteral("repartidor_master")));
    u.telefono = textoOpcional(row.value(QStringLiteral("telefono")));
    u.direccion = textoOpcional(row.value(QStringLiteral("direccion")));
    u.tipoRepartidor = textoOpcional(row.value(QStringLiteral("tipo_repartidor")));
    u.tipoVehiculo = textoOpcional(row.value(QStringLiteral("tipo_vehiculo")));
    u.fotoPerfil = textoOpcional(row.value(QStringLiteral("foto_perfil")));
    u.provincias = provinciasDe(row.value(QStringLiteral("provincias_asignadas")));
    u.raw = row;
    return u;
}

bool Usuario::esRecolector() const {
    // An empty optional never equals a text, so null gives false without a separate check.
    return tipoRepartidor == TipoRepartidor::Recolector;
}

namespace Vehiculos {

const QList<Vehiculo> &todos() {
    // Built once and kept until the program ends, which keeps the references returned by de()
    // valid. The first row doubles as its fallback, so reordering changes that too.
    static const QList<Vehiculo> tabla{
        {QStringLiteral("moto"), QStringLiteral("Moto"), QStringLiteral("🏍️")},
        {QStringLiteral("bicicleta"), QStringLiteral("Bicicleta"), QStringLiteral("🚲")},
        {QStringLiteral("van"), QStringLiteral("Van"), QStringLiteral("🚐")},
        {QStringLiteral("camion"), QStringLiteral("Camión"), QStringLiteral("🚛")},
        {QStringLiteral("auto"), QStringLiteral("Auto"), QStringLiteral("🚗")},
    };
    return tabla;
}

const Vehiculo &de(const QString &valor) {
    for (const Vehiculo &v : todos()) {
        if (v.valor == valor)
            return v;
    }
    return todos().first();
}

// Tells a real "moto" from the fallback: for "tren", de() returns the moto row while this returns
// false.
bool conocido(const QString &valor) {
    for (const Vehiculo &v : todos()) {
        if (v.valor == valor)
            return true;
    }
    return false;
}

} // namespace Vehiculos

QStringList provinciasDe(const QJsonValue &value) {
    QStringList nombres;
    if (value.isString()) {
        // " Norte, ,Sur" gives "Norte" and "Sur".
        for (const QString &pieza : value.toString().split(QLatin1Char(','))) {
            if (!pieza.trimmed().isEmpty())
                nombres << pieza.trimmed();
        }
    } else if (value.isArray()) {
        for (const QJsonValue &v : value.toArray()) {
            // Entries of a list that are not text are skipped, not converted.
            if (v.isString() && !v.toString().trimmed().isEmpty())
                nombres << v.toString().trimmed();
        }
    }
    return nombres;
}
