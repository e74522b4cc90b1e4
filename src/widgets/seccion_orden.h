#pragma once

#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/page_task.h"

#include <QJsonObject>
#include <memory>
#include <optional>

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

class OrdenFormEstado;
class QHBoxLayout;
class QRadioButton;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class Spinner;

// One section of an order form: a white card with a title (and a symbol) over its controls. It shows the form's
// state every time that state changes (refrescar) and writes the user's changes into it.
class SeccionOrden : public RoundedCard {
    Q_OBJECT
public:
    SeccionOrden(OrdenFormEstado *estado, const QString &titulo, const QString &icono, QWidget *parent = nullptr);

    // Shows the form's state. Called on every change of it.
    virtual void refrescar() = 0;

    QString titulo() const;
    void setTitulo(const QString &titulo);

protected:
    QVBoxLayout *contenido() const { return m_contenido; }
    OrdenFormEstado *estado() const { return m_estado; }

private:
    OrdenFormEstado *m_estado;
    QLabel *m_titulo;
    QVBoxLayout *m_contenido;
};

// A switch with a title and a line under it, as the order forms show their yes/no settings. The box is the
// control (object name given), the texts explain it.
class FilaInterruptor : public QWidget {
    Q_OBJECT
public:
    FilaInterruptor(const QString &objectName, const QString &titulo, const QString &subtitulo,
                    QWidget *parent = nullptr);
    QCheckBox *interruptor() const { return m_caja; }
    QLabel *tituloLabel() const { return m_titulo; }
    void setSubtitulo(const QString &subtitulo);
    // Sets the box without emitting toggled.
    void fijar(bool valor);

Q_SIGNALS:
    void cambiado(bool valor);

private:
    QCheckBox *m_caja;
    QLabel *m_titulo;
    QLabel *m_subtitulo;
};

namespace FormularioOrden {

// A text field with the forms' look; `hint` is the grey text of an empty field, `icono` a leading symbol.
QLineEdit *campo(QWidget *parent, const QString &objectName, const QString &hint = {}, const QString &icono = {});
// The currency's sign inside an amount field, the only one it shows: a dollar sign, or a coin for pesos.
QIcon iconoMoneda(const QString &moneda);
// A field with a caption above it.
QWidget *conEtiqueta(const QString &etiqueta, QWidget *campo, QWidget *parent);
// Sets a field's text only when it differs, so a field being typed in keeps its caret.
void fijarTexto(QLineEdit *campo, const QString &texto);
// The amount fields' input rule: the text is cut to its longest start made of digits, an optional point and at
// most two decimals ("12.345" → "12.34", "abc" → "").
QString recortarImporte(const QString &texto);
void limitarAImporte(QLineEdit *campo);
// A caption in the forms' style.
QLabel *etiqueta(const QString &texto, QWidget *parent, bool negrita = false);
// Keeps a line's room for a caption that shows what is being typed, while it has nothing to say: shown and gone as
// a field is typed over, it moved what lies below it, the save button too, under a pointer aimed at it.
void conservarLinea(QLabel *etiqueta);
// A choice between pesos and dollars: two exclusive radio buttons named `nombre` + "CUP" and + "USD", each holding
// its currency in the property `kPropiedadMoneda`, side by side in `fila` (a stretch after them).
inline constexpr const char *kPropiedadMoneda = "moneda";
struct EleccionMoneda {
    QRadioButton *cup;
    QRadioButton *usd;
    QHBoxLayout *fila;
};
EleccionMoneda eleccionMoneda(const QString &nombre, const QString &textoCup, const QString &textoUsd, QWidget *parent);

// A quick-create dialog's frame: `dialog` gets `layout` with the heading `titulo` in it; the fields go below.
QVBoxLayout *marcoDialogoCrear(QDialog *dialog, const QString &titulo);
// The quick-create dialog's "Cancelar" (closes it) and "Crear" (named `objectName`, returned) at the bottom right.
QPushButton *botonesDialogoCrear(QDialog *dialog, QVBoxLayout *layout, const QString &objectName);

// An order page's title row: a back arrow (`volverAtras`, returned) and the bold title (`tituloPagina`), its font
// `escala` times the default, added to `fila`.
QToolButton *cabeceraPagina(QHBoxLayout *fila, const QString &titulo, QWidget *parent, qreal escala = 1.5);

// The scrolling column of an order form: `secciones` is the sections' layout inside `form`.
struct Desplazable {
    QScrollArea *scroll;
    QWidget *form;
    QVBoxLayout *secciones;
};
Desplazable desplazable(const QString &objectName);

// A body whose progress indicator (`espera`, named `esperaNombre`) covers `contenido` in its place while the
// page is busy. The content stays shown underneath: a form hidden while its lists arrive would keep stale
// section heights when it comes back.
struct CuerpoConEspera {
    QWidget *cuerpo;
    QWidget *espera;
    Spinner *spinner;
};
CuerpoConEspera cuerpoConEspera(QWidget *contenido, const QString &esperaNombre, QWidget *parent);

} // namespace FormularioOrden
