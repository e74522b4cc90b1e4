#pragma once

#include "widgets/seccion_orden.h"

class QAction;
class QLabel;
class QRadioButton;

// The remittance: whether the parcel carries money for the recipient, how much and in which currency, and the fee
// the company charges on it (kept with the order when it is saved).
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
    // The remittance's currency, chosen by name.
    QRadioButton *cup() const { return m_cup; }
    QRadioButton *usd() const { return m_usd; }
    // What the save charges for the remittance and its fee: inside the price, or beside it in another currency.
    QLabel *nota() const { return m_nota; }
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
    QRadioButton *m_cup;
    QRadioButton *m_usd;
    QLabel *m_nota;
};
