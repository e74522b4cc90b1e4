#pragma once

#include <QColor>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// The pieces the payments and reports pages draw alike.
namespace PagosUi {

// A label of `texto` at `escala` × the normal size, bold when asked, in `color` (the text colour when invalid).
QLabel *texto(const QString &texto, QWidget *parent, qreal escala = 1.0, bool negrita = false,
              const QColor &color = {});
// A symbol of `size` in `color` followed by a bold title: the heads of sections and dialogs.
QHBoxLayout *conIcono(const QString &icono, const QColor &color, const QString &titulo, QWidget *parent,
                      qreal escala = 1.0, int size = 24);
// A filled button of `fondo` with white text, an optional symbol before it.
QPushButton *botonLleno(const QString &texto, const QColor &fondo, QWidget *parent, const QString &icono = {});
// An outlined button in `color`, an optional symbol before it.
QPushButton *botonContorno(const QString &texto, const QColor &color, QWidget *parent, const QString &icono = {});
// A white bordered box holding a grey notice (an empty list).
QWidget *cajaVacia(const QString &texto, QWidget *parent);
// The title row of a page pushed over another: a back arrow that closes `page`, then the title; further actions
// go at the end of the row.
QHBoxLayout *barraTitulo(QWidget *page, QWidget *parent, const QString &titulo);
// A tool button with the symbol `icono` and a tooltip (the actions of a title row).
class QToolButton *accion(const QString &icono, const QString &tooltip, QWidget *parent);

} // namespace PagosUi
