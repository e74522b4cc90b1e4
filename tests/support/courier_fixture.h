#pragma once

#include "models/orden.h"
#include "support/fake_connectivity.h"
#include "support/test_backend.h"

#include <QTemporaryDir>
#include <QVariantMap>

// The phone of the courier pages' tests: the process's offline queue over a fake connectivity monitor, a
// documents folder of its own, and the offline services started the way start-up starts them. One per test
// binary, made before anything reaches SyncService::instance(); call attach() after each new process client.
class CourierDevice {
public:
    CourierDevice();
    // Hooks the queue to the current process client (sign-ins switch the queue's owner) and starts it once.
    void attach();
    void setOnline(bool online);
    bool online() const;
    QString documents() const { return m_dir.path() + QStringLiteral("/documents"); }

    FakeConnectivity *net;

private:
    QTemporaryDir m_dir;
};

// A courier of a fresh company, signed in on the process client, and the orders of his tests.
struct CourierFixture {
    TestBackend &backend = TestBackend::instance();
    TestBackend::Company company;
    TestBackend::User courier;

    // A new company (with `settings` on its shipping settings record) and a signed-in courier named `nombre`.
    bool create(const QVariantMap &settings = {}, const QString &nombre = {}, const QVariantMap &courierExtra = {});
    // Another user of the same company (not signed in).
    TestBackend::User otherCourier(const QString &nombre, const QVariantMap &extra = {});

    // Inserts an order of the company: "EN REPARTO", one parcel, named for this courier, with `columns` over
    // those defaults. Answers its id (empty on failure, with the reason in the log).
    QString insertOrder(const QVariantMap &columns = {});
    QString insertSender(const QString &nombre, const QString &email);
    QString insertBranch(const QVariantMap &columns);
    // The row as the database holds it (jsonb text of every column), and as an Orden.
    QJsonObject row(const QString &id) const;
    Orden orden(const QString &id) const;
    void update(const QString &id, const QVariantMap &columns);
};
