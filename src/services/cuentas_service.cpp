/*
 * Sends account requests to the backend's functions and turns each outcome into a value instead of
 * an exception. crearUsuario, crearEmpresa and cambiarContrasena only shape a body and pass it to
 * invocar, which fills one ResultadoCuenta from the answer or the error. cambiarContrasenaPropia
 * goes through the authentication client instead, and must prove the current password before it
 * sets the new one.
 */
#include "services/cuentas_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QJsonDocument>

Q_LOGGING_CATEGORY(lcCuentas, "quenzar.cuentas")

namespace {

QCoro::Task<ResultadoCuenta> invocar(QString funcion, QJsonObject cuerpo) {
    ResultadoCuenta resultado;
    try {
        const FunctionResponse respuesta = co_await supabase().functions().invoke(funcion, cuerpo);
        // An answer that isn't a JSON object becomes an empty one, so `success` reads as false and
        // the call counts as refused, even with a good HTTP status.
        const QJsonObject datos = respuesta.data.toObject();
        resultado.status = respuesta.status;
        resultado.ok = datos.value(QLatin1String("success")).toBool();
        resultado.usuario = datos.value(QLatin1String("usuario")).toObject();
        resultado.empresa = datos.value(QLatin1String("tenant")).toObject();
        if (!resultado.ok) {
            resultado.error = QStringLiteral("Respuesta inesperada del servidor");
            resultado.registro = resultado.error;
        }
    } catch (const FunctionsException &e) {
        // This handler must stand before the general one, which would otherwise take the exception
        // and lose the function's status and code.
        resultado.status = e.status();
        resultado.codigo = e.code();
        resultado.error = e.detalle();
        resultado.registro = e.registro();
    } catch (const std::exception &e) {
        resultado.codigo = QStringLiteral("network");
        resultado.error = ServiceText::forUser(e);
        resultado.registro = ServiceText::forLog(e);
    }
    // Never the body: it holds a password.
    if (resultado.ok)
        Log::success(lcCuentas(), QStringLiteral("%1 respondió con éxito").arg(funcion));
    else
        Log::error(lcCuentas(),
                   QStringLiteral("%1 rechazó la petición (%2 %3): %4")
                       .arg(funcion, QString::number(resultado.status), resultado.codigo, resultado.registro));
    co_return resultado;
}

} // namespace

QCoro::Task<ResultadoCuenta> CuentasService::crearUsuario(QJsonObject datos) {
    return invocar(QStringLiteral("crear-usuario-empresa"), std::move(datos));
}

QCoro::Task<ResultadoCuenta> CuentasService::crearEmpresa(QJsonObject datos) {
    return invocar(QStringLiteral("crear-empresa"), std::move(datos));
}

QCoro::Task<ResultadoCuenta> CuentasService::cambiarContrasena(QString usuarioId, QString nuevaContrasena,
                                                               QString rolEsperado) {
    // The password goes out as given; problemaContrasena is not called here, so a page has to call
    // it first.
    QJsonObject cuerpo{{"usuario_id", usuarioId}, {"new_password", nuevaContrasena}};
    if (!rolEsperado.isEmpty())
        cuerpo.insert(QStringLiteral("rol"), rolEsperado);
    return invocar(QStringLiteral("cambiar-contrasena-usuario"), std::move(cuerpo));
}

// Length is measured after trimming: " abc12 " has seven characters but counts as five and is
// refused.
QString CuentasService::problemaContrasena(const QString &password) {
    const QString limpia = password.trimmed();
    if (limpia.isEmpty())
        return QStringLiteral("Por favor ingresa una nueva contraseña");
    if (limpia.size() < 6)
        return QStringLiteral("La contraseña debe tener al menos 6 caracteres");
    return {};
}

// The code is tested first because a missing user gets a text with the e-mail the page knows;
// other refusals keep their own text.
QString CuentasService::motivoRestablecer(const ResultadoCuenta &resultado, const QString &email) {
    if (resultado.codigo == QLatin1String("user_not_found"))
        return QStringLiteral("No se encontró el usuario con email: ") + email;
    return resultado.error.isEmpty() ? QStringLiteral("Error desconocido al restablecer contraseña") : resultado.error;
}

QCoro::Task<std::optional<QString>> CuentasService::cambiarContrasenaPropia(QString actual, QString nueva) {
    try {
        const std::optional<User> usuario = supabase().auth().currentUser();
        if (!usuario)
            co_return QStringLiteral("No hay usuario autenticado");
        try {
            co_await supabase().auth().signInWithPassword(usuario->email, actual);
        } catch (const AuthException &e) {
            // Only rejected credentials mean a wrong password. Any other failure is thrown on to
            // the outer handler, so a lost connection isn't told to the user as a mistyped
            // password.
            if (e.code() != QLatin1String("invalid_credentials"))
                throw;
            Log::warning(lcCuentas(), QStringLiteral("Contraseña actual rechazada"));
            co_return kActualIncorrecta;
        }
        // Reached only after the sign-in succeeded. Only the password is set here, so no other
        // attribute is given a value.
        UserAttributes atributos;
        atributos.password = nueva;
        co_await supabase().auth().updateUser(atributos);
        Log::success(lcCuentas(), QStringLiteral("Contraseña propia cambiada"));
        co_return std::nullopt;
    } catch (const std::exception &e) {
        const QString error = ServiceText::forUser(e);
        Log::error(lcCuentas(),
                   QStringLiteral("Error al cambiar la contraseña propia: %1").arg(ServiceText::forLog(e)));
        co_return error;
    }
}
