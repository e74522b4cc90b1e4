#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPolygonF>
#include <QSize>
#include <QWidget>

// The strokes of a signature, kept apart from the widget that draws them so a page can clear and export them
// while a dialog shows the pad.
class SignaturePadController : public QObject {
    Q_OBJECT
public:
    explicit SignaturePadController(QObject *parent = nullptr, qreal penWidth = 2.0, QColor penColor = Qt::black,
                                    QColor exportBackground = Qt::white);

    void clear();
    bool isEmpty() const { return m_strokes.isEmpty(); }
    const QList<QPolygonF> &strokes() const { return m_strokes; }

    // Strokes in the pad's coordinates. A stroke starts at a press and grows while the pointer moves.
    void beginStroke(const QPointF &point);
    void extendStroke(const QPointF &point);

    // The area the strokes were drawn on (the pad's size); the export has this size.
    void setCanvasSize(const QSize &size) { m_canvas = size; }
    QSize canvasSize() const { return m_canvas; }

    qreal penWidth() const { return m_penWidth; }
    QColor penColor() const { return m_penColor; }

    // The strokes drawn on the export background as PNG bytes; empty when there is no stroke.
    QByteArray toPng() const;

Q_SIGNALS:
    void changed();

private:
    QList<QPolygonF> m_strokes;
    QSize m_canvas{400, 200};
    qreal m_penWidth;
    QColor m_penColor;
    QColor m_exportBackground;
};

// The pad: a surface the customer signs on with a finger or the mouse. It draws its controller's strokes on
// `ground` and feeds pointer movements into the controller.
class SignaturePad : public QWidget {
    Q_OBJECT
public:
    explicit SignaturePad(SignaturePadController *controller, QWidget *parent = nullptr,
                          QColor ground = QColor(0xF5, 0xF5, 0xF5));

    SignaturePadController *controller() const { return m_controller; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    SignaturePadController *m_controller;
    QColor m_ground;
    bool m_drawing = false;
};
