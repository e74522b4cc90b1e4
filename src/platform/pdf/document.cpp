/*
 * Lays out pages as a tree of nodes and paints them through QPainter, into an image or a PDF. The
 * factory functions build the tree; `Page::paint` measures it for a width, arranges it into a
 * rectangle and paints it through a `Canvas`, which turns points into device units. That order is
 * required: painting reads the rectangles and line breaks the earlier steps left in the nodes, so
 * a tree holds one layout at a time. For fractional page sizes `toPdf` has `withPageSize` rewrite
 * the page boxes in the finished bytes.
 */
#include "platform/pdf/document.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <cmath>

namespace Doc {

namespace {

// Layout is measured at this many points per em and scaled down, so hinting never bends the metrics.
constexpr qreal kReferenceSize = 100.0;
// The PDF writer's device units per point: fine enough that nothing is rounded to a visible step.
constexpr int kPdfUnitsPerPoint = 10;

// The size is left to the callers: `Metrics` sets the reference size and `Canvas::font` the device
// size. Measuring and drawing share everything else, so a change here reaches both and the
// measured widths keep matching the painted text.
QFont baseFont(const TextStyle &style) {
    QFont f(fontFamily());
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    // No fallback: a document keeps its one font (screen-only texts with symbols excepted).
    f.setStyleStrategy(style.symbols ? QFont::PreferOutline
                                     : QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
    f.setKerning(true);
    return f;
}

// Metrics in points for a text style, measured once per face at the reference size on a 72-dpi device.
class Metrics {
public:
    // A style of size 12 gets the factor 0.12, so a string 500 wide at the reference size counts
    // as 60 points.
    explicit Metrics(const TextStyle &style)
        : m_factor(style.size / kReferenceSize)
        , m_metrics(reference(style)) {}

    qreal width(const QString &text) const { return m_metrics->horizontalAdvance(text) * m_factor; }
    qreal ascent() const { return m_metrics->ascent() * m_factor; }
    qreal descent() const { return m_metrics->descent() * m_factor; }

private:
    // Size and colour stay out of the key because they do not change the reference face; bold with
    // symbols gives 1 | 4 = 5. A new style field that `baseFont` reads needs a bit of its own, or
    // two different faces would share one entry.
    static std::shared_ptr<QFontMetricsF> reference(const TextStyle &style) {
        static QHash<int, std::shared_ptr<QFontMetricsF>> faces;
        // 72 / 0.0254 rounds to 2835 dots per metre, which is 72 dpi: one pixel is one point, so
        // the metrics come out in points.
        static QImage device = [] {
            QImage image(1, 1, QImage::Format_ARGB32);
            image.setDotsPerMeterX(qRound(72 / 0.0254));
            image.setDotsPerMeterY(qRound(72 / 0.0254));
            return image;
        }();
        const int key = (style.bold ? 1 : 0) | (style.italic ? 2 : 0) | (style.symbols ? 4 : 0);
        auto &m = faces[key];
        if (!m) {
            TextStyle ref = style;
            QFont f = baseFont(ref);
            f.setPointSizeF(kReferenceSize);
            m = std::make_shared<QFontMetricsF>(f, &device);
        }
        return m;
    }

    qreal m_factor;
    std::shared_ptr<QFontMetricsF> m_metrics;
};

} // namespace

// Breaks greedily: each newline starts a paragraph, and words join the line while it fits. With
// one unit per character and a `maxWidth` of 5, "ab cd efg" gives "ab cd" and "efg". An empty
// paragraph still yields one empty line, so blank lines keep their height.
QStringList wrapLines(const QString &text, const std::function<qreal(const QString &)> &width, qreal maxWidth,
                      int maxLines) {
    // The slack lets a text fit again in exactly the width it measured, as when a box hands its
    // child the child's own width back; rounding could otherwise force another break.
    const auto fits = [&](const QString &s) { return width(s) <= maxWidth + 0.01; };
    QStringList lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        const QStringList words = paragraph.split(QLatin1Char(' '));
        // The line that starts at word `from` and takes every word left, as the loop below would build it (empty
        // words at a line's start add nothing). A line only grows as words are added, so when this one fits, the
        // loop would take all of them: one shaping instead of one per word for a paragraph's last line.
        const auto rest = [&words](qsizetype from) {
            while (from < words.size() - 1 && words[from].isEmpty())
                ++from;
            return words.mid(from).join(QLatin1Char(' '));
        };
        QString current;
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (current.isEmpty()) {
                if (QString last = rest(i); fits(last)) {
                    current = std::move(last);
                    break;
                }
            }
            const QString &word = words[i];
            const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            // Leading or repeated spaces split into empty words. At a line's start they leave
            // `current` empty and vanish; inside a line they are kept as spaces.
            if (fits(candidate) || (current.isEmpty() && word.isEmpty())) {
                current = candidate;
                continue;
            }
            if (!current.isEmpty())
                lines << current;
            // The rest may fit on this line only when it is no longer than the line just ended.
            const qsizetype ended = current.size();
            current = word;
            if (QString last = rest(i); last.size() <= ended && fits(last)) {
                current = std::move(last);
                break;
            }
            // A word wider than the line is broken between characters.
            while (!fits(current) && current.size() > 1) {
                // Starting at 1 takes a character even when it is wider than the line, so the loop
                // always advances. With one unit per character and a width of 3, "abcdefgh" gives
                // "abc" and "def", and "gh" stays in `current` for the next words to join.
                int fit = 1;
                while (fit < current.size() && fits(current.left(fit + 1)))
                    ++fit;
                lines << current.left(fit);
                current = current.mid(fit);
            }
        }
        lines << current;
    }
    // Zero or less means no limit. Lines past the limit are dropped without an ellipsis.
    if (maxLines > 0 && lines.size() > maxLines)
        lines = lines.mid(0, maxLines);
    return lines;
}

