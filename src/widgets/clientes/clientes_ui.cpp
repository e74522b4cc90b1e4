/*
 * Builds the small widgets and dialogs that the customer pages share, so that their buttons, cards
 * and headings look alike. The builders return widgets that hang under a parent the caller names,
 * and the caller places them in its own layout. Both button kinds take their look from one style
 * sheet helper. The coroutines at the end wait for a dialog to close; they take their texts by
 * value, so the coroutine frame holds its own copies while it is suspended.
 */
#include "widgets/clientes/clientes_ui.h"

#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/spinner.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The disabled shade is derived from `fondo`: lighter(130) makes it 30 percent brighter, so a
// green whose strongest channel is 175 goes to about 227.
QString estiloBotonCliente(const QColor &fondo) {
    return QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; border: none;"
                          " border-radius: 8px; padding: 8px 16px; }"
                          "QPushButton:disabled { background: %2; }")
        .arg(fondo.name(), fondo.lighter(130).name());
}

} // namespace

BotonEspera::BotonEspera(const QString &texto, const QColor &fondo, QWidget *parent)
    : QPushButton(texto, parent)
    , m_texto(texto) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(38);
    // setEsperando() empties the label, and without this floor a layout could shrink the button
    // while it waits. A text 90 pixels wide gives a minimum of 130.
    setMinimumWidth(fontMetrics().horizontalAdvance(texto) + 40);
    setStyleSheet(estiloBotonCliente(fondo));
    m_spinner = new Spinner(this, 18, Qt::white);
    m_spinner->setObjectName(QStringLiteral("esperaBoton"));
    // The layout only keeps the spinner centred; the button still paints its own text.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_spinner->hide();
}

// Disabling the button keeps a second click from starting the work again. The text comes back from
// m_texto, not from the current label, so repeated calls with the same value do no harm.
void BotonEspera::setEsperando(bool esperando) {
    m_esperando = esperando;
    setEnabled(!esperando);
    setText(esperando ? QString() : m_texto);
    m_spinner->setVisible(esperando);
}

namespace ClientesUi {

QPushButton *boton(const QString &texto, const QColor &fondo, const QString &icono, QWidget *parent) {
    auto *b = new QPushButton(texto, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(38);
    b->setStyleSheet(estiloBotonCliente(fondo));
    // An empty `icono` leaves a button with text alone.
    if (!icono.isEmpty())
        b->setIcon(Icons::icon(icono, Qt::white, 18));
    return b;
}

QWidget *dosColumnas(QWidget *izquierda, QWidget *derecha, QWidget *parent) {
    auto *fila = new QWidget(parent);
    auto *layout = new QHBoxLayout(fila);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // Both fields change owner here: they now belong to `fila` and are destroyed with it.
    izquierda->setParent(fila);
    derecha->setParent(fila);
    // Equal stretch splits the width in half, and the top alignment keeps a short field level with
    // the start of a taller one.
    layout->addWidget(izquierda, 1, Qt::AlignTop);
    layout->addWidget(derecha, 1, Qt::AlignTop);
    return fila;
}

QPlainTextEdit *areaTexto(const QString &objectName, int lineas, QWidget *parent) {
    auto *area = new QPlainTextEdit(parent);
    area->setObjectName(objectName);
    // Tab moves on to the next field instead of typing a tab character.
    area->setTabChangesFocus(true);
    // The height follows the font: 3 lines at a spacing of 16 give 16 * 3 + 22 = 70 pixels. Longer
    // text scrolls inside.
    area->setFixedHeight(area->fontMetrics().lineSpacing() * lineas + 22);
    area->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #B0BEC5; border-radius: 8px; padding: 4px;"
                                       " background: white; } QPlainTextEdit:focus { border: 2px solid #1E88E5; }"
                                       " QPlainTextEdit:disabled { background: #EEEEEE; color: #616161; }"));
    return area;
}

