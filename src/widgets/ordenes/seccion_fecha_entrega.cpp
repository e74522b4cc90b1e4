/*
 * Shows the form's optional date on a button and turns a click into seleccionSolicitada(). Nothing
 * here opens a calendar or writes the date: the listener to that signal has to store the day in
 * the state, and refrescar() then redraws the button.
 */
#include "widgets/ordenes/seccion_fecha_entrega.h"

#include "platform/ui/icons.h"
#include "widgets/orden_form_estado.h"

#include <QPushButton>
#include <QVBoxLayout>

SeccionFechaEntrega::SeccionFechaEntrega(OrdenFormEstado *estado, Variante variante, QWidget *parent)
    : SeccionOrden(estado, variante.titulo, QStringLiteral("calendar"), parent)
    , m_variante(std::move(variante)) {
    setObjectName(QStringLiteral("seccionFechaEntrega"));
    m_campo = new QPushButton(this);
    m_campo->setObjectName(QStringLiteral("campoFechaEntrega"));
    m_campo->setFixedWidth(280);
    m_campo->setMinimumHeight(40);
    m_campo->setCursor(Qt::PointingHandCursor);
    m_campo->setIcon(Icons::icon(QStringLiteral("calendar"), QColor(0x60, 0x7D, 0x8B), 18));
    contenido()->addWidget(m_campo);
    connect(m_campo, &QPushButton::clicked, this, &SeccionFechaEntrega::seleccionSolicitada);
    refrescar();
}

// Numbers are not padded: day 5 of month 3 starts with "5/3/".
QString SeccionFechaEntrega::formatear(const QDate &dia) {
    return QStringLiteral("%1/%2/%3").arg(dia.day()).arg(dia.month()).arg(dia.year());
}

void SeccionFechaEntrega::refrescar() {
    // The date is optional, so it is dereferenced only when set; text and colour follow the same
    // test.
    const auto &fecha = estado()->fechaEntrega;
    m_campo->setText(fecha ? formatear(fecha->date()) : m_variante.placeholder);
    m_campo->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 10px; border: 1px solid #B0BEC5;"
                                          " border-radius: 8px; background: white; color: %1; }")
                               .arg(fecha ? QStringLiteral("#212121") : QStringLiteral("#9E9E9E")));
}
