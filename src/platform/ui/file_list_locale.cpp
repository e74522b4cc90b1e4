#include "platform/ui/file_list_locale.h"

#include "platform/ui/app_filter.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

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
        }
    }
    return false;
}
