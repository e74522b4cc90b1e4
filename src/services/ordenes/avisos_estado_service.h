#pragma once

#include "models/orden.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <qcoro/qcorotask.h>

// The customer notices that go with a change of an order's state made by staff: by e-mail and WhatsApp to the
// sender and, for some states, WhatsApp to the recipient.
class AvisosEstadoService {
public:
    // Which notices a state carries (none for the branch and pickup states).
    struct Avisos {
        bool emailEmisor = false;
        bool whatsappEmisor = false;
        bool whatsappDestinatario = false;
    };
    static Avisos avisosDe(const QString &estado);

    // The notices of `copia` (the order with its new state): the senders' e-mail switch read afresh, the
    // company's WhatsApp flags (each true when missing or unreadable), then each notice the state carries to
    // each non-empty address, started and not awaited. Without a sender e-mail or phone nothing is sent, not even
    // to the recipient. Never throws; outcomes go to the log.
    static QCoro::Task<void> enviarAvisosCambioEstado(Orden copia, std::optional<QString> emailEmisor,
                                                      std::optional<QString> telefonoEmisor, QString tenantId);

    // The sender's `email` and `telefono` found by exact name within the company (none when the name is empty or
    // "Sin emisor", when no row or several rows match, or on a failed read). Never throws.
    struct Contacto {
        std::optional<QString> email;
        std::optional<QString> telefono;
    };
    static QCoro::Task<Contacto> contactoEmisor(QString nombre, QString tenantId);
    // The same for many names at once (a few reads instead of one per name), keyed by name; a name missing from
    // the answer has no contact. Never throws.
    static QCoro::Task<QHash<QString, Contacto>> contactosEmisores(QStringList nombres, QString tenantId);
};
