#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

// Awaitable dialogs. Each opens without a nested event loop over its parent's window, dimmed while the dialog is
// open, and completes when it closes or when its parent goes away, so an awaiting page never hangs. A dialog is deleted
// once it closed: what it collected reaches the page only as the value of the wait (`ask`), taken while it was whole,
// so no page ever reads a closed dialog.
//
// Keys, the same in every dialog of the program opened here: Return (or Enter) and Space press the focused button;
// elsewhere Return runs the dialog's primary action when it is enabled and otherwise does nothing: it never falls
// to another button ("Cancelar"), and a multi-line field keeps it for its new line. A dialog opens with its focus
// on a field or its primary button, never on a button that discards. Escape cancels where the dialog lets it; a
// tap outside cancels a dismissible one. Qt's own dialogs (print, files) keep Qt's keys.
namespace Dialogs {

// Whether a tap outside the dialog closes it (rejected). Every dialog stands over a dimmed layer that covers the
// window of its parent: "dialogBarrier" for one that a tap there closes, "dialogDim" for one it does not.
enum class TapOutside { Ignored, Closes };

namespace detail {
struct Reader;
QCoro::Task<int> present(QDialog *dialog, TapOutside outside);
void submit(QDialog *dialog);
// Ties the dialog to its `ask`: `take` copies its values out, `step` (may be empty) runs the page's step over
// the values taken last and answers a message to show (none: done).
void attach(QDialog *dialog, std::function<void()> take, std::function<QCoro::Task<std::optional<QString>>()> step);
} // namespace detail

// A dialog that collects values of type T (a form, a picker). It hands them over only through `ask`, which takes
// them while the dialog is whole, as it is submitted; nothing else can read them. Its primary action checks what
// was typed (showing its own messages with `showCheck`) and then calls `submit()`.
template <typename T> class Collects {
public:
    using Values = T;
    virtual ~Collects() = default;

protected:
    // What the dialog holds now. Only `ask` calls it.
    virtual T collected() const = 0;
    // The dialog's own checks passed: it closes accepted with its values, after the page's step when `ask` was
    // given one (a step that answers a message leaves it open, the message shown in it).
    void submit() { detail::submit(dynamic_cast<QDialog *>(this)); }

private:
    friend struct detail::Reader;
};

template <typename D>
concept CollectsValues = std::derived_from<D, QDialog> && requires {
    typename D::Values;
} && std::derived_from<D, Collects<typename D::Values>>;

namespace detail {
struct Reader {
    template <typename T> static T take(const Collects<T> &dialog) { return dialog.collected(); }
};

template <typename Step, typename V> QCoro::Task<std::optional<QString>> runStep(Step step, V values) {
    co_return co_await step(std::move(values));
}

template <typename V>
QCoro::Task<std::optional<V>> answer(QDialog *dialog, TapOutside outside, std::shared_ptr<std::optional<V>> taken) {
    const int code = co_await present(dialog, outside);
    if (code != QDialog::Accepted || !*taken)
        co_return std::nullopt;
    co_return std::optional<V>(**taken);
}
} // namespace detail

// Opens a dialog that collects nothing (a question, a notice, a choice told by its result code), which the call
// takes over, and completes with the code it closed with (Rejected when its parent went first).
template <typename D>
requires(std::derived_from<D, QDialog> && !CollectsValues<D>) QCoro::Task<int> open(D *dialog) {
    return detail::present(dialog, TapOutside::Ignored);
}
// The same for a dialog that a tap outside it closes.
template <typename D>
requires(std::derived_from<D, QDialog> && !CollectsValues<D>) QCoro::Task<int> openDismissible(D *dialog) {
    return detail::present(dialog, TapOutside::Closes);
}

// Opens a dialog that collects values, which the call takes over, and completes with the values it was
// submitted with, or with nothing when it closed any other way (cancelled, or gone with its parent).
template <CollectsValues D>
QCoro::Task<std::optional<typename D::Values>> ask(D *dialog, TapOutside outside = TapOutside::Ignored) {
    using V = typename D::Values;
    auto taken = std::make_shared<std::optional<V>>();
    detail::attach(dialog, [dialog, taken] { *taken = detail::Reader::take<V>(*dialog); }, {});
    return detail::answer<V>(dialog, outside, taken);
}

// The same with a step that each submission goes through before the dialog closes: the page's write of the
// values. `step(values)` answers nothing when it is done (the dialog closes and the wait completes with the
// values) or a message, which the dialog shows inside itself and stays open for another try (an empty message:
// it stays open and shows none, as when the user drew back at a question of the step). While the step runs
// the dialog takes no input and cannot be closed, so a second submission or a cancel cannot cross it.
template <CollectsValues D, typename Step>
requires std::invocable<Step &, typename D::Values> QCoro::Task<std::optional<typename D::Values>>
ask(D *dialog, Step step, TapOutside outside = TapOutside::Ignored) {
    using V = typename D::Values;
    auto taken = std::make_shared<std::optional<V>>();
    detail::attach(
        dialog, [dialog, taken] { *taken = detail::Reader::take<V>(*dialog); },
        [taken, step]() { return detail::runStep(step, **taken); });
    return detail::answer<V>(dialog, outside, taken);
}

// Whether `window` is one of Qt's own dialogs (files, printing, colours, message boxes), which keep Qt's keys,
// texts and mnemonics as Qt makes them.
bool isToolkitDialog(const QWidget *window);

// Marks the button that Return presses in its dialog (and draws it as the default one). A dialog with a single
// button needs no mark.
void setPrimary(QPushButton *button);
// The button Return presses in `dialog`: the marked one, else its only button; none when it has several unmarked.
QPushButton *primaryOf(const QDialog *dialog);

// Shows `text` inside the dialog, above its buttons (object name "dialogCheck"), where the user sees it while
// mending what it names; an empty text hides it. A dialog's own checks and its step's refusals go here, never to
// the page's message bar under the dialog.
void showCheck(QDialog *dialog, const QString &text);
// The label `showCheck` writes to, made (hidden) on first use; a dialog may place it in its layout itself.
QLabel *checkLabel(QDialog *dialog);

// A titled message with one button. `dismissible` lets Escape close it too.
QCoro::Task<void> information(QWidget *parent, const QString &title, const QString &message,
                              const QString &button = QStringLiteral("OK"), bool dismissible = true);

// A titled question with two buttons; true when the user chose `acceptText`. `destructive` paints the
// accept button red.
QCoro::Task<bool> confirm(QWidget *parent, const QString &title, const QString &message, const QString &acceptText,
                          const QString &rejectText, bool destructive = false);

// The card look of the pages for a dialog: white, a light border and rounded corners, so it stands apart from
// the grey page below it whether or not the window system frames it. Every dialog of the program takes it.
void applyCardLook(QDialog *dialog);

} // namespace Dialogs

// A titled dialog frame with a message area and a row of buttons; the pieces above are built on it.
class MessageDialog : public QDialog {
    Q_OBJECT
public:
    MessageDialog(QWidget *parent, const QString &title, const QString &message);

    QPushButton *addButton(const QString &text, int resultCode, bool primary = false, bool destructive = false);
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    QLabel *messageLabel() const { return m_message; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_message;
    class QHBoxLayout *m_buttons;
    bool m_dismissible = true;
};

// A dialog that the user cannot close: a spinner and a text. The code that opened it closes it.
class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget *parent, const QString &text = {});
    void setText(const QString &text);
    // Turns it into a determinate bar: `done` of `total` steps (the spinner gives way to the bar).
    void setProgress(int done, int total);
    int progressValue() const;
    int progressMaximum() const;
    // Shows it window-modal and returns it; close with close() / deleteLater().
    static ProgressDialog *showOver(QWidget *parent, const QString &text = {});

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
public:
    void finish(); // the only way to close it

private:
    QLabel *m_text;
    class Spinner *m_spinner;
    class QProgressBar *m_bar;
    bool m_closing = false;
};
