#pragma once

#include "services/service_text.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// One write of the console to the rows of `tabla` whose `columna` equals `valor`: an update with `cambios`, or a
// delete without them. A write keyed by an empty value is never sent.
struct EscrituraPorClave {
    QString tabla;
    QString columna;
    QString valor;
    std::optional<QJsonObject> cambios; // none: delete
    QString sinClave;                   // the failure when `valor` is empty
    QString sinFila;                    // the failure when no row changed (gone meanwhile, or refused by the rules)
};

// Why the write failed (`sinClave`, the backend's refusal, or `sinFila`); empty when it changed a row. Never throws.
QCoro::Task<Fallo> escribirPorClave(EscrituraPorClave escritura);
