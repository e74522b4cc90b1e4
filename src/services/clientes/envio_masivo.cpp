/*
 * Sends one e-mail to each sender of a company that has a usable address, one after another, as a
 * background run tied to the account that started it. A shared pointer holds the current run, so a
 * second cannot start beside it. The run reads its recipients first, then sends, reports progress
 * after each e-mail, and finally announces its summary and deletes itself. It stops before the
 * next e-mail once that account is no longer signed in.
 */
#include "services/clientes/envio_masivo.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/current_user.h"
#include "services/email_service.h"
#include "services/lectura_paginada.h"
#include "services/service_text.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcEnvioMasivo, "quenzar.clientes.envio_masivo")

namespace {

// A QPointer turns null by itself when the run is destroyed, so it never points to a deleted
// object.
QPointer<EnvioMasivo> &actual() {
    static QPointer<EnvioMasivo> envio;
    return envio;
}

} // namespace

EnvioMasivo::EnvioMasivo(Contenido contenido, QString cuenta)
    : QObject(QCoreApplication::instance())
    , m_contenido(std::move(contenido))
    , m_cuenta(std::move(cuenta)) {
    setObjectName(QStringLiteral("envioMasivo"));
    connect(&supabase().auth(), &AuthClient::authStateChanged, this,
            [this](AuthChangeEvent, const std::optional<Session> &) {
                // An auth event that leaves the same account signed in does not stop the run.
                if (!sigueLaSesion())
                    detener();
            });
}

EnvioMasivo *EnvioMasivo::iniciar(Contenido contenido) {
    const std::optional<QString> cuenta = CurrentUser::authId();
    if (actual() || !cuenta)
        return nullptr;
    auto *envio = new EnvioMasivo(std::move(contenido), *cuenta);
    // Registered before correr, which runs at once up to its first suspension. The task it returns
    // is dropped; the coroutine goes on without it.
    actual() = envio;
    envio->correr();
    return envio;
}

EnvioMasivo *EnvioMasivo::enCurso() {
    EnvioMasivo *envio = actual();
    return envio && envio->sigueLaSesion() ? envio : nullptr;
}

bool EnvioMasivo::sigueLaSesion() const {
    // With nobody signed in, authId is empty and differs from m_cuenta. Once stopped, a run stays
    // stopped even if the same user signs in again.
    return !m_detenido && CurrentUser::authId() == m_cuenta;
}

void EnvioMasivo::detener() {
    if (m_detenido)
        return;
    m_detenido = true;
    // Another user may start his own run at once; this one only ends the e-mail under way.
    if (actual() == this)
        actual() = nullptr;
    Log::warning(lcEnvioMasivo(), QStringLiteral("Sesión cerrada: el email masivo se detiene (%1 de %2 enviados)")
                                      .arg(m_resumen.enviados)
                                      .arg(m_total));
}

bool EnvioMasivo::emailUsable(const QJsonValue &email) {
    // A light test: "ana@x" passes, while "ana", a null or a number does not.
    return email.isString() && email.toString().contains(u'@');
}

QCoro::Task<std::optional<qint64>> EnvioMasivo::contarEmisoresConEmail(QString tenantId) {
    try {
        const PostgrestResponse r = co_await supabase()
                                        .from(QStringLiteral("emisores"))
                                        .select(QStringLiteral("id"))
                                        .eq(QStringLiteral("tenant_id"), tenantId)
                                        .like(QStringLiteral("email"), QStringLiteral("%@%"))
                                        .limit(1)
                                        .count();
        co_return r.count.value_or(0);
    } catch (const std::exception &e) {
        Log::error(lcEnvioMasivo(), QStringLiteral("Error al contar emisores con email: ") + ServiceText::forLog(e));
    }
    co_return std::nullopt;
}

QCoro::Task<> EnvioMasivo::correr() {
    QList<QJsonObject> emisores;
    try {
        const QString tenant = m_contenido.tenantId;
        const QJsonArray filas = co_await leerEnPaginas([tenant] {
            return supabase()
                .from(QStringLiteral("emisores"))
                .select(QStringLiteral("id, nombre, email, telefono"))
                .eq(QStringLiteral("tenant_id"), tenant)
                .notFilter(QStringLiteral("email"), FilterOp::Is, QVariant())
                .order(QStringLiteral("id"), true);
        });
        for (const QJsonValue &v : filas) {
            if (emailUsable(v.toObject().value(QStringLiteral("email"))))
                emisores << v.toObject();
        }
    } catch (const std::exception &e) {
        m_resumen.error = ServiceText::forUser(e);
        Log::error(lcEnvioMasivo(), QStringLiteral("Error al leer los emisores: ") + ServiceText::forLog(e));
    }
    m_total = int(emisores.size());
    // After a failed read the list is empty too, so the error is checked first. The run then skips
    // the loop and still reaches terminado.
    m_resumen.sinEmisores = m_resumen.error.isEmpty() && emisores.isEmpty();
    Q_EMIT progreso(0, m_total);
    Log::progress(lcEnvioMasivo(), QStringLiteral("Enviando email masivo a %1 emisores").arg(m_total));

    const std::optional<QStringList> imagenes =
        m_contenido.imagenesUrls.isEmpty() ? std::nullopt : std::optional<QStringList>(m_contenido.imagenesUrls);
    for (int i = 0; i < emisores.size(); ++i) {
        // Checked again before each e-mail, since the session may change during a send or a pause.
        // `detenido` is thus set only when at least one sender was left out.
        if (!sigueLaSesion()) {
            detener();
            m_resumen.detenido = true;
            break;
        }
        EmailMasivo correo;
        correo.email = emisores.at(i).value(QStringLiteral("email")).toString();
        correo.imagenesUrls = imagenes;
        correo.mensaje = m_contenido.mensaje;
        correo.tenantId = m_contenido.tenantId;
        correo.titulo = m_contenido.titulo;
        correo.cuenta = m_cuenta;
        const bool enviado = co_await EmailService::enviarEmailMasivo(correo);
        if (enviado)
            ++m_resumen.enviados;
        else
            ++m_resumen.fallidos;
        Q_EMIT progreso(hechos(), m_total);
        // Pauses between e-mails but not after the last: three senders mean two pauses, one second
        // in all.
        if (i + 1 < emisores.size())
            co_await sleepFor(500ms);
    }
    m_resumen.total = m_total;
    Log::success(
        lcEnvioMasivo(),
        QStringLiteral("Email masivo: %1 enviados, %2 fallidos").arg(m_resumen.enviados).arg(m_resumen.fallidos));
    // After a stop, another user's run may already be registered here, and it must not be cleared.
    // Clearing comes before terminado, so a handler can start a new run.
    if (actual() == this)
        actual() = nullptr;
    Q_EMIT terminado(m_resumen);
    // Deletion waits for the event loop, after this coroutine has ended; receivers must not keep
    // the pointer beyond that.
    deleteLater();
}
