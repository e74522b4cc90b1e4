/*
 * Decides which orders the courier board lists and in what sequence, and formats the texts beside
 * them. ordenesFiltradas runs the whole path: filtrar drops orders by state chip, own-orders chip
 * and search, then aplicarOrdenamiento sorts the rest. Nothing is stored between calls, and both
 * steps receive the same "now", so lateness and age are judged at one instant.
 */
#include "models/tablero_ordenes.h"

#include "models/configuracion_envios.h"
#include "models/orden_valores.h"
#include "models/sucursal.h"
#include "models/usuario.h"

#include <algorithm>
#include <limits>

QStringList FiltroEstado::chips(bool esRecolector) {
    // A chip added here also needs its branch in pasaFiltroEstado, which lets every order through
    // for a filter it does not know.
    if (esRecolector)
        return {Activas, PorRecoger, EnCamino, Recogido};
    return {Activas, Urgentes, Atrasadas, Entregadas};
}

PrioridadTablero PrioridadTablero::fromRow(const QJsonObject &row) {
    const ConfiguracionEnvios c = ConfiguracionEnvios::desdeFila(row);
    // Filled by position: the three values must follow the order of the struct's fields. All three
    // fields are bool, so a swap would still compile.
    return {c.prioridadUrgentes, c.ordenarPorFecha, c.ordenarPorDistancia};
}

QString PrioridadTablero::columnas() {
    return ConfiguracionEnvios::listaColumnas({QStringLiteral("prioridad_urgentes"),
                                               QStringLiteral("ordenar_por_fecha"),
                                               QStringLiteral("ordenar_por_distancia")});
}

