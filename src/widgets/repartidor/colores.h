#pragma once

#include <QColor>

// The colours the courier's order pages speak in: green for done and money collected, blue for information,
// orange for what needs care, red for failures, grey for what is missing.
namespace Colores {
inline const QColor Verde{0x43, 0xA0, 0x47};
inline const QColor Azul{0x1E, 0x88, 0xE5};
inline const QColor Naranja{0xFB, 0x8C, 0x00};
inline const QColor Rojo{0xE5, 0x39, 0x35};
inline const QColor Gris{0x9E, 0x9E, 0x9E};
inline const QColor Morado{0x8E, 0x24, 0xAA};
inline const QColor Texto{0x21, 0x21, 0x21};
} // namespace Colores
