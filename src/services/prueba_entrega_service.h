#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>
#include <stdexcept>

// A key that cannot name a file or a stored object (an order id or company key not of the backend's shape).
class ClaveInvalida : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The files that prove a delivery: the photo of the parcel handed over and the customer's signature. Stored
// objects live under the company's folder of their bucket with a name no one can guess:
//   "<tenant_id>/entrega_<orden id>_<epoch ms>_<random>.jpg" in "fotos-perfil",
//   "<tenant_id>/firma_<orden id>_<epoch ms>_<random>.png"   in "firmas" (or "firmas-entrega" from the queue).
// Every name is made from an order id of the backend's shape (IdOrden) and a company key of the same shape;
// anything else is refused before a path or an object name is formed.
class PruebaEntregaService {
public:
    static inline const QString BucketFotos = QStringLiteral("fotos-perfil");
    static inline const QString BucketFirmas = QStringLiteral("firmas");
    static inline const QString BucketFirmasCola = QStringLiteral("firmas-entrega");

    static QString nombreObjetoFoto(const QString &tenantId, const QString &ordenId, qint64 epochMs);
    static QString nombreObjetoFirma(const QString &tenantId, const QString &ordenId, qint64 epochMs);

    // Uploads the delivery photo (JPEG) and answers its public address. Throws ClaveInvalida, or the backend
    // client's exceptions.
    static QCoro::Task<QString> subirFoto(QString tenantId, QString ordenId, QByteArray jpeg);
    // The same for the signature (PNG) into `bucket`.
    static QCoro::Task<QString> subirFirma(QString tenantId, QString ordenId, QByteArray png,
                                           QString bucket = BucketFirmas);

    // Writes the signature PNG to "firma_<orden id>_<epoch ms>.png" in a new folder "firmas_<unique>" of the
    // system's temporary folder and answers the file's absolute path. Throws ClaveInvalida, or
    // std::runtime_error when the folder or the file cannot be written.
    static QString escribirFirmaLocal(const QString &ordenId, const QByteArray &png);
};
