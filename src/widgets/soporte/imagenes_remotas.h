#pragma once

#include "platform/ui/page_task.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>

// The pictures that painted lists show from an address (chat photos, avatars): each address is fetched once, and
// its state is asked for while painting. `cambio` tells the list to paint again.
class ImagenesRemotas : public QObject {
    Q_OBJECT
public:
    enum class Estado {
        Cargando, // asked for; `recibido` of `total` bytes so far (total -1 while unknown)
        Lista,    // `pixmap` holds it
        Fallida,  // not an address, no answer, or not a picture
    };
    struct Imagen {
        Estado estado = Estado::Cargando;
        QPixmap pixmap;
        qint64 recibido = 0;
        qint64 total = -1;
    };

    explicit ImagenesRemotas(QObject *parent = nullptr);

    // The picture's state; the first call for an address starts fetching it.
    Imagen pedir(const QString &url);

Q_SIGNALS:
    void cambio(const QString &url);

private:
    PageTask<> cargar(QString url);

    QHash<QString, Imagen> m_imagenes;
};
