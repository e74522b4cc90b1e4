#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

// Printed documents (package labels, receipts) as a small tree of boxes measured in points, drawn by one routine
// onto any painter: the PDF writer, a picture for a preview or a test, a printer, a widget. Text uses the
// Helvetica-compatible family the build installs (Doc::fontFamily) and never falls back to another font, so a
// glyph the family lacks shows as missing instead of silently changing the document's look.
namespace Doc {

// The installed Helvetica-compatible family ("Liberation Sans" on Debian); empty when none is installed.
QString fontFamily();

struct TextStyle {
    qreal size = 10; // points
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
    qreal lineHeight = 0; // a factor of `size`; 0 uses the font's own line spacing
    // Symbols the document font lacks (emoji) are taken from other fonts. Only for what is drawn on screen: a
    // PDF keeps its one embedded font, where such a symbol would be an empty box.
    bool symbols = false;
};

// A style in one expression, as documents write them inline: style(9, true) is 9-point bold.
inline TextStyle style(qreal size, bool bold = false, bool italic = false, QColor color = Qt::black) {
    TextStyle s;
    s.size = size;
    s.bold = bold;
    s.italic = italic;
    s.color = color;
    return s;
}
// The same for an on-screen text with symbols of other fonts (see TextStyle::symbols).
inline TextStyle styleWithSymbols(qreal size, bool bold = false, QColor color = Qt::black) {
    TextStyle s = style(size, bold, false, color);
    s.symbols = true;
    return s;
}

enum class Fit {
    Contain, // the whole picture inside the box, centred
    Cover,   // the box filled, the picture cropped
};

// Where a child of a column sits across it.
enum class Cross {
    Start,
    Center,
    End,
    Stretch, // as wide as the column
};

// How a row spreads its children along it.
enum class Main {
    Start,
    Center,
    SpaceBetween, // the first at the start, the last at the end (the row takes the whole width)
};

// Painting target: a painter in device units and how many device units one layout unit (a point) takes.
class Canvas {
public:
    Canvas(QPainter &painter, qreal unitsPerPoint);
    QPainter &painter() const { return m_painter; }
    qreal scale() const { return m_scale; }
    QRectF map(const QRectF &rect) const;
    QPointF map(const QPointF &point) const;
    // The font of `style` sized for this painter's device and scale.
    QFont font(const TextStyle &style) const;

private:
    QPainter &m_painter;
    qreal m_scale;
    qreal m_deviceDpi;
};

class Node {
public:
    virtual ~Node() = default;
    // The size the node takes when it may be at most `maxWidth` wide (points). Called before arrange().
    virtual QSizeF measure(qreal maxWidth) = 0;
    // Gives the node its place; containers place their children here.
    virtual void arrange(const QRectF &rect) { m_rect = rect; }
    virtual void paint(Canvas &canvas) const = 0;
    // Every text of the node and its children, in reading order.
    virtual void collectTexts(QStringList &out) const { Q_UNUSED(out) }
    // A space: only its length along the parent counts.
    virtual bool isSpace() const { return false; }
    const QRectF &rect() const { return m_rect; }

    qreal flex = 0;             // a share of the free length of the parent column or row
    std::optional<Cross> cross; // place across a column; none: the column's own

protected:
    QRectF m_rect;
    QSizeF m_measured;
};
using NodePtr = std::shared_ptr<Node>;

struct BoxStyle {
    QColor fill;            // invalid: none
    QColor border;          // invalid: none
    qreal borderWidth = 0;  // drawn inside the box
    qreal radius = 0;       // corner radius
    QMarginsF padding;      // inside the border
    qreal width = -1;       // fixed outer width; -1: from the child (or the full width)
    qreal height = -1;      // fixed outer height; -1: from the child
    bool fullWidth = false; // as wide as allowed
    Qt::Alignment childAlignment = Qt::AlignCenter;
};

NodePtr text(const QString &text, const TextStyle &style, Qt::Alignment align = Qt::AlignLeft, int maxLines = 0);
// `lossless` keeps every pixel as it is in the PDF (codes, drawings); otherwise the writer may compress the
// picture as a photo.
NodePtr image(const QImage &image, QSizeF box, Fit fit = Fit::Contain, qreal radius = 0, bool lossless = false);
NodePtr gap(qreal length);          // fixed space along the parent
NodePtr flexSpace(qreal share = 1); // a share of the parent's free length
NodePtr rule(qreal thickness = 1, const QColor &color = Qt::black);
NodePtr box(NodePtr child, const BoxStyle &style);
NodePtr column(QList<NodePtr> children, Cross cross = Cross::Center);
NodePtr row(QList<NodePtr> children, Main main = Main::Start, bool topAligned = true);
NodePtr fixedWidth(qreal width, NodePtr child); // a row cell of that width
NodePtr expanded(NodePtr child);                // a row cell taking the row's free width
// A drawing of its own: `paint` receives the painter in device units and the target rectangle.
NodePtr custom(QSizeF size, std::function<void(QPainter &, const QRectF &)> paint);
// `node` placed with a cross alignment of its own in a column.
NodePtr placed(NodePtr node, Cross cross);

// The lines a text takes at most `maxWidth` wide, `width` giving a string's width: greedy word wrap, each
// paragraph ("\n") on lines of its own; a word wider than the line is broken between characters; lines past
// `maxLines` (when above 0) are dropped.
QStringList wrapLines(const QString &text, const std::function<qreal(const QString &)> &width, qreal maxWidth,
                      int maxLines = 0);

// One page: its size, its margins and its content, laid out inside the margins.
struct Page {
    QSizeF size; // points
    QMarginsF margins;
    NodePtr content;
    bool shrinkToFit = false; // content taller than the page is scaled down to fit instead of being cut
    bool fillHeight = false;  // the content gets the page's whole height (flexible spaces share the rest)

    // Draws the page with its top-left corner at the painter's origin; `unitsPerPoint` device units per point.
    void paint(QPainter &painter, qreal unitsPerPoint) const;
    // The texts on the page, in reading order.
    QStringList texts() const;
    // A white picture of the page at `dpi`.
    QImage toImage(qreal dpi) const;
};

// A PDF document of the pages (one page each), with the page sizes as given, exactly.
QByteArray toPdf(const QList<Page> &pages, const QString &title = {});

// Rewrites the page boxes ("/MediaBox") of a PDF that the PDF writer made to `size` points, fixing the cross-
// reference table; the writer can only write whole points (A4 is 595.28 × 841.89).
QByteArray withPageSize(const QByteArray &pdf, QSizeF size);

} // namespace Doc