namespace {

// ---- Text ----

class TextNode final : public Node {
public:
    TextNode(QString text, TextStyle style, Qt::Alignment align, int maxLines)
        : m_text(std::move(text))
        , m_style(std::move(style))
        , m_align(align)
        , m_maxLines(maxLines) {}

    // Boxes measure their children again while they arrange them: the same width gives the same lines, and
    // shaping them again was most of a page's layout.
    QSizeF measure(qreal maxWidth) override {
        if (m_wrappedFor == maxWidth)
            return m_measured;
        const Metrics metrics(m_style);
        // Rows measure a text at more than one width; each string is shaped once per node.
        const auto width = [&](const QString &s) {
            auto it = m_widthOf.constFind(s);
            if (it == m_widthOf.cend())
                it = m_widthOf.insert(s, metrics.width(s));
            return *it;
        };
        m_lines = wrapLines(m_text, width, maxWidth, m_maxLines);
        m_widths.clear();
        qreal widest = 0;
        for (const QString &line : std::as_const(m_lines)) {
            m_widths << width(line);
            widest = std::max(widest, m_widths.last());
        }
        // The width is that of the widest line rather than `maxWidth`, so a parent can centre or
        // right-align the block. It is capped because a single character, or the slack in
        // `wrapLines`, may exceed the width offered.
        m_measured = QSizeF(std::min(widest, maxWidth), lineSpacing(metrics) * m_lines.size());
        m_wrappedFor = maxWidth;
        return m_measured;
    }

    // Draws the lines and widths kept by the last `measure`, so that call must have used the width
    // of the final rectangle. Alignment is worked out line by line inside that rectangle.
    void paint(Canvas &canvas) const override {
        const Metrics metrics(m_style);
        QPainter &p = canvas.painter();
        p.save();
        p.setFont(canvas.font(m_style));
        p.setPen(m_style.color);
        const qreal spacing = lineSpacing(metrics);
        // The space beyond the glyphs is split evenly above and below. Size 10 with a line height
        // of 1.5 gives a spacing of 15; with an ascent of 9 and a descent of 2, the lead is 2 and
        // the baseline sits 11 below the line's top. `drawText` takes that baseline, not the top.
        const qreal lead = (spacing - metrics.ascent() - metrics.descent()) / 2;
        qreal top = m_rect.top();
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const QString &line = m_lines[i];
            const qreal w = m_widths[i];
            qreal x = m_rect.left();
            if (m_align & Qt::AlignHCenter)
                x += (m_rect.width() - w) / 2;
            else if (m_align & Qt::AlignRight)
                x += m_rect.width() - w;
            p.drawText(canvas.map(QPointF(x, top + lead + metrics.ascent())), line);
            top += spacing;
        }
        p.restore();
    }

    // Gives the whole text, including what `maxLines` keeps off the page.
    void collectTexts(QStringList &out) const override { out << m_text; }

private:
    // A line height of zero or less means the font's own ascent plus descent, which makes the lead
    // in `paint` zero.
    qreal lineSpacing(const Metrics &metrics) const {
        return m_style.lineHeight > 0 ? m_style.size * m_style.lineHeight : metrics.ascent() + metrics.descent();
    }

    QString m_text;
    TextStyle m_style;
    Qt::Alignment m_align;
    int m_maxLines;
    QStringList m_lines;
    QList<qreal> m_widths; // of m_lines
    // The width `m_lines` were broken for; -1 stands for not measured yet.
    qreal m_wrappedFor = -1;
    // Entries cannot go stale, because the text's style is not changed after construction.
    QHash<QString, qreal> m_widthOf;
};

// ---- Image ----

class ImageNode final : public Node {
public:
    ImageNode(QImage image, QSizeF box, Fit fit, qreal radius, bool lossless)
        : m_image(std::move(image))
        , m_box(box)
        , m_fit(fit)
        , m_radius(radius)
        , m_lossless(lossless) {}

