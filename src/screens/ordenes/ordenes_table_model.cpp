/*
 * Supplies the orders table with its rows and with the rules for lateness, labels, row actions and
 * filters. setOrdenes stores the list and builds a search text and an id lookup by position;
 * aplicarFiltro then collects in m_visibles the positions that pass, so a row number of the view
 * indexes m_visibles and not m_ordenes. Lateness in the cells is judged at m_ahora, the time of
 * the last filter run, not at the current time. A timer armed after each run emits ordenVencida
 * once another order falls due, and filtering again with a new time brings the rows up to date.
 * The selection is kept by id, so it survives both filtering and reloading.
 */
#include "screens/ordenes/ordenes_table_model.h"

#include "models/orden_valores.h"
#include "platform/clock.h"

namespace OrdenesTabla {

// The comparison is strict: an order due at 10:00:00.000 is on time at that instant and late one
// millisecond later. Orders that are closed or have no estimated date are never late.
bool estaAtrasada(const Orden &orden, const QDateTime &ahora) {
    if (EstadoOrden::estaCerrado(orden.estado))
        return false;
    return orden.fechaEstimadaEntrega && ahora > *orden.fechaEstimadaEntrega;
}

// Lateness is worked out on each call and never written to orden.estado, which keeps the stored
// state.
QString estadoReal(const Orden &orden, const QDateTime &ahora) {
    return estaAtrasada(orden, ahora) ? EstadoOrden::Atrasado : orden.estado;
}

// The text equals the state except for ListoParaRecoger, which is shortened. A state not listed
// here still gets a label, in grey with the info icon and its own text.
EtiquetaEstado etiquetaEstado(const QString &estado) {
    const QColor gris(0x9E, 0x9E, 0x9E);
    const QColor naranja(0xFF, 0x98, 0x00);
    if (estado == EstadoOrden::Entregado)
        return {QColor(0x4C, 0xAF, 0x50), QStringLiteral("check_circle"), estado};
    if (estado == EstadoOrden::EnReparto)
        return {naranja, QStringLiteral("scooter"), estado};
    if (estado == EstadoOrden::EnTransito)
        return {QColor(0x21, 0x96, 0xF3), QStringLiteral("truck"), estado};
    if (estado == EstadoOrden::ListoParaRecoger)
        return {naranja, QStringLiteral("store"), QStringLiteral("LISTO PARA REC.")};
    if (estado == EstadoOrden::PorEnviar)
        return {gris, QStringLiteral("schedule"), estado};
    if (estado == EstadoOrden::Cancelada)
        return {gris, QStringLiteral("cancel"), estado};
    if (estado == EstadoOrden::Atrasado)
        return {QColor(0xDC, 0x26, 0x26), QStringLiteral("warning"), estado};
    return {gris, QStringLiteral("info"), estado};
}

// A late order normally shows only the late label. One whose state avanzadoPorRepartidor accepts
// keeps its own colour, icon and text, with the late state added after a dot, so the progress made
// is not hidden.
EtiquetaEstado etiquetaDe(const Orden &orden, const QDateTime &ahora) {
    if (estaAtrasada(orden, ahora) && EstadoOrden::avanzadoPorRepartidor(orden.estado)) {
        EtiquetaEstado etiqueta = etiquetaEstado(orden.estado);
        etiqueta.texto += QStringLiteral(" · ") + EstadoOrden::Atrasado;
        return etiqueta;
    }
    return etiquetaEstado(estadoReal(orden, ahora));
}

// The date is taken in the time zone the value already carries; nothing is converted to local time
// here.
QString formatDate(const QDateTime &fecha) {
    return fecha.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// The order of the list is the order of the actions. A delivered order can be viewed, printed or
// repeated, but not edited or deleted.
QList<AccionFila> accionesDe(const Orden &orden) {
    // Spaces and letter case are evened out first, so " entregado" is still treated as delivered.
    const QString estado = orden.estado.trimmed().toUpper();
    if (estado == EstadoOrden::Entregado)
        return {AccionFila::Ver, AccionFila::Recibo, AccionFila::Recargar};
    QList<AccionFila> acciones{AccionFila::Ver, AccionFila::Editar, AccionFila::Eliminar, AccionFila::Recibo};
    // An order without a type counts as not being a pickup and so gets the package label.
    if (orden.tipoOrden.value_or(QString()) != TipoOrden::Recogida)
        acciones.append(AccionFila::Etiqueta);
    if (estado == EstadoOrden::EnReparto)
        acciones.append(AccionFila::Mapa);
    return acciones;
}

// There is no default case, so compilers that check enum switches can warn when AccionFila gains a
// value. A new action needs a case here, in icono and in color; otherwise it gets an empty result.
QString tooltip(AccionFila accion) {
    switch (accion) {
    case AccionFila::Ver:
        return QStringLiteral("Ver detalles");
    case AccionFila::Editar:
        return QStringLiteral("Editar orden");
    case AccionFila::Eliminar:
        return QStringLiteral("Eliminar orden");
    case AccionFila::Recibo:
        return QStringLiteral("Imprimir recibo");
    case AccionFila::Etiqueta:
        return QStringLiteral("Imprimir etiqueta del paquete");
    case AccionFila::Mapa:
        return QStringLiteral("Ver ubicación del repartidor en tiempo real");
    case AccionFila::Recargar:
        return QStringLiteral("Recargar orden (crear nueva orden con mismo emisor y destinatario)");
    }
    return {};
}

QString icono(AccionFila accion) {
    switch (accion) {
    case AccionFila::Ver:
        return QStringLiteral("eye");
    case AccionFila::Editar:
        return QStringLiteral("edit");
    case AccionFila::Eliminar:
        return QStringLiteral("delete");
    case AccionFila::Recibo:
        return QStringLiteral("receipt");
    case AccionFila::Etiqueta:
        return QStringLiteral("print");
    case AccionFila::Mapa:
        return QStringLiteral("location");
    case AccionFila::Recargar:
        return QStringLiteral("replay");
    }
    return {};
}

QColor color(AccionFila accion) {
    switch (accion) {
    case AccionFila::Ver:
    case AccionFila::Mapa:
        return QColor(0x19, 0x76, 0xD2);
    case AccionFila::Editar:
    case AccionFila::Recibo:
        return QColor(0xFF, 0x98, 0x00);
    case AccionFila::Eliminar:
        return QColor(0xDC, 0x26, 0x26);
    case AccionFila::Etiqueta:
    case AccionFila::Recargar:
        return QColor(0x4C, 0xAF, 0x50);
    }
    return {};
}

// Type and state must both pass. The state chips compare the stored state, apart from ATRASADAS,
// which depends on ahora, and URGENTES, which reads a flag.
bool pasaTipoYEstado(const Orden &orden, const Filtro &filtro, const QDateTime &ahora) {
    if (filtro.tipoOrden && orden.tipoEfectivo() != *filtro.tipoOrden)
        return false;
    const QString &chip = filtro.estado;
    // Late orders count as active, since lateness does not change the stored state.
    if (chip == QLatin1String("ACTIVAS"))
        return orden.estado != EstadoOrden::Entregado && orden.estado != EstadoOrden::Cancelada;
    if (chip == QLatin1String("ENTREGADAS"))
        return orden.estado == EstadoOrden::Entregado;
    if (chip == QLatin1String("CANCELADAS"))
        return orden.estado == EstadoOrden::Cancelada;
    if (chip == QLatin1String("ATRASADAS"))
        return estaAtrasada(orden, ahora);
    if (chip == QLatin1String("URGENTES"))
        return orden.esUrgente;
    if (chip == EstadoOrden::PorRecoger || chip == EstadoOrden::EnCamino || chip == EstadoOrden::Recogido)
        return orden.estado == chip;
    // A chip with no rule above, an empty one included, filters nothing out.
    return true;
}

QString textoBusqueda(const Orden &orden) {
    // One string per order, the fields apart by a character no one types, so a search never spans two fields.
    const QChar separador(0x1F);
    return (orden.id + separador + orden.emisor + separador + orden.receptor + separador + orden.descripcion +
            separador + orden.direccionDestino + separador + orden.estado)
        .toLower();
}

} // namespace OrdenesTabla

OrdenesTableModel::OrdenesTableModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_vencimiento(new ClockTimer(this)) {
    m_vencimiento->setSingleShot(true);
    // proximoVencimiento judges by m_ahora, so an order that fell due since the last filter run is
    // still returned and can be compared with the clock. If none is due yet, the timer woke at its
    // one-hour limit and is armed again. After ordenVencida it stays stopped until aplicarFiltro
    // runs.
    connect(m_vencimiento, &ClockTimer::timeout, this, [this] {
        const std::optional<QDateTime> proximo = proximoVencimiento();
        if (proximo && *proximo < appClock().now())
            Q_EMIT ordenVencida();
        else
            armarVencimiento(appClock().now());
    });
}

// A valid parent is a cell, and cells of a flat table have no children.
int OrdenesTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_visibles.size());
}

int OrdenesTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : NumColumnas;
}

QVariant OrdenesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Titles are looked up by position, so this list must follow the order of the columns. The
    // first is blank, and a section out of range gives an empty title.
    static const QStringList titulos{
        QString(),
        QStringLiteral("NÚMERO"),
        QStringLiteral("Acciones"),
        QStringLiteral("ESTADO"),
        QStringLiteral("BULTOS"),
        QStringLiteral("Repartidor Asignado"),
        QStringLiteral("EMISOR"),
        QStringLiteral("DESTINATARIO"),
        QStringLiteral("DIRECCIÓN"),
        QStringLiteral("FECHA ENVIO"),
        QStringLiteral("FECHA ENTREGA"),
        QStringLiteral("OBSERVACIONES"),
        QStringLiteral("CREADA POR"),
    };
    return titulos.value(section);
}

Qt::ItemFlags OrdenesTableModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    // Delivered orders get no usable check box, which keeps them from being ticked for the bulk
    // actions.
    if (index.column() == ColSeleccion && filtrada(index.row()).estado != EstadoOrden::Entregado)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant OrdenesTableModel::data(const QModelIndex &index, int role) const {
    // An index kept from before a filter run may point past the shorter list.
    if (!index.isValid() || index.row() >= m_visibles.size())
        return {};
    const Orden &orden = filtrada(index.row());
    if (role == OrdenIdRole)
        return orden.id;
    if (role == Qt::CheckStateRole && index.column() == ColSeleccion)
        return estaSeleccionada(orden.id) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::BackgroundRole && orden.esUrgente)
        return QColor(0xFF, 0xEB, 0xEE);
    // Display and tooltip share the texts below, so hovering shows in full a text the cell has
    // cut.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case ColNumero:
        return QStringLiteral("#") + orden.numeroOrden;
    case ColEstado:
        // Using m_ahora and not the clock keeps the label in step with the ATRASADAS filter, which
        // was evaluated at the same time.
        return OrdenesTabla::etiquetaDe(orden, m_ahora).texto;
    case ColBultos:
        return QString::number(orden.cantidadBultos);
    case ColRepartidor:
        return orden.repartidor && !orden.repartidor->isEmpty() ? *orden.repartidor : QStringLiteral("Sin asignar");
    case ColEmisor:
        return orden.emisor;
    case ColDestinatario:
        return orden.receptor;
    case ColDireccion:
        return orden.direccionDestino;
    case ColFechaEnvio:
        return OrdenesTabla::formatDate(orden.fechaCreacion);
    case ColFechaEntrega:
        return orden.fechaEntrega ? OrdenesTabla::formatDate(*orden.fechaEntrega) : QStringLiteral("-");
    case ColObservaciones:
        return orden.descripcion;
    case ColCreadaPor:
        return orden.creadoPorNombre.value_or(QStringLiteral("N/A"));
    default:
        return {};
    }
}

