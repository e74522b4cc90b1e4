#pragma once

#include "platform/ui/page_task.h"
#include "services/chat_soporte_service.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class CompositorChat;
class ListaBurbujas;
class QStackedWidget;
class RealtimeChannel;
class SnackBar;
struct Burbuja;

// What the staff's and the courier's views of one support conversation share: the body (a spinner while
// loading, then the bubbles or the page's empty notice, over the message field), the shown messages, and
// sending text and photos. Each page draws its own header and bubbles, reads and marks its own messages.
class ConversacionSoporte : public QWidget {
    Q_OBJECT
public:
    bool cargando() const { return m_cargando; }
    const QList<MensajeChat> &mensajes() const { return m_mensajes; }
    ListaBurbujas *lista() const { return m_lista; }
    CompositorChat *compositor() const { return m_compositor; }
    bool enviandoFoto() const { return m_enviandoFoto; }

Q_SIGNALS:
    // A send (text or photo) ended, stored or refused.
    void envioTerminado();

protected:
    struct Opciones {
        bool enterEnvia = false;        // the compositor's key rule
        bool origenConCancelar = false; // the photo source question offers "Cancelar"
        // A photo's caption stays in the field until the message is stored; otherwise it is taken at once and
        // given back when the send fails.
        bool pieHastaGuardar = false;
    };
    ConversacionSoporte(QString conversacionId, Opciones opciones, QWidget *parent);

    // The body, holding `vacio` as the notice shown while there are no messages.
    QWidget *construirCuerpo(QWidget *vacio);

    virtual Burbuja burbujaDe(const MensajeChat &mensaje) const = 0;
    // The writer's authentication id; none: nothing is sent.
    virtual std::optional<QString> autor() const = 0;
    virtual PageTask<> _marcarComoLeidos() = 0;
    // Reads the messages again (the page's load); run by every join of the live channel.
    virtual PageTask<> _cargarMensajes() = 0;
    // Whether the page shows a message of the conversation at all.
    virtual bool mostrable(const MensajeChat &) const { return true; }

    // The live channel goes first and every (re)join of it reads again: a message stored after a read but before
    // the channel joined would otherwise never show. Subscribes `canal`, which holds the page's listeners.
    void seguir(RealtimeChannel *canal);
    // One read of the messages (those the page shows), merged with the rows that came live while it ran. False
    // when a newer read already shows. Throws the backend's failure.
    PageTask<bool> leerMensajes();
    // A row from the live channel: added (`nuevo`) or redrawn where shown; kept for the read under way, if any.
    void recibir(const MensajeChat &mensaje, bool nuevo);
    // Marks read the shown, unread messages that others wrote (with `soloDe`, only that author's). Never throws.
    PageTask<> marcarMostrados(std::optional<QString> soloDe);

    void _redibujar();
    void ponerMensajes(QList<MensajeChat> mensajes);
    // Adds a message, or redraws it when it is shown already (an own send and its live echo are one bubble).
    void mostrar(const MensajeChat &mensaje);
    bool muestra(const QString &id) const;
    void _scrollToBottom(std::chrono::milliseconds retraso);

    QString m_conversacionId;
    QList<MensajeChat> m_mensajes;
    bool m_cargando = true;
    QPointer<RealtimeChannel> m_canal;

private:
    PageTask<> _enviarMensaje();
    PageTask<> _enviarFoto(QString foto, QString texto);
    PageTask<> _seleccionarFoto();
    void devolverTexto(const QString &texto);

    struct EnVivo {
        MensajeChat mensaje;
        bool nuevo;
    };
    int m_lecturas = 0; // reads started
    int m_lecturaMostrada = 0;
    int m_lecturasEnCurso = 0;
    QList<EnVivo> m_enVivo; // live rows that came while a read ran

    Opciones m_opciones;
    bool m_enviandoFoto = false;
    QPointer<SnackBar> m_aviso;
    QStackedWidget *m_cuerpo = nullptr;
    QStackedWidget *m_vista = nullptr;
    ListaBurbujas *m_lista = nullptr;
    CompositorChat *m_compositor = nullptr;
};