    // The box decides the size, not the picture, so a null image still takes its place in the
    // layout. The height is kept even when the width has to be cut.
    QSizeF measure(qreal maxWidth) override {
        m_measured = QSizeF(std::min(m_box.width(), maxWidth), m_box.height());
        return m_measured;
    }

    void paint(Canvas &canvas) const override {
        if (m_image.isNull() || m_image.width() <= 0 || m_image.height() <= 0)
            return;
        QPainter &p = canvas.painter();
        p.save();
        // Lossless pictures are scaled without smoothing, which keeps hard pixel edges.
        p.setRenderHint(QPainter::SmoothPixmapTransform, !m_lossless);
        // Without it the PDF writer stores the picture as JPEG.
        p.setRenderHint(QPainter::LosslessImageRendering, m_lossless);
        const QRectF target = canvas.map(m_rect);
        if (m_radius > 0) {
            QPainterPath clip;
            clip.addRoundedRect(target, m_radius * canvas.scale(), m_radius * canvas.scale());
            p.setClipPath(clip);
        }
        const QSizeF source = m_image.size();
        if (m_fit == Fit::Contain) {
            // The whole picture is shown, centred: 400×200 in a 100×100 target becomes 100×50,
            // with 25 left free above and below.
            const QSizeF fitted = source.scaled(target.size(), Qt::KeepAspectRatio);
            const QRectF place(target.center().x() - fitted.width() / 2, target.center().y() - fitted.height() / 2,
                               fitted.width(), fitted.height());
            p.drawImage(place, m_image);
        } else {
            // Here the target's shape is fitted into the picture, which gives the largest centred
            // part with the target's proportions. A 400×200 picture for a 100×100 target is
            // cropped to 200×200 starting at x = 100, so it fills the target undistorted.
            const QSizeF crop = target.size().scaled(source, Qt::KeepAspectRatio);
            const QRectF from((source.width() - crop.width()) / 2, (source.height() - crop.height()) / 2, crop.width(),
                              crop.height());
            p.drawImage(target, m_image, from);
        }
        p.restore();
    }

private:
    QImage m_image;
    QSizeF m_box;
    Fit m_fit;
    qreal m_radius;
    bool m_lossless;
};

// ---- Spaces and rules ----

class GapNode final : public Node {
public:
    explicit GapNode(qreal length)
        : m_length(length) {}
    QSizeF measure(qreal) override {
        // The node cannot tell whether a row or a column holds it, so it reports its length both
        // ways. The parent uses the one along its direction and leaves the other out of its own
        // thickness by asking `isSpace`.
        m_measured = QSizeF(m_length, m_length);
        return m_measured;
    }
    void paint(Canvas &) const override {}
    bool isSpace() const override { return true; }

private:
    qreal m_length;
};

class RuleNode final : public Node {
public:
    RuleNode(qreal thickness, QColor color)
        : m_thickness(thickness)
        , m_color(std::move(color)) {
        cross = Cross::Stretch;
    }
    QSizeF measure(qreal maxWidth) override {
        // It asks for all the width offered, so directly in a row it takes everything the children
        // before it left; a fixed-width cell limits it.
        m_measured = QSizeF(maxWidth, m_thickness);
        return m_measured;
    }
    void paint(Canvas &canvas) const override { canvas.painter().fillRect(canvas.map(m_rect), m_color); }

private:
    qreal m_thickness;
    QColor m_color;
};

// ---- Box ----

class BoxNode final : public Node {
public:
    BoxNode(NodePtr child, BoxStyle style)
        : m_child(std::move(child))
        , m_style(std::move(style)) {
        // Makes a column hand the box its whole width when arranging; `measure` alone would only
        // ask for it.
        if (m_style.fullWidth)
            cross = Cross::Stretch;
    }

    QSizeF measure(qreal maxWidth) override {
        // A negative width or height in the style means unset. A set width is still limited to
        // what the parent offers, while a set height is not.
        const qreal outerMax = m_style.width >= 0 ? std::min(m_style.width, maxWidth) : maxWidth;
        const QMarginsF in = inset();
        // Padding and border wider than the box leave the child zero width, not a negative one.
        const qreal innerMax = std::max<qreal>(0, outerMax - in.left() - in.right());
        const QSizeF child = m_child ? m_child->measure(innerMax) : QSizeF();
        // A set width wins, then `fullWidth`, then the child's own size: a child 40 wide with
        // padding of 5 and a border of 1 on each side gives 52.
        qreal w =
            m_style.width >= 0 ? outerMax : (m_style.fullWidth ? maxWidth : child.width() + in.left() + in.right());
        qreal h = m_style.height >= 0 ? m_style.height : child.height() + in.top() + in.bottom();
        m_measured = QSizeF(w, h);
        return m_measured;
    }

