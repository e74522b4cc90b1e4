#include "models/pasos_repartidor.h"

#include "models/orden_valores.h"

namespace PasosRepartidor {

const QList<Regla> &reglas() {
    namespace E = EstadoOrden;
    // A late order ("ATRASADO") is still the courier's or collector's to start: the orders table marks it so
    // before he set out, and only staff could move it back.
    static const QList<Regla> kReglas{
        {PasoRepartidor::IniciarReparto, false, {E::EnTransito, E::Atrasado}, E::EnReparto},
        {PasoRepartidor::ListoParaRecoger, false, {E::EnReparto}, E::ListoParaRecoger, true},
        {PasoRepartidor::Entregar, false, {E::EnReparto, E::ListoParaRecoger}, E::Entregado},
        {PasoRepartidor::CorregirListo, false, {E::ListoParaRecoger}, E::EnReparto, false},
        {PasoRepartidor::EnCamino, true, {E::PorRecoger, E::Atrasado}, E::EnCamino},
        {PasoRepartidor::Recoger, true, {E::EnCamino}, E::Recogido},
    };
    return kReglas;
}

const Regla &regla(PasoRepartidor paso) {
    for (const Regla &r : reglas())
        if (r.paso == paso)
            return r;
    Q_UNREACHABLE();
}

QStringList desde(PasoRepartidor paso) {
    return regla(paso).desde;
}

bool admite(PasoRepartidor paso, const QString &estado, bool recogida, bool recogerEnSucursal) {
    const Regla &r = regla(paso);
    return r.recogida == recogida && r.desde.contains(estado) && (!r.enSucursal || *r.enSucursal == recogerEnSucursal);
}

bool admite(PasoRepartidor paso, const Orden &orden) {
    return admite(paso, orden.estado, orden.esRecogida(), orden.recogerEnSucursal);
}

} // namespace PasosRepartidor
