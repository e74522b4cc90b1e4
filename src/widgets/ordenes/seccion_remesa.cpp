/*
 * Edits an order's remittance: a switch, an amount, its currency and a note on how it will be
 * charged. Each handler writes to the shared OrdenFormEstado and then calls
 * notificarEntradaPrecio, since these inputs bear on the price. refrescar does the reverse,
 * loading the widgets from the state and composing the note from the remittance and fee that the
 * state says would be saved. Handlers skip values the state already holds, which keeps a refresh
 * from being taken for user input. The error line stands apart from the state and is set through
 * setError.
 */
#include "widgets/ordenes/seccion_remesa.h"

#include "models/moneda_de.h"
#include "models/orden_valores.h"
#include "widgets/orden_form_estado.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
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
    // The remittance is counted in a currency of its own, chosen by name; the field's sign shows it too.
    m_icono = m_cantidad->addAction(iconoMoneda(estado->monedaRemesa), QLineEdit::LeadingPosition);
    // Remembers which currency the icon was drawn for, so refrescar can replace it just when the
    // currency differs.
    m_monedaIcono = estado->monedaRemesa;
    if (crear)
        limitarAImporte(m_cantidad);
    m_campo = conEtiqueta(QStringLiteral("Cantidad de Remesa"), m_cantidad, this);
    QLabel *tituloMonedas = etiqueta(QStringLiteral("Moneda de la remesa:"), m_campo);
    const EleccionMoneda monedas = eleccionMoneda(QStringLiteral("monedaRemesa"), QStringLiteral("CUP (Pesos Cubanos)"),
                                                  QStringLiteral("USD (Dólares)"), m_campo);
    m_cup = monedas.cup;
    m_usd = monedas.usd;
    monedas.fila->insertWidget(0, tituloMonedas);
    // addLayout belongs to the box layouts and not to QLayout, hence the cast; it relies on
    // conEtiqueta giving its widget a QVBoxLayout.
    static_cast<QVBoxLayout *>(m_campo->layout())->addLayout(monedas.fila);
    m_nota = etiqueta(QString(), m_campo);
    m_nota->setObjectName(QStringLiteral("notaRemesa"));
    m_nota->setWordWrap(true);
    m_nota->setStyleSheet(QStringLiteral("color: #616161;"));
    conservarLinea(m_nota);
    m_campo->layout()->addWidget(m_nota);
    m_error = new QLabel(m_campo);
    m_error->setObjectName(QStringLiteral("errorCantidadRemesa"));
    m_error->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    m_error->setWordWrap(true);
    m_error->hide();
    m_campo->layout()->addWidget(m_error);
    contenido()->addWidget(m_campo);

    // Turning the switch off empties the amount, so turning it on again starts from a blank field;
    // the currency chosen stays. Either way an earlier error no longer applies and is cleared
    // before listeners are told.
    connect(m_fila, &FilaInterruptor::cambiado, this, [this](bool valor) {
        OrdenFormEstado *e = this->estado();
        e->tieneRemesa = valor;
        if (!valor)
            e->cantidadRemesa.clear();
        setError({});
        e->notificarEntradaPrecio();
    });
    // Going from CUP to USD toggles both buttons: CUP reports false and is dropped, USD reports
    // true and is stored, so listeners hear of one change. The init capture is there because a
    // structured binding cannot be captured by its plain name before C++20.
    for (auto [boton, moneda] : {std::pair{m_cup, Moneda::CUP}, std::pair{m_usd, Moneda::USD}})
        connect(boton, &QRadioButton::toggled, this, [this, moneda = moneda](bool on) {
            OrdenFormEstado *e = this->estado();
            if (!on || e->monedaRemesa == moneda)
                return;
            e->monedaRemesa = moneda;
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

// isVisibleTo asks whether the line would show if m_campo did, so the error can be read even while
// the field or the whole page is hidden; isVisible would be false then.
QString SeccionRemesa::error() const {
    return m_error->isVisibleTo(m_campo) ? m_error->text() : QString();
}

void SeccionRemesa::refrescar() {
    m_fila->fijar(estado()->tieneRemesa);
    m_campo->setVisible(estado()->tieneRemesa);
    FormularioOrden::fijarTexto(m_cantidad, estado()->cantidadRemesa);
    const OrdenFormEstado &e = *estado();
    if (m_monedaIcono != e.monedaRemesa) {
        m_monedaIcono = e.monedaRemesa;
        m_icono->setIcon(FormularioOrden::iconoMoneda(m_monedaIcono));
    }
    for (auto [boton, moneda] : {std::pair{m_cup, Moneda::CUP}, std::pair{m_usd, Moneda::USD}}) {
        // The blocker covers one button per turn. The other may still emit toggled(false) when it
        // is switched off in exchange, which the handler ignores.
        const QSignalBlocker bloqueo(boton);
        boton->setChecked(e.monedaRemesa == moneda);
    }
    // What the save charges for the remittance and its fee: inside the price where they are counted in its
    // currency, beside it otherwise.
    const std::optional<Money> remesa = e.remesaAGuardar();
    const std::optional<CargoOrden::Fee> fee = e.feeAGuardar();
    // Only the currency decides the wording. With a price in USD, a remittance in CUP is "aparte"
    // while a fee in USD is "dentro", so the two parts of one note can differ.
    const auto donde = [&e](const QString &moneda) {
        return moneda == e.monedaPrecio ? QStringLiteral("dentro del precio total del envío")
                                        : QStringLiteral("aparte del precio del envío");
    };
    QString nota;
    // Without a remittance to save the note is emptied, even if there is a fee; a fee of zero is
    // left out as well.
    if (remesa) {
        nota = QStringLiteral("Remesa: ") + MonedaDe::texto(*remesa, e.monedaRemesa) + QStringLiteral(", ") +
               donde(e.monedaRemesa) + QLatin1Char('.');
        if (fee && !fee->monto.isZero())
            nota += QStringLiteral(" Fee de remesa: ") + MonedaDe::texto(fee->monto, fee->moneda) +
                    QStringLiteral(", ") + donde(fee->moneda) + QStringLiteral("; se guarda con la orden.");
    }
    m_nota->setText(nota);
}
