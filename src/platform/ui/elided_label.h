#pragma once

#include <QLabel>

// A one-line label that draws as much of its text as fits, ending in "…" when cut, with the whole text as its
// tooltip then. It asks for no more width than a few letters, so a long name never pushes its box wider;
// text() stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // What is drawn at the present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
