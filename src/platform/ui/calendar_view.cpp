/*
 * Draws a calendar page of one week, two weeks or a whole month and reports taps and page turns as
 * signals. The focused day and the format decide the page: the first visible day and the number of
 * weeks follow from them, and the cell rectangles, painting, hit testing and size hint follow from
 * those. Changes to the page or the range therefore refresh the header, which recomputes the title
 * and the arrows, and ask for a repaint. Setters called from outside emit nothing; signals come
 * from the user's presses and from the page-turning methods.
 */
#include "platform/ui/calendar_view.h"

#include "platform/clock.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace {

constexpr int kHeaderHeight = 44;
constexpr int kWeekdayHeight = 24;
constexpr int kRowHeight = 44;
const QColor kBlue(0x19, 0x76, 0xD2);

// Sunday of the week that holds `day`.
QDate weekStart(QDate day) {
    // Qt numbers Monday 1 to Sunday 7, so the remainder is the number of days since Sunday: 0 for
    // a Sunday, 3 for a Wednesday.
    return day.addDays(-(day.dayOfWeek() % 7));
}

} // namespace

CalendarView::CalendarView(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("calendarView"));
    const QDate today = appClock().now().date();
    // Until setRange is called, days up to a year either side of today can be chosen.
    m_firstDay = today.addYears(-1);
    m_lastDay = today.addYears(1);
    m_focusedDay = today;
    setMouseTracking(true);

    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(4, 0, 4, 0);
    m_prev = new QToolButton(m_header);
    m_prev->setObjectName(QStringLiteral("calendarPrevious"));
    m_prev->setAutoRaise(true);
    m_prev->setIcon(Icons::icon(QStringLiteral("arrow_back"), QColor(0x42, 0x42, 0x42), 20));
    m_next = new QToolButton(m_header);
    m_next->setObjectName(QStringLiteral("calendarNext"));
    m_next->setAutoRaise(true);
    m_next->setIcon(Icons::icon(QStringLiteral("arrow_forward"), QColor(0x42, 0x42, 0x42), 20));
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("calendarTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont tf = m_title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.15);
    m_title->setFont(tf);
    m_formatButton = new QPushButton(m_header);
    m_formatButton->setObjectName(QStringLiteral("calendarFormatButton"));
    m_formatButton->setCursor(Qt::PointingHandCursor);
    m_formatButton->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #9E9E9E; border-radius: 12px; padding: 2px 10px; background: white; }"));
    header->addWidget(m_prev);
    header->addWidget(m_title, 1);
    header->addWidget(m_formatButton);
    header->addWidget(m_next);

    connect(m_prev, &QToolButton::clicked, this, &CalendarView::previousPage);
    connect(m_next, &QToolButton::clicked, this, &CalendarView::nextPage);
    connect(m_formatButton, &QPushButton::clicked, this, [this] {
        // A format missing from the list has index -1, so the next one is the first of the list.
        // The change is applied before the signal, so listeners already find the new layout.
        const qsizetype at = m_formats.indexOf(m_format);
        const CalendarFormat next = m_formats.value((at + 1) % m_formats.size(), CalendarFormat::Month);
        setFormat(next);
        Q_EMIT formatChanged(next);
    });
    // Must come after all the header's widgets exist, since it writes to each of them.
    refreshHeader();
}

// Both ends belong to the range. The focused day isn't moved, even when it falls outside the new
// range.
void CalendarView::setRange(QDate firstDay, QDate lastDay) {
    m_firstDay = firstDay;
    m_lastDay = lastDay;
    refreshHeader();
    update();
}

void CalendarView::setFocusedDay(QDate day) {
    if (!day.isValid())
        return;
    m_focusedDay = day;
    refreshHeader();
    // Another month may need another number of rows, and with it another height.
    updateGeometry();
    update();
}

void CalendarView::setFormat(CalendarFormat format) {
    if (m_format == format)
        return;
    m_format = format;
    refreshHeader();
    updateGeometry();
    update();
}

void CalendarView::setAvailableFormats(const QList<CalendarFormat> &formats) {
    // An empty list becomes the month alone, so there is a format to show. The current format is
    // kept even if the new list lacks it.
    m_formats = formats.isEmpty() ? QList<CalendarFormat>{CalendarFormat::Month} : formats;
    refreshHeader();
}

QString CalendarView::formatLabel(CalendarFormat format) {
    switch (format) {
    case CalendarFormat::Month:
        return QStringLiteral("Mes");
    case CalendarFormat::TwoWeeks:
        return QStringLiteral("2 semanas");
    case CalendarFormat::Week:
        return QStringLiteral("Semana");
    }
    return {};
}

// The predicate is asked again at every repaint and its answers aren't stored, so a change in what
// it answers shows only after an update of the view.
void CalendarView::setSelectedDayPredicate(std::function<bool(QDate)> predicate) {
    m_isSelected = std::move(predicate);
    update();
}

