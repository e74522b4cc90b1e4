/*
 * Builds the confirmation and edit dialogs for courier payments and waits for their answers.
 * DialogoPago lays out a title, an empty body and a button row; the derived dialogs, and the plain
 * ones put together in confirmarCancelacion and confirmarNomina, fill these through cuerpo() and
 * addBoton. The functions in DialogosPago create a dialog, suspend until it is answered and return
 * the user's choice. They write no payment data themselves, so acting on the answer is left to the
 * caller.
 */
#include "widgets/pagos/dialogos_pago.h"

#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fitted_scroll_area.h"
#include "platform/ui/icons.h"
#include "platform/ui/spinner.h"
#include "services/pagos/pagos_repartidores_service.h"
#include "widgets/pagos/pagos_ui.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace PagosUi;
using namespace std::chrono_literals;

namespace {

// A line of a coloured box: a small symbol and its text.
QWidget *lineaConIcono(const QString &icono, const QColor &color, const QString &texto, QWidget *parent,
                       const QString &objectName = {}) {
    auto *box = new QWidget(parent);
    box->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *fila = new QHBoxLayout(box);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    auto *simbolo = new QLabel(box);
    simbolo->setPixmap(Icons::crisp(icono, color, 18, parent->devicePixelRatioF()));
    fila->addWidget(simbolo);
    // Qualified because the parameter texto hides the function of the same name.
    auto *label = PagosUi::texto(texto, box);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    fila->addWidget(label, 1);
    return box;
}

// The vertical layout is installed here, so callers can add their lines through layout().
RoundedCard *caja(const QColor &fondo, const QColor &borde, QWidget *parent) {
    auto *c = new RoundedCard(fondo, 8, parent);
    c->setBorder(borde);
    auto *layout = new QVBoxLayout(c);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    return c;
}

} // namespace

