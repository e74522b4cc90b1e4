#include "platform/ui/plain_texts.h"

#include "platform/ui/app_filter.h"
#include "platform/ui/dialogs.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>

#include <optional>

namespace {

// What the filter last gave a widget or an action: a text that still equals it was escaped already.
constexpr const char *kShownProperty = "plainTextsShown";

bool inToolkitDialog(const QWidget *widget) {
    return widget && Dialogs::isToolkitDialog(widget->window());
}

// Whether Qt builds its own edit menus on `owner`: its fields (line edits, which number, date and editable
// drop-down fields use too; labels that show links), the viewport of its text fields and browsers, where their menu
// lands whether the mouse or the keyboard opens it, and its scroll bars. Their entries carry Qt's translated markers
// ("&Copiar"). A menu the program makes on any other widget holds the program's texts, data among them.
bool buildsToolkitMenus(const QWidget *owner) {
    if (qobject_cast<const QLineEdit *>(owner) || qobject_cast<const QTextEdit *>(owner) ||
        qobject_cast<const QPlainTextEdit *>(owner) || qobject_cast<const QAbstractSpinBox *>(owner) ||
        qobject_cast<const QScrollBar *>(owner))
        return true;
    // A label has one only over a link it shows (markup it asked for): a label whose plain text can be selected has
    // none (Qt 6.4), so a menu made there is the program's.
    if (const auto *label = qobject_cast<const QLabel *>(owner))
        return (label->textInteractionFlags() & (Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard)) &&
               label->textFormat() == Qt::RichText;
    const auto *area = qobject_cast<const QAbstractScrollArea *>(owner->parentWidget());
    return area && area->viewport() == owner &&
           (qobject_cast<const QTextEdit *>(area) || qobject_cast<const QPlainTextEdit *>(area));
}

bool isToolkitMenu(const QMenu *menu) {
    if (menu->objectName().startsWith(QLatin1String("qt_")))
        return true;
    const QWidget *owner = menu->parentWidget();
    return owner && (buildsToolkitMenus(owner) || inToolkitDialog(owner));
}

// The escaped form of `text` when it still needs one: a text that holds an "&" and is not the one given last.
std::optional<QString> pendingText(const QObject *holder, const QString &text) {
    if (!text.contains(QLatin1Char('&')) || holder->property(kShownProperty).toString() == text)
        return std::nullopt;
    return PlainTexts::literal(text);
}

void showButtonText(QAbstractButton *button) {
    if (const auto shown = pendingText(button, button->text())) {
        button->setProperty(kShownProperty, *shown);
        button->setText(*shown);
    }
}

void showActionText(QAction *action) {
    if (const auto shown = pendingText(action, action->text())) {
        action->setProperty(kShownProperty, *shown);
        action->setText(*shown);
    }
}

void showTabTexts(QTabBar *tabs) {
    QStringList shown = tabs->property(kShownProperty).toStringList();
    for (int i = 0; i < tabs->count(); ++i) {
        const QString text = tabs->tabText(i);
        if (!text.contains(QLatin1Char('&')) || shown.contains(text))
            continue;
        const QString escaped = PlainTexts::literal(text);
        shown << escaped;
        tabs->setProperty(kShownProperty, shown);
        tabs->setTabText(i, escaped);
    }
}

} // namespace

PlainTexts::PlainTexts(QObject *parent)
    : QObject(parent) {}

void PlainTexts::install() {
    installAppFilterOnce<PlainTexts>();
}

QString PlainTexts::literal(const QString &text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}

bool PlainTexts::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Polish:
        if (auto *label = qobject_cast<QLabel *>(watched); label && label->textFormat() == Qt::AutoText) {
            label->setTextFormat(Qt::PlainText);
            break;
        }
        [[fallthrough]];
    case QEvent::Show:
    case QEvent::Paint:
        // Buttons and tab bars tell no one when their text changes: it is checked before they draw it.
        if (auto *button = qobject_cast<QAbstractButton *>(watched); button && !inToolkitDialog(button))
            showButtonText(button);
        else if (auto *tabs = qobject_cast<QTabBar *>(watched); tabs && !inToolkitDialog(tabs))
            showTabTexts(tabs);
        break;
    case QEvent::ActionAdded:
    case QEvent::ActionChanged:
        if (auto *menu = qobject_cast<QMenu *>(watched); menu && !isToolkitMenu(menu))
            showActionText(static_cast<QActionEvent *>(event)->action());
        break;
    default:
        break;
    }
    return false;
}
