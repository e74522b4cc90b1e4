/*
 * Shows one staff notice as a fixed-width card: a title band, a scrolling body with the message
 * and an optional attachment, and a footer with one button. The attachment is classified once, by
 * AdjuntoNotificacion::de() in the constructor's initialiser list, and both buildAdjunto() and
 * abrirAdjunto() work from that stored result. Closing runs through cerrar(), which waits for the
 * service to mark the notice and only then sets m_closing and accepts the dialog. While that flag
 * is false closeEvent() refuses to close the window, and keyPressEvent() keeps Escape from
 * reaching QDialog.
 */
#include "widgets/notificacion_push_dialog.h"

#include "models/usuario.h"
#include "platform/log.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/url_opener.h"
#include "services/plataforma/avisos_plataforma_service.h"
#include "services/service_text.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcNotificacionPush, "quenzar.notificacion_push")

using namespace std::chrono_literals;

namespace {

constexpr int kMaxWidth = 550;

// Widens esVerdadero() with the text "1". The comparison is exact, so this branch does not take "1
// " or "01".
bool marcado(const QJsonValue &value) {
    return esVerdadero(value) || (value.isString() && value.toString() == QLatin1String("1"));
}

} // namespace

// The flag and the contents must agree: an attachment is reported only when `tiene_adjunto` is set
// and at least one of kind, link or file address has text. The kind is lower-cased, so "URL" and
// "url" count the same. Addresses are kept as they come; whether one may be opened is decided on
// the click, in abrirAdjunto().
AdjuntoNotificacion AdjuntoNotificacion::de(const QJsonObject &notificacion) {
    AdjuntoNotificacion adjunto;
    const QString tipo = ServiceText::ofValue(notificacion.value(QLatin1String("tipo_adjunto"))).toLower();
    const QString enlace = ServiceText::ofValue(notificacion.value(QLatin1String("url_adjunto")));
    const QString archivo = ServiceText::ofValue(notificacion.value(QLatin1String("archivo_url")));
    if (!marcado(notificacion.value(QLatin1String("tiene_adjunto"))) ||
        (tipo.isEmpty() && enlace.isEmpty() && archivo.isEmpty()))
        return adjunto;
    // A stated kind wins; without one it is deduced from the address present, the link before the
    // file. A row with only `archivo_url` filled thus becomes "archivo".
    const QString efectivo = !tipo.isEmpty()      ? tipo
                             : !enlace.isEmpty()  ? QStringLiteral("url")
                             : !archivo.isEmpty() ? QStringLiteral("archivo")
                                                  : QString();
    // A link address outranks the stated kind: "archivo" with `url_adjunto` filled still gives a
    // link. In the other direction, "url" without an address stays a link with an empty
    // `direccion`, which abrirAdjunto() handles.
    if (efectivo == QLatin1String("url") || !enlace.isEmpty()) {
        adjunto.tipo = Tipo::Enlace;
        adjunto.direccion = enlace;
        adjunto.texto = QStringLiteral("Ver Enlace");
    } else if (efectivo == QLatin1String("archivo") || !archivo.isEmpty()) {
        // Reached only with an empty link address. An unfamiliar kind such as "imagen" also lands
        // here as long as `archivo_url` has text, so it gets a download button rather than the
        // note.
        adjunto.tipo = Tipo::Archivo;
        adjunto.direccion = archivo;
        const QString nombre = ServiceText::ofValue(notificacion.value(QLatin1String("archivo_nombre")));
        adjunto.texto = QStringLiteral("Descargar ") + (nombre.isEmpty() ? QStringLiteral("Archivo") : nombre);
    } else {
        // What remains is an unfamiliar kind with neither address, so there is nothing to open and
        // only the kind can be shown. `tipo` cannot be empty here, because the early return took
        // the case where all three are.
        adjunto.tipo = Tipo::Desconocido;
        adjunto.texto = QStringLiteral("Tipo de adjunto desconocido: ") + tipo;
    }
    return adjunto;
}

