#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// The pieces of repeating a delivered order as a new one for the same sender and recipient: their current
// records found by name within the company, the courier by the recipient's province, and the new row. Every
// read stays inside the company whose key is given; nothing here throws.
class RepeticionOrdenService {
public:
    // The `tabla` row ("emisores" or "destinatarios", all columns) named exactly `nombre` in the company. None
    // when no row or several rows have that name, without a company key, or when the read fails (logged).
    static QCoro::Task<std::optional<QJsonObject>> registroPorNombre(QString tabla, QString nombre, QString tenantId);

    // The `nombre` of the company's first courier or collector (rol "REPARTIDOR", in the backend's order) who
    // serves `provincia`, else of the first of them. None without a province, without anyone, or when the read
    // fails (logged).
    static QCoro::Task<std::optional<QString>> repartidorPara(std::optional<QString> provincia, QString tenantId);

    // The new "POR ENVIAR" shipment: the recipient's current address data, the chosen courier, one parcel, no
    // price, remittance, signature or extra items. `emisor_id` and `destinatario_id` only when the records
    // have one.
    static QJsonObject filaNueva(const QJsonObject &emisor, const QJsonObject &destinatario,
                                 const std::optional<QString> &repartidor, const QString &creadoPorNombre,
                                 const QString &tenantId);
};
