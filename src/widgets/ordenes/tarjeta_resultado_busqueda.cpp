/*
 * Shows one found order as a card: its main data, an optional courier location, the tracking steps
 * and, when due, the delivery photo. The card keeps the order row and the company phone, and
 * dibujarPasos turns them into step widgets, again each time the phone changes. Each step paints
 * its own badge and the connector leading to it beside ordinary labels. The photo widget is made
 * at most once per card, downloads its image asynchronously and announces the outcome with
 * estadoCambiado.
 */
#include "widgets/ordenes/tarjeta_resultado_busqueda.h"

#include "platform/http_fetch.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/ui/cards.h"
#include "platform/ui/icons.h"
#include "platform/ui/network_image.h"
#include "platform/ui/palette.h"
#include "platform/url_opener.h"
#include "widgets/ordenes/ubicacion_repartidor_card.h"

#include <QDialog>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

Q_LOGGING_CATEGORY(lcResultado, "quenzar.busqueda.resultado")

using namespace std::chrono_literals;

namespace {

// The 48 pixel badge sits centred in the 56 pixel column with 4 to spare on each side; its shadow
// uses 2 of them.
constexpr int kColumnaInsignia = 56;
constexpr int kInsigniaResultado = 48;
constexpr int kConector = 22;

QLabel *lineaResultado(const QString &texto, QWidget *parent, bool negrita = false, qreal escala = 1.0) {
    auto *l = new QLabel(texto, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setBold(negrita);
    // Scales the label's own size, so 1.25 turns 10 points into 12.5.
    f.setPointSizeF(f.pointSizeF() * escala);
    l->setFont(f);
    return l;
}

// A zoomable, pannable view of the whole photo; a click outside closes it.
class ImagenAmpliada : public QDialog {
public:
    ImagenAmpliada(const QPixmap &foto, QWidget *parent)
        : QDialog(parent, Qt::Popup) {
        setObjectName(QStringLiteral("imagenAmpliada"));
        auto *escena = new QGraphicsScene(this);
        escena->addPixmap(foto)->setTransformationMode(Qt::SmoothTransformation);
        m_vista = new QGraphicsView(escena, this);
        m_vista->setDragMode(QGraphicsView::ScrollHandDrag);
        m_vista->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        // Wheel events arrive at the viewport, not at the view, so the filter has to sit there.
        m_vista->viewport()->installEventFilter(this);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(m_vista);
        const QWidget *ventana = parent ? parent->window() : nullptr;
        // Leaves 40 pixels of the window free on each side, up to 900 wide: a 1200 window gives
        // 900 by 600, a 700 window 620 by 413.
        const int ancho = ventana ? std::min(900, ventana->width() - 80) : 600;
        resize(ancho, ancho * 2 / 3);
        if (ventana)
            move(ventana->geometry().center() - rect().center());
    }

protected:
    void showEvent(QShowEvent *event) override {
        QDialog::showEvent(event);
        // Done on show because the fit depends on the viewport's size, which the layout has not
        // settled in the constructor.
        m_vista->fitInView(m_vista->sceneRect(), Qt::KeepAspectRatio);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Wheel) {
            const qreal f = static_cast<QWheelEvent *>(event)->angleDelta().y() > 0 ? 1.25 : 0.8;
            // The view is scaled but never rotated, so m11 is the current zoom. A step that would
            // leave the range is dropped: at 17, zooming in would give 21.25, so nothing happens.
            // 1.25 and 0.8 are inverses, so one step in and one out cancel.
            const qreal escala = m_vista->transform().m11() * f;
            if (escala > 0.05 && escala < 20)
                m_vista->scale(f, f);
            // Consumes the event, otherwise the view would scroll as well as zoom.
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    QGraphicsView *m_vista;
};

} // namespace

PasoSeguimientoWidget::PasoSeguimientoWidget(const PasoSeguimiento &paso, int indice, bool anteriorCompletado,
                                             QWidget *parent)
    : QWidget(parent)
    , m_paso(paso)
    , m_indice(indice)
    , m_anteriorCompletado(anteriorCompletado) {
    setObjectName(QStringLiteral("pasoSeguimiento"));
    const bool resaltado = paso.completado || paso.actual || paso.especial;
    auto *fila = new QHBoxLayout(this);
    // The margins keep the labels clear of what paintEvent draws: the badge column on the left
    // and, if there is one, the connector above. They must follow the same constants.
    fila->setContentsMargins(kColumnaInsignia + 12, colorConector() ? kConector : 0, 0, 4);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto *nombre = lineaResultado(paso.nombre, this, paso.actual || paso.especial, 1.05);
    nombre->setObjectName(QStringLiteral("nombrePaso"));
    nombre->setStyleSheet(resaltado ? QStringLiteral("color: #212121;") : QStringLiteral("color: #BDBDBD;"));
    auto *descripcion = lineaResultado(paso.descripcion, this);
    descripcion->setObjectName(QStringLiteral("descripcionPaso"));
    descripcion->setStyleSheet(resaltado ? QStringLiteral("color: #616161;") : QStringLiteral("color: #BDBDBD;"));
    textos->addWidget(nombre);
    textos->addWidget(descripcion);
    textos->addStretch(1);
    fila->addLayout(textos, 1);
    // Keeps room for the painted badge even when the text is short: 22 + 48 + 8 = 78 with a
    // connector, 56 without.
    setMinimumHeight((colorConector() ? kConector : 0) + kInsigniaResultado + 8);
}

// The order of the tests sets the priority: especial wins over completado, and completado over
// actual, so a step that is both done and current is green.
QColor PasoSeguimientoWidget::colorInsignia() const {
    if (m_paso.especial)
        return Palette::kRojoError;
    if (m_paso.completado)
        return Palette::kVerde;
    if (m_paso.actual)
        return Palette::kNaranja;
    return Palette::kGrisClaro;
}

// Describes the piece of line above this badge, so its colour depends on the step before. The
// first step and special steps have none, and their badge moves up to the top edge.
std::optional<QColor> PasoSeguimientoWidget::colorConector() const {
    if (m_indice == 0 || m_paso.especial)
        return std::nullopt;
    return m_anteriorCompletado ? Palette::kVerde : Palette::kGrisClaro;
}

void PasoSeguimientoWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal cx = kColumnaInsignia / 2.0;
    qreal top = 0;
    if (const std::optional<QColor> conector = colorConector()) {
        p.fillRect(QRectF(cx - 1.5, 0, 3, kConector), *conector);
        top = kConector;
    }
    const QRectF insignia(cx - kInsigniaResultado / 2.0, top, kInsigniaResultado, kInsigniaResultado);
    const QColor color = colorInsignia();
    QColor sombra = color;
    sombra.setAlpha(70);
    p.setPen(Qt::NoPen);
    p.setBrush(sombra);
    // Drawn first, so the white disc covers all but a soft rim. The coloured disc on top is 3
    // pixels smaller on each side, which leaves a white ring.
    p.drawEllipse(insignia.translated(0, 2).adjusted(-2, -2, 2, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(insignia);
    p.setBrush(color);
    p.drawEllipse(insignia.adjusted(3, 3, -3, -3));
    // Loaded at the first paint and then shared by all steps. A pixmap needs the running GUI
    // application, which rules out a namespace-level constant.
    static const QPixmap caja(QStringLiteral(":/assets/caja_icono.png"));
    if (!caja.isNull())
        p.drawPixmap(insignia.adjusted(4, 4, -4, -4).toRect(), caja);
    else
        p.drawPixmap(insignia.adjusted(12, 12, -12, -12).toRect(),
                     Icons::pixmap(QStringLiteral("package"), Qt::white, int(24 * devicePixelRatioF())));
}

FotoEntregaWidget::FotoEntregaWidget(QString direccion, QWidget *parent)
    : QWidget(parent)
    , m_direccion(std::move(direccion)) {
    setObjectName(QStringLiteral("fotoEntrega"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(kColumnaInsignia + 12, 4, 0, 8);
    // Without an address there is nothing to fetch: the frame is the whole widget, and neither the
    // thumbnail nor the buttons are made.
    if (m_direccion.isEmpty()) {
        auto *marco = new RoundedCard(QColor(0xF5, 0xF5, 0xF5), 10, this);
        marco->setObjectName(QStringLiteral("marcoSinFoto"));
        marco->setBorder(Palette::kGrisClaro);
        marco->setFixedSize(240, 160);
        auto *ml = new QVBoxLayout(marco);
        ml->setAlignment(Qt::AlignCenter);
        auto *camara = new QLabel(marco);
        camara->setPixmap(Icons::crisp(QStringLiteral("camera"), QColor(0x9E, 0x9E, 0x9E), 36, devicePixelRatioF()));
        ml->addWidget(camara, 0, Qt::AlignHCenter);
        auto *t = lineaResultado(QStringLiteral("Foto de Entrega"), marco, true);
        t->setAlignment(Qt::AlignCenter);
        ml->addWidget(t);
        for (const QString &s : {QStringLiteral("Aquí se mostrará la foto"), QStringLiteral("de la entrega")}) {
            auto *d = lineaResultado(s, marco);
            d->setAlignment(Qt::AlignCenter);
            d->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
            ml->addWidget(d);
        }
        l->addWidget(marco, 0, Qt::AlignLeft);
        return;
    }
    m_miniatura = new QLabel(this);
    m_miniatura->setObjectName(QStringLiteral("miniaturaFoto"));
    m_miniatura->setFixedSize(240, 160);
    m_miniatura->setAlignment(Qt::AlignCenter);
    m_miniatura->setStyleSheet(QStringLiteral("background: #EEEEEE; border-radius: 10px; color: #757575;"));
    m_miniatura->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so the release is caught in eventFilter.
    m_miniatura->installEventFilter(this);
    l->addWidget(m_miniatura, 0, Qt::AlignLeft);
    auto *botones = new QHBoxLayout;
    auto *ampliar = new QPushButton(QStringLiteral("Ampliar"), this);
    auto *descargar = new QPushButton(QStringLiteral("Descargar"), this);
    botones->addWidget(ampliar);
    botones->addWidget(descargar);
    botones->addStretch(1);
    l->addLayout(botones);
    connect(ampliar, &QPushButton::clicked, this, &FotoEntregaWidget::_mostrarImagenAmpliada);
    connect(descargar, &QPushButton::clicked, this, &FotoEntregaWidget::_descargarImagen);
    // Started last, because both outcomes write to m_miniatura.
    cargar();
}

PageTask<> FotoEntregaWidget::cargar() {
    m_estado = Estado::Cargando;
    const QUrl url(m_direccion);
    HttpFetchLimits limites;
    limites.timeout = 20s;
    limites.maxBytes = kMaxBytes;
    const HttpFetchResult r = co_await httpGet(url, limites);
    QPixmap foto;
    // A fetch that succeeds but whose body is not a readable image counts as failed too; the log
    // line tells the two cases apart.
    if (!r.ok() || !foto.loadFromData(r.body)) {
        Log::warning(lcResultado(), QStringLiteral("No se pudo cargar la foto de entrega: %1")
                                        .arg(r.ok() ? QStringLiteral("no es una imagen") : r.describe()));
        m_estado = Estado::Fallida;
        m_miniatura->setText(QStringLiteral("No se pudo cargar la imagen"));
        Q_EMIT estadoCambiado();
        co_return;
    }
    // The full picture is kept for the enlarged view; the thumbnail is cut from a scaled copy.
    m_foto = foto;
    m_miniatura->setStyleSheet({});
    const QSize tamano = QSize(240, 160) * devicePixelRatioF();
    // Scales until the frame is filled, then cuts from the top left corner. At a ratio of 1, a
    // 1000 by 1000 photo becomes 240 by 240 and loses its lower 80 rows; a 1600 by 800 one loses
    // 80 columns on the right.
    QPixmap recorte =
        foto.scaled(tamano, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(QRect(QPoint(0, 0), tamano));
    // Tells Qt that the extra pixels are density, so the label still shows the picture at 240 by
    // 160.
    recorte.setDevicePixelRatio(devicePixelRatioF());
    m_miniatura->setPixmap(recorte);
    m_estado = Estado::Cargada;
    Q_EMIT estadoCambiado();
}

bool FotoEntregaWidget::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_miniatura && event->type() == QEvent::MouseButtonRelease)
        _mostrarImagenAmpliada();
    return QWidget::eventFilter(watched, event);
}

void FotoEntregaWidget::_mostrarImagenAmpliada() {
    // Covers a click while the download is running or after it failed.
    if (m_foto.isNull())
        return;
    auto *dialogo = new ImagenAmpliada(m_foto, this);
    // Each opening makes a new dialog, so a closed one must delete itself instead of piling up
    // under this widget.
    dialogo->setAttribute(Qt::WA_DeleteOnClose);
    dialogo->show();
}

void FotoEntregaWidget::_descargarImagen() {
    const QUrl url(m_direccion);
    // Only web addresses leave the program; a stored file: or script address does nothing.
    if (isWebUrl(url))
        urlOpener().open(url);
}

TarjetaResultadoBusqueda::TarjetaResultadoBusqueda(QJsonObject fila, std::optional<QString> telefonoEmpresa,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_fila(std::move(fila))
    , m_telefono(std::move(telefonoEmpresa)) {
    setObjectName(QStringLiteral("tarjetaResultado"));
    using namespace SeguimientoOrden;
    auto *marco = new RoundedCard(Qt::white, 12, this);
    marco->setBorder(Palette::kGrisClaro);
    auto *l = new QVBoxLayout(marco);
    l->setContentsMargins(18, 16, 18, 16);
    l->setSpacing(4);
    l->addWidget(lineaResultado(QStringLiteral("Orden #") + texto(m_fila, "numero_orden"), marco, true, 1.25));
    l->addWidget(lineaResultado(QStringLiteral("Emisor: ") + texto(m_fila, "emisor_nombre"), marco));
    l->addWidget(lineaResultado(QStringLiteral("Destinatario: ") + texto(m_fila, "destinatario_nombre"), marco));
    l->addWidget(lineaResultado(
        texto(m_fila, "municipio_destino") + QStringLiteral(", ") + texto(m_fila, "provincia_destino"), marco));
    l->addSpacing(10);
    if (muestraUbicacion(m_fila)) {
        m_ubicacion = new UbicacionRepartidorCard(m_fila, marco);
        l->addWidget(m_ubicacion);
        l->addSpacing(14);
    }
    l->addWidget(lineaResultado(QStringLiteral("Seguimiento de la Orden"), marco, true, 1.1));
    m_pasos = new QWidget(marco);
    m_pasosLayout = new QVBoxLayout(m_pasos);
    m_pasosLayout->setContentsMargins(0, 6, 0, 0);
    m_pasosLayout->setSpacing(0);
    l->addWidget(m_pasos);
    auto *fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    fuera->addWidget(marco);
    dibujarPasos();
}

// The photo shares this parent but is of another type, so it is left out. Children come in
// creation order, which dibujarPasos makes the order of the steps.
QList<PasoSeguimientoWidget *> TarjetaResultadoBusqueda::pasos() const {
    return m_pasos->findChildren<PasoSeguimientoWidget *>(Qt::FindDirectChildrenOnly);
}

void TarjetaResultadoBusqueda::setTelefonoEmpresa(const std::optional<QString> &telefono) {
    m_telefono = telefono;
    dibujarPasos();
}

void TarjetaResultadoBusqueda::dibujarPasos() {
    // The photo keeps its download: only the step widgets are rebuilt.
    for (PasoSeguimientoWidget *w : pasos())
        delete w;
    const QList<PasoSeguimiento> lista = SeguimientoOrden::getPasosSeguimiento(
        SeguimientoOrden::texto(m_fila, "estado"), m_fila, m_telefono, settings().contactPhone);
    for (int i = 0; i < lista.size(); ++i) {
        // The test for i > 0 comes first and keeps the first step from reading position -1.
        auto *w = new PasoSeguimientoWidget(lista.at(i), i, i > 0 && lista.at(i - 1).completado, m_pasos);
        // Inserting at i rather than appending keeps an existing photo last: with four steps it is
        // pushed from position 0 to 4.
        m_pasosLayout->insertWidget(i, w);
        // A child added to a parent that is already visible stays hidden until it is shown, which
        // matters when the steps are redrawn.
        w->show();
    }
    // Once made, the photo is neither replaced nor removed by later redraws.
    if (!m_foto && SeguimientoOrden::muestraFotoEntrega(m_fila, lista)) {
        m_foto = new FotoEntregaWidget(SeguimientoOrden::texto(m_fila, "foto_entrega"), m_pasos);
        m_pasosLayout->addWidget(m_foto);
        m_foto->show();
    }
}
