#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

class QLabel;

// Awaitable dialogs. Each opens window-modal (no nested event loop) over its parent's window, dimmed while the
// dialog is open (a layer named "dialogDim"), and completes when it closes or when its parent goes away, so an
// awaiting page never hangs.
namespace Dialogs {

// Opens `dialog` (which the call takes over and deletes when it closes) and completes with its result code.
QCoro::Task<int> open(QDialog *dialog);
// The same for a dialog that a tap outside it closes (rejected): it stands over a dimmed barrier that covers the
// window of its parent (object name "dialogBarrier"), and a press on the barrier closes it.
QCoro::Task<int> openDismissible(QDialog *dialog);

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
