/*
 * Builds the small widgets that the staff pages and dialogs have in common, so that they look
 * alike. The builders create their widget under the given parent and leave it to the caller to
 * place it in a layout. Many also set an object name by which the widget can be found later. The
 * header bar and the password row consist of several parts, and they hand back the ones the caller
 * has to connect or update. Button colours go through a shared style string that also covers the
 * disabled state.
 */
#include "widgets/personal/personal_ui.h"

#include "platform/ui/cards.h"
#include "platform/ui/icons.h"

#include "platform/ui/navigator.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace PersonalUi {

QLabel *titulo(const QString &texto, int pointSize, QWidget *parent) {
    auto *label = new QLabel(texto, parent);
    // Starts from the label's own font, so the family stays and only the size and weight change.
    QFont f = label->font();
    f.setPointSize(pointSize);
    f.setBold(true);
    label->setFont(f);
    return label;
}

QLineEdit *campo(const QString &objectName, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMinimumHeight(36);
    return edit;
}

// Returns a box that takes over `widget` as its child. The caller places the box, not the field,
// and hiding or deleting the box does the same to the field.
QWidget *conEtiqueta(const QString &etiqueta, QWidget *widget, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *label = new QLabel(etiqueta, box);
    label->setStyleSheet(QStringLiteral("color: #616161;"));
    layout->addWidget(label);
    widget->setParent(box);
    layout->addWidget(widget);
    return box;
}

QLabel *notaRecolector(QWidget *parent) {
    auto *nota = new QLabel(kNotaRecolector, parent);
    nota->setObjectName(QStringLiteral("notaRecolector"));
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("QLabel { background: #FFF3E0; color: #E65100; border: 1px solid #FFCC80; "
                                       "border-radius: 8px; padding: 10px; }"));
    return nota;
}

// An empty `alCerrar` gives a chip without a close button. The right margin is then 12, like the
// left one; with the button it is 6, as the button brings some space of its own. The name is also
// kept in the "provincia" property, so it can be read without looking for the label.
QWidget *chipProvincia(const QString &nombre, QWidget *parent, std::function<void()> alCerrar) {
    auto *chip = new RoundedCard(QColor(0x43, 0xA0, 0x47), 14, parent);
    chip->setObjectName(QStringLiteral("chipProvincia"));
    chip->setProperty("provincia", nombre);
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(12, 4, alCerrar ? 6 : 12, 4);
    layout->setSpacing(4);
    auto *texto = new QLabel(nombre, chip);
    texto->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    layout->addWidget(texto);
    if (alCerrar) {
        auto *cerrar = new QToolButton(chip);
        cerrar->setObjectName(QStringLiteral("quitarProvincia"));
        cerrar->setIcon(Icons::icon(QStringLiteral("close"), Qt::white, 14));
        cerrar->setAutoRaise(true);
        cerrar->setCursor(Qt::PointingHandCursor);
        cerrar->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        QObject::connect(cerrar, &QToolButton::clicked, chip, [alCerrar] { alCerrar(); });
        layout->addWidget(cerrar);
    }
    return chip;
}

// %1 is the normal background and %2 a lighter shade for the disabled button, which makes
// setEnabled(false) visible without a second style. name() writes only red, green and blue, so any
// transparency in `fondo` is lost.
QString estiloBoton(const QColor &fondo) {
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; "
                          "padding: 8px 16px; font-weight: bold; } QPushButton:disabled { background: %2; }")
        .arg(fondo.name(), fondo.lighter(140).name());
}

QPushButton *botonRedondo(const QString &icono, const QColor &color, const QColor &fondo, int diametro,
                          const QString &tooltip, QWidget *parent) {
    auto *boton = new QPushButton(parent);
    boton->setFixedSize(diametro, diametro);
    boton->setIcon(Icons::icon(icono, color, diametro / 2));
    boton->setIconSize(QSize(diametro / 2, diametro / 2));
    boton->setToolTip(tooltip);
    boton->setCursor(Qt::PointingHandCursor);
    // A corner radius of half the diameter makes the square a circle: 30 gives a radius of 15, and
    // the icon is 15 as well. HexArgb keeps the alpha of `fondo`, so a translucent background
    // works here, unlike in estiloBoton().
    boton->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; }")
                             .arg(fondo.name(QColor::HexArgb))
                             .arg(diametro / 2));
    return boton;
}

