/*
 * Records pen strokes as lists of points, shows them on a widget and exports them as a PNG. The
 * widget passes mouse input to the controller, whose changed() signal schedules a repaint that
 * reads the strokes back. Screen and export share one drawing routine, so the lines look alike and
 * only the background differs.
 */
#include "platform/signature_pad.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

void drawStrokes(QPainter &painter, const QList<QPolygonF> &strokes, qreal width, const QColor &color) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    for (const QPolygonF &stroke : strokes) {
        if (stroke.size() == 1) {
            // A tap leaves a dot, as on paper.
            painter.setBrush(color);
            // The pen outlines the ellipse too: a width of 2 gives a radius of 1 plus half the
            // outline, so the dot is 4 across.
            painter.drawEllipse(stroke.first(), width / 2, width / 2);
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.drawPolyline(stroke);
        }
    }
}

} // namespace

SignaturePadController::SignaturePadController(QObject *parent, qreal penWidth, QColor penColor,
                                               QColor exportBackground)
    : QObject(parent)
    , m_penWidth(penWidth)
    , m_penColor(std::move(penColor))
    , m_exportBackground(std::move(exportBackground)) {}

void SignaturePadController::clear() {
    if (m_strokes.isEmpty())
        return;
    m_strokes.clear();
    Q_EMIT changed();
}

void SignaturePadController::beginStroke(const QPointF &point) {
    m_strokes.append(QPolygonF{point});
    Q_EMIT changed();
}

void SignaturePadController::extendStroke(const QPointF &point) {
    // Happens when the strokes are cleared while the button is still down: the next movement opens
    // a new stroke.
    if (m_strokes.isEmpty()) {
        beginStroke(point);
        return;
    }
    // Each stroke holds at least its starting point, so last() is valid here. Dropping a repeated
    // point saves a repaint and keeps a motionless press at one point, which is drawn as a dot.
    if (m_strokes.last().last() == point)
        return;
    m_strokes.last().append(point);
    Q_EMIT changed();
}

QByteArray SignaturePadController::toPng() const {
    if (m_strokes.isEmpty() || m_canvas.isEmpty())
        return {};
    QImage image(m_canvas, QImage::Format_RGB32);
    image.fill(m_exportBackground);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&image);
        drawStrokes(painter, m_strokes, m_penWidth, m_penColor);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

SignaturePad::SignaturePad(SignaturePadController *controller, QWidget *parent, QColor ground)
    : QWidget(parent)
    , m_controller(controller)
    , m_ground(std::move(ground)) {
    setObjectName(QStringLiteral("signaturePad"));
    // Qt no longer clears the background for this widget, so paintEvent() must fill the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    connect(controller, &SignaturePadController::changed, this, qOverload<>(&QWidget::update));
}

void SignaturePad::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), m_ground);
    drawStrokes(painter, m_controller->strokes(), m_controller->penWidth(), m_controller->penColor());
}

void SignaturePad::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_drawing = true;
    m_controller->beginStroke(event->position());
}

void SignaturePad::mouseMoveEvent(QMouseEvent *event) {
    // Points outside the pad are dropped but the stroke stays open, so on return a straight line
    // joins the last inside point to the new one.
    if (m_drawing && rect().contains(event->position().toPoint()))
        m_controller->extendStroke(event->position());
}

void SignaturePad::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        m_drawing = false;
}

void SignaturePad::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_controller->setCanvasSize(size());
}
