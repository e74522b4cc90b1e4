#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The small pieces the staff pages draw alike.
namespace PersonalUi {

// A bold heading of `pointSize`.
QLabel *titulo(const QString &texto, int pointSize, QWidget *parent);
// A one-line field named `objectName`.
QLineEdit *campo(const QString &objectName, QWidget *parent);
// `widget` under a small caption.
QWidget *conEtiqueta(const QString &etiqueta, QWidget *widget, QWidget *parent);
// The pale orange note that collectors need no vehicle.
QLabel *notaRecolector(QWidget *parent);
// A green rounded chip with white text; with `alCerrar`, a close mark that calls it.
QWidget *chipProvincia(const QString &nombre, QWidget *parent, std::function<void()> alCerrar = {});
// The style sheet of a filled button of `fondo` with white bold text.
QString estiloBoton(const QColor &fondo);
// A round button of `diametro` showing the symbol `icono` in `color` on `fondo`, with a tooltip.
QPushButton *botonRedondo(const QString &icono, const QColor &color, const QColor &fondo, int diametro,
                          const QString &tooltip, QWidget *parent);

inline const QString kNotaRecolector = QStringLiteral(
    "Los recolectores se encargan de recoger paquetes de los clientes. No necesitan método de transporte asignado.");

} // namespace PersonalUi
