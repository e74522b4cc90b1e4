#include "support/drawn_texts.h"

#include "platform/ui/elided_label.h"
#include "support/ui_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <climits>
#include <cmath>

namespace DrawnTexts {

namespace {

// Keeps the runs of text and the opaque areas painted onto it, with the widget being painted.
class RecordingEngine final : public QPaintEngine {
public:
    explicit RecordingEngine(DrawnTexts::Picture &out)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_out(out) {}

    // The widget painted, and its place in the root.
    QWidget *root = nullptr;
    QPointer<QWidget> current;
    QRectF currentRect;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &) override {}

    void drawTextItem(const QPointF &p, const QTextItem &item) override {
        const QString text = item.text();
        if (text.trimmed().isEmpty())
            return;
        follow();
        const QRectF logical(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        Run run;
        run.widget = current;
        run.text = text;
        run.rect = device(logical);
        run.painted = clipped(run.rect);
        run.shown = run.painted.intersected(currentRect);
        run.order = ++m_order;
        m_out.runs << run;
        QRectF over = run.shown;
        if (const QRegion system = systemClip(); !system.isEmpty())
            over = over.intersected(QRectF(system.boundingRect()));
        m_out.covers << Cover{current, over, run.order, false};
    }

    void drawRects(const QRectF *rects, int count) override {
        for (int i = 0; i < count && opaqueBrush(); ++i)
            cover(rects[i]);
    }
    void drawRects(const QRect *rects, int count) override {
        for (int i = 0; i < count && opaqueBrush(); ++i)
            cover(QRectF(rects[i]));
    }
    void drawPath(const QPainterPath &path) override {
        if (opaqueBrush())
            cover(path.boundingRect());
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        if (mode != PolylineMode && opaqueBrush())
            cover(QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override {
        if (mode != PolylineMode && opaqueBrush())
            cover(QPolygonF(QPolygon(QList<QPoint>(points, points + count))).boundingRect());
    }
    void drawEllipse(const QRectF &r) override {
        if (opaqueBrush())
            cover(r);
    }
    void drawEllipse(const QRect &r) override { drawEllipse(QRectF(r)); }
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPoints(const QPoint *, int) override {}
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { cover(r, true); }
    void drawTiledPixmap(const QRectF &r, const QPixmap &, const QPointF &) override { cover(r, true); }
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {
        cover(r, true);
    }

private:
    QRectF device(const QRectF &logical) const { return state->transform().mapRect(logical); }

    // A widget paints through a painter opened on itself (its background before its paint event, its paint event):
    // that painter's device is the widget.
    void follow() {
        QPainter *painter = state->painter();
        QPaintDevice *device = painter ? painter->device() : nullptr;
        if (!device || device->devType() != QInternal::Widget)
            return;
        auto *w = static_cast<QWidget *>(device);
        if (w == current || !(w == root || root->isAncestorOf(w)))
            return;
        current = w;
        currentRect = QRectF(QRect(w->mapTo(root, QPoint(0, 0)), w->size()));
    }

    // What of `r` (device coordinates) the painter's clip lets through.
    QRectF clipped(const QRectF &r) const {
        QPainter *painter = state->painter();
        if (!painter || !painter->hasClipping())
            return r;
        return r.intersected(painter->deviceTransform().mapRect(painter->clipBoundingRect()));
    }

    bool opaqueBrush() const {
        const QBrush &brush = state->brush();
        if (brush.style() == Qt::NoBrush || state->opacity() < 0.99)
            return false;
        return brush.style() != Qt::SolidPattern || brush.color().alpha() == 255;
    }

    void cover(const QRectF &logical, bool picture = false) {
        follow();
        // Only what is painted covers: inside the widget's part that shows through the boxes that hold it.
        QRectF r = clipped(device(logical)).intersected(currentRect);
        if (const QRegion system = systemClip(); !system.isEmpty())
            r = r.intersected(QRectF(system.boundingRect()));
        if (!r.isEmpty())
            m_out.covers << Cover{current, r, ++m_order, picture};
    }

    DrawnTexts::Picture &m_out;
    int m_order = 0;
};

// A device of the root's size and resolution that paints nothing but keeps what is drawn.
class RecordingDevice final : public QPaintDevice {
public:
    RecordingDevice(const QWidget *root, Picture &out)
        : m_size(root->size())
        , m_dpiX(root->logicalDpiX())
        , m_dpiY(root->logicalDpiY())
        , m_engine(out) {}

    RecordingEngine *recorder() { return &m_engine; }
    QPaintEngine *paintEngine() const override { return const_cast<RecordingEngine *>(&m_engine); }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / (10 * m_dpiX);
        case PdmHeightMM:
            return m_size.height() * 254 / (10 * m_dpiY);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    RecordingEngine m_engine;
};

// Tells the engine which widget of the root is being painted: each widget gets its own paint event before it paints.
class PaintFollower final : public QObject {
public:
    PaintFollower(QWidget *root, RecordingEngine *engine)
        : m_root(root)
        , m_engine(engine) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w == m_root || m_root->isAncestorOf(w)) {
                m_engine->current = w;
                m_engine->currentRect = QRectF(QRect(w->mapTo(m_root, QPoint(0, 0)), w->size()));
            }
        }
        return false;
    }

private:
    QWidget *m_root;
    RecordingEngine *m_engine;
};

QString drawnName(const QWidget *w) {
    if (!w)
        return QStringLiteral("(gone)");
    QString what = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
        what += QStringLiteral(" \"") + w->objectName() + QLatin1Char('"');
    // A list's viewport is named by its list.
    if (auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget()); area && area->viewport() == w)
        return drawnName(area);
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            what += QStringLiteral(" in \"") + p->objectName() + QLatin1Char('"');
            break;
        }
    return what;
}

