/*
 * Assembles a dialog from ready-made pieces and returns the code of the button that closed it. The
 * constructor lays out the header, an empty body and two button areas; the add methods append to
 * these in call order, so callers build from top to bottom and then await abrir. A button ends the
 * dialog through done(code). m_dismissible decides the other ways out: abrir, keyPressEvent and
 * closeEvent each consult it, so it has to be set before opening.
 */
#include "widgets/repartidor/dialogo_orden.h"

#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// What a dialog leaves of its window's width on each side.
constexpr int kMargenVentana = 10;

QColor tinteSuave(const QColor &color, qreal alpha = 0.10) {
    QColor c = color;
    c.setAlphaF(alpha);
    return c;
}

// Word wrap makes the label's height depend on its width, which is what showEvent relies on. The
// scale multiplies the current point size, so it needs a font set in points, not in pixels.
QLabel *etiquetaDialogo(QWidget *parent, const QString &text, bool bold, const QColor &color, qreal scale,
                        Qt::Alignment alignment) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    QFont f = label->font();
    f.setBold(bold);
    f.setPointSizeF(f.pointSizeF() * scale);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

} // namespace

DialogoOrden::DialogoOrden(QWidget *parent, const QString &icono, const QColor &colorIcono, const QString &titulo,
                           const QColor &colorTitulo)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dialogoOrden"));
    setWindowTitle(titulo);
    // Never wider than its window leaves room for (its long titles wrap): at 377 px it reached past a 360 px phone.
    const int cabe = parent ? parent->window()->width() - 2 * kMargenVentana : 460;
    // The maximum goes first because the minimum is derived from it. In a 360 px window both
    // become 340; in a 320 px one both become 300, so the minimum never exceeds the room; in a
    // wide window the dialog may range from 340 to 460.
    setMaximumWidth(std::min(460, cabe));
    setMinimumWidth(std::min(340, maximumWidth()));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(Icons::crisp(icono, colorIcono, 28, devicePixelRatioF()));
    // Aligned to the top so that the symbol stays beside the first line when a long title wraps.
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto *title = etiquetaDialogo(this, titulo, true, colorTitulo, 1.25, Qt::AlignLeft | Qt::AlignVCenter);
    title->setObjectName(QStringLiteral("dialogTitle"));
    header->addWidget(title, 1);
    layout->addLayout(header);

    m_body = new QVBoxLayout;
    m_body->setSpacing(10);
    layout->addLayout(m_body);
    layout->addSpacing(4);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    // The stretch comes before any button and so pushes the ones added later to the right; those
    // in m_wideButtons are stacked below and take the full width.
    m_buttons->addStretch();
    layout->addLayout(m_buttons);
    m_wideButtons = new QVBoxLayout;
    m_wideButtons->setSpacing(6);
    layout->addLayout(m_wideButtons);
}

void DialogoOrden::showEvent(QShowEvent *event) {
    // Narrower than its texts would like (a phone's window), it is as tall as they wrap at the width it has: sized
    // for its wider hint, the amount of a remittance was squeezed into half its line.
    if (layout() && layout()->hasHeightForWidth()) {
        // Counts the layout's margins and every wrapped label at the present width. The dialog is
        // only ever made taller here, so a larger height it already has is kept.
        const int alto = layout()->totalHeightForWidth(width());
        if (alto > height())
            resize(width(), alto);
    }
    QDialog::showEvent(event);
}

// The label belongs to the dialog; the pointer is returned so that the caller can change the text
// later.
QLabel *DialogoOrden::addText(const QString &text, bool bold, const QColor &color, qreal scale,
                              Qt::Alignment alignment) {
    QLabel *label = etiquetaDialogo(this, text, bold, color, scale, alignment);
    m_body->addWidget(label);
    return label;
}

RoundedCard *DialogoOrden::addBox(const QColor &color, const QStringList &lines, bool boldFirst, bool centred,
                                  const QString &icono) {
    auto *box = new RoundedCard(tinteSuave(color), 10, this);
    box->setBorder(color, 1);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 14, 10);
    if (!icono.isEmpty()) {
        auto *symbol = new QLabel(box);
        symbol->setPixmap(Icons::crisp(icono, color, 22, devicePixelRatioF()));
        row->addWidget(symbol, 0, Qt::AlignTop);
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    for (int i = 0; i < lines.size(); ++i) {
        // Centred boxes are bold throughout; otherwise only the first line can be, and only when
        // boldFirst is set.
        const bool bold = centred || (boldFirst && i == 0);
        column->addWidget(etiquetaDialogo(box, lines[i], bold, QColor(0x21, 0x21, 0x21), 1.0,
                                          centred ? Qt::AlignCenter : Qt::AlignLeft));
    }
    row->addLayout(column, 1);
    m_body->addWidget(box);
    return box;
}

