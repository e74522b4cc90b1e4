#include "platform/ui/file_list_locale.h"

#include "platform/ui/app_filter.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// The columns of Qt's file list: name, size, kind, date modified.
constexpr int kSizeColumn = 1;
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
            dialog && !dialog->proxyModel() && dialog->findChild<QFileSystemModel *>())
            dialog->setProxyModel(new ProgramLocaleColumns(dialog));
    }
    return false;
}
