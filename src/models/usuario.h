#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// A `usuarios` row: a user account, its role and its company.
struct Usuario {
    QString id;     // the row's key (what notices and position fixes call `repartidor_id`)
    QString authId; // `auth_id`: the authentication user's id
    std::optional<QString> email;
    std::optional<QString> nombre;
    QString rol; // `rol` upper-cased; empty for a null role, which no page serves
    std::optional<QString> tenantId;
    bool cuentaSuspendida = false;
    QJsonObject raw; // the row as read

    static Usuario fromJson(const QJsonObject &row);

    // The name pages greet with: `nombre`, or "Usuario" when it is null.
    QString nombreParaMostrar() const { return nombre.value_or(QStringLiteral("Usuario")); }
};

namespace Rol {
inline const QString SuperAdmin = QStringLiteral("SUPER_ADMIN");
inline const QString Administrador = QStringLiteral("ADMINISTRADOR");
inline const QString Empleado = QStringLiteral("EMPLEADO");
inline const QString Repartidor = QStringLiteral("REPARTIDOR");
// The role text of a row's `rol`: upper-cased; null or absent gives the empty role.
QString deValor(const QJsonValue &rol);
} // namespace Rol

// Flags that the backend may hold as a truth value, a text or a number: true, "true" and 1 mean set.
bool esVerdadero(const QJsonValue &value);
// A text column: its text, or none for null/absent (numbers are given as their text).
std::optional<QString> textoOpcional(const QJsonValue &value);
