/*
 * Lets a company write one e-mail, with optional pictures, and send it to its senders who have an
 * address. The company is loaded first, because the recipient count, the picture uploads and the
 * sending all depend on m_tenantId. Pictures are uploaded as soon as they are chosen, and
 * m_imagenes keeps those that got an address; the sending then needs just the addresses. The
 * sending itself belongs to EnvioMasivo, which outlives the page: the page starts a run or joins
 * the current one, follows its progress signals and reports the summary at the end. The flags
 * m_subiendo, m_confirmando and m_enviando keep an upload, a confirmation or a run from being
 * started twice.
 */
#include "screens/clientes/enviar_push_emisores_screen.h"

#include "platform/clock.h"
#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/button_ring.h"
#include "platform/ui/cards.h"
#include "platform/ui/centered_column.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/clientes/envio_masivo.h"
#include "services/current_user.h"
#include "services/service_text.h"
#include "widgets/clientes/clientes_ui.h"
#include "widgets/seccion_orden.h"
#include "widgets/shared_layout.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcEmailMasivo, "quenzar.clientes.email_masivo")

namespace {

// "image/png" for PNG bytes and so on; JPEG when the reader cannot tell.
QString tipoDe(const QByteArray &bytes) {
    // imageFormat looks at the content through a device, which must be open for reading. The file
    // name plays no part, so a PNG named "foto.jpg" still gives "image/png".
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray formato = QImageReader::imageFormat(&buffer);
    // "image/jpg" is not the registered type name, so "jpg" is turned into "image/jpeg" too.
    return formato.isEmpty() || formato == "jpg" ? QStringLiteral("image/jpeg")
                                                 : QStringLiteral("image/") + QString::fromLatin1(formato);
}

// A 100 × 100 square of the picture (cropped to fill it) with rounded corners.
QPixmap miniatura(const QByteArray &bytes, qreal ratio) {
    QImage imagen = QImage::fromData(bytes);
    // The side is in device pixels: 100 at ratio 1, 150 at ratio 1.5, which keeps the thumbnail
    // sharp on scaled screens.
    const int lado = int(100 * ratio);
    QPixmap pixmap(lado, lado);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath marco;
    marco.addRoundedRect(QRectF(0, 0, lado, lado), 8 * ratio, 8 * ratio);
    // The clip must be set before the picture is drawn, as it is what cuts the corners round.
    p.setClipPath(marco);
    // Bytes that do not decode leave the square transparent.
    if (!imagen.isNull()) {
        // Expanding makes the shorter side fit and lets the longer one overflow, and the negative
        // offset centres it. With a side of 150, a 300 × 200 picture becomes 225 × 150 and is
        // drawn at x = -37, so both ends lose about the same.
        const QImage cubierta = imagen.scaled(lado, lado, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPoint((lado - cubierta.width()) / 2, (lado - cubierta.height()) / 2), cubierta);
    }
    // Set after the drawing, because the painter's coordinates above are device pixels. With the
    // ratio set first, they would be taken as logical units and scaled a second time.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// The font is copied, made bold and set back, so the family and size the label already has are
// kept.
QLabel *etiquetaSeccion(const QString &texto, QWidget *parent) {
    auto *l = new QLabel(texto, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// Builds the page top to bottom, then joins any run in progress, then queues the loading of the
// company. The widgets have to exist before the run is joined, because seguir() changes the send
// button and the progress bar at once.
EnviarPushEmisoresScreen::EnviarPushEmisoresScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("EnviarPushEmisoresScreen"));
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenidoEmailMasivo"));
    auto *fuera = new QVBoxLayout(contenido);
    fuera->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(contenido);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    fuera->addWidget(scroll);

    auto *col = new QWidget;
    auto *layout = new QVBoxLayout(col);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // Header card.
    auto *cabecera = new RoundedCard(Qt::white, 12, col);
    cabecera->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *cabeceraLayout = new QHBoxLayout(cabecera);
    cabeceraLayout->setContentsMargins(20, 16, 20, 16);
    cabeceraLayout->setSpacing(14);
    auto *icono = new QLabel(cabecera);
    icono->setPixmap(Icons::crisp(QStringLiteral("email"), Palette::kNaranja600, 40, devicePixelRatioF()));
    cabeceraLayout->addWidget(icono);
    auto *textos = new QVBoxLayout;
    textos->addWidget(ClientesUi::titulo(QStringLiteral("Enviar Email Masivo"), cabecera, 1.5));
    m_lineaTotal = new QLabel(cabecera);
    m_lineaTotal->setObjectName(QStringLiteral("lineaTotal"));
    m_lineaTotal->setStyleSheet(QStringLiteral("color: #616161;"));
    textos->addWidget(m_lineaTotal);
    cabeceraLayout->addLayout(textos, 1);
    layout->addWidget(cabecera);

    // Form card.
    auto *formulario = new RoundedCard(Qt::white, 12, col);
    formulario->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *form = new QVBoxLayout(formulario);
    form->setContentsMargins(20, 18, 20, 20);
    form->setSpacing(10);
    form->addWidget(etiquetaSeccion(QStringLiteral("Título de la Notificación"), formulario));
    m_titulo = FormularioOrden::campo(formulario, QStringLiteral("titulo"),
                                      QStringLiteral("Ej: Nueva actualización disponible"));
    form->addWidget(m_titulo);
    form->addSpacing(6);
    form->addWidget(etiquetaSeccion(QStringLiteral("Mensaje"), formulario));
    m_mensaje = ClientesUi::areaTexto(QStringLiteral("mensaje"), 6, formulario);
    m_mensaje->setPlaceholderText(QStringLiteral("Escriba el mensaje que desea enviar a todos los emisores..."));
    form->addWidget(m_mensaje);
    form->addSpacing(6);
    form->addWidget(etiquetaSeccion(QStringLiteral("Imágenes (Opcional)"), formulario));
    auto *nota = new QLabel(QStringLiteral("Puede agregar imágenes que se incluirán en el email"), formulario);
    nota->setStyleSheet(QStringLiteral("color: #757575;"));
    form->addWidget(nota);

    m_botonImagenes = new QPushButton(Icons::icon(QStringLiteral("image"), Palette::kNaranja600, 18),
                                      QStringLiteral("Agregar Imágenes"), formulario);
    m_botonImagenes->setObjectName(QStringLiteral("agregarImagenes"));
    m_botonImagenes->setCursor(Qt::PointingHandCursor);
    m_botonImagenes->setMinimumHeight(38);
    m_botonImagenes->setStyleSheet(QStringLiteral("QPushButton { color: #FB8C00; border: 1px solid #FB8C00;"
                                                  " border-radius: 8px; padding: 6px 14px; background: white; }"
                                                  "QPushButton:disabled { color: #BDBDBD; border-color: #BDBDBD; }"));
    // Runs while pictures upload; setSubiendo switches it together with the button's text.
    m_esperaImagenes = new ButtonRing(m_botonImagenes, 16, Palette::kNaranja600);
    form->addWidget(m_botonImagenes, 0, Qt::AlignLeft);

    // Holds one box per uploaded picture and stays hidden while there are none, so it takes no
    // room in the form.
    m_miniaturas = new QWidget(formulario);
    m_miniaturas->setObjectName(QStringLiteral("miniaturas"));
    m_flujo = new FlowLayout(m_miniaturas, 12);
    m_flujo->setContentsMargins(0, 4, 0, 4);
    m_miniaturas->hide();
    form->addWidget(m_miniaturas);
    form->addSpacing(8);

    m_botonEnviar = new QPushButton(QStringLiteral("Enviar Email a Todos los Emisores"), formulario);
    m_botonEnviar->setObjectName(QStringLiteral("enviarATodos"));
    m_botonEnviar->setCursor(Qt::PointingHandCursor);
    m_botonEnviar->setMinimumHeight(46);
    m_botonEnviar->setStyleSheet(QStringLiteral("QPushButton { background: #FB8C00; color: white; font-weight: bold;"
                                                " border: none; border-radius: 8px; font-size: 15px; }"
                                                "QPushButton:disabled { background: #FFCC80; }"));
    // The spinner sits in a layout inside the button, over the place of the text. That is why
    // setEnviando empties the text while the spinner shows.
    auto *enviarLayout = new QHBoxLayout(m_botonEnviar);
    m_esperaEnviar = new Spinner(m_botonEnviar, 22, Qt::white);
    enviarLayout->addWidget(m_esperaEnviar, 0, Qt::AlignCenter);
    m_esperaEnviar->hide();
    form->addWidget(m_botonEnviar);

    // The bar and its text stay hidden until mostrarProgreso receives the first figures, and
    // alTerminar hides them again.
    m_progreso = new QProgressBar(formulario);
    m_progreso->setObjectName(QStringLiteral("progresoEnvio"));
    m_progreso->setTextVisible(false);
    m_progreso->setFixedHeight(8);
    m_progreso->hide();
    form->addWidget(m_progreso);
    m_textoProgreso = new QLabel(formulario);
    m_textoProgreso->setObjectName(QStringLiteral("textoProgreso"));
    m_textoProgreso->setStyleSheet(QStringLiteral("color: #616161;"));
    m_textoProgreso->hide();
    form->addWidget(m_textoProgreso);
    layout->addWidget(formulario);
    layout->addStretch();

    auto *centrada = new CenteredColumn(col, 800, QMargins(24, 24, 24, 32));
    // The grey needs both steps: the palette gives the colour, and without the automatic fill a
    // plain widget would not paint it.
    centrada->setAutoFillBackground(true);
    QPalette pal = centrada->palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    centrada->setPalette(pal);
    scroll->setWidget(centrada);

    auto *marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(new SharedLayout(contenido, QStringLiteral("enviar_push_emisores"), this));

    m_titulo->setText(kTituloInicial);
    // Zero stands until the count arrives, and remains if the count cannot be read.
    m_lineaTotal->setText(QStringLiteral("Se enviará a 0 emisores con email registrado"));
    connect(m_botonImagenes, &QPushButton::clicked, this, [this] { _seleccionarImagenes(); });
    connect(m_botonEnviar, &QPushButton::clicked, this, [this] { _enviarPushATodos(); });
    // A run started earlier (the page was closed and opened again) is shown, and no second one can start.
    if (EnvioMasivo *envio = EnvioMasivo::enCurso())
        seguir(envio);
    // Queued, so the loading starts from the event loop after the constructor has returned.
    // Whoever creates the page can therefore connect to totalCargado before it is emitted.
    QMetaObject::invokeMethod(
        this, [this] { _loadCurrentTenantId(); }, Qt::QueuedConnection);
}

// Builds the storage path of one picture. arg() replaces both places marked %1, so company "t1",
// time 1700000000000 and position 2 give "t1/emails_masivos/email_masivo_t1_1700000000000_2.jpg".
// The position keeps names apart when two pictures of a batch fall in the same millisecond.
QString EnviarPushEmisoresScreen::nombreObjeto(const QString &tenantId, qint64 milisegundos, int posicion) {
    // The company's folder first: the storage rules let its staff write only there.
    return QStringLiteral("%1/emails_masivos/email_masivo_%1_%2_%3.jpg").arg(tenantId).arg(milisegundos).arg(posicion);
}

// Shows a message on the page; errors are also written to the log, successes are not.
void EnviarPushEmisoresScreen::_mostrarMensaje(const QString &texto, bool error) {
    if (error)
        Log::error(lcEmailMasivo(), texto);
    SnackBar::show(this, texto, error ? SnackKind::Error : SnackKind::Success);
}

// Finds the user's company, then counts its recipients. Each way out emits totalCargado, so a
// listener is told that the loading ended even when it failed. Without a company m_tenantId stays
// empty, and both the uploads and the sending refuse to go on.
PageTask<> EnviarPushEmisoresScreen::_loadCurrentTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    // Having no session ends quietly; other failures show a message.
    if (usuario.status == CurrentUserResult::Status::SinSesion) {
        Q_EMIT totalCargado();
        co_return;
    }
    if (!usuario.ok()) {
        _mostrarMensaje(QStringLiteral("Error al cargar información de la empresa"), true);
        Q_EMIT totalCargado();
        co_return;
    }
    // Has to be stored before the count, which reads it.
    m_tenantId = usuario.tenantId();
    co_await _cargarTotalEmisores();
    Q_EMIT totalCargado();
}

// Updates the number shown in the header and in the confirmation. It is informative only: the run
// is not given this figure and reports a total of its own. A failed count leaves the earlier
// number and text.
PageTask<> EnviarPushEmisoresScreen::_cargarTotalEmisores() {
    if (!m_tenantId)
        co_return;
    const std::optional<qint64> total = co_await EnvioMasivo::contarEmisoresConEmail(*m_tenantId);
    if (!total)
        co_return;
    m_totalEmisores = *total;
    m_lineaTotal->setText(QStringLiteral("Se enviará a %1 emisores con email registrado").arg(m_totalEmisores));
}

// Picks files, keeps those that decode as pictures, uploads them and adds the ones that got an
// address to m_imagenes. A new choice adds to the earlier pictures, it does not replace them.
// Closing the picker with nothing chosen ends without a message and without imagenesProcesadas.
PageTask<> EnviarPushEmisoresScreen::_seleccionarImagenes() {
    if (m_subiendo)
        co_return;
    QStringList archivos;
    try {
        archivos = co_await imagePicker().pickGalleryFiles(this);
    } catch (const std::exception &e) {
        _mostrarMensaje(QStringLiteral("Error al seleccionar imágenes: ") + ServiceText::forUser(e), true);
        Q_EMIT imagenesProcesadas();
        co_return;
    }
    if (archivos.isEmpty())
        co_return;
    // From here on, each way out must call setSubiendo(false), or the button would stay disabled.
    setSubiendo(true);
    QList<ImagenCorreo> leidas;
    for (const QString &archivo : std::as_const(archivos)) {
        QFile file(archivo);
        // A file that cannot be opened becomes empty bytes, so it is dropped by the same test as
        // one that is not a picture.
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // Only pictures go to the public folder and into the e-mail.
        if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
            Log::warning(lcEmailMasivo(), QStringLiteral("No se pudo leer la imagen %1").arg(archivo));
            continue;
        }
        leidas.append({archivo, bytes, {}});
    }
    if (leidas.isEmpty()) {
        setSubiendo(false);
        _mostrarMensaje(QStringLiteral("No se pudieron cargar las imágenes"), true);
        Q_EMIT imagenesProcesadas();
        co_return;
    }
    QList<QByteArray> bytes;
    for (const ImagenCorreo &imagen : std::as_const(leidas))
        bytes << imagen.bytes;
    // The answer has one entry per picture in the same order, with an empty text for each failure,
    // which lets the loop below match them by index.
    const QStringList urls = co_await _subirImagenesASupabase(bytes);
    int subidas = 0;
    for (int i = 0; i < leidas.size(); ++i) {
        // A picture without its address is left out, so pictures and addresses stay one to one.
        if (urls.value(i).isEmpty())
            continue;
        leidas[i].url = urls.at(i);
        m_imagenes.append(leidas.at(i));
        ++subidas;
    }
    setSubiendo(false);
    dibujarMiniaturas();
    // Counts failed uploads only; unreadable files left the list earlier and appear just in the
    // log. With five files chosen, one unreadable and one failed upload, leidas has 4, subidas is
    // 3 and the warning says 3 and 1.
    const int fallidas = int(leidas.size()) - subidas;
    if (subidas == 0)
        _mostrarMensaje(QStringLiteral("No se pudieron subir las imágenes"), true);
    else if (fallidas > 0)
        SnackBar::show(this,
                       QStringLiteral("%1 imagen(es) seleccionada(s). %2 no se pudo(pudieron) subir y no se "
                                      "incluirá(n) en el email")
                           .arg(subidas)
                           .arg(fallidas),
                       SnackKind::Warning);
    else
        _mostrarMensaje(QStringLiteral("%1 imagen(es) seleccionada(s)").arg(subidas), false);
    Q_EMIT imagenesProcesadas();
}