// The painter returns true when it has drawn the cell; on false the default cell is drawn, over
// anything it left there.
void CalendarView::setCellPainter(CellPainter painter) {
    m_painter = std::move(painter);
    update();
}

// The page begins on a Sunday, often in the month before: for May 2024, whose first day is a
// Wednesday, on 28 April.
QDate CalendarView::firstVisibleDay() const {
    if (m_format == CalendarFormat::Month)
        return weekStart(QDate(m_focusedDay.year(), m_focusedDay.month(), 1));
    return weekStart(m_focusedDay);
}

QDate CalendarView::lastVisibleDay() const {
    return firstVisibleDay().addDays(qint64(weeksShown()) * 7 - 1);
}

int CalendarView::weeksShown() const {
    switch (m_format) {
    case CalendarFormat::Week:
        return 1;
    case CalendarFormat::TwoWeeks:
        return 2;
    case CalendarFormat::Month: {
        const QDate first(m_focusedDay.year(), m_focusedDay.month(), 1);
        const QDate last(first.year(), first.month(), first.daysInMonth());
        // Counts the rows from the first Sunday to the row of the month's last day. May 2024: 28
        // April to 31 May is 33 days, 33 / 7 + 1 = 5 rows. A February of 28 days that starts on a
        // Sunday takes 4.
        return int((weekStart(first).daysTo(last) / 7) + 1);
    }
    }
    return 1;
}

QString CalendarView::title() const {
    // Spanish writes month names in lower case; a title starts with a capital.
    QString month = Theme::calendarLocale().standaloneMonthName(m_focusedDay.month(), QLocale::LongFormat);
    if (!month.isEmpty())
        month[0] = month.at(0).toUpper();
    return month + u' ' + QString::number(m_focusedDay.year());
}

QStringList CalendarView::weekdayNames() {
    const QLocale locale = Theme::calendarLocale();
    QStringList names;
    // Sunday, Qt's day 7, comes first to match the columns that weekStart gives.
    for (int weekday : {7, 1, 2, 3, 4, 5, 6})
        names << locale.dayName(weekday, QLocale::ShortFormat);
    return names;
}

QRect CalendarView::gridRect() const {
    return QRect(0, kHeaderHeight + kWeekdayHeight, width(), kRowHeight * weeksShown());
}

// An empty rectangle means the day has no cell: it is off the page or is a hidden day of a
// neighbouring month. Painting and hit testing both rely on this.
QRect CalendarView::cellRect(QDate day) const {
    const QDate first = firstVisibleDay();
    const qint64 index = first.daysTo(day);
    if (index < 0 || index >= qint64(weeksShown()) * 7)
        return {};
    if (!showsOutsideDays() && day.month() != m_focusedDay.month())
        return {};
    const QRect grid = gridRect();
    const int column = int(index % 7);
    const int row = int(index / 7);
    // Each edge is computed from the full width, so neighbouring cells meet without gaps and the
    // rounding is spread out: a width of 360 puts edges at 0, 51, 102 and 154.
    const int left = grid.left() + grid.width() * column / 7;
    const int right = grid.left() + grid.width() * (column + 1) / 7;
    return QRect(left, grid.top() + row * kRowHeight, right - left, kRowHeight);
}

std::optional<QDate> CalendarView::dayAt(const QPoint &point) const {
    const QRect grid = gridRect();
    if (!grid.contains(point) || grid.width() <= 0)
        return std::nullopt;
    const int column = qBound(0, (point.x() - grid.left()) * 7 / grid.width(), 6);
    const int row = (point.y() - grid.top()) / kRowHeight;
    const QDate day = firstVisibleDay().addDays(qint64(row) * 7 + column);
    // The place of a hidden outside day lies within the grid but must not answer to a tap.
    if (cellRect(day).isEmpty())
        return std::nullopt;
    return day;
}

void CalendarView::setOutsideDaysInMonth(bool shown) {
    m_outsideDaysInMonth = shown;
    update();
}

bool CalendarView::isEnabledDay(QDate day) const {
    return day >= m_firstDay && day <= m_lastDay;
}

// The height depends on the weeks shown, so a change of their number needs updateGeometry for the
// parent's layout to follow.
QSize CalendarView::sizeHint() const {
    return QSize(360, kHeaderHeight + kWeekdayHeight + kRowHeight * weeksShown() + 4);
}

QSize CalendarView::minimumSizeHint() const {
    return QSize(260, sizeHint().height());
}

void CalendarView::previousPage() {
    movePage(-1);
}

void CalendarView::nextPage() {
    movePage(1);
}

