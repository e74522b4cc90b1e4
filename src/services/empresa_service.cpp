/*
 * Reads and writes one company's row in `tenants` and stores its logo. The reads go through leer,
 * which folds a found row, a missing row and a failure into one LecturaEmpresa; each narrower read
 * then keeps or drops that difference. The two writes ask for the row's id back, because an update
 * that matches no row raises no error and shows only as an empty answer. subirLogo leaves the row
 * alone: the address it returns is stored when a caller puts it in a PerfilEmpresa and saves that
 * with guardarPerfil.
 */
#include "services/empresa_service.h"

#include "models/id_orden.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QJsonArray>
#include <QJsonObject>

Q_LOGGING_CATEGORY(lcEmpresa, "quenzar.empresa")

QString DireccionPrincipal::enUnaLinea() const {
    // "Calle 1" with no municipality, province "Norte", code "10400" and country "Cuba" gives
    // "Calle 1, Norte, ZIP: 10400, Cuba".
    QStringList partes;
    for (const QString &parte : {direccion, municipio, provincia})
        if (!parte.isEmpty())
            partes << parte;
    if (!zipCode.isEmpty())
        partes << QStringLiteral("ZIP: ") + zipCode;
    // The country follows the code, so it cannot join the loop above. It is enough on its own: an
    // address with nothing else gives just the country, not "No configurada".
    if (!pais.isEmpty())
        partes << pais;
    return partes.isEmpty() ? QStringLiteral("No configurada") : partes.join(QStringLiteral(", "));
}

QCoro::Task<LecturaEmpresa> EmpresaService::leer(QString tenantId, QString columnas) {
    LecturaEmpresa lectura;
    try {
        const std::optional<QJsonObject> fila = co_await supabase()
                                                    .from(QStringLiteral("tenants"))
                                                    .select(columnas)
                                                    .eq(QStringLiteral("id"), tenantId)
                                                    .maybeSingle();
        // A missing row is no failure: error stays empty and fallo() is false, so a caller that
        // must tell the two apart has to ask fallo() as well as look at empresa.
        if (fila)
            lectura.empresa = Empresa::desdeFila(*fila);
        else
            Log::warning(lcEmpresa(), QStringLiteral("No se encontró la empresa %1").arg(tenantId));
    } catch (const std::exception &e) {
        lectura.error = ServiceText::forUser(e);
        Log::error(lcEmpresa(), QStringLiteral("Error al leer la empresa: %1").arg(ServiceText::forLog(e)));
    }
    co_return lectura;
}

QCoro::Task<std::optional<DatosEmpresa>> EmpresaService::leerDatos(QString tenantId) {
    // This list and the fields copied below go together: a new field in DatosEmpresa needs its
    // column here too.
    const LecturaEmpresa lectura =
        co_await leer(tenantId, QStringLiteral("nombre, logo_url, direccion, telefono, email_contacto, sitio_web"));
    // A missing row and a failed read become the same none here; only the log still tells them
    // apart.
    if (!lectura.empresa)
        co_return std::nullopt;
    const Empresa &e = *lectura.empresa;
    co_return DatosEmpresa{e.nombre, e.logoUrl, e.direccion, e.telefono, e.emailContacto, e.sitioWeb};
}

QCoro::Task<EmpresaService::LecturaWhatsApp> EmpresaService::leerWhatsApp(QString tenantId) {
    const LecturaEmpresa lectura = co_await leer(tenantId, QStringLiteral("whatsapp_emisores, whatsapp_destinatarios"));
    // This test must come before the one for a missing row. A failed read has no empresa either,
    // and in the other order it would come out as both switches on with no error.
    if (lectura.fallo())
        co_return LecturaWhatsApp{{}, lectura.error};
    // The struct's defaults answer for a missing row: both switches on.
    if (!lectura.empresa)
        co_return LecturaWhatsApp{};
    co_return LecturaWhatsApp{{lectura.empresa->whatsappEmisores, lectura.empresa->whatsappDestinatarios}, {}};
}

QCoro::Task<std::optional<QString>> EmpresaService::guardarWhatsApp(QString tenantId, InterruptoresWhatsApp valores) {
    QString error;
    try {
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("tenants"))
                                     .update({{QStringLiteral("whatsapp_emisores"), valores.emisores},
                                              {QStringLiteral("whatsapp_destinatarios"), valores.destinatarios}})
                                     .eq(QStringLiteral("id"), tenantId)
                                     .select(QStringLiteral("id"));
        // An id in the answer proves that the row took the values. An empty answer brings no
        // exception and so no message, which is why the refusal gets its own text before both
        // kinds of failure meet at the log line below.
        if (!filas.isEmpty()) {
            Log::success(lcEmpresa(), QStringLiteral("Avisos por WhatsApp guardados"));
            co_return std::nullopt;
        }
        error = QStringLiteral("no se permitió cambiar los avisos por WhatsApp de la empresa");
    } catch (const std::exception &e) {
        error = ServiceText::forUser(e);
    }
    Log::error(lcEmpresa(), QStringLiteral("Error al guardar los avisos por WhatsApp: %1").arg(error));
    co_return error;
}

