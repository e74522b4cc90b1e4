#include "support/toolkit_texts.h"

#include "platform/ui/theme.h"
#include "support/wait_bounds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMimeDatabase>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

namespace ToolkitTexts {

namespace {

// Notes what is asked and answers nothing, so that the translators installed before it answer.
class Listener final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override {
        if (context && sourceText && !t_looking) {
            // Qt's file lists name kinds of file from a thread of their own.
            const QMutexLocker lock(&m_lock);
            m_asked.insert(Asked{QByteArray(context), QByteArray(sourceText),
                                 disambiguation ? QByteArray(disambiguation) : QByteArray(), n});
        }
        return {};
    }

    // Qt's texts asked for so far that no translator answers, by the text shown (markers removed).
    QHash<QString, QByteArray> untranslated() const {
        QHash<QString, QByteArray> out;
        QSet<Asked> asked;
        {
            const QMutexLocker lock(&m_lock);
            asked = m_asked;
        }
        t_looking = true;
        for (const Asked &a : std::as_const(asked)) {
            const QString source = QString::fromUtf8(a.source);
            const QString answer =
                QCoreApplication::translate(a.context.constData(), a.source.constData(),
                                            a.disambiguation.isEmpty() ? nullptr : a.disambiguation.constData(), a.n);
            if (answer == source)
                out.insert(QString(source).remove(QLatin1Char('&')), a.context);
        }
        t_looking = false;
        return out;
    }

private:
    struct Asked {
        QByteArray context, source, disambiguation;
        int n;
        bool operator==(const Asked &o) const {
            return context == o.context && source == o.source && disambiguation == o.disambiguation && n == o.n;
        }
    };
    friend size_t qHash(const Asked &a, size_t seed) { return qHashMulti(seed, a.context, a.source, a.n); }

    mutable QMutex m_lock;
    mutable QSet<Asked> m_asked;
    // Set while this thread asks the translators itself.
    static thread_local bool t_looking;
};

thread_local bool Listener::t_looking = false;

// The application's one listener (it has no meta-object of its own for findChild to tell it apart by).
QPointer<Listener> &listener() {
    static QPointer<Listener> one;
    return one;
}

// Qt's texts that read the same in Spanish.
bool sameInSpanish(const QString &text, const QByteArray &context) {
    static const QSet<QString> same{QStringLiteral("Color"), QStringLiteral("mm"), QStringLiteral("Didot (DD)"),
                                    QStringLiteral("Cicero (CC)"), QStringLiteral("...")};
    if (context == "QPageSize" || same.contains(text))
        return true;
    // Numbers and layouts ("4 (2x2)"): nothing to translate.
    return !std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter() && c != QLatin1Char('x'); });
}

QStringList shownTexts(const QWidget *root) {
    QStringList out{root->windowTitle()};
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!w->isVisibleTo(root))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w))
            out << label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            out << button->text();
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            out << group->title();
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            out << combo->currentText();
        else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                out << tabs->tabText(i);
        } else if (auto *header = qobject_cast<QHeaderView *>(w); header && header->model()) {
            for (int i = 0; i < header->count(); ++i)
                if (!header->isSectionHidden(i))
                    out << header->model()->headerData(i, header->orientation()).toString();
        }
    }
    for (QString &t : out)
        t = t.remove(QLatin1Char('&')).trimmed();
    return out;
}

// The size, kind and date cells of `view` whose text Qt draws cut ("im…EG"): a cell's text stands between margins
// of the focus frame's width plus one, and is elided where it is wider than what is left of its column.
QStringList cutFileListCells(const QTreeView *view) {
    QStringList out;
    const QAbstractItemModel *model = view->model();
    const QModelIndex root = view->rootIndex();
    const QFontMetrics metrics(view->font());
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    for (int column : {1, 2, 3}) {
        if (view->isColumnHidden(column))
            continue;
        const int room = view->columnWidth(column) - margins;
        for (int row = 0; row < model->rowCount(root); ++row) {
            const QString text = model->index(row, column, root).data().toString();
            if (metrics.horizontalAdvance(text) > room)
                out << QStringLiteral("«%1» is cut in its column of %2 px («%3»)")
                           .arg(text)
                           .arg(view->columnWidth(column))
                           .arg(metrics.elidedText(text, view->textElideMode(), room));
        }
    }
    return out;
}

} // namespace