// Body and button row are created empty, since derived constructors and callers fill them after
// this one has run. The width may vary between 420 and 560, so long questions have to wrap.
DialogoPago::DialogoPago(QWidget *parent, const QString &objectName, const QString &icono, const QColor &color,
                         const QString &titulo)
    : QDialog(parent) {
    setObjectName(objectName);
    Dialogs::applyCardLook(this);
    setWindowTitle(titulo);
    setMinimumWidth(420);
    setMaximumWidth(560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    layout->addLayout(conIcono(icono, color, titulo, this, 1.3, 26));
    m_cuerpo = new QVBoxLayout;
    m_cuerpo->setSpacing(10);
    layout->addLayout(m_cuerpo);
    layout->addWidget(Dialogs::checkLabel(this));
    m_botones = new QHBoxLayout;
    m_botones->addStretch();
    layout->addLayout(m_botones);
}

// A valid fondo gives a filled button, an invalid one a plain button. resultado is the code the
// dialog closes with; Rejected is 0 and Accepted is 1, so a negative value is free to mean that a
// click closes nothing and the caller connects its own handler.
QPushButton *DialogoPago::addBoton(const QString &texto, int resultado, const QColor &fondo) {
    QPushButton *boton = fondo.isValid() ? botonLleno(texto, fondo, this) : new QPushButton(texto, this);
    // A QPushButton in a dialog is auto-default at first, and Return could then press whichever
    // has the focus, Cancelar included.
    boton->setAutoDefault(false);
    // The filled button is the dialog's answer; Return presses it.
    if (fondo.isValid() && !m_primario) {
        // A second filled button would not take over this role.
        m_primario = boton;
        Dialogs::setPrimary(boton);
    }
    if (resultado >= 0)
        connect(boton, &QPushButton::clicked, this, [this, resultado] { done(resultado); });
    m_botones->addWidget(boton);
    return boton;
}

// The amount shown comes from monto and moneda, not from the request s, so the caller decides what
// is being confirmed; the other figures are read from s.
DialogoAceptarPago::DialogoAceptarPago(QWidget *parent, const SolicitudPago &s, Money monto, const QString &moneda,
                                       const QString &tenantId)
    : DialogoPago(parent, QStringLiteral("dialogoAceptarPago"), QStringLiteral("check_circle"), kVerde,
                  QStringLiteral("Aceptar Pago")) {
    auto *pregunta =
        texto(QStringLiteral("¿Confirmas que se realizó el pago en efectivo a %1?").arg(s.nombreParaMostrar()), this);
    pregunta->setWordWrap(true);
    cuerpo()->addWidget(pregunta);
    RoundedCard *resumen = caja(QColor(0xE3, 0xF2, 0xFD), QColor(0x90, 0xCA, 0xF9), this);
    resumen->layout()->addWidget(lineaConIcono(QStringLiteral("money"), kAzul,
                                               QStringLiteral("Monto: ") + FormatoPago::dinero(monto, moneda), resumen,
                                               QStringLiteral("montoAceptar")));
    resumen->layout()->addWidget(lineaConIcono(QStringLiteral("package"), kAzul,
                                               QStringLiteral("Órdenes entregadas: %1").arg(s.totalOrdenes), resumen));
    // Left out when the distance is missing or not above zero.
    if (s.kilometros && *s.kilometros > 0)
        resumen->layout()->addWidget(
            lineaConIcono(QStringLiteral("car"), kAzul,
                          QStringLiteral("Kilómetros recorridos: ") + FormatoPago::kilometros(*s.kilometros), resumen));
    cuerpo()->addWidget(resumen);
    if (!s.ordenesIncluidas.isEmpty()) {
        cuerpo()->addWidget(texto(QStringLiteral("Órdenes incluidas en esta solicitud:"), this, 1.0, true));
        // The list area is at most 200 high and scrolls beyond that. The spinner holds the place
        // until cargarOrdenes clears it.
        auto *scroll = new FittedScrollArea(this);
        scroll->setObjectName(QStringLiteral("ordenesIncluidas"));
        scroll->setMaximumHeight(200);
        auto *gris = new RoundedCard(QColor(0xF5, 0xF5, 0xF5), 8, scroll);
        m_lista = new QVBoxLayout(gris);
        m_lista->setContentsMargins(10, 8, 10, 8);
        m_lista->setSpacing(6);
        m_lista->addWidget(new Spinner(gris), 0, Qt::AlignCenter);
        scroll->setWidget(gris);
        cuerpo()->addWidget(scroll);
        // Not awaited, so the dialog can open and be answered while the orders load. m_lista has
        // to exist by now, because the coroutine fills it.
        cargarOrdenes(s.ordenesIncluidas, tenantId);
    } else {
        // With no ids there is nothing to load: the flag is set at once and ordenesListas isn't
        // emitted.
        m_ordenesCargadas = true;
    }
    addBoton(QStringLiteral("Cancelar"), QDialog::Rejected);
    addBoton(QStringLiteral("Aceptar Pago"), QDialog::Accepted, kVerde)->setObjectName(QStringLiteral("confirmar"));
}

// ids and tenantId are taken by value so that the coroutine owns them across the await; what the
// constructor's references point to may be gone by the time it resumes.
PageTask<> DialogoAceptarPago::cargarOrdenes(QStringList ids, QString tenantId) {
    const QList<OrdenDeSolicitud> ordenes = co_await PagosRepartidoresService::ordenes(ids, tenantId);
    // takeAt hands over the layout item, which doesn't own its widget, so both are deleted. This
    // removes the spinner before the rows go in.
    while (QLayoutItem *item = m_lista->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *gris = m_lista->parentWidget();
    for (const OrdenDeSolicitud &o : ordenes) {
        auto *fila = new QWidget(gris);
        fila->setObjectName(QStringLiteral("ordenIncluida"));
        fila->setStyleSheet(QStringLiteral("background: transparent;"));
        auto *h = new QHBoxLayout(fila);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto *marca = new QLabel(fila);
        marca->setPixmap(Icons::crisp(QStringLiteral("check_circle"), kVerde, 16, devicePixelRatioF()));
        h->addWidget(marca, 0, Qt::AlignTop);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(0);
        textos->addWidget(texto(QStringLiteral("Orden #") + o.numero, fila, 1.0, true));
        // One name is enough for the line: with an empty emisor and receptor B it reads " → B".
        // With neither, the line is left out.
        if (!o.emisor.isEmpty() || !o.receptor.isEmpty()) {
            auto *nombres = new ElidedLabel(fila);
            nombres->setObjectName(QStringLiteral("nombresOrden"));
            nombres->setText(o.emisor + QStringLiteral(" → ") + o.receptor);
            QFont f = nombres->font();
            f.setPointSizeF(f.pointSizeF() * 0.9);
            nombres->setFont(f);
            nombres->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kGris.name()));
            textos->addWidget(nombres);
        }
        h->addLayout(textos, 1);
        m_lista->addWidget(fila);
        // The dialog may already be on screen, and a child added then isn't visible at once;
        // showing it here has the rows up before ordenesListas goes out.
        fila->show();
    }
    // Set before the signal, so a slot that reads the flag sees it true.
    m_ordenesCargadas = true;
    Q_EMIT ordenesListas();
}

