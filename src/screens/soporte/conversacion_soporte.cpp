/*
 * Runs the common part of a support conversation: the body, the sends, and a message list fed by
 * both database reads and live rows. A page calls construirCuerpo before anything that draws,
 * because the list and compositor do not exist until then. leerMensajes replaces the whole list,
 * while recibir handles one row, and a stored send goes through recibir just like a live row.
 * m_mensajes and the bubble model change together, matched by message id, so a row that arrives
 * twice stays one bubble.
 */
#include "screens/soporte/conversacion_soporte.h"

#include "platform/clock.h"
#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/service_text.h"
#include "widgets/soporte/compositor_chat.h"
#include "widgets/soporte/lista_burbujas.h"

#include <QStackedWidget>
#include <QVBoxLayout>

using namespace std::chrono_literals;

ConversacionSoporte::ConversacionSoporte(QString conversacionId, Opciones opciones, QWidget *parent)
    : QWidget(parent)
    , m_conversacionId(std::move(conversacionId))
    , m_opciones(opciones) {}

// Returns a widget with no parent yet, so the caller has to place it. The stack takes ownership of
// `vacio`. The order of the addWidget calls matters: _redibujar picks the pages by index.
QWidget *ConversacionSoporte::construirCuerpo(QWidget *vacio) {
    m_cuerpo = new QStackedWidget;
    auto *espera = new QWidget(m_cuerpo);
    auto *ev = new QVBoxLayout(espera);
    ev->addWidget(new Spinner(espera), 0, Qt::AlignCenter);
    m_cuerpo->addWidget(espera);
    auto *chat = new QWidget(m_cuerpo);
    auto *cv = new QVBoxLayout(chat);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);
    m_vista = new QStackedWidget(chat);
    m_vista->setObjectName(QStringLiteral("vistaMensajes"));
    m_lista = new ListaBurbujas(m_vista);
    m_vista->addWidget(m_lista);
    m_vista->addWidget(vacio);
    cv->addWidget(m_vista, 1);
    m_compositor = new CompositorChat(m_opciones.enterEnvia, chat);
    cv->addWidget(m_compositor);
    m_cuerpo->addWidget(chat);

    connect(m_compositor, &CompositorChat::enviar, this, [this] { _enviarMensaje(); });
    connect(m_compositor, &CompositorChat::elegirFoto, this, [this] { _seleccionarFoto(); });
    _redibujar();
    return m_cuerpo;
}

// Body: 0 is the spinner, 1 the chat. View: 0 is the bubbles, 1 the empty notice.
void ConversacionSoporte::_redibujar() {
    m_cuerpo->setCurrentIndex(m_cargando ? 0 : 1);
    m_vista->setCurrentIndex(m_mensajes.isEmpty() ? 1 : 0);
}

void ConversacionSoporte::ponerMensajes(QList<MensajeChat> mensajes) {
    m_mensajes = std::move(mensajes);
    QList<Burbuja> burbujas;
    burbujas.reserve(m_mensajes.size());
    for (const MensajeChat &m : std::as_const(m_mensajes))
        burbujas << burbujaDe(m);
    m_lista->modelo()->setBurbujas(burbujas);
    _redibujar();
}

bool ConversacionSoporte::muestra(const QString &id) const {
    return std::any_of(m_mensajes.cbegin(), m_mensajes.cend(), [&](const MensajeChat &x) { return x.id == id; });
}

void ConversacionSoporte::mostrar(const MensajeChat &m) {
    const auto it =
        std::find_if(m_mensajes.begin(), m_mensajes.end(), [&](const MensajeChat &x) { return x.id == m.id; });
    // A replacement leaves the count as it was, so the empty notice needs no new look.
    if (it != m_mensajes.end()) {
        *it = m;
        m_lista->modelo()->reemplazar(burbujaDe(m));
        return;
    }
    m_mensajes << m;
    m_lista->modelo()->agregar(burbujaDe(m));
    _redibujar();
}

