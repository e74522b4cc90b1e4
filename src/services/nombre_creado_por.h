#pragma once

#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// Who entered an order, as `ordenes.creado_por_nombre` records it: an employee by his own name, every other user
// by his company's name. One rule for every page that inserts orders (create page, pickups, repeated orders).
class NombreCreadoPor {
public:
    static inline const QString Desconocido = QStringLiteral("Usuario Desconocido");

    // `rol` upper-cased. "EMPLEADO" with a name: the name, nothing read. Otherwise, with a company: the company's
    // `nombre` ("Empresa" when it has none). Without a company, or when that read fails: the user's name, else
    // "Usuario Desconocido". Never fails.
    static QCoro::Task<QString> determinar(std::optional<QString> tenantId, QString rol, std::optional<QString> nombre);

    // What an insert writes: the rule's answer, else (before it answered) the user's name, else
    // "Usuario Desconocido".
    static QString paraOrden(const std::optional<QString> &nombreCreadoPor,
                             const std::optional<QString> &nombreUsuario);
};