    void arrange(const QRectF &rect) override {
        m_rect = rect;
        if (!m_child)
            return;
        const QRectF inner = rect.marginsRemoved(inset());
        // The parent may have given another width than the one measured, so the child is measured
        // again; this also refreshes the line breaks it will paint.
        QSizeF size = m_child->measure(inner.width());
        // `Stretch` is the only cross value a box looks at; any other child is placed by
        // `childAlignment`.
        if (m_child->cross == Cross::Stretch)
            size.setWidth(inner.width());
        // The child is cut to the inner area. When the insets exceed the rectangle that area is
        // negative, and the inner bound lifts it to zero.
        size = size.boundedTo(inner.size().expandedTo(QSizeF(0, 0)));
        const Qt::Alignment a = m_style.childAlignment;
        qreal x = inner.left();
        if (a & Qt::AlignHCenter)
            x += (inner.width() - size.width()) / 2;
        else if (a & Qt::AlignRight)
            x += inner.width() - size.width();
        qreal y = inner.top();
        if (a & Qt::AlignVCenter)
            y += (inner.height() - size.height()) / 2;
        else if (a & Qt::AlignBottom)
            y += inner.height() - size.height();
        m_child->arrange(QRectF(QPointF(x, y), size));
    }

    void paint(Canvas &canvas) const override {
        QPainter &p = canvas.painter();
        const qreal s = canvas.scale();
        if (m_style.fill.isValid() || (m_style.border.isValid() && m_style.borderWidth > 0)) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            // A border without a valid colour counts as no border, the same test `inset` uses, so
            // the space reserved and the line drawn agree.
            const qreal bw = m_style.border.isValid() ? m_style.borderWidth : 0;
            const QRectF outer = canvas.map(m_rect);
            if (m_style.fill.isValid()) {
                QPainterPath path;
                path.addRoundedRect(outer, m_style.radius * s, m_style.radius * s);
                p.fillPath(path, m_style.fill);
            }
            if (bw > 0) {
                // A pen is centred on its path, so the path moves in by half the line to keep the
                // border inside the box. At scale 10, a 2-point border moves it 10 units and a
                // 4-point radius shrinks from 40 to 30, which keeps the outer edge on the fill's
                // curve.
                const qreal half = bw * s / 2;
                const QRectF line = outer.adjusted(half, half, -half, -half);
                const qreal r = std::max<qreal>(0, m_style.radius * s - half);
                QPen pen(m_style.border, bw * s);
                pen.setJoinStyle(Qt::MiterJoin);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                if (r > 0)
                    p.drawRoundedRect(line, r, r);
                else
                    p.drawRect(line);
            }
            p.restore();
        }
        // Painted last, so the child lies over the fill and the border, with the box's painter
        // settings already restored.
        if (m_child)
            m_child->paint(canvas);
    }

    void collectTexts(QStringList &out) const override {
        if (m_child)
            m_child->collectTexts(out);
    }

private:
    QMarginsF inset() const {
        const qreal bw = m_style.border.isValid() ? m_style.borderWidth : 0;
        return m_style.padding + QMarginsF(bw, bw, bw, bw);
    }

    NodePtr m_child;
    BoxStyle m_style;
};

// ---- Column ----

class ColumnNode final : public Node {
public:
    ColumnNode(QList<NodePtr> children, Cross defaultCross)
        : m_children(std::move(children))
        , m_defaultCross(defaultCross) {}

    // Children with a flex share add no height, since they only get what is left over in
    // `arrange`. A single stretched child makes the column ask for the full width.
    QSizeF measure(qreal maxWidth) override {
        qreal w = 0;
        qreal h = 0;
        for (const NodePtr &child : std::as_const(m_children)) {
            const QSizeF size = child->measure(maxWidth);
            if (crossOf(child) == Cross::Stretch)
                w = maxWidth;
            else if (!child->isSpace())
                w = std::max(w, size.width());
            if (child->flex <= 0)
                h += size.height();
        }
        m_measured = QSizeF(std::min(w, maxWidth), h);
        return m_measured;
    }

    // Works in two passes, because the flex shares are known only once the fixed heights are
    // summed. In a height of 100 with 40 fixed, shares of 1 and 2 split the free 60 into 20 and
    // 40.
    void arrange(const QRectF &rect) override {
        m_rect = rect;
        qreal fixed = 0;
        qreal shares = 0;
        QList<QSizeF> sizes;
        for (const NodePtr &child : std::as_const(m_children)) {
            QSizeF size = child->measure(rect.width());
            if (crossOf(child) == Cross::Stretch)
                size.setWidth(rect.width());
            sizes << size;
            if (child->flex > 0)
                shares += child->flex;
            else
                fixed += size.height();
        }
        // When the fixed children overflow, the flex ones get zero height and the rest keep their
        // measured heights, running past the bottom.
        const qreal free = std::max<qreal>(0, rect.height() - fixed);
        qreal y = rect.top();
        for (int i = 0; i < m_children.size(); ++i) {
            const NodePtr &child = m_children[i];
            QSizeF size = sizes[i];
            if (child->flex > 0)
                size.setHeight(shares > 0 ? free * child->flex / shares : 0);
            qreal x = rect.left();
            switch (crossOf(child)) {
            case Cross::Start:
            case Cross::Stretch:
                break;
            case Cross::Center:
                x += (rect.width() - size.width()) / 2;
                break;
            case Cross::End:
                x += rect.width() - size.width();
                break;
            }
            child->arrange(QRectF(QPointF(x, y), size));
            y += size.height();
        }
    }

