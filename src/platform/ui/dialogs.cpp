#include "platform/ui/dialogs.h"

#include "platform/completion.h"
#include "platform/ui/page_task.h"
#include "platform/ui/spinner.h"

#include <QApplication>
#include <QBoxLayout>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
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
        // A dialog whose step is running (disabled) cannot be left.
        if (m_dialog && m_dismissOnPress && m_dialog->isEnabled())
            m_dialog->reject();
    }

private:
    QPointer<QDialog> m_dialog;
    bool m_dismissOnPress;
};

// Return and Enter in a dialog of the program: a focused button takes them, as on every desktop; otherwise they
// press the dialog's primary button when that is enabled and do nothing else. Qt would give them to the dialog's
// default button, which is the first auto-default one ("Cancelar", made first) unless one is marked. No button
// here is auto-default: the rule presses the focused one itself (Space presses it too, by Qt). The rule sees the
// key once the focused widget passed it on (a multi-line field keeps it). A dialog opens with its focus on its
// first field or (without one) its primary button, never on "Cancelar", a close button or another button that
// would discard.
class ReturnRule : public QObject {
public:
    explicit ReturnRule(QDialog *dialog)
        : QObject(dialog)
        , m_dialog(dialog) {
        setObjectName(QStringLiteral("dialogReturnRule"));
        const auto buttons = dialog->findChildren<QPushButton *>();
        for (QPushButton *button : buttons) {
            button->setAutoDefault(false);
            if (!button->property(kPrimaryProperty).toBool())
                button->setDefault(false);
        }
        // Buttons made later (content that arrives after the dialog opened) lose it before they can take a key.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (auto *button = qobject_cast<QPushButton *>(now); button && m_dialog->isAncestorOf(button))
                button->setAutoDefault(false);
        });
        dialog->installEventFilter(this);
    }

    static constexpr const char *kPrimaryProperty = "dialogPrimary";

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_dialog)
            return false;
        // Before Qt gives the new window its focus: the focus widget named now is the one it gets.
        if (event->type() == QEvent::Show) {
            steerFirstFocus();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (QAbstractButton *focused = commandButton(m_dialog->focusWidget())) {
            if (focused->isEnabled())
                focused->click();
            return true;
        }
        QPushButton *primary = Dialogs::primaryOf(m_dialog);
        if (primary && primary->isEnabled() && primary->isVisibleTo(m_dialog))
            primary->click();
        return true;
    }

private:
    // A push or tool button of this dialog (check boxes and radio buttons leave Return to the primary).
    QAbstractButton *commandButton(QWidget *widget) const {
        if (!widget || widget->window() != m_dialog || !widget->isVisibleTo(m_dialog))
            return nullptr;
        if (qobject_cast<QPushButton *>(widget) || qobject_cast<QToolButton *>(widget))
            return static_cast<QAbstractButton *>(widget);
        return nullptr;
    }

    bool discards(QWidget *widget) const {
        QAbstractButton *button = commandButton(widget);
        return button && button != Dialogs::primaryOf(m_dialog);
    }

    bool takesFirstFocus(QWidget *widget) const {
        return widget->window() == m_dialog && widget->isVisibleTo(m_dialog) && widget->isEnabled() &&
               (widget->focusPolicy() & Qt::TabFocus);
    }

    void steerFirstFocus() {
        QWidget *first = m_dialog->focusWidget();
        if (!first) {
            // Where Qt would put it: the first widget in the tab order.
            for (QWidget *w = m_dialog->nextInFocusChain(); w != m_dialog; w = w->nextInFocusChain()) {
                if (takesFirstFocus(w)) {
                    first = w;
                    break;
                }
            }
        }
        if (!discards(first))
            return;
        // Its first field, else its primary button, else none of its buttons.
        for (QWidget *w = m_dialog->nextInFocusChain(); w != m_dialog; w = w->nextInFocusChain()) {
            if (takesFirstFocus(w) && !commandButton(w)) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
        QPushButton *primary = Dialogs::primaryOf(m_dialog);
        if (primary && primary->isEnabled() && primary->isVisibleTo(m_dialog))
            primary->setFocus(Qt::OtherFocusReason);
        else
            m_dialog->setFocus(Qt::OtherFocusReason);
    }

    QDialog *m_dialog;
};

