#include "services/backend_sync_executor.h"

#include "models/pasos_repartidor.h"
#include "platform/fallo_propio.h"
#include "platform/supabase/supabase_client.h"
#include "services/cambio_estado_service.h"
#include "services/current_user.h"
#include "services/offline_storage_service.h"
#include "services/prueba_entrega_service.h"
#include "services/sync_service.h"

namespace {

// Standard Base64 only: a damaged text must fail the operation, not upload a damaged image.
QByteArray decodeImage(const QJsonValue &value) {
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw FalloPropio("la imagen guardada no es Base64 válido");
    return decoded.decoded;
}

// Once the proof is stored and named on the order, its local copy is no longer needed.
void olvidarArchivo(const QJsonObject &data) {
    const QString archivo = data.value(QStringLiteral("archivo_local")).toString();
    if (!archivo.isEmpty())
        OfflineStorageService::instance().removePendingPhoto(archivo);
}

// Row security refuses an update silently (no row, no error), and an order deleted meanwhile, or no longer in
// a state the change expects, is no row either: none counts as done, so the operation stays queued.
QCoro::Task<void> escribirOrden(QString ordenId, QString tenantId, QJsonObject valores, QStringList esperados) {
    const CambioEstado escrito = co_await CambioEstadoService::actualizar(ordenId, tenantId, valores, esperados);
    if (!escrito.hecho())
        throw FalloPropio(escrito.error.toStdString());
}

// The states a queued state change expects, as its online write did. A record stored before records named them
// expects the states the courier app moves an order from to the state it writes: a replay never sets back a state
// staff moved on (a cancelled order stays cancelled), nor writes a delivery over one recorded meanwhile.
QStringList estadosEsperados(const QJsonObject &operation) {
    QStringList estados;
    if (operation.contains(SyncService::EstadosEsperadosKey)) {
        for (const QJsonValue &e : operation.value(SyncService::EstadosEsperadosKey).toArray())
            estados << e.toString();
        return estados;
    }
    const QString hacia = operation.value(QStringLiteral("data")).toObject().value(QStringLiteral("estado")).toString();
    for (const PasosRepartidor::Regla &regla : PasosRepartidor::reglas())
        if (regla.hacia == hacia)
            for (const QString &desde : regla.desde)
                if (!estados.contains(desde))
                    estados << desde;
    return estados;
}

} // namespace

// The company folder of the stored proof and the company filter of the writes: the signed-in courier's (the queue
// replays only for its owner).
QCoro::Task<QString> BackendSyncExecutor::tenantDelUsuario() {
    const QString authId = CurrentUser::authId().value_or(QString());
    if (!authId.isEmpty() && authId == m_authId)
        co_return QString(m_tenantId); // a copy: QCoro moves from an lvalue it returns
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    if (!usuario.tenantId())
        throw FalloPropio(usuario.error.isEmpty() ? "el usuario no tiene empresa" : usuario.error.toStdString());
    // Kept only when the account did not change during the read.
    if (CurrentUser::authId().value_or(QString()) == authId) {
        m_authId = authId;
        m_tenantId = *usuario.tenantId();
    }
    co_return *usuario.tenantId();
}

QCoro::Task<bool> BackendSyncExecutor::execute(QJsonObject operation) {
    const QString type = operation.value(QStringLiteral("type")).toString();
    const QString ordenId = operation.value(QStringLiteral("orden_id")).toString();
    const QJsonObject data = operation.value(QStringLiteral("data")).toObject();

    if (type == SyncService::UpdateOrdenEstado || type == SyncService::MarkDelivered) {
        co_await escribirOrden(ordenId, co_await tenantDelUsuario(), data, estadosEsperados(operation));
        co_return true;
    }
    if (type == SyncService::UploadPhoto || type == SyncService::UploadFirma) {
        const bool foto = type == SyncService::UploadPhoto;
        const QByteArray bytes =
            decodeImage(data.value(foto ? QStringLiteral("photo_base64") : QStringLiteral("firma_base64")));
        const QString tenantId = co_await tenantDelUsuario();
        QString url;
        if (foto)
            url = co_await PruebaEntregaService::subirFoto(tenantId, ordenId, bytes);
        else
            url = co_await PruebaEntregaService::subirFirma(tenantId, ordenId, bytes,
                                                            PruebaEntregaService::BucketFirmasCola);
        co_await escribirOrden(ordenId, tenantId,
                               {{foto ? QStringLiteral("foto_entrega") : QStringLiteral("firma_url"), url}}, {});
        olvidarArchivo(data);
        co_return true;
    }
    co_return false;
}
