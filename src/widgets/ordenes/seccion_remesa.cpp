#include "widgets/ordenes/seccion_remesa.h"

#include "widgets/orden_form_estado.h"

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>

SeccionRemesa::SeccionRemesa(OrdenFormEstado *estado, Variante variante, QWidget *parent)
    : SeccionOrden(estado, QStringLiteral("Remesa"), QStringLiteral("money"), parent) {
    setObjectName(QStringLiteral("seccionRemesa"));
    using namespace FormularioOrden;
    const bool crear = variante == Variante::Crear;
    m_fila = new FilaInterruptor(QStringLiteral("interruptorRemesa"),
                                 crear ? QStringLiteral("Incluir remesa") : QStringLiteral("Incluir Remesa"),
                                 crear ? QStringLiteral("Agregar cantidad de remesa")
                                       : QStringLiteral("Esta orden incluye una remesa de dinero"),
                                 this);
    contenido()->addWidget(m_fila);
    m_cantidad =
        campo(this, QStringLiteral("campoCantidadRemesa"), crear ? QStringLiteral("Ej: 30") : QStringLiteral("0.00"));
    // The remittance is counted in the amount to collect's currency: its sign shows which.
    m_icono = m_cantidad->addAction(iconoMoneda(estado->monedaCobro), QLineEdit::LeadingPosition);
    m_monedaIcono = estado->monedaCobro;
    if (crear)
        limitarAImporte(m_cantidad);
    m_campo = conEtiqueta(QStringLiteral("Cantidad de Remesa"), m_cantidad, this);
    m_error = new QLabel(m_campo);
    m_error->setObjectName(QStringLiteral("errorCantidadRemesa"));
    m_error->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    m_error->setWordWrap(true);
    m_error->hide();
    m_campo->layout()->addWidget(m_error);
    contenido()->addWidget(m_campo);

    connect(m_fila, &FilaInterruptor::cambiado, this, [this](bool valor) {
        OrdenFormEstado *e = this->estado();
        e->tieneRemesa = valor;
        if (!valor)
            e->cantidadRemesa.clear();
        setError({});
        e->notificarEntradaPrecio();
    });
    connect(m_cantidad, &QLineEdit::textChanged, this, [this] {
        // The field's own text: the input rule may have cut what the signal carried.
        if (this->estado()->cantidadRemesa == m_cantidad->text())
            return;
        this->estado()->cantidadRemesa = m_cantidad->text();
        this->estado()->notificarEntradaPrecio();
    });
    refrescar();
}

void SeccionRemesa::setError(const QString &error) {
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

QString SeccionRemesa::error() const {
    return m_error->isVisibleTo(m_campo) ? m_error->text() : QString();
}

void SeccionRemesa::refrescar() {
    m_fila->fijar(estado()->tieneRemesa);
    m_campo->setVisible(estado()->tieneRemesa);
    FormularioOrden::fijarTexto(m_cantidad, estado()->cantidadRemesa);
    if (m_monedaIcono != estado()->monedaCobro) {
        m_monedaIcono = estado()->monedaCobro;
        m_icono->setIcon(FormularioOrden::iconoMoneda(m_monedaIcono));
    }
}
