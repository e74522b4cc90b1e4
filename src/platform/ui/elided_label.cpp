#include "platform/ui/elided_label.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent) {
    // A row gives it its text's width before any stretch beside it, and what is left when nothing stretches; a short
    // row squeezes it down to a few letters and "…". (Ignored, it asked for nothing: beside a stretch it got no width
    // and showed neither its text nor "…".)
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setMaximumLines(int lines) {
    m_maximumLines = qMax(1, lines);
    updateGeometry();
    update();
}

QStringList elideToLines(const QString &text, const QFont &font, int width, int lines) {
    const QFontMetrics metrics(font);
    if (lines <= 1)
        return {metrics.elidedText(text, Qt::ElideRight, width)};
    QStringList shown;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (shown.size() == lines - 1) {
            shown << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        shown << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return shown;
}

QString ElidedLabel::shownText() const {
    return elideToLines(text(), font(), qMax(0, contentsRect().width()), m_maximumLines).join(QLatin1Char('\n'));
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return QSize(QLabel::sizeHint().width(), m_maximumLines * fontMetrics().lineSpacing() + m.top() + m.bottom());
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("Mm…")),
                 m_maximumLines == 1 ? QLabel::minimumSizeHint().height() : sizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    const QString shown = shownText();
    // The whole text is a hover away only when it was cut (set here: every new text or width is painted).
    setToolTip(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')) == text() ? QString() : text());
    QPainter painter(this);
    const int flags = m_maximumLines == 1 ? int(alignment()) | Qt::TextSingleLine : int(alignment());
    style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), shown, foregroundRole());
}