QString drawnRect(const QRectF &r) {
    const QRect i = r.toAlignedRect();
    return QStringLiteral("%1,%2 %3×%4").arg(i.x()).arg(i.y()).arg(i.width()).arg(i.height());
}

const QAbstractScrollArea *scrollAreaOfViewport(const QWidget *w) {
    auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
    return area && area->viewport() == w ? area : nullptr;
}

bool scrollsSideways(const QAbstractScrollArea *area) {
    return area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && area->horizontalScrollBar()->maximum() > 0;
}

bool scrollsUpDown(const QAbstractScrollArea *area) {
    return area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && area->verticalScrollBar()->maximum() > 0;
}

QRectF rectIn(const QWidget *w, const QWidget *root) {
    return QRectF(QRect(w->mapTo(root, QPoint(0, 0)), w->size()));
}

// What of `r` (root coordinates) shows through `from` and every box that holds it, up to the root; `cut` is set
// when an edge that cannot be scrolled past (of a box that does not scroll that way) cut it.
QRectF throughBoxes(const QWidget *from, QRectF r, const QWidget *root, bool *cut) {
    const auto clip = [&](const QRectF &box, bool sideways, bool upDown) {
        const QRectF in = r.intersected(box);
        if (in.isEmpty()) {
            if (!(sideways || upDown))
                *cut = true;
            r = in;
            return;
        }
        if (!sideways && (in.left() > r.left() + 1 || in.right() < r.right() - 1))
            *cut = true;
        if (!upDown && (in.top() > r.top() + 1 || in.bottom() < r.bottom() - 1))
            *cut = true;
        r = in;
    };
    for (const QWidget *a = from; a && a != root && !r.isEmpty(); a = a->parentWidget()) {
        if (const QAbstractScrollArea *area = scrollAreaOfViewport(a))
            clip(rectIn(a, root), scrollsSideways(area), scrollsUpDown(area));
        else
            clip(rectIn(a, root), false, false);
    }
    if (!r.isEmpty())
        clip(QRectF(root->rect()), false, false);
    return r;
}

