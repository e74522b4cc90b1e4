#pragma once

#include "platform/fallo_propio.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

class QWidget;

// A key that cannot name a file or a stored object (an order id or company key not of the backend's shape).
class ClaveInvalida : public FalloPropio {
public:
    using FalloPropio::FalloPropio;
};

// What became of one proof of delivery.
enum class DestinoPrueba {
    Cancelada,   // the courier closed the camera, or the page went before the picture arrived: nothing is kept
    ErrorCamara, // the camera failed
    Subida,      // stored in the backend: `valor` is its public address
    Encolada,    // waits in the offline queue: `valor` is "local://" + its file
    Rechazada,   // the backend refused it: nothing is kept on the device
    ErrorLocal,  // the device could not read, record or queue it: nothing is kept on the device
};

struct PruebaGuardada {
    DestinoPrueba destino = DestinoPrueba::Cancelada;
    QString valor;
    QString error;
    bool enLinea = false; // the connection was there when it was stored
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
    // FalloPropio when the folder or the file cannot be written.
    static QString escribirFirmaLocal(const QString &ordenId, const QByteArray &png);

    // Takes the delivery photo with the camera over `pagina` and stores it: recorded as a pending file, then,
    // online, uploaded under `tenantId` and set as the order's `foto_entrega`; a transport failure or no
    // connection queues it instead. `alLlegar` runs when the picture arrives, while the page is still there.
    // A picture that arrives after its page went, a refusal and a failure to record or queue leave neither the
    // file nor its record behind: nothing would ever send or remove them. Runs to its end whoever waits for it.
    static QCoro::Task<PruebaGuardada> tomarFotoEntrega(QPointer<QWidget> pagina, QString ordenId,
                                                        std::optional<QString> tenantId,
                                                        std::function<void()> alLlegar);
    // Stores the signature the same way (written to a temporary file, recorded, uploaded or queued); it does
    // not touch the order row, whose `firma_url` the signature dialog sets.
    static QCoro::Task<PruebaGuardada> guardarFirma(QByteArray png, QString ordenId, std::optional<QString> tenantId);
};