    void paint(Canvas &canvas) const override {
        for (const NodePtr &child : m_children)
            child->paint(canvas);
    }

    void collectTexts(QStringList &out) const override {
        for (const NodePtr &child : m_children)
            child->collectTexts(out);
    }

private:
    // A child's own setting, from its constructor or from `placed`, goes before the column's
    // default.
    Cross crossOf(const NodePtr &child) const { return child->cross.value_or(m_defaultCross); }

    QList<NodePtr> m_children;
    Cross m_defaultCross;
};

// ---- Row ----

class CellNode final : public Node {
public:
    CellNode(NodePtr child, qreal width, bool expands)
        : m_child(std::move(child))
        , m_width(width)
        , m_expands(expands) {}

    bool expands() const { return m_expands; }
    qreal fixedWidth() const { return m_width; }

    QSizeF measure(qreal maxWidth) override {
        const qreal w = m_expands ? maxWidth : std::min(m_width, maxWidth);
        const QSizeF child = m_child->measure(w);
        m_measured = QSizeF(w, child.height());
        return m_measured;
    }
    // The child gets the cell's whole width but only its own height, at the top. Measuring it
    // again makes its line breaks match the final width.
    void arrange(const QRectF &rect) override {
        m_rect = rect;
        const QSizeF child = m_child->measure(rect.width());
        m_child->arrange(QRectF(rect.topLeft(), QSizeF(rect.width(), child.height())));
    }
    void paint(Canvas &canvas) const override { m_child->paint(canvas); }
    void collectTexts(QStringList &out) const override { m_child->collectTexts(out); }

private:
    NodePtr m_child;
    qreal m_width;
    bool m_expands;
};

// Places its children from left to right. Expanding and fixed cells are recognised by
// `dynamic_cast` on the direct children, so a cell wrapped in another node, such as a box, is
// sized as ordinary content.
class RowNode final : public Node {
public:
    RowNode(QList<NodePtr> children, Main main, bool topAligned)
        : m_children(std::move(children))
        , m_main(main)
        , m_topAligned(topAligned) {
        // Without the stretch a column would arrange the row at its measured width but place it by
        // its own cross setting; stretching gives it the whole line to spread over.
        if (m_main == Main::SpaceBetween || hasExpanded())
            cross = Cross::Stretch;
    }

    QSizeF measure(qreal maxWidth) override {
        m_widths = widthsFor(maxWidth);
        qreal w = 0;
        qreal h = 0;
        for (int i = 0; i < m_children.size(); ++i) {
            const QSizeF size = m_children[i]->measure(m_widths[i]);
            // A gap's length counts along the row only, so a wide gap does not make the row
            // taller.
            if (!m_children[i]->isSpace())
                h = std::max(h, size.height());
            w += m_widths[i];
        }
        if (m_main == Main::SpaceBetween || hasExpanded())
            w = maxWidth;
        m_measured = QSizeF(std::min(w, maxWidth), h);
        return m_measured;
    }

    void arrange(const QRectF &rect) override {
        m_rect = rect;
        // Worked out again because the final width may differ from the one measured.
        m_widths = widthsFor(rect.width());
        qreal used = 0;
        QList<QSizeF> sizes;
        for (int i = 0; i < m_children.size(); ++i) {
            // `widthsFor` may have measured this child against all the width still free. Measuring
            // at its final width leaves the right line breaks for painting, so this must come
            // after it.
            QSizeF size = m_children[i]->measure(m_widths[i]);
            size.setWidth(m_widths[i]);
            sizes << size;
            used += size.width();
        }
        const qreal free = std::max<qreal>(0, rect.width() - used);
        qreal x = rect.left();
        // Three children using 70 of 100 leave 30, so `SpaceBetween` puts 15 between neighbours. A
        // single child has no neighbour and stays at the left, which also avoids dividing by zero.
        qreal between = 0;
        if (m_main == Main::Center)
            x += free / 2;
        else if (m_main == Main::SpaceBetween && m_children.size() > 1)
            between = free / (m_children.size() - 1);
        for (int i = 0; i < m_children.size(); ++i) {
            // Each child keeps its own height and is centred in the row unless the row is top
            // aligned; it is not stretched to the row's height.
            const qreal y = m_topAligned ? rect.top() : rect.top() + (rect.height() - sizes[i].height()) / 2;
            m_children[i]->arrange(QRectF(QPointF(x, y), sizes[i]));
            x += sizes[i].width() + between;
        }
    }