// A helper of the kit among the dialog's children (they have no meta-object of their own, so findChild would
// take any child for one).
template <typename T> T *helperOf(const QDialog *dialog) {
    for (QObject *child : dialog->children()) {
        if (auto *helper = dynamic_cast<T *>(child))
            return helper;
    }
    return nullptr;
}

void followKeyRule(QDialog *dialog) {
    // Qt's own dialogs (print, files, colours) keep Qt's keys: their default button takes Return.
    if (Dialogs::isToolkitDialog(dialog))
        return;
    if (!helperOf<ReturnRule>(dialog))
        new ReturnRule(dialog);
}

// What `ask` leaves on its dialog: how its values are taken and, when the page gave one, the step a submission
// goes through. The values are taken while the dialog is whole: as it is submitted, or as it is accepted by
// other means (a picker's row that closes it).
class Submission : public QObject {
public:
    Submission(QDialog *dialog, std::function<void()> take, std::function<QCoro::Task<std::optional<QString>>()> step)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_take(std::move(take))
        , m_step(std::move(step)) {
        setObjectName(QStringLiteral("dialogSubmission"));
        connect(dialog, &QDialog::finished, this, [this](int code) {
            if (code == QDialog::Accepted && !m_taken)
                m_take();
        });
        dialog->installEventFilter(this);
    }

    void submit() {
        if (m_running)
            return;
        Dialogs::showCheck(m_dialog, {});
        m_take();
        m_taken = true;
        if (!m_step) {
            m_dialog->accept();
            return;
        }
        run();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The window's close while the step runs: the write goes on, so the dialog stays to show its end.
        if (watched == m_dialog && event->type() == QEvent::Close && m_running) {
            event->ignore();
            return true;
        }
        return false;
    }

private:
    PageTask<> run() {
        m_running = true;
        const QPointer<QWidget> focus = m_dialog->focusWidget();
        m_dialog->setEnabled(false);
        std::optional<QString> problem;
        try {
            problem = co_await m_step();
        } catch (const std::exception &e) {
            problem = QString::fromUtf8(e.what());
        }
        m_running = false;
        m_dialog->setEnabled(true);
        if (problem) {
            m_taken = false;
            Dialogs::showCheck(m_dialog, *problem); // an empty one hides the last
            if (focus)
                focus->setFocus();
            co_return;
        }
        m_dialog->accept();
    }

    QDialog *m_dialog;
    std::function<void()> m_take;
    std::function<QCoro::Task<std::optional<QString>>()> m_step;
    bool m_taken = false;
    bool m_running = false;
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

bool isToolkitDialog(const QWidget *window) {
    if (!qobject_cast<const QDialog *>(window))
        return false;
    // A class of Qt's own between the dialog's and QDialog (QFileDialog, QPrintDialog, QMessageBox, …). The
    // program's dialogs are QDialog itself or classes of its own.
    for (const QMetaObject *mo = window->metaObject(); mo && mo != &QDialog::staticMetaObject; mo = mo->superClass()) {
        const char *name = mo->className();
        if (name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z')
            return true;
    }
    return false;
}

void setPrimary(QPushButton *button) {
    button->setProperty(ReturnRule::kPrimaryProperty, true);
    button->setAutoDefault(false);
    button->setDefault(true);
}

QPushButton *primaryOf(const QDialog *dialog) {
    const auto buttons = dialog->findChildren<QPushButton *>();
    QPushButton *marked = nullptr;
    QPushButton *only = nullptr;
    int shown = 0;
    for (QPushButton *button : buttons) {
        if (button->window() != dialog)
            continue;
        const bool visible = button->isVisibleTo(dialog);
        if (button->property(ReturnRule::kPrimaryProperty).toBool() && visible && !marked)
            marked = button;
        if (visible) {
            ++shown;
            only = button;
        }
    }
    if (marked)
        return marked;
    return shown == 1 ? only : nullptr;
}

namespace {

// A shown message takes the height its lines need at the dialog's width: the layout's minimum counts a wrapped text
// as one line, so a window grown only to it gave the message's other lines away from the fields above it. The
// dialog grows to what its layout prefers at its width as far as its window's height allows, and at least to what
// the layout needs with the message whole (a list in it then gives way first). A dialog not yet shown and never
// sized gets that height as it opens (Qt sizes a window by its height for its width). DialogPlacement then holds it
// inside its window and screen.
void growForCheck(QDialog *dialog) {
    if (!dialog->isVisible() && !dialog->testAttribute(Qt::WA_Resized))
        return;
    QLayout *layout = dialog->layout();
    layout->activate();
    const int width = dialog->width();
    const bool hfw = layout->hasHeightForWidth();
    const int prefers = hfw ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    const int needs = hfw ? layout->totalMinimumHeightForWidth(width) : layout->totalMinimumSize().height();
    int target = prefers;
    if (const QWidget *parent = dialog->parentWidget()) {
        const int frame = dialog->frameGeometry().height() - dialog->height();
        target = std::max(needs, std::min(prefers, parent->window()->height() - frame));
    }
    if (target > dialog->height())
        dialog->resize(width, target);
}

} // namespace

QLabel *checkLabel(QDialog *dialog) {
    if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("dialogCheck")))
        return label;
    auto *label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("dialogCheck"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel#dialogCheck { color: #B71C1C; background: #FFEBEE;"
                                        " border: 1px solid #EF9A9A; border-radius: 6px; padding: 8px; }"));
    label->hide();
    // Above the buttons: before the last row of the dialog's column when that row is a layout (the buttons).
    if (auto *column = qobject_cast<QBoxLayout *>(dialog->layout())) {
        int at = column->count();
        if (at > 0 && column->itemAt(at - 1)->layout())
            --at;
        column->insertWidget(at, label);
    }
    return label;
}

