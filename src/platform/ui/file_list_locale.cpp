#include "platform/ui/file_list_locale.h"

#include "platform/ui/app_filter.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

#include <algorithm>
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

// The dialog opens as wide as Qt's own columns need; the Spanish ones, fitted once a folder is read, need more
// ("Última modificación" and its dates ran past the list's edge): the dialog grows by what they lack, at every
// folder read (another folder's kinds can be longer), until the user sizes it himself (it stays inside the screen,
// DialogPlacement).
void widenOnEveryLoad(QFileDialog *dialog, QFileSystemModel *files, QTreeView *detail) {
    auto ours = std::make_shared<QSize>(); // the size this code left the dialog at
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        files, &QFileSystemModel::directoryLoaded, dialog,
        [dialog, detail, ours, connection] {
            if (ours->isValid() && dialog->size() != *ours) {
                QObject::disconnect(*connection); // sized by the user: his width stands
                return;
            }
            // The sidebar takes a share of what the dialog grows by: grow again by what is still lacking.
            for (int tries = 0; tries < 4; ++tries) {
                const int lacking = detail->header()->length() - detail->viewport()->width();
                const int before = dialog->width();
                if (lacking <= 0)
                    break;
                dialog->resize(before + lacking, dialog->height());
                if (dialog->width() == before)
                    break; // as wide as the screen lets it be
            }
            // Past the screen's width the names give way (Qt cuts them with "…"), never the kinds or dates.
            QHeaderView *header = detail->header();
            const int lacking = header->length() - detail->viewport()->width();
            if (lacking > 0) {
                const int narrowest = detail->fontMetrics().averageCharWidth() * 16;
                header->resizeSection(0, std::max(narrowest, header->sectionSize(0) - lacking));
            }
            *ours = dialog->size();
        },
        Qt::QueuedConnection);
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
            // Spanish kinds and dates are longer than Qt's columns at the dialog's first size ("im…EG"): once a
            // folder is read they get what they need, and the name the rest.
            auto *detail = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            auto *files = dialog->findChild<QFileSystemModel *>();
            if (detail && files)
                connect(files, &QFileSystemModel::directoryLoaded, detail, [detail] {
                    for (int column : {kSizeColumn, kKindColumn, kDateColumn})
                        detail->resizeColumnToContents(column);
                });
            if (detail && files)
                widenOnEveryLoad(dialog, files, detail);
        }
    }
    return false;
}
