/*
 * Gives the order's notes a section with one text field, where the variant only chooses the
 * placeholder's wording.
 */
#pragma once

#include "widgets/seccion_orden.h"

class QPlainTextEdit;

// Free delivery notes: a three-line text.
class SeccionNotas : public SeccionOrden {
    Q_OBJECT
public:
    enum class Variante { Crear, Editar };
    SeccionNotas(OrdenFormEstado *estado, Variante variante, QWidget *parent = nullptr);
    void refrescar() override;
    QPlainTextEdit *campo() const { return m_campo; }

private:
    QPlainTextEdit *m_campo;
};
