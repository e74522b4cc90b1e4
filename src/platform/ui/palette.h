#pragma once

#include <QColor>

// The colours the pages share, named by hue and, for the further shades of one hue, by their shade number. A page
// keeps a colour of its own only under a name that no other source of the library uses: sources are compiled
// together in batches (docs/design.md §8).
namespace Palette {
inline constexpr QColor kNaranja{0xFF, 0x98, 0x00};
inline constexpr QColor kNaranja600{0xFB, 0x8C, 0x00};
inline constexpr QColor kNaranja800{0xEF, 0x6C, 0x00};
inline constexpr QColor kVerde{0x4C, 0xAF, 0x50};
inline constexpr QColor kVerde600{0x43, 0xA0, 0x47};
inline constexpr QColor kVerde800{0x2E, 0x7D, 0x32};
inline constexpr QColor kRojo500{0xF4, 0x43, 0x36};
inline constexpr QColor kRojo{0xE5, 0x39, 0x35};
inline constexpr QColor kRojo700{0xD3, 0x2F, 0x2F};
inline constexpr QColor kRojoError{0xDC, 0x26, 0x26};
inline constexpr QColor kAzul500{0x21, 0x96, 0xF3};
inline constexpr QColor kAzul{0x19, 0x76, 0xD2};
inline constexpr QColor kMorado{0x9C, 0x27, 0xB0};
inline constexpr QColor kMorado700{0x7B, 0x1F, 0xA2};
inline constexpr QColor kAmarilloClaro{0xFF, 0xF9, 0xC4};
inline constexpr QColor kGrisClaro{0xE0, 0xE0, 0xE0};
inline constexpr QColor kGris500{0x9E, 0x9E, 0x9E};
inline constexpr QColor kGris600{0x75, 0x75, 0x75};
inline constexpr QColor kGrisTexto{0x66, 0x66, 0x66};
inline constexpr QColor kGris{0x61, 0x61, 0x61};
inline constexpr QColor kPizarra{0x37, 0x47, 0x4F};
} // namespace Palette
