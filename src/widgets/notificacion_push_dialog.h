#pragma once

#include "platform/ui/page_task.h"

#include <QDialog>
#include <QJsonObject>
#include <QString>

class QPushButton;

// What a staff notice carries besides its text: a link, a stored file, or a kind this program does not know.
struct AdjuntoNotificacion {
    enum class Tipo {
        Ninguno,     // no attachment part at all
        Enlace,      // "Ver Enlace": opens `direccion`
        Archivo,     // "Descargar <name>": opens `direccion`
        Desconocido, // only the note "Tipo de adjunto desconocido: <kind>"
    };
    Tipo tipo = Tipo::Ninguno;
    QString direccion; // the address the button opens (may be empty: opening then does nothing)
    QString texto;     // the button's text, or the note

    // Reads `tiene_adjunto`, `tipo_adjunto`, `url_adjunto`, `archivo_url` and `archivo_nombre` of a notice row.
    static AdjuntoNotificacion de(const QJsonObject &notificacion);
};

// The dialog of one broadcast notice to a company's staff. Only "Cerrar" closes it: that marks the notice read
// for the whole company (a failure shows a red message on the shell and the notice stays unread). Attachments
// leave the program only as web addresses, through the platform's URL opener.
class NotificacionPushDialog : public QDialog {
    Q_OBJECT
public:
    NotificacionPushDialog(QWidget *shell, QString id, const QString &titulo, const QString &mensaje,
                           const QJsonObject &notificacion);

    const QString &notificacionId() const { return m_id; }
    const AdjuntoNotificacion &adjunto() const { return m_adjunto; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildAdjunto(QWidget *parent);
    void abrirAdjunto();
    PageTask<> cerrar();

    QWidget *m_shell; // the dialog's parent, so it outlives the dialog
    QString m_id;
    QJsonObject m_notificacion;
    AdjuntoNotificacion m_adjunto;
    QPushButton *m_cerrar = nullptr;
    bool m_closing = false;
};
