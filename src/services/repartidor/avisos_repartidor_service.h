#pragma once

#include <QJsonArray>
#include <QString>

#include <chrono>
#include <qcoro/qcorotask.h>

// Reads of the courier's own notices that the board and the notification centre share.
class AvisosRepartidorService {
public:
    // The courier's newest unread notices (every column), newest first, at most `limite`; the read gives up after
    // `plazo`. Empty on any failure (logged).
    static QCoro::Task<QJsonArray> noLeidasRecientes(QString repartidorId, int limite, std::chrono::milliseconds plazo);
};
