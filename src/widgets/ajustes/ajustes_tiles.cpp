/*
 * Builds the look and the input tiles of the settings pages: shared helpers for styles and page
 * frames, a titled card that stacks tiles, and tiles for amounts, text and slider values. A page
 * loads a value into a tile, the tile signals what the user changes, and the page reads the value
 * back. Loading an amount or a slider value emits no edit signal, so filling a page does not look
 * like user input. Widgets belong to their Qt parents.
 */
#include "widgets/ajustes/ajustes_tiles.h"

#include "models/precio_envio.h"
#include "platform/ui/icons.h"
#include "platform/ui/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace AjustesUi {

QLabel *titulo(const QString &texto, int pointSize, QWidget *parent) {
    auto *label = new QLabel(texto, parent);
    QFont f = label->font();
    f.setPointSize(pointSize);
    f.setBold(true);
    label->setFont(f);
    // Wrapping lets a long title grow in height instead of forcing the page wider.
    label->setWordWrap(true);
    return label;
}

QLabel *nota(const QString &texto, QWidget *parent) {
    auto *label = new QLabel(texto, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #757575;"));
    return label;
}

QWidget *divisor(QWidget *parent) {
    auto *linea = new QFrame(parent);
    linea->setFrameShape(QFrame::HLine);
    linea->setFixedHeight(1);
    linea->setStyleSheet(QStringLiteral("background: #E0E0E0; border: none;"));
    return linea;
}

QLabel *simbolo(const QString &icono, const QColor &color, int size, QWidget *parent) {
    auto *label = new QLabel(parent);
    // The pixmap is drawn for the parent's screen scale, or for 1.0 without a parent, while the
    // label keeps its size in logical pixels.
    label->setPixmap(Icons::crisp(icono, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(size, size);
    return label;
}

// The hover colour is derived from the base: darker(115) divides its brightness by 1.15, so a grey
// of 230 becomes 200.
QString estiloBoton(const QColor &fondo) {
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; "
                          "padding: 9px 16px; font-weight: bold; } QPushButton:hover { background: %2; } "
                          "QPushButton:disabled { background: #BDBDBD; }")
        .arg(fondo.name(), fondo.darker(115).name());
}

void fondoPagina(QWidget *pagina) {
    // A plain child widget does not paint its palette background unless this is on; without it the
    // colour set below would not show.
    pagina->setAutoFillBackground(true);
    QPalette pal = pagina->palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    pagina->setPalette(pal);
}

// Fills the page with a stack whose first entry is a spinner. The first widget added to a
// QStackedWidget becomes current and later ones do not replace it, so the spinner shows until the
// caller adds the real content and switches to it. The page must not have a layout yet, since Qt
// refuses a second one.
QStackedWidget *marcoConEspera(QWidget *pagina, const QString &nombreEspera) {
    fondoPagina(pagina);
    auto *layout = new QVBoxLayout(pagina);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *marco = new QStackedWidget(pagina);
    layout->addWidget(marco);
    auto *espera = new QWidget(marco);
    espera->setObjectName(nombreEspera);
    auto *esperaLayout = new QVBoxLayout(espera);
    esperaLayout->addWidget(new Spinner(espera), 0, Qt::AlignCenter);
    marco->addWidget(espera);
    return marco;
}

QScrollArea *cuerpoDesplazable(QWidget *contenido, int ancho, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    // Lets the inner widget follow the width of the view, which the centring below depends on.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *fondo = new QWidget(scroll);
    fondo->setObjectName(QStringLiteral("fondoAjustes"));
    auto *layout = new QHBoxLayout(fondo);
    layout->setContentsMargins(16, 20, 16, 24);
    layout->addStretch();
    contenido->setParent(fondo);
    contenido->setMaximumWidth(ancho);
    // The content has stretch 100 against 0 for the spacers, so it takes the width first, up to
    // its maximum, and the spacers share the rest. With ancho 720 in a view 1000 wide, the margins
    // leave 968, and about 124 falls on each side. In a narrower view the content shrinks and the
    // spacers vanish.
    layout->addWidget(contenido, 100);
    layout->addStretch();
    scroll->setWidget(fondo);
    return scroll;
}

QString estiloBotonContorno(const QColor &color) {
    // Both %1 marks are filled by the single arg call, so text and border share one colour.
    return QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 8px; "
                          "padding: 9px 16px; font-weight: bold; } QPushButton:hover { background: #F5F5F5; }")
        .arg(color.name());
}

// One sheet serves single-line and multi-line fields, so both kinds of tile look alike and show
// focus the same way.
QString estiloCampo() {
    return QStringLiteral("QLineEdit, QPlainTextEdit { border: 1px solid #B0BEC5; border-radius: 8px; padding: 6px 8px;"
                          " background: white; } QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid #1E88E5; }");
}

} // namespace AjustesUi

