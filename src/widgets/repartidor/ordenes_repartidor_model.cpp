/*
 * Keeps two parallel lists, the orders and the card described for each, and fills both in
 * setOrdenes(), so one row number serves either. Reading a row only looks up the finished card.
 */
#include "widgets/repartidor/ordenes_repartidor_model.h"

void OrdenesRepartidorModel::setOrdenes(const QList<Orden> &ordenes, const ContextoTarjeta &contexto,
                                        const QDateTime &now) {
    beginResetModel();
    m_ordenes = ordenes;
    m_tarjetas.clear();
    m_tarjetas.reserve(ordenes.size());
    // Whether an order is overdue is judged against this `now`, so a card keeps that verdict until
    // the next call.
    for (const Orden &o : ordenes)
        m_tarjetas << TarjetaOrdenes::describir(o, contexto, now);
    endResetModel();
}

int OrdenesRepartidorModel::rowCount(const QModelIndex &parent) const {
    // A valid parent is a card, and cards have no children.
    return parent.isValid() ? 0 : int(m_tarjetas.size());
}

QVariant OrdenesRepartidorModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_tarjetas.size())
        return {};
    const TarjetaOrden &t = m_tarjetas.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return t.textos().join(QLatin1Char('\n'));
    case IdRole:
        return t.id;
    case TextosRole:
        return t.textos();
    case AccionRole:
        return int(t.accion);
    default:
        return {};
    }
}

int OrdenesRepartidorModel::filaDe(const QString &id) const {
    for (int i = 0; i < m_tarjetas.size(); ++i)
        if (m_tarjetas.at(i).id == id)
            return i;
    return -1;
}
