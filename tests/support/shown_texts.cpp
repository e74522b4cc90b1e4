/*
 * Collects the texts a window shows at the moment of the call and reports English words and
 * misused ampersands among them. The collecting pass walks the visible widgets below a root and
 * records each non-blank text with a description of the widget that holds it and whether that
 * widget reads "&" as a shortcut marker. The two checks each run that pass afresh and turn what
 * they object to into one line per finding, so an empty list means nothing was found. Nothing is
 * kept between calls but constant word lists and patterns, built at their first use.
 */
#include "support/shown_texts.h"

#include "platform/ui/dialogs.h"
#include "support/ui_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace ShownTexts {

namespace {

// Builds the place a finding is reported under: the class, the object's own name if it has one,
// and the nearest ancestor with a usable name. A QLabel named "title" in an unnamed box inside
// "card" gives: QLabel "title" in "card". The checks drop equal lines, so two unnamed labels in
// "card" with the same text are reported once.
QString shownTextsName(const QWidget *w) {
    QString what = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        what += QStringLiteral(" \"") + w->objectName() + QLatin1Char('"');
    // Names that start with "qt_" are those Qt gives its own inner widgets, such as a scroll
    // area's viewport. They would not lead a reader to the page, so the climb goes on past them.
    // With no named ancestor the description simply ends without a place.
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            what += QStringLiteral(" in \"") + p->objectName() + QLatin1Char('"');
            break;
        }
    return what;
}

// A label's text as the user reads it: markup becomes its plain text.
QString plainOf(const QLabel *label) {
    // An AutoText label decides by its content whether it is markup, so the same guess is made
    // here with Qt's own test. Without the conversion, tag and attribute names such as "size"
    // would be taken for words on screen. A label set to plain text keeps its tags, since the user
    // sees them.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// Words of English a Spanish program never writes: none of them is a Spanish word too ("no", "total", "error",
// "local", "has", "active" and their like are left out), a name Spanish users write as it is ("email", "push", "chat"),
// nor part of a place's name ("New Jersey", "Union City"), nor a word Spanish has taken in ("delivery", "items").
const QSet<QString> &englishWordList() {
    // Entries must be lower case and made of letters alone: the lookup lowers each token first,
    // and tokens end at any space or sign, so an entry of two words could never match.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *w : {"the",
                              "and",
                              "with",
                              "without",
                              "from",
                              "your",
                              "you",
                              "this",
                              "that",
                              "these",
                              "those",
                              "please",
                              "loading",
                              "load",
                              "save",
                              "saved",
                              "saving",
                              "cancel",
                              "cancelled",
                              "delete",
                              "deleted",
                              "edit",
                              "search",
                              "select",
                              "selected",
                              "choose",
                              "open",
                              "close",
                              "file",
                              "files",
                              "folder",
                              "name",
                              "size",
                              "type",
                              "back",
                              "next",
                              "previous",
                              "yes",
                              "none",
                              "empty",
                              "failed",
                              "invalid",
                              "required",
                              "unknown",
                              "settings",
                              "user",
                              "users",
                              "order",
                              "orders",
                              "page",
                              "add",
                              "remove",
                              "update",
                              "updated",
                              "send",
                              "sent",
                              "print",
                              "printing",
                              "preview",
                              "show",
                              "hide",
                              "view",
                              "details",
                              "status",
                              "pending",
                              "inactive",
                              "enabled",
                              "disabled",
                              "warning",
                              "success",
                              "done",
                              "retry",
                              "try",
                              "again",
                              "later",
                              "now",
                              "today",
                              "yesterday",
                              "tomorrow",
                              "week",
                              "month",
                              "year",
                              "day",
                              "days",
                              "hours",
                              "minutes",
                              "seconds",
                              "ago",
                              "sign",
                              "login",
                              "logout",
                              "password",
                              "phone",
                              "address",
                              "state",
                              "country",
                              "company",
                              "customer",
                              "sender",
                              "recipient",
                              "courier",
                              "payment",
                              "payments",
                              "amount",
                              "price",
                              "weight",
                              "notes",
                              "description",
                              "message",
                              "messages",
                              "support",
                              "notification",
                              "notifications",
                              "upload",
                              "download",
                              "uploading",
                              "downloading",
                              "camera",
                              "photo",
                              "signature",
                              "delivered",
                              "pickup",
                              "branch",
                              "report",
                              "reports",
                              "filter",
                              "all",
                              "some",
                              "any",
                              "more",
                              "less",
                              "of",
                              "to",
                              "for",
                              "by",
                              "at",
                              "is",
                              "are",
                              "was",
                              "were",
                              "be",
                              "been",
                              "have",
                              "not",
                              "cannot",
                              "could",
                              "should",
                              "would",
                              "will",
                              "must",
                              "which",
                              "what",
                              "when",
                              "where",
                              "who",
                              "why",
                              "how",
                              "there",
                              "here",
                              "than",
                              "then",
                              "only",
                              "also",
                              "just",
                              "into",
                              "over",
                              "under",
                              "between",
                              "after",
                              "before",
                              "while",
                              "because",
                              "until",
                              "each",
                              "every",
                              "other",
                              "another",
                              "same",
                              "own",
                              "apply",
                              "reset",
                              "refresh",
                              "submit",
                              "confirm",
                              "continue",
                              "finish",
                              "start",
                              "clear",
                              "copy",
                              "paste",
                              "cut",
                              "undo",
                              "redo",
                              "help",
                              "about",
                              "quit",
                              "exit",
                              "untitled",
                              "unnamed"})
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

