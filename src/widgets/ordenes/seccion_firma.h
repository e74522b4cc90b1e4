#pragma once

#include "widgets/seccion_orden.h"

// Whether the courier must obtain the customer's signature; shown only to companies that enable signatures.
class SeccionFirma : public SeccionOrden {
    Q_OBJECT
public:
    explicit SeccionFirma(OrdenFormEstado *estado, QWidget *parent = nullptr);
    void refrescar() override;
    FilaInterruptor *fila() const { return m_fila; }

private:
    FilaInterruptor *m_fila;
};
