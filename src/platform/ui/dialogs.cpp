#include "platform/ui/dialogs.h"

#include "platform/completion.h"
#include "platform/ui/spinner.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The dimmed layer behind a dialog. It covers its window, so the page below reads as out of reach and takes no
// clicks while the dialog is open; a press on it closes a dismissible dialog.
class DialogBarrier : public QWidget {
public:
    DialogBarrier(QWidget *window, QDialog *dialog, bool dismissOnPress)
        : QWidget(window)
        , m_dialog(dialog)
        , m_dismissOnPress(dismissOnPress) {
        // Tests tap outside a dismissible dialog through its barrier; a modal one's layer only dims.
        setObjectName(dismissOnPress ? QStringLiteral("dialogBarrier") : QStringLiteral("dialogDim"));
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        window->installEventFilter(this);
        show();
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        if (m_dialog && m_dismissOnPress)
            m_dialog->reject();
    }

private:
    QPointer<QDialog> m_dialog;
    bool m_dismissOnPress;
};

// Dims the window of `dialog`'s parent while the dialog is open.
void dimWhileOpen(QDialog *dialog) {
    QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (!window)
        return;
    QPointer<QWidget> barrier = new DialogBarrier(window, dialog, false);
    const auto lift = [barrier] {
        if (barrier) {
            barrier->hide();
            barrier->deleteLater();
        }
    };
    QObject::connect(dialog, &QDialog::finished, barrier, lift);
    QObject::connect(dialog, &QObject::destroyed, barrier, lift);
}

// Keeps a shown dialog whole on its screen. Dialogs that fill in after their data arrives grow from where they
// were first centred, and without this their lower part (the buttons) would run off the bottom of the screen.
class KeepOnScreen : public QObject {
public:
    explicit KeepOnScreen(QDialog *dialog)
        : QObject(dialog) {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            fit(static_cast<QWidget *>(watched));
        return false;
    }

private:
    static void fit(QWidget *dialog) {
        if (!dialog->isVisible() || !dialog->screen())
            return;
        const QRect available = dialog->screen()->availableGeometry();
        // The window system's frame (title bar, borders) counts too.
        const QSize frame = dialog->frameGeometry().size() - dialog->size();
        const QSize size = dialog->size().boundedTo(available.size() - frame);
        if (size != dialog->size())
            dialog->resize(size); // comes back here with the bounded size
        const QSize outer = size + frame;
        if (available.contains(QRect(dialog->pos(), outer)))
            return;
        // Centred over its window where that fits, otherwise as near to it as the screen allows.
        QRect placed(QPoint(), outer);
        const QWidget *parent = dialog->parentWidget();
        placed.moveCenter(parent ? parent->window()->frameGeometry().center() : available.center());
        placed.moveLeft(std::clamp(placed.left(), available.left(), available.right() - outer.width() + 1));
        placed.moveTop(std::clamp(placed.top(), available.top(), available.bottom() - outer.height() + 1));
        dialog->move(placed.topLeft());
    }
};

} // namespace

namespace Dialogs {

void applyCardLook(QDialog *dialog) {
    dialog->setAttribute(Qt::WA_StyledBackground);
    // Chosen by a property, not by name: a dialog renamed after this call keeps its frame.
    dialog->setProperty("quenzarCard", true);
    dialog->setStyleSheet(QStringLiteral("QDialog[quenzarCard=\"true\"] { background: white; border: 1px solid #B0BEC5;"
                                         " border-radius: 12px; }") +
                          dialog->styleSheet());
}

QCoro::Task<int> openDismissible(QDialog *dialog) {
    QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QPointer<QWidget> barrier;
    if (window) {
        barrier = new DialogBarrier(window, dialog, true);
        // Modal dialogs block their window, barrier included; the barrier does the blocking instead.
        dialog->setWindowModality(Qt::NonModal);
    }
    Completion<int> done;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto finish = [done, barrier](int code) {
        // Gone at once: a second dialog opened before the deferred delete runs must not find it in the way.
        if (barrier) {
            barrier->hide();
            barrier->deleteLater();
        }
        done.complete(code);
    };
    QObject::connect(dialog, &QDialog::finished, finish);
    QObject::connect(dialog, &QObject::destroyed, [finish] { finish(QDialog::Rejected); });
    new KeepOnScreen(dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    co_return co_await done;
}

QCoro::Task<int> open(QDialog *dialog) {
    Completion<int> done;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, [done](int code) { done.complete(code); });
    // A dialog destroyed with its parent never finishes; it still releases its waiter.
    QObject::connect(dialog, &QObject::destroyed, [done] { done.complete(QDialog::Rejected); });
    dialog->setWindowModality(Qt::WindowModal);
    new KeepOnScreen(dialog);
    dimWhileOpen(dialog);
    dialog->show();
    co_return co_await done;
}

QCoro::Task<void> information(QWidget *parent, const QString &title, const QString &message, const QString &button,
                              bool dismissible) {
    auto *dialog = new MessageDialog(parent, title, message);
    dialog->setDismissible(dismissible);
    dialog->addButton(button, QDialog::Accepted, true);
    co_await open(dialog);
}

QCoro::Task<bool> confirm(QWidget *parent, const QString &title, const QString &message, const QString &acceptText,
                          const QString &rejectText, bool destructive) {
    auto *dialog = new MessageDialog(parent, title, message);
    dialog->addButton(rejectText, QDialog::Rejected);
    dialog->addButton(acceptText, QDialog::Accepted, true, destructive);
    const int code = co_await open(dialog);
    co_return code == QDialog::Accepted;
}

} // namespace Dialogs

