/*
 * Lets the user leave the courier to an automatic choice or pick one by name, with wording and
 * behaviour that depend on the variant. The radio buttons and the list write asignacionAutomatica
 * and repartidorManual to the shared OrdenFormEstado and notify; refrescar loads them back with
 * signals blocked. The automatic choice is not stored by this code: the create variant just asks
 * AsignacionRepartidor who it would be and shows the answer. List rows are rebuilt when the
 * couriers in the state differ from those last shown.
 */
#include "widgets/ordenes/seccion_repartidor.h"

#include "services/ordenes/asignacion_repartidor.h"
#include "services/service_text.h"
#include "widgets/orden_form_estado.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Puts a radio button above its subtitle in a box of its own. The box becomes the parent of both,
// so the caller may create them without one.
QWidget *opcion(QRadioButton *radio, QLabel *sub, QWidget *parent) {
    auto *caja = new QWidget(parent);
    auto *layout = new QVBoxLayout(caja);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    radio->setParent(caja);
    sub->setParent(caja);
    sub->setStyleSheet(QStringLiteral("color: #757575; margin-left: 24px;"));
    layout->addWidget(radio);
    layout->addWidget(sub);
    return caja;
}

// Gives no value both when no recipient is chosen and when the chosen one has a null or missing
// province. Callers that must tell these apart check elegido themselves.
std::optional<QString> provinciaDe(const std::optional<QJsonObject> &destinatario) {
    if (!OrdenFormEstado::elegido(destinatario))
        return std::nullopt;
    const QJsonValue v = destinatario->value(QLatin1String("provincia"));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return ServiceText::ofValue(v);
}

} // namespace

SeccionRepartidor::SeccionRepartidor(OrdenFormEstado *estado, Variante variante, QWidget *parent)
    : SeccionOrden(estado,
                   variante == Variante::Crear ? QStringLiteral("Repartidor")
                                               : QStringLiteral("Asignación de Repartidor"),
                   QStringLiteral("scooter"), parent)
    , m_variante(variante) {
    setObjectName(QStringLiteral("seccionRepartidor"));
    m_automatico = new QRadioButton(QStringLiteral("Automático"));
    m_automatico->setObjectName(QStringLiteral("repartidorAutomatico"));
    m_manual = new QRadioButton(QStringLiteral("Manual"));
    m_manual->setObjectName(QStringLiteral("repartidorManual"));
    // Qt makes radio buttons exclude each other by default only among siblings. These two end up
    // in separate boxes, so without the group both could be on at once.
    auto *grupo = new QButtonGroup(this);
    grupo->addButton(m_automatico);
    grupo->addButton(m_manual);
    m_subAutomatico = new QLabel;
    m_subAutomatico->setObjectName(QStringLiteral("subtituloAutomatico"));
    m_subManual = new QLabel(variante == Variante::Crear ? QStringLiteral("Seleccionar")
                                                         : QStringLiteral("Seleccionar repartidor manualmente"));
    auto *opciones = new QHBoxLayout;
    opciones->addWidget(opcion(m_automatico, m_subAutomatico, this), 1);
    opciones->addWidget(opcion(m_manual, m_subManual, this), 1);
    contenido()->addLayout(opciones);

    m_vistaPrevia = new QLabel(this);
    m_vistaPrevia->setObjectName(QStringLiteral("repartidorVistaPrevia"));
    m_vistaPrevia->setWordWrap(true);
    m_vistaPrevia->setStyleSheet(
        QStringLiteral("QLabel { background: #E3F2FD; color: #0D47A1; border-radius: 8px; padding: 8px 10px; }"));
    contenido()->addWidget(m_vistaPrevia);

    m_lista = new QComboBox(this);
    m_lista->setObjectName(QStringLiteral("repartidorLista"));
    m_lista->setMinimumHeight(38);
    if (variante == Variante::Crear)
        m_lista->setFixedWidth(280);
    m_lista->setPlaceholderText(variante == Variante::Crear ? QStringLiteral("Seleccionar Repartidor")
                                                            : QStringLiteral("Seleccionar repartidor"));
    contenido()->addWidget(m_lista);

    // A switch between the modes toggles both buttons; each handler acts on its own button going
    // on, so one click gives one notification.
    connect(m_automatico, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        this->estado()->asignacionAutomatica = true;
        // Only the create variant forgets the courier picked by hand. On the edit page the name
        // stays in the state and is selected again if the user returns to "Manual".
        if (m_variante == Variante::Crear)
            this->estado()->repartidorManual.reset();
        this->estado()->notificar();
    });
    connect(m_manual, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        this->estado()->asignacionAutomatica = false;
        this->estado()->notificar();
    });
    connect(m_lista, &QComboBox::activated, this, [this](int index) {
        const QVariant nombre = m_lista->itemData(index);
        // A null value marks a row whose courier has no name. Picking it clears the manual choice,
        // as there is no name to store.
        if (nombre.isNull())
            this->estado()->repartidorManual.reset();
        else
            this->estado()->repartidorManual = nombre.toString();
        this->estado()->notificar();
    });
    refrescar();
}

