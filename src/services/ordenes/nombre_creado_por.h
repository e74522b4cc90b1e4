#pragma once

#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// Who created an order, as `ordenes.creado_por_nombre` records it: an employee by his own name, every other
// user by the company's name. Pages that insert orders work it out once at start-up.
class NombreCreadoPor {
public:
    // `rol` upper-cased by the caller. An employee with a non-empty name: that name, without a read. Otherwise,
    // with a company key, the company's `nombre` ("Empresa" when it holds nothing); without one, or when that read
    // fails, the user's name, or "Usuario Desconocido" when he has none. Never throws.
    static QCoro::Task<QString> determinar(std::optional<QString> tenantId, std::optional<QString> rol,
                                           std::optional<QString> nombre);

    // The value written into a new order: the page's creator name; before it is known, the user's name; without
    // either, "Usuario Desconocido".
    static QString paraOrden(const std::optional<QString> &nombreCreadoPor,
                             const std::optional<QString> &nombreUsuario);
};
