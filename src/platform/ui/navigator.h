#pragma once

#include "platform/completion.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVector>

#include <functional>
#include <qcoro/qcorotask.h>

class QStackedWidget;
class QWidget;

// How a page switch looks. The stack changes at once either way; only the picture differs.
enum class Transition {
    None, // switch in one frame (the shell's section switches)
    Fade, // the old page fades out over the new one
};

// The page stack of a window. Pages are widgets; the navigator owns them and deletes them when they leave. A page
// never makes its window grow: where the window is smaller than the page's minimum, the page scrolls.
class Navigator : public QObject {
    Q_OBJECT
public:
    explicit Navigator(QStackedWidget *stack, QObject *parent = nullptr);
    ~Navigator() override;

    // The navigator of the window `widget` sits in (looking through dialogs to the window below them).
    static Navigator *of(const QWidget *widget);

    // Shows `page` on top and completes, with the value given to pop(), when it leaves. A page removed by
    // pushReplacement/pushAndRemoveAll or by the navigator's end completes with an invalid QVariant.
    QCoro::Task<QVariant> push(QWidget *page, Transition transition = Transition::Fade);
    // Replaces the top page; the replaced page's push completes with `result`.
    void pushReplacement(QWidget *page, Transition transition = Transition::Fade, const QVariant &result = {});
    // Shows `page` with every earlier page removed.
    void pushAndRemoveAll(QWidget *page, Transition transition = Transition::Fade);
    // Removes the top page, completing its push with `result`. Refused (false) when it is the only page.
    bool pop(const QVariant &result = {});
    // Removes `page` if it is the top page (and not the only one). For pages that close themselves.
    bool popPage(QWidget *page, const QVariant &result = {});

    // The system back action (phone back key, Alt+Left, the mouse's back button): pops the top page unless it
    // refuses the back action.
    bool back();
    // Marks `page` as a page the back action cannot leave.
    static void refuseBack(QWidget *page);
    // Lets `widget`, anywhere inside a page, decide whether the back action may leave that page: while the page is
    // on top, back() asks `mayLeave` first and pops only when it answers true (a guard that answers false takes
    // care of leaving, or staying, itself). The guard goes with `widget`.
    static void guardBack(QWidget *widget, std::function<bool()> mayLeave);

    bool canPop() const { return m_entries.size() > 1; }
    // Whether the last change of page removed every earlier page (pushAndRemoveAll: a new trail, a menu's section,
    // the sign-out), as against a push, a pop or a replacement of the top page.
    bool lastChangeStartedANewTrail() const { return m_newTrail; }
    int depth() const { return int(m_entries.size()); }
    QWidget *current() const;
    QWidget *pageAt(int index) const;

Q_SIGNALS:
    void currentChanged(QWidget *page);

private:
    struct Entry {
        QPointer<QWidget> page;
        QPointer<QWidget> frame; // holds the page in the stack; scrolls it where the window is smaller than it
        Completion<QVariant> done;
    };

    void addOnTop(QWidget *page);
    void removeEntry(Entry entry, const QVariant &result);
    void showTop(Transition transition, QWidget *previous);

    QStackedWidget *m_stack;
    QVector<Entry> m_entries;
    bool m_newTrail = false;
};

// A widget holding a page stack and its navigator: the central area of a window.
class NavigatorHost : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorHost(QWidget *parent = nullptr);
    Navigator *navigator() const { return m_navigator; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStackedWidget *m_stack;
    Navigator *m_navigator;
};