    void paint(Canvas &canvas) const override {
        for (const NodePtr &child : m_children)
            child->paint(canvas);
    }
    void collectTexts(QStringList &out) const override {
        for (const NodePtr &child : m_children)
            child->collectTexts(out);
    }

private:
    bool hasExpanded() const {
        for (const NodePtr &child : m_children)
            if (auto *cell = dynamic_cast<CellNode *>(child.get()); cell && cell->expands())
                return true;
        return false;
    }

    // Fixed cells their width, intrinsic children what they ask, expanded cells share the rest.
    QList<qreal> widthsFor(qreal maxWidth) const {
        // For a width of 200 with a fixed cell of 50, a text 30 wide and two expanded cells, the
        // first pass uses 80 and the second gives each expanded cell 60.
        QList<qreal> widths(m_children.size(), 0);
        qreal used = 0;
        int expandedCount = 0;
        for (int i = 0; i < m_children.size(); ++i) {
            auto *cell = dynamic_cast<CellNode *>(m_children[i].get());
            if (cell && cell->expands()) {
                ++expandedCount;
                continue;
            }
            // Children claim width in order: a fixed cell takes its full width even when too
            // little is left, while any other child is offered only the remainder, down to zero.
            const qreal w =
                cell ? cell->fixedWidth() : m_children[i]->measure(std::max<qreal>(0, maxWidth - used)).width();
            widths[i] = w;
            used += w;
        }
        const qreal rest = std::max<qreal>(0, maxWidth - used);
        for (int i = 0; i < m_children.size(); ++i) {
            auto *cell = dynamic_cast<CellNode *>(m_children[i].get());
            // The same test counted the cells above, so `expandedCount` is at least 1 here.
            if (cell && cell->expands())
                widths[i] = rest / expandedCount;
        }
        return widths;
    }

    QList<NodePtr> m_children;
    Main m_main;
    bool m_topAligned;
    QList<qreal> m_widths;
};

// ---- Custom drawing ----

class CustomNode final : public Node {
public:
    CustomNode(QSizeF size, std::function<void(QPainter &, const QRectF &)> paint)
        : m_size(size)
        , m_paint(std::move(paint)) {}
    QSizeF measure(qreal maxWidth) override {
        m_measured = QSizeF(std::min(m_size.width(), maxWidth), m_size.height());
        return m_measured;
    }
    // The callback gets the rectangle in device units, not points, and must not be empty, as
    // calling an empty std::function throws. Saving and restoring keeps its painter changes away
    // from the nodes painted next.
    void paint(Canvas &canvas) const override {
        canvas.painter().save();
        m_paint(canvas.painter(), canvas.map(m_rect));
        canvas.painter().restore();
    }

private:
    QSizeF m_size;
    std::function<void(QPainter &, const QRectF &)> m_paint;
};

} // namespace

// The first installed candidate in this order wins and is kept for the life of the process, so a
// font added later is not noticed. QFontDatabase needs the application object to exist before the
// first call.
QString fontFamily() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString &candidate :
             {QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("Nimbus Sans L"),
              QStringLiteral("Arimo"), QStringLiteral("Helvetica")}) {
            if (installed.contains(candidate))
                return candidate;
        }
        return QString();
    }();
    return family;
}

// The painter is referred to, not copied, so it must outlive the canvas. Its dpi is read once
// here, so the painter should already be active on its device.
Canvas::Canvas(QPainter &painter, qreal unitsPerPoint)
    : m_painter(painter)
    , m_scale(unitsPerPoint)
    , m_deviceDpi(painter.device() ? painter.device()->logicalDpiY() : 72) {}

// Only scales: the page's margins are already in the painter's translation, so the layout starts
// at 0, 0.
QRectF Canvas::map(const QRectF &rect) const {
    return QRectF(rect.x() * m_scale, rect.y() * m_scale, rect.width() * m_scale, rect.height() * m_scale);
}

QPointF Canvas::map(const QPointF &point) const {
    return point * m_scale;
}

// On the PDF writer, at 720 dpi and scale 10, size 12 gives 12 × 10 × 72 / 720 = 12 points. If the
// page is shrunk by half the scale is 5 and the font 6 points, so text shrinks along with the
// boxes.
QFont Canvas::font(const TextStyle &style) const {
    QFont f = baseFont(style);
    // `size` points of layout are size × scale device units; a font's point size is resolved at the device's dpi.
    f.setPointSizeF(style.size * m_scale * 72.0 / m_deviceDpi);
    return f;
}

NodePtr text(const QString &text, const TextStyle &style, Qt::Alignment align, int maxLines) {
    return std::make_shared<TextNode>(text, style, align, maxLines);
}

NodePtr image(const QImage &image, QSizeF box, Fit fit, qreal radius, bool lossless) {
    return std::make_shared<ImageNode>(image, box, fit, radius, lossless);
}

NodePtr gap(qreal length) {
    return std::make_shared<GapNode>(length);
}

// Has no length of its own. The share is read only by a column, and only for its direct children;
// a row ignores it.
NodePtr flexSpace(qreal share) {
    auto node = std::make_shared<GapNode>(0);
    node->flex = share;
    return node;
}

