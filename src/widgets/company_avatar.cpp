/*
 * Draws a round avatar that shows an initial, a loading indicator or a logo. setCompany() starts
 * over on each call: without an address it shows the initial, with a cached image the logo at
 * once, and otherwise it starts cargarLogo(). Each call raises m_generation and a load carries the
 * number it started with, so late progress or results for an earlier call are ignored.
 */
#include "widgets/company_avatar.h"

#include "platform/log.h"
#include "platform/ui/network_image.h"
#include "platform/ui/spinner.h"
#include "widgets/profile_avatar.h"

#include <QPainter>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCompanyAvatar, "quenzar.company_avatar")

namespace {
const QColor kDisco(0x37, 0x47, 0x4F);
const QColor kAnillo(0x1E, 0x88, 0xE5);
} // namespace

CompanyAvatar::CompanyAvatar(QWidget *parent)
    : QWidget(parent)
    , m_letra(inicial(std::nullopt))
    , m_spinner(new Spinner(this, 28, kAnillo)) {
    setObjectName(QStringLiteral("companyAvatar"));
    setFixedSize(kDiameter, kDiameter);
    m_spinner->move((kDiameter - m_spinner->sizeHint().width()) / 2, (kDiameter - m_spinner->sizeHint().height()) / 2);
    m_spinner->hide();
}

QString CompanyAvatar::inicial(const std::optional<QString> &nombre) {
    if (!nombre || nombre->isEmpty())
        return QStringLiteral("D");
    return ProfileAvatar::primeraLetra(*nombre);
}

void CompanyAvatar::setCompany(const std::optional<QString> &nombre, const std::optional<QString> &logoUrl) {
    m_letra = inicial(nombre);
    ++m_generation;
    m_logo = QPixmap();
    // Reset before setEstado(), which shows the spinner only while the progress is negative; a
    // leftover 0.5 would keep it hidden for the new logo.
    m_progreso = -1;
    if (!logoUrl || logoUrl->isEmpty()) {
        setEstado(Estado::Inicial);
        return;
    }
    if (const QPixmap hit = NetworkImage::cached(QUrl(*logoUrl)); !hit.isNull()) {
        m_logo = circularCover(hit, kDiameter, devicePixelRatioF());
        setEstado(Estado::Logo);
        return;
    }
    setEstado(Estado::Cargando);
    cargarLogo(*logoUrl, m_generation);
}

void CompanyAvatar::setEstado(Estado estado) {
    m_estado = estado;
    m_spinner->setVisible(estado == Estado::Cargando && m_progreso < 0);
    update();
}

PageTask<> CompanyAvatar::cargarLogo(QString url, int generation) {
    // The progress callback is not part of this coroutine: it may come while the avatar is being torn down.
    QPointer<CompanyAvatar> avatar(this);
    const NetworkImage image =
        co_await NetworkImage::load(QUrl(url), [avatar, generation](qint64 received, qint64 total) {
            if (!avatar || avatar->m_generation != generation)
                return;
            // With 512 of 2048 bytes the progress is 0.25 and the ring replaces the spinner;
            // without a positive total it is -1 and the spinner stays.
            avatar->m_progreso = total > 0 ? qBound(0.0, qreal(received) / qreal(total), 1.0) : -1;
            avatar->m_spinner->setVisible(avatar->m_progreso < 0);
            avatar->update();
        });
    if (m_generation != generation)
        co_return;
    if (!image.ok()) {
        Log::warning(lcCompanyAvatar(), QStringLiteral("No se pudo cargar el logo %1: %2").arg(url, image.error));
        setEstado(Estado::Inicial);
        co_return;
    }
    m_logo = circularCover(image.pixmap, kDiameter, devicePixelRatioF());
    setEstado(Estado::Logo);
}

void CompanyAvatar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(0, 0, kDiameter, kDiameter);
    switch (m_estado) {
    case Estado::Logo:
        painter.drawPixmap(0, 0, m_logo);
        return;
    case Estado::Cargando:
        if (m_progreso >= 0) {
            QPen pen(kAnillo, 2);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            // The inset of 16 on each side leaves a centred 28-pixel square (60 - 32), matching
            // the size given to the spinner.
            const QRectF ring = area.adjusted(16, 16, -16, -16);
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock: 90 * 16 starts at the top and the negative span runs clockwise, so 0.25
            // gives -1440, a quarter turn.
            painter.drawArc(ring, 90 * 16, -qRound(m_progreso * 360 * 16));
        }
        return;
    case Estado::Inicial:
        ProfileAvatar::pintarInicial(painter, area, kDisco, m_letra, Qt::white, 20);
        return;
    }
}
