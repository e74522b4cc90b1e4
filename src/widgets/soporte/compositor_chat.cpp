/*
 * Builds the chat's input bar and holds the draft: the text lives in the field, the photo as a
 * file path in m_foto. The bar sends nothing itself. A press on the send button or the sending key
 * emits enviar, whatever the draft holds, and the receiver reads texto() and foto(); the draft
 * stays until setTexto or setFoto replaces it. The camera button only emits elegirFoto, and a
 * chosen file comes back through setFoto. The free function at the end is a separate coroutine
 * that asks for the photo's source.
 */
#include "widgets/soporte/compositor_chat.h"

#include "platform/image_picker.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/spinner.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBoton = 44;
constexpr int kLineasMax = 5;

QToolButton *botonRedondo(QWidget *parent, const QString &icono, const QColor &fondo, const QString &nombre) {
    auto *b = new QToolButton(parent);
    b->setObjectName(nombre);
    b->setFixedSize(kBoton, kBoton);
    b->setIcon(Icons::icon(icono, Qt::white, 22));
    b->setIconSize(QSize(22, 22));
    b->setCursor(Qt::PointingHandCursor);
    // A radius of half the side, 22 px for 44, makes the square button round.
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }")
                         .arg(fondo.name())
                         .arg(kBoton / 2));
    return b;
}

} // namespace

CompositorChat::CompositorChat(bool enterEnvia, QWidget *parent)
    : QWidget(parent)
    , m_enterEnvia(enterEnvia) {
    setObjectName(QStringLiteral("compositor"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#compositor { background: white; border-top: 1px solid #E0E0E0; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(8);

    m_tira = new QWidget(this);
    m_tira->setObjectName(QStringLiteral("fotoSeleccionada"));
    auto *tira = new QHBoxLayout(m_tira);
    tira->setContentsMargins(0, 0, 0, 0);
    m_miniatura = new QLabel(m_tira);
    m_miniatura->setFixedSize(80, 80);
    m_miniatura->setStyleSheet(QStringLiteral("background: #EEEEEE; border-radius: 8px;"));
    tira->addWidget(m_miniatura);
    auto *textos = new QVBoxLayout;
    auto *titulo = new QLabel(QStringLiteral("Foto seleccionada"), m_tira);
    titulo->setStyleSheet(QStringLiteral("font-weight: bold; color: #212121;"));
    auto *ayuda = new QLabel(QStringLiteral("Presiona enviar para subirla"), m_tira);
    ayuda->setStyleSheet(QStringLiteral("color: #757575;"));
    textos->addStretch();
    textos->addWidget(titulo);
    textos->addWidget(ayuda);
    textos->addStretch();
    tira->addLayout(textos, 1);
    auto *quitar = new QToolButton(m_tira);
    quitar->setObjectName(QStringLiteral("cancelarFoto"));
    quitar->setAutoRaise(true);
    quitar->setIcon(Icons::icon(QStringLiteral("close"), QColor(0xE5, 0x39, 0x35), 24));
    quitar->setToolTip(QStringLiteral("Quitar foto"));
    connect(quitar, &QToolButton::clicked, this, [this] { setFoto(std::nullopt); });
    tira->addWidget(quitar, 0, Qt::AlignTop);
    m_tira->hide();
    column->addWidget(m_tira);

    auto *fila = new QHBoxLayout;
    fila->setSpacing(8);
    auto *camara = botonRedondo(this, QStringLiteral("camera"), Palette::kVerde, QStringLiteral("botonFoto"));
    camara->setToolTip(QStringLiteral("Foto"));
    connect(camara, &QToolButton::clicked, this, &CompositorChat::elegirFoto);
    fila->addWidget(camara, 0, Qt::AlignBottom);

    m_campo = new QPlainTextEdit(this);
    m_campo->setObjectName(QStringLiteral("campoMensaje"));
    m_campo->setTabChangesFocus(true);
    m_campo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_campo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #F5F5F5; border: 1px solid #E0E0E0;"
                                          " border-radius: 18px; padding: 6px 10px; }"));
    // The text edit would take Enter as a new line, so the bar sees its key presses first, in
    // eventFilter.
    m_campo->installEventFilter(this);
    connect(m_campo, &QPlainTextEdit::textChanged, this, [this] { ajustarAltura(); });
    fila->addWidget(m_campo, 1);

    // Button and spinner share this fixed-size host without a layout, so the spinner can lie on
    // top of the button; a layout would place them side by side.
    auto *enviarHost = new QWidget(this);
    enviarHost->setFixedSize(kBoton, kBoton);
    m_enviar = botonRedondo(enviarHost, QStringLiteral("send"), Palette::kAzul, QStringLiteral("botonEnviar"));
    m_enviar->setToolTip(QStringLiteral("Enviar"));
    connect(m_enviar, &QToolButton::clicked, this, &CompositorChat::enviar);
    m_spinner = new Spinner(enviarHost, 20, Qt::white);
    m_spinner->setObjectName(QStringLiteral("enviandoFoto"));
    // Lets clicks on the spinner reach the button under it, which stays in use while a photo is
    // sent.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->move((kBoton - m_spinner->sizeHint().width()) / 2, (kBoton - m_spinner->sizeHint().height()) / 2);
    m_spinner->hide();
    fila->addWidget(enviarHost, 0, Qt::AlignBottom);
    column->addLayout(fila);

    // Both calls need the finished widgets: setFoto touches the strip, the thumbnail and the
    // field, and gives the field its first placeholder; ajustarAltura gives it its one-line height
    // before any text arrives.
    setFoto(std::nullopt);
    ajustarAltura();
}

