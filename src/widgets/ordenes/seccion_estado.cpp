/*
 * Offers the order's state in a combo box whose entries depend on the kind of order and on the
 * branch pickup switch. A user's choice is written to the form state and announced, while
 * refrescar() first corrects the stored state to one that is offered and then selects it. Both the
 * entries and the correction come from estadosOfrecidos(), so they cannot disagree.
 */
#include "widgets/ordenes/seccion_estado.h"

#include "models/orden_valores.h"
#include "platform/log.h"
#include "widgets/orden_form_estado.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

SeccionEstado::SeccionEstado(OrdenFormEstado *estado, bool recogida, QWidget *parent)
    : SeccionOrden(estado, recogida ? QStringLiteral("Estado de la Recogida") : QStringLiteral("Estado de la Orden"),
                   QStringLiteral("list_alt"), parent)
    , m_recogida(recogida) {
    setObjectName(QStringLiteral("seccionEstado"));
    m_lista = new QComboBox(this);
    m_lista->setObjectName(QStringLiteral("estadoLista"));
    m_lista->setMinimumHeight(38);
    contenido()->addWidget(m_lista);
    // QComboBox::activated reports user choices only, so selecting an entry from refrescar() does
    // not come back here. The visible text is itself the stored state.
    connect(m_lista, &QComboBox::activated, this, [this](int index) {
        this->estado()->estado = m_lista->itemText(index);
        this->estado()->notificar();
    });
    refrescar();
}

// The order matters, since normalizar() falls back on the first entry: PorEnviar for ordinary
// orders. The branch switch has no effect on pickup orders.
QStringList SeccionEstado::estadosOfrecidos(bool recogida, bool recogerEnSucursal) {
    if (recogida)
        return EstadoOrden::recogidas();
    QStringList estados{EstadoOrden::PorEnviar, EstadoOrden::EnTransito, EstadoOrden::EnReparto};
    if (recogerEnSucursal)
        estados << EstadoOrden::ListoParaRecoger;
    estados << EstadoOrden::Entregado << EstadoOrden::Cancelada << EstadoOrden::Atrasado;
    return estados;
}

QString SeccionEstado::normalizar(const QString &estado, bool recogida, bool recogerEnSucursal) {
    const QStringList ofrecidos = estadosOfrecidos(recogida, recogerEnSucursal);
    if (ofrecidos.contains(estado))
        return estado;
    // A pickup order takes the first pickup state instead: "EN REPARTO" is no state of its kind.
    if (estado == EstadoOrden::ListoParaRecoger && !recogerEnSucursal && !recogida) {
        Log::warning(lcUi(),
                     QStringLiteral("\"LISTO PARA RECOGER\" sin recogida en sucursal: se muestra \"EN REPARTO\""));
        return EstadoOrden::EnReparto;
    }
    return ofrecidos.first();
}

void SeccionEstado::refrescar() {
    OrdenFormEstado &e = *estado();
    // Normalised in place, without a change notice of its own.
    e.estado = normalizar(e.estado, m_recogida, e.recogerEnSucursal);
    const QStringList ofrecidos = estadosOfrecidos(m_recogida, e.recogerEnSucursal);
    // Clearing, filling and selecting all move the current index; the blocker keeps those signals
    // inside the combo.
    const QSignalBlocker bloqueo(m_lista);
    if (ofrecidos != m_mostrados) {
        m_mostrados = ofrecidos;
        m_lista->clear();
        m_lista->addItems(ofrecidos);
    }
    // The lookup finds an entry because the state was normalised against this same list.
    m_lista->setCurrentIndex(m_lista->findText(e.estado));
}
