#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <limits>

// Whether the program's layouts settle: after a resize, a show or a change of content, layout requests, resizes,
// scroll-bar range changes and scroll bars shown or hidden stop within a bounded number of event-loop turns. A
// layout that redoes itself for ever (a list whose scroll bar turns on for the room under its last row, then off
// for its narrower rows, and so on) is named with the widgets that kept at it. Turns are counted, never time: a
// page that never settles fails its row, and never hangs the test.
namespace Relayout {

// While it lives, keeps a layout that redoes itself within one pass of the event loop from holding the loop for
// ever. Such a cycle goes through queued calls that the same pass delivers (a scroll area showing or hiding its bar
// lays out its viewport, whose resize lays out the list again, which changes the bar's range, which queues the next
// call), so the loop never comes back to the test, nor to a user's click. A pass that delivers more layout work
// than any page needs (kRunaway events) is a runaway: the guard notes it with its busiest widgets, and keeps further
// layout work from the busiest box and what it holds until the runaway is taken (takeRunaways), so the loop comes
// back and the walk goes on to its next step, where the box may run away again. Another box that runs away in the
// same pass is kept back too. Of the guards alive, the newest counts (a walk's inside the waits' own, see
// settle.h); the others only keep back the boxes they hold.
class Guard : public QObject {
public:
    static constexpr int kRunaway = 10000;

    // A pass runs away once it delivers `events` layout events, or `perObject` to one widget.
    explicit Guard(int events = kRunaway, int perObject = std::numeric_limits<int>::max());
    ~Guard() override;

    // The newest guard alive, or none.
    static Guard *active();

    // What ran away since the last call, one line each; the boxes kept back are given their layout work again.
    QStringList takeRunaways();
    // How many passes ran away while it lived.
    int runaways() const { return m_runaways; }
    // Every runaway's line in order, those already taken included: runaway number n (from 0) is history().at(n).
    const QStringList &history() const { return m_history; }
    // Called with each runaway's line as it is found (within the pass that ran away).
    void onRunaway(std::function<void(const QString &)> call) { m_onRunaway = std::move(call); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void newPass();
    bool keptBack(const QObject *watched);

    const int m_limit;
    const int m_perObject;
    int m_events = 0; // layout work in this pass
    QHash<const QObject *, int> m_byObject;
    QHash<const QObject *, QPointer<QObject>> m_alive; // the same objects, while they live
    QList<QPointer<QObject>> m_blocked; // the boxes whose layout work is kept back until the runaways are taken
    QStringList m_found;
    QStringList m_history;
    int m_runaways = 0;
    std::function<void(const QString &)> m_onRunaway;
};

struct Settling {
    bool settled = false;
    bool ranAway = false; // a turn ran away (see Guard): `busiest` says what the guard found
    int turns = 0;        // the turns it ran
    // When it did not settle: the widgets that received most of that work over the second half of the turns,
    // busiest first ("ListClearOfButton "listaEmpresas" in SuperAdminDashboardScreen: 120 range changes, …"), or
    // what ran away within one turn.
    QStringList busiest;
};

// Runs the event loop until `quiet` turns in a row deliver none of that work, at most `bound` turns. A turn that
// runs away (see Guard) ends the watch at once.
Settling settle(int quiet = 12, int bound = 800);

// The same, as the walks note it: empty once settled, else one line naming the busiest widgets.
QStringList problems(int quiet = 12, int bound = 800);

} // namespace Relayout