namespace {

// The title and the grey line of a tile, one above the other.
QVBoxLayout *textosTile(const QString &titulo, const QString &descripcion, QWidget *parent) {
    // Created without a parent: the layout that the caller adds it to takes ownership, while the
    // labels belong to the widget passed in.
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto *t = new QLabel(titulo, parent);
    t->setObjectName(QStringLiteral("tituloTile"));
    t->setWordWrap(true);
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    textos->addWidget(t);
    // An empty description adds no label, so no blank line or spacing is left under the title.
    if (!descripcion.isEmpty())
        textos->addWidget(AjustesUi::nota(descripcion, parent));
    return textos;
}

QLineEdit *campoLinea(const QString &objectName, const QString &hint, const QString &icono, QWidget *parent) {
    auto *campo = new QLineEdit(parent);
    campo->setObjectName(objectName);
    campo->setPlaceholderText(hint);
    campo->setMinimumHeight(38);
    campo->setStyleSheet(AjustesUi::estiloCampo());
    // The icon is an action inside the field, so the typed text starts after it; an empty name
    // adds none.
    if (!icono.isEmpty())
        campo->addAction(Icons::icon(icono, QColor(0x60, 0x7D, 0x8B), 18), QLineEdit::LeadingPosition);
    return campo;
}

} // namespace

SeccionAjustes::SeccionAjustes(const QString &objectName, const QString &icono, const QString &titulo, QWidget *parent)
    : RoundedCard(Qt::white, 12, parent) {
    setObjectName(objectName);
    setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(14);
    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(10);
    cabecera->addWidget(AjustesUi::simbolo(icono, AjustesUi::kAzul, 24, this));
    auto *t = AjustesUi::titulo(titulo, 13, this);
    t->setObjectName(QStringLiteral("tituloSeccion"));
    cabecera->addWidget(t, 1);
    layout->addLayout(cabecera);
    // Tiles go into a layout of their own below the header, so agregar can append them without
    // touching the title row. They appear in the order of the calls.
    m_contenido = new QVBoxLayout;
    m_contenido->setSpacing(14);
    layout->addLayout(m_contenido);
}

void SeccionAjustes::agregar(QWidget *tile) {
    m_contenido->addWidget(tile);
}

