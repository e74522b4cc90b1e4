/*
 * Turns backend or cached JSON rows into Orden records and back. fromJsonList hands each object
 * row to fromJson, which pulls the columns through the small readers below. Those readers take an
 * absent or null column as no value, and the strict ones call fail on a wrong kind, whose
 * OrdenParseError ends the reading of that row while fromJsonList goes on with the next. toJson
 * writes the same column names through the nullable overloads, so the two functions have to change
 * together. The short methods at the end answer questions from the loaded fields and leave the
 * kind and courier rules to TipoOrden and RepartidorOrden.
 */
#include "models/orden.h"

#include "models/fecha_iso.h"
#include "models/item_adicional.h"
#include "models/orden_valores.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcModels, "quenzar.models")

namespace {

using Row = QJsonObject;

// The names carry their Spanish article because fail puts them straight into its sentence. Null
// and undefined both end in the default.
QString kindName(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return QStringLiteral("un valor lógico");
    case QJsonValue::Double:
        return QStringLiteral("un número");
    case QJsonValue::String:
        return QStringLiteral("un texto");
    case QJsonValue::Array:
        return QStringLiteral("una lista");
    case QJsonValue::Object:
        return QStringLiteral("un objeto");
    default:
        return QStringLiteral("nada");
    }
}

// Being noreturn, it lets the readers end on this call without a return value. A number in
// `descripcion` gives "descripcion: se esperaba un texto y llegó un número".
[[noreturn]] void fail(const QString &column, const QString &expected, const QJsonValue &got) {
    throw OrdenParseError(column, QStringLiteral("se esperaba %1 y llegó %2").arg(expected, kindName(got)));
}

// A missing key reads as undefined, so it counts the same as a JSON null. Empty text, 0 and false
// are present values.
bool present(const QJsonValue &value) {
    return !value.isNull() && !value.isUndefined();
}

// Strict: a number is not converted but throws. Empty text is returned as a value, so a default
// given with value_or does not replace it.
std::optional<QString> text(const Row &row, const QString &column) {
    const QJsonValue value = row.value(column);
    if (!present(value))
        return std::nullopt;
    if (!value.isString())
        fail(column, QStringLiteral("un texto"), value);
    return value.toString();
}

// Columns that are turned into text whatever they hold.
QString anyAsText(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Below 2^53 a double holds every whole number exactly, so 42.0 becomes "42" without point
        // or exponent. The bound also keeps the cast within qint64.
        if (std::trunc(number) == number && std::abs(number) < 9007199254740992.0)
            return QString::number(qint64(number));
        // The shortest digits that read back as the same double: 0.1 gives "0.1", not a long
        // binary expansion.
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Reached for null and for a missing key. asText filters both out first, but fromJson calls
    // this directly for `id`.
    default:
        return QStringLiteral("null");
    }
}

// The lenient counterpart of text: a number, list or map becomes text instead of failing the row.
std::optional<QString> asText(const Row &row, const QString &column) {
    const QJsonValue value = row.value(column);
    if (!present(value))
        return std::nullopt;
    return anyAsText(value);
}

std::optional<double> real(const Row &row, const QString &column) {
    const QJsonValue value = row.value(column);
    if (!present(value))
        return std::nullopt;
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    fail(column, QStringLiteral("un número"), value);
}

// Text that Money::parse does not accept throws rather than counting as zero, so an unreadable
// amount cannot pass for nothing to charge.
std::optional<Money> money(const Row &row, const QString &column) {
    const QJsonValue value = row.value(column);
    if (!present(value))
        return std::nullopt;
    if (value.isDouble())
        return Money::fromDouble(value.toDouble());
    if (value.isString())
        if (auto amount = Money::parse(value.toString()))
            return amount;
    fail(column, QStringLiteral("un importe"), value);
}

// Only a JSON true or false is accepted: 1 or "true" throws, while null and a missing key read as
// false.
bool truth(const Row &row, const QString &column) {
    const QJsonValue value = row.value(column);
    if (!present(value))
        return false;
    if (!value.isBool())
        fail(column, QStringLiteral("un valor lógico"), value);
    return value.toBool();
}

