/*
 * Declares the order form section that shows and edits the urgency flag, with a wording and
 * emphasis chosen by its variant.
 */
#pragma once

#include "widgets/seccion_orden.h"

// The urgency flag: goods that need temperature control.
class SeccionUrgencia : public SeccionOrden {
    Q_OBJECT
public:
    enum class Variante { Crear, Editar };
    SeccionUrgencia(OrdenFormEstado *estado, Variante variante, QWidget *parent = nullptr);
    void refrescar() override;
    FilaInterruptor *fila() const { return m_fila; }

private:
    Variante m_variante;
    FilaInterruptor *m_fila;
};
