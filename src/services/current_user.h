#pragma once

#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// The signed-in user's own `usuarios` row, as the pages read it when they start.
struct UsuarioActual {
    QString id;                      // `usuarios.id`: what notice rows and `created_by` refer to
    QString authId;                  // the authentication user's id (`usuarios.auth_id`)
    std::optional<QString> tenantId; // the company key; none when the row has none (or an empty one)
    QString nombre;                  // empty when null
    bool nombreNulo = true;          // the row's `nombre` is null (an empty text is not)
    QString email;                   // empty when null
    QString rol;                     // upper-cased; empty when null (no page serves it)

    // `nombre` as the row holds it: none when null, an empty text kept (the creator-name rule tells them apart).
    std::optional<QString> nombreGuardado() const { return nombreNulo ? std::nullopt : std::optional<QString>(nombre); }
};

// Outcome of reading the signed-in user's row.
struct CurrentUserResult {
    enum class Status {
        SinSesion, // nobody is signed in: the page loads nothing of the company's
        SinFila,   // the user has no row (only for a read of at most one row; otherwise that is an Error)
        Error,     // no row, several rows, or the backend failed: `error` says why
        Listo,     // `usuario` holds the row
    };
    Status status = Status::SinSesion;
    UsuarioActual usuario;
    QString error;    // what the user reads of the failure
    QString registro; // its whole text, for the log and the rules that tell its kind

    bool ok() const { return status == Status::Listo; }
    // The company key when the row was read and has one.
    std::optional<QString> tenantId() const { return ok() ? usuario.tenantId : std::nullopt; }
};

// How many `usuarios` rows the read expects.
enum class FilasUsuario {
    ExactamenteUna, // the pages' start: none or several is a failed read
    ComoMuchoUna,   // none is an ordinary outcome (SinFila); several is a failed read
};

// The company of the signed-in user: the one definition of the pages' `_loadCurrentTenantId` step.
class CurrentUser {
public:
    // The authentication user's id, or none when nobody is signed in (or no client exists yet).
    static std::optional<QString> authId();

    // Reads the `usuarios` row by `auth_id` (`id, auth_id, tenant_id, nombre, email, rol`). Never throws; a
    // failure is logged and reported in the result, for the page to show its own message.
    static QCoro::Task<CurrentUserResult> loadCurrentTenantId(FilasUsuario filas = FilasUsuario::ExactamenteUna);

    // What a page tells after its "No se puede …:" when the user's row names no company: what is wrong, in the
    // user's words (never the column it lacks).
    static inline const QString kSinEmpresa = QStringLiteral("tu usuario no tiene una empresa asignada");
};
