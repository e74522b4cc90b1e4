/*
 * Presents payroll records and payment requests as cards, in two ways. TarjetaNominaReciente is a
 * widget that builds its labels in the constructor and reports a click through pulsada. solicitud
 * and historial create no widgets: they fill a Tarjeta value with border, avatar, lines and, for a
 * pending request, buttons, and return it for the caller to show. Both take the avatar and the
 * name line from the same two helpers, so they differ there only in size and colour.
 */
#include "widgets/pagos/tarjetas_pago.h"

#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "widgets/lista_tarjetas.h"
#include "widgets/pagos/pagos_ui.h"
#include "widgets/profile_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

// The record is read only during construction and not kept, so a changed record needs a new card.
TarjetaNominaReciente::TarjetaNominaReciente(const NominaPago &n, QWidget *parent)
    : RoundedCard(Qt::white, 12, parent) {
    setObjectName(QStringLiteral("tarjetaNomina"));
    // The id travels as a dynamic property, so code that holds only the widget can still tell
    // which record it shows.
    setProperty("nominaId", n.id);
    setBorder(Palette::kNaranja600, 1);
    setCursor(Qt::PointingHandCursor);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(14, 12, 14, 12);
    fila->setSpacing(12);
    auto *datos = new QVBoxLayout;
    datos->setSpacing(2);
    datos->addLayout(PagosUi::conIcono(QStringLiteral("receipt"), Palette::kNaranja600, n.titulo(), this, 1.05, 20));
    // The date is optional: without one the line is left out and the card is a line shorter.
    if (n.fechaEnvio)
        datos->addWidget(PagosUi::texto(QStringLiteral("Enviado: ") + FormatoPago::fecha(*n.fechaEnvio), this, 0.9,
                                        false, Palette::kGris));
    datos->addWidget(PagosUi::texto(TarjetasPago::repartidores(n.totalRepartidores) + QStringLiteral(" • Por: ") +
                                        n.enviadoPorNombre,
                                    this, 0.9, false, Palette::kGris));
    fila->addLayout(datos, 1);
    auto *derecha = new QVBoxLayout;
    derecha->setSpacing(0);
    auto *total = PagosUi::texto(FormatoPago::dinero(n.totalPagado), this, 1.3, true, Palette::kNaranja600);
    total->setObjectName(QStringLiteral("totalNomina"));
    total->setAlignment(Qt::AlignRight);
    auto *moneda = PagosUi::texto(n.moneda, this, 0.9, false, Palette::kGris);
    moneda->setAlignment(Qt::AlignRight);
    derecha->addWidget(total);
    derecha->addWidget(moneda);
    fila->addLayout(derecha);
}

// Qt keeps sending mouse events to the widget where the button went down, so the release can fall
// outside the card. Checking the position lets the user cancel a click by dragging away before
// letting go.
void TarjetaNominaReciente::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT pulsada();
}

namespace TarjetasPago {

// Only 1 takes the singular: 0 gives "0 repartidores", 1 gives "1 repartidor".
QString repartidores(int n) {
    return QStringLiteral("%1 repartidor%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("es"));
}

namespace {

// The initial comes from the same display name as the card's first line, so the two agree.
AvatarTarjeta avatarPago(const SolicitudPago &s, int tamano, const QPixmap &foto) {
    return {tamano, ProfileAvatar::inicial(s.nombreParaMostrar()), ProfileAvatar::kVerde, foto};
}

// The first line of a request's card: the courier's name, and the amount on the right in the card's colour.
LineaTarjeta lineaNombre(const SolicitudPago &s, const QColor &colorMonto, double escalaMonto) {
    LineaTarjeta nombre;
    nombre.izquierda = s.nombreParaMostrar();
    nombre.escala = 1.1;
    nombre.negrita = true;
    nombre.derecha = FormatoPago::dinero(s.monto, s.moneda);
    nombre.colorDerecha = colorMonto;
    nombre.escalaDerecha = escalaMonto;
    return nombre;
}

} // namespace

// The request date shares the line of the order count. When it is missing, only the right side
// stays empty and the card keeps its two lines.
Tarjeta solicitud(const SolicitudPago &s, const QPixmap &foto) {
    Tarjeta t;
    t.borde = Palette::kNaranja600;
    t.grosorBorde = 2;
    t.avatar = avatarPago(s, 56, foto);
    t.lineas << lineaNombre(s, Palette::kNaranja600, 1.5);
    LineaTarjeta ordenes;
    ordenes.izquierda = QStringLiteral("Órdenes entregadas: %1").arg(s.totalOrdenes);
    ordenes.color = Palette::kGris;
    if (s.fechaSolicitud)
        ordenes.derecha = FormatoPago::fecha(*s.fechaSolicitud);
    ordenes.escalaDerecha = 0.9;
    t.lineas << ordenes;
    t.botones = {{kCancelar, QStringLiteral("Cancelar"), QStringLiteral("cancel"), Palette::kRojo, false},
                 {kEditar, QStringLiteral("Editar Cantidad"), QStringLiteral("edit"), Palette::kAzul, false},
                 {kAceptar, QStringLiteral("Aceptar Pago"), QStringLiteral("check"), Palette::kVerde600, true}};
    return t;
}

Tarjeta historial(const SolicitudPago &s, const QPixmap &foto) {
    Tarjeta t;
    t.borde = Palette::kVerde600;
    t.grosorBorde = 1;
    t.avatar = avatarPago(s, 48, foto);
    t.lineas << lineaNombre(s, Palette::kVerde600, 1.2);
    // A template for the small grey lines: each line is a copy, so the italics set on `por` do not
    // reach the acceptance line.
    LineaTarjeta gris;
    gris.color = Palette::kGris;
    gris.escala = 0.9;
    if (s.fechaAceptacion) {
        LineaTarjeta aceptado = gris;
        aceptado.izquierda = QStringLiteral("Aceptado: ") + FormatoPago::fecha(*s.fechaAceptacion);
        t.lineas << aceptado;
    }
    LineaTarjeta por = gris;
    // "Admin" stands in only for a missing name; a name that is present but empty leaves just
    // "Por: ".
    por.izquierda = QStringLiteral("Por: ") + s.aceptadoPorNombre.value_or(QStringLiteral("Admin"));
    por.cursiva = true;
    t.lineas << por;
    return t;
}

} // namespace TarjetasPago
