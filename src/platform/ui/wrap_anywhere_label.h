#pragma once

#include <QLabel>

// A label for one long word users must read whole, an address above all: where the width ends, the text goes on
// on the next line, mid-word if it must (a wrapped QLabel breaks only between words, and an address wider than a
// phone lost its middle past the label's edge without a sign). Plain text; its box (border, padding, background)
// comes from its style sheet, as a QLabel's does.
class WrapAnywhereLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrapAnywhereLabel(const QString &text, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int textFlags() const;
    // What the frame and the margins take around the text.
    QSize around() const;
};