void SeccionRepartidor::refrescar() {
    const OrdenFormEstado &e = *estado();
    {
        // Both buttons are blocked together because checking one unchecks the other. Unblocked, a
        // refresh would run the handlers above, which notify again and, in the create variant, can
        // drop the manual choice.
        const QSignalBlocker a(m_automatico);
        const QSignalBlocker b(m_manual);
        m_automatico->setChecked(e.asignacionAutomatica);
        m_manual->setChecked(!e.asignacionAutomatica);
    }
    const bool conDestinatario = OrdenFormEstado::elegido(e.destinatarioSeleccionado);
    const std::optional<QString> provincia = provinciaDe(e.destinatarioSeleccionado);
    if (m_variante == Variante::Crear) {
        // A missing and an empty province read the same here, "Primer disponible"; a recipient in
        // Holguín would give "Para Holguín".
        m_subAutomatico->setText(provincia && !provincia->isEmpty() ? QStringLiteral("Para ") + *provincia
                                                                    : QStringLiteral("Primer disponible"));
        const bool previa = e.asignacionAutomatica && conDestinatario;
        if (previa) {
            // Uses the create-order rules of AsignacionRepartidor on the couriers now in the
            // state, so the preview follows a change of recipient or of the list at the next
            // refresh.
            const std::optional<QString> nombre =
                AsignacionRepartidor::elegir(e.repartidores, provincia, AsignacionRepartidor::Variante::CrearOrden);
            m_vistaPrevia->setText(nombre
                                       ? QStringLiteral("Se asignará: ") + *nombre
                                       : QStringLiteral("No hay repartidores para ") + provincia.value_or(QString()));
        }
        m_vistaPrevia->setVisible(previa);
    } else {
        // The province appears only with automatic assignment and a chosen recipient; in other
        // cases the general explanation stands. "No especificada" is for a null or missing
        // province, not for an empty one.
        m_subAutomatico->setText(e.asignacionAutomatica && conDestinatario
                                     ? QStringLiteral("Provincia: ") +
                                           (provincia ? *provincia : QStringLiteral("No especificada"))
                                     : QStringLiteral("El sistema asignará según la provincia"));
        m_vistaPrevia->setVisible(false);
    }

    // Clearing the list also loses its selection, which is why the current row is set afterwards
    // on every refresh, rebuilt or not.
    if (m_mostrados != e.repartidores) {
        m_mostrados = e.repartidores;
        const QSignalBlocker bloqueo(m_lista);
        m_lista->clear();
        for (const QJsonObject &r : std::as_const(m_mostrados)) {
            const QJsonValue nombre = r.value(QLatin1String("nombre"));
            const bool conNombre = nombre.isString();
            // The visible text and the stored value are kept apart so that the "Sin nombre" label
            // can never be saved as a courier's name.
            m_lista->addItem(conNombre ? nombre.toString() : QStringLiteral("Sin nombre"),
                             conNombre ? QVariant(nombre.toString()) : QVariant());
        }
    }
    {
        const QSignalBlocker bloqueo(m_lista);
        // Rows are found by name. With no manual choice, or a name that is not in the list, the
        // index is -1 and the placeholder shows, while the state keeps what it had.
        m_lista->setCurrentIndex(e.repartidorManual ? m_lista->findData(*e.repartidorManual) : -1);
    }
    m_lista->setVisible(!e.asignacionAutomatica);
}