int integer(const Row &row, const QString &column, int fallback) {
    const QJsonValue value = row.value(column);
    if (!present(value))
        return fallback;
    // NaN stands for "nothing read": it fails the finite check below, so lists, booleans and
    // unreadable text all end in the same fail.
    double number = std::numeric_limits<double>::quiet_NaN();
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        const qlonglong parsed = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            number = double(parsed);
    }
    // The range has to be checked before the cast, since converting a double outside int is
    // undefined. The number 3.0 gives 3, while 2.5 and 3000000000 throw. As text, "3" is accepted
    // but "3.0" is not, because toLongLong takes no decimal point.
    if (std::isfinite(number) && std::trunc(number) == number && number >= std::numeric_limits<int>::min() &&
        number <= std::numeric_limits<int>::max())
        return int(number);
    fail(column, QStringLiteral("un número entero"), value);
}

std::optional<QDateTime> dateTime(const Row &row, const QString &column) {
    const QJsonValue value = row.value(column);
    if (!present(value))
        return std::nullopt;
    if (value.isString())
        if (auto parsed = FechaIso::parse(value.toString()))
            return parsed;
    fail(column, QStringLiteral("una fecha ISO 8601"), value);
}

// No list and an empty list stay distinct: null gives none, [] gives an empty list. One element
// that is not a map fails the whole row instead of being skipped.
std::optional<QList<QJsonObject>> items(const Row &row, const QString &column) {
    const QJsonValue value = row.value(column);
    if (!present(value))
        return std::nullopt;
    if (!value.isArray())
        fail(column, QStringLiteral("una lista"), value);
    QList<QJsonObject> list;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            fail(column, QStringLiteral("un objeto en cada elemento"), element);
        list.append(element.toObject());
    }
    return list;
}

// The embedded recipient: a map, or the first element of a non-empty list; anything else is none.
std::optional<Row> embeddedRow(const QJsonValue &value) {
    if (value.isObject())
        return value.toObject();
    if (value.isArray()) {
        // Only the first element counts; later ones are ignored. Unlike the column readers, this
        // function does not throw on an unexpected shape.
        const QJsonArray list = value.toArray();
        if (!list.isEmpty() && list.first().isObject())
            return list.first().toObject();
    }
    return std::nullopt;
}

// Both arguments are evaluated before the call, so a wrong kind in the second column throws even
// when the first has a value. An empty text in `a` still wins over `b`, since only a missing value
// falls through.
template <typename T> std::optional<T> firstOf(std::optional<T> a, std::optional<T> b) {
    return a ? a : b;
}

