/*
 * Builds the pickup-at-a-branch block of an order form and keeps its widgets in step with the
 * shared OrdenFormEstado. The constructor lays out the widgets and wires them; refrescar then
 * copies state into them and can be run at any time. User input goes the other way: a picked
 * branch is written to the state and notified, while a flip of the switch is merely passed on as a
 * signal. The branch rows are cached in m_mostradas so that a refresh with the same branches
 * leaves the list alone.
 */
#include "widgets/ordenes/seccion_recogida_sucursal.h"

#include "platform/ui/icons.h"
#include "services/service_text.h"
#include "widgets/orden_form_estado.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

SeccionRecogidaSucursal::SeccionRecogidaSucursal(OrdenFormEstado *estado, QWidget *parent)
    : SeccionOrden(estado, QStringLiteral("Recoger en Sucursal"), QStringLiteral("store"), parent) {
    setObjectName(QStringLiteral("seccionRecogidaSucursal"));
    m_fila = new FilaInterruptor(QStringLiteral("interruptorSucursal"),
                                 QStringLiteral("Esta orden será recogida en sucursal"), {}, this);
    contenido()->addWidget(m_fila);
    m_eleccion = new QWidget(this);
    auto *eleccion = new QVBoxLayout(m_eleccion);
    eleccion->setContentsMargins(0, 0, 0, 0);
    auto *linea = new QFrame(m_eleccion);
    linea->setFrameShape(QFrame::HLine);
    linea->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    eleccion->addWidget(linea);
    eleccion->addWidget(FormularioOrden::etiqueta(QStringLiteral("Seleccionar Sucursal"), m_eleccion, true));
    m_lista = new QComboBox(m_eleccion);
    m_lista->setObjectName(QStringLiteral("sucursalLista"));
    m_lista->setMinimumHeight(38);
    m_lista->setPlaceholderText(QStringLiteral("Sucursal *"));
    eleccion->addWidget(FormularioOrden::conEtiqueta(QStringLiteral("Sucursal *"), m_lista, m_eleccion));
    m_sinSucursales = new QLabel(TextoSinSucursales, m_eleccion);
    m_sinSucursales->setObjectName(QStringLiteral("avisoSinSucursales"));
    m_sinSucursales->setWordWrap(true);
    m_sinSucursales->setStyleSheet(QStringLiteral("QLabel { background: #FFF3E0; color: #E65100; border: 1px solid "
                                                  "#FFB74D; border-radius: 8px; padding: 8px; }"));
    eleccion->addWidget(m_sinSucursales);
    contenido()->addWidget(m_eleccion);

    // The flag is not stored here: whoever receives the signal has to set recogerEnSucursal,
    // because refrescar hands the switch the stored value again.
    connect(m_fila, &FilaInterruptor::cambiado, this, &SeccionRecogidaSucursal::interruptorCambiado);
    // activated fires for a choice by the user, not for setCurrentIndex, so filling the list never
    // writes a branch into the state.
    connect(m_lista, &QComboBox::activated, this, [this](int index) {
        this->estado()->sucursalId = m_lista->itemData(index).toString();
        this->estado()->notificar();
    });
    refrescar();
}

// Null or missing names become "Sin nombre", and an empty address adds no dash. For example, name
// Centro, es_principal true and address Calle 8 give "Centro (Principal) - Calle 8".
QString SeccionRecogidaSucursal::textoSucursal(const QJsonObject &s) {
    const QJsonValue nombre = s.value(QLatin1String("nombre"));
    QString texto =
        nombre.isNull() || nombre.isUndefined() ? QStringLiteral("Sin nombre") : ServiceText::ofValue(nombre);
    if (s.value(QLatin1String("es_principal")).toBool())
        texto += QStringLiteral(" (Principal)");
    const QString direccion = ServiceText::ofValue(s.value(QLatin1String("direccion")));
    if (!direccion.isEmpty())
        texto += QStringLiteral(" - ") + direccion;
    return texto;
}

void SeccionRecogidaSucursal::refrescar() {
    const OrdenFormEstado &e = *estado();
    m_fila->fijar(e.recogerEnSucursal);
    m_fila->setSubtitulo(e.recogerEnSucursal
                             ? QStringLiteral("La orden será recogida por el cliente en la sucursal seleccionada")
                             : QStringLiteral("La orden será entregada en la dirección del destinatario"));
    m_eleccion->setVisible(e.recogerEnSucursal);
    const bool hay = !e.sucursales.isEmpty();
    // Hides the widget that conEtiqueta put around the list, so the label goes with it and the
    // notice can take its place.
    m_lista->parentWidget()->setVisible(hay);
    m_sinSucursales->setVisible(!hay);
    const QSignalBlocker bloqueo(m_lista);
    // Compared by content, so a change in one field of one branch rebuilds all the rows, while an
    // equal list keeps them.
    if (m_mostradas != e.sucursales) {
        m_mostradas = e.sucursales;
        m_lista->clear();
        for (int i = 0; i < m_mostradas.size(); ++i) {
            const QJsonObject &s = m_mostradas.at(i);
            m_lista->addItem(Icons::icon(QStringLiteral("store"), QColor(0x60, 0x7D, 0x8B), 16), textoSucursal(s),
                             ServiceText::ofValue(s.value(QLatin1String("id"))));
            if (s.value(QLatin1String("es_principal")).toBool()) {
                QFont f = m_lista->font();
                f.setBold(true);
                m_lista->setItemData(i, f, Qt::FontRole);
            }
        }
    }
    // A branch that is no longer listed (an edited order's) shows no entry and is kept as it is.
    m_lista->setCurrentIndex(e.sucursalId ? m_lista->findData(*e.sucursalId) : -1);
}
