#pragma once

#include "widgets/repartidor/tarjeta_orden.h"

#include <QAbstractListModel>
#include <QList>

// The courier board's cards: one row per listed order, described once when the list changes.
class OrdenesRepartidorModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the order's id
        TextosRole,                // QStringList: every text of the card
        AccionRole,                // int(AccionTarjeta)
    };

    using QAbstractListModel::QAbstractListModel;

    void setOrdenes(const QList<Orden> &ordenes, const ContextoTarjeta &contexto, const QDateTime &now);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const TarjetaOrden &tarjeta(int row) const { return m_tarjetas.at(row); }
    const Orden &orden(int row) const { return m_ordenes.at(row); }
    // The row of the order with this id, or -1.
    int filaDe(const QString &id) const;

private:
    QList<Orden> m_ordenes;
    QList<TarjetaOrden> m_tarjetas;
};