// m_textos runs parallel to m_ordenes and m_porId maps each id to its position, so all three must
// be rebuilt together. If an id came twice, the lookup would keep the later position.
void OrdenesTableModel::setOrdenes(QList<Orden> ordenes) {
    m_ordenes = std::move(ordenes);
    m_textos.clear();
    m_textos.reserve(m_ordenes.size());
    m_porId.clear();
    m_porId.reserve(m_ordenes.size());
    for (int i = 0; i < m_ordenes.size(); ++i) {
        m_textos.append(OrdenesTabla::textoBusqueda(m_ordenes.at(i)));
        m_porId.insert(m_ordenes.at(i).id, i);
    }
    // Until this runs, m_visibles still holds positions in the old list. The last filter and its
    // time are reused, so lateness moves on only when aplicarFiltro is given a new time.
    aplicarFiltro(m_filtro, m_ahora);
}

// Returns nullptr for an unknown id. The pointer leads into m_ordenes, so it must not be kept
// across setOrdenes.
const Orden *OrdenesTableModel::ordenPorId(const QString &id) const {
    const auto it = m_porId.constFind(id);
    return it == m_porId.cend() ? nullptr : &m_ordenes.at(*it);
}

// Changes the order and its search text, which contains the state, but neither signals the view
// nor filters again. The row keeps its place until aplicarFiltro runs.
void OrdenesTableModel::setEstado(const QString &id, const QString &estado) {
    const auto it = m_porId.constFind(id);
    if (it == m_porId.cend())
        return;
    m_ordenes[*it].estado = estado;
    m_textos[*it] = OrdenesTabla::textoBusqueda(m_ordenes.at(*it));
}