// Doesn't check the range itself: the arrows are disabled at its ends, but a direct call to
// previousPage or nextPage can go beyond them.
void CalendarView::movePage(int direction) {
    switch (m_format) {
    case CalendarFormat::Month: {
        const QDate first(m_focusedDay.year(), m_focusedDay.month(), 1);
        // Counted from day 1, which every month has; from 31 January, addMonths would land on the
        // last day of February.
        m_focusedDay = first.addMonths(direction);
        break;
    }
    case CalendarFormat::TwoWeeks:
        // Lands on a Sunday: from Wednesday 15 May 2024, a step forward goes from 12 May to 26
        // May.
        m_focusedDay = weekStart(m_focusedDay).addDays(14 * direction);
        break;
    case CalendarFormat::Week:
        m_focusedDay = weekStart(m_focusedDay).addDays(7 * direction);
        break;
    }
    refreshHeader();
    updateGeometry();
    update();
    Q_EMIT pageChanged(m_focusedDay);
}

void CalendarView::refreshHeader() {
    m_title->setText(title());
    // An arrow works only while the range has days beyond that edge of the page.
    m_prev->setEnabled(firstVisibleDay() > m_firstDay);
    m_next->setEnabled(lastVisibleDay() < m_lastDay);
    m_formatButton->setVisible(m_formats.size() > 1);
    // A format not in the list gives -1, and the label then names the first one. The qMax below
    // keeps an empty list from dividing by zero.
    const qsizetype at = m_formats.indexOf(m_format);
    // The button names the layout a press switches to, as month calendars usually do.
    m_formatButton->setText(formatLabel(m_formats.value((at + 1) % qMax<qsizetype>(1, m_formats.size()), m_format)));
}

void CalendarView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The header is in no layout of this widget, so its place is set by hand at each resize.
    m_header->setGeometry(0, 0, width(), kHeaderHeight);
}

void CalendarView::paintDefaultCell(QPainter &painter, const QRect &rect, const CalendarCell &cell, const QFont &font) {
    const int d = qMin(rect.width(), rect.height()) - 8;
    // QRect's centre rounds down, hence the + 1. In a cell 44 high the centre is 21 and d is 36:
    // the circle starts at 21 - 18 + 1 = 4, leaving 4 pixels above and below.
    const QRect circle(rect.center().x() - d / 2 + 1, rect.center().y() - d / 2 + 1, d, d);
    QFont f = font;
    QColor text(0x21, 0x21, 0x21);
    painter.setPen(Qt::NoPen);
    // The order is the precedence: a day out of range is only greyed, even if it is today, and a
    // selected today gets the full colour.
    if (!cell.enabled) {
        text = QColor(0xBF, 0xBF, 0xBF);
    } else if (cell.selected) {
        painter.setBrush(kBlue);
        painter.drawEllipse(circle);
        text = Qt::white;
        f.setBold(true);
    } else if (cell.today) {
        QColor c = kBlue;
        c.setAlphaF(0.5);
        painter.setBrush(c);
        painter.drawEllipse(circle);
        text = Qt::white;
    }
    painter.setFont(f);
    painter.setPen(text);
    painter.drawText(rect, Qt::AlignCenter, QString::number(cell.date.day()));
}

void CalendarView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Weekday names, Sunday first.
    const QStringList names = weekdayNames();
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    painter.setFont(small);
    painter.setPen(QColor(0x61, 0x61, 0x61));
    for (int column = 0; column < 7; ++column) {
        const int left = width() * column / 7;
        const int right = width() * (column + 1) / 7;
        painter.drawText(QRect(left, kHeaderHeight, right - left, kWeekdayHeight), Qt::AlignCenter, names.at(column));
    }
    // Read at each repaint, so the mark moves to the new day with the first repaint after
    // midnight.
    const QDate today = appClock().now().date();
    const QDate first = firstVisibleDay();
    for (int i = 0; i < weeksShown() * 7; ++i) {
        const QDate day = first.addDays(i);
        const QRect rect = cellRect(day);
        if (rect.isEmpty())
            continue;
        CalendarCell cell;
        cell.date = day;
        cell.enabled = isEnabledDay(day);
        cell.today = day == today;
        // The predicate is asked only about days in range, and only if one is set, since calling
        // an empty std::function throws.
        cell.selected = cell.enabled && m_isSelected && m_isSelected(day);
        // Saved and restored around the painter, so its pen, brush or clipping can't leak into the
        // default cell or the next ones.
        painter.save();
        const bool drawn = m_painter && m_painter(painter, rect, cell);
        painter.restore();
        if (!drawn) {
            painter.save();
            paintDefaultCell(painter, rect, cell, font());
            painter.restore();
        }
    }
}

void CalendarView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<QDate> day = dayAt(event->position().toPoint());
    if (!day || !isEnabledDay(*day))
        return;
    // In the month layout the tapped day becomes the focused one; the shorter layouts keep their page, which a
    // focused day in its second week would otherwise move.
    if (m_format == CalendarFormat::Month)
        m_focusedDay = *day;
    refreshHeader();
    update();
    // Sent last, once the focused day is settled. The tapped day goes out as midnight UTC,
    // whatever the local zone; in the shorter layouts the focused day beside it may be another
    // day.
    Q_EMIT daySelected(QDateTime(*day, QTime(0, 0), Qt::UTC), m_focusedDay);
}
