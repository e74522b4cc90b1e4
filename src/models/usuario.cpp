#include "models/usuario.h"

namespace Rol {
QString deValor(const QJsonValue &rol) {
    const std::optional<QString> text = textoOpcional(rol);
    return text ? text->toUpper() : QString();
}
} // namespace Rol

bool esVerdadero(const QJsonValue &value) {
    if (value.isBool())
        return value.toBool();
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
    if (u.tenantId && u.tenantId->isEmpty())
        u.tenantId.reset();
    u.cuentaSuspendida = esVerdadero(row.value(QStringLiteral("cuenta_suspendida")));
    u.raw = row;
    return u;
}
