#pragma once

#include <QScrollArea>

// A scroll area as tall as its content needs at the width it gets, up to its maximum height, and scrolling only
// beyond it: a short list shows its rows whole instead of a sliver, and the dialog or page holding it grows when
// rows arrive after it was shown. The content takes the area's width (no sideways scrolling).
class FittedScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit FittedScrollArea(QWidget *parent = nullptr);

    // Lets the area be squeezed down to `height` when its window has no more room (it scrolls then); by default it
    // keeps its content's whole height, up to its maximum.
    void setLeastHeight(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int fittedHeight() const;
    int m_lastWidth = -1;
    int m_least = -1;
};