// Returns the bar and hands out its action button through `accion`, which must not be null because
// it is written without a check. The button starts without an icon; ponerAccion() gives it one.
QWidget *barraDetalle(const QString &titulo, QWidget *page, QToolButton **accion) {
    auto *barra = new QWidget(page);
    barra->setObjectName(QStringLiteral("barraDetalle"));
    // A plain QWidget does not fill its own background, so without this the palette colour set
    // below would not appear.
    barra->setAutoFillBackground(true);
    QPalette pb = barra->palette();
    pb.setColor(QPalette::Window, QColor(0x19, 0x76, 0xD2));
    barra->setPalette(pb);
    auto *layout = new QHBoxLayout(barra);
    layout->setContentsMargins(8, 6, 8, 6);
    auto *volver = new QToolButton(barra);
    volver->setObjectName(QStringLiteral("volver"));
    volver->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 22));
    volver->setAutoRaise(true);
    // The navigator is looked up at the time of the click, so the bar can be built before the page
    // is inside one. If none is found, the click does nothing.
    QObject::connect(volver, &QToolButton::clicked, page, [page] {
        if (Navigator *n = Navigator::of(page))
            n->popPage(n->current());
    });
    layout->addWidget(volver);
    auto *texto = new QLabel(titulo, barra);
    texto->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: bold;"));
    // The stretch gives the title all the spare width, which pushes the action button to the right
    // edge.
    layout->addWidget(texto, 1);
    *accion = new QToolButton(barra);
    (*accion)->setObjectName(QStringLiteral("accionEditar"));
    (*accion)->setAutoRaise(true);
    (*accion)->setIconSize(QSize(22, 22));
    layout->addWidget(*accion);
    return barra;
}

// Shows what the next press will do: save while editing, otherwise start editing. It changes the
// look only; the caller keeps the editing state and must call this whenever it changes.
void ponerAccion(QToolButton *accion, bool editando) {
    accion->setIcon(Icons::icon(editando ? QStringLiteral("save") : QStringLiteral("edit"), Qt::white, 22));
    accion->setToolTip(editando ? QStringLiteral("Guardar") : QStringLiteral("Editar"));
}

// The returned struct holds plain pointers. The widgets belong to `fila`, and through it to
// `parent`, so the pointers are good only while the row exists.
FilaPassword filaPassword(QWidget *parent) {
    FilaPassword f;
    f.fila = new QWidget(parent);
    auto *layout = new QHBoxLayout(f.fila);
    layout->setContentsMargins(0, 0, 0, 0);
    f.campo = campo(QStringLiteral("nuevaPassword"), f.fila);
    f.campo->setPlaceholderText(QStringLiteral("Nueva Contraseña"));
    f.campo->setEchoMode(QLineEdit::Password);
    const QColor gris(0x75, 0x75, 0x75);
    f.campo->addAction(Icons::icon(QStringLiteral("lock"), gris, 18), QLineEdit::LeadingPosition);
    f.ojo = f.campo->addAction(Icons::icon(QStringLiteral("eye"), gris, 18), QLineEdit::TrailingPosition);
    f.ojo->setObjectName(QStringLiteral("ojoPassword"));
    // Copies for the lambda, which runs long after the local `f` is gone; a reference to `f` would
    // then dangle.
    QLineEdit *campoPassword = f.campo;
    QAction *ojo = f.ojo;
    QObject::connect(ojo, &QAction::triggered, campoPassword, [campoPassword, ojo, gris] {
        // The echo mode itself is the state, with no separate flag. From Password, a click
        // switches to Normal and the "eye_off" icon; the next one goes back.
        const bool oculto = campoPassword->echoMode() == QLineEdit::Password;
        campoPassword->setEchoMode(oculto ? QLineEdit::Normal : QLineEdit::Password);
        ojo->setIcon(Icons::icon(oculto ? QStringLiteral("eye_off") : QStringLiteral("eye"), gris, 18));
    });
    layout->addWidget(f.campo, 1);
    f.boton = new QPushButton(Icons::icon(QStringLiteral("lock_reset"), Qt::white, 18), QStringLiteral("Restablecer"),
                              f.fila);
    f.boton->setObjectName(QStringLiteral("restablecer"));
    f.boton->setStyleSheet(estiloBoton(QColor(0xFB, 0x8C, 0x00)));
    layout->addWidget(f.boton);
    return f;
}

QPlainTextEdit *campoDireccion(QWidget *parent) {
    auto *direccion = new QPlainTextEdit(parent);
    direccion->setObjectName(QStringLiteral("direccion"));
    // Tab would otherwise be typed into the address; this way it moves to the next field as in the
    // single-line ones.
    direccion->setTabChangesFocus(true);
    // Room for two lines plus 18 pixels for the frame and margins: a line spacing of 17 gives 17 *
    // 2 + 18 = 52. Longer addresses scroll.
    direccion->setFixedHeight(direccion->fontMetrics().lineSpacing() * 2 + 18);
    return direccion;
}

} // namespace PersonalUi
