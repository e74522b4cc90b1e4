#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

// How many weeks the calendar shows at once.
enum class CalendarFormat {
    Month,    // the focused day's month, in whole weeks
    TwoWeeks, // the two weeks starting with the focused day's week
    Week,     // the focused day's week
};

// What a cell stands for, handed to the cell painter.
struct CalendarCell {
    QDate date;
    bool enabled = true;   // inside the selectable range
    bool today = false;    // the clock's local date
    bool selected = false; // the selected-day test says so
};

// A month calendar: a header with the page title and arrows, the weekday names (Sunday first), and one cell per
// day. Days outside [firstDay, lastDay] (compared by calendar date) are drawn disabled and cannot be tapped. In
// the month layout the days of the neighbouring months are empty cells; the two-week and week layouts show
// consecutive days whatever their month. Titles and weekday names are Spanish (Theme::calendarLocale).
//
// A tap on an enabled day emits daySelected with that day as midnight UTC of its calendar date, the way the
// pages expect it, and the view's focused day. Which day looks selected is the owner's business (the selected
// day test); so is the look of a cell beyond the default (the cell painter).
class CalendarView : public QWidget {
    Q_OBJECT
public:
    // Draws one cell; answers false to leave it to the default drawing.
    using CellPainter = std::function<bool(QPainter &, const QRect &, const CalendarCell &)>;

    explicit CalendarView(QWidget *parent = nullptr);

    void setRange(QDate firstDay, QDate lastDay);
    QDate firstDay() const { return m_firstDay; }
    QDate lastDay() const { return m_lastDay; }

    void setFocusedDay(QDate day);
    QDate focusedDay() const { return m_focusedDay; }

    void setFormat(CalendarFormat format);
    CalendarFormat format() const { return m_format; }
    // The layouts the layout button steps through, in order; with fewer than two there is no button.
    void setAvailableFormats(const QList<CalendarFormat> &formats);
    // The label of the layout button for a layout ("Mes", "2 semanas", "Semana").
    static QString formatLabel(CalendarFormat format);

    // The month layout also shows (and lets the user tap) the days of the neighbouring months.
    void setOutsideDaysInMonth(bool shown);

    void setSelectedDayPredicate(std::function<bool(QDate)> predicate);
    void setCellPainter(CellPainter painter);

    // The first and last day the current page shows (neighbouring months' days included in the month layout).
    QDate firstVisibleDay() const;
    QDate lastVisibleDay() const;
    // The page title ("Marzo 2026").
    QString title() const;
    // The weekday names over the columns, Sunday first.
    static QStringList weekdayNames();
    // Where a visible day's cell is, in this widget's coordinates; empty for a day not shown or an empty cell.
    QRect cellRect(QDate day) const;
    // The cell under a point, if it is a day of the page.
    std::optional<QDate> dayAt(const QPoint &point) const;

    bool isEnabledDay(QDate day) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The default drawing of a cell (what an owner's painter may fall back to for parts of the cell).
    static void paintDefaultCell(QPainter &painter, const QRect &rect, const CalendarCell &cell, const QFont &font);

public Q_SLOTS:
    void previousPage();
    void nextPage();

Q_SIGNALS:
    void daySelected(const QDateTime &day, QDate focusedDay);
    void pageChanged(QDate focusedDay);
    void formatChanged(CalendarFormat format);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int weeksShown() const;
    QRect gridRect() const;
    bool showsOutsideDays() const { return m_format != CalendarFormat::Month || m_outsideDaysInMonth; }
    void refreshHeader();
    void movePage(int direction);

    QDate m_firstDay;
    QDate m_lastDay;
    QDate m_focusedDay;
    CalendarFormat m_format = CalendarFormat::Month;
    bool m_outsideDaysInMonth = false;
    QList<CalendarFormat> m_formats{CalendarFormat::Month};
    std::function<bool(QDate)> m_isSelected;
    CellPainter m_painter;

    QToolButton *m_prev;
    QToolButton *m_next;
    QLabel *m_title;
    QPushButton *m_formatButton;
    QWidget *m_header;
};