// Uploads the pictures one after another and returns their public addresses. The result has as
// many entries as the input, which the caller relies on. The list is taken by value so that the
// coroutine owns it while it is suspended.
PageTask<QStringList> EnviarPushEmisoresScreen::_subirImagenesASupabase(QList<QByteArray> bytes) {
    QStringList urls;
    if (!m_tenantId) {
        Log::warning(lcEmailMasivo(), QStringLiteral("Sin empresa: no se suben las imágenes"));
        // One empty address per picture, so the caller treats the whole batch as failed uploads.
        co_return QStringList(bytes.size(), QString());
    }
    for (int i = 0; i < bytes.size(); ++i) {
        const QString objeto = nombreObjeto(*m_tenantId, appClock().nowMsecsSinceEpoch(), i);
        // The try is inside the loop, so one failed picture leaves its empty entry and the rest
        // still go up.
        try {
            co_await supabase()
                .storage()
                .from(QStringLiteral("empresas"))
                .upload(objeto, bytes.at(i), tipoDe(bytes.at(i)));
            urls << supabase().storage().from(QStringLiteral("empresas")).getPublicUrl(objeto);
        } catch (const std::exception &e) {
            Log::error(lcEmailMasivo(),
                       QStringLiteral("Error al subir la imagen %1: %2").arg(i).arg(ServiceText::forLog(e)));
            urls << QString();
        }
    }
    co_return urls;
}

