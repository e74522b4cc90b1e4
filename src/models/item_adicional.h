#pragma once

#include "models/money.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One extra item charged with an order: an element of `ordenes.items_adicionales`, always stored with all five
// keys. Prices are USD.
struct ItemAdicional {
    static inline const QString TipoLibra = QStringLiteral("LB");               // priced by the pound
    static inline const QString TipoPrecioFijo = QStringLiteral("PRECIO_FIJO"); // a fixed price

    QString nombre;
    QString tipo = TipoLibra;    // a new item starts by the pound
    double precioPorLibra = 0.0; // USD per pound ("LB")
    double peso = 0.0;           // pounds ("LB")
    double precioFijo = 0.0;     // USD ("PRECIO_FIJO")

    // Reads a stored element; missing or unreadable values keep the new-item defaults.
    static ItemAdicional fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // precio_por_libra × peso (to the thousandth, as Peso keeps it and receipts print it) for "LB", precio_fijo for
    // "PRECIO_FIJO", to the cent; 0 for any other kind.
    Money cargo() const;

    // The column value to write: the items whose trimmed name is not empty, or none (JSON null) when no item is
    // left, because an empty list is never stored.
    static std::optional<QJsonArray> paraGuardar(const QList<ItemAdicional> &items);

    bool operator==(const ItemAdicional &) const = default;
};