// Whether `inner` lies within `outer`, edges included: a rect of no size too, as a place.
bool liesWithin(const QRectF &inner, const QRectF &outer) {
    return inner.left() >= outer.left() && inner.top() >= outer.top() &&
           inner.left() + inner.width() <= outer.right() && inner.top() + inner.height() <= outer.bottom();
}

// Whether `r` (root coordinates, of something `w` holds) lies in a box that scrolls and holds part of it out of
// sight: the user brings it in by scrolling.
bool outOfSightInScrollingBox(const QWidget *w, const QRectF &r, const QWidget *root) {
    for (const QWidget *a = w; a && a != root; a = a->parentWidget())
        if (const QAbstractScrollArea *area = scrollAreaOfViewport(a);
            area && (scrollsSideways(area) || scrollsUpDown(area)) && !liesWithin(r, rectIn(a, root)))
            return true;
    return false;
}

bool outOfSightInScrollingBox(const QWidget *w, const QWidget *root) {
    return outOfSightInScrollingBox(w->parentWidget(), rectIn(w, root), root);
}

// Whether `w` or a box that holds it fades a picture away (a page's change): what it paints is going.
bool fading(const QWidget *w) {
    for (const QWidget *a = w; a; a = a->parentWidget())
        if (qobject_cast<QGraphicsOpacityEffect *>(a->graphicsEffect()))
            return true;
    return false;
}

// The scroll areas holding `w` that scroll, innermost first.
QList<const QAbstractScrollArea *> scrollingBoxesOf(const QWidget *w) {
    QList<const QAbstractScrollArea *> out;
    for (const QWidget *a = w; a; a = a->parentWidget())
        if (const QAbstractScrollArea *area = scrollAreaOfViewport(a);
            area && (scrollsSideways(area) || scrollsUpDown(area)))
            out << area;
    return out;
}

// Widgets whose texts the user types or scrolls through himself, or that Qt draws clipped on purpose (a field's
// text, a drop-down's chosen entry, a column title: held by their own checks).
bool isTypedOrToolkitDrawn(const QWidget *w) {
    for (const QWidget *a = w; a; a = a->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(a) || qobject_cast<const QTextEdit *>(a) ||
            qobject_cast<const QPlainTextEdit *>(a) || qobject_cast<const QAbstractSpinBox *>(a) ||
            qobject_cast<const QComboBox *>(a) || qobject_cast<const QHeaderView *>(a))
            return true;
        if (a->isWindow())
            break;
    }
    return false;
}

// What a label or button says, as the user reads it; empty for a widget that shows no text of its own.
QString textOf(const QWidget *w) {
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        const QString plain = rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
        return (label->buddy() ? Ui::shownText(plain) : plain).simplified();
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
        if (auto *tool = qobject_cast<const QToolButton *>(w)) {
            Qt::ToolButtonStyle style = tool->toolButtonStyle();
            if (style == Qt::ToolButtonFollowStyle)
                style = Qt::ToolButtonStyle(tool->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, tool));
            if (style == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                return {};
        }
        return Ui::shownText(button->text()).simplified();
    }
    return {};
}

// The first letters a text shown cut must keep.
QString firstLetters(const QString &text) {
    return text.left(2);
}

// A line of text as read: its runs joined, and where it lies.
struct ReadLine {
    QString text;
    QRectF rect;
};

// The runs' texts in reading order: top to bottom, then left to right; runs on one line joined.
QList<ReadLine> readLinesAt(QList<const Run *> runs) {
    std::sort(runs.begin(), runs.end(), [](const Run *a, const Run *b) {
        const qreal ay = a->rect.center().y();
        const qreal by = b->rect.center().y();
        if (std::abs(ay - by) > std::min(a->rect.height(), b->rect.height()) / 2)
            return ay < by;
        return a->rect.left() < b->rect.left();
    });
    QList<ReadLine> out;
    const Run *lineStart = nullptr;
    const Run *previous = nullptr;
    for (const Run *run : runs) {
        if (!lineStart ||
            std::abs(run->rect.center().y() - lineStart->rect.center().y()) > lineStart->rect.height() / 2) {
            out << ReadLine{run->text, run->rect};
            lineStart = run;
        } else {
            // Runs of one text (a symbol in another font) touch; texts apart are read with a blank between.
            if (run->rect.left() > previous->rect.right() + 2 && !out.last().text.endsWith(QLatin1Char(' ')) &&
                !run->text.startsWith(QLatin1Char(' ')))
                out.last().text += QLatin1Char(' ');
            out.last().text += run->text;
            out.last().rect = out.last().rect.united(run->rect);
        }
        previous = run;
    }
    for (ReadLine &line : out)
        line.text = line.text.simplified();
    return out;
}

