/*
 * Builds the new-ticket form and hands over what was typed. A press on "Crear Ticket" checks the
 * title first; only a title that is not blank reaches submit(), which comes from the Collects
 * base, and collected() supplies the form's values as a DatosTicket. The dialog itself creates no
 * ticket, and cancelling goes through reject() without the check.
 */
#include "widgets/soporte/dialogo_crear_ticket.h"

#include "platform/ui/dialogs.h"
#include "services/soporte/tickets_soporte_service.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *rotulo(const QString &t, QWidget *parent) {
    auto *l = new QLabel(t, parent);
    l->setStyleSheet(QStringLiteral("color: #374151; font-weight: bold;"));
    return l;
}

} // namespace

DialogoCrearTicket::DialogoCrearTicket(QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dialogoCrearTicket"));
    setWindowTitle(QStringLiteral("Crear Nuevo Ticket"));
    setFixedWidth(500);
    Dialogs::applyCardLook(this);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(24, 20, 24, 20);
    v->setSpacing(8);
    auto *titulo = new QLabel(QStringLiteral("Crear Nuevo Ticket"), this);
    titulo->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: bold; color: #111827;"));
    v->addWidget(titulo);
    v->addSpacing(6);

    v->addWidget(rotulo(QStringLiteral("Título del problema *"), this));
    m_titulo = new QLineEdit(this);
    m_titulo->setObjectName(QStringLiteral("titulo"));
    v->addWidget(m_titulo);

    v->addWidget(rotulo(QStringLiteral("Tipo de problema *"), this));
    m_tipo = new QComboBox(this);
    m_tipo->setObjectName(QStringLiteral("tipoProblema"));
    m_tipo->addItems(TicketsSoporte::tiposProblema());
    v->addWidget(m_tipo);

    v->addWidget(rotulo(QStringLiteral("Prioridad"), this));
    m_prioridad = new QComboBox(this);
    m_prioridad->setObjectName(QStringLiteral("prioridad"));
    // The label is what the user sees and the value travels as the item's data, so labels can be
    // reworded without changing what is stored.
    for (const auto &[valor, etiqueta] : TicketsSoporte::prioridades())
        m_prioridad->addItem(etiqueta, valor);
    // Selected by value, so the default holds if the order of the list changes. It has to follow
    // the filling: findData returns -1 for a value not in the list, and that leaves nothing
    // selected.
    m_prioridad->setCurrentIndex(m_prioridad->findData(QStringLiteral("media")));
    v->addWidget(m_prioridad);

    v->addWidget(rotulo(QStringLiteral("Descripción del problema"), this));
    m_descripcion = new QPlainTextEdit(this);
    m_descripcion->setObjectName(QStringLiteral("descripcion"));
    // Room for about four lines: with a line spacing of 17 px, 4 x 17 + 16 = 84 px.
    m_descripcion->setFixedHeight(m_descripcion->fontMetrics().lineSpacing() * 4 + 16);
    v->addWidget(m_descripcion);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    botones->addWidget(cancelar);
    m_crear = new QPushButton(QStringLiteral("Crear Ticket"), this);
    m_crear->setObjectName(QStringLiteral("crearTicket"));
    m_crear->setStyleSheet(QStringLiteral("QPushButton { background: #10B981; color: white; border: none;"
                                          " border-radius: 6px; padding: 8px 16px; font-weight: bold; }"
                                          " QPushButton:disabled { background: #A7F3D0; }"));
    Dialogs::setPrimary(m_crear);
    connect(m_crear, &QPushButton::clicked, this, [this] {
        // Trimmed for the check only: "   " is refused and the dialog stays open with the cursor
        // in the title, while " Error " passes and is handed over with its spaces.
        if (m_titulo->text().trimmed().isEmpty()) {
            Dialogs::showCheck(this, QStringLiteral("El título es obligatorio"));
            m_titulo->setFocus();
            return;
        }
        submit();
    });
    botones->addWidget(m_crear);
    v->addSpacing(8);
    v->addWidget(Dialogs::checkLabel(this));
    v->addLayout(botones);
}

// The kind is handed over as its visible text, the priority as its item data, so rewording a kind
// changes the submitted value. Fields are given in the order DatosTicket declares them.
DatosTicket DialogoCrearTicket::collected() const {
    return {m_titulo->text(), m_tipo->currentText(), m_prioridad->currentData().toString(),
            m_descripcion->toPlainText()};
}