void listen() {
    if (!listener() && qApp) {
        listener() = new Listener(qApp);
        qApp->installTranslator(listener());
    }
}

QStringList english(const QWidget *root) {
    QStringList out;
    const Listener *l = listener().data();
    if (!l)
        return {QStringLiteral("ToolkitTexts::listen() was not called")};
    const QHash<QString, QByteArray> untranslated = l->untranslated();
    for (const QString &text : shownTexts(root)) {
        // A label may add a colon to Qt's text.
        for (const QString &form : {text, QString(text).remove(QLatin1Char(':'))}) {
            const auto it = untranslated.constFind(form);
            if (it != untranslated.constEnd() && !sameInSpanish(form, it.value())) {
                out << QStringLiteral("«%1» (%2) is in English").arg(form, QString::fromLatin1(it.value()));
                break;
            }
        }
    }
    out.removeDuplicates();
    return out;
}

QStringList fileListProblems(QFileDialog *dialog) {
    dialog->setViewMode(QFileDialog::Detail);
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view || !view->model())
        return {QStringLiteral("the file dialog shows no detailed list")};
    QAbstractItemModel *model = view->model();
    const QModelIndex root = view->rootIndex();
    // The list fills from a thread of Qt's; its kinds come a turn later than its names.
    if (!QTest::qWaitFor(
            [&] { return model->rowCount(root) > 0 && !model->index(0, 2, root).data().toString().isEmpty(); },
            kEsperaLarga))
        return {QStringLiteral("the file list of %1 did not fill").arg(dialog->directory().absolutePath())};
    QStringList out;
    const QString folder = dialog->directory().absolutePath();
    const QLocale program = Theme::programLocale();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QString name = model->index(row, 0, root).data().toString();
        const QFileInfo info(QDir(folder).filePath(name));
        const QString kind = model->index(row, 2, root).data().toString();
        const QString date = model->index(row, 3, root).data().toString();
        if (info.isFile()) {
            // The kind in English, as a program whose locale is English would name it.
            const QLocale before;
            QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
            const QString inEnglish = QMimeDatabase().mimeTypeForFile(info).comment();
            QLocale::setDefault(program);
            const QString inSpanish = QMimeDatabase().mimeTypeForFile(info).comment();
            QLocale::setDefault(before);
            if (kind == inEnglish && kind != inSpanish)
                out << QStringLiteral("the kind of %1 reads «%2»").arg(name, kind);
        }
        const QString expected = program.toString(info.lastModified(), QLocale::ShortFormat);
        if (date != expected)
            out << QStringLiteral("the date of %1 reads «%2», not «%3»").arg(name, date, expected);
        // A file's size as the program writes it; a folder shows none, as in Qt's own list.
        const QString size = model->index(row, 1, root).data().toString();
        const QString expectedSize = info.isDir() ? QString() : program.formattedDataSize(info.size());
        if (size != expectedSize)
            out << QStringLiteral("the size of %1 reads «%2», not «%3»").arg(name, size, expectedSize);
    }
    // The columns are fitted once the folder is read, which may come after its rows.
    if (!QTest::qWaitFor([&] { return cutFileListCells(view).isEmpty(); }, kEsperaLarga))
        out << cutFileListCells(view);
    return out;
}

bool withPrintProperties(QDialog *dialog, const std::function<void(QDialog *)> &check) {
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("properties"));
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    bool opened = false;
    bool unseen = false; // it opened and never showed
    // It runs a loop of its own until it closes: a timer finds it there.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *properties = qobject_cast<QDialog *>(w);
            if (!properties || !w->inherits("QPrintPropertiesDialog") || !w->isVisible() || opened)
                continue;
            opened = true;
            poll.stop();
            if (QTest::qWaitForWindowExposed(properties, kEsperaLarga))
                check(properties);
            else
                unseen = true;
            properties->reject();
        }
    });
    poll.start();
    button->click();
    return (opened || QTest::qWaitFor([&] { return opened; }, kEsperaLarga)) && !unseen;
}

} // namespace ToolkitTexts