NotificacionPushDialog::NotificacionPushDialog(QWidget *shell, QString id, const QString &titulo,
                                               const QString &mensaje, const QJsonObject &notificacion)
    : QDialog(shell)
    , m_shell(shell)
    , m_id(std::move(id))
    , m_notificacion(notificacion)
    , m_adjunto(AdjuntoNotificacion::de(notificacion)) {
    setObjectName(QStringLiteral("notificacionPushDialog"));
    Dialogs::applyCardLook(this);
    setWindowTitle(titulo);
    // Height limit for use when there is no shell to ask for its screen. Otherwise it is 70 % of
    // the screen area left free by task bars: 1000 pixels give 700.
    int maxHeight = 560;
    if (QScreen *screen = shell ? shell->screen() : nullptr)
        maxHeight = int(screen->availableGeometry().height() * 0.7);
    // Equal minimum and maximum fix the width, which the height calculations further down depend
    // on: they measure wrapped text at exactly kMaxWidth.
    setMaximumWidth(kMaxWidth);
    setMinimumWidth(kMaxWidth);
    setMaximumHeight(maxHeight);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1); // inside the card's border
    layout->setSpacing(0);

    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("notificacionHeader"));
    // The id selector limits the rule to this frame. A rule without a selector would also reach
    // the labels inside it.
    header->setStyleSheet(QStringLiteral("#notificacionHeader { background: %1; border-top-left-radius: 11px;"
                                         " border-top-right-radius: 11px; }")
                              .arg(Palette::kNaranja.name()));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 16, 20, 16);
    headerLayout->setSpacing(12);
    auto *bell = new QLabel(header);
    bell->setPixmap(Icons::crisp(QStringLiteral("bell"), Qt::white, 26, devicePixelRatioF()));
    headerLayout->addWidget(bell);
    auto *title = new QLabel(titulo, header);
    title->setObjectName(QStringLiteral("notificacionTitulo"));
    title->setWordWrap(true);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.25);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: white;"));
    headerLayout->addWidget(title, 1);
    layout->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The child selectors stop at the body widget, the viewport's direct child, so the grey
    // message box deeper inside keeps its own background.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(20, 20, 20, 12);
    bodyLayout->setSpacing(16);
    auto *box = new QFrame(body);
    box->setObjectName(QStringLiteral("notificacionCaja"));
    box->setStyleSheet(
        QStringLiteral("#notificacionCaja { background: #F5F5F5; border: 1px solid #E0E0E0; border-radius: 8px; }"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(14, 14, 14, 14);
    auto *message = new QLabel(mensaje.trimmed(), box);
    message->setObjectName(QStringLiteral("notificacionMensaje"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    boxLayout->addWidget(message);
    bodyLayout->addWidget(box);
    // Null means the notice has no attachment, and the body then ends with the message box.
    if (QWidget *adjunto = buildAdjunto(body))
        bodyLayout->addWidget(adjunto);
    bodyLayout->addStretch();
    // Handed over only once its layout is filled: QScrollArea needs the widget's layout in place
    // before setWidget(), and takes ownership of the widget here.
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    // As tall as the text needs at the body's real width, scrolling only beyond the dialog's height limit. A
    // minimum alone left the dialog at the body's size hint, which measures a wrapped text at a narrower width:
    // a short notice with an attachment got a blank band above "Cerrar".
    const int anchoCuerpo = kMaxWidth - layout->contentsMargins().left() - layout->contentsMargins().right();
    const int wanted =
        bodyLayout->hasHeightForWidth() ? bodyLayout->totalHeightForWidth(anchoCuerpo) : body->sizeHint().height();
    // The 160 pixels held back leave space for the title band and the footer. With a limit of 700
    // the body gets at most 540 and scrolls beyond that; a body wanting 200 gets exactly 200.
    scroll->setFixedHeight(qMin(wanted, maxHeight - 160));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 8, 20, 16);
    footer->addStretch();
    m_cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    m_cerrar->setObjectName(QStringLiteral("cerrarNotificacion"));
    Dialogs::setPrimary(m_cerrar);
    m_cerrar->setCursor(Qt::PointingHandCursor);
    m_cerrar->setMinimumHeight(38);
    // The disabled colour is what the user sees while cerrar() waits for the service.
    m_cerrar->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                           " border-radius: 6px; padding: 0 22px; font-weight: bold; }"
                                           "QPushButton:disabled { background: #FFCC80; }")
                                .arg(Palette::kNaranja.name()));
    connect(m_cerrar, &QPushButton::clicked, this, [this] { cerrar(); });
    footer->addWidget(m_cerrar);
    layout->addLayout(footer);
    // A window is first shown at its size hint, which measures the wrapped title at a guessed width (two lines
    // for one): the orange band grew by a line's height.
    resize(kMaxWidth, qMin(layout->totalHeightForWidth(kMaxWidth), maxHeight));
}

