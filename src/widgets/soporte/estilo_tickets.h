#pragma once

#include <QColor>
#include <QJsonObject>
#include <QPixmap>
#include <QSize>
#include <QString>

class QFont;
class QLabel;
class QPainter;
class QWidget;
struct Burbuja;

// How the support tickets look on the company's page and the desk alike.
namespace EstiloTickets {
inline const QColor Azul{0x3B, 0x82, 0xF6};
inline const QColor Ambar{0xF5, 0x9E, 0x0B};
inline const QColor Verde{0x10, 0xB9, 0x81};
inline const QColor Rojo{0xDC, 0x26, 0x26};
inline const QColor Gris{0x6B, 0x72, 0x80};
inline const QColor AzulMarca{0x51, 0x70, 0xFF};

// The state badge: amber pending, blue open, amber in progress, green closed, grey for anything else.
QColor colorEstado(const QString &estado);
QString iconoEstado(const QString &estado);
// The round badge of `estado` with its symbol in white, `diametro` across.
QPixmap insigniaEstado(const QString &estado, int diametro, qreal dpr = 1.0);

// The priority chip: green for "baja" and any unknown value, blue "media", amber "alta", red "urgente".
QColor colorPrioridad(const QString &prioridad);
// The chip's text: the stored value in capitals.
QString textoPrioridad(const QString &prioridad);
// The chip's size when painted with `base` as the painter's font.
QSize tamanoChipPrioridad(const QString &prioridad, const QFont &base);
// Paints the chip with its right edge at `derecha`, centred on `centroY`; answers its width.
int pintarChipPrioridad(QPainter *p, const QString &prioridad, int derecha, int centroY);
// The chip as a label.
QLabel *chipPrioridad(const QString &prioridad, QWidget *parent);

// A message row as the conversation pane draws it: the desk's at the right in blue with the support badge, the
// company's at the left in grey after a blue "E"; its age under the text, measured from `ahora`.
Burbuja burbuja(const QJsonObject &mensaje, const class QDateTime &ahora);
} // namespace EstiloTickets
