/*
 * Derives from the order form's fields what is priced, shown as the total and saved. The
 * remittance and fee helpers feed both the price input and the total, so the two agree on when a
 * remittance counts and which fee goes with it. The column builders turn the same fields into JSON
 * for the package and the recipient. Nothing here changes the form, so the methods can be called
 * in any order and as often as needed.
 */
#include "widgets/orden_form_estado.h"

#include "services/service_text.h"

#include <QJsonArray>

OrdenFormEstado::OrdenFormEstado(QObject *parent)
    : QObject(parent) {}

// Remittance and fee come through their helpers rather than from the raw text, so an amount that
// is unreadable or not positive enters the price calculation as absent.
EntradaPrecio OrdenFormEstado::entradaPrecio() const {
    EntradaPrecio e;
    e.peso = peso;
    e.recogerEnSucursal = recogerEnSucursal;
    e.items = items;
    e.remesa = remesaAGuardar();
    e.monedaRemesa = monedaRemesa;
    e.fee = feeAGuardar();
    return e;
}

// Without payment on delivery, or with the amount left blank, the price's currency applies. A
// typed amount keeps the collection currency. The result is empty in one case: payment required,
// amount blank, and a collection currency the user chose that differs from the price's, for
// example a price in USD with EUR chosen. No amount in EUR is known then.
std::optional<QString> OrdenFormEstado::monedaCobroAGuardar() const {
    if (!requierePago)
        return monedaPrecio;
    if (!montoCobrar.trimmed().isEmpty())
        return monedaCobro;
    // The amount to collect is the price, so it is counted in the price's currency.
    if (monedaCobro == monedaPrecio || !monedaCobroElegida)
        return monedaPrecio;
    return std::nullopt;
}

// Gives a remittance only when it is switched on, readable and above zero; "0", "-5" and
// unreadable text all give none. The fee and the total rely on this.
std::optional<Money> OrdenFormEstado::remesaAGuardar() const {
    if (!tieneRemesa)
        return std::nullopt;
    const std::optional<Money> r = Money::parse(cantidadRemesa);
    if (!r || *r <= Money())
        return std::nullopt;
    return r;
}

std::optional<CargoOrden::Fee> OrdenFormEstado::feeAGuardar() const {
    const std::optional<Money> remesa = remesaAGuardar();
    if (!remesa)
        return std::nullopt;
    // The stored fee holds as long as amount and currency are those it was charged on, so editing
    // other fields does not reprice an old order. Saved with 100 and changed to 120, the fee is
    // computed from `precios`; back at 100, the stored one returns.
    if (feeGuardado && feeGuardado->remesa == *remesa && feeGuardado->monedaRemesa == monedaRemesa)
        return feeGuardado->fee;
    return CargoOrden::feeRemesa(precios, *remesa, monedaRemesa);
}

MontosPorMoneda OrdenFormEstado::totalAPagar() const {
    // A price that is missing, unreadable or not above zero leads to the second part, where the
    // total is just the remittance and its fee.
    const std::optional<Money> precio = Money::parse(precioTotal);
    if (precio && *precio > Money()) {
        // As every reader will take the saved order.
        CargoOrden::Entrada cargo;
        cargo.precioGuardado = precio;
        cargo.monedaPrecio = monedaPrecio;
        cargo.remesa = remesaAGuardar();
        cargo.monedaRemesa = monedaRemesa;
        cargo.fee = feeAGuardar();
        return CargoOrden::de(cargo, precios).total;
    }
    MontosPorMoneda t;
    if (const std::optional<Money> remesa = remesaAGuardar()) {
        t.sumar(monedaRemesa, *remesa);
        // The fee is added under its own currency, which may differ from the remittance's. A zero
        // fee is skipped, so it adds no entry.
        if (const std::optional<CargoOrden::Fee> fee = feeAGuardar(); fee && !fee->monto.isZero())
            t.sumar(fee->moneda, fee->monto);
    }
    return t;
}

