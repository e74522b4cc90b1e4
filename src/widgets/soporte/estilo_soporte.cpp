/*
 * Turns a role or a name into the colour, symbol, initial or label to show; nothing is stored, and
 * a role without a case of its own gets a fallback.
 */
#include "widgets/soporte/estilo_soporte.h"

#include "models/usuario.h"
#include "widgets/profile_avatar.h"

#include <algorithm>

namespace EstiloSoporte {

QString inicial(const QString &nombre, const QString &respaldo) {
    const QString t = nombre.trimmed();
    // none_of is also true for an empty text, so "" and "123" both give `respaldo`, while "7
    // Mares" passes because of its letters.
    if (std::none_of(t.cbegin(), t.cend(), [](QChar c) { return c.isLetter(); }))
        return respaldo;
    return ProfileAvatar::primeraLetra(t);
}

QColor colorRol(const QString &rol) {
    if (rol == Rol::Administrador)
        return Verde;
    if (rol == Rol::Empleado)
        return Naranja;
    return Azul;
}

QColor colorNombreRol(const QString &rol, const QColor &otro) {
    if (rol == Rol::Administrador || rol == Rol::Empleado)
        return colorRol(rol);
    return otro;
}

QString iconoRol(const QString &rol) {
    return rol == Rol::Administrador ? QStringLiteral("verified") : QStringLiteral("person");
}

QString nombreVisible(const QString &rol, const QString &nombre) {
    return rol == Rol::Administrador ? QStringLiteral("Administrador") : nombre;
}

} // namespace EstiloSoporte