NodePtr rule(qreal thickness, const QColor &color) {
    return std::make_shared<RuleNode>(thickness, color);
}

NodePtr box(NodePtr child, const BoxStyle &style) {
    return std::make_shared<BoxNode>(std::move(child), style);
}

NodePtr column(QList<NodePtr> children, Cross cross) {
    return std::make_shared<ColumnNode>(std::move(children), cross);
}

NodePtr row(QList<NodePtr> children, Main main, bool topAligned) {
    return std::make_shared<RowNode>(std::move(children), main, topAligned);
}

NodePtr fixedWidth(qreal width, NodePtr child) {
    return std::make_shared<CellNode>(std::move(child), width, false);
}

// The width of 0 is not used, because an expanding cell takes its width from the row.
NodePtr expanded(NodePtr child) {
    return std::make_shared<CellNode>(std::move(child), 0, true);
}

NodePtr custom(QSizeF size, std::function<void(QPainter &, const QRectF &)> paint) {
    return std::make_shared<CustomNode>(size, std::move(paint));
}

// Changes the node it is given and returns the same one, so a node used in two places keeps the
// last setting. It also replaces the `Stretch` that rules, full-width boxes and some rows set for
// themselves.
NodePtr placed(NodePtr node, Cross cross) {
    node->cross = cross;
    return node;
}

// Lays the content out afresh on each call, so the same page can be painted at different scales.
// Although the method is const, it changes the layout kept in the shared nodes.
void Page::paint(QPainter &painter, qreal unitsPerPoint) const {
    if (!content)
        return;
    const QRectF area = QRectF(QPointF(0, 0), size).marginsRemoved(margins);
    const QSizeF wanted = content->measure(area.width());
    qreal shrink = 1.0;
    // Content 1000 high in an area of 500×700 gives 0.7. It is then laid out about 714 wide, and
    // once scaled by 0.7 it fills the 500 again.
    if (shrinkToFit && wanted.height() > area.height() && wanted.height() > 0)
        shrink = area.height() / wanted.height();
    const qreal width = area.width() / shrink;
    // With `fillHeight` the content gets the whole height, which is what leaves free space for
    // flex children. Otherwise it gets just its own height at the new width.
    const qreal height = fillHeight ? area.height() / shrink : content->measure(width).height();
    content->arrange(QRectF(QPointF(0, 0), QSizeF(width, height)));

    painter.save();
    painter.translate(area.left() * unitsPerPoint, area.top() * unitsPerPoint);
    // Set after the translation, so it is relative to the margin corner; whatever overflows the
    // area is cut off.
    painter.setClipRect(QRectF(QPointF(0, 0), area.size() * unitsPerPoint));
    // The shrink enters through the canvas alone: the margins and the clip above stay at full
    // scale.
    Canvas canvas(painter, unitsPerPoint * shrink);
    content->paint(canvas);
    painter.restore();
}

// Needs no layout; the texts come in tree order, unwrapped and uncut.
QStringList Page::texts() const {
    QStringList out;
    if (content)
        content->collectTexts(out);
    return out;
}

QImage Page::toImage(qreal dpi) const {
    const qreal scale = dpi / 72.0;
    // Rounded up so that a fractional page keeps its last row and column; 595×842 points at 144
    // dpi gives 1190×1684 pixels.
    QImage image(qCeil(size.width() * scale), qCeil(size.height() * scale), QImage::Format_RGB32);
    // `Canvas::font` divides by the device's dpi, so the image must carry the dpi the scale was
    // made from, or the text would not match its measured boxes.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, scale);
    painter.end();
    return image;
}

QByteArray toPdf(const QList<Page> &pages, const QString &title) {
    QByteArray bytes;
    if (pages.isEmpty())
        return bytes;
    {
        // The inner block finishes the writer and closes the buffer before `bytes` is read and
        // patched below.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 720 dpi one point is exactly the 10 units passed to `Page::paint` as its scale.
        writer.setResolution(72 * kPdfUnitsPerPoint);
        writer.setCreator(QStringLiteral("Quenzar Pro"));
        writer.setTitle(title);
        // `ExactMatch` stops Qt from swapping the size for a nearby standard one. The margins are
        // zero because `Page::paint` applies the page's own.
        const auto layoutFor = [](const Page &page) {
            return QPageLayout(QPageSize(page.size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                               QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        };
        // Beginning the painter opens the first page, so its layout has to be set before that.
        writer.setPageLayout(layoutFor(pages.first()));
        QPainter painter(&writer);
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                // A new layout applies from the next page on, so it must be set before `newPage`.
                writer.setPageLayout(layoutFor(pages[i]));
                writer.newPage();
            }
            pages[i].paint(painter, kPdfUnitsPerPoint);
        }
        painter.end();
    }
    // Every page here has the first page's size when it is not a whole number of points.
    const QSizeF first = pages.first().size;
    // A first page of 595.28×841.89, for instance, has its box written back with those two
    // decimals.
    if (first.width() != std::floor(first.width()) || first.height() != std::floor(first.height()))
        bytes = withPageSize(bytes, first);
    return bytes;
}