namespace TableroOrdenes {

bool estaVencida(const Orden &orden, const QDateTime &now) {
    // An order without an estimate is not overdue, and one due exactly at `now` is not overdue
    // yet.
    return orden.fechaEstimadaEntrega && *orden.fechaEstimadaEntrega < now && orden.estado != EstadoOrden::Entregado;
}

bool pasaFiltroEstado(const Orden &orden, const QString &filtro, bool esRecolector, const QDateTime &now) {
    const QString &e = orden.estado;
    if (esRecolector) {
        // For a collector the work ends at pickup, so "ACTIVAS" hides picked-up orders here, while
        // for a courier it hides delivered ones.
        if (filtro == FiltroEstado::Activas)
            return e != EstadoOrden::Recogido && e != EstadoOrden::Cancelada;
        if (filtro == FiltroEstado::PorRecoger)
            return e == EstadoOrden::PorRecoger;
        if (filtro == FiltroEstado::EnCamino)
            return e == EstadoOrden::EnCamino;
        if (filtro == FiltroEstado::Recogido)
            return e == EstadoOrden::Recogido;
        return true;
    }
    if (filtro == FiltroEstado::Activas)
        return e != EstadoOrden::Entregado && e != EstadoOrden::Cancelada;
    if (filtro == FiltroEstado::Entregadas)
        return e == EstadoOrden::Entregado;
    if (filtro == FiltroEstado::Urgentes)
        return orden.esUrgente;
    // Late by either sign: the stored state says so, or the estimate has passed while the state
    // still says something else.
    if (filtro == FiltroEstado::Atrasadas)
        return e == EstadoOrden::Atrasado || estaVencida(orden, now);
    return true;
}

QList<Orden> filtrar(const QList<Orden> &ordenes, const CriteriosTablero &c, const QDateTime &now) {
    const QString busqueda = c.busqueda.toLower();
    // The own-orders chip counts only for a master courier; for anyone else it is ignored.
    const bool soloMias = c.esRepartidorMaster && c.filtroRepartidor == FiltroRepartidor::Mias;
    QList<Orden> out;
    for (const Orden &o : ordenes) {
        if (!pasaFiltroEstado(o, c.filtroEstado, c.esRecolector, now))
            continue;
        // Ownership is an exact match of names, so an order with no courier, or a user with no
        // name, gives no match.
        if (soloMias && (!o.repartidor || !c.nombreRepartidor || *o.repartidor != *c.nombreRepartidor))
            continue;
        // One match among the four fields is enough. The search text is lower-cased but not
        // trimmed, so a typed space has to be found too.
        if (!busqueda.isEmpty() && !o.numeroOrden.toLower().contains(busqueda) &&
            !o.emisor.toLower().contains(busqueda) && !o.receptor.toLower().contains(busqueda) &&
            !o.direccionDestino.toLower().contains(busqueda))
            continue;
        out << o;
    }
    return out;
}

QHash<QString, double> calcularDistancias(const QList<Orden> &ordenes, bool hayUbicacion, const QDateTime &now) {
    QHash<QString, double> keys;
    if (!hayUbicacion)
        return keys;
    constexpr qint64 kDayMs = 24LL * 3600 * 1000;
    for (const Orden &o : ordenes) {
        const qint64 ageMs = o.fechaCreacion.msecsTo(now);
        // An order created 53 hours ago gives 2 whole days, so 2000.0; one dated 5 hours ahead
        // gives 0, not -1000.
        keys.insert(o.id, double(ageMs / kDayMs) * 1000.0); // integer division truncates toward zero
    }
    return keys;
}

QList<Orden> aplicarOrdenamiento(const QList<Orden> &ordenes, const PrioridadTablero &p, bool hayUbicacion,
                                 const QDateTime &now) {
    QList<Orden> trabajo;
    QList<Orden> porEnviar;
    for (const Orden &o : ordenes) {
        // Case and outer spaces are ignored here, so " por enviar " also goes to the group that
        // closes the list.
        if (o.estado.trimmed().toUpper() == EstadoOrden::PorEnviar)
            porEnviar << o;
        else
            trabajo << o;
    }
    const bool conDistancia = p.ordenarPorDistancia && hayUbicacion;
    const QHash<QString, double> keys =
        conDistancia ? calcularDistancias(trabajo, true, now) : QHash<QString, double>();
    constexpr double kLejos = std::numeric_limits<double>::infinity();
    // Each rule answers only when the two orders differ in it and otherwise passes to the next,
    // which keeps the comparison consistent, as std::stable_sort requires. With all rules on,
    // urgent orders lead, then those fewer days old (1000 before 3000), then the earlier creation
    // date within the same day count.
    std::stable_sort(trabajo.begin(), trabajo.end(), [&](const Orden &a, const Orden &b) {
        if (p.prioridadUrgentes && a.esUrgente != b.esUrgente)
            return a.esUrgente;
        if (conDistancia) {
            const double da = keys.value(a.id, kLejos);
            const double db = keys.value(b.id, kLejos);
            if (da != db)
                return da < db;
        }
        if (p.ordenarPorFecha && a.fechaCreacion != b.fechaCreacion)
            return a.fechaCreacion < b.fechaCreacion;
        // Reached with equal dates or with the date rule off. Equal dates give false both ways,
        // and the stable sort then keeps their incoming order.
        return a.fechaCreacion > b.fechaCreacion;
    });
    std::stable_sort(porEnviar.begin(), porEnviar.end(),
                     [](const Orden &a, const Orden &b) { return a.fechaCreacion > b.fechaCreacion; });
    return trabajo + porEnviar;
}

QList<Orden> ordenesFiltradas(const QList<Orden> &ordenes, const CriteriosTablero &criterios,
                              const PrioridadTablero &prioridad, bool hayUbicacion, const QDateTime &now) {
    return aplicarOrdenamiento(filtrar(ordenes, criterios, now), prioridad, hayUbicacion, now);
}

QString formatearFecha(const std::optional<QDateTime> &fecha) {
    if (!fecha || !fecha->isValid())
        return QStringLiteral("No definida");
    const QDate d = fecha->date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

namespace {
QString unir(const QStringList &partes) {
    QStringList llenas;
    // Blank pieces are dropped, but the others are joined untrimmed. Sucursal::direccionEnUnaLinea
    // differs: it keeps a piece made only of spaces.
    for (const QString &p : partes)
        if (!p.trimmed().isEmpty())
            llenas << p;
    return llenas.isEmpty() ? QStringLiteral("Dirección no especificada") : llenas.join(QStringLiteral(", "));
}
} // namespace

QString formatearDireccionCompleta(const Orden &orden) {
    return unir({orden.direccionDestino, orden.municipioDestino.value_or(QString()),
                 orden.provinciaDestino.value_or(QString())});
}

QString formatearDireccionSucursal(const QJsonObject &s) {
    return Sucursal::direccionEnUnaLinea(s);
}

QString textoContador(int count) {
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

} // namespace TableroOrdenes