TileImporte::TileImporte(const QString &objectName, const QString &titulo, const QString &descripcion,
                         const QString &icono, QWidget *parent)
    : QWidget(parent)
    , m_titulo(titulo) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(textosTile(titulo, descripcion, this));
    auto *fila = new QHBoxLayout;
    fila->setSpacing(6);
    m_campo = campoLinea(objectName, QStringLiteral("0.00"), icono, this);
    m_campo->setMaximumWidth(320);
    fila->addWidget(m_campo, 1);
    fila->addStretch();
    layout->addLayout(fila);
    m_error = new QLabel(this);
    // The message label is named after its field, so objectName "x" gives "xError".
    m_error->setObjectName(objectName + QStringLiteral("Error"));
    m_error->setStyleSheet(QStringLiteral("color: #E53935;"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    // textEdited fires only for changes by the user, not for setText, so cargar does not emit
    // editado. The message is updated before the signal goes out.
    connect(m_campo, &QLineEdit::textEdited, this, [this] {
        // A corrected text clears its message at once; a new fault shows when the page is saved.
        if (problema().isEmpty())
            m_error->hide();
        Q_EMIT editado();
    });
}

// Empty and unreadable text both give 0.0, so call problema first to tell a fault from a real
// zero. A negative number is returned as it is.
double TileImporte::valor() const {
    return leerNumeroTexto(m_campo->text()).value_or(0.0);
}

// Empty text is allowed and stands for no amount. Text that cannot be read gives kNoNumero, a
// value of -5 gives kNegativo, and 0 passes.
QString TileImporte::problema() const {
    const QString texto = m_campo->text().trimmed();
    if (texto.isEmpty())
        return {};
    const std::optional<double> numero = leerNumeroTexto(texto);
    if (!numero)
        return kNoNumero;
    if (*numero < 0)
        return kNegativo;
    return {};
}

// Shows the message for the current text, or hides the label when there is no fault, so it can be
// called on every tile when saving.
void TileImporte::mostrarProblema() {
    const QString texto = problema();
    m_error->setText(texto);
    m_error->setVisible(!texto.isEmpty());
}

void TileImporte::cargar(double valor) {
    // Zero and below load as an empty field, which shows the "0.00" hint and reads back as 0.0. An
    // old message is cleared too, since it belonged to the previous text.
    m_campo->setText(valor > 0 ? textoNumero(valor) : QString());
    m_error->hide();
}

TileTexto::TileTexto(const QString &objectName, const QString &titulo, const QString &descripcion, const QString &icono,
                     const QString &hint, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(textosTile(titulo, descripcion, this));
    m_campo = campoLinea(objectName, hint, icono, this);
    layout->addWidget(m_campo);
    // Signal is tied to signal, so the new text is passed on directly, and only when the user
    // edits it.
    connect(m_campo, &QLineEdit::textEdited, this, &TileTexto::editado);
}

TileTextoArea::TileTextoArea(const QString &objectName, const QString &titulo, const QString &descripcion,
                             const QString &hint, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(textosTile(titulo, descripcion, this));
    m_campo = new QPlainTextEdit(this);
    m_campo->setObjectName(objectName);
    m_campo->setPlaceholderText(hint);
    m_campo->setStyleSheet(AjustesUi::estiloCampo());
    // Tab moves on to the next field instead of inserting a tab character, as in the single-line
    // tiles.
    m_campo->setTabChangesFocus(true);
    const int linea = m_campo->fontMetrics().lineSpacing();
    // Room for four lines plus 22 pixels: a line spacing of 16 gives 86. The height is fixed, so
    // longer text scrolls.
    m_campo->setFixedHeight(linea * 4 + 22);
    layout->addWidget(m_campo);
    // textChanged carries no text, so it is read from the field. Unlike textEdited it also fires
    // when code changes the text.
    connect(m_campo, &QPlainTextEdit::textChanged, this, [this] { Q_EMIT editado(m_campo->toPlainText()); });
}

TileDeslizador::TileDeslizador(const QString &objectName, const QString &titulo, const QString &descripcion,
                               double maximo, std::function<QString(double)> etiqueta, QWidget *parent)
    : QWidget(parent)
    , m_etiqueta(std::move(etiqueta)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *fila = new QHBoxLayout;
    fila->addLayout(textosTile(titulo, descripcion, this), 1);
    m_insignia = new QLabel(this);
    m_insignia->setObjectName(objectName + QStringLiteral("Valor"));
    m_insignia->setAlignment(Qt::AlignCenter);
    m_insignia->setMinimumWidth(56);
    m_insignia->setStyleSheet(QStringLiteral("QLabel { background: #E3F2FD; color: #1565C0; font-weight: bold; "
                                             "border-radius: 12px; padding: 4px 10px; }"));
    fila->addWidget(m_insignia, 0, Qt::AlignTop);
    layout->addLayout(fila);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(objectName);
    // QSlider holds only integers, so values are stored as steps. With 10 steps per unit, a maximo
    // of 50 would give a range of 100 to 500; the lower end is always 10 units.
    m_slider->setRange(10 * kPasosPorUnidad, int(maximo * kPasosPorUnidad));
    // The arrow keys move by one whole unit and the page keys by ten, although dragging can stop
    // at the steps between.
    m_slider->setSingleStep(kPasosPorUnidad);
    m_slider->setPageStep(10 * kPasosPorUnidad);
    layout->addWidget(m_slider);
    // Connected after the range is set, so building the tile emits no movido. The badge stays
    // blank until fijar is called or the slider moves.
    connect(m_slider, &QSlider::valueChanged, this, [this] {
        m_insignia->setText(m_etiqueta(valor()));
        Q_EMIT movido(valor());
    });
}

double TileDeslizador::valor() const {
    // Dividing as double keeps the fraction of a unit that the steps stand for.
    return double(m_slider->value()) / kPasosPorUnidad;
}

void TileDeslizador::fijar(double valor) {
    // Blocks the slider's signals so that loading a value does not emit movido; the badge,
    // normally updated by that signal, is therefore set by hand below.
    const QSignalBlocker bloqueo(m_slider);
    // Rounded, not cut off, because a product can land just under the whole number: 1.15 * 100 is
    // 114.99… in binary and would become 114. The slider clamps the result to its range.
    m_slider->setValue(int(std::lround(valor * kPasosPorUnidad)));
    m_insignia->setText(m_etiqueta(valor));
}