// Takes the position a thumbnail had when it was drawn. Removing one picture shifts those after
// it, so the thumbnails have to be drawn again at once.
void EnviarPushEmisoresScreen::_eliminarImagen(int posicion) {
    if (posicion < 0 || posicion >= m_imagenes.size())
        return;
    m_imagenes.removeAt(posicion);
    dibujarMiniaturas();
    _mostrarMensaje(QStringLiteral("Imagen eliminada"), false);
}

// Rebuilds the whole row of thumbnails from m_imagenes. Each remove button captures its index, so
// call this after every change to the list; otherwise a button could remove the wrong picture.
void EnviarPushEmisoresScreen::dibujarMiniaturas() {
    while (QLayoutItem *item = m_flujo->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < m_imagenes.size(); ++i) {
        auto *caja = new QWidget(m_miniaturas);
        caja->setObjectName(QStringLiteral("miniatura"));
        // The box is 8 pixels larger than the photo each way. The photo fills x 0 to 100 and y 8
        // to 108, and the button covers x 84 to 106 and y 0 to 22, so it overhangs the upper right
        // corner.
        caja->setFixedSize(108, 108);
        auto *foto = new QLabel(caja);
        foto->setGeometry(0, 8, 100, 100);
        foto->setPixmap(miniatura(m_imagenes.at(i).bytes, devicePixelRatioF()));
        auto *quitar = new QToolButton(caja);
        quitar->setObjectName(QStringLiteral("quitarImagen"));
        quitar->setGeometry(84, 0, 22, 22);
        quitar->setIcon(Icons::icon(QStringLiteral("close"), Qt::white, 14));
        quitar->setCursor(Qt::PointingHandCursor);
        quitar->setStyleSheet(
            QStringLiteral("QToolButton { background: #E53935; border: none; border-radius: 11px; }"));
        connect(quitar, &QToolButton::clicked, this, [this, i] { _eliminarImagen(i); });
        m_flujo->addWidget(caja);
        // A child added to a parent that is already on screen stays hidden until it is shown.
        caja->show();
    }
    m_miniaturas->setVisible(!m_imagenes.isEmpty());
}