// The field starts with the requested amount, and the original stays readable above it while the
// user edits.
DialogoEditarCantidad::DialogoEditarCantidad(QWidget *parent, const SolicitudPago &s)
    : DialogoPago(parent, QStringLiteral("dialogoEditarCantidad"), QStringLiteral("edit"), kAzul,
                  QStringLiteral("Editar Cantidad de Pago")) {
    cuerpo()->addWidget(texto(QStringLiteral("Cantidad original solicitada: ") + FormatoPago::dinero(s.monto, s.moneda),
                              this, 1.0, false, kGris));
    auto *fila = new QHBoxLayout;
    auto *simbolo = new QLabel(this);
    simbolo->setPixmap(Icons::crisp(QStringLiteral("money"), kAzul, 20, devicePixelRatioF()));
    fila->addWidget(simbolo);
    m_campo = new QLineEdit(s.monto.toString(), this);
    m_campo->setObjectName(QStringLiteral("nuevaCantidad"));
    m_campo->setPlaceholderText(QStringLiteral("Nueva cantidad"));
    m_campo->setToolTip(QStringLiteral("Nueva cantidad"));
    m_campo->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_campo->setMinimumHeight(36);
    fila->addWidget(m_campo, 1);
    cuerpo()->addWidget(texto(QStringLiteral("Nueva cantidad"), this, 0.9, false, kGris));
    cuerpo()->addLayout(fila);
    auto *monedas = new QHBoxLayout;
    monedas->addWidget(texto(QStringLiteral("Moneda:"), this, 1.0, true));
    m_monedas = new QButtonGroup(this);
    for (const QString &m : {QStringLiteral("CUP"), QStringLiteral("USD")}) {
        auto *radio = new QRadioButton(m, this);
        radio->setObjectName(QStringLiteral("moneda") + m);
        // A currency other than CUP or USD leaves both unchecked, and collected() then answers
        // CUP.
        radio->setChecked(m == s.moneda);
        m_monedas->addButton(radio);
        monedas->addWidget(radio);
    }
    monedas->addStretch();
    cuerpo()->addLayout(monedas);
    addBoton(QStringLiteral("Cancelar"), QDialog::Rejected);
    // The -1 keeps the click from closing the dialog directly, because guardar must check the text
    // first.
    auto *guardar = addBoton(QStringLiteral("Guardar y Aceptar"), -1, kAzul);
    guardar->setObjectName(QStringLiteral("guardarYAceptar"));
    connect(guardar, &QPushButton::clicked, this, &DialogoEditarCantidad::guardar);
}

// Text that montoEditado can't parse brings up a message and leaves the dialog open with the input
// intact.
void DialogoEditarCantidad::guardar() {
    const std::optional<Money> monto = FormatoPago::montoEditado(m_campo->text());
    if (!monto) {
        Dialogs::showCheck(this, QStringLiteral("Por favor ingresa un monto válido"));
        return;
    }
    submit();
}

