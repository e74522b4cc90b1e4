/*
 * Compares two JSON rows of one order, as read earlier and as it stands now, and words the
 * differences as a Spanish clause. `que` gathers one clause per finding in a fixed order (state,
 * courier, proof and collection, other columns) and `enumerar` joins them. `alEditar` and
 * `alEliminar` call `que` and build a full sentence around its answer, with their own wording when
 * it is empty. Everything is worked out from the arguments: no state is kept and nothing is read
 * from the backend.
 */
#include "services/ordenes/cambio_ajeno.h"

#include "models/orden_valores.h"
#include "services/service_text.h"

#include <QStringList>

namespace {

// Both rows must carry the column, so one that was not selected is not taken for a change. Null is
// a value like any other: null against "x" is a change, and so is the number 5 against the string
// "5", since QJsonValue compares types too.
bool cambio(const QJsonObject &leida, const QJsonObject &ahora, const char *columna) {
    const QLatin1String c(columna);
    return leida.contains(c) && ahora.contains(c) && leida.value(c) != ahora.value(c);
}

// Trimmed, so a column holding only blanks counts as empty in the tests below.
QString texto(const QJsonObject &fila, const char *columna) {
    return ServiceText::ofValue(fila.value(QLatin1String(columna))).trimmed();
}

// What the move to `estado` tells; who made it is known by the state where only one role moves an order there,
// and a delivery by its time: the courier app writes it with "ENTREGADO", the table's bulk change does not.
QString porEstado(const QString &estado, const QJsonObject &leida, const QJsonObject &ahora) {
    // Either sign is enough to name the courier: a filled `entregado_por` or a changed
    // `fecha_entrega`. With `entregado_por` empty and the same date in both rows, the neutral
    // wording is used; a date missing from one row counts as unchanged.
    if (estado == EstadoOrden::Entregado)
        return texto(ahora, "entregado_por").isEmpty() && !cambio(leida, ahora, "fecha_entrega")
                   ? QStringLiteral("la orden se marcó como entregada")
                   : QStringLiteral("el repartidor marcó la orden como entregada");
    if (estado == EstadoOrden::Recogido)
        return QStringLiteral("el recolector marcó la orden como recogida");
    if (estado == EstadoOrden::EnCamino)
        return QStringLiteral("el recolector salió a recoger la orden");
    if (estado == EstadoOrden::EnReparto)
        return QStringLiteral("la orden salió a reparto");
    if (estado == EstadoOrden::ListoParaRecoger)
        return QStringLiteral("la orden quedó lista para recoger en la sucursal");
    if (estado == EstadoOrden::Atrasado)
        return QStringLiteral("la orden se marcó como atrasada");
    if (estado == EstadoOrden::Cancelada)
        return QStringLiteral("la orden se canceló");
    if (estado == EstadoOrden::EnTransito)
        return QStringLiteral("la orden salió en tránsito");
    // A state without wording of its own is quoted as stored, so a new state still gives a
    // readable clause.
    return QStringLiteral("la orden pasó a \"%1\"").arg(estado);
}

// Joins "a", "b", "c" as "a, b y c".
QString enumerar(const QStringList &partes) {
    // `value(0)` answers an empty string for an empty list, where `first()` would not be allowed;
    // a single part comes back as it is.
    if (partes.size() < 2)
        return partes.value(0);
    // Everything but the last part is joined by commas: two parts give "a y b", three give "a, b y
    // c".
    return QStringList(partes.mid(0, partes.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" y ") +
           partes.last();
}

} // namespace

QString CambioAjeno::que(const QJsonObject &leida, const QJsonObject &ahora) {
    // Has to come first: an empty row shares no column with `leida`, so the comparisons below
    // would find nothing and a deleted order would look unchanged.
    if (ahora.isEmpty())
        return QStringLiteral("la orden se eliminó");
    // Taken from the row as it stands now; it decides between the wording for a pickup and for a
    // delivery further down. A blank type is passed on as no type.
    const bool recogida = TipoOrden::esRecogida(
        texto(ahora, "tipo_orden").isEmpty() ? std::nullopt : std::optional<QString>(texto(ahora, "tipo_orden")));
    QStringList partes;

    // The state; a delivery or a pickup brings its own time and name with it.
    bool cierre = false;
    const QString estado = texto(ahora, "estado");
    // Compared as trimmed text and not through `cambio`, so a difference in surrounding blanks is
    // no move.
    if (leida.contains(QLatin1String("estado")) && ahora.contains(QLatin1String("estado")) &&
        texto(leida, "estado") != estado) {
        partes << porEstado(estado, leida, ahora);
        // Remembered because these two states bring their own `fecha_entrega`; without it the date
        // would be told again below as another user's change.
        cierre = estado == EstadoOrden::Entregado || estado == EstadoOrden::Recogido;
    }

    // The courier or collector it names.
    if (cambio(leida, ahora, "repartidor_nombre")) {
        // A null name becomes `nullopt`, not an empty string. The name is dereferenced only after
        // `estaAsignado` accepts it.
        const std::optional<QString> nombre =
            ahora.value(QLatin1String("repartidor_nombre")).isString()
                ? std::optional<QString>(ahora.value(QLatin1String("repartidor_nombre")).toString())
                : std::nullopt;
        if (RepartidorOrden::estaAsignado(nombre))
            partes << QStringLiteral("la orden se asignó a %1").arg(nombre->trimmed());
        else
            partes << (recogida ? QStringLiteral("la orden quedó sin recolector")
                                : QStringLiteral("la orden quedó sin repartidor"));
    }

    // The courier's proof and collection.
    if (cambio(leida, ahora, "foto_entrega") && !texto(ahora, "foto_entrega").isEmpty())
        partes << QStringLiteral("llegó la foto de entrega");
    // Only a signature that is there now is told; one that was removed gives no clause.
    if (cambio(leida, ahora, "firma_url") && !texto(ahora, "firma_url").isEmpty())
        partes << QStringLiteral("llegó la firma de entrega");
    // A change of the payment date alone also counts, but the order must be paid now: taking the
    // mark back says nothing here.
    if ((cambio(leida, ahora, "pagado") || cambio(leida, ahora, "fecha_pago")) &&
        ahora.value(QLatin1String("pagado")).toBool())
        partes << QStringLiteral("el repartidor registró el cobro");

    // Anything else is staff's.
    const QString cliente = recogida ? QStringLiteral("el emisor") : QStringLiteral("el destinatario");
    // Each entry ties columns to one label, and the order of entries is the order in the sentence.
    // An entry adds its label once however many of its columns changed: a new name, telephone and
    // address together give one "el destinatario". After a delivery or pickup the date entry has
    // no columns, so it never matches.
    const QList<std::pair<QStringList, QString>> etiquetas{
        {{"emisor_id", "emisor_nombre"}, QStringLiteral("el emisor")},
        {{"destinatario_id", "destinatario_nombre", "direccion_destino", "telefono_destinatario", "provincia_destino",
          "municipio_destino", "consejo_popular_batey"},
         cliente},
        {cierre ? QStringList{} : QStringList{"fecha_entrega"},
         recogida ? QStringLiteral("la fecha de recogida") : QStringLiteral("la fecha de entrega")},
        {{"precio_total_envio", "moneda_precio_total_envio"}, QStringLiteral("el precio")},
        {{"requiere_pago", "monto_cobrar", "moneda"}, QStringLiteral("el cobro")},
        {{"notas_pago"}, QStringLiteral("las notas de pago")},
        {{"notas"}, QStringLiteral("las notas")},
        {{"peso"}, QStringLiteral("el peso")},
        {{"largo", "ancho", "alto"}, QStringLiteral("las medidas")},
        {{"cantidad_bultos"}, QStringLiteral("los bultos")},
        {{"items_adicionales"}, QStringLiteral("los artículos adicionales")},
        {{"tiene_remesa", "cantidad_remesa", "moneda_remesa"}, QStringLiteral("la remesa")},
        {{"fee_remesa", "moneda_fee_remesa"}, QStringLiteral("el fee de la remesa")},
        {{"es_urgente"}, QStringLiteral("la urgencia")},
        {{"requiere_firma"}, QStringLiteral("la firma requerida")},
        {{"recoger_en_sucursal", "sucursal_id"}, QStringLiteral("la recogida en sucursal")},
    };
    // Without payment required the amount to collect is the price: its change is the price's.
    const bool cobra =
        ahora.value(QLatin1String("requiere_pago")).toBool() || leida.value(QLatin1String("requiere_pago")).toBool();
    QStringList cambiadas;
    for (const auto &[columnas, etiqueta] : etiquetas) {
        // With `requiere_pago` false in both rows, a price going from 100 to 120 that takes
        // `monto_cobrar` along is told only as "el precio". A change of `requiere_pago` itself is
        // still told.
        if (!cobra && etiqueta == QLatin1String("el cobro") && !cambio(leida, ahora, "requiere_pago"))
            continue;
        for (const QString &c : columnas) {
            // The temporary byte array lives until the end of this call, long enough for `cambio`,
            // which does not keep the pointer.
            if (cambio(leida, ahora, c.toLatin1().constData())) {
                cambiadas << etiqueta;
                break;
            }
        }
    }
    if (!cambiadas.isEmpty())
        partes << QStringLiteral("otro usuario cambió ") + enumerar(cambiadas);
    // The staff's changes were joined into one part already, so the lists nest: "la orden salió a
    // reparto y otro usuario cambió el precio y las notas".
    return enumerar(partes);
}

QString CambioAjeno::alEditar(const QString &numero, const QJsonObject &leida, const QJsonObject &ahora) {
    QString lo = que(leida, ahora);
    // Empty when the change lies in a column `que` does not tell of; the substitute also makes
    // sure there is a first letter to raise below.
    if (lo.isEmpty())
        lo = QStringLiteral("la orden cambió");
    // The order is named where the clause first speaks of it, else after what changed.
    const QString orden = QStringLiteral("la orden");
    // Only the first mention gets the number: "la orden salió a reparto" becomes "la orden #1012
    // salió a reparto", while "otro usuario cambió el precio" gets " de la orden #1012" at its
    // end.
    const qsizetype donde = lo.indexOf(orden);
    if (donde >= 0)
        lo.insert(donde + orden.size(), QStringLiteral(" #") + numero);
    else
        lo += QStringLiteral(" de la orden #") + numero;
    lo[0] = lo[0].toUpper();
    return lo + QStringLiteral(" mientras la editabas; se muestra como está ahora.");
}

// The number stands in the opening words here, so the clause goes in unchanged and keeps its
// lower-case start after the colon.
QString CambioAjeno::alEliminar(const QString &numero, const QJsonObject &leida, const QJsonObject &ahora) {
    QString lo = que(leida, ahora);
    if (lo.isEmpty())
        lo = QStringLiteral("la orden cambió");
    // Both values are filled in by one `arg` call, so a "%1" inside a name in the clause is not
    // taken for a placeholder.
    return QStringLiteral("No se eliminó la orden #%1: %2; se muestra como está ahora.").arg(numero, lo);
}
