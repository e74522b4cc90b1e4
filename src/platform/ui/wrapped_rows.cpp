#include "platform/ui/wrapped_rows.h"

#include <QListView>
#include <QStyledItemDelegate>

namespace {

// Measures each row at the width the list really gives it. The toolkit measures a list row as one long line
// (its width unknown), then draws it at the list's width: the wrapped lines that do not fit are cut.
class WrappedRowDelegate : public QStyledItemDelegate {
public:
    WrappedRowDelegate(QListView *list, int padding)
        : QStyledItemDelegate(list)
        , m_list(list)
        , m_padding(padding) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem measured(option);
        const int row = m_list->viewport()->width() - 2 * m_list->spacing();
        measured.rect = QRect(0, 0, std::max(1, row - 2 * m_padding), 1);
        measured.features |= QStyleOptionViewItem::WrapText;
        const QSize size = QStyledItemDelegate::sizeHint(measured, index);
        return QSize(std::min(size.width(), std::max(1, row)), size.height());
    }

private:
    QListView *m_list;
    int m_padding;
};

} // namespace

namespace WrappedRows {

void apply(QListView *list, int padding) {
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideRight);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(false);
    // Measured again at each new width.
    list->setResizeMode(QListView::Adjust);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setItemDelegate(new WrappedRowDelegate(list, padding));
}

} // namespace WrappedRows
