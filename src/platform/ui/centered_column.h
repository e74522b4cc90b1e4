#pragma once

#include <QMargins>
#include <QWidget>

// The content of a scroll area that holds one column: as wide as the area allows up to `maxWidth`, centred, and
// exactly as tall as the column asks for that width. A box layout with stretches around the column measures the
// column's height at another width than it gets, which squeezed long forms of wrapped texts.
class CenteredColumn : public QWidget {
    Q_OBJECT
public:
    CenteredColumn(QWidget *column, int maxWidth, QMargins margins = {}, QWidget *parent = nullptr);

    QWidget *column() const { return m_column; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int columnWidth(int width) const;
    void refit();
    void place();

    QWidget *m_column;
    int m_maxWidth;
    QMargins m_margins;
    bool m_refitPending = false;
};