QJsonObject OrdenFormEstado::columnasDelPaquete(const std::optional<QString> &repartidor) const {
    const Money precio = Money::parse(precioTotal).value_or(Money());
    // The amount to collect starts as the price and is replaced only by a typed amount when
    // payment is required. A price of 25 with the field blank saves 25; with 40 typed it saves 40.
    Money monto = precio;
    if (requierePago && !montoCobrar.trimmed().isEmpty())
        monto = Money::parse(montoCobrar).value_or(Money());
    const std::optional<Money> remesa = tieneRemesa ? Money::parse(cantidadRemesa) : std::nullopt;
    // The fee the company charges on the remittance, kept with the order in the currency it is counted in.
    const std::optional<CargoOrden::Fee> fee = feeAGuardar();
    const std::optional<QJsonArray> itemsAGuardar = ItemAdicional::paraGuardar(items);
    const QString notasAGuardar = notas.trimmed();
    // All keys are present on every call. A value that is absent, such as no courier or blank
    // notes, goes in as JSON null rather than being left out.
    return QJsonObject{
        {QStringLiteral("repartidor_nombre"), repartidor ? QJsonValue(*repartidor) : QJsonValue()},
        {QStringLiteral("notas"), notasAGuardar.isEmpty() ? QJsonValue() : QJsonValue(notasAGuardar)},
        {QStringLiteral("es_urgente"), esUrgente},
        {QStringLiteral("cantidad_bultos"), cantidadBultos},
        {QStringLiteral("peso"), numeroONulo(peso)},
        {QStringLiteral("largo"), numeroONulo(largo)},
        {QStringLiteral("ancho"), numeroONulo(ancho)},
        {QStringLiteral("alto"), numeroONulo(alto)},
        {QStringLiteral("requiere_pago"), requierePago},
        {QStringLiteral("monto_cobrar"), monto.toDouble()},
        {QStringLiteral("moneda"), monedaCobroAGuardar().value_or(monedaCobro)},
        {QStringLiteral("moneda_precio_total_envio"), monedaPrecio},
        {QStringLiteral("precio_total_envio"), precio.toDouble()},
        {QStringLiteral("tiene_remesa"), tieneRemesa},
        {QStringLiteral("cantidad_remesa"), remesa ? QJsonValue(remesa->toDouble()) : QJsonValue()},
        {QStringLiteral("moneda_remesa"), remesa ? QJsonValue(monedaRemesa) : QJsonValue()},
        {QStringLiteral("fee_remesa"), fee ? QJsonValue(fee->monto.toDouble()) : QJsonValue()},
        {QStringLiteral("moneda_fee_remesa"), fee ? QJsonValue(fee->moneda) : QJsonValue()},
        {QStringLiteral("requiere_firma"), requiereFirma},
        {QStringLiteral("items_adicionales"), itemsAGuardar ? QJsonValue(*itemsAGuardar) : QJsonValue()},
    };
}

// With no recipient chosen the result is an empty object, so merging it into a row adds no
// recipient columns. The address is written as text even when empty, unlike its neighbours, which
// go through columnOrNull().
QJsonObject OrdenFormEstado::columnasDelDestinatario() const {
    if (!elegido(destinatarioSeleccionado))
        return {};
    const QJsonObject &destinatario = *destinatarioSeleccionado;
    QJsonObject columnas{
        {QStringLiteral("destinatario_nombre"), ServiceText::columnOrNull(destinatario, "nombre")},
        {QStringLiteral("direccion_destino"), ServiceText::ofValue(destinatario.value(QLatin1String("direccion")))},
        {QStringLiteral("telefono_destinatario"), ServiceText::columnOrNull(destinatario, "telefono")},
        {QStringLiteral("provincia_destino"), ServiceText::columnOrNull(destinatario, "provincia")},
        {QStringLiteral("municipio_destino"), ServiceText::columnOrNull(destinatario, "municipio")},
        {QStringLiteral("consejo_popular_batey"), ServiceText::columnOrNull(destinatario, "consejo_popular_batey")},
    };
    // The id is added only when the recipient has one; otherwise the key is left out instead of
    // being sent as null.
    const QJsonValue destinatarioId = destinatario.value(QLatin1String("id"));
    if (!destinatarioId.isNull() && !destinatarioId.isUndefined())
        columnas.insert(QStringLiteral("destinatario_id"), destinatarioId);
    return columnas;
}
