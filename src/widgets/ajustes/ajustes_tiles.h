#pragma once

#include "platform/ui/cards.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QVBoxLayout;

// The pieces the settings pages are built from: a section card with its symbol and title, and the tiles inside
// it. Every tile shows a title with a smaller line under it and reports each change of its value at once.
namespace AjustesUi {

inline const QColor kVerde(0x43, 0xA0, 0x47);
inline const QColor kRojo(0xE5, 0x39, 0x35);
inline const QColor kNaranja(0xFB, 0x8C, 0x00);
inline const QColor kAzul(0x19, 0x76, 0xD2);
inline const QColor kGrisTexto(0x75, 0x75, 0x75);
inline const QColor kVerdeWhatsApp(0x25, 0xD3, 0x66);

// A bold label of `pointSize`.
QLabel *titulo(const QString &texto, int pointSize, QWidget *parent);
// A grey wrapped line.
QLabel *nota(const QString &texto, QWidget *parent);
// A thin grey line across.
QWidget *divisor(QWidget *parent);
// A symbol of `size` in `color`.
QLabel *simbolo(const QString &icono, const QColor &color, int size, QWidget *parent);
// The style sheet of a filled button of `fondo` with white bold text.
QString estiloBoton(const QColor &fondo);
// The style sheet of an outlined button in `color`.
QString estiloBotonContorno(const QColor &color);
// The style sheet of the settings pages' text fields.
QString estiloCampo();

// Gives `pagina` the settings pages' grey background.
void fondoPagina(QWidget *pagina);
// The frame of a settings page that loads first: the grey background and, filling the page, a stack whose first
// view is the loading spinner (named `nombreEspera`); the page adds its body after it.
QStackedWidget *marcoConEspera(QWidget *pagina, const QString &nombreEspera);
// A scrolling body on the page background holding `contenido`, at most `ancho` wide, centred.
QScrollArea *cuerpoDesplazable(QWidget *contenido, int ancho, QWidget *parent);

} // namespace AjustesUi

// A framed white card: a symbol and a bold title in its first row, then its tiles.
class SeccionAjustes : public RoundedCard {
    Q_OBJECT
public:
    SeccionAjustes(const QString &objectName, const QString &icono, const QString &titulo, QWidget *parent);
    QVBoxLayout *contenido() const { return m_contenido; }
    void agregar(QWidget *tile);

private:
    QVBoxLayout *m_contenido;
};

// An amount field: a single line for decimal numbers with the hint "0.00", a symbol inside it (the dollar sign
// of an amount in dollars, shown once) and a line for its error. The text reads as a number with a point for
// decimals; an empty field is 0.
class TileImporte : public QWidget {
    Q_OBJECT
public:
    TileImporte(const QString &objectName, const QString &titulo, const QString &descripcion, const QString &icono,
                QWidget *parent);

    QLineEdit *campo() const { return m_campo; }
    QLabel *errorLabel() const { return m_error; }
    QString titulo() const { return m_titulo; }

    // The amount the text reads as: 0 for an empty text and for a text that is not a number.
    double valor() const;
    // Empty when the text is a number that is not negative (or empty); otherwise why it is not.
    QString problema() const;
    // Shows or clears the error line for the current text.
    void mostrarProblema();
    // A stored amount as the field shows it: its shortest decimal form when above 0, empty otherwise.
    void cargar(double valor);

    static inline const QString kNoNumero = QStringLiteral("Introduce un número válido, con punto decimal (ej: 7.5)");
    static inline const QString kNegativo = QStringLiteral("El importe no puede ser negativo");

Q_SIGNALS:
    void editado();

private:
    QString m_titulo;
    QLineEdit *m_campo;
    QLabel *m_error;
};

// A single-line text tile: web addresses (link symbol, a sample address as hint) or free text (its own symbol).
class TileTexto : public QWidget {
    Q_OBJECT
public:
    TileTexto(const QString &objectName, const QString &titulo, const QString &descripcion, const QString &icono,
              const QString &hint, QWidget *parent);
    QLineEdit *campo() const { return m_campo; }

Q_SIGNALS:
    void editado(const QString &texto);

private:
    QLineEdit *m_campo;
};

// A text area of up to four lines.
class TileTextoArea : public QWidget {
    Q_OBJECT
public:
    TileTextoArea(const QString &objectName, const QString &titulo, const QString &descripcion, const QString &hint,
                  QWidget *parent);
    QPlainTextEdit *campo() const { return m_campo; }

Q_SIGNALS:
    void editado(const QString &texto);

private:
    QPlainTextEdit *m_campo;
};

// A continuous slider from 10 to `maximo` with a badge showing the current value's label.
class TileDeslizador : public QWidget {
    Q_OBJECT
public:
    TileDeslizador(const QString &objectName, const QString &titulo, const QString &descripcion, double maximo,
                   std::function<QString(double)> etiqueta, QWidget *parent);

    QSlider *slider() const { return m_slider; }
    QLabel *insignia() const { return m_insignia; }
    double valor() const;
    // Sets the slider without reporting it.
    void fijar(double valor);

    // Slider steps per unit: fine enough to pass for continuous.
    static constexpr int kPasosPorUnidad = 100;

Q_SIGNALS:
    void movido(double valor);

private:
    QSlider *m_slider;
    QLabel *m_insignia;
    std::function<QString(double)> m_etiqueta;
};
