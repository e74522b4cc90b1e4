/*
 * Turns an order into the finished texts, colours, icons and action of its card. describir() does
 * it in one pass from the order, the courier's context and the given time, and asks colorEstado(),
 * iconoEstado() and accionPara() for what depends on the state. Three small functions give the
 * label, icon and colour of the chosen action. textos() works later, from the filled-in card
 * alone, and lists its texts from top to bottom.
 */
#include "widgets/repartidor/tarjeta_orden.h"

#include "models/moneda_de.h"
#include "models/orden_valores.h"
#include "models/pasos_repartidor.h"
#include "models/tablero_ordenes.h"
#include "models/usuario.h"

namespace TarjetaOrdenes {

// States not named here, such as PorEnviar, PorRecoger and Cancelada, fall through to grey, and so
// does an unknown one.
QColor colorEstado(const QString &e) {
    if (e == EstadoOrden::Entregado || e == EstadoOrden::Recogido)
        return QColor(0x4C, 0xAF, 0x50);
    if (e == EstadoOrden::ListoParaRecoger || e == EstadoOrden::EnReparto || e == EstadoOrden::EnCamino)
        return QColor(0xFF, 0x98, 0x00);
    if (e == EstadoOrden::EnTransito)
        return QColor(0x21, 0x96, 0xF3);
    if (e == EstadoOrden::Atrasado)
        return QColor(0xDC, 0x26, 0x26);
    return QColor(0x9E, 0x9E, 0x9E);
}

QString iconoEstado(const QString &e) {
    if (e == EstadoOrden::Entregado || e == EstadoOrden::Recogido)
        return QStringLiteral("check_circle");
    if (e == EstadoOrden::ListoParaRecoger)
        return QStringLiteral("store");
    if (e == EstadoOrden::EnReparto)
        return QStringLiteral("scooter");
    if (e == EstadoOrden::EnCamino)
        return QStringLiteral("car");
    if (e == EstadoOrden::EnTransito)
        return QStringLiteral("truck");
    if (e == EstadoOrden::PorEnviar || e == EstadoOrden::PorRecoger)
        return QStringLiteral("schedule");
    if (e == EstadoOrden::Cancelada)
        return QStringLiteral("cancel");
    if (e == EstadoOrden::Atrasado)
        return QStringLiteral("warning");
    return QStringLiteral("help");
}

AccionTarjeta accionPara(const Orden &o, bool esRecolector) {
    // By the courier's kind, not the order's: a collector's board holds pickups, a courier's shipments.
    const auto puede = [&](PasoRepartidor paso) {
        return PasosRepartidor::admite(paso, o.estado, esRecolector, o.recogerEnSucursal);
    };
    // A collector's choice ends inside this block: without one of the two pickup steps there is no
    // button. Should two steps be admitted at once, the one tested first wins, here and below.
    if (esRecolector) {
        if (puede(PasoRepartidor::EnCamino))
            return AccionTarjeta::EnCamino;
        if (puede(PasoRepartidor::Recoger))
            return AccionTarjeta::MarcarRecogido;
        return AccionTarjeta::Ninguna;
    }
    // Tested before any step, so a shipment still waiting to be sent shows a notice in place of a
    // button.
    if (o.estado == EstadoOrden::PorEnviar)
        return AccionTarjeta::AvisoPorEnviar;
    if (puede(PasoRepartidor::IniciarReparto))
        return AccionTarjeta::IniciarReparto;
    if (puede(PasoRepartidor::ListoParaRecoger))
        return AccionTarjeta::ListoParaRecoger;
    if (puede(PasoRepartidor::Entregar))
        return AccionTarjeta::MarcarEntregado;
    return AccionTarjeta::Ninguna;
}

QString textoAccion(AccionTarjeta a) {
    switch (a) {
    case AccionTarjeta::IniciarReparto:
        return QStringLiteral("Iniciar Reparto");
    case AccionTarjeta::ListoParaRecoger:
        return QStringLiteral("Listo para recoger");
    case AccionTarjeta::MarcarEntregado:
        return QStringLiteral("Marcar Entregado");
    case AccionTarjeta::EnCamino:
        return QStringLiteral("En Camino");
    case AccionTarjeta::MarcarRecogido:
        return QStringLiteral("Marcar Recogido");
    // Ninguna and AvisoPorEnviar have no button, so they have no label either.
    default:
        return {};
    }
}

QString iconoAccion(AccionTarjeta a) {
    switch (a) {
    case AccionTarjeta::IniciarReparto:
        return QStringLiteral("truck");
    case AccionTarjeta::ListoParaRecoger:
        return QStringLiteral("store");
    case AccionTarjeta::EnCamino:
        return QStringLiteral("car");
    default:
        return QStringLiteral("check");
    }
}

// Green for the two steps that complete the order, orange for the ones on the way.
QColor colorAccion(AccionTarjeta a) {
    return (a == AccionTarjeta::MarcarEntregado || a == AccionTarjeta::MarcarRecogido) ? QColor(0x4C, 0xAF, 0x50)
                                                                                       : QColor(0xFF, 0x98, 0x00);
}

TarjetaOrden describir(const Orden &o, const ContextoTarjeta &c, const QDateTime &now) {
    TarjetaOrden t;
    t.id = o.id;
    t.numero = QStringLiteral("#") + o.numeroOrden;
    t.urgente = o.esUrgente;
    t.marcaFirma = o.requiereFirma;
    t.marcaRemesa = o.tieneRemesa;
    t.marcaPago = o.requierePago && !o.pagado;
    const bool vencida = TableroOrdenes::estaVencida(o, now);
    // An overdue order shows Atrasado in place of its own state, and the colour and icon follow
    // the text shown. `o.estado` is not touched, so the action further down is still chosen by the
    // real state.
    t.chipTexto = vencida ? EstadoOrden::Atrasado : o.estado;
    t.chipColor = colorEstado(t.chipTexto);
    t.chipIcono = iconoEstado(t.chipTexto);

    // Only a master courier gets this line, and an unassigned order has none. "Mine" is an exact
    // match of names; when the context holds no name, the order reads as assigned to the courier
    // it names.
    if (c.esRepartidorMaster && o.repartidor && !o.repartidor->isEmpty()) {
        t.propiedadMia = c.nombreRepartidor && *o.repartidor == *c.nombreRepartidor;
        t.propiedad = t.propiedadMia ? QStringLiteral("MI ORDEN") : QStringLiteral("Asignada a: ") + *o.repartidor;
    }

    t.esRecogida = o.esRecogida();
    if (t.esRecogida) {
        t.filas << TarjetaOrden::Fila{QStringLiteral("person"), QStringLiteral("Cliente:"), o.emisor};
        if (o.telefonoDestinatario && !o.telefonoDestinatario->isEmpty())
            t.filas << TarjetaOrden::Fila{QStringLiteral("phone"), QStringLiteral("Teléfono:"),
                                          *o.telefonoDestinatario};
        t.filas << TarjetaOrden::Fila{QStringLiteral("location"), QStringLiteral("Dirección de Recogida:"),
                                      TableroOrdenes::formatearDireccionCompleta(o)};
    } else {
        t.filas << TarjetaOrden::Fila{QStringLiteral("person"), QStringLiteral("De:"), o.emisor};
        t.filas << TarjetaOrden::Fila{QStringLiteral("person_outline"), QStringLiteral("Para:"), o.receptor};
        // The branch box needs both the flag and an entry for this order in the context. Without
        // the entry the address row is shown instead, so the card still has a destination.
        if (o.recogerEnSucursal && c.sucursales.contains(o.id)) {
            const QJsonObject s = c.sucursales.value(o.id);
            t.conSucursal = true;
            // A missing name and an empty one both end as "Sin nombre".
            const QString nombre = textoOpcional(s.value(QStringLiteral("nombre"))).value_or(QString());
            t.sucursalNombre = nombre.isEmpty() ? QStringLiteral("Sin nombre") : nombre;
            t.sucursalDireccion = TableroOrdenes::formatearDireccionSucursal(s);
            t.sucursalPrincipal = esVerdadero(s.value(QStringLiteral("es_principal")));
        } else {
            t.filas << TarjetaOrden::Fila{QStringLiteral("location"), QStringLiteral("Dirección:"),
                                          TableroOrdenes::formatearDireccionCompleta(o)};
        }
    }
    t.bultos = QString::number(o.cantidadBultos);
    if (o.requierePago)
        t.cobrar = QStringLiteral("Cobrar: $ %1 %2")
                       .arg(o.montoCobrar.toString(), MonedaDe::cifra(MonedaDe::Cifra::MontoCobrar, o));

    // Tested first, so a delivery to a branch shows no deadline, and its style replaces the
    // overdue one even when the chip reads Atrasado.
    if (o.recogerEnSucursal) {
        t.fechaTexto = QStringLiteral("Entregar en Sucursal");
        t.estiloFecha = TarjetaOrden::EstiloFecha::Sucursal;
    } else {
        t.fechaTexto = (t.esRecogida ? QStringLiteral("Recoger orden a más tardar ")
                                     : QStringLiteral("Entregar orden a más tardar ")) +
                       TableroOrdenes::formatearFecha(o.fechaEntrega);
        t.estiloFecha = vencida ? TarjetaOrden::EstiloFecha::Vencida : TarjetaOrden::EstiloFecha::Normal;
    }

    // What counts as finished depends on the courier: Recogido for a collector, Entregado for the
    // others, Cancelada for both. A finished order gets no action without asking accionPara().
    const bool terminada = c.esRecolector ? (o.estado == EstadoOrden::Recogido || o.estado == EstadoOrden::Cancelada)
                                          : (o.estado == EstadoOrden::Entregado || o.estado == EstadoOrden::Cancelada);
    t.accion = terminada ? AccionTarjeta::Ninguna : accionPara(o, c.esRecolector);
    if (t.accion == AccionTarjeta::AvisoPorEnviar) {
        const QString quien =
            (o.repartidor && !o.repartidor->isEmpty()) ? *o.repartidor : QStringLiteral("repartidor asignado");
        t.avisoPorEnviar = QStringLiteral("Orden esperando para ser recolectada por ") + quien +
                           QStringLiteral(" cuando arriba a Cuba");
    }
    // This goes by the order's kind, while the action goes by the courier's, and it comes on top
    // of the action: a PorEnviar shipment on a courier's board carries both the waiting notice and
    // this text.
    if (o.estado == EstadoOrden::PorEnviar && !t.esRecogida)
        t.bloqueo = QStringLiteral("Orden bloqueada: Aún procesándose en la agencia, esperando ser enviada a Cuba");
    return t;
}

} // namespace TarjetaOrdenes

