#include "services/decision_orden.h"

namespace {

// Where the order stands and who has it, and its payment once the courier recorded it: every staff write rests on
// these. A courier's start, delivery or collection, another user's change of courier, and a payment confirmed at
// the door each make a decision taken before them another one.
const QStringList kBase{QStringLiteral("estado"), QStringLiteral("repartidor_nombre"), QStringLiteral("pagado"),
                        QStringLiteral("fecha_pago")};
// What the sender is charged and what the courier collects.
const QStringList kCargo{QStringLiteral("precio_total_envio"),
                         QStringLiteral("moneda_precio_total_envio"),
                         QStringLiteral("requiere_pago"),
                         QStringLiteral("monto_cobrar"),
                         QStringLiteral("moneda"),
                         QStringLiteral("tiene_remesa"),
                         QStringLiteral("cantidad_remesa"),
                         QStringLiteral("moneda_remesa"),
                         QStringLiteral("fee_remesa"),
                         QStringLiteral("moneda_fee_remesa")};
// On the edit page, the changes that decide where the order goes and what is collected rest on the base too (a
// branch pickup turned on for an order its courier took out is another order for him: he may leave it at the
// branch instead of the door); the others (notes, weight, the sender's name) mean the same whoever holds the order
// and wherever it stands.
const QStringList kDecisivas =
    QStringList{QStringLiteral("estado"), QStringLiteral("repartidor_nombre"), QStringLiteral("fecha_entrega"),
                QStringLiteral("recoger_en_sucursal"), QStringLiteral("sucursal_id")} +
    kCargo;

void agregar(QStringList &a, const QStringList &b) {
    for (const QString &c : b)
        if (!a.contains(c))
            a << c;
}

} // namespace

const QStringList &DecisionOrden::columnasVistas() {
    static const QStringList columnas = [] {
        QStringList c = kBase;
        agregar(c, kCargo);
        agregar(c, {QStringLiteral("fecha_entrega"), QStringLiteral("fecha_estimada_entrega")});
        return c;
    }();
    return columnas;
}

QStringList DecisionOrden::columnas(Escritura escritura, const QJsonObject &valores) {
    QStringList c = valores.keys();
    switch (escritura) {
    case Escritura::Edicion:
        for (const QString &escrita : valores.keys())
            if (kDecisivas.contains(escrita)) {
                agregar(c, kBase);
                break;
            }
        break;
    case Escritura::Estado:
    case Escritura::Repartidor:
    case Escritura::SalidaDelDia:
        agregar(c, kBase);
        break;
    case Escritura::Fecha:
        // A new date means something else for an order that fell late or whose date another user moved.
        agregar(c, kBase);
        agregar(c, {QStringLiteral("fecha_entrega")});
        break;
    case Escritura::Eliminacion:
        agregar(c, kBase);
        agregar(c, kCargo);
        break;
    case Escritura::MarcaAtraso:
        // It judged the estimated moment it read: a date moved since may leave the order on time.
        agregar(c, kBase);
        agregar(c, {QStringLiteral("fecha_estimada_entrega")});
        break;
    }
    return c;
}

QJsonObject DecisionOrden::esperado(Escritura escritura, const QJsonObject &vista, const QJsonObject &valores) {
    QJsonObject out;
    for (const QString &c : columnas(escritura, valores))
        if (vista.contains(c))
            out.insert(c, vista.value(c));
    return out;
}