// Rebuilds the visible rows inside a model reset, which makes views drop their old indexes. The
// search is lowercased because the stored texts are, and it must appear within a single field.
void OrdenesTableModel::aplicarFiltro(const OrdenesTabla::Filtro &filtro, const QDateTime &ahora) {
    beginResetModel();
    m_filtro = filtro;
    m_ahora = ahora;
    m_visibles.clear();
    const QString busqueda = filtro.busqueda.toLower();
    for (int i = 0; i < m_ordenes.size(); ++i) {
        if (!OrdenesTabla::pasaTipoYEstado(m_ordenes.at(i), filtro, ahora))
            continue;
        if (!busqueda.isEmpty() && !m_textos.at(i).contains(busqueda))
            continue;
        m_visibles.append(i);
    }
    endResetModel();
    armarVencimiento(ahora);
}

// Waits one millisecond beyond the due time because lateness is strict: an order due in 250 ms
// gives 251, one already past gives 1, and one due in three hours gives 3600000, after which the
// timer looks again.
void OrdenesTableModel::armarVencimiento(const QDateTime &ahora) {
    m_vencimiento->stop();
    // Stopping comes first so that an earlier wait cannot fire when no order is left to fall due.
    const std::optional<QDateTime> proximo = proximoVencimiento();
    if (!proximo)
        return;
    // At most an hour ahead, so that a machine that slept or a clock that was set looks again soon.
    const qint64 espera = std::clamp<qint64>(ahora.msecsTo(*proximo) + 1, 1, 3600 * 1000);
    m_vencimiento->start(std::chrono::milliseconds(espera));
}

// Finds the earliest due time among all orders, hidden ones included, since an order that turns
// late may then enter the filter.
std::optional<QDateTime> OrdenesTableModel::proximoVencimiento() const {
    std::optional<QDateTime> proximo;
    for (const Orden &orden : m_ordenes) {
        // Orders already late at m_ahora are skipped, or the timer would keep firing for them.
        // Closed orders need their own test because estaAtrasada answers false for them.
        if (!orden.fechaEstimadaEntrega || OrdenesTabla::estaAtrasada(orden, m_ahora) ||
            EstadoOrden::estaCerrado(orden.estado))
            continue;
        if (!proximo || *orden.fechaEstimadaEntrega < *proximo)
            proximo = *orden.fechaEstimadaEntrega;
    }
    return proximo;
}

QList<Orden> OrdenesTableModel::ordenesFiltradas() const {
    QList<Orden> lista;
    lista.reserve(m_visibles.size());
    for (int i : m_visibles)
        lista.append(m_ordenes.at(i));
    return lista;
}

// Replaces the selection, keeping the given order and dropping repeats: a, b, a becomes a, b. The
// list holds the order and the set answers lookups, so both must contain the same ids.
void OrdenesTableModel::setSeleccion(const QStringList &ids) {
    m_seleccion.clear();
    m_seleccionSet.clear();
    for (const QString &id : ids) {
        if (m_seleccionSet.contains(id))
            continue;
        m_seleccion.append(id);
        m_seleccionSet.insert(id);
    }
    seleccionCambiada();
}

void OrdenesTableModel::alternarSeleccion(const QString &id) {
    // remove reports whether the id was there, so one call both tests and deselects. A newly
    // selected id goes to the end of the list.
    if (m_seleccionSet.remove(id)) {
        m_seleccion.removeOne(id);
    } else {
        m_seleccion.append(id);
        m_seleccionSet.insert(id);
    }
    seleccionCambiada();
}

void OrdenesTableModel::seleccionCambiada() {
    // With no visible rows the last index would be row -1, so the cell signal is skipped.
    // seleccionModificada is still emitted, because selected orders may be hidden by the filter.
    if (!m_visibles.isEmpty())
        Q_EMIT dataChanged(index(0, ColSeleccion), index(int(m_visibles.size()) - 1, ColSeleccion),
                           {Qt::CheckStateRole});
    Q_EMIT seleccionModificada();
}

// An unchanged set returns early and spares a repaint. The cell texts do not depend on m_activos;
// the signal only makes the courier column draw itself again.
void OrdenesTableModel::setRepartidoresActivos(const QSet<QString> &nombres) {
    if (nombres == m_activos)
        return;
    m_activos = nombres;
    if (!m_visibles.isEmpty())
        Q_EMIT dataChanged(index(0, ColRepartidor), index(int(m_visibles.size()) - 1, ColRepartidor));
}

// An order without a courier is never active, even if the set held an empty name.
bool OrdenesTableModel::esRepartidorActivo(const QString &nombre) const {
    return !nombre.isEmpty() && m_activos.contains(nombre);
}
