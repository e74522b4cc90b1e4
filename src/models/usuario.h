#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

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
    bool repartidorMaster = false;
    std::optional<QString> telefono;
    std::optional<QString> direccion;
    std::optional<QString> tipoRepartidor; // as stored; "REPARTIDOR", "RECOLECTOR" or null (a courier)
    std::optional<QString> tipoVehiculo;   // as stored
    std::optional<QString> fotoPerfil;
    QStringList provincias; // `provincias_asignadas` read as names; empty: every province
    QJsonObject raw;        // the row as read

    static Usuario fromJson(const QJsonObject &row);

    // A collector of pickups: exactly when `tipo_repartidor` is "RECOLECTOR"; null or anything else is a courier.
    bool esRecolector() const;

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

namespace TipoRepartidor {
inline const QString Repartidor = QStringLiteral("REPARTIDOR");
inline const QString Recolector = QStringLiteral("RECOLECTOR");
} // namespace TipoRepartidor

// A courier's vehicle: the stored value, its label and its symbol.
struct Vehiculo {
    QString valor;
    QString etiqueta;
    QString simbolo;
};

namespace Vehiculos {
// "moto", "bicicleta", "van", "camion", "auto", in the order the pages offer them.
const QList<Vehiculo> &todos();
// The row of `valor` (compared exactly); the first row ("moto") for any other value, null included.
const Vehiculo &de(const QString &valor);
// Whether `valor` is one of the table's values.
bool conocido(const QString &valor);
} // namespace Vehiculos

// `provincias_asignadas` as names: null, an empty text or an empty list mean none (every province); a text is
// split at "," and each piece trimmed (empty pieces dropped); a list gives its texts.
QStringList provinciasDe(const QJsonValue &value);

// Flags that the backend may hold as a truth value, a text or a number: true, "true" and 1 mean set.
bool esVerdadero(const QJsonValue &value);
// A text column: its text, or none for null/absent (numbers are given as their text).
std::optional<QString> textoOpcional(const QJsonValue &value);
