#pragma once

#include "widgets/seccion_orden.h"

class QComboBox;
class QPushButton;
class QVBoxLayout;

// Extra items charged with the order, each by the pound or at a fixed price. A card per item; the cards are
// built again when items are added, removed or change kind, and otherwise keep the fields being typed in.
class SeccionItemsAdicionales : public SeccionOrden {
    Q_OBJECT
public:
    explicit SeccionItemsAdicionales(OrdenFormEstado *estado, QWidget *parent = nullptr);
    void refrescar() override;

    // The controls of the card of item `index` (for the page's tests and its screenshots).
    struct Tarjeta {
        QWidget *tarjeta = nullptr;
        QLineEdit *nombre = nullptr;
        QPushButton *eliminar = nullptr;
        QComboBox *tipo = nullptr;
        QLineEdit *precioPorLibra = nullptr; // "LB"
        QLineEdit *peso = nullptr;           // "LB"
        QLineEdit *precioFijo = nullptr;     // any other kind
    };
    const QList<Tarjeta> &tarjetas() const { return m_tarjetas; }
    QPushButton *agregar() const { return m_agregar; }

    // What a card shows for a stored amount: its shortest decimal form with a fractional part, empty when not
    // above 0.
    static QString textoImporte(double valor);

private:
    void construir();
    Tarjeta nuevaTarjeta(int index);

    QVBoxLayout *m_lista;
    QPushButton *m_agregar;
    QList<Tarjeta> m_tarjetas;
    QStringList m_tipos; // the kinds the cards were built for
};
