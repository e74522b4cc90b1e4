/*
 * Replaces a profile photo in two steps, storage first and then the user's row, so the row never
 * points at an object that was not stored. If the row cannot be updated, the new object is removed
 * again. Failures end up as text in the result, and the object's name is built from checked ids
 * before anything is sent.
 */
#include "services/personal/foto_perfil_service.h"

#include "platform/clock.h"
#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QUuid>

Q_LOGGING_CATEGORY(lcFotoPerfil, "quenzar.foto_perfil")

namespace {
const QString kBucket = QStringLiteral("fotos-perfil");

// The length check leaves only the plain 36-character form with hyphens, since the parser also
// accepts braces, which make it 38. The all-zero id counts as null and is refused.
bool esClave(const QString &texto) {
    return !QUuid::fromString(texto).isNull() && texto.size() == 36;
}
} // namespace

QString FotoPerfilService::nombreObjeto(const QString &tenantId, const QString &usuarioId, const QString &prefijo,
                                        qint64 ms) {
    if (!esClave(tenantId) || !esClave(usuarioId))
        return {};
    // The ids are lowercased so that one user gets the same folder and name stem however the ids
    // were written. With prefix "p_" and 1500 ms the name is "<tenant>/p_<id>_1500.jpg".
    return QStringLiteral("%1/%2%3_%4.jpg").arg(tenantId.toLower(), prefijo, usuarioId.toLower()).arg(ms);
}

QCoro::Task<ResultadoFoto> FotoPerfilService::reemplazar(QString tenantId, QString usuarioId, QString rol,
                                                         QString prefijo, QByteArray jpeg) {
    ResultadoFoto resultado;
    // The time in the name gives a later photo another address, so a cached copy of the old one is
    // not shown in its place.
    const QString nombre = nombreObjeto(tenantId, usuarioId, prefijo, appClock().nowMsecsSinceEpoch());
    if (nombre.isEmpty()) {
        resultado.error = QStringLiteral("El usuario no tiene un identificador válido");
        co_return resultado;
    }
    try {
        co_await supabase().storage().from(kBucket).upload(nombre, jpeg, QStringLiteral("image/jpeg"));
    } catch (const std::exception &e) {
        // Nothing was stored and the row still has its earlier address, so there is nothing to
        // undo.
        resultado.error = ServiceText::forUser(e);
        co_return resultado;
    }
    const QString url = supabase().storage().from(kBucket).getPublicUrl(nombre);
    try {
        // An update that matches no row is not an error for the backend. Asking for the ids of the
        // changed rows is what reveals it.
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("usuarios"))
                                     .update(QJsonObject{{"foto_perfil", url}})
                                     .eq(QStringLiteral("id"), usuarioId)
                                     .eq(QStringLiteral("tenant_id"), tenantId)
                                     .eq(QStringLiteral("rol"), rol)
                                     .select(QStringLiteral("id"));
        // Thrown inside the try so that a missing row takes the same path as a failed write,
        // clean-up included.
        if (filas.isEmpty())
            throw FalloPropio("No se encontró el usuario (ya no existe o no es de esta empresa)");
        resultado.ok = true;
        resultado.url = url;
    } catch (const std::exception &e) {
        resultado.error = ServiceText::forUser(e);
    }
    // The removal waits until after the handler because C++ does not allow co_await inside a catch
    // block.
    if (!resultado.ok) {
        // Nothing names the object: it goes again.
        try {
            co_await supabase().storage().from(kBucket).remove({nombre});
        } catch (const std::exception &e) {
            // A failed removal is only logged; the caller still gets the error of the row write,
            // which is the one that matters to the user.
            Log::warning(lcFotoPerfil(),
                         QStringLiteral("No se pudo borrar la foto %1: %2").arg(nombre, ServiceText::forLog(e)));
        }
    }
    co_return resultado;
}