void showCheck(QDialog *dialog, const QString &text) {
    if (!dialog)
        return;
    QLabel *label = text.isEmpty() ? dialog->findChild<QLabel *>(QStringLiteral("dialogCheck")) : checkLabel(dialog);
    if (!label)
        return;
    // A window grows to show the message but never shrinks by itself: a dialog that stays open once the message
    // went (a logo upload that went through after one that failed) takes back the height it had before it, or,
    // when it opened with the message, the height the message took.
    static const char *const kAlturaSinAviso = "quenzarAlturaSinAviso";
    const bool estaba = label->isVisible();
    const int ocupaba = estaba ? label->height() + qMax(0, dialog->layout() ? dialog->layout()->spacing() : 0) : 0;
    if (!text.isEmpty() && label->isHidden() && dialog->isVisible())
        dialog->setProperty(kAlturaSinAviso, dialog->height());
    label->setText(text);
    label->setVisible(!text.isEmpty());
    if (!dialog->isWindow() || !dialog->layout())
        return;
    if (!text.isEmpty()) {
        growForCheck(dialog);
        return;
    }
    if (!estaba)
        return;
    const QVariant antes = dialog->property(kAlturaSinAviso);
    dialog->setProperty(kAlturaSinAviso, QVariant());
    dialog->layout()->activate();
    const int altura = antes.isValid() ? antes.toInt() : dialog->height() - ocupaba;
    dialog->resize(dialog->width(), qMax(altura, dialog->minimumHeight()));
}

namespace detail {

void attach(QDialog *dialog, std::function<void()> take, std::function<QCoro::Task<std::optional<QString>>()> step) {
    new Submission(dialog, std::move(take), std::move(step));
}

void submit(QDialog *dialog) {
    if (!dialog)
        return;
    if (auto *submission = helperOf<Submission>(dialog))
        submission->submit();
    else
        dialog->accept(); // shown by other means than `ask` (a test's own dialog)
}

QCoro::Task<int> present(QDialog *dialog, TapOutside outside) {
    QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QPointer<QWidget> barrier;
    if (window)
        barrier = new DialogBarrier(window, dialog, outside == TapOutside::Closes);
    if (outside == TapOutside::Closes && window) {
        // Modal dialogs block their window, barrier included; the barrier does the blocking instead.
        dialog->setWindowModality(Qt::NonModal);
    } else if (outside == TapOutside::Ignored) {
        dialog->setWindowModality(Qt::WindowModal);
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
    // A dialog destroyed with its parent never finishes; it still releases its waiter.
    QObject::connect(dialog, &QObject::destroyed, [finish] { finish(QDialog::Rejected); });
    followKeyRule(dialog);
    dialog->show();
    if (outside == TapOutside::Closes) {
        dialog->raise();
        dialog->activateWindow();
    }
    co_return co_await done;
}

} // namespace detail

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
    button->setAutoDefault(false);
    if (primary)
        Dialogs::setPrimary(button);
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
    followKeyRule(dialog);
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
