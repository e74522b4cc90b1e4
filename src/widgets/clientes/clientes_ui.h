#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

#include <qcoro/qcorotask.h>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class RoundedCard;
class QWidget;
class Spinner;

// A filled button that, while its work runs, is disabled and shows a small white progress circle instead of its
// text.
class BotonEspera : public QPushButton {
    Q_OBJECT
public:
    BotonEspera(const QString &texto, const QColor &fondo, QWidget *parent = nullptr);
    void setEsperando(bool esperando);
    bool esperando() const { return m_esperando; }

private:
    QString m_texto;
    Spinner *m_spinner;
    bool m_esperando = false;
};

// The pieces the customers pages draw alike.
namespace ClientesUi {

inline const QColor kNaranja(0xFF, 0x98, 0x00);
inline const QColor kVerde(0x4C, 0xAF, 0x50);
inline const QColor kRojo(0xE5, 0x39, 0x35);

// A filled button of `fondo` with white bold text and, when given, a white symbol before it.
QPushButton *boton(const QString &texto, const QColor &fondo, const QString &icono, QWidget *parent);
// Two fields side by side, sharing the width.
QWidget *dosColumnas(QWidget *izquierda, QWidget *derecha, QWidget *parent);
// A text area of `lineas` lines in the forms' look.
QPlainTextEdit *areaTexto(const QString &objectName, int lineas, QWidget *parent);
// A white framed card named `objectName` with a bold heading; its fields go into `layout`.
struct TarjetaFormulario {
    RoundedCard *tarjeta;
    QVBoxLayout *layout;
};
TarjetaFormulario tarjetaFormulario(const QString &objectName, const QString &titulo, QWidget *parent);
// A bold heading of `escala` times the default size.
QLabel *titulo(const QString &texto, QWidget *parent, qreal escala = 1.5);

// The error dialog of the customers pages: "Error", the text, "OK". Not awaited by its callers.
void mostrarError(QWidget *parent, const QString &texto);
// A question with "Cancelar" and a red `aceptar`; a tap outside it, or Escape, answers no.
QCoro::Task<bool> confirmar(QWidget *parent, QString titulo, QString texto, QString aceptar);
// The dialog of a row that orders still name: a warning mark, `titulo`, `texto` and an orange `nota`; only the
// button closes it ("Entendido").
QCoro::Task<void> avisarEnUso(QWidget *parent, QString titulo, QString texto, QString nota);

} // namespace ClientesUi
