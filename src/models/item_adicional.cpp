/*
 * Converts extra items between their stored JSON and the struct, and works out what each one
 * charges. Numbers are read leniently, but cargo uses only the price fields of the item's own
 * kind, so leftovers in the others cost nothing.
 */
#include "models/item_adicional.h"

#include "models/peso.h"

namespace {

// Text is trimmed and must be a number as a whole: " 2.5 " gives 2.5, while "12,5" or "" gives 0.
double readNumber(const QJsonValue &value) {
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? number : 0.0;
    }
    return 0.0;
}

} // namespace

ItemAdicional ItemAdicional::fromJson(const QJsonObject &json) {
    ItemAdicional item;
    item.nombre = json.value(QLatin1String("nombre")).toString();
    const QJsonValue tipo = json.value(QLatin1String("tipo"));
    // Without this check a missing tipo would become an empty text, which cargo charges at 0,
    // instead of staying "LB".
    if (tipo.isString())
        item.tipo = tipo.toString();
    item.precioPorLibra = readNumber(json.value(QLatin1String("precio_por_libra")));
    item.peso = readNumber(json.value(QLatin1String("peso")));
    item.precioFijo = readNumber(json.value(QLatin1String("precio_fijo")));
    return item;
}

QJsonObject ItemAdicional::toJson() const {
    return {{QStringLiteral("nombre"), nombre},
            {QStringLiteral("tipo"), tipo},
            {QStringLiteral("precio_por_libra"), precioPorLibra},
            {QStringLiteral("peso"), peso},
            {QStringLiteral("precio_fijo"), precioFijo}};
}

Money ItemAdicional::cargo() const {
    if (tipo == TipoLibra)
        return Peso::deLibras(peso).cargo(precioPorLibra);
    if (tipo == TipoPrecioFijo)
        return Money::fromDouble(precioFijo);
    return Money();
}

std::optional<QJsonArray> ItemAdicional::paraGuardar(const QList<ItemAdicional> &items) {
    QJsonArray list;
    // The trimmed name only decides whether the item is kept; the name itself is stored as typed.
    for (const ItemAdicional &item : items)
        if (!item.nombre.trimmed().isEmpty())
            list.append(item.toJson());
    if (list.isEmpty())
        return std::nullopt;
    return list;
}