// The nullable overloads write an explicit null where there is no value, which the readers above
// take the same way as a missing key.
QJsonValue nullable(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue nullable(const std::optional<double> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue nullable(const std::optional<Money> &value) {
    return value ? QJsonValue(value->toDouble()) : QJsonValue(QJsonValue::Null);
}

QJsonValue nullable(const std::optional<QDateTime> &value) {
    return value ? QJsonValue(FechaIso::format(*value)) : QJsonValue(QJsonValue::Null);
}

} // namespace

// fromJson starts from this constructor and replaces the date only when the row has one. The date
// takes part in operator==, so two default orders made at different clock times are not equal.
Orden::Orden()
    : fechaCreacion(appClock().now()) {}

Orden Orden::fromJson(const QJsonObject &row) {
    Orden o;

    std::optional<QString> embNombre, embTelefono, embMunicipio, embProvincia, embConsejo;
    // The embedded rows are read first because several fields below choose between them and the
    // row's own columns. An error in here names the inner column alone, such as "nombre", without
    // saying that it came from `destinatarios`.
    if (const auto embedded = embeddedRow(row.value(QLatin1String("destinatarios")))) {
        embNombre = text(*embedded, QStringLiteral("nombre"));
        embTelefono = text(*embedded, QStringLiteral("telefono"));
        embMunicipio = text(*embedded, QStringLiteral("municipio"));
        embProvincia = text(*embedded, QStringLiteral("provincia"));
        embConsejo = text(*embedded, QStringLiteral("consejo_popular_batey"));
    }
    std::optional<QString> creadorNombre, creadorEmail;
    // Used only when it is a map; a plain text or number here is ignored without an error.
    if (const QJsonValue creador = row.value(QLatin1String("creado_por")); creador.isObject()) {
        creadorNombre = text(creador.toObject(), QStringLiteral("nombre"));
        creadorEmail = text(creador.toObject(), QStringLiteral("email"));
    }

    // For municipality and province the embedded recipient wins over the row's own column, the
    // reverse of the name, phone and `consejo_popular_batey` below. With `municipio_destino` "A"
    // and an embedded "B" the order gets "B", which toJson then writes as `municipio_destino`.
    o.municipioDestino = firstOf(embMunicipio, text(row, QStringLiteral("municipio_destino")));
    o.provinciaDestino = firstOf(embProvincia, text(row, QStringLiteral("provincia_destino")));
    // This copy has no key in toJson and is derived again at each read. Code that changes the
    // province has to set both fields, or the order will differ from itself after a round trip
    // through the cache.
    o.ciudadDestino = o.provinciaDestino;

    // Read leniently, so a numeric id 42 becomes "42" and a missing id does not fail the row.
    o.id = anyAsText(row.value(QLatin1String("id")));
    o.numeroOrden = text(row, QStringLiteral("numero_orden")).value_or(QStringLiteral("N/A"));
    o.emisor = text(row, QStringLiteral("emisor_nombre")).value_or(QStringLiteral("Sin emisor"));
    // The embedded name and the default step in only for a null or missing column; an empty
    // `destinatario_nombre` stays empty.
    o.receptor = firstOf(text(row, QStringLiteral("destinatario_nombre")), embNombre)
                     .value_or(QStringLiteral("Sin destinatario"));
    o.descripcion = text(row, QStringLiteral("descripcion")).value_or(QString());
    o.direccionDestino = text(row, QStringLiteral("direccion_destino")).value_or(QString());
    o.telefonoDestinatario = firstOf(text(row, QStringLiteral("telefono_destinatario")), embTelefono);
    o.consejoPopularBatey = firstOf(text(row, QStringLiteral("consejo_popular_batey")), embConsejo);
    o.peso = real(row, QStringLiteral("peso"));
    o.largo = real(row, QStringLiteral("largo"));
    o.ancho = real(row, QStringLiteral("ancho"));
    o.alto = real(row, QStringLiteral("alto"));
    // The states in EstadoOrden are compared exactly, so blanks have to go before any rule is
    // asked. " ENTREGADO " gives estado "ENTREGADO" and keeps the original in estadoConBlancos.
    // Only a missing state becomes "POR ENVIAR"; one made of blanks ends up empty.
    if (const auto estado = asText(row, QStringLiteral("estado"))) {
        o.estado = estado->trimmed();
        if (o.estado != *estado)
            o.estadoConBlancos = *estado;
    } else
        o.estado = EstadoOrden::PorEnviar;
    if (const auto creada = dateTime(row, QStringLiteral("fecha_creacion")))
        o.fechaCreacion = *creada;
    o.fechaEntrega = dateTime(row, QStringLiteral("fecha_entrega"));
    o.fechaEstimadaEntrega = dateTime(row, QStringLiteral("fecha_estimada_entrega"));
    if (const auto notas = asText(row, QStringLiteral("notas")); notas && !notas->trimmed().isEmpty())
        o.notas = notas->trimmed();
    o.repartidor = text(row, QStringLiteral("repartidor_nombre"));
    o.entregadoPor = text(row, QStringLiteral("entregado_por"));
    o.esUrgente = truth(row, QStringLiteral("es_urgente"));
    o.fotoEntrega = text(row, QStringLiteral("foto_entrega"));
    o.creadoPorNombre = firstOf(text(row, QStringLiteral("creado_por_nombre")), creadorNombre);
    o.creadoPorEmail = firstOf(text(row, QStringLiteral("creado_por_email")), creadorEmail);
    o.cantidadBultos = integer(row, QStringLiteral("cantidad_bultos"), 1);
    o.requierePago = truth(row, QStringLiteral("requiere_pago"));
    o.montoCobrar = money(row, QStringLiteral("monto_cobrar")).value_or(Money());
    // Kept optional so that the price below can tell a stored currency from the default. With
    // `moneda` "CUP" and no currency of its own, the price is in CUP; with neither column, the
    // charge is in CUP but the price in USD.
    const auto moneda = text(row, QStringLiteral("moneda"));
    o.moneda = moneda.value_or(Moneda::CUP);
    o.precioTotalEnvio = money(row, QStringLiteral("precio_total_envio"));
    o.monedaPrecioTotalEnvio =
        firstOf(text(row, QStringLiteral("moneda_precio_total_envio")), moneda).value_or(Moneda::USD);
    o.pagado = truth(row, QStringLiteral("pagado"));
    o.fechaPago = dateTime(row, QStringLiteral("fecha_pago"));
    o.notasPago = text(row, QStringLiteral("notas_pago"));
    o.pagada = truth(row, QStringLiteral("pagada"));
    o.tieneRemesa = truth(row, QStringLiteral("tiene_remesa"));
    o.cantidadRemesa = money(row, QStringLiteral("cantidad_remesa"));
    o.monedaRemesa = text(row, QStringLiteral("moneda_remesa"));
    o.feeRemesa = money(row, QStringLiteral("fee_remesa"));
    o.monedaFeeRemesa = text(row, QStringLiteral("moneda_fee_remesa"));
    o.requiereFirma = truth(row, QStringLiteral("requiere_firma"));
    o.firmaUrl = text(row, QStringLiteral("firma_url"));
    o.itemsAdicionales = items(row, QStringLiteral("items_adicionales"));
    o.tenantId = asText(row, QStringLiteral("tenant_id"));
    o.tipoOrden = asText(row, QStringLiteral("tipo_orden"));
    o.recogerEnSucursal = truth(row, QStringLiteral("recoger_en_sucursal"));
    o.sucursalId = asText(row, QStringLiteral("sucursal_id"));
    return o;
}

QList<Orden> Orden::fromJsonList(const QJsonArray &rows, QStringList *errores) {
    QList<Orden> ordenes;
    ordenes.reserve(rows.size());
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        // Taken before parsing, because a row that throws yields no order to ask for its id. The
        // check turns a missing id into "sin id" instead of the "null" of anyAsText.
        const QString id = present(row.value(QLatin1String("id"))) ? anyAsText(row.value(QLatin1String("id")))
                                                                   : QStringLiteral("sin id");
        // toObject gave an empty map for such a value, which fromJson would read as an order full
        // of defaults, so it has to be left out before the try.
        if (!value.isObject()) {
            const QString error = QStringLiteral("Fila de orden que no es un objeto: %1").arg(kindName(value));
            Log::error(lcModels(), error);
            if (errores)
                errores->append(error);
            continue;
        }
        try {
            // Only OrdenParseError is caught; any other exception leaves the function. Dropped
            // rows leave no gap, so positions in the result need not match positions in `rows`.
            ordenes.append(fromJson(row));
        } catch (const OrdenParseError &e) {
            const QString error = QStringLiteral("Orden %1 ilegible (%2)").arg(id, e.text());
            Log::error(lcModels(), error);
            if (errores)
                errores->append(error);
        }
    }
    return ordenes;
}

