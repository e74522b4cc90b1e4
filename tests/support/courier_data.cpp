/*
 * Writes courier test rows with plain SQL: insertRow turns a column map into one insert, and
 * insertOrden builds on it, then reads the order's number back. Table and column names become part
 * of the SQL text, while values are bound to placeholders.
 */
#include "support/courier_data.h"

#include <QStringList>

namespace CourierData {

QString insertRow(const QString &table, const QVariantMap &columns) {
    QStringList names;
    QStringList placeholders;
    QVariantList values;
    // The three lists grow together, so each placeholder meets its own value: {a: 1, b: 2} gives
    // "(a, b) values (?, ?)" with 1 and 2 bound.
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        placeholders << QStringLiteral("?");
        values << it.value();
    }
    const auto rows = TestBackend::instance().query(
        QStringLiteral("insert into public.%1 (%2) values (%3) returning id::text")
            .arg(table, names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
        values);
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("id")).toString();
}

OrdenCreada insertOrden(const QString &companyId, const QVariantMap &columns) {
    QVariantMap all = columns;
    // Set after the copy, so companyId replaces any tenant_id in `columns`; the creation date
    // below only fills a gap.
    all.insert(QStringLiteral("tenant_id"), companyId);
    if (!all.contains(QStringLiteral("fecha_creacion")))
        all.insert(QStringLiteral("fecha_creacion"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    OrdenCreada o;
    o.id = insertRow(QStringLiteral("ordenes"), all);
    // The insert answers only the id, so the number takes a second query.
    const auto rows =
        TestBackend::instance().query(QStringLiteral("select numero_orden from ordenes where id = ?::uuid"), {o.id});
    if (!rows.isEmpty())
        o.numero = rows.first().value(QStringLiteral("numero_orden")).toString();
    return o;
}

TestBackend::User createCourier(const TestBackend::Company &company, const QString &nombre, const QVariantMap &extra) {
    TestBackend::UserOptions options;
    options.rol = QStringLiteral("REPARTIDOR");
    options.tenantId = company.id;
    options.nombre = nombre;
    options.extra = extra;
    return TestBackend::instance().createUser(options);
}

QVariant ordenColumn(const QString &ordenId, const QString &column) {
    const auto rows = TestBackend::instance().query(
        QStringLiteral("select %1 as v from ordenes where id = ?::uuid").arg(column), {ordenId});
    // An invalid QVariant means that no order has this id.
    return rows.isEmpty() ? QVariant() : rows.first().value(QStringLiteral("v"));
}

} // namespace CourierData