QStringList readLines(const QList<const Run *> &runs) {
    QStringList out;
    for (const ReadLine &line : readLinesAt(runs))
        out << line.text;
    return out;
}

} // namespace

Picture record(QWidget *root) {
    Picture out;
    if (!root || root->size().isEmpty())
        return out;
    QList<QPointer<QGraphicsEffect>> switchedOff;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    // A fading picture keeps its effect: drawn at its opacity, it covers nothing.
    for (QWidget *w : std::as_const(widgets))
        if (QGraphicsEffect *effect = w->graphicsEffect();
            effect && effect->isEnabled() && !qobject_cast<QGraphicsOpacityEffect *>(effect)) {
            effect->setEnabled(false);
            switchedOff << effect;
        }
    RecordingDevice device(root, out);
    device.recorder()->root = root;
    PaintFollower follower(root, device.recorder());
    qApp->installEventFilter(&follower);
    {
        QPainter painter(&device);
        root->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    }
    qApp->removeEventFilter(&follower);
    for (const QPointer<QGraphicsEffect> &effect : std::as_const(switchedOff))
        if (effect)
            effect->setEnabled(true);
    return out;
}

QStringList lines(const Picture &picture, const QWidget *of) {
    // Each widget's lines apart (a picture's letter beside a label's line is not part of it), then all of them in
    // reading order.
    QHash<const QWidget *, QList<const Run *>> byWidget;
    for (const Run &run : picture.runs)
        if (run.widget && (run.widget == of || of->isAncestorOf(run.widget)) && !run.shown.isEmpty())
            byWidget[run.widget.data()] << &run;
    QList<ReadLine> all;
    for (const QList<const Run *> &runs : std::as_const(byWidget))
        all << readLinesAt(runs);
    std::sort(all.begin(), all.end(), [](const ReadLine &a, const ReadLine &b) {
        if (std::abs(a.rect.center().y() - b.rect.center().y()) > std::min(a.rect.height(), b.rect.height()) / 2)
            return a.rect.center().y() < b.rect.center().y();
        return a.rect.left() < b.rect.left();
    });
    QStringList out;
    for (const ReadLine &line : std::as_const(all))
        out << line.text;
    return out;
}