// Checks the texts and the company, asks for confirmation and starts the run. m_enviando covers a
// run in progress, while m_confirmando covers the time the dialog is open, when the coroutine is
// suspended and another click could enter here.
PageTask<> EnviarPushEmisoresScreen::_enviarPushATodos() {
    if (m_enviando || m_confirmando)
        co_return;
    if (m_titulo->text().trimmed().isEmpty()) {
        _mostrarMensaje(QStringLiteral("Por favor, ingrese un título para la notificación"), true);
        co_return;
    }
    if (m_mensaje->toPlainText().trimmed().isEmpty()) {
        _mostrarMensaje(QStringLiteral("Por favor, ingrese un mensaje para la notificación"), true);
        co_return;
    }
    if (!m_tenantId) {
        _mostrarMensaje(QStringLiteral("Error: No se pudo identificar la empresa"), true);
        co_return;
    }
    // What the dialog confirms is what goes out: the texts and pictures as they are now.
    EnvioMasivo::Contenido contenido{*m_tenantId, m_titulo->text().trimmed(), m_mensaje->toPlainText().trimmed(), {}};
    for (const ImagenCorreo &imagen : std::as_const(m_imagenes))
        contenido.imagenesUrls << imagen.url;
    m_confirmando = true;
    auto *dialog =
        new MessageDialog(this, QStringLiteral("Confirmar Envío"),
                          QStringLiteral("¿Está seguro de enviar este email masivo a todos los emisores (%1 emisores)?")
                              .arg(m_totalEmisores));
    dialog->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
    QPushButton *enviar = dialog->addButton(QStringLiteral("Enviar"), QDialog::Accepted, true);
    enviar->setStyleSheet(QStringLiteral("QPushButton { background: #FB8C00; color: white; border-radius: 4px;"
                                         " padding: 6px 14px; }"));
    const int respuesta = co_await Dialogs::openDismissible(dialog);
    // Cleared before the answer is looked at, so that a cancelled dialog also lets the user try
    // again.
    m_confirmando = false;
    if (respuesta != QDialog::Accepted)
        co_return;
    // The run is started from the copy taken before the dialog. A null result means that no run
    // was started for this page.
    EnvioMasivo *envio = EnvioMasivo::iniciar(contenido);
    if (!envio) {
        // Another page started one meanwhile: follow that one.
        if (EnvioMasivo *otro = EnvioMasivo::enCurso())
            seguir(otro);
        co_return;
    }
    seguir(envio);
}