// Writes `size` into each page box of the form described below, then repairs the byte offsets that
// a PDF keeps in its cross-reference table and after "startxref", since readers use them to find
// objects. Without a matching box or a table the input is returned unchanged.
QByteArray withPageSize(const QByteArray &pdf, QSizeF size) {
    const QByteArray replacement = "/MediaBox [0 0 " + QByteArray::number(size.width(), 'f', 2) + ' ' +
                                   QByteArray::number(size.height(), 'f', 2) + ']';
    // Object offsets in the cross-reference table move by what the replacements add before them.
    QList<QPair<qsizetype, qsizetype>> shifts; // position in the original, length added
    QByteArray out;
    out.reserve(pdf.size() + 64);
    // "/MediaBox [0 0 W H]" with W and H of digits and dots, found in the bytes: no text copy of the whole file.
    static const QByteArray kOpen("/MediaBox [0 0 ");
    // Returns the first position past the digits and dots, which is `at` itself when there is no
    // number; the callers use that to detect a missing one.
    const auto numberEnd = [&pdf](qsizetype at) {
        while (at < pdf.size() && ((pdf[at] >= '0' && pdf[at] <= '9') || pdf[at] == '.'))
            ++at;
        return at;
    };
    qsizetype from = 0;
    for (qsizetype search = 0;;) {
        const qsizetype start = pdf.indexOf(kOpen, search);
        if (start < 0)
            break;
        const qsizetype widthEnd = numberEnd(start + kOpen.size());
        const bool width = widthEnd > start + kOpen.size() && widthEnd < pdf.size() && pdf[widthEnd] == ' ';
        const qsizetype heightEnd = width ? numberEnd(widthEnd + 1) : widthEnd;
        // A box in another form is left as it is: only `search` moves on, while `from` stays, so
        // its bytes are copied with the next piece.
        if (!width || heightEnd == widthEnd + 1 || heightEnd >= pdf.size() || pdf[heightEnd] != ']') {
            search = start + 1;
            continue;
        }
        out.append(pdf.constData() + from, start - from);
        out += replacement;
        // Positions refer to the original bytes. Turning "/MediaBox [0 0 595 842]" (23 bytes) into
        // "/MediaBox [0 0 595.28 841.89]" (29) records a shift of 6.
        shifts.append({start, replacement.size() - (heightEnd + 1 - start)});
        from = heightEnd + 1;
        search = from;
    }
    if (shifts.isEmpty())
        return pdf;
    out += pdf.mid(from);

    // Takes an offset in the original and returns it in `out`. With shifts of 6 at 400 and at 900,
    // 700 becomes 706 and 1000 becomes 1012.
    const auto moved = [&shifts](qsizetype offset) {
        qsizetype delta = 0;
        for (const auto &[position, added] : shifts)
            if (position < offset)
                delta += added;
        return offset + delta;
    };
    // The table: "xref\n0 N\n" then N lines of "oooooooooo ggggg n \n" (20 bytes each).
    const qsizetype xrefAt = out.lastIndexOf("\nxref\n");
    if (xrefAt < 0)
        return pdf;
    // Skips the first subsection header. If no newline follows, the -1 becomes 0 and the loop does
    // not start.
    qsizetype line = out.indexOf('\n', xrefAt + 6) + 1;
    while (line > 0 && line + 20 <= out.size() && out.mid(line, 7) != "trailer") {
        const QByteArray entry = out.mid(line, 20);
        // Ten digits, a space, five digits and a space put the entry's type at byte 17. Free
        // entries, marked `f`, hold no file position and are stepped over.
        if (entry.size() == 20 && entry.at(17) == 'n') {
            const qsizetype offset = entry.left(10).toLongLong();
            // Padding back to ten digits keeps the entry at 20 bytes, which the stepping here and
            // PDF readers both rely on.
            out.replace(line, 10, QByteArray::number(moved(offset)).rightJustified(10, '0'));
        } else if (!(entry.size() == 20 && entry.at(17) == 'f')) {
            // A subsection header "first count".
            line = out.indexOf('\n', line) + 1;
            continue;
        }
        line += 20;
    }
    const qsizetype startAt = out.lastIndexOf("startxref\n");
    if (startAt >= 0) {
        const qsizetype numberAt = startAt + 10;
        const qsizetype end = out.indexOf('\n', numberAt);
        // The table's position is taken from `pdf`, because `moved` expects original offsets; the
        // 1 added skips the newline before "xref". The number may change length, as it comes after
        // everything the table points to.
        out.replace(numberAt, end - numberAt, QByteArray::number(moved(pdf.lastIndexOf("\nxref\n") + 1)));
    }
    return out;
}

} // namespace Doc
