#pragma once

#include "widgets/seccion_orden.h"

class QAction;
class QLabel;

// The remittance: whether the parcel carries money for the recipient, and how much.
class SeccionRemesa : public SeccionOrden {
    Q_OBJECT
public:
    enum class Variante {
        Crear,  // "Incluir remesa"; the amount takes digits with at most two decimals
        Editar, // "Incluir Remesa"; the amount takes any text, the save checks it
    };
    SeccionRemesa(OrdenFormEstado *estado, Variante variante, QWidget *parent = nullptr);
    void refrescar() override;

    FilaInterruptor *fila() const { return m_fila; }
    QLineEdit *cantidad() const { return m_cantidad; }
    // The currency whose sign the amount field shows.
    const QString &monedaMostrada() const { return m_monedaIcono; }
    // The line under the amount (the create page's save writes its refusal there); empty hides it.
    void setError(const QString &error);
    QString error() const;

private:
    FilaInterruptor *m_fila;
    QWidget *m_campo;
    QLineEdit *m_cantidad;
    QAction *m_icono;
    QString m_monedaIcono;
    QLabel *m_error;
};
