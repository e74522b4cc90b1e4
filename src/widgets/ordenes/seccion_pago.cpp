/*
 * Edits the shipment's price and, when payment on delivery is required, the amount to collect with
 * its own currency and notes. The values live in the shared form state: handlers write there and
 * mostly announce the change, and refrescar() rebuilds what is shown from it. The price and the
 * collection each have a currency, and the second follows the first until monedaCobroElegida is
 * set. A second flag, montoCopiadoDelPrecio, tells an amount copied from the price from one that
 * was typed, which decides whether a change of collection currency clears it.
 */
#include "widgets/ordenes/seccion_pago.h"

#include "models/moneda_de.h"
#include "models/orden_valores.h"
#include "widgets/orden_form_estado.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString kExplicacionAutomatica =
    QStringLiteral("El precio se calculará automáticamente basado en las libras ingresadas, el costo de envío "
                   "configurado y los items adicionales. Este valor se actualiza automáticamente cuando cambias el "
                   "peso o la remesa.");
const QString kExplicacionManual =
    QStringLiteral("Ingresa el monto total que se le cobró al cliente por enviar esta orden. Este dato es necesario "
                   "para emitir recibos y mantener control financiero.");

} // namespace

// Builds the price box, the payment switch and the collection block, then connects them and fills
// them. The two variants differ in wording and arrangement, and a few widgets exist in just one of
// them, so refrescar() tests those pointers before use.
SeccionPago::SeccionPago(OrdenFormEstado *estado, Variante variante, QWidget *parent)
    : SeccionOrden(estado, QStringLiteral("Información de Pago"), QStringLiteral("money"), parent)
    , m_variante(variante) {
    setObjectName(QStringLiteral("seccionPago"));
    using namespace FormularioOrden;
    const bool crear = variante == Variante::Crear;

    m_caja = new RoundedCard(QColor(0xFF, 0xF3, 0xE0), 10, this);
    m_caja->setObjectName(QStringLiteral("cajaPrecio"));
    auto *caja = new QVBoxLayout(m_caja);
    caja->setContentsMargins(12, 12, 12, 12);
    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(etiqueta(QStringLiteral("Precio Total del Envío"), m_caja, true), 1);
    m_insignia = new QLabel(m_caja);
    m_insignia->setObjectName(QStringLiteral("insigniaPrecio"));
    cabecera->addWidget(m_insignia);
    caja->addLayout(cabecera);
    m_explicacion = etiqueta(QString(), m_caja);
    m_explicacion->setObjectName(QStringLiteral("explicacionPrecio"));
    caja->addWidget(m_explicacion);

    const EleccionMoneda monedas = eleccionMoneda(QStringLiteral("moneda"), Moneda::CUP, Moneda::USD, m_caja);
    m_cup = monedas.cup;
    m_usd = monedas.usd;
    caja->addLayout(monedas.fila);

    m_precio = campo(m_caja, QStringLiteral("campoPrecioTotal"));
    // The icon given here is only a start; refrescar() replaces it with that of the stored price
    // currency.
    m_iconoPrecio = m_precio->addAction(iconoMoneda(Moneda::USD), QLineEdit::LeadingPosition);
    m_etiquetaPrecio = etiqueta(QString(), m_caja);
    m_etiquetaPrecio->setObjectName(QStringLiteral("etiquetaPrecio"));
    caja->addWidget(m_etiquetaPrecio);
    caja->addWidget(m_precio);
    m_resumen = etiqueta(QString(), m_caja, true);
    m_resumen->setObjectName(QStringLiteral("resumenCargo"));
    m_resumen->setWordWrap(true);
    conservarLinea(m_resumen);
    caja->addWidget(m_resumen);
    contenido()->addWidget(m_caja);

    m_fila = crear
                 ? new FilaInterruptor(QStringLiteral("interruptorPago"), QStringLiteral("Requiere pago al entregar"),
                                       QStringLiteral("El repartidor debe cobrar antes de marcar como entregado"), this)
                 : new FilaInterruptor(QStringLiteral("interruptorPago"), QStringLiteral("Requiere Pago"),
                                       QStringLiteral("El destinatario debe pagar antes de recibir la orden"), this);
    contenido()->addWidget(m_fila);

    m_cobro = new QWidget(this);
    auto *cobro = new QVBoxLayout(m_cobro);
    cobro->setContentsMargins(0, 0, 0, 0);
    // Created before the branch because both variants place this field, each at its own point in
    // the layout.
    m_notasPago = new QPlainTextEdit(m_cobro);
    m_notasPago->setObjectName(QStringLiteral("campoNotasPago"));
    m_notasPago->setFixedHeight(QFontMetrics(m_notasPago->font()).lineSpacing() * 2 + 18);
    m_notasPago->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #B0BEC5; border-radius: 8px; }"));
    // The currency of the amount to collect (and of the remittance), apart from the price's.
    const EleccionMoneda eleccionCobro =
        eleccionMoneda(QStringLiteral("monedaCobro"), crear ? QStringLiteral("CUP (Pesos Cubanos)") : Moneda::CUP,
                       crear ? QStringLiteral("USD (Dólares)") : Moneda::USD, m_cobro);
    m_cupCobro = eleccionCobro.cup;
    m_usdCobro = eleccionCobro.usd;
    QHBoxLayout *monedasCobro = eleccionCobro.fila;
    if (crear) {
        cobro->addLayout(monedasCobro);
        m_monto = campo(m_cobro, QStringLiteral("campoMontoCobrar"),
                        QStringLiteral("Dejar vacío para usar el precio total del envío"));
        // Only a new order's amount field carries a currency icon.
        m_iconoMonto = m_monto->addAction(iconoMoneda(Moneda::USD), QLineEdit::LeadingPosition);
        cobro->addWidget(conEtiqueta(QStringLiteral("Monto a cobrar (opcional)"), m_monto, m_cobro));
        m_notasPago->setPlaceholderText(QStringLiteral("Ej: Pago contra entrega, cambio disponible"));
        cobro->addWidget(conEtiqueta(QStringLiteral("Notas sobre el pago (opcional)"), m_notasPago, m_cobro));
    } else {
        cobro->addWidget(etiqueta(QStringLiteral("Moneda"), m_cobro, true));
        cobro->addLayout(monedasCobro);
        cobro->addWidget(etiqueta(QStringLiteral("Monto a Cobrar (opcional)"), m_cobro, true));
        // Only the edit variant has this note as a label. A new order shows the same text as the
        // field's placeholder.
        m_notaMonto = etiqueta(QStringLiteral("Dejar vacío para usar el precio total del envío"), m_cobro);
        m_notaMonto->setObjectName(QStringLiteral("notaMontoCobrar"));
        m_notaMonto->setWordWrap(true);
        cobro->addWidget(m_notaMonto);
        m_monto = campo(m_cobro, QStringLiteral("campoMontoCobrar"), QStringLiteral("0.00"));
        cobro->addWidget(m_monto);
        cobro->addWidget(etiqueta(QStringLiteral("Notas de Pago"), m_cobro, true));
        m_notasPago->setPlaceholderText(QStringLiteral("Ej: Cobrar en efectivo, traer cambio exacto..."));
        cobro->addWidget(m_notasPago);
    }
    for (QRadioButton *r : {m_cupCobro, m_usdCobro})
        connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
            // A switch of currency toggles both buttons, and only the one turned on counts. The
            // currency is read from a property because a label such as "USD (Dólares)" is not the
            // stored code.
            if (on)
                fijarMonedaCobro(r->property(kPropiedadMoneda).toString());
        });
    contenido()->addWidget(m_cobro);

    for (QRadioButton *r : {m_cup, m_usd})
        connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
            if (on)
                fijarMonedaPrecio(r->property(kPropiedadMoneda).toString());
        });
    connect(m_precio, &QLineEdit::textChanged, this, [this] {
        // Stops the echo when the field is set to the text the state already holds; without it a
        // refresh could send another notice.
        if (this->estado()->precioTotal == m_precio->text())
            return;
        this->estado()->precioTotal = m_precio->text();
        this->estado()->notificar();
    });
    connect(m_monto, &QLineEdit::textChanged, this, [this] {
        OrdenFormEstado *e = this->estado();
        // Besides stopping the echo, this keeps montoCopiadoDelPrecio intact when the copied price
        // is written into the field: the text already equals the state, so it is not taken for
        // typing.
        if (e->montoCobrar == m_monto->text())
            return;
        e->montoCobrar = m_monto->text();
        // A typed amount belongs to the user, so a later change of collection currency leaves it
        // in place.
        e->montoCopiadoDelPrecio = false;
        e->notificar();
    });
    // Payment notes are stored without a notice.
    connect(m_notasPago, &QPlainTextEdit::textChanged, this,
            [this] { this->estado()->notasPago = m_notasPago->toPlainText(); });
    connect(m_fila, &FilaInterruptor::cambiado, this, [this](bool on) {
        OrdenFormEstado *e = this->estado();
        e->requierePago = on;
        // Turning the switch off empties the amount and the notes, so hidden entries do not linger
        // in the state. The collection currency and the mark that it was chosen are kept.
        if (!on) {
            e->montoCobrar.clear();
            e->montoCopiadoDelPrecio = false;
            e->notasPago.clear();
        } else if (m_variante == Variante::Editar && e->montoCobrar.isEmpty() && !e->precioTotal.trimmed().isEmpty() &&
                   e->monedaCobro == e->monedaPrecio) {
            // The price is a figure of its own currency: copied only where the amount is collected in it.
            e->montoCobrar = e->precioTotal.trimmed();
            // With a price of " 250.00 ", an empty amount and equal currencies, the amount becomes
            // "250.00" and is marked as a copy. An amount already present is not overwritten.
            e->montoCopiadoDelPrecio = true;
        }
        e->notificar();
    });
    refrescar();
}

