#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>

#include <chrono>

class QLabel;
class QTimer;
class ClockTimer;
class Navigator;

enum class SnackKind {
    Plain,   // the toolkit's default dark bar
    Success, // green
    Error,   // red
    Warning, // orange
    Info,    // blue (#1976D2): the courier board's messages, successes and failures alike
};

// The message bar at the bottom of a window. One is shown at a time; a message that comes while another is shown
// waits in line behind it, so each is read for its whole time (the same message as the last in line is not
// repeated: the shown one gets its time again). It lives in the main window, never inside a dialog, so it cannot
// cover a dialog's buttons, and it stands above any field shown at the bottom of the window (a message field),
// following the fields as they come and go while it is up.
//
// A message belongs to the page it was shown for (the page of the window's navigator that holds `anchor`, or the
// page under the dialog it came from) and stands at the bottom of that page's area: the part marked with
// setPageArea (the shell's content beside its menu), else the whole page. It goes with its trail of pages: a new
// trail (a menu's section, the sign-out: every page replaced) ends it; a step along the trail (a pop, a
// replacement, a page opened over it: "Orden creada" on the way back to the orders) hands it to the page shown.
class SnackBar : public QFrame {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    // Shows `text` at the bottom of the window of `anchor` for `duration` (on the process clock), after the
    // symbol `icon` (an Icons name) when one is given; the bar waits hidden while earlier ones are shown.
    static SnackBar *show(QWidget *anchor, const QString &text, SnackKind kind = SnackKind::Plain,
                          std::chrono::milliseconds duration = kDefaultDuration, const QString &icon = {});
    // The same with a background colour of the page's own (white text).
    static SnackBar *show(QWidget *anchor, const QString &text, const QColor &background,
                          std::chrono::milliseconds duration = kDefaultDuration);
    // A plain bar with a small white spinner before `text`, for work that is under way (an upload).
    static SnackBar *showProgress(QWidget *anchor, const QString &text, std::chrono::milliseconds duration);
    // The bar shown in the window of `anchor`, if any.
    static SnackBar *current(const QWidget *anchor);
    // The bars of the window of `anchor` in their order: the shown one first, then those waiting.
    static QList<SnackBar *> inLine(const QWidget *anchor);
    // Marks `area` as the part of its page that the page's messages stand in.
    static void setPageArea(QWidget *area);
    // A page that switches its own sections (the console's menu) starts a new trail there: the messages of its
    // window end, those waiting too, as a menu's section of the shell ends them.
    static void endTrail(const QWidget *anchor);

    // Ends this bar now; the next one in line is shown.
    void dismiss();
    bool isWaiting() const { return m_waiting; }

    QString text() const;
    SnackKind kind() const { return m_kind; }
    QColor background() const { return m_background; }
    const QString &icon() const { return m_icon; }
    // How long the bar stays once it is shown.
    std::chrono::milliseconds duration() const { return m_duration; }
    static QColor colorOf(SnackKind kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SnackBar(QWidget *window, const QString &text, SnackKind kind, const QColor &background, const QString &icon);
    static SnackBar *showBar(QWidget *anchor, const QString &text, SnackKind kind, const QColor &background,
                             std::chrono::milliseconds duration, const QString &icon = {});
    void start();
    void place();
    // The area of this bar's page, in its window's coordinates: where the bar stands.
    QRect pageArea() const;
    void pageChanged(QWidget *top);

    QLabel *m_label;
    SnackKind m_kind;
    QColor m_background;
    QString m_icon;
    bool m_progreso = false;
    ClockTimer *m_timer;
    QTimer *m_follow;
    std::chrono::milliseconds m_duration{kDefaultDuration};
    bool m_waiting = false;
    bool m_done = false;
    QPointer<Navigator> m_navigator;
    QPointer<QWidget> m_page; // the page the message is about; none outside a navigator
};