QString CompositorChat::texto() const {
    return m_campo->toPlainText();
}

// setPlainText leaves the cursor at the start, so it is moved to the end for the user to go on
// typing there. The change of text also adjusts the field's height.
void CompositorChat::setTexto(const QString &texto) {
    m_campo->setPlainText(texto);
    m_campo->moveCursor(QTextCursor::End);
}

// Strip, thumbnail and placeholder follow m_foto, so a photo is set or dropped only through here.
// A file that cannot be read still counts as chosen: the strip appears with an empty thumbnail,
// which also clears the picture of the photo before it.
void CompositorChat::setFoto(std::optional<QString> archivo) {
    m_foto = std::move(archivo);
    m_tira->setVisible(m_foto.has_value());
    if (m_foto) {
        QImageReader reader(*m_foto);
        // Applies the orientation stored in the file; without it, photos taken with a turned
        // camera could show sideways.
        reader.setAutoTransform(true);
        const QImage img = reader.read();
        QPixmap pm;
        // Scaled in device pixels so that it stays sharp: at a ratio of 2 the target is 160 x 160,
        // and the ratio set on the pixmap below brings it back to 80 logical pixels. Expanding
        // fills the square with the shorter side, so a 4000 x 3000 photo overflows it in width
        // instead of leaving a gap.
        if (!img.isNull())
            pm = QPixmap::fromImage(img.scaled(QSize(80, 80) * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                               Qt::SmoothTransformation));
        pm.setDevicePixelRatio(devicePixelRatioF());
        m_miniatura->setPixmap(pm);
    }
    m_campo->setPlaceholderText(m_foto ? QStringLiteral("Agregar mensaje (opcional)...")
                                       : QStringLiteral("Escribe un mensaje..."));
}

// The icon is taken off so that the spinner stands alone on the blue circle. The button is not
// disabled, so enviar can still be emitted meanwhile.
void CompositorChat::setEnviando(bool enviando) {
    m_enviando = enviando;
    m_enviar->setIcon(enviando ? QIcon() : Icons::icon(QStringLiteral("send"), Qt::white, 22));
    m_spinner->setVisible(enviando);
    if (enviando)
        m_spinner->raise();
}

void CompositorChat::ajustarAltura() {
    // One line to start with, growing with the text up to kLineasMax lines, then scrolling.
    const QFontMetrics fm(m_campo->font());
    int lineas = 0;
    // Counts lines as wrapped, not paragraphs: two short paragraphs and one wrapped over three
    // lines make 5. A block not laid out yet, or empty, counts as one.
    for (QTextBlock b = m_campo->document()->begin(); b.isValid(); b = b.next())
        lineas += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    // Decided before the clamp, which would hide that there are more lines than fit: 6 lines turn
    // the scroll bar on, and the height then stays at 5.
    m_campo->setVerticalScrollBarPolicy(lineas > kLineasMax ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    lineas = std::clamp(lineas, 1, kLineasMax);
    // Lines, the document's margins, the padding and the border of the style sheet.
    m_campo->setFixedHeight(lineas * fm.lineSpacing() + int(2 * m_campo->document()->documentMargin()) + 18);
}

// Return and the keypad's Enter act alike. With m_enterEnvia anything but Shift sends, Ctrl+Enter
// included; without it only Ctrl does. Returning true swallows the key, so no line break enters
// the message being sent; every other key goes on to the field.
bool CompositorChat::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_campo && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const bool ctrl = key->modifiers() & Qt::ControlModifier;
            const bool shift = key->modifiers() & Qt::ShiftModifier;
            if ((m_enterEnvia && !shift) || (!m_enterEnvia && ctrl)) {
                Q_EMIT enviar();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

PageTask<std::optional<ImageSource>> elegirOrigenFoto(QWidget *parent, bool conCancelar) {
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("origenFoto"));
    Dialogs::applyCardLook(dialog);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(12, 12, 12, 12);
    const auto opcion = [&](const QString &icono, const QString &texto, int codigo) {
        auto *b = new QPushButton(Icons::icon(icono, QColor(0x37, 0x47, 0x4F), 22), texto, dialog);
        b->setFlat(true);
        b->setMinimumHeight(44);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 12px; }"));
        // Captures copies, since the click comes long after this call of opcion has returned. The
        // code given to done() is what the wait below yields; 10 and 11 stay clear of QDialog's
        // own Rejected (0) and Accepted (1).
        QObject::connect(b, &QPushButton::clicked, dialog, [dialog, codigo] { dialog->done(codigo); });
        column->addWidget(b);
    };
    opcion(QStringLiteral("camera"), QStringLiteral("Tomar foto"), 10);
    opcion(QStringLiteral("inbox"), QStringLiteral("Elegir de galería"), 11);
    if (conCancelar)
        opcion(QStringLiteral("close"), QStringLiteral("Cancelar"), QDialog::Rejected);
    const int respuesta = co_await Dialogs::openDismissible(dialog);
    if (respuesta == 10)
        co_return ImageSource::Camera;
    if (respuesta == 11)
        co_return ImageSource::Gallery;
    // "Cancelar" and any other way of closing the dialog end here alike.
    co_return std::nullopt;
}