// What is data rather than words: addresses, links and file names.
const QRegularExpression &notWords() {
    // These are cut out before the text is split into words. "Abrir report.pdf" becomes "Abrir ",
    // so the "report" of a file name is not taken for English; ignoring case lets "REPORT.PDF" go
    // the same way.
    static const QRegularExpression re(
        QStringLiteral(R"(\S+@\S+|\b\w+://\S+|\bwww\.\S+|\S+\.(png|jpe?g|pdf|svg|gif|webp|txt|csv)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Gives the words in the order they stand in the text, repeated ones included.
QStringList englishIn(const QString &text) {
    QString t = text;
    t.remove(notWords());
    QStringList found;
    // Whole words between spaces and punctuation: "Configuración" is not split at its accent into "Configuraci",
    // nor an id ("…-44be-…") into words.
    static const QRegularExpression token(QStringLiteral(R"([\p{L}\p{N}]+)"));
    static const QRegularExpression digito(QStringLiteral(R"(\p{N})"));
    for (auto it = token.globalMatch(t); it.hasNext();) {
        const QString w = it.next().captured(0);
        // The lookup is in lower case but the word is kept as written: "Save" is found through
        // "save" and reported as "Save".
        if (!w.contains(digito) && englishWordList().contains(w.toLower()))
            found << w;
    }
    return found;
}

// A lone "&" (not "&&"), which a widget that marks shortcuts takes for the marker.
bool loneAmpersand(const QString &text) {
    // Pairs are taken from the left. "A && B" holds one pair and no lone sign; in "&&&" the first
    // two form a pair and the third is left alone. A sign at the very end has no partner and
    // counts as lone.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
            // Steps over the second sign of the pair; otherwise the next round would look at it by
            // itself and could take it for a lone one.
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// The question is put to the window, so all widgets of one window get the same answer. When the
// root lies in such a dialog, the walk in of() therefore skips every widget, and at most the
// window's title is left.
bool inToolkitDialog(const QWidget *w) {
    return Dialogs::isToolkitDialog(w->window());
}

} // namespace

// The root must not be null. It is not among its own children, so its own text is not read, apart
// from the title when it is a window. Entries come in the order findChildren gives the widgets,
// and the same text may appear many times.
QList<Shown> of(const QWidget *root) {
    QList<Shown> out;
    const QWidget *window = root->window();
    // Blank texts are dropped here, so the callers below need not test for them. A text that is
    // kept is stored untrimmed. The marks flag is passed on for the checks, which must treat "&"
    // differently where it is a shortcut marker.
    const auto add = [&](const QString &text, const QWidget *w, bool marks = false) {
        if (!text.trimmed().isEmpty())
            out.append({text, shownTextsName(w), marks});
    };
    // A root that is only part of a window leaves the title out, as the title belongs to the
    // whole.
    if (root == window)
        add(window->windowTitle(), window);
    const auto widgets = root->findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        // A widget is not visible while any ancestor is hidden, so pages of a stack that are not
        // current add nothing; one merely scrolled out of sight still counts as visible. The
        // search also goes down into child dialogs, which are windows of their own, and the window
        // test leaves them out.
        if (!w->isVisible() || w->window() != window || inToolkitDialog(w))
            continue;
        // Read apart from the chain below, so a widget can add both its tool tip and its own text.
        add(w->toolTip(), w);
        if (auto *label = qobject_cast<const QLabel *>(w)) {
            // A label reads "&" as a shortcut marker only when it has a buddy to give the focus
            // to; without one it shows the sign as it is.
            add(plainOf(label), w, label->buddy() != nullptr);
        } else if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
            add(button->text(), w, true);
        } else if (auto *tabs = qobject_cast<const QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i), w, true);
        } else if (auto *group = qobject_cast<const QGroupBox *>(w)) {
            add(group->title(), w, true);
        } else if (auto *field = qobject_cast<const QLineEdit *>(w)) {
            // Only the hint is read, here and in the two text editors below, never the contents,
            // which are data rather than the program's wording. It is read even while contents
            // cover it.
            add(field->placeholderText(), w);
        } else if (auto *plain = qobject_cast<const QPlainTextEdit *>(w)) {
            add(plain->placeholderText(), w);
        } else if (auto *rich = qobject_cast<const QTextEdit *>(w)) {
            add(rich->placeholderText(), w);
        } else if (auto *combo = qobject_cast<const QComboBox *>(w)) {
            // All entries are read, not just the current one, though the list is closed.
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i), w);
        } else if (auto *view = qobject_cast<const QAbstractItemView *>(w); view && view->model()) {
            // The rows on screen and the column titles.
            const QAbstractItemModel *model = view->model();
            // Cell rectangles are in viewport coordinates, so the viewport's own rectangle is the
            // one to compare with. Cells scrolled out of view do not meet it and are left out.
            const QRect shown = view->viewport()->rect();
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
                for (int c = 0; c < model->columnCount(view->rootIndex()); ++c) {
                    const QModelIndex index = model->index(r, c, view->rootIndex());
                    if (view->visualRect(index).intersects(shown))
                        add(index.data().toString(), view);
                }
            // Titles come from the model, whatever part of the header is on screen. A model that
            // defines none gives Qt's default column numbers, which neither check reports.
            for (int c = 0; c < model->columnCount(view->rootIndex()); ++c)
                add(model->headerData(c, Qt::Horizontal).toString(), view);
        }
        // The menus a button opens hold entries the user reads as its own.
        if (auto *button = qobject_cast<const QAbstractButton *>(w))
            if (const QMenu *menu = button->findChild<QMenu *>())
                for (const QAction *action : menu->actions())
                    add(action->text(), menu, true);
    }
    return out;
}

