#include "services/backend_sync_executor.h"

#include "platform/clock.h"
#include "platform/supabase/supabase_client.h"
#include "services/current_user.h"
#include "services/sync_service.h"

#include <QJsonArray>

namespace {

// Standard Base64 only: a damaged text must fail the operation, not upload a damaged image.
QByteArray decodeImage(const QJsonValue &value) {
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw std::runtime_error("la imagen guardada no es Base64 válido");
    return decoded.decoded;
}

// Writes `data` to the order and answers whether a row took it. Row security refuses an update silently (no row,
// no error), and an order deleted meanwhile is no row either: neither counts as done.
QCoro::Task<void> updateOrder(QString ordenId, QJsonObject data) {
    const QJsonArray rows = co_await supabase()
                                .from(QStringLiteral("ordenes"))
                                .update(data)
                                .eq(QStringLiteral("id"), ordenId)
                                .select(QStringLiteral("id"));
    if (rows.isEmpty())
        throw std::runtime_error("ninguna orden recibió el cambio (borrada o sin permiso)");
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
    co_await updateOrder(ordenId, {{column, url}});
}

} // namespace

QCoro::Task<bool> BackendSyncExecutor::execute(QJsonObject operation) {
    const QString type = operation.value(QStringLiteral("type")).toString();
    const QString ordenId = operation.value(QStringLiteral("orden_id")).toString();
    const QJsonObject data = operation.value(QStringLiteral("data")).toObject();
    const QString millis = QString::number(appClock().nowMsecsSinceEpoch());

    if (type == SyncService::UpdateOrdenEstado || type == SyncService::MarkDelivered) {
        co_await updateOrder(ordenId, data);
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
