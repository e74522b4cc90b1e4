/*
 * Sets up the two halves of a courier page test: a device whose connection and documents folder
 * the test controls, and a company with a signed-in courier. create() comes first, because the
 * inserting methods and otherCourier() take the tenant from `company`, and insertOrder() also
 * takes the courier's name. Orders and branches travel to the database as one JSON object, and
 * orders come back the same way, so a test can name just the columns it cares about.
 */
#include "support/courier_fixture.h"

#include "models/usuario.h"
#include "platform/documents_folder.h"
#include "services/offline_services.h"
#include "services/sync_service.h"
#include "support/app_harness.h"
#include "support/run_task.h"

#include <QJsonDocument>
#include <QJsonObject>

CourierDevice::CourierDevice() {
    // The folder lies inside m_dir, which deletes its contents when the device is destroyed, so
    // the device must outlive whatever still uses those documents.
    setDocumentsFolderOverride(documents());
    auto monitor = std::make_unique<FakeConnectivity>();
    // The plain pointer is taken before ownership moves to setConnectivityMonitor; it stays usable
    // only while that monitor exists.
    net = monitor.get();
    // The connection is set before the monitor is installed, so whoever reads it first finds the
    // device on Wi-Fi.
    net->kinds = {ConnectionKind::Wifi};
    setConnectivityMonitor(std::move(monitor));
}

void CourierDevice::attach() {
    runTask(startOfflineServices());
}

void CourierDevice::setOnline(bool online) {
    // Compared with what the sync service reports, not with the monitor's own list, so asking for
    // the state already in force sends no change.
    if (online == SyncService::instance().isOnline())
        return;
    net->change({online ? ConnectionKind::Wifi : ConnectionKind::None});
}

bool CourierDevice::online() const {
    return SyncService::instance().isOnline();
}

bool CourierFixture::create(const QVariantMap &settings, const QString &nombre, const QVariantMap &courierExtra) {
    TestBackend::CompanyOptions options;
    options.settingsColumns = settings;
    company = backend.createCompany(options);
    TestBackend::UserOptions user;
    user.rol = Rol::Repartidor;
    user.tenantId = company.id;
    user.nombre = nombre.isEmpty() ? QStringLiteral("Carlos Repartidor ") + TestBackend::randomToken(4) : nombre;
    user.extra = courierExtra;
    courier = backend.createUser(user);
    // Sign-in is tried only when the user got an id; false therefore covers both a failed creation
    // and a refused sign-in.
    return !courier.usuarioId.isEmpty() && signInClient(courier.email, courier.password);
}

TestBackend::User CourierFixture::otherCourier(const QString &nombre, const QVariantMap &extra) {
    TestBackend::UserOptions user;
    user.rol = Rol::Repartidor;
    user.tenantId = company.id;
    user.nombre = nombre;
    user.extra = extra;
    return backend.createUser(user);
}

QString CourierFixture::insertOrder(const QVariantMap &columns) {
    QVariantMap values{
        {QStringLiteral("numero_orden"), QStringLiteral("T-") + TestBackend::randomToken(6)},
        {QStringLiteral("tenant_id"), company.id},
        {QStringLiteral("estado"), QStringLiteral("EN REPARTO")},
        {QStringLiteral("repartidor_nombre"), courier.nombre},
        {QStringLiteral("emisor_nombre"), QStringLiteral("Ana Emisora")},
        {QStringLiteral("destinatario_nombre"), QStringLiteral("Luis Destinatario")},
        {QStringLiteral("direccion_destino"), QStringLiteral("Calle 23 #456")},
        {QStringLiteral("descripcion"), QStringLiteral("Caja de ropa")},
        {QStringLiteral("cantidad_bultos"), 1},
    };
    // QVariantMap::insert replaces an existing key, so {cantidad_bultos: 3} changes the parcel
    // count and leaves the other defaults, while a column not listed above is added. This holds
    // for tenant_id too: a test can place the order in another company.
    for (auto it = columns.begin(); it != columns.end(); ++it)
        values.insert(it.key(), it.value());
    // Every value through a jsonb row, so the database converts each to its column's type; the columns not
    // named keep their defaults.
    const QString names = values.keys().join(QStringLiteral(", "));
    QString error;
    // arg() fills both %1 marks with the same list, which keeps the insert's columns and the
    // selected ones in the same order. Selecting * instead would write null into the columns the
    // JSON does not name.
    const auto result = backend.query(
        QStringLiteral("insert into ordenes (%1) select %1 from jsonb_populate_record(null::ordenes, ?::jsonb) "
                       "returning id::text as id")
            .arg(names),
        {QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(values)).toJson(QJsonDocument::Compact))}, &error);
    if (result.isEmpty())
        qWarning("insertOrder: %s", qPrintable(error));
    return result.isEmpty() ? QString() : result.first().value(QStringLiteral("id")).toString();
}

QString CourierFixture::insertSender(const QString &nombre, const QString &email) {
    const auto result =
        backend.query(QStringLiteral("insert into emisores (tenant_id, nombre, email) values (?::uuid, ?, ?) "
                                     "returning id::text as id"),
                      {company.id, nombre, email});
    // Nothing is logged on failure here or in insertBranch; the empty id is the only sign.
    return result.isEmpty() ? QString() : result.first().value(QStringLiteral("id")).toString();
}

QString CourierFixture::insertBranch(const QVariantMap &columns) {
    QJsonObject row = QJsonObject::fromVariantMap(columns);
    // Added after the caller's columns, so the fixture's company wins, unlike in insertOrder where
    // the caller's value does.
    row.insert(QStringLiteral("tenant_id"), company.id);
    const QString names = row.keys().join(QStringLiteral(", "));
    const auto result = backend.query(
        QStringLiteral("insert into sucursales (%1) select %1 from jsonb_populate_record(null::sucursales, ?::jsonb) "
                       "returning id::text as id")
            .arg(names),
        {QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact))});
    return result.isEmpty() ? QString() : result.first().value(QStringLiteral("id")).toString();
}

QJsonObject CourierFixture::row(const QString &id) const {
    const auto result =
        backend.query(QStringLiteral("select to_jsonb(o)::text as fila from ordenes o where id = ?::uuid"), {id});
    // An unknown id gives an empty object, and orden() then builds its Orden from that.
    if (result.isEmpty())
        return {};
    return QJsonDocument::fromJson(result.first().value(QStringLiteral("fila")).toString().toUtf8()).object();
}

Orden CourierFixture::orden(const QString &id) const {
    return Orden::fromJson(row(id));
}

void CourierFixture::update(const QString &id, const QVariantMap &columns) {
    QJsonObject row = QJsonObject::fromVariantMap(columns);
    // The record starts from the current row `o`, and only the named columns are assigned:
    // {cantidad_bultos: 2, estado: "X"} sets those two and leaves the rest. `columns` needs at
    // least one entry, since an empty list is not valid SQL. An id that matches no order changes
    // nothing.
    backend.exec(QStringLiteral("update ordenes o set (%1) = (select %1 from jsonb_populate_record(o, ?::jsonb)) "
                                "where id = ?::uuid")
                     .arg(columns.keys().join(QStringLiteral(", "))),
                 {QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)), id});
}
