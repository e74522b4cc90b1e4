/*
 * Ties a customer picker to the sender or the recipient half of the order form state, with m_parte
 * deciding which list and which selection are read and written. A choice made in the picker is
 * stored in the state and then announced with notificar(). refrescar() goes the other way and
 * passes the selection each time, but the list only when it has changed.
 */
#include "widgets/ordenes/seccion_cliente.h"

#include "widgets/orden_form_estado.h"

#include <QVBoxLayout>

SeccionCliente::SeccionCliente(OrdenFormEstado *estado, Parte parte, VarianteSelectorCliente variante, QWidget *parent)
    : SeccionOrden(estado, variante.titulo, variante.icono, parent)
    , m_parte(parte) {
    setObjectName(parte == Parte::Emisor ? QStringLiteral("seccionEmisor") : QStringLiteral("seccionDestinatario"));
    // The variant may be moved from only here, because the base class has already read its title
    // and icon.
    m_selector = new SelectorCliente(std::move(variante), this);
    contenido()->addWidget(m_selector);
    connect(m_selector, &SelectorCliente::seleccionCambiada, this, [this](const std::optional<QJsonObject> &fila) {
        if (m_parte == Parte::Emisor)
            this->estado()->emisorSeleccionado = fila;
        else
            this->estado()->destinatarioSeleccionado = fila;
        this->estado()->notificar();
    });
    connect(m_selector, &SelectorCliente::agregarSolicitado, this, &SeccionCliente::agregarSolicitado);
    refrescar();
}

const QList<QJsonObject> &SeccionCliente::filas() const {
    return m_parte == Parte::Emisor ? estado()->emisores : estado()->destinatarios;
}

void SeccionCliente::refrescar() {
    if (filas() != m_mostradas) {
        m_mostradas = filas();
        m_selector->setFilas(m_mostradas);
    }
    m_selector->setSeleccion(m_parte == Parte::Emisor ? estado()->emisorSeleccionado
                                                      : estado()->destinatarioSeleccionado);
}

// Skips the comparison made in refrescar(), so the picker receives the list even if it is
// unchanged. Recording it in m_mostradas keeps the next refrescar() from handing it over again.
void SeccionCliente::mostrarTodas() {
    m_mostradas = filas();
    m_selector->setFilas(m_mostradas);
}

void SeccionCliente::anadirDebajo(QWidget *parte) {
    contenido()->addWidget(parte);
}