QJsonObject Orden::toJson() const {
    // Stays null when there is no list, while an empty list is written as [], so both come back as
    // they were.
    QJsonValue itemsValue(QJsonValue::Null);
    if (itemsAdicionales) {
        QJsonArray list;
        for (const QJsonObject &item : *itemsAdicionales)
            list.append(item);
        itemsValue = list;
    }
    // A new field needs its key both here and in fromJson, otherwise it comes back from the cache
    // with its default. Defaults filled in while reading, such as "Sin emisor", are written as
    // ordinary values, so the output does not show that the column was null.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("numero_orden"), numeroOrden},
        {QStringLiteral("emisor_nombre"), emisor},
        {QStringLiteral("destinatario_nombre"), receptor},
        {QStringLiteral("descripcion"), descripcion},
        {QStringLiteral("direccion_destino"), direccionDestino},
        {QStringLiteral("telefono_destinatario"), nullable(telefonoDestinatario)},
        {QStringLiteral("provincia_destino"), nullable(provinciaDestino)},
        {QStringLiteral("municipio_destino"), nullable(municipioDestino)},
        {QStringLiteral("consejo_popular_batey"), nullable(consejoPopularBatey)},
        {QStringLiteral("peso"), nullable(peso)},
        {QStringLiteral("largo"), nullable(largo)},
        {QStringLiteral("ancho"), nullable(ancho)},
        {QStringLiteral("alto"), nullable(alto)},
        {QStringLiteral("estado"), estadoAlmacenado()},
        {QStringLiteral("fecha_creacion"), FechaIso::format(fechaCreacion)},
        {QStringLiteral("fecha_entrega"), nullable(fechaEntrega)},
        {QStringLiteral("fecha_estimada_entrega"), nullable(fechaEstimadaEntrega)},
        {QStringLiteral("notas"), nullable(notas)},
        {QStringLiteral("repartidor_nombre"), nullable(repartidor)},
        {QStringLiteral("entregado_por"), nullable(entregadoPor)},
        {QStringLiteral("es_urgente"), esUrgente},
        {QStringLiteral("foto_entrega"), nullable(fotoEntrega)},
        {QStringLiteral("creado_por_nombre"), nullable(creadoPorNombre)},
        {QStringLiteral("creado_por_email"), nullable(creadoPorEmail)},
        {QStringLiteral("cantidad_bultos"), cantidadBultos},
        {QStringLiteral("requiere_pago"), requierePago},
        {QStringLiteral("monto_cobrar"), montoCobrar.toDouble()},
        {QStringLiteral("moneda"), moneda},
        {QStringLiteral("precio_total_envio"), nullable(precioTotalEnvio)},
        {QStringLiteral("moneda_precio_total_envio"), monedaPrecioTotalEnvio},
        {QStringLiteral("pagado"), pagado},
        {QStringLiteral("fecha_pago"), nullable(fechaPago)},
        {QStringLiteral("notas_pago"), nullable(notasPago)},
        {QStringLiteral("pagada"), pagada},
        {QStringLiteral("tiene_remesa"), tieneRemesa},
        {QStringLiteral("cantidad_remesa"), nullable(cantidadRemesa)},
        {QStringLiteral("moneda_remesa"), nullable(monedaRemesa)},
        {QStringLiteral("fee_remesa"), nullable(feeRemesa)},
        {QStringLiteral("moneda_fee_remesa"), nullable(monedaFeeRemesa)},
        {QStringLiteral("requiere_firma"), requiereFirma},
        {QStringLiteral("firma_url"), nullable(firmaUrl)},
        {QStringLiteral("items_adicionales"), itemsValue},
        {QStringLiteral("tenant_id"), nullable(tenantId)},
        {QStringLiteral("tipo_orden"), nullable(tipoOrden)},
        {QStringLiteral("recoger_en_sucursal"), recogerEnSucursal},
        {QStringLiteral("sucursal_id"), nullable(sucursalId)},
    };
}

// tipoOrden itself keeps what the row held, null included, and toJson writes that rather than this
// result.
QString Orden::tipoEfectivo() const {
    return TipoOrden::efectivo(tipoOrden);
}

QString Orden::estadoAlmacenado() const {
    // The comparison spares callers from clearing estadoConBlancos. An order read as " EN CAMINO "
    // returns that text until estado is set to "RECOGIDO"; then the trimmed text no longer matches
    // and "RECOGIDO" is returned.
    return estadoConBlancos && estadoConBlancos->trimmed() == estado ? *estadoConBlancos : estado;
}

bool Orden::esRecogida() const {
    return TipoOrden::esRecogida(tipoOrden);
}

bool Orden::tieneRepartidor() const {
    return RepartidorOrden::estaAsignado(repartidor);
}

// Reads each stored map again on every call, so the sum follows edits to the list. Charges are
// added without regard to any currency.
Money Orden::totalItemsAdicionales() const {
    Money total;
    if (itemsAdicionales)
        for (const QJsonObject &item : *itemsAdicionales)
            total += ItemAdicional::fromJson(item).cargo();
    return total;
}