// Each line quotes the text as it was set, markers included, followed by the words found in it.
QStringList englishWords(const QWidget *root) {
    // The badge of the sign-in page names the backend's maker as the maker writes it.
    static const QStringList marcas{QStringLiteral("⚡ Powered by Supabase")};
    QStringList out;
    for (const Shown &s : of(root)) {
        // The whole text must be equal to the exception; the same words inside a longer text are
        // still checked.
        if (marcas.contains(s.text))
            continue;
        // A marker inside a word would split it: "Sa&ve" taken raw gives "Sa" and "ve", and
        // neither is in the list. So texts of widgets that mark shortcuts go through Ui::shownText
        // before they are searched.
        const QStringList words = englishIn(s.marksShortcut ? Ui::shownText(s.text) : s.text);
        if (!words.isEmpty())
            out << QStringLiteral("%1 shows «%2», English: %3").arg(s.where, s.text, words.join(QStringLiteral(", ")));
    }
    // Cells of a table are all reported under the view's name, so a text repeated down a column
    // would otherwise give one equal line per row.
    out.removeDuplicates();
    return out;
}

// Reports each text for one reason at most, the lone sign first. "A &amp; B" on a button counts as
// a lone sign, because "a" follows the "&"; in a label without a buddy it is reported as escaped.
// A shortcut set on purpose, as in "&Guardar", is reported too.
QStringList ampersands(const QWidget *root) {
    QStringList out;
    // A label's markup has been turned into plain text by now, so an entity found in one that was
    // rich text had been escaped twice.
    static const QRegularExpression escaped(QStringLiteral("&(amp|lt|gt|quot|#\\d+);"));
    for (const Shown &s : of(root)) {
        if (s.marksShortcut && loneAmpersand(s.text))
            out << QStringLiteral("%1 takes the «&» of «%2» for a shortcut marker and shows «%3»")
                       .arg(s.where, s.text, Ui::shownText(s.text));
        else if (escaped.match(s.text).hasMatch())
            out << QStringLiteral("%1 shows «%2» escaped").arg(s.where, s.text);
    }
    out.removeDuplicates();
    return out;
}

} // namespace ShownTexts
