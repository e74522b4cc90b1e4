#include "platform/ui/file_list_locale.h"

#include "platform/ui/app_filter.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The columns of Qt's file list: name, size, kind, date modified.
constexpr int kSizeColumn = 1;
constexpr int kKindColumn = 2;
constexpr int kDateColumn = 3;

class ProgramLocaleColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != kSizeColumn && index.column() != kDateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale locale = Theme::programLocale();
        if (index.column() == kDateColumn) {
            const QDateTime modified = files->lastModified(source);
            return modified.isValid() ? locale.toString(modified, QLocale::ShortFormat) : QString();
        }
        // Folders show no size, as in Qt's own list.
        return files->isDir(source) ? QString() : locale.formattedDataSize(files->size(source));
    }
};

// Calls `fit` when the dialog shows.
class FitOnShow final : public QObject {
public:
    FitOnShow(QObject *parent, std::function<void()> fit)
        : QObject(parent)
        , m_fit(std::move(fit)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Show)
            m_fit();
        return false;
    }

private:
    std::function<void()> m_fit;
};

// The columns fitted to what the shown folder holds, and room for them: the dialog opens as wide as Qt's own
// columns need, and the Spanish ones need more ("Última modificación" and its dates, "imagen JPEG", "código fuente
// CMake"). The dialog grows by what they lack, as far as its screen lets it; on a narrow screen the sidebar of
// places gives way, then the names (Qt cuts them with "…"), then the sizes, never the kinds or dates.
//
// Qt puts back the header a dialog of an earlier run saved in the user's settings (a phone's: a narrow name, the
// sizes hidden), so the fit starts from every column shown and a name as wide as its names need, up to Qt's own
// first width, wider if the user made it so.
void fitColumns(QFileDialog *dialog, QTreeView *detail) {
    QHeaderView *header = detail->header();
    header->showSection(kSizeColumn);
    for (int column : {kSizeColumn, kKindColumn, kDateColumn})
        detail->resizeColumnToContents(column);
    const int qtName = detail->fontMetrics().horizontalAdvance(QString(26, QLatin1Char('w')));
    const int before = header->sectionSize(0);
    detail->resizeColumnToContents(0);
    header->resizeSection(0, std::max(before, std::min(header->sectionSize(0), qtName)));
    const auto lacking = [&] { return header->length() - detail->viewport()->width(); };
    // The sidebar takes a share of what the dialog grows by: grow again by what is still lacking.
    for (int tries = 0; tries < 4 && lacking() > 0; ++tries) {
        const int before = dialog->width();
        dialog->resize(before + lacking(), dialog->height());
        if (dialog->width() == before)
            break; // as wide as the screen lets it be
    }
    if (auto *places = dialog->findChild<QWidget *>(QStringLiteral("sidebar")); lacking() > 0 && places)
        places->hide();
    const int letter = detail->fontMetrics().averageCharWidth();
    if (lacking() > 0)
        header->resizeSection(0, std::max(12 * letter, header->sectionSize(0) - lacking()));
    // A phone's screen: the sizes go (folders have none), then the names give way further.
    if (lacking() > 0)
        header->hideSection(kSizeColumn);
    if (lacking() > 0)
        header->resizeSection(0, std::max(4 * letter, header->sectionSize(0) - lacking()));
}

// Fits the columns once per turn of the event loop after anything that changes what the list shows: a folder read
// (the first, and every one after), a folder entered (typed, climbed to, gone back to, chosen in the places or the
// path's list: often one read before, which no new read announces, and the dialog says only of some roads that a
// folder was entered, never of "back"), rows that arrive or change later (kinds and sizes come in batches), the
// dialog or its detail view shown.
void fitOnEveryChange(QFileDialog *dialog, QFileSystemModel *files, QTreeView *detail) {
    auto pending = std::make_shared<bool>(false);
    auto fitSoon = [dialog, detail, pending] {
        if (*pending)
            return;
        *pending = true;
        QTimer::singleShot(0, dialog, [dialog, detail, pending] {
            *pending = false;
            if (dialog->isVisible())
                fitColumns(dialog, detail);
        });
    };
    QObject::connect(files, &QFileSystemModel::directoryLoaded, dialog, fitSoon);
    QObject::connect(files, &QFileSystemModel::rootPathChanged, dialog, fitSoon);
    QAbstractItemModel *shown = detail->model();
    QObject::connect(shown, &QAbstractItemModel::rowsInserted, dialog, fitSoon);
    QObject::connect(shown, &QAbstractItemModel::dataChanged, dialog, fitSoon);
    QObject::connect(shown, &QAbstractItemModel::layoutChanged, dialog, fitSoon);
    QObject::connect(shown, &QAbstractItemModel::modelReset, dialog, fitSoon);
    dialog->installEventFilter(new FitOnShow(dialog, fitSoon));
    // The detail view chosen while a folder is shown in the list view: hidden, it measured no rows.
    detail->installEventFilter(new FitOnShow(detail, fitSoon));
}

} // namespace

FileListLocale::FileListLocale(QObject *parent)
    : QObject(parent) {}

void FileListLocale::install() {
    installAppFilterOnce<FileListLocale>();
}

bool FileListLocale::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Polish) {
        // Only a dialog drawn by Qt has a list (a native one has no model to view).
        if (auto *dialog = qobject_cast<QFileDialog *>(watched);
            dialog && !dialog->proxyModel() && dialog->findChild<QFileSystemModel *>()) {
            dialog->setProxyModel(new ProgramLocaleColumns(dialog));
            // Spanish kinds and dates are longer than Qt's columns at the dialog's first size ("im…EG"): in every
            // folder shown they get what they need, and the name the rest.
            auto *detail = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            auto *files = dialog->findChild<QFileSystemModel *>();
            if (detail && files)
                fitOnEveryChange(dialog, files, detail);
        }
    }
    return false;
}
