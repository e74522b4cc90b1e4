#pragma once

#include "services/service_text.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The platform console's rules that need no backend: the slug of a new company, money texts, the messages
// chosen from a failure's text, and what counts as an active company.
namespace ReglasPlataforma {

// The slug the name gives: lower case, each space a "-", every character outside a-z, 0-9 and "-" dropped
// (accented letters too); not trimmed, so leading or doubled spaces give leading or doubled dashes.
QString slugDesdeNombre(const QString &nombre);
// A slug as stored: at least one of a-z, 0-9 and "-", nothing else.
bool slugValido(const QString &slug);

// "$" and the amount with two decimals, no thousands separator; numbers as they are, numeric texts read, and
// anything else (empty, not a number, null) as 0.
QString formatearDinero(const QJsonValue &valor);
// A money column of the statistics for the month `mes` ("2025-06"): the column holds each month with its amount
// per currency; the month's amounts, each with its currency, one per line, CUP before USD ("$0.00" for a month
// without money). A plain amount (a backend that still adds currencies together) shows as formatearDinero does.
QString formatearDineroDelMes(const QJsonValue &columna, const QString &mes);

// `activo` holds true (a missing or null value is not active).
bool activo(const QJsonObject &empresa);

// A logo address typed by hand: empty (no logo) or a secure web address (https with a host).
bool logoUrlAceptable(const QString &url);
inline const QString kMensajeLogoHttps = QStringLiteral("La URL del logo debe empezar con https://");

// The messages below are chosen by the backend's words in the failure's whole text (`registro`); a failure none
// of them names is shown by what the user reads of it (`detalle`).
// The message of a failed creation (company row, account or user row).
QString mensajeErrorCreacion(const Fallo &fallo);
// The message of a failed edit (company row or administrator password).
QString mensajeErrorEdicion(const Fallo &fallo);
// The message of a failed password change of a company's administrator.
QString mensajeErrorContrasena(const Fallo &fallo);

// The stored object of a broadcast attachment: the time in milliseconds, "_" and the file name cleaned to
// letters, digits, ".", "-" and "_" (anything else becomes "_"; at most 120 characters; "archivo" when nothing
// is left), so a name never makes a folder, a hidden path or a query.
QString nombreObjetoAdjunto(qint64 msDesde1970, const QString &nombreArchivo);
// The message of a failed attachment upload.
QString mensajeErrorSubida(const Fallo &fallo);
// Whether a storage failure is the missing bucket (the attachment then goes to the second bucket).
bool esBucketInexistente(int status, const QString &error);

// The broadcast's summary from what was asked and what was created.
QString resumenPush(bool repartidores, bool personal, int creadasRepartidores, int creadasPersonal);

// The telephone line's settings as the dialog writes them: exactly its nine keys, texts trimmed; the second and
// third telephone and the additional implementations are null when empty.
struct ConfiguracionVoip {
    QString opcionesMarcado;
    QString desviosLlamada;
    QString mensajeBienvenida;
    QString telefono1;
    QString telefono2;
    QString telefono3;
    bool rastreoOrdenes = false;
    bool informacionSalidas = false;
    QString implementacionesAdicionales;

    QJsonObject toJson() const;
    // A stored value as the dialog opens it: not an object reads as empty; a key of another type as empty or off.
    static ConfiguracionVoip fromJson(const QJsonValue &valor);
};

} // namespace ReglasPlataforma
