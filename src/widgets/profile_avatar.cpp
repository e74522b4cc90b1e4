/*
 * Shows a round photo or, whenever m_foto is null, a disc with the initial. The constructor
 * settles the letter and the size, then takes the photo from the cache or starts _cargarFoto,
 * which fills m_foto later and asks for a repaint. paintEvent looks only at m_foto, so a missing,
 * pending or failed photo needs no state of its own.
 */
#include "widgets/profile_avatar.h"

#include "platform/log.h"
#include "platform/ui/network_image.h"

#include <QPainter>
#include <QTextBoundaryFinder>

Q_LOGGING_CATEGORY(lcProfileAvatar, "quenzar.profile_avatar")

ProfileAvatar::ProfileAvatar(std::optional<QString> fotoUrl, QString nombre, qreal radius, QColor backgroundColor,
                             QColor textColor, qreal fontSize, QWidget *parent)
    : QWidget(parent)
    , m_letra(inicial(nombre))
    , m_radius(radius)
    , m_background(backgroundColor)
    , m_textColor(textColor)
    , m_fontSize(fontSize) {
    setObjectName(QStringLiteral("ProfileAvatar"));
    // Rounded up so that a fractional radius is not cut off: 20.3 gives a 41 px widget.
    const int side = qCeil(2 * radius);
    setFixedSize(side, side);
    const bool usable = fotoUsable(fotoUrl);
    Log::info(lcProfileAvatar(), QStringLiteral("Avatar: foto \"%1\", usable %2, nombre \"%3\"")
                                     .arg(fotoUrl.value_or(QStringLiteral("(ninguna)")),
                                          usable ? QStringLiteral("sí") : QStringLiteral("no"), nombre));
    if (!usable)
        return;
    const QUrl url(*fotoUrl);
    if (const QPixmap hit = NetworkImage::cached(url); !hit.isNull())
        m_foto = circularCover(hit, side, devicePixelRatioF());
    else
        _cargarFoto(*fotoUrl);
}

bool ProfileAvatar::fotoUsable(const std::optional<QString> &fotoUrl) {
    if (!fotoUrl || fotoUrl->trimmed().isEmpty())
        return false;
    return fotoUrl->startsWith(QLatin1String("http://")) || fotoUrl->startsWith(QLatin1String("https://"));
}

QString ProfileAvatar::inicial(const QString &nombre) {
    const QString limpio = nombre.trimmed();
    return limpio.isEmpty() ? QStringLiteral("U") : primeraLetra(limpio);
}

QString ProfileAvatar::primeraLetra(const QString &text) {
    if (text.isEmpty())
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // For "e" followed by a combining accent the boundary is at 2, so both units are kept. If the
    // finder reports no boundary, the first unit is taken.
    return text.left(end > 0 ? end : 1).toUpper();
}

void ProfileAvatar::pintarInicial(QPainter &painter, const QRectF &rect, const QColor &background,
                                  const QString &letter, const QColor &textColor, qreal fontPx) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawEllipse(rect);
    QFont font = painter.font();
    font.setBold(true);
    // QFont accepts only pixel sizes above zero, so tiny values are raised to 1.
    font.setPixelSize(qMax(1, qRound(fontPx)));
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(rect, Qt::AlignCenter, letter);
    painter.restore();
}

QSize ProfileAvatar::sizeHint() const {
    const int side = qCeil(2 * m_radius);
    return {side, side};
}

void ProfileAvatar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF area(0, 0, 2 * m_radius, 2 * m_radius);
    if (!m_foto.isNull()) {
        painter.drawPixmap(area.topLeft(), m_foto);
        return;
    }
    pintarInicial(painter, area, m_background, m_letra, m_textColor, m_fontSize);
}

// `url` is taken by value because the coroutine goes on after its caller has returned; a reference
// could dangle once the load is awaited.
PageTask<> ProfileAvatar::_cargarFoto(QString url) {
    const NetworkImage image = co_await NetworkImage::load(QUrl(url));
    if (!image.ok()) {
        // m_foto stays null on failure, so the initial already on screen remains.
        Log::warning(lcProfileAvatar(), QStringLiteral("No se pudo cargar la foto %1: %2").arg(url, image.error));
        co_return;
    }
    m_foto = circularCover(image.pixmap, qCeil(2 * m_radius), devicePixelRatioF());
    update();
}
