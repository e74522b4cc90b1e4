/*
 * Keeps and paints a square logo. setLogo clears the old picture, then fills m_imagen from the
 * picked bytes or the image cache, or has cargar fetch the address. The pixmap is stored already
 * cropped to the box, so paintEvent just draws it or the placeholder.
 */
#include "widgets/ajustes/vista_logo.h"

#include "platform/log.h"
#include "platform/ui/icons.h"
#include "platform/ui/network_image.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

Q_LOGGING_CATEGORY(lcVistaLogo, "quenzar.vista_logo")

namespace {
constexpr int kRadioLogo = 12;
}

VistaLogo::VistaLogo(int lado, QWidget *parent)
    : QWidget(parent)
    , m_lado(lado) {
    setFixedSize(lado, lado);
}

void VistaLogo::setLogo(const QByteArray &elegida, const QString &url) {
    // Makes a load still under way stale: cargar compares its own number with this one after the
    // wait and drops the result when they differ.
    ++m_generacion;
    m_imagen = {};
    m_muestra = Muestra::Simbolo;
    if (!elegida.isEmpty()) {
        QImage imagen;
        // Bytes that do not decode leave the symbol in place; the address is not tried.
        if (imagen.loadFromData(elegida)) {
            m_imagen = roundedCover(QPixmap::fromImage(imagen), m_lado, kRadioLogo, devicePixelRatioF());
            m_muestra = Muestra::Elegida;
        }
    } else if (!url.trimmed().isEmpty()) {
        const QUrl direccion(url.trimmed());
        if (const QPixmap enMemoria = NetworkImage::cached(direccion); !enMemoria.isNull()) {
            m_imagen = roundedCover(enMemoria, m_lado, kRadioLogo, devicePixelRatioF());
            m_muestra = Muestra::Guardada;
        } else {
            cargar(url.trimmed(), m_generacion);
        }
    }
    update();
}

// Takes the address by value so that the coroutine keeps its own copy across the wait.
PageTask<> VistaLogo::cargar(QString url, int generacion) {
    const NetworkImage imagen = co_await NetworkImage::load(QUrl(url));
    if (generacion != m_generacion)
        co_return;
    if (imagen.ok()) {
        m_imagen = roundedCover(imagen.pixmap, m_lado, kRadioLogo, devicePixelRatioF());
        m_muestra = Muestra::Guardada;
    } else {
        Log::warning(lcVistaLogo(), QStringLiteral("No se pudo cargar el logo %1: %2").arg(url, imagen.error));
    }
    update();
    Q_EMIT logoCargado();
}

void VistaLogo::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_imagen.isNull()) {
        painter.drawPixmap(0, 0, m_imagen);
        return;
    }
    QPainterPath marco;
    // The half-pixel inset centres the thin line on pixels: a side of 80 gives a frame from 0.5 to
    // 79.5 and a symbol of 40 placed at 20.
    marco.addRoundedRect(QRectF(0.5, 0.5, m_lado - 1, m_lado - 1), kRadioLogo, kRadioLogo);
    painter.fillPath(marco, QColor(0xF5, 0xF5, 0xF5));
    painter.setPen(QColor(0xE0, 0xE0, 0xE0));
    painter.drawPath(marco);
    const int simbolo = m_lado / 2;
    painter.drawPixmap(
        (m_lado - simbolo) / 2, (m_lado - simbolo) / 2,
        Icons::crisp(QStringLiteral("business"), QColor(0x9E, 0x9E, 0x9E), simbolo, devicePixelRatioF()));
}