// Ties the page to a run, new or already under way. The current figures are shown first, since a
// joined run may be halfway and its next signal may take a while. The connections have the page as
// receiver, so they end with it and the run goes on.
void EnviarPushEmisoresScreen::seguir(EnvioMasivo *envio) {
    setEnviando(true);
    mostrarProgreso(envio->hechos(), envio->total());
    connect(envio, &EnvioMasivo::progreso, this, &EnviarPushEmisoresScreen::mostrarProgreso);
    connect(envio, &EnvioMasivo::terminado, this, &EnviarPushEmisoresScreen::alTerminar);
}

void EnviarPushEmisoresScreen::mostrarProgreso(int hechos, int total) {
    // The maximum is kept at 1 or more because a QProgressBar with a range of 0 to 0 turns into a
    // moving busy bar.
    m_progreso->setRange(0, qMax(total, 1));
    m_progreso->setValue(hechos);
    m_progreso->show();
    // The text names the recipient being handled, one past those done: 0 of 5 done reads "1 de 5".
    // The qMin stops 5 of 5 done from reading "6 de 5". A total of 0 means the recipients are not
    // known yet.
    m_textoProgreso->setText(
        total > 0 ? QStringLiteral("Enviando %1 de %2 emisores...").arg(qMin(hechos + 1, total)).arg(total)
                  : QStringLiteral("Preparando el envío..."));
    m_textoProgreso->show();
}

