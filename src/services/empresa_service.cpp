#include "services/empresa_service.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QJsonArray>
#include <QJsonObject>

Q_LOGGING_CATEGORY(lcEmpresa, "quenzar.empresa")

QString DireccionPrincipal::enUnaLinea() const {
    QStringList partes;
    for (const QString &parte : {direccion, municipio, provincia})
        if (!parte.isEmpty())
            partes << parte;
    if (!zipCode.isEmpty())
        partes << QStringLiteral("ZIP: ") + zipCode;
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
        if (fila)
            lectura.empresa = Empresa::desdeFila(*fila);
        else
            Log::warning(lcEmpresa(), QStringLiteral("No se encontró la empresa %1").arg(tenantId));
    } catch (const std::exception &e) {
        lectura.error = ServiceText::ofError(e);
        Log::error(lcEmpresa(), QStringLiteral("Error al leer la empresa: %1").arg(lectura.error));
    }
    co_return lectura;
}

QCoro::Task<std::optional<DatosEmpresa>> EmpresaService::leerDatos(QString tenantId) {
    const LecturaEmpresa lectura =
        co_await leer(tenantId, QStringLiteral("nombre, logo_url, direccion, telefono, email_contacto, sitio_web"));
    if (!lectura.empresa)
        co_return std::nullopt;
    const Empresa &e = *lectura.empresa;
    co_return DatosEmpresa{e.nombre, e.logoUrl, e.direccion, e.telefono, e.emailContacto, e.sitioWeb};
}

QCoro::Task<EmpresaService::InterruptoresWhatsApp> EmpresaService::leerWhatsApp(QString tenantId) {
    const LecturaEmpresa lectura = co_await leer(tenantId, QStringLiteral("whatsapp_emisores, whatsapp_destinatarios"));
    if (!lectura.empresa)
        co_return InterruptoresWhatsApp{};
    co_return InterruptoresWhatsApp{lectura.empresa->whatsappEmisores, lectura.empresa->whatsappDestinatarios};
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
        if (!filas.isEmpty()) {
            Log::success(lcEmpresa(), QStringLiteral("Avisos por WhatsApp guardados"));
            co_return std::nullopt;
        }
        error = QStringLiteral("no se permitió cambiar los avisos por WhatsApp de la empresa");
    } catch (const std::exception &e) {
        error = ServiceText::ofError(e);
    }
    Log::error(lcEmpresa(), QStringLiteral("Error al guardar los avisos por WhatsApp: %1").arg(error));
    co_return error;
}

QCoro::Task<std::optional<DireccionPrincipal>> EmpresaService::leerDireccionPrincipal(QString tenantId) {
    const LecturaEmpresa lectura =
        co_await leer(tenantId, QStringLiteral("direccion, pais_direccion_principal, provincia, municipio, zip_code"));
    if (!lectura.empresa)
        co_return std::nullopt;
    const Empresa &e = *lectura.empresa;
    co_return DireccionPrincipal{e.direccion.value_or(QString()), e.paisDireccionPrincipal,
                                 e.provincia.value_or(QString()), e.municipio.value_or(QString()),
                                 e.zipCode.value_or(QString())};
}
