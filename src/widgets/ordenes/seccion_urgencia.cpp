/*
 * Ties one switch row to the esUrgente flag of the shared form state: a flip by the user writes
 * the flag and notifies, while refrescar carries the flag back to the row.
 */
#include "widgets/ordenes/seccion_urgencia.h"

#include "widgets/orden_form_estado.h"

#include <QLabel>
#include <QVBoxLayout>

SeccionUrgencia::SeccionUrgencia(OrdenFormEstado *estado, Variante variante, QWidget *parent)
    : SeccionOrden(estado, QStringLiteral("Orden de Urgencia"), QStringLiteral("thermometer"), parent)
    , m_variante(variante) {
    setObjectName(QStringLiteral("seccionUrgencia"));
    if (variante == Variante::Crear)
        m_fila = new FilaInterruptor(
            QStringLiteral("interruptorUrgente"),
            QStringLiteral("Marcar como orden urgente (productos que requieren control de temperatura)"), {}, this);
    else
        m_fila = new FilaInterruptor(QStringLiteral("interruptorUrgente"),
                                     QStringLiteral("Productos que requieren control de temperatura"), {}, this);
    contenido()->addWidget(m_fila);
    connect(m_fila, &FilaInterruptor::cambiado, this, [this](bool valor) {
        // The constructor parameter hides the accessor of the same name, hence this->. The flag is
        // written before notificar so that listeners read the new value.
        this->estado()->esUrgente = valor;
        this->estado()->notificar();
    });
    refrescar();
}

void SeccionUrgencia::refrescar() {
    const bool urgente = estado()->esUrgente;
    m_fila->fijar(urgente);
    // Bold red marks an urgent order when creating; in the Editar variant the title keeps its
    // plain look.
    if (m_variante == Variante::Crear) {
        QFont f = m_fila->tituloLabel()->font();
        f.setBold(urgente);
        m_fila->tituloLabel()->setFont(f);
        m_fila->tituloLabel()->setStyleSheet(urgente ? QStringLiteral("color: #D32F2F;") : QString());
    }
}