// The price is calculated only for a new order with per-pound calculation switched on. The edit
// variant keeps it open to manual entry whatever that setting says.
bool SeccionPago::automatico() const {
    return m_variante == Variante::Crear && estado()->precios.calculoAutomaticoPorLibras;
}

// Changing the price from CUP to USD moves the collection to USD too, as long as no collection
// currency was chosen. Once CUP has been chosen there, it stays CUP. The figure in precioTotal is
// not converted.
void SeccionPago::fijarMonedaPrecio(const QString &moneda) {
    OrdenFormEstado *e = estado();
    if (e->monedaPrecio == moneda)
        return;
    e->monedaPrecio = moneda;
    // A new order's amount to collect follows the price until its currency is chosen; the remittance has its own.
    if (!e->monedaCobroElegida)
        e->monedaCobro = moneda;
    e->notificar();
}

// Records the choice before comparing, so a call with the currency already stored still detaches
// the collection from the price, though without a notice.
void SeccionPago::fijarMonedaCobro(const QString &moneda) {
    OrdenFormEstado *e = estado();
    e->monedaCobroElegida = true;
    if (e->monedaCobro == moneda)
        return;
    e->monedaCobro = moneda;
    // A price copied into the amount was counted in the price's currency, not in this one.
    if (e->montoCopiadoDelPrecio) {
        // A copied 250 in USD must not turn into 250 CUP, so it is cleared. Typed amounts stay as
        // they are.
        e->montoCobrar.clear();
        e->montoCopiadoDelPrecio = false;
    }
    e->notificar();
}

