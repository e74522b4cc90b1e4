/*
 * Lets the user mark an order as needing a signature, writing the switch's value to the form state
 * and announcing it. refrescar() sets the switch from the state and shows the section only where
 * digital signatures are enabled.
 */
#include "widgets/ordenes/seccion_firma.h"

#include "widgets/orden_form_estado.h"

#include <QVBoxLayout>

SeccionFirma::SeccionFirma(OrdenFormEstado *estado, QWidget *parent)
    : SeccionOrden(estado, QStringLiteral("Firma Digital"), QStringLiteral("draw"), parent) {
    setObjectName(QStringLiteral("seccionFirma"));
    m_fila = new FilaInterruptor(QStringLiteral("interruptorFirma"), QStringLiteral("Esta orden necesita ser firmada"),
                                 QStringLiteral("El repartidor deberá obtener la firma del cliente antes de entregar "
                                                "esta orden"),
                                 this);
    contenido()->addWidget(m_fila);
    connect(m_fila, &FilaInterruptor::cambiado, this, [this](bool valor) {
        this->estado()->requiereFirma = valor;
        this->estado()->notificar();
    });
    refrescar();
}

void SeccionFirma::refrescar() {
    m_fila->fijar(estado()->requiereFirma);
    // Hiding the section does not reset requiereFirma, so a value already stored as true stays
    // true.
    setVisible(estado()->firmaDigitalHabilitada);
}
