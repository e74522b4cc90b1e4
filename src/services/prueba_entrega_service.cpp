/*
 * Carries a delivery photo or signature from the device to the backend, or to the offline queue
 * when the connection fails. The photo arrives as a file from the image picker, while the
 * signature is first written to a file of its own; both then take the same path through
 * guardarArchivo. That path records the file as pending before anything is sent, and the record
 * and file must be dropped again whenever neither an upload nor a queue entry follows. Expected
 * failures come back to the caller as a PruebaGuardada with its destination and error text.
 */
#include "services/prueba_entrega_service.h"

#include "models/id_orden.h"
#include "platform/clock.h"
#include "platform/fallo_propio.h"
#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/cambio_estado_service.h"
#include "services/offline_storage_service.h"
#include "services/service_text.h"
#include "services/sync_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

Q_LOGGING_CATEGORY(lcPruebaEntrega, "quenzar.courier.prueba.service")

namespace {

// Runs before the name is built, because both keys go straight into the object's path. The order
// is tested first, so with two bad keys the error speaks of the order.
void exigirClaves(const QString &tenantId, const QString &ordenId) {
    if (!IdOrden::esValido(ordenId))
        throw ClaveInvalida("el identificador de la orden no es válido");
    // The company key has the same shape as an order key.
    if (!IdOrden::esValido(tenantId))
        throw ClaveInvalida("la clave de la empresa no es válida");
}

QString parteAleatoria() {
    // Sixty-four bits from the system's generator as exactly 16 hexadecimal digits, padded with
    // zeros: 255 gives "00000000000000ff".
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

QString nombreObjeto(const QString &prefijo, const QString &tenantId, const QString &ordenId, qint64 epochMs,
                     const QString &extension) {
    exigirClaves(tenantId, ordenId);
    // All values go into one arg call, so a percent sign inside one of them is not taken for a
    // placeholder. Both keys are lowered, so one order gives the same spelling however its id was
    // typed.
    return QStringLiteral("%1/%2_%3_%4_%5.%6")
        .arg(tenantId.toLower(), prefijo, ordenId.toLower(), QString::number(epochMs), parteAleatoria(), extension);
}

// The parameters are values, not references, because the coroutine is suspended during the upload
// and the caller's variables may be gone by then.
QCoro::Task<QString> subir(QString bucket, QString nombre, QByteArray bytes, QString tipo) {
    co_await supabase().storage().from(bucket).upload(nombre, bytes, tipo);
    co_return supabase().storage().from(bucket).getPublicUrl(nombre);
}

// Forgets a proof file that nothing will send: its record, the file, and a signature's own folder.
void descartar(const QString &ruta) {
    // A true answer ends the work here. Otherwise, as when recording the file had failed, the file
    // is removed directly.
    if (OfflineStorageService::instance().removePendingPhoto(ruta))
        return;
    QFile::remove(ruta);
    QDir carpeta = QFileInfo(ruta).absoluteDir();
    // Looks at the folder after the file is gone, since it must be empty to go. The name test
    // keeps a photo's folder, which is not ours, out of this.
    if (carpeta.dirName().startsWith(QLatin1String("firmas_")) && carpeta.isEmpty())
        carpeta.rmdir(carpeta.absolutePath());
}

// Leaves `valor` empty and `enLinea` false, also when the failure came from an attempt made
// online.
PruebaGuardada falloPrueba(DestinoPrueba destino, const QString &error) {
    PruebaGuardada out;
    out.destino = destino;
    out.error = error;
    return out;
}

// Records the file at `ruta` as pending, then uploads it (a photo is also set on the order) or queues it.
QCoro::Task<PruebaGuardada> guardarArchivo(QString ruta, QByteArray bytes, QString ordenId,
                                           std::optional<QString> tenantId, bool foto) {
    try {
        // Recorded before the upload, so an upload cut short still leaves a trace of the file.
        co_await OfflineStorageService::instance().savePendingPhoto(ruta, ordenId);
    } catch (const std::exception &e) {
        descartar(ruta);
        co_return falloPrueba(DestinoPrueba::ErrorLocal, ServiceText::forUser(e));
    }
    PruebaGuardada out;
    // Read once: a proof that is queued after a transport failure still carries `enLinea` as true.
    out.enLinea = SyncService::instance().isOnline();
    if (out.enLinea) {
        QString url;
        QString error;
        bool subida = false;
        bool transporte = false;
        try {
            // Checked just on the online path; without a connection the proof is queued whether or
            // not the company is known.
            if (!tenantId)
                throw FalloPropio("no se pudo obtener la empresa del repartidor");
            if (foto)
                url = co_await PruebaEntregaService::subirFoto(*tenantId, ordenId, bytes);
            else
                url = co_await PruebaEntregaService::subirFirma(*tenantId, ordenId, bytes);
            subida = true;
        } catch (const std::exception &e) {
            error = ServiceText::forUser(e);
            transporte = CambioEstadoService::esFalloDeTransporte(e);
        }
        // A photo counts as stored once the order row holds its address. The outcome of this write
        // replaces that of the upload, so a transport failure here sends the photo to the queue
        // just as a failed upload does.
        if (subida && foto) {
            const CambioEstado escrito = co_await CambioEstadoService::actualizar(
                ordenId, *tenantId, {{QStringLiteral("foto_entrega"), url}}, {});
            subida = escrito.hecho();
            error = escrito.error;
            transporte = escrito.transporte;
        }
        if (subida) {
            OfflineStorageService::instance().removePendingPhoto(ruta);
            out.destino = DestinoPrueba::Subida;
            out.valor = url;
            co_return out;
        }
        Log::warning(lcPruebaEntrega(),
                     QStringLiteral("No se pudo subir %1 de la orden %2: %3")
                         .arg(foto ? QStringLiteral("la foto") : QStringLiteral("la firma"), ordenId, error));
        // A refusal would be refused again from the queue.
        if (!transporte) {
            descartar(ruta);
            co_return falloPrueba(DestinoPrueba::Rechazada, error);
        }
    }
    // The queue entry carries the bytes themselves as well as the file's path, under a key that
    // depends on the kind of proof.
    const QJsonObject datosCola{
        {foto ? QStringLiteral("photo_base64") : QStringLiteral("firma_base64"), QString::fromLatin1(bytes.toBase64())},
        {QStringLiteral("archivo_local"), ruta}};
    const CambioEstado cola = co_await CambioEstadoService::encolar(
        datosCola, ordenId, foto ? SyncService::UploadPhoto : SyncService::UploadFirma);
    if (!cola.encolado()) {
        descartar(ruta);
        co_return falloPrueba(DestinoPrueba::ErrorLocal, cola.error);
    }
    out.destino = DestinoPrueba::Encolada;
    out.valor = QStringLiteral("local://") + ruta;
    co_return out;
}

} // namespace

QCoro::Task<PruebaGuardada> PruebaEntregaService::tomarFotoEntrega(QPointer<QWidget> pagina, QString ordenId,
                                                                   std::optional<QString> tenantId,
                                                                   std::function<void()> alLlegar) {
    std::optional<QString> ruta;
    try {
        // The page may be destroyed while this waits. The QPointer then turns null, which is what
        // the test after the wait relies on; a plain pointer would dangle.
        ruta = co_await imagePicker().pickImage(pagina.data(), ImageSource::Camera, {1024, 1024, 80});
    } catch (const std::exception &e) {
        co_return falloPrueba(DestinoPrueba::ErrorCamara, ServiceText::forUser(e));
    }
    if (!ruta)
        co_return PruebaGuardada{};
    // Its page went while the camera was open: nobody delivers with this picture.
    if (!pagina) {
        descartar(*ruta);
        co_return PruebaGuardada{};
    }
    // Runs before the file is read and stored, so the page hears of the picture without waiting
    // for the upload, and also when reading it then fails.
    if (alLlegar)
        alLlegar();
    QFile archivo(*ruta);
    if (!archivo.open(QIODevice::ReadOnly)) {
        Log::error(lcPruebaEntrega(),
                   QStringLiteral("No se pudo leer la foto %1: %2").arg(*ruta, archivo.errorString()));
        descartar(*ruta);
        co_return falloPrueba(DestinoPrueba::ErrorLocal,
                              QStringLiteral("no se pudo leer la foto tomada; tómala de nuevo"));
    }
    const QByteArray bytes = archivo.readAll();
    archivo.close();
    co_return co_await guardarArchivo(*ruta, bytes, ordenId, tenantId, true);
}

QCoro::Task<PruebaGuardada> PruebaEntregaService::guardarFirma(QByteArray png, QString ordenId,
                                                               std::optional<QString> tenantId) {
    QString ruta;
    try {
        // Nothing needs discarding when this throws: an invalid id stops it before a folder
        // exists, and a failed write removes its own folder.
        ruta = escribirFirmaLocal(ordenId, png);
    } catch (const std::exception &e) {
        co_return falloPrueba(DestinoPrueba::ErrorLocal, ServiceText::forUser(e));
    }
    co_return co_await guardarArchivo(ruta, png, ordenId, tenantId, false);
}

QString PruebaEntregaService::nombreObjetoFoto(const QString &tenantId, const QString &ordenId, qint64 epochMs) {
    return nombreObjeto(QStringLiteral("entrega"), tenantId, ordenId, epochMs, QStringLiteral("jpg"));
}

QString PruebaEntregaService::nombreObjetoFirma(const QString &tenantId, const QString &ordenId, qint64 epochMs) {
    return nombreObjeto(QStringLiteral("firma"), tenantId, ordenId, epochMs, QStringLiteral("png"));
}

QCoro::Task<QString> PruebaEntregaService::subirFoto(QString tenantId, QString ordenId, QByteArray jpeg) {
    // The time is taken anew for each upload and joined by a new random part, so a repeated upload
    // gets another name instead of meeting the earlier object.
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
    if (!carpeta.isValid()) {
        Log::error(lcPruebaEntrega(),
                   QStringLiteral("No se pudo crear la carpeta temporal de la firma: %1").arg(carpeta.errorString()));
        throw FalloPropio("no se pudo guardar la firma en el teléfono; revisa que quede espacio libre");
    }
    // Without this the folder and the signature in it would be deleted when `carpeta` goes out of
    // scope at the return. From here on the removal is manual: below when writing fails, and in
    // descartar later.
    carpeta.setAutoRemove(false);
    const QString ruta = QStringLiteral("%1/firma_%2_%3.png")
                             .arg(QDir(carpeta.path()).absolutePath(), ordenId.toLower(),
                                  QString::number(appClock().nowMsecsSinceEpoch()));
    // QSaveFile writes to a temporary file and renames it on commit, so `ruta` does not hold half
    // a PNG. A short write stops the chain before the commit.
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(png) != png.size() || !archivo.commit()) {
        Log::error(lcPruebaEntrega(),
                   QStringLiteral("No se pudo escribir la firma %1: %2").arg(ruta, archivo.errorString()));
        QDir(carpeta.path()).removeRecursively();
        throw FalloPropio("no se pudo guardar la firma en el teléfono; revisa que quede espacio libre");
    }
    return ruta;
}