// Follows the order in which OrdenCardDelegate::dibujar() draws the card and repeats some of its
// literals, such as "URGENTE" and "Recogida en Sucursal"; a text changed in one place must be
// changed in the other, or the model's texts no longer match the card. The payment, remittance and
// signature marks are bare icons and have no entry.
QStringList TarjetaOrden::textos() const {
    QStringList out{numero};
    if (urgente)
        out << QStringLiteral("URGENTE");
    out << chipTexto;
    if (propiedad)
        out << *propiedad;
    if (esRecogida)
        out << QStringLiteral("ORDEN DE RECOGIDA");
    for (const Fila &f : filas)
        out << f.etiqueta + QLatin1Char(' ') + f.valor;
    if (conSucursal) {
        out << QStringLiteral("Recogida en Sucursal") << QStringLiteral("Sucursal: ") + sucursalNombre
            << QStringLiteral("Dirección: ") + sucursalDireccion;
        if (sucursalPrincipal)
            out << QStringLiteral("Sucursal Principal");
    }
    out << QStringLiteral("Bultos: ") + bultos;
    if (cobrar)
        out << *cobrar;
    out << fechaTexto;
    // The notice and the button's label exclude each other, as they do on the drawn card.
    if (accion == AccionTarjeta::AvisoPorEnviar)
        out << avisoPorEnviar;
    else if (accion != AccionTarjeta::Ninguna)
        out << TarjetaOrdenes::textoAccion(accion);
    if (bloqueo)
        out << *bloqueo;
    return out;
}