RoundedCard *DialogoOrden::addAmountBox(const QColor &color, const QString &caption, const QString &value) {
    auto *box = new RoundedCard(tinteSuave(color), 10, this);
    box->setBorder(color, 2);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(etiquetaDialogo(box, caption, false, QColor(0x61, 0x61, 0x61), 1.0, Qt::AlignCenter));
    // The darkened shade keeps the figure legible on a background that is a 10 % tint of the same
    // colour.
    column->addWidget(etiquetaDialogo(box, value, true, color.darker(130), 1.6, Qt::AlignCenter));
    m_body->addWidget(box);
    return box;
}

// Unlike the boxes, a note has no border, and its text is always bold in a darker shade of its
// colour.
RoundedCard *DialogoOrden::addNote(const QColor &color, const QString &icono, const QString &text) {
    auto *note = new RoundedCard(tinteSuave(color), 8, this);
    auto *row = new QHBoxLayout(note);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    if (!icono.isEmpty()) {
        auto *symbol = new QLabel(note);
        symbol->setPixmap(Icons::crisp(icono, color, 20, devicePixelRatioF()));
        row->addWidget(symbol, 0, Qt::AlignTop);
    }
    row->addWidget(etiquetaDialogo(note, text, true, color.darker(140), 0.95, Qt::AlignLeft | Qt::AlignVCenter), 1);
    m_body->addWidget(note);
    return note;
}

// An invalid `fill` gives a plain text button, which never becomes the primary one. The object
// name is built from the text, so changing a caption also changes the name the button is found by.
QPushButton *DialogoOrden::addButton(const QString &text, int code, const QColor &fill, const QString &icono,
                                     bool ancho) {
    auto *button = new QPushButton(text, this);
    button->setObjectName(QStringLiteral("dialogButton_") + text);
    button->setMinimumHeight(38);
    button->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default, so a focused secondary one would otherwise take
    // the Return key from the primary.
    button->setAutoDefault(false);
    // The first filled button is the dialog's answer: Return presses it.
    if (fill.isValid() && !m_primario) {
        m_primario = button;
        Dialogs::setPrimary(button);
    }
    if (!icono.isEmpty())
        button->setIcon(Icons::icon(icono, fill.isValid() ? QColor(Qt::white) : QColor(0x42, 0x42, 0x42), 18));
    if (fill.isValid())
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                             " border-radius: 8px; padding: 6px 16px; font-weight: bold; }"
                                             "QPushButton:disabled { background: #BDBDBD; }")
                                  .arg(fill.name()));
    else
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #424242; border: none;"
                                             " padding: 6px 12px; }"));
    // done() hides the dialog without a close event, so buttons work even where closeEvent refuses
    // to close.
    connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
    if (ancho)
        m_wideButtons->addWidget(button);
    else
        m_buttons->addWidget(button);
    return button;
}

// Suspends until the dialog finishes and yields its result code. The pointer is used after the
// call begins, so the dialog must be alive when it is opened.
QCoro::Task<int> DialogoOrden::abrir(DialogoOrden *dialog) {
    // A dismissible one closes on a tap outside it too.
    if (dialog->m_dismissible) {
        const int code = co_await Dialogs::openDismissible(dialog);
        co_return code;
    }
    const int code = co_await Dialogs::open(dialog);
    co_return code;
}

void DialogoOrden::keyPressEvent(QKeyEvent *event) {
    // QDialog answers Escape with reject(), which does not pass through closeEvent, so the key
    // needs its own refusal here.
    if (event->key() == Qt::Key_Escape && !m_dismissible) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogoOrden::closeEvent(QCloseEvent *event) {
    // Covers the window's close button and calls to close(). With the event ignored the dialog
    // stays open, and whoever awaits abrir goes on waiting for a button.
    if (!m_dismissible) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
