#pragma once

#include "widgets/ordenes/selector_cliente.h"
#include "widgets/seccion_orden.h"

// The sender or recipient section of an order form: a customer picker over the form's list and choice.
class SeccionCliente : public SeccionOrden {
    Q_OBJECT
public:
    enum class Parte { Emisor, Destinatario };

    SeccionCliente(OrdenFormEstado *estado, Parte parte, VarianteSelectorCliente variante, QWidget *parent = nullptr);
    void refrescar() override;
    SelectorCliente *selector() const { return m_selector; }
    // Shows the whole list again, whatever the search field holds (after a quick-create).
    void mostrarTodas();
    // Places a page's own part of the section under the picker, inside the card.
    void anadirDebajo(QWidget *parte);

Q_SIGNALS:
    void agregarSolicitado();

private:
    const QList<QJsonObject> &filas() const;
    Parte m_parte;
    SelectorCliente *m_selector;
    QList<QJsonObject> m_mostradas; // the list last handed to the picker
};
