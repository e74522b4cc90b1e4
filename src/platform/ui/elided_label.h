#pragma once

#include <QLabel>

// The lines `text` takes wrapped at word boundaries within `width`, at most `lines` of them, the last ending in "…"
// when the text goes on.
QStringList elideToLines(const QString &text, const QFont &font, int width, int lines);

// A label that draws as much of its text as fits, ending in "…" when cut, with the whole text as its tooltip
// then: one line, or up to setMaximumLines() lines wrapped at word boundaries. Its minimum is a few letters, so a
// long name never pushes its box wider; it asks for its text's width, which a row gives it before a stretch;
// text() stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setMaximumLines(int lines);
    // What is drawn at the present width, its lines joined by line feeds.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maximumLines = 1;
};
