#include "services/backend_sync_executor.h"

#include "platform/clock.h"
#include "platform/supabase/supabase_client.h"
#include "services/current_user.h"
#include "services/sync_service.h"

namespace {

// Standard Base64 only: a damaged text must fail the operation, not upload a damaged image.
QByteArray decodeImage(const QJsonValue &value) {
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw std::runtime_error("la imagen guardada no es Base64 válido");
    return decoded.decoded;
}

// Stored files live in their company's folder: the backend lets only that company's couriers write there.
QCoro::Task<void> uploadProof(QString bucket, QString fileName, QByteArray bytes, QString contentType, QString ordenId,
                              QString column) {
    const CurrentUserResult user = co_await CurrentUser::loadCurrentTenantId();
    if (!user.tenantId())
        throw std::runtime_error(user.error.isEmpty() ? "el usuario no tiene empresa" : user.error.toStdString());
    const QString name = *user.tenantId() + QLatin1Char('/') + fileName;
    co_await supabase().storage().from(bucket).upload(name, bytes, contentType);
    const QString url = supabase().storage().from(bucket).getPublicUrl(name);
    co_await supabase().from(QStringLiteral("ordenes")).update({{column, url}}).eq(QStringLiteral("id"), ordenId);
}

} // namespace

QCoro::Task<bool> BackendSyncExecutor::execute(QJsonObject operation) {
    const QString type = operation.value(QStringLiteral("type")).toString();
    const QString ordenId = operation.value(QStringLiteral("orden_id")).toString();
    const QJsonObject data = operation.value(QStringLiteral("data")).toObject();
    const QString millis = QString::number(appClock().nowMsecsSinceEpoch());

    if (type == SyncService::UpdateOrdenEstado || type == SyncService::MarkDelivered) {
        co_await supabase().from(QStringLiteral("ordenes")).update(data).eq(QStringLiteral("id"), ordenId);
        co_return true;
    }
    if (type == SyncService::UploadPhoto) {
        co_await uploadProof(QStringLiteral("fotos-perfil"), QStringLiteral("entrega_%1_%2.jpg").arg(ordenId, millis),
                             decodeImage(data.value(QStringLiteral("photo_base64"))), QStringLiteral("image/jpeg"),
                             ordenId, QStringLiteral("foto_entrega"));
        co_return true;
    }
    if (type == SyncService::UploadFirma) {
        co_await uploadProof(QStringLiteral("firmas-entrega"), QStringLiteral("firma_%1_%2.png").arg(ordenId, millis),
                             decodeImage(data.value(QStringLiteral("firma_base64"))), QStringLiteral("image/png"),
                             ordenId, QStringLiteral("firma_url"));
        co_return true;
    }
    co_return false;
}