// Parses the field again with the same function guardar used, so after a successful check the
// Money() fallback doesn't come into play.
std::pair<Money, QString> DialogoEditarCantidad::collected() const {
    QAbstractButton *elegida = m_monedas->checkedButton();
    return {FormatoPago::montoEditado(m_campo->text()).value_or(Money()),
            elegida ? elegida->text() : QStringLiteral("CUP")};
}

namespace DialogosPago {

// The parameters are values because the coroutine outlives the call that started it. Closing the
// dialog with a result other than Accepted gives false.
QCoro::Task<bool> confirmarAceptacion(QWidget *parent, SolicitudPago solicitud, Money monto, QString moneda,
                                      QString tenantId) {
    co_return co_await Dialogs::open(new DialogoAceptarPago(parent, solicitud, monto, moneda, tenantId)) ==
        QDialog::Accepted;
}

QCoro::Task<std::optional<std::pair<Money, QString>>> editarCantidad(QWidget *parent, SolicitudPago solicitud) {
    co_return co_await Dialogs::ask(new DialogoEditarCantidad(parent, solicitud));
}

// Asks and nothing more: true means go ahead with the cancellation, since "Sí, cancelar" carries
// Accepted and "No, mantener" carries Rejected.
QCoro::Task<bool> confirmarCancelacion(QWidget *parent, SolicitudPago solicitud) {
    auto *dialog = new DialogoPago(parent, QStringLiteral("dialogoCancelarPago"), QStringLiteral("cancel"), kRojo,
                                   QStringLiteral("Cancelar Pago"));
    auto *pregunta = texto(QStringLiteral("¿Confirmas que deseas cancelar esta solicitud de pago de %1?")
                               .arg(solicitud.repartidorNombre.value_or(QStringLiteral("el repartidor"))),
                           dialog);
    pregunta->setWordWrap(true);
    dialog->cuerpo()->addWidget(pregunta);
    RoundedCard *aviso = caja(QColor(0xFF, 0xEB, 0xEE), QColor(0xEF, 0x9A, 0x9A), dialog);
    aviso->layout()->addWidget(lineaConIcono(
        QStringLiteral("warning"), kRojo,
        QStringLiteral("Esta acción no se puede deshacer. El repartidor verá la solicitud como cancelada."), aviso));
    dialog->cuerpo()->addWidget(aviso);
    dialog->addBoton(QStringLiteral("No, mantener"), QDialog::Rejected);
    dialog->addBoton(QStringLiteral("Sí, cancelar"), QDialog::Accepted, kRojo)
        ->setObjectName(QStringLiteral("confirmar"));
    co_return co_await Dialogs::open(dialog) == QDialog::Accepted;
}

// total arrives as finished text and is shown unchanged, whereas DialogoAceptarPago formats a
// Money itself.
QCoro::Task<bool> confirmarNomina(QWidget *parent, QString total) {
    auto *dialog = new DialogoPago(parent, QStringLiteral("dialogoConfirmarPago"), QStringLiteral("payment"), kNaranja,
                                   QStringLiteral("Confirmar Pago"));
    auto *pregunta =
        texto(QStringLiteral("¿Confirmas que ya enviaste el dinero total a todos los repartidores?"), dialog);
    pregunta->setWordWrap(true);
    dialog->cuerpo()->addWidget(pregunta);
    RoundedCard *totalCaja = caja(QColor(0xFF, 0xF3, 0xE0), QColor(0xFF, 0xCC, 0x80), dialog);
    totalCaja->layout()->addWidget(lineaConIcono(QStringLiteral("money"), kNaranja,
                                                 QStringLiteral("Total a pagar: ") + total, totalCaja,
                                                 QStringLiteral("totalAPagar")));
    dialog->cuerpo()->addWidget(totalCaja);
    dialog->addBoton(QStringLiteral("Cancelar"), QDialog::Rejected);
    dialog->addBoton(QStringLiteral("Confirmar Pago"), QDialog::Accepted, kNaranja)
        ->setObjectName(QStringLiteral("confirmar"));
    co_return co_await Dialogs::open(dialog) == QDialog::Accepted;
}

} // namespace DialogosPago
