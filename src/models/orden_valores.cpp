/*
 * Decides what a stored state, kind or courier name means, by exact comparison with the header's
 * constants. The state rules build on one another and ask TipoOrden::esRecogida for the kind, so a
 * change to one predicate reaches those that call it.
 */
#include "models/orden_valores.h"

namespace EstadoOrden {

bool estaCerrado(const QString &estado) {
    return estado == Entregado || estado == Recogido || estado == Cancelada;
}

bool avanzadoPorRepartidor(const QString &estado) {
    return estado == EnReparto || estado == ListoParaRecoger || estado == EnCamino;
}

bool enManosDelRepartidor(const QString &estado) {
    return estado == EnReparto || estado == EnCamino;
}

bool admiteMarcaDeAtraso(const QString &estado) {
    // A state outside the known set passes all three tests and so may be marked late.
    return estado != Atrasado && !estaCerrado(estado) && !avanzadoPorRepartidor(estado);
}

std::optional<QString> trasNuevaFecha(const QString &estado, const std::optional<QString> &tipoOrden,
                                      const QDateTime &nueva, const QDateTime &ahora) {
    // A date equal to `ahora` is not ahead and gives none. A late pickup moved to tomorrow gives
    // "POR RECOGER".
    if (estado != Atrasado || !(nueva > ahora))
        return std::nullopt;
    return TipoOrden::esRecogida(tipoOrden) ? PorRecoger : PorEnviar;
}

QStringList envios() {
    return {PorEnviar, EnTransito, EnReparto, ListoParaRecoger, Entregado, Atrasado, Cancelada};
}

QStringList recogidas() {
    return {PorRecoger, EnCamino, Recogido};
}

QStringList deTipo(const std::optional<QString> &tipoOrden) {
    return TipoOrden::esRecogida(tipoOrden) ? recogidas() : envios();
}

} // namespace EstadoOrden

namespace TipoOrden {

bool esRecogida(const std::optional<QString> &tipoOrden) {
    return tipoOrden && *tipoOrden == Recogida;
}

QString efectivo(const std::optional<QString> &tipoOrden) {
    return esRecogida(tipoOrden) ? Recogida : Envio;
}

} // namespace TipoOrden

namespace Moneda {

QStringList todas() {
    return {CUP, USD};
}

} // namespace Moneda

namespace RepartidorOrden {

bool estaAsignado(const std::optional<QString> &repartidorNombre) {
    return repartidorNombre && !repartidorNombre->isEmpty() && *repartidorNombre != SinAsignar;
}

QString paraMostrar(const std::optional<QString> &repartidorNombre) {
    // The dereference relies on estaAsignado being true only when there is a value.
    return estaAsignado(repartidorNombre) ? *repartidorNombre : SinAsignar;
}

} // namespace RepartidorOrden