// Redraws the whole section from the state, starting with whether the price is calculated, which
// sets the badge, colours, texts and locks of the price box.
void SeccionPago::refrescar() {
    const OrdenFormEstado &e = *estado();
    const bool autom = automatico();
    m_insignia->setText(autom ? QStringLiteral("CALCULADO AUTOMÁTICAMENTE") : QStringLiteral("OBLIGATORIO"));
    m_insignia->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 6px;"
                                             " padding: 2px 8px; font-weight: bold; }")
                                  .arg(autom ? QStringLiteral("#43A047") : QStringLiteral("#E53935")));
    m_caja->setBackground(autom ? QColor(0xE8, 0xF5, 0xE9) : QColor(0xFF, 0xF3, 0xE0));
    m_caja->setBorder(autom ? QColor(0x81, 0xC7, 0x84) : QColor(0xFF, 0xB7, 0x4D));
    m_explicacion->setText(autom ? kExplicacionAutomatica : kExplicacionManual);
    m_etiquetaPrecio->setText(autom ? QStringLiteral("Precio Total del Envío (Calculado)")
                                    : QStringLiteral("Precio Total del Envío *"));
    m_precio->setPlaceholderText(autom ? QStringLiteral("Se calculará automáticamente") : QStringLiteral("Ej: 250.00"));
    // A calculated price locks both the field and its currency buttons. The figure still arrives
    // through precioTotal below.
    m_precio->setEnabled(!autom);
    m_precio->setReadOnly(autom);
    m_cup->setEnabled(!autom);
    m_usd->setEnabled(!autom);
    m_iconoPrecio->setIcon(FormularioOrden::iconoMoneda(e.monedaPrecio));
    if (m_iconoMonto)
        m_iconoMonto->setIcon(FormularioOrden::iconoMoneda(e.monedaCobro));
    for (QRadioButton *r : {m_cup, m_usd}) {
        // Blocks the button's own toggled signal, so showing the stored currency is not handled as
        // a user's change.
        const QSignalBlocker bloqueo(r);
        r->setChecked(r->property(FormularioOrden::kPropiedadMoneda).toString() == e.monedaPrecio);
    }
    for (QRadioButton *r : {m_cupCobro, m_usdCobro}) {
        // This matters more here: an unblocked toggle would reach fijarMonedaCobro() and mark the
        // currency as chosen, and the collection would stop following the price.
        const QSignalBlocker bloqueo(r);
        r->setChecked(r->property(FormularioOrden::kPropiedadMoneda).toString() == e.monedaCobro);
    }
    FormularioOrden::fijarTexto(m_precio, e.precioTotal);
    m_fila->fijar(e.requierePago);
    // The whole collection block depends on the switch, but its fields are filled below even while
    // it is hidden.
    m_cobro->setVisible(e.requierePago);
    FormularioOrden::fijarTexto(m_monto, e.montoCobrar);
    // What an empty amount saves: the price, in the price's currency, unless another currency was chosen.
    const QString notaMonto = e.monedaCobro == e.monedaPrecio || !e.monedaCobroElegida
                                  ? QStringLiteral("Dejar vacío para usar el precio total del envío")
                                  : QStringLiteral("Escribe el monto en ") + e.monedaCobro +
                                        QStringLiteral(": el precio total del envío está en ") + e.monedaPrecio;
    // A new order puts the hint in the field itself, while the edit variant shows "0.00" there and
    // the hint in its label. If CUP was chosen against a USD price, the hint asks for an amount in
    // CUP instead of offering the price.
    m_monto->setPlaceholderText(m_variante == Variante::Crear ? notaMonto : QStringLiteral("0.00"));
    if (m_notaMonto)
        m_notaMonto->setText(notaMonto);
    // What the save charges the sender, per currency.
    const MontosPorMoneda total = e.totalAPagar();
    // With nothing to charge the summary is blank, so no zero total is shown.
    m_resumen->setText(total.vacio() ? QString() : QStringLiteral("Total a pagar por el emisor: ") + total.texto());
    // Writes only a differing text, so the cursor stays put while the user types, and blocks the
    // signal that would store it again.
    if (m_notasPago->toPlainText() != e.notasPago) {
        const QSignalBlocker bloqueo(m_notasPago);
        m_notasPago->setPlainText(e.notasPago);
    }
}
