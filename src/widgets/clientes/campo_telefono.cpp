/*
 * Builds a phone field and keeps its text, counter and frame in step. A user's edit passes through
 * sanear before editado goes out, so listeners get the cleaned digits, while setText goes round
 * that step and refreshes only the counter. The frame colour depends on the last verdict, the text
 * and the focus, and pintarMarco works it out afresh on each call.
 */
#include "widgets/clientes/campo_telefono.h"

#include "data/reglas_telefono.h"
#include "platform/ui/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Reports gaining and losing focus through a callback, which lets the owner repaint the frame
// without an event filter. The base handler runs first, so the line edit has dealt with the event
// before the callback is called.
class EditFoco : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> alCambiarFoco;

protected:
    void focusInEvent(QFocusEvent *e) override {
        QLineEdit::focusInEvent(e);
        if (alCambiarFoco)
            alCambiarFoco();
    }
    void focusOutEvent(QFocusEvent *e) override {
        QLineEdit::focusOutEvent(e);
        if (alCambiarFoco)
            alCambiarFoco();
    }
};

// The line starts hidden; the setters show it once there is something to say, so an unused line
// takes no room in the layout.
QLabel *lineaAviso(const QString &objectName, const QString &color, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(color));
    l->hide();
    return l;
}

} // namespace

CampoTelefono::CampoTelefono(const QString &objectName, const QString &etiqueta, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *caption = new QLabel(etiqueta, this);
    caption->setStyleSheet(QStringLiteral("color: #616161;"));
    layout->addWidget(caption);

    auto *fila = new QHBoxLayout;
    fila->setSpacing(0);
    m_codigo = new QLabel(this);
    m_codigo->setObjectName(QStringLiteral("codigoTelefono"));
    m_codigo->setMinimumHeight(38);
    m_codigo->setStyleSheet(
        QStringLiteral("QLabel { background: #EEEEEE; border: 1px solid #BDBDBD; border-right: none;"
                       " border-top-left-radius: 6px; border-bottom-left-radius: 6px;"
                       " padding: 0 10px; color: #424242; font-weight: bold; }"));
    fila->addWidget(m_codigo);
    auto *edit = new EditFoco(this);
    edit->alCambiarFoco = [this] { pintarMarco(); };
    m_edit = edit;
    m_edit->setObjectName(objectName);
    m_edit->setMinimumHeight(38);
    m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
    m_edit->addAction(Icons::icon(QStringLiteral("phone"), QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    fila->addWidget(m_edit, 1);
    layout->addLayout(fila);

    auto *pie = new QHBoxLayout;
    m_ayuda = lineaAviso(QStringLiteral("ayudaTelefono"), QStringLiteral("#757575"), this);
    m_ayuda->setMaximumHeight(m_ayuda->fontMetrics().lineSpacing() * 2 + 2);
    pie->addWidget(m_ayuda, 1);
    m_contador = lineaAviso(QStringLiteral("contadorTelefono"), QStringLiteral("#757575"), this);
    m_contador->setWordWrap(false);
    pie->addWidget(m_contador, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addLayout(pie);
    m_error = lineaAviso(QStringLiteral("errorTelefono"), QStringLiteral("#D32F2F"), this);
    layout->addWidget(m_error);
    m_veredicto = lineaAviso(QStringLiteral("veredictoTelefono"), QStringLiteral("#757575"), this);
    layout->addWidget(m_veredicto);

    // textEdited fires for the user's edits but not for setText, so the setText call inside sanear
    // does not come back here. The signal carries the field's text rather than t, which may still
    // hold the characters just removed.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &t) {
        sanear(t);
        Q_EMIT editado(m_edit->text());
    });
    // textChanged also fires for setText, so the counter follows stored texts as well as typed
    // ones.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { actualizarContador(); });
    pintarMarco();
}

QString CampoTelefono::text() const {
    return m_edit->text();
}

void CampoTelefono::setText(const QString &texto) {
    m_edit->setText(texto);
}

void CampoTelefono::setCodigo(const QString &codigo) {
    m_codigo->setText(codigo);
}

QString CampoTelefono::codigo() const {
    return m_codigo->text();
}

// Keeps the digits, then cuts them: with a limit of 8, a pasted "1234-56789" becomes "12345678".
// The field is rewritten only when something changed, as setText moves the cursor to the end and
// drops the undo history.
void CampoTelefono::sanear(const QString &texto) {
    QString digitos = ReglasTelefono::soloDigitos(texto);
    if (m_maximo > 0)
        digitos.truncate(m_maximo);
    if (digitos != texto) {
        // Read before setText moves it, then held within the shorter text: a cursor at 10 ends at
        // 8 when eight digits remain.
        const int cursor = m_edit->cursorPosition();
        m_edit->setText(digitos);
        m_edit->setCursorPosition(qMin(cursor, int(digitos.size())));
    }
}

// A new limit applies from the next user edit; the text already in the field is not cut here.
void CampoTelefono::setMaxDigitos(int maximo, bool contador) {
    m_maximo = maximo;
    m_contador->setVisible(contador && maximo > 0);
    actualizarContador();
}

void CampoTelefono::actualizarContador() {
    m_contador->setText(QStringLiteral("%1/%2").arg(m_edit->text().size()).arg(m_maximo));
}

void CampoTelefono::setAyuda(const QString &ayuda) {
    m_ayuda->setText(ayuda);
    m_ayuda->setVisible(!ayuda.isEmpty());
}

void CampoTelefono::setError(const QString &error) {
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

QString CampoTelefono::error() const {
    return m_error->isVisible() ? m_error->text() : QString();
}

void CampoTelefono::setVeredicto(const QString &texto, bool valido) {
    // From the first verdict on, the frame may change colour; a field that is never given one
    // keeps the grey frame even with focus.
    m_conVeredicto = true;
    m_valido = valido;
    m_veredicto->setText(texto);
    m_veredicto->setVisible(!texto.isEmpty());
    m_veredicto->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;")
                                   .arg(valido ? QStringLiteral("#2E7D32") : QStringLiteral("#757575")));
    pintarMarco();
}

void CampoTelefono::pintarMarco() {
    QString borde = QStringLiteral("#BDBDBD");
    // Green needs a valid verdict and some text, and wins over the orange of focus. An edit alone
    // does not repaint the frame, so the colour follows a new text when setVeredicto is called
    // again.
    if (m_conVeredicto && m_valido && !m_edit->text().isEmpty())
        borde = QStringLiteral("#43A047");
    else if (m_conVeredicto && m_edit->hasFocus())
        borde = QStringLiteral("#FB8C00");
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-top-right-radius: 6px;"
                                         " border-bottom-right-radius: 6px; padding: 0 8px; background: white; }"
                                         "QLineEdit:disabled { background: #EEEEEE; color: #616161; }")
                              .arg(borde));
}
