#pragma once

#include "widgets/seccion_orden.h"

class QLabel;
class QPlainTextEdit;
class QRadioButton;

// The payment section: the order's total shipping price with its currency, and whether the courier collects
// money at delivery, how much and with what notes.
class SeccionPago : public SeccionOrden {
    Q_OBJECT
public:
    enum class Variante {
        // The create page: the price box follows the pricing mode (automatic: green, read only, currency fixed;
        // manual: orange, required). The amount to collect follows the price's currency until its own is chosen.
        Crear,
        // The edit page: the price box is always the manual one; the price and the amount to collect each keep
        // their currency; turning the switch on copies the price into an empty amount collected in its currency.
        Editar,
    };

    SeccionPago(OrdenFormEstado *estado, Variante variante, QWidget *parent = nullptr);
    void refrescar() override;

    QLineEdit *precio() const { return m_precio; }
    QRadioButton *cup() const { return m_cup; }
    QRadioButton *usd() const { return m_usd; }
    FilaInterruptor *fila() const { return m_fila; }
    QLineEdit *monto() const { return m_monto; }
    QPlainTextEdit *notasPago() const { return m_notasPago; }
    // The currency of the amount to collect and of the remittance, shown while payment is required.
    QRadioButton *cupCobro() const { return m_cupCobro; }
    QRadioButton *usdCobro() const { return m_usdCobro; }
    QLabel *insignia() const { return m_insignia; }
    QLabel *explicacion() const { return m_explicacion; }
    QLabel *etiquetaPrecio() const { return m_etiquetaPrecio; }
    // What the sender pays per currency as the form stands (the price, the remittance and its fee).
    QLabel *resumen() const { return m_resumen; }
    // The edit page's line under "Monto a Cobrar (opcional)": what an empty amount saves.
    QLabel *notaMonto() const { return m_notaMonto; }

private:
    void fijarMonedaPrecio(const QString &moneda);
    void fijarMonedaCobro(const QString &moneda);
    bool automatico() const;

    Variante m_variante;
    RoundedCard *m_caja;
    QLabel *m_insignia;
    QLabel *m_explicacion;
    QRadioButton *m_cup;
    QRadioButton *m_usd;
    QLabel *m_etiquetaPrecio;
    QLineEdit *m_precio;
    QAction *m_iconoPrecio;
    FilaInterruptor *m_fila;
    QWidget *m_cobro;
    QRadioButton *m_cupCobro = nullptr;
    QRadioButton *m_usdCobro = nullptr;
    QLineEdit *m_monto;
    QAction *m_iconoMonto = nullptr;
    QPlainTextEdit *m_notasPago;
    QLabel *m_resumen = nullptr;
    QLabel *m_notaMonto = nullptr;
};