void ConversacionSoporte::seguir(RealtimeChannel *canal) {
    m_canal = canal;
    canal->subscribe([this](RealtimeSubscribeStatus status, const QString &) {
        // A join that comes before the first read has started needs no read of its own: the later
        // one sees what was stored until then.
        if (status == RealtimeSubscribeStatus::Subscribed && m_lecturas > 0)
            _cargarMensajes();
    });
}

PageTask<bool> ConversacionSoporte::leerMensajes() {
    // Reads may overlap, so each takes a number. If read 2 ends before read 1, m_lecturaMostrada
    // is 2 and read 1 is dropped, as 1 > 2 fails. If read 1 ends first it shows (1 > 0), and read
    // 2 then replaces it.
    const int lectura = ++m_lecturas;
    ++m_lecturasEnCurso;
    std::optional<QList<MensajeChat>> leidos;
    std::exception_ptr fallo;
    try {
        leidos = co_await ChatSoporteService::mensajes(m_conversacionId);
    } catch (const std::exception &) {
        // Held until the end, so a failed read is still counted out and the buffer still cleared
        // before the caller gets the exception.
        fallo = std::current_exception();
    }
    --m_lecturasEnCurso;
    // A read older than the one shown is dropped; an older one that ends first shows until the newer one ends.
    const bool vigente = lectura > m_lecturaMostrada && leidos;
    if (vigente) {
        m_lecturaMostrada = lectura;
        leidos->removeIf([this](const MensajeChat &m) { return !mostrable(m); });
        ponerMensajes(std::move(*leidos));
        // What came live during the read may be newer than what it saw.
        const QList<EnVivo> enVivo = m_enVivo;
        for (const EnVivo &v : enVivo) {
            // A new row the read already holds is redrawn by id, not doubled. An update to a row
            // that is not shown is skipped, or it would appear as a new message.
            if (v.nuevo || muestra(v.mensaje.id))
                mostrar(v.mensaje);
        }
    }
    // Another read still running may have missed these rows too, so the buffer stays until the
    // last one ends. Clearing it loses nothing on screen: recibir showed the rows on arrival.
    if (m_lecturasEnCurso == 0)
        m_enVivo.clear();
    if (fallo)
        std::rethrow_exception(fallo);
    co_return vigente;
}

// Does not ask mostrable, so the caller passes only rows the page may show.
void ConversacionSoporte::recibir(const MensajeChat &m, bool nuevo) {
    if (m_lecturasEnCurso > 0)
        m_enVivo << EnVivo{m, nuevo};
    if (nuevo || muestra(m.id))
        mostrar(m);
}

PageTask<> ConversacionSoporte::marcarMostrados(std::optional<QString> soloDe) {
    const std::optional<QString> yo = autor();
    if (!yo)
        co_return;
    QStringList ids;
    for (const MensajeChat &m : std::as_const(m_mensajes)) {
        if (!m.leido && m.remitenteAuthId != *yo && (!soloDe || m.remitenteAuthId == *soloDe))
            ids << m.id;
    }
    if (ids.isEmpty())
        co_return;
    try {
        const QStringList marcados = co_await ChatSoporteService::marcarLeidos(m_conversacionId, *yo, ids, soloDe);
        // The list may have been replaced during the wait, so it is walked afresh and matched by
        // id. Only ids the service returned are flagged; the others are tried again on the next
        // call.
        for (MensajeChat &m : m_mensajes) {
            if (marcados.contains(m.id))
                m.leido = true;
        }
    } catch (const std::exception &e) {
        Log::warning(lcUi(), QStringLiteral("No se marcaron como leídos: %1").arg(ServiceText::forLog(e)));
    }
}

void ConversacionSoporte::_scrollToBottom(std::chrono::milliseconds retraso) {
    ClockTimer::singleShot(retraso, this, [this] { m_lista->desplazarAlFinal(300ms); });
}

