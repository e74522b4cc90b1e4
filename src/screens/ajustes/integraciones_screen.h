#pragma once

#include "platform/ui/page_task.h"

#include <QString>
#include <QWidget>

class QCheckBox;

// The outside services the system works with: two connected (their switches on and fixed) and five announced,
// whose switches only explain that the work is under way. Opened over the shipping settings page, framed by the
// shell with the key "ajustes"; reads and writes nothing.
class IntegracionesScreen : public QWidget {
    Q_OBJECT
public:
    explicit IntegracionesScreen(QWidget *parent = nullptr);

    struct Integracion {
        QString titulo;
        QString descripcion;
        QString logo; // resource path of its picture
        bool conectada;
    };
    static const QList<Integracion> &integraciones();

    // The switch of a row, by its title.
    QCheckBox *interruptor(const QString &titulo) const;

    // The row's logo, or a light grey square with a link symbol when the picture cannot be loaded.
    static QPixmap logo(const QString &recurso, qreal devicePixelRatio);

private:
    QWidget *_buildIntegracionTile(const Integracion &integracion, QWidget *parent);
    PageTask<> _mostrarModalIntegracionEnCurso(QString titulo, QCheckBox *interruptor);
    void volver();
};
