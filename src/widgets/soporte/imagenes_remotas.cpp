#include "widgets/soporte/imagenes_remotas.h"

#include "platform/ui/network_image.h"

#include <QPointer>
#include <QUrl>

ImagenesRemotas::ImagenesRemotas(QObject *parent)
    : QObject(parent) {}

ImagenesRemotas::Imagen ImagenesRemotas::pedir(const QString &url) {
    auto it = m_imagenes.find(url);
    if (it != m_imagenes.end())
        return *it;
    Imagen nueva;
    if (const QPixmap hit = NetworkImage::cached(QUrl(url)); !hit.isNull()) {
        nueva.estado = Estado::Lista;
        nueva.pixmap = hit;
        m_imagenes.insert(url, nueva);
        return nueva;
    }
    m_imagenes.insert(url, nueva);
    cargar(url);
    return nueva;
}

PageTask<> ImagenesRemotas::cargar(QString url) {
    // The progress callback belongs to the download, which can outlive this object; the guard is for it alone
    // (the rest of this task ends with its page).
    const NetworkImage imagen =
        co_await NetworkImage::load(QUrl(url), [self = QPointer(this), url](qint64 recibido, qint64 total) {
            if (!self)
                return;
            auto it = self->m_imagenes.find(url);
            if (it == self->m_imagenes.end() || it->estado != Estado::Cargando)
                return;
            it->recibido = recibido;
            it->total = total;
            Q_EMIT self->cambio(url);
        });
    Imagen &entrada = m_imagenes[url];
    entrada.estado = imagen.ok() ? Estado::Lista : Estado::Fallida;
    entrada.pixmap = imagen.pixmap;
    Q_EMIT cambio(url);
}
