#pragma once

#include <QColor>
#include <QString>

// Colours, role looks and initials shared by the chat and support pages.
namespace EstiloSoporte {
inline const QColor Verde{0x4C, 0xAF, 0x50};
inline const QColor Naranja{0xFF, 0x98, 0x00};
inline const QColor Azul{0x19, 0x76, 0xD2};
inline const QColor Rojo{0xE5, 0x39, 0x35};
inline const QColor GrisOscuro{0x37, 0x47, 0x4F}; // the courier pages' top bars
inline const QColor Texto{0x21, 0x21, 0x21};
inline const QColor TextoSuave{0x75, 0x75, 0x75};

// The initial a round avatar shows for `nombre`: its first character in capitals, or `respaldo` when the name
// holds no letter at all (empty, digits, symbols).
QString inicial(const QString &nombre, const QString &respaldo);

// A staff member's look on the courier's pages, by `usuarios.rol`: green for administrators, orange for
// employees, blue for any other role (the name's colour: near-black, or grey in a bubble, for other roles).
QColor colorRol(const QString &rol);
QColor colorNombreRol(const QString &rol, const QColor &otro);
// The avatar's symbol: an administrator badge, or a person.
QString iconoRol(const QString &rol);
// The name the courier sees: "Administrador" for every administrator, else the name.
QString nombreVisible(const QString &rol, const QString &nombre);
} // namespace EstiloSoporte