MessageDialog::MessageDialog(QWidget *parent, const QString &title, const QString &message)
    : QDialog(parent) {
    setObjectName(QStringLiteral("messageDialog"));
    Dialogs::applyCardLook(this);
    setWindowTitle(title);
    setMinimumWidth(320);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = titleLabel->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    titleLabel->setFont(f);
    titleLabel->setWordWrap(true);
    titleLabel->setVisible(!title.isEmpty());
    m_message = new QLabel(message, this);
    m_message->setObjectName(QStringLiteral("dialogMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_buttons = new QHBoxLayout;
    m_buttons->addStretch();
    layout->addWidget(titleLabel);
    layout->addWidget(m_message);
    layout->addLayout(m_buttons);
}

QPushButton *MessageDialog::addButton(const QString &text, int resultCode, bool primary, bool destructive) {
    auto *button = new QPushButton(text, this);
    button->setObjectName(QStringLiteral("dialogButton_") + text);
    button->setAutoDefault(primary);
    button->setDefault(primary);
    if (destructive)
        button->setStyleSheet(QStringLiteral("QPushButton { background: #E53935; color: white; border-radius: 4px;"
                                             " padding: 6px 14px; }"));
    connect(button, &QPushButton::clicked, this, [this, resultCode] { done(resultCode); });
    m_buttons->addWidget(button);
    return button;
}

void MessageDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && !m_dismissible) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MessageDialog::closeEvent(QCloseEvent *event) {
    if (!m_dismissible) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

ProgressDialog::ProgressDialog(QWidget *parent, const QString &text)
    : QDialog(parent) {
    setObjectName(QStringLiteral("progressDialog"));
    Dialogs::applyCardLook(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    m_spinner = new Spinner(this, 32);
    layout->addWidget(m_spinner);
    auto *column = new QVBoxLayout;
    m_text = new QLabel(text, this);
    m_text->setObjectName(QStringLiteral("progressText"));
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setMinimumWidth(260);
    m_bar->setTextVisible(false);
    m_bar->hide();
    column->addWidget(m_bar);
    layout->addLayout(column, 1);
}

void ProgressDialog::setText(const QString &text) {
    m_text->setText(text);
}

void ProgressDialog::setProgress(int done, int total) {
    m_spinner->hide();
    m_bar->show();
    m_bar->setRange(0, std::max(1, total));
    m_bar->setValue(std::clamp(done, 0, std::max(1, total)));
}

int ProgressDialog::progressValue() const {
    return m_bar->isHidden() ? -1 : m_bar->value();
}

int ProgressDialog::progressMaximum() const {
    return m_bar->isHidden() ? -1 : m_bar->maximum();
}

ProgressDialog *ProgressDialog::showOver(QWidget *parent, const QString &text) {
    auto *dialog = new ProgressDialog(parent, text);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    new KeepOnScreen(dialog);
    dialog->show();
    return dialog;
}

void ProgressDialog::finish() {
    m_closing = true;
    done(QDialog::Accepted);
}

void ProgressDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressDialog::closeEvent(QCloseEvent *event) {
    if (!m_closing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