// Returns the widget for the attachment, owned by `parent`, or null when there is none. Links and
// files share one button and differ in object name and icon; the unknown kind gets a label that
// cannot be clicked.
QWidget *NotificacionPushDialog::buildAdjunto(QWidget *parent) {
    switch (m_adjunto.tipo) {
    case AdjuntoNotificacion::Tipo::Ninguno:
        return nullptr;
    case AdjuntoNotificacion::Tipo::Desconocido: {
        auto *note = new QLabel(m_adjunto.texto, parent);
        note->setObjectName(QStringLiteral("adjuntoDesconocido"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 6px; padding: 10px;"
                                           " color: #E65100; background: #FFF3E0; }")
                                .arg(Palette::kNaranja.name()));
        return note;
    }
    case AdjuntoNotificacion::Tipo::Enlace:
    case AdjuntoNotificacion::Tipo::Archivo:
        break;
    }
    const bool enlace = m_adjunto.tipo == AdjuntoNotificacion::Tipo::Enlace;
    auto *button = new QPushButton(parent);
    button->setObjectName(enlace ? QStringLiteral("verEnlace") : QStringLiteral("descargarArchivo"));
    button->setIcon(Icons::icon(enlace ? QStringLiteral("link") : QStringLiteral("download"), Qt::white, 20));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 6px; padding: 0 16px; }")
                              .arg(Palette::kVerde600.name()));
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    // Ignoring the horizontal size hint keeps a long file name from pushing the body wider than
    // the dialog; the layout alone decides the button's width.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // One line, cut with an ellipsis; the whole text stays in the tool tip.
    button->setToolTip(m_adjunto.texto);
    // Width left for the text: 550 less 40 for the body's side margins, 32 for the button's
    // padding and 32 to make room for the 20-pixel icon, which gives 446.
    const int room = kMaxWidth - 40 - 32 - 32;
    // Measured with the bold font the button draws in; the regular font's metrics could let the
    // text run past the edge.
    button->setText(QFontMetrics(bold).elidedText(m_adjunto.texto, Qt::ElideRight, room));
    connect(button, &QPushButton::clicked, this, [this] { abrirAdjunto(); });
    return button;
}

// Links and files take the same path: both are handed to the URL opener, and only the wording of
// the error differs. The dialog stays open whatever the outcome, and opening an attachment does
// not mark the notice as read.
void NotificacionPushDialog::abrirAdjunto() {
    const bool enlace = m_adjunto.tipo == AdjuntoNotificacion::Tipo::Enlace;
    // No message reaches the user in this case, only a warning in the log.
    if (m_adjunto.direccion.isEmpty()) {
        Log::warning(lcNotificacionPush(), QStringLiteral("Adjunto sin dirección: no se abre nada"));
        return;
    }
    // Strict parsing rejects a malformed address instead of repairing it, so the check below
    // judges the address as it was written. The opener is called only after isWebUrl() has
    // accepted it.
    const QUrl url(m_adjunto.direccion, QUrl::StrictMode);
    QString error;
    if (!isWebUrl(url))
        error = QStringLiteral("solo se abren direcciones http o https");
    else if (!urlOpener().open(url))
        error = QStringLiteral("ninguna aplicación pudo abrir la dirección");
    if (error.isEmpty()) {
        Log::success(lcNotificacionPush(), QStringLiteral("Adjunto abierto: %1").arg(url.toString()));
        return;
    }
    Log::error(lcNotificacionPush(), QStringLiteral("No se pudo abrir %1: %2").arg(m_adjunto.direccion, error));
    SnackBar::show(
        m_shell,
        (enlace ? QStringLiteral("Error al abrir enlace: ") : QStringLiteral("Error al descargar archivo: ")) + error,
        SnackKind::Error);
}

// A coroutine: it returns to the event loop at the co_await and resumes with the answer. The
// dialog closes whether or not marking worked, so a failing service cannot trap the user; the
// failure message goes to the shell because it has to outlast the dialog.
PageTask<> NotificacionPushDialog::cerrar() {
    // Disabled before the wait, so a second click cannot start another marking. It is not enabled
    // again, since both outcomes end in accept().
    m_cerrar->setEnabled(false);
    // The notice is the company's: every staff member's copy of it is marked, not only this user's.
    const bool marcada = co_await AvisosPlataformaService::marcarLeido(m_notificacion);
    if (!marcada)
        SnackBar::show(m_shell, QStringLiteral("⚠️ Error al marcar notificación como leída."), SnackKind::Error,
                       2s);
    // Must come before accept(), so that a close event from here on passes closeEvent().
    m_closing = true;
    accept();
}

void NotificacionPushDialog::keyPressEvent(QKeyEvent *event) {
    // Only "Cerrar" closes the notice, so closing always tries to mark it read.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would answer Escape with reject(), which ends the dialog without going through
        // cerrar().
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Turns away the window's own close button, and any other close request, until cerrar() has
// finished its wait.
void NotificacionPushDialog::closeEvent(QCloseEvent *event) {
    if (!m_closing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
