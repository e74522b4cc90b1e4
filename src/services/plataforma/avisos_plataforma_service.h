#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <qcoro/qcorotask.h>

// The platform's broadcast notices to a company's staff, as the administrator shell shows them: rows of
// `notificaciones_repartidores` without a courier. A broadcast writes one alike row per administrator and employee
// of the company, but the notice belongs to the company: whoever closes it first marks it read for all of them.
class AvisosPlataformaService {
public:
    // The columns the shell reads of a notice (the dialog shows the title, the text and the attachment).
    static QString columnas();

    // A row that is a notice to the staff: no courier named (null or empty), kind "general" or none, not read
    // (a missing mark counts as unread).
    static bool esAvisoPersonal(const QJsonObject &fila);
    // Two staff notices that are copies of one broadcast: the same company, title, text and attachment.
    static bool mismoAviso(const QJsonObject &a, const QJsonObject &b);

    // The newest unread staff notice of the company (of its 100 newest unread ones); none when there is none. A
    // copy of a notice the company already closed (a read copy with the same words, written within the hour:
    // the console writes a broadcast's copies one after another) is no new notice: it is marked read, not
    // answered. Throws the backend's failure.
    static QCoro::Task<std::optional<QJsonObject>> avisoPendiente(QString tenantId);

    // Marks read every unread copy of `aviso` (a row as avisoPendiente answers it) in its company, the notice
    // itself first. True when the notice itself is read afterwards (also when a colleague had marked it already);
    // false when the backend refused or did not answer (logged). Never throws.
    static QCoro::Task<bool> marcarLeido(QJsonObject aviso);
};
