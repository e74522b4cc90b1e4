#include "services/prueba_entrega_service.h"

#include "models/id_orden.h"
#include "platform/clock.h"
#include "platform/supabase/supabase_client.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

void exigirClaves(const QString &tenantId, const QString &ordenId) {
    if (!IdOrden::esValido(ordenId))
        throw ClaveInvalida("el identificador de la orden no es válido");
    // The company key has the same shape as an order key.
    if (!IdOrden::esValido(tenantId))
        throw ClaveInvalida("la clave de la empresa no es válida");
}

QString parteAleatoria() {
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

QString nombreObjeto(const QString &prefijo, const QString &tenantId, const QString &ordenId, qint64 epochMs,
                     const QString &extension) {
    exigirClaves(tenantId, ordenId);
    return QStringLiteral("%1/%2_%3_%4_%5.%6")
        .arg(tenantId.toLower(), prefijo, ordenId.toLower(), QString::number(epochMs), parteAleatoria(), extension);
}

QCoro::Task<QString> subir(QString bucket, QString nombre, QByteArray bytes, QString tipo) {
    co_await supabase().storage().from(bucket).upload(nombre, bytes, tipo);
    co_return supabase().storage().from(bucket).getPublicUrl(nombre);
}

} // namespace

QString PruebaEntregaService::nombreObjetoFoto(const QString &tenantId, const QString &ordenId, qint64 epochMs) {
    return nombreObjeto(QStringLiteral("entrega"), tenantId, ordenId, epochMs, QStringLiteral("jpg"));
}

QString PruebaEntregaService::nombreObjetoFirma(const QString &tenantId, const QString &ordenId, qint64 epochMs) {
    return nombreObjeto(QStringLiteral("firma"), tenantId, ordenId, epochMs, QStringLiteral("png"));
}

QCoro::Task<QString> PruebaEntregaService::subirFoto(QString tenantId, QString ordenId, QByteArray jpeg) {
    const QString nombre = nombreObjetoFoto(tenantId, ordenId, appClock().nowMsecsSinceEpoch());
    co_return co_await subir(BucketFotos, nombre, jpeg, QStringLiteral("image/jpeg"));
}

QCoro::Task<QString> PruebaEntregaService::subirFirma(QString tenantId, QString ordenId, QByteArray png,
                                                      QString bucket) {
    const QString nombre = nombreObjetoFirma(tenantId, ordenId, appClock().nowMsecsSinceEpoch());
    co_return co_await subir(bucket, nombre, png, QStringLiteral("image/png"));
}

QString PruebaEntregaService::escribirFirmaLocal(const QString &ordenId, const QByteArray &png) {
    if (!IdOrden::esValido(ordenId))
        throw ClaveInvalida("el identificador de la orden no es válido");
    QTemporaryDir carpeta(QDir::tempPath() + QStringLiteral("/firmas_XXXXXX"));
    if (!carpeta.isValid())
        throw std::runtime_error(
            QStringLiteral("no se pudo crear la carpeta temporal: %1").arg(carpeta.errorString()).toStdString());
    carpeta.setAutoRemove(false);
    const QString ruta = QStringLiteral("%1/firma_%2_%3.png")
                             .arg(QDir(carpeta.path()).absolutePath(), ordenId.toLower(),
                                  QString::number(appClock().nowMsecsSinceEpoch()));
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(png) != png.size() || !archivo.commit()) {
        const QString error = archivo.errorString();
        QDir(carpeta.path()).removeRecursively();
        throw std::runtime_error(QStringLiteral("no se pudo escribir la firma: %1").arg(error).toStdString());
    }
    return ruta;
}
