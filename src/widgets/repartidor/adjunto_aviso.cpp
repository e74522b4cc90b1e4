/*
 * An empty address returns silently; any other is parsed strictly and must pass isWebUrl before
 * urlOpener() receives it, and a refusal or failure is shown over `dialogo`.
 */
#include "widgets/repartidor/adjunto_aviso.h"

#include "platform/ui/dialogs.h"
#include "platform/url_opener.h"

#include <QUrl>

void abrirAdjuntoAviso(QDialog *dialogo, const QString &direccion, const QString &error) {
    if (direccion.isEmpty())
        return;
    const QUrl url(direccion, QUrl::StrictMode);
    if (!isWebUrl(url)) {
        Dialogs::showCheck(dialogo, error + QStringLiteral("dirección no permitida"));
        return;
    }
    if (!urlOpener().open(url))
        Dialogs::showCheck(dialogo, error + QStringLiteral("no se pudo abrir ") + direccion);
}
