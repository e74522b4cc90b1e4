#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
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

// The blue title bar of a detail page: a back arrow that closes `page`, the title and, at the right, the
// edit / save action (answered in `accion`).
QWidget *barraDetalle(const QString &titulo, QWidget *page, QToolButton **accion);
// Shows the action as the pencil (not editing) or the disk (editing).
void ponerAccion(QToolButton *accion, bool editando);

// The "Nueva Contraseña" field with its lock, its eye (which shows and hides the text) and "Restablecer".
struct FilaPassword {
    QWidget *fila = nullptr;
    QLineEdit *campo = nullptr;
    QAction *ojo = nullptr;
    QPushButton *boton = nullptr;
};
FilaPassword filaPassword(QWidget *parent);

// A two-line address field.
QPlainTextEdit *campoDireccion(QWidget *parent);

inline const QString kNotaRecolector = QStringLiteral(
    "Los recolectores se encargan de recoger paquetes de los clientes. No necesitan método de transporte asignado.");

} // namespace PersonalUi
