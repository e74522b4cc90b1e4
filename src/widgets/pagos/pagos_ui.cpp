/*
 * Builds labels, buttons, boxes and title rows from plain Qt widgets, each styled as it is
 * created. No function keeps state: a call makes new widgets under the parent it is given, and the
 * caller places the result. texto supplies the labels of conIcono, cajaVacia and barraTitulo, and
 * accion supplies the back arrow of barraTitulo. Rows come back as layouts that belong to nothing
 * yet, so the caller has to add them to a layout or widget.
 */
#include "widgets/pagos/pagos_ui.h"

#include "platform/ui/cards.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace PagosUi {

QLabel *texto(const QString &texto, QWidget *parent, qreal escala, bool negrita, const QColor &color) {
    auto *label = new QLabel(texto, parent);
    QFont f = label->font();
    // Scales the label's own default size, so 1.4 on a 10 pt font gives 14 pt. The default font
    // has to be sized in points: pointSizeF() is -1 for one sized in pixels.
    f.setPointSizeF(f.pointSizeF() * escala);
    f.setBold(negrita);
    label->setFont(f);
    label->setStyleSheet(color.isValid() ? QStringLiteral("color: %1; background: transparent;").arg(color.name())
                                         : QStringLiteral("background: transparent;"));
    return label;
}

QHBoxLayout *conIcono(const QString &icono, const QColor &color, const QString &titulo, QWidget *parent, qreal escala,
                      int size) {
    auto *fila = new QHBoxLayout;
    fila->setSpacing(8);
    auto *simbolo = new QLabel(parent);
    // The pixel ratio is read from `parent`, which therefore must not be null here.
    simbolo->setPixmap(Icons::crisp(icono, color, size, parent->devicePixelRatioF()));
    simbolo->setStyleSheet(QStringLiteral("background: transparent;"));
    fila->addWidget(simbolo);
    // The stretch gives the title the spare width, which keeps the symbol at the left and sends
    // whatever is added later to the right end.
    fila->addWidget(texto(titulo, parent, escala, true), 1);
    return fila;
}

QPushButton *botonLleno(const QString &texto, const QColor &fondo, QWidget *parent, const QString &icono) {
    auto *boton = new QPushButton(texto, parent);
    if (!icono.isEmpty())
        boton->setIcon(Icons::icon(icono, Qt::white, 18));
    boton->setCursor(Qt::PointingHandCursor);
    // Inside a QDialog push buttons are auto-default, so Enter in a field could press this one.
    boton->setAutoDefault(false);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                        " padding: 8px 16px; font-weight: bold; }"
                                        " QPushButton:disabled { background: #BDBDBD; }")
                             .arg(fondo.name()));
    return boton;
}

QPushButton *botonContorno(const QString &texto, const QColor &color, QWidget *parent, const QString &icono) {
    auto *boton = new QPushButton(texto, parent);
    if (!icono.isEmpty())
        boton->setIcon(Icons::icon(icono, color, 18));
    boton->setCursor(Qt::PointingHandCursor);
    boton->setAutoDefault(false);
    // One arg() fills both %1. The 7px of padding plus the 1px border leave 8px above and below
    // the text, as in botonLleno.
    boton->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                                        " border-radius: 8px; padding: 7px 14px; }")
                             .arg(color.name()));
    return boton;
}

QWidget *cajaVacia(const QString &texto, QWidget *parent) {
    auto *caja = new RoundedCard(Qt::white, 12, parent);
    caja->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *fila = new QHBoxLayout(caja);
    fila->setContentsMargins(20, 24, 20, 24);
    // Qualified because the parameter `texto` hides the function of that name.
    auto *label = PagosUi::texto(texto, caja, 1.0, false, QColor(0x75, 0x75, 0x75));
    label->setAlignment(Qt::AlignCenter);
    fila->addWidget(label);
    return caja;
}

QToolButton *accion(const QString &icono, const QString &tooltip, QWidget *parent) {
    auto *boton = new QToolButton(parent);
    boton->setAutoRaise(true);
    boton->setToolTip(tooltip);
    boton->setIcon(Icons::icon(icono, QColor(0x37, 0x47, 0x4F), 24));
    boton->setIconSize(QSize(24, 24));
    boton->setCursor(Qt::PointingHandCursor);
    return boton;
}

QHBoxLayout *barraTitulo(QWidget *page, QWidget *parent, const QString &titulo) {
    auto *fila = new QHBoxLayout;
    QToolButton *volver = accion(QStringLiteral("arrow_back"), QStringLiteral("Volver"), parent);
    volver->setObjectName(QStringLiteral("volverAtras"));
    // `page` is the context, so the connection ends with it. The navigator is looked up at the
    // click, not while the row is built; without one the click does nothing.
    QObject::connect(volver, &QToolButton::clicked, page, [page] {
        if (Navigator *n = Navigator::of(page))
            n->popPage(page);
    });
    fila->addWidget(volver);
    auto *label = texto(titulo, parent, 1.4, true);
    label->setObjectName(QStringLiteral("tituloPagina"));
    fila->addWidget(label, 1);
    return fila;
}

} // namespace PagosUi
