#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

// A staff member's new profile photo.
struct ResultadoFoto {
    bool ok = false;
    QString url;   // the stored photo's public address
    QString error; // why it failed (the upload's, or the row write's)
};

class FotoPerfilService {
public:
    // Stores `jpeg` in "fotos-perfil" under the company's folder, named from the row's id and the clock only
    // ("<tenant>/<prefijo><id>_<ms>.jpg"), then writes its address to `foto_perfil` of the row named by id,
    // company and role. A row write that fails or reaches no row removes the stored object again. Never throws.
    static QCoro::Task<ResultadoFoto> reemplazar(QString tenantId, QString usuarioId, QString rol, QString prefijo,
                                                 QByteArray jpeg);
    // The object name of such a photo; empty when the ids are not of the backend's shape.
    static QString nombreObjeto(const QString &tenantId, const QString &usuarioId, const QString &prefijo, qint64 ms);
};
