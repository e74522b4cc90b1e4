/*
 * Edits the order's free notes in a plain text field. Typing stores the text in the form state
 * without a notice, and refrescar() writes the state back only when the two differ.
 */
#include "widgets/ordenes/seccion_notas.h"

#include "widgets/orden_form_estado.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

SeccionNotas::SeccionNotas(OrdenFormEstado *estado, Variante variante, QWidget *parent)
    : SeccionOrden(estado, QStringLiteral("Notas"), QStringLiteral("note"), parent) {
    setObjectName(QStringLiteral("seccionNotas"));
    m_campo = new QPlainTextEdit(this);
    m_campo->setObjectName(QStringLiteral("campoNotas"));
    m_campo->setPlaceholderText(variante == Variante::Crear
                                    ? QStringLiteral("Ej: Dejar en la puerta, llamar antes de entregar...")
                                    : QStringLiteral("Ej: Dejar en la puerta, llamar antes de llegar..."));
    // Three text lines plus 18 pixels for the frame and margins: a line spacing of 16 gives 66.
    m_campo->setFixedHeight(QFontMetrics(m_campo->font()).lineSpacing() * 3 + 18);
    m_campo->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #B0BEC5; border-radius: 8px; }"));
    contenido()->addWidget(m_campo);
    connect(m_campo, &QPlainTextEdit::textChanged, this, [this] { this->estado()->notas = m_campo->toPlainText(); });
    refrescar();
}

void SeccionNotas::refrescar() {
    // Setting the text would move the cursor and drop the undo history, so equal text is left
    // alone.
    if (m_campo->toPlainText() != estado()->notas) {
        // Keeps the textChanged handler from running for a text that came from the state.
        const QSignalBlocker bloqueo(m_campo);
        m_campo->setPlainText(estado()->notas);
    }
}
