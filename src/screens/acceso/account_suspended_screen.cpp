/*
 * Puts up a fixed notice card and offers one action, the sign-out. The constructor builds the
 * widgets once and connects the button; nothing here is polled or refreshed afterwards. A click
 * starts a coroutine that ends the session first and only then has the navigator drop its pages
 * and open a new login page, so a failed sign-out changes nothing on screen.
 */
#include "screens/acceso/account_suspended_screen.h"

#include "platform/log.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/wrap_anywhere_label.h"
#include "screens/acceso/login_supabase_screen.h"
#include "services/service_text.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSuspended, "quenzar.suspended")

namespace {
// `parent` owns the label, so callers only have to place it in a layout. With an empty `style` no
// style sheet is set and the label keeps the look it inherits.
QLabel *centered(const QString &text, QWidget *parent, const QString &style = {}) {
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}
} // namespace

AccountSuspendedScreen::AccountSuspendedScreen(QWidget *parent)
    : QWidget(parent) {
    // The name is also the selector in the style sheet below, so the two must change together.
    // Selecting by name keeps the grey background off the child widgets.
    setObjectName(QStringLiteral("AccountSuspendedScreen"));
    // A QWidget subclass does not paint a style sheet's background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#AccountSuspendedScreen { background: #F5F5F5; }"));
    auto *outer = new QVBoxLayout(this);
    auto *card = new RoundedCard(Qt::white, 16, this);
    addCenteredCard(outer, card, 500);

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    auto *lock = new QLabel(card);
    lock->setObjectName(QStringLiteral("lockIcon"));
    lock->setPixmap(Icons::pixmap(QStringLiteral("lock"), QColor(0xE5, 0x39, 0x35), 80));
    layout->addWidget(lock, 0, Qt::AlignHCenter);
    auto *title = centered(QStringLiteral("Cuenta Suspendida"), card);
    QFont tf = title->font();
    tf.setBold(true);
    // Relative to the font in force: a 10 pt default gives a 16 pt title.
    tf.setPointSizeF(tf.pointSizeF() * 1.6);
    title->setFont(tf);
    layout->addWidget(title);
    layout->addWidget(centered(QStringLiteral("Su cuenta está suspendida temporalmente."), card));
    layout->addWidget(
        centered(QStringLiteral("Por favor comuníquese con soporte a"), card, QStringLiteral("color: #546E7A;")));
    // The address reads whole at any width: a phone's card breaks it where its line ends.
    auto *contact = new WrapAnywhereLabel(settings().supportEmail, card);
    contact->setObjectName(QStringLiteral("supportContact"));
    contact->setAlignment(Qt::AlignCenter);
    contact->setStyleSheet(QStringLiteral("font-weight: bold; border: 1px solid #B0BEC5; border-radius: 8px;"
                                          " padding: 10px; background: #FAFAFA;"));
    layout->addWidget(contact);
    layout->addWidget(centered(QStringLiteral("para más información."), card, QStringLiteral("color: #546E7A;")));
    layout->addSpacing(8);

    m_logout = new QPushButton(QStringLiteral("Cerrar Sesión"), card);
    m_logout->setObjectName(QStringLiteral("cerrarSesion"));
    m_logout->setIcon(Icons::icon(QStringLiteral("logout"), Qt::white, 20));
    m_logout->setMinimumHeight(46);
    m_logout->setCursor(Qt::PointingHandCursor);
    m_logout->setStyleSheet(QStringLiteral("QPushButton { background: #E53935; color: white; border: none;"
                                           " border-radius: 8px; font-weight: bold; }"));
    // Nobody waits for the task: its outcome shows only as a page change or as a log line.
    connect(m_logout, &QPushButton::clicked, this, [this] { cerrarSesion(); });
    layout->addWidget(m_logout);

    auto *note = new RoundedCard(QColor(0xE3, 0xF2, 0xFD), 8, card);
    auto *noteLayout = new QHBoxLayout(note);
    noteLayout->setContentsMargins(12, 10, 12, 10);
    auto *info = new QLabel(note);
    info->setPixmap(Icons::pixmap(QStringLiteral("info"), QColor(0x1E, 0x88, 0xE5), 20));
    // Aligned to the top, the icon stays beside the first line when the text wraps.
    noteLayout->addWidget(info, 0, Qt::AlignTop);
    auto *noteText = new QLabel(
        QStringLiteral("Esta pantalla se muestra cuando su empresa ha sido desactivada por el administrador."), note);
    noteText->setWordWrap(true);
    noteText->setStyleSheet(QStringLiteral("color: #455A64; font-size: 11px;"));
    noteLayout->addWidget(noteText, 1);
    layout->addWidget(note);
}

PageTask<> AccountSuspendedScreen::cerrarSesion() {
    Log::progress(lcSuspended(), QStringLiteral("Cerrando sesión desde la cuenta suspendida"));
    try {
        co_await supabase().auth().signOut();
    } catch (const std::exception &e) {
        // The page stays: the button can be pressed again.
        Log::error(lcSuspended(), QStringLiteral("Error al cerrar sesión: %1").arg(ServiceText::forLog(e)));
        co_return;
    }
    // This comes last because the page itself is among those removed. Without a navigator the
    // session is closed but the page stays.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(new LoginSupabaseScreen);
}