QStringList unseen(QWidget *root) {
    QStringList out;
    const Picture picture = record(root);

    // What of each run shows through the boxes that hold its widget.
    struct Seen {
        const Run *run;
        QRectF rect;
        bool cut;
    };
    QHash<const QWidget *, QList<Seen>> byWidget;
    QList<Seen> seen;
    for (const Run &run : picture.runs) {
        if (!run.widget || isTypedOrToolkitDrawn(run.widget))
            continue;
        bool cut = false;
        // The painter's clip cuts for good; the widget's own edge and its boxes' as they scroll.
        if (run.painted.width() < run.rect.width() - 1 || run.painted.height() < run.rect.height() - 1)
            cut = true;
        const QRectF rect = throughBoxes(run.widget, run.painted, root, &cut);
        seen << Seen{&run, rect, cut};
        byWidget[run.widget.data()] << seen.last();
    }

    QSet<const QWidget *> named;
    const auto note = [&](const QWidget *w, const QString &fault) {
        if (named.contains(w))
            return;
        named.insert(w);
        out << fault;
    };

    // Runs drawn out of sight, or cut without "…". A one-line label's or a push button's cut is held by
    // WindowFit::cutTexts, which knows the text they were given; a wrapped label's line wider than the label (a long
    // address with no break in it) is held here.
    for (const Seen &s : std::as_const(seen)) {
        const QWidget *w = s.run->widget;
        const auto *label = qobject_cast<const QLabel *>(w);
        const bool checkedElsewhere = (label && !label->wordWrap() && !qobject_cast<const ElidedLabel *>(w)) ||
                                      qobject_cast<const QPushButton *>(w);
        if (s.rect.isEmpty()) {
            if (s.cut && !outOfSightInScrollingBox(w, s.run->painted, root))
                note(w, QStringLiteral("text «%1» of %2 is drawn outside what shows it: it lies at %3")
                            .arg(s.run->text.left(60), drawnName(w), drawnRect(s.run->rect)));
            continue;
        }
        if (s.cut && !checkedElsewhere && !s.run->text.trimmed().endsWith(QChar(0x2026)))
            note(w, QStringLiteral("text «%1» of %2 is cut without «…»: %3 of its %4 show")
                        .arg(s.run->text.left(60), drawnName(w), drawnRect(s.rect), drawnRect(s.run->rect)));
    }

    // Labels and buttons that show less than their text's first letters: given no room, painted away, or elided to
    // "…" alone.
    const auto widgets = root->findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        if (!w->isVisible() || w->window() != root->window() || isTypedOrToolkitDrawn(w))
            continue;
        const QString text = textOf(w);
        if (text.isEmpty() || named.contains(w))
            continue;
        if (outOfSightInScrollingBox(w, root))
            continue;
        QList<const Run *> shown;
        for (const Seen &s : byWidget.value(w))
            if (!s.rect.isEmpty())
                shown << s.run;
        const QString kind = qobject_cast<const QLabel *>(w) ? QStringLiteral("label") : QStringLiteral("button");
        if (shown.isEmpty()) {
            note(w, QStringLiteral("%1 %2 «%3» is %4×%5 px at %6 and shows none of its text")
                        .arg(kind, drawnName(w), text.left(60))
                        .arg(w->width())
                        .arg(w->height())
                        .arg(drawnRect(rectIn(w, root))));
            continue;
        }
        // An eliding label cut short is held by WindowFit::cutTexts to its first word.
        if (qobject_cast<const ElidedLabel *>(w))
            continue;
        const QString read = readLines(shown).join(QLatin1Char(' '));
        if (!read.contains(firstLetters(text)))
            note(w, QStringLiteral("%1 %2 «%3» shows only «%4»").arg(kind, drawnName(w), text.left(60), read));
    }

    // The cells of lists and tables: a cell whose text is not empty has room for its first letters and draws them.
    const auto views = root->findChildren<QAbstractItemView *>();
    for (const QAbstractItemView *view : views) {
        if (!view->isVisible() || view->window() != root->window() || qobject_cast<const QHeaderView *>(view) ||
            !view->model() || isTypedOrToolkitDrawn(view))
            continue;
        const QAbstractItemModel *model = view->model();
        const QModelIndex parent = view->rootIndex();
        const QRect viewport = view->viewport()->rect();
        const QFontMetrics metrics(view->font());
        auto *list = qobject_cast<const QListView *>(view);
        auto *table = qobject_cast<const QTableView *>(view);
        auto *tree = qobject_cast<const QTreeView *>(view);
        const int rows = std::min(model->rowCount(parent), 2000);
        const int columns = model->columnCount(parent);
        int faults = 0;
        for (int r = 0; r < rows && faults < 3; ++r) {
            if ((list && list->isRowHidden(r)) || (table && table->isRowHidden(r)) ||
                (tree && tree->isRowHidden(r, parent)))
                continue;
            for (int c = 0; c < columns && faults < 3; ++c) {
                if (list && c != list->modelColumn())
                    continue;
                if ((table && table->isColumnHidden(c)) || (tree && tree->isColumnHidden(c)))
                    continue;
                const QModelIndex index = model->index(r, c, parent);
                const QString text = index.data(Qt::DisplayRole).toString().simplified();
                if (text.isEmpty())
                    continue;
                const QRect cell = view->visualRect(index);
                // Out of sight in a list that scrolls: reached by scrolling. (A cell of no width is -1 px wide.)
                if (cell.top() + std::max(cell.height(), 0) < viewport.top() || cell.top() > viewport.bottom() ||
                    cell.left() + std::max(cell.width(), 0) < viewport.left() || cell.left() > viewport.right())
                    continue;
                const int needed =
                    std::min(metrics.horizontalAdvance(text), metrics.horizontalAdvance(QStringLiteral("Mm…")));
                if (cell.width() < needed || cell.height() < metrics.ascent()) {
                    ++faults;
                    out << QStringLiteral("cell %1,%2 «%3» of %4 is %5×%6 px: its text has no room")
                               .arg(r + 1)
                               .arg(c + 1)
                               .arg(text.left(60), drawnName(view))
                               .arg(std::max(cell.width(), 0))
                               .arg(std::max(cell.height(), 0));
                    continue;
                }
                // What the delegate drew in the cell and shows there, once all of the cell is in sight.
                const QRectF inRoot(QRect(view->viewport()->mapTo(root, cell.topLeft()), cell.size()));
                if (outOfSightInScrollingBox(view->viewport(), inRoot, root))
                    continue;
                QList<const Run *> drawn;
                for (const Seen &s : byWidget.value(view->viewport()))
                    if (!s.rect.isEmpty() && s.rect.intersects(inRoot))
                        drawn << s.run;
                if (drawn.isEmpty()) {
                    ++faults;
                    out << QStringLiteral("cell %1,%2 «%3» of %4 is %5×%6 px and draws none of its text")
                               .arg(r + 1)
                               .arg(c + 1)
                               .arg(text.left(60), drawnName(view))
                               .arg(cell.width())
                               .arg(cell.height());
                    continue;
                }
                // Each line of its text (a card's lines) starts a run that shows: not elided to "…" or to nothing.
                const QStringList textLines = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n'));
                for (const QString &line : textLines) {
                    const QString first = firstLetters(line.simplified());
                    if (first.isEmpty() || std::any_of(drawn.begin(), drawn.end(), [&](const Run *run) {
                            return run->text.simplified().startsWith(first);
                        }))
                        continue;
                    ++faults;
                    out << QStringLiteral("cell %1,%2 of %3 (%4×%5 px) shows not even the first letters of «%6»: it "
                                          "draws «%7»")
                               .arg(r + 1)
                               .arg(c + 1)
                               .arg(drawnName(view))
                               .arg(cell.width())
                               .arg(cell.height())
                               .arg(line.simplified().left(60), readLines(drawn).join(QStringLiteral(" | ")).left(160));
                    break;
                }
            }
        }
    }

    // Texts painted over by another widget. One inside a box that scrolls, painted over by what lies outside it, is
    // brought out by scrolling (WindowFit::underFloatingButtons holds it where the scrolling ends).
    for (const Seen &s : std::as_const(seen)) {
        const QWidget *w = s.run->widget;
        if (s.rect.isEmpty() || named.contains(w))
            continue;
        const qreal area = s.rect.width() * s.rect.height();
        const auto boxes = scrollingBoxesOf(w);
        for (const Cover &c : picture.covers) {
            if (c.order <= s.run->order || !c.widget || c.widget == w || fading(c.widget))
                continue;
            const QRectF over = c.rect.intersected(s.rect);
            if (over.width() * over.height() < area * 0.3)
                continue;
            const bool scrolledOut = std::any_of(boxes.begin(), boxes.end(), [&](const QAbstractScrollArea *box) {
                return !box->isAncestorOf(c.widget);
            });
            if (scrolledOut)
                continue;
            note(w, QStringLiteral("text «%1» of %2 at %3 lies under %4 at %5")
                        .arg(s.run->text.left(60), drawnName(w), drawnRect(s.rect), drawnName(c.widget),
                             drawnRect(c.rect)));
            break;
        }
    }
    return out;
}

} // namespace DrawnTexts
