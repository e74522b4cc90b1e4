#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// The outcome of an account function: its answer, or why it refused.
struct ResultadoCuenta {
    bool ok = false;
    QJsonObject usuario; // the new `usuarios` row (creation only)
    QJsonObject empresa; // the new `tenants` row (company creation only)
    QString error;       // what the user reads of the refusal (SupabaseException::detalle)
    QString registro;    // the refusal's whole text (the function's answer), for the log and the rules
    QString codigo;      // the function's code: "not_admin", "role_not_allowed", "email_exists", "weak_password",
                         // "no_user" (the account service answered without a user), "user_not_found", …;
                         // "network" when no answer came
    int status = 0;      // the answer's HTTP status; 0 without one
};

// The backend's account functions (backend/README.md has their contracts). Accounts of other users are made and
// changed only there, checked against the caller's session: the program never holds the privileged key for
// this, and the administrator's own session never changes. Never throws.
class CuentasService {
public:
    // An administrator's new courier, collector or employee of his own company: `datos` holds email, password,
    // nombre, rol ("REPARTIDOR" or "EMPLEADO") and, as the role allows, telefono, direccion, tipo_repartidor,
    // tipo_vehiculo and provincias_asignadas. The function trims what it stores.
    static QCoro::Task<ResultadoCuenta> crearUsuario(QJsonObject datos);
    // The platform administrator's new company with its first administrator, all or nothing: `datos` holds
    // nombre, slug, email_contacto, telefono, logo_url, notas, admin_email, admin_password and admin_nombre.
    static QCoro::Task<ResultadoCuenta> crearEmpresa(QJsonObject datos);
    // Sets the password of the `usuarios` row `usuarioId` (trimmed; six characters at least). `rolEsperado`, when
    // given, is the role the page shows for the row: a row of another role is not found.
    static QCoro::Task<ResultadoCuenta> cambiarContrasena(QString usuarioId, QString nuevaContrasena,
                                                          QString rolEsperado = {});

    // Changes the signed-in user's own password once the current one is proven by signing in again with it: an
    // open session alone is not enough to take the account. None when changed; otherwise why not ("La contraseña
    // actual es incorrecta" for a wrong current password).
    static QCoro::Task<std::optional<QString>> cambiarContrasenaPropia(QString actual, QString nueva);
    static inline const QString kActualIncorrecta = QStringLiteral("La contraseña actual es incorrecta");

    // What a page says of a new password before sending it (trimmed, as the function takes it): "Por favor
    // ingresa una nueva contraseña" for nothing, "La contraseña debe tener al menos 6 caracteres" for fewer than 6;
    // empty when it may be sent.
    static QString problemaContrasena(const QString &password);
    // The reason a reset failed, as the detail pages show it after "Error al restablecer contraseña: ".
    static QString motivoRestablecer(const ResultadoCuenta &resultado, const QString &email);
};