TarjetaFormulario tarjetaFormulario(const QString &objectName, const QString &titulo, QWidget *parent) {
    auto *tarjeta = new RoundedCard(Qt::white, 10, parent);
    tarjeta->setObjectName(objectName);
    tarjeta->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *layout = new QVBoxLayout(tarjeta);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    // The qualified name is needed because the parameter `titulo` hides the function. The heading
    // goes in first, so the caller's fields land below it.
    layout->addWidget(ClientesUi::titulo(titulo, tarjeta, 1.2));
    return {tarjeta, layout};
}

QLabel *titulo(const QString &texto, QWidget *parent, qreal escala) {
    auto *label = new QLabel(texto, parent);
    QFont f = label->font();
    // Scales the label's own font: 10 points at 1.5 become 15.
    f.setPointSizeF(f.pointSizeF() * escala);
    f.setBold(true);
    label->setFont(f);
    return label;
}

void mostrarError(QWidget *parent, const QString &texto) {
    Dialogs::information(parent, QStringLiteral("Error"), texto, QStringLiteral("OK"));
}

QCoro::Task<bool> confirmar(QWidget *parent, QString titulo, QString texto, QString aceptar) {
    auto *dialog = new MessageDialog(parent, titulo, texto);
    dialog->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
    dialog->addButton(aceptar, QDialog::Accepted, true, true);
    const int code = co_await Dialogs::openDismissible(dialog);
    // Only the Accepted code counts as yes; whatever else closes the dialog gives false.
    co_return code == QDialog::Accepted;
}

namespace {

// Escape does not close it: only its button does.
class DialogoEnUso : public QDialog {
public:
    using QDialog::QDialog;

protected:
    // QDialog's own handler would reject the dialog on Escape, so it must not see that key. Other
    // keys still reach it, which lets Enter press the default button.
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape) {
            event->ignore();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

} // namespace

QCoro::Task<void> avisarEnUso(QWidget *parent, QString titulo, QString texto, QString nota) {
    auto *dialog = new DialogoEnUso(parent);
    dialog->setObjectName(QStringLiteral("dialogoEnUso"));
    Dialogs::applyCardLook(dialog);
    dialog->setWindowTitle(titulo);
    dialog->setMinimumWidth(420);
    dialog->setMaximumWidth(520);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    auto *cabecera = new QHBoxLayout;
    auto *icono = new QLabel(dialog);
    icono->setPixmap(Icons::crisp(QStringLiteral("warning"), kNaranja, 28, dialog->devicePixelRatioF()));
    cabecera->addWidget(icono);
    auto *tituloLabel = ClientesUi::titulo(titulo, dialog, 1.3);
    tituloLabel->setObjectName(QStringLiteral("dialogTitle"));
    // The heading takes the width left beside the icon.
    cabecera->addWidget(tituloLabel, 1);
    layout->addLayout(cabecera);
    auto *textoLabel = new QLabel(texto, dialog);
    textoLabel->setObjectName(QStringLiteral("dialogMessage"));
    textoLabel->setWordWrap(true);
    layout->addWidget(textoLabel);
    auto *notaLabel = new QLabel(nota, dialog);
    notaLabel->setObjectName(QStringLiteral("notaEnUso"));
    notaLabel->setWordWrap(true);
    notaLabel->setStyleSheet(QStringLiteral("QLabel { background: #FFF3E0; color: #E65100; border: 1px solid #FFCC80;"
                                            " border-radius: 8px; padding: 10px; }"));
    layout->addWidget(notaLabel);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *entendido = new QPushButton(QStringLiteral("Entendido"), dialog);
    entendido->setDefault(true);
    QObject::connect(entendido, &QPushButton::clicked, dialog, &QDialog::accept);
    botones->addWidget(entendido);
    layout->addLayout(botones);
    // The close code is dropped: the dialog only informs, so the caller has no answer to read.
    co_await Dialogs::open(dialog);
}

} // namespace ClientesUi
