#pragma once

#include "models/orden.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// What the two notice services (EmailService, WhatsAppService) share: the order payload the server functions
// receive, the company key that goes with it, and the call itself. Nothing here throws.
class OrderNotice {
public:
    // The `orden` object of a notice: 15 fixed keys and up to 6 conditional ones; without `entregado_por` for
    // WhatsApp (`withEntregadoPor` false).
    static QJsonObject payload(const Orden &orden, const QString &paisDestino, const QString &tenantId,
                               bool withEntregadoPor = true);

    // True when a user is signed in (the functions are called with his access token).
    static bool hasSession();

    // The company of a notice: the key given; else the order's; else the signed-in user's (`usuarios.tenant_id`
    // by `auth_id`); else, when `orden` is given, its own row's `tenant_id`. Read failures are logged. None when
    // every step comes up empty.
    static QCoro::Task<std::optional<QString>> resolveTenantId(QString given, std::optional<Orden> orden);

    // What every order notice needs before its own body: a session, the company key and the payload (with
    // the company's operating country). None, logged, when there is no session or no company key.
    struct Prepared {
        QString tenantId;
        QJsonObject orden;
    };
    static QCoro::Task<std::optional<Prepared>> prepare(Orden orden, QString tenantId, bool withEntregadoPor);

    // POSTs `body` to the server function `name`: true only on status 200. Any other status, the time limit
    // (deployment setting, 30 s) and any error are logged and answer false.
    static QCoro::Task<bool> call(QString name, QJsonObject body);
};
