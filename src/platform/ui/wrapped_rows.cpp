#include "platform/ui/wrapped_rows.h"

#include "platform/ui/elided_label.h"

#include <QApplication>
#include <QListView>
#include <QStyle>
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
        measured.rect = QRect(0, 0, std::max(1, rowWidth() - 2 * m_padding), 1);
        measured.features |= QStyleOptionViewItem::WrapText;
        const QSize size = QStyledItemDelegate::sizeHint(measured, index);
        return QSize(std::min(size.width(), std::max(1, rowWidth())), size.height());
    }

    QString shown(const QModelIndex &index) const {
        QStyleOptionViewItem option;
        option.initFrom(m_list->viewport());
        option.widget = m_list;
        option.rect = m_list->visualRect(index);
        option.decorationSize = m_list->iconSize();
        option.features |= QStyleOptionViewItem::WrapText;
        initStyleOption(&option, index);
        return option.text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariantList limits = index.data(WrappedRows::kParagraphLinesRole).toList();
        if (limits.isEmpty())
            return;
        const QWidget *widget = option->widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        // The text's own margins inside its rectangle, and the rectangle no wider than the row's (measuring passes
        // a narrower one), so that the toolkit's own wrapping of what is kept never makes another line.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        QStyleOptionViewItem atRow(*option);
        atRow.rect.setWidth(std::min(atRow.rect.width(), std::max(1, rowWidth() - 2 * m_padding)));
        const int width =
            std::max(1, style->subElementRect(QStyle::SE_ItemViewItemText, &atRow, widget).width() - 2 * margin);
        // The delegate has already turned the text's line feeds into line separators.
        QStringList paragraphs = option->text.split(QChar::LineSeparator);
        for (int i = 0; i < paragraphs.size() && i < limits.size(); ++i)
            if (const int lines = limits.at(i).toInt(); lines > 0)
                paragraphs[i] = elideToLines(paragraphs.at(i), option->font, width, lines).join(QLatin1Char(' '));
        option->text = paragraphs.join(QChar::LineSeparator);
    }

private:
    int rowWidth() const { return m_list->viewport()->width() - 2 * m_list->spacing(); }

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

QString shownText(const QListView *list, const QModelIndex &index) {
    const auto *delegate = dynamic_cast<const WrappedRowDelegate *>(list->itemDelegate());
    return delegate ? delegate->shown(index) : index.data(Qt::DisplayRole).toString();
}

} // namespace WrappedRows
