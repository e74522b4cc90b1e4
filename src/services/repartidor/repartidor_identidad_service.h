#pragma once

#include "models/usuario.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// Who the signed-in courier is, as the courier pages resolve it: his display name (what orders hold in
// `repartidor_nombre`), photo, kind, master flag, company and `usuarios.id`.
struct IdentidadRepartidor {
    std::optional<QString> nombre;
    std::optional<QString> fotoPerfil;
    bool esRepartidorMaster = false;
    std::optional<QString> tipoRepartidor; // "REPARTIDOR" (also for an empty column) or "RECOLECTOR"
    bool esRecolector = false;
    std::optional<QString> tenantId;
    std::optional<QString> repartidorId;

    // Name, photo, kind and master flag from a `usuarios` row.
    static IdentidadRepartidor desdeFila(const QJsonObject &row);
    // The identity of a courier without a row: the given name, not master, a courier.
    static IdentidadRepartidor porDefecto(const QString &nombre);
};

// The reads behind the identity. Every read reports its failure on the console only and falls back as the
// comments say; none throws.
class RepartidorIdentidadService {
public:
    // Name, photo, master flag and kind: the row by `auth_id`, else by `email` (exactly one row each), else the
    // part of the e-mail before the at sign ("Repartidor" without an e-mail). None without a signed-in user.
    static QCoro::Task<std::optional<IdentidadRepartidor>> obtenerNombreRepartidor();
    // `tenant_id` of the row by `auth_id` (exactly one row); none without a user or on failure.
    static QCoro::Task<std::optional<QString>> obtenerTenantId();
    // `id` of the row by `auth_id` whose `rol` is "REPARTIDOR" (at most one row); none otherwise.
    static QCoro::Task<std::optional<QString>> obtenerRepartidorId();
    // The name an order load uses when the board has none yet: the same fallbacks as obtenerNombreRepartidor,
    // nothing stored. None without a signed-in user.
    static QCoro::Task<std::optional<QString>> nombreParaCarga();
    // Everything above in one go, for pages that need the whole identity (the order detail).
    static QCoro::Task<IdentidadRepartidor> cargarIdentidad();
};
