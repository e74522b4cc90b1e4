#pragma once

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

// Storing a new order from the create page and telling the people concerned: the sender by e-mail (when the
// senders' switch is on), sender and recipient by WhatsApp (as the company's `whatsapp_emisores` and
// `whatsapp_destinatarios` say, null counting as on), and the named courier by an assignment notice (when the
// couriers' switch is on). The whole run belongs to the service, so it ends even when the page that started it
// closes meanwhile.
class CreacionOrdenService {
public:
    // What the notices need of the page's choices.
    struct Contactos {
        QString emailEmisor;
        QString telefonoEmisor;
        QString telefonoDestinatario;
    };

    // Inserts `fila` into `ordenes` and answers the number the backend gave it ("N/A" when none came back).
    // Throws the backend's failure: nothing was stored then.
    static QCoro::Task<QString> insertar(QJsonObject fila);

    // The notices of an order just stored, found again by its number within the company. Failures are logged
    // and skip only what depends on them; e-mail and WhatsApp are started without waiting for them, the courier
    // notice is awaited. Never throws.
    static QCoro::Task<void> enviarAvisos(QString numeroOrden, QString tenantId, Contactos contactos);

    // Both, one after the other. Throws only the insert's failure.
    static QCoro::Task<QString> crearYAvisar(QJsonObject fila, QString tenantId, Contactos contactos);
};