// Reports how the run ended. The order of the branches matters: an error, a stop or an empty list
// may also come with zero sent, so they are tested before the general "none sent" message. The
// send button is freed first, whatever the result.
void EnviarPushEmisoresScreen::alTerminar(const ResumenEnvioMasivo &resumen) {
    setEnviando(false);
    m_progreso->hide();
    m_textoProgreso->hide();
    if (!resumen.error.isEmpty()) {
        _mostrarMensaje(QStringLiteral("Error al enviar notificaciones: ") + resumen.error, true);
    } else if (resumen.detenido) {
        // The texts and pictures stay: what was not sent can be sent again after signing in.
        _mostrarMensaje(QStringLiteral("Envío detenido al cerrar la sesión: %1 de %2 emisores recibieron el email")
                            .arg(resumen.enviados)
                            .arg(resumen.total),
                        true);
    } else if (resumen.sinEmisores) {
        _mostrarMensaje(QStringLiteral("No hay emisores con email registrado para enviar notificaciones"), true);
    } else if (resumen.enviados == 0) {
        _mostrarMensaje(QStringLiteral("❌ No se pudo enviar el email a ningún emisor. Verifique que los emisores "
                                       "tengan emails válidos registrados."),
                        true);
    } else {
        // Partial success counts as success: 8 sent and 2 failed reads "Email enviado a 8 emisores
        // (2 fallaron)".
        QString texto = QStringLiteral("✅ Email enviado a %1 emisores").arg(resumen.enviados);
        if (resumen.fallidos > 0)
            texto += QStringLiteral(" (%1 fallaron)").arg(resumen.fallidos);
        _mostrarMensaje(texto, false);
        // Only this branch clears the form. After the other endings the texts and pictures stay,
        // ready for another attempt.
        m_mensaje->clear();
        m_titulo->setText(kTituloInicial);
        m_imagenes.clear();
        dibujarMiniaturas();
    }
    Q_EMIT envioTerminado();
}

// Switches the flag, the button and the spinner together; change m_enviando through here so that
// they cannot disagree.
void EnviarPushEmisoresScreen::setEnviando(bool enviando) {
    m_enviando = enviando;
    m_botonEnviar->setEnabled(!enviando);
    m_botonEnviar->setText(enviando ? QString() : QStringLiteral("Enviar Email a Todos los Emisores"));
    m_esperaEnviar->setVisible(enviando);
}

// The same for uploads, except that the button keeps a text beside its ring.
void EnviarPushEmisoresScreen::setSubiendo(bool subiendo) {
    m_subiendo = subiendo;
    m_botonImagenes->setEnabled(!subiendo);
    m_botonImagenes->setText(subiendo ? QStringLiteral("Subiendo...") : QStringLiteral("Agregar Imágenes"));
    m_esperaImagenes->setRunning(subiendo);
}