void ConversacionSoporte::devolverTexto(const QString &texto) {
    // What was typed since goes after it.
    const QString ahora = m_compositor->texto();
    // "hola" given back while "sigo" is in the field gives "hola", a line break, then "sigo".
    m_compositor->setTexto(ahora.isEmpty() ? texto : texto + QLatin1Char('\n') + ahora);
}

PageTask<> ConversacionSoporte::_enviarMensaje() {
    const std::optional<QString> yo = autor();
    if (!yo || m_enviandoFoto)
        co_return;
    const QString t = m_compositor->texto().trimmed();
    // The photo is checked before the empty text, so a photo can go without a caption.
    if (const std::optional<QString> foto = m_compositor->foto()) {
        if (m_opciones.pieHastaGuardar) {
            co_await _enviarFoto(*foto, m_compositor->texto());
        } else {
            m_compositor->setTexto(QString());
            co_await _enviarFoto(*foto, t);
        }
        co_return;
    }
    if (t.isEmpty())
        co_return;
    // Emptied before the wait, so text typed during the send is kept apart and a second press does
    // not send the same text again.
    m_compositor->setTexto(QString());
    try {
        const MensajeChat enviado = co_await ChatSoporteService::enviarTexto(m_conversacionId, *yo, t);
        recibir(enviado, true);
        _scrollToBottom(0ms);
        co_await _marcarComoLeidos();
    } catch (const std::exception &e) {
        devolverTexto(t);
        SnackBar::show(this, QStringLiteral("⚠️ Error: ") + ServiceText::forUser(e), SnackKind::Warning);
    }
    Q_EMIT envioTerminado();
}

// The parameters are taken by value because the coroutine still uses them after it suspends.
PageTask<> ConversacionSoporte::_enviarFoto(QString foto, QString texto) {
    const std::optional<QString> yo = autor();
    if (!yo || m_enviandoFoto)
        co_return;
    m_enviandoFoto = true;
    m_compositor->setEnviando(true);
    m_aviso = SnackBar::showProgress(this, QStringLiteral("Subiendo foto..."), 30s);
    try {
        const MensajeChat enviado = co_await ChatSoporteService::enviarFoto(m_conversacionId, *yo, foto, texto);
        if (m_aviso)
            m_aviso->dismiss();
        // Dropped only once stored: after a failed send the photo is still attached for another
        // try.
        m_compositor->setFoto(std::nullopt);
        if (m_opciones.pieHastaGuardar)
            m_compositor->setTexto(QString());
        recibir(enviado, true);
        _scrollToBottom(0ms);
        // Unlocked before marking as read, so that second request does not hold up the next
        // message.
        m_enviandoFoto = false;
        m_compositor->setEnviando(false);
        co_await _marcarComoLeidos();
    } catch (const std::exception &e) {
        if (m_aviso)
            m_aviso->dismiss();
        // In this mode _enviarMensaje emptied the field beforehand; in the other one the caption
        // never left it.
        if (!m_opciones.pieHastaGuardar)
            devolverTexto(texto);
        SnackBar::show(this, QStringLiteral("Error al enviar foto: ") + ServiceText::forUser(e), SnackKind::Error);
    }
    m_enviandoFoto = false;
    m_compositor->setEnviando(false);
    Q_EMIT envioTerminado();
}

PageTask<> ConversacionSoporte::_seleccionarFoto() {
    const std::optional<ImageSource> origen = co_await elegirOrigenFoto(this, m_opciones.origenConCancelar);
    if (!origen)
        co_return;
    try {
        const std::optional<QString> archivo =
            co_await imagePicker().pickImage(this, *origen, ImagePickOptions{1920, 1920, 85});
        // Only attaches the photo; sending waits for the compositor. Leaving the picker without a
        // choice keeps a photo attached earlier.
        if (archivo)
            m_compositor->setFoto(archivo);
    } catch (const std::exception &e) {
        SnackBar::show(this, QStringLiteral("Error al seleccionar foto: ") + ServiceText::forUser(e), SnackKind::Error);
    }
}