QCoro::Task<EmpresaService::LecturaDireccion> EmpresaService::leerDireccionPrincipal(QString tenantId) {
    const LecturaEmpresa lectura =
        co_await leer(tenantId, QStringLiteral("direccion, pais_direccion_principal, provincia, municipio, zip_code"));
    // One return serves both cases: error is empty for a missing row and holds the user's text
    // after a failed read.
    if (!lectura.empresa)
        co_return LecturaDireccion{std::nullopt, lectura.error};
    const Empresa &e = *lectura.empresa;
    // The optional parts become empty strings, which enUnaLinea skips.
    co_return LecturaDireccion{DireccionPrincipal{e.direccion.value_or(QString()), e.paisDireccionPrincipal,
                                                  e.provincia.value_or(QString()), e.municipio.value_or(QString()),
                                                  e.zipCode.value_or(QString())},
                               {}};
}

QJsonObject PerfilEmpresa::aFila() const {
    // Absent texts are written as null, not left out, because an update keeps the old value of a
    // column it does not name. So a save replaces all twelve columns, and the caller must fill the
    // whole struct: a logoUrl left unset clears the stored logo address. A text that is present
    // but empty is written as "", not as null.
    auto texto = [](const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); };
    return {{QStringLiteral("nombre"), nombre},
            {QStringLiteral("telefono"), texto(telefono)},
            {QStringLiteral("direccion"), texto(direccion)},
            {QStringLiteral("pais_direccion_principal"), paisDireccionPrincipal},
            {QStringLiteral("provincia"), texto(provincia)},
            {QStringLiteral("municipio"), texto(municipio)},
            {QStringLiteral("zip_code"), texto(zipCode)},
            {QStringLiteral("email_contacto"), texto(emailContacto)},
            {QStringLiteral("sitio_web"), texto(sitioWeb)},
            {QStringLiteral("descripcion"), texto(descripcion)},
            {QStringLiteral("logo_url"), texto(logoUrl)},
            {QStringLiteral("pais_operacion"), paisOperacion}};
}

QCoro::Task<std::optional<QString>> EmpresaService::guardarPerfil(QString tenantId, PerfilEmpresa perfil) {
    QString error;
    try {
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("tenants"))
                                     .update(perfil.aFila())
                                     .eq(QStringLiteral("id"), tenantId)
                                     .select(QStringLiteral("id"));
        // Same rule as in guardarWhatsApp: no id back means that nothing was written, though
        // nothing was thrown.
        if (!filas.isEmpty()) {
            Log::success(lcEmpresa(), QStringLiteral("Perfil de la empresa guardado"));
            co_return std::nullopt;
        }
        error = QStringLiteral("no se permitió cambiar los datos de la empresa");
    } catch (const std::exception &e) {
        error = ServiceText::forUser(e);
    }
    Log::error(lcEmpresa(), QStringLiteral("Error al guardar el perfil de la empresa: %1").arg(error));
    co_return error;
}

QString EmpresaService::objetoLogo(const QString &tenantId, qint64 ms) {
    // The empty result is the signal subirLogo stops on, before any storage call.
    if (!IdOrden::esValido(tenantId))
        return {};
    // The first placeholder occurs twice, so folder and file name carry the same lower-case key,
    // however the caller wrote it.
    return QStringLiteral("%1/logos/logo_%1_%2.jpg").arg(tenantId.toLower(), QString::number(ms));
}

QCoro::Task<EmpresaService::LogoSubido> EmpresaService::subirLogo(QString tenantId, QByteArray jpeg) {
    const QString bucket = QStringLiteral("empresas");
    // The name is fixed once, with the time in it, and used for both the upload and the public
    // address; building it again later would give another object's name.
    const QString objeto = objetoLogo(tenantId, appClock().nowMsecsSinceEpoch());
    LogoSubido subido;
    if (objeto.isEmpty()) {
        subido.error = QStringLiteral("la empresa no tiene un id válido");
        Log::error(lcEmpresa(), QStringLiteral("Error al subir el logo: %1").arg(subido.error));
        co_return subido;
    }
    try {
        co_await supabase().storage().from(bucket).upload(objeto, jpeg, QStringLiteral("image/jpeg"));
        // Set only once the upload has ended without throwing, so a failed upload leaves url
        // empty.
        subido.url = supabase().storage().from(bucket).getPublicUrl(objeto);
        Log::success(lcEmpresa(), QStringLiteral("Logo subido: %1").arg(objeto));
    } catch (const std::exception &e) {
        subido.error = ServiceText::forUser(e);
        Log::error(lcEmpresa(), QStringLiteral("Error al subir el logo: %1").arg(ServiceText::forLog(e)));
    }
    co_return subido;
}
