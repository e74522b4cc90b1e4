#include "platform/ui/form_field.h"

#include "platform/ui/icons.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The forms' text box: white with rounded corners and a grey frame, blue and twice as thick while it has the focus.
// Drawn here rather than styled: a style sheet would be parsed and applied before the sign-in page's first paint.
class FramedEdit : public QLineEdit {
public:
    explicit FramedEdit(QWidget *parent)
        : QLineEdit(parent) {
        setFrame(false);
        // The style fills the box's rectangle with the base colour; the rounded fill below shows instead.
        QPalette colours = palette();
        colours.setColor(QPalette::Base, Qt::transparent);
        setPalette(colours);
        fitMarginsToFrame();
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal width = frameWidth();
            p.setPen(QPen(hasFocus() ? QColor(0x1E, 0x88, 0xE5) : QColor(0xB0, 0xBE, 0xC5), width));
            p.setBrush(Qt::white);
            const qreal inset = width / 2;
            p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8 - inset, 8 - inset);
        }
        QLineEdit::paintEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override {
        QLineEdit::focusInEvent(event);
        fitMarginsToFrame();
    }
    void focusOutEvent(QFocusEvent *event) override {
        QLineEdit::focusOutEvent(event);
        fitMarginsToFrame();
    }

private:
    int frameWidth() const { return hasFocus() ? 2 : 1; }
    // Ten pixels between the frame and the text, whichever its width.
    void fitMarginsToFrame() {
        const int margin = frameWidth() + 10;
        setTextMargins(margin, 0, margin, 0);
    }
};

} // namespace

FormField::FormField(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(label, this))
    , m_edit(new FramedEdit(this))
    , m_error(new QLabel(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The captions take their colours from the palette: a style sheet per label would be parsed and applied at
    // every start, and the sign-in page is the first thing shown.
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    QPalette labelColours = m_label->palette();
    labelColours.setColor(QPalette::WindowText, QColor(0x54, 0x6E, 0x7A));
    m_label->setPalette(labelColours);
    m_edit->setMinimumHeight(40);
    m_error->setObjectName(QStringLiteral("fieldError"));
    QPalette errorColours = m_error->palette();
    errorColours.setColor(QPalette::WindowText, QColor(0xD3, 0x2F, 0x2F));
    m_error->setPalette(errorColours);
    QFont small = m_error->font();
    small.setPixelSize(11);
    m_error->setFont(small);
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(m_error);
}

bool FormField::validate() {
    const QString error = m_validator ? m_validator(m_edit->text()) : QString();
    setError(error);
    return error.isEmpty();
}

void FormField::setError(const QString &error) {
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    m_edit->setProperty("invalid", !error.isEmpty());
}

QString FormField::error() const {
    return m_error->isVisible() ? m_error->text() : QString();
}

void FormField::makePasswordField() {
    m_edit->setEchoMode(QLineEdit::Password);
    if (m_eye)
        return;
    m_eye = new QAction(this);
    m_eye->setObjectName(QStringLiteral("passwordVisibility"));
    m_edit->addAction(m_eye, QLineEdit::TrailingPosition);
    connect(m_eye, &QAction::triggered, this, [this] {
        m_edit->setEchoMode(isTextHidden() ? QLineEdit::Normal : QLineEdit::Password);
        updateEye();
    });
    updateEye();
}

void FormField::updateEye() {
    // An open eye while the text is hidden (press to show it), a crossed-out eye while it is shown.
    const bool hidden = isTextHidden();
    m_eye->setIcon(
        Icons::icon(hidden ? QStringLiteral("eye") : QStringLiteral("eye_off"), QColor(0x60, 0x7D, 0x8B), 20));
    m_eye->setToolTip(hidden ? QStringLiteral("Mostrar contraseña") : QStringLiteral("Ocultar contraseña"));
    m_eye->setProperty("showsOpenEye", hidden);
}
