/*
 * Decides where a freshly signed-in user goes and swaps this page for that destination. The
 * constructor picks one of two panels behind a spinner, a welcome or a wrong-form notice, from the
 * role and the form of the program, then starts the timed check. That check stops at the notice
 * for a conflicting role; otherwise it shows the welcome briefly and routes. The timer and the
 * welcome button share one routing coroutine, and m_redirected keeps the second arrival from
 * routing again. The notice offers two ways out, both ending at the login page, one of them
 * through a sign-out.
 */
#include "screens/acceso/role_redirect_screen.h"

#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/spinner.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/acceso/repartidor_suspended_screen.h"
#include "screens/panel/page_registry.h"
#include "services/service_text.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcRouting, "quenzar.routing")

using namespace std::chrono_literals;

namespace {

// The scale multiplies the label's own font size, so the text follows the application font: with a
// 10 pt default, 1.5 gives 15 pt and 1.2 gives 12 pt.
QLabel *boldLabel(const QString &text, qreal scale, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * scale);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QPushButton *filledButton(const QString &text, const QString &objectName, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: #1E88E5; color: white; border: none;"
                                         " border-radius: 8px; font-weight: bold; padding: 0 16px; }"));
    return button;
}

} // namespace

// A super administrator or an unknown role conflicts with neither form. The constructor's choice
// of panel tests the same role and form pairs, so a change here has to be made there too;
// otherwise the check would stop on a welcome panel or route away from a notice.
bool RoleRedirectScreen::roleConflicts(const QString &role) {
    if (appForm() == AppForm::Phone)
        return role == Rol::Administrador || role == Rol::Empleado;
    return role == Rol::Repartidor;
}

RoleRedirectScreen::RoleRedirectScreen(QString userRole, QString userName, std::optional<QString> userEmail,
                                       QWidget *parent)
    : QWidget(parent)
    , m_userRole(std::move(userRole))
    , m_userName(std::move(userName))
    , m_userEmail(std::move(userEmail)) {
    setObjectName(QStringLiteral("RoleRedirectScreen"));
    // A QWidget subclass paints a style sheet background only with this attribute. The selector
    // below names the object, so the gradient stays off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#RoleRedirectScreen { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                                 " stop:0 #1E88E5, stop:1 #0D47A1); }"));
    auto *outer = new QVBoxLayout(this);
    auto *card = new RoundedCard(Qt::white, 16, this);
    card->setObjectName(QStringLiteral("routingCard"));
    addCenteredCard(outer, card, 400);

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(10);
    auto *logo = new QLabel(card);
    logo->setPixmap(Icons::productLogo(150, devicePixelRatioF()));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addWidget(boldLabel(QStringLiteral("Paquetería"), 1.5, card));
    auto *product = new QLabel(QStringLiteral("Quenzar Pro"), card);
    product->setAlignment(Qt::AlignCenter);
    product->setStyleSheet(QStringLiteral("color: #607D8B;"));
    layout->addWidget(product);
    layout->addSpacing(8);

    // Holds the spinner panel and one result panel. The first page added becomes the current one,
    // which matches m_loading starting as true.
    m_body = new QStackedWidget(card);
    m_loadingPanel = new QWidget(m_body);
    auto *loadingLayout = new QVBoxLayout(m_loadingPanel);
    loadingLayout->addWidget(new Spinner(m_loadingPanel), 0, Qt::AlignHCenter);
    auto *checking = new QLabel(QStringLiteral("Verificando acceso..."), m_loadingPanel);
    checking->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(checking);
    m_body->addWidget(m_loadingPanel);

    // Only the panel that fits is built, as role and form do not change during the page's life.
    // The last branch takes every pair that does not conflict, a role without a start page
    // included; such a user sees the welcome but is not routed.
    if (appForm() == AppForm::Desktop && m_userRole == Rol::Repartidor) {
        m_resultPanel = _buildWrongFormPanel(
            QStringLiteral("phone"), QStringLiteral("Acceso desde Móvil Requerido"),
            QStringLiteral(
                "Como repartidor, necesitas usar la aplicación móvil para acceder a tus órdenes y funciones."));
        m_resultPanel->setObjectName(QStringLiteral("_buildRepartidorWebMessage"));
    } else if (appForm() == AppForm::Phone && m_userRole == Rol::Administrador) {
        m_resultPanel =
            _buildWrongFormPanel(QStringLiteral("computer"), QStringLiteral("Acceso desde Web Requerido"),
                                 QStringLiteral("Como administrador, necesitas acceder desde una computadora o "
                                                "tablet para gestionar el sistema completo."));
        m_resultPanel->setObjectName(QStringLiteral("_buildAdminMobileMessage"));
    } else if (appForm() == AppForm::Phone && m_userRole == Rol::Empleado) {
        m_resultPanel = _buildWrongFormPanel(QStringLiteral("computer"), QStringLiteral("Acceso desde Web Requerido"),
                                             QStringLiteral("Como empleado, necesitas acceder desde una computadora o "
                                                            "tablet para gestionar órdenes y atender soporte."));
        m_resultPanel->setObjectName(QStringLiteral("_buildEmpleadoMobileMessage"));
    } else {
        m_resultPanel = _buildCorrectAccess();
        m_resultPanel->setObjectName(QStringLiteral("_buildCorrectAccess"));
    }
    m_body->addWidget(m_resultPanel);
    layout->addWidget(m_body);

    // Comes last because a conflicting role reaches setLoading() with no wait before it, and that
    // needs the stack and both panels in place.
    _handleRoleRedirect();
}

QWidget *RoleRedirectScreen::_buildCorrectAccess() {
    auto *panel = new QWidget(m_body);
    auto *layout = new QVBoxLayout(panel);
    layout->setSpacing(10);
    auto *icon = new QLabel(panel);
    icon->setPixmap(Icons::pixmap(QStringLiteral("check_circle"), QColor(0x43, 0xA0, 0x47), 56));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(boldLabel(QStringLiteral("¡Bienvenido ") + m_userName + QStringLiteral("!"), 1.2, panel));
    // The wording depends on the role alone: this panel is built for a courier only on the phone
    // form, since the desktop form gives him the notice instead.
    auto *line = new QLabel(m_userRole == Rol::Repartidor ? QStringLiteral("Acceso correcto desde móvil")
                                                          : QStringLiteral("Acceso correcto desde web"),
                            panel);
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(QStringLiteral("color: #607D8B;"));
    layout->addWidget(line);
    auto *next = filledButton(QStringLiteral("Continuar"), QStringLiteral("continuar"), panel);
    next->setIcon(Icons::icon(QStringLiteral("arrow_forward"), Qt::white, 20));
    // Right-to-left layout puts the arrow after the text instead of before it.
    next->setLayoutDirection(Qt::RightToLeft);
    // Lets the user skip the rest of the welcome pause. The timer's own call still arrives later
    // and returns at the m_redirected test.
    connect(next, &QPushButton::clicked, this, [this] { _redirectToCorrectPlatform(); });
    layout->addWidget(next);
    return panel;
}

// Shared by the three notices, which differ in icon, title and explanation. The caller sets the
// panel's object name.
QWidget *RoleRedirectScreen::_buildWrongFormPanel(const QString &iconName, const QString &title,
                                                  const QString &explanation) {
    auto *panel = new QWidget(m_body);
    auto *layout = new QVBoxLayout(panel);
    layout->setSpacing(10);
    auto *icon = new QLabel(panel);
    icon->setPixmap(Icons::pixmap(iconName, QColor(0xFB, 0x8C, 0x00), 56));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(boldLabel(title, 1.2, panel));
    auto *hello = new QLabel(QStringLiteral("Hola ") + m_userName + QStringLiteral("!"), panel);
    hello->setAlignment(Qt::AlignCenter);
    layout->addWidget(hello);
    auto *text = new QLabel(explanation, panel);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: #607D8B;"));
    layout->addWidget(text);
    auto *back = filledButton(QStringLiteral("Volver al Login"), QStringLiteral("volverAlLogin"), panel);
    connect(back, &QPushButton::clicked, this, [this] { _backToLogin(); });
    layout->addWidget(back);
    auto *logout = new QPushButton(QStringLiteral("Cerrar Sesión"), panel);
    logout->setObjectName(QStringLiteral("cerrarSesion"));
    logout->setFlat(true);
    logout->setCursor(Qt::PointingHandCursor);
    logout->setStyleSheet(QStringLiteral("QPushButton { color: #E53935; border: none; padding: 6px; }"));
    connect(logout, &QPushButton::clicked, this, [this] { _logout(); });
    layout->addWidget(logout);
    return panel;
}

// Keeps the flag and the visible panel in step; changing the stack's page directly would leave
// isLoading() wrong.
void RoleRedirectScreen::setLoading(bool loading) {
    m_loading = loading;
    m_body->setCurrentWidget(loading ? m_loadingPanel : m_resultPanel);
}

// A conflicting role ends here with the notice showing and no redirect. Any other role sees the
// spinner for 500 ms and the welcome for another 500 ms, so routing starts about one second after
// the page is built.
PageTask<> RoleRedirectScreen::_handleRoleRedirect() {
    Log::info(lcRouting(), QStringLiteral("Rol recibido: \"%1\"").arg(m_userRole));
    if (roleConflicts(m_userRole)) {
        Log::warning(lcRouting(),
                     QStringLiteral("El rol %1 no se atiende en esta versión del programa").arg(m_userRole));
        setLoading(false);
        co_return;
    }
    co_await sleepFor(500ms);
    setLoading(false);
    co_await sleepFor(500ms);
    co_await _redirectToCorrectPlatform();
}

// Picks the start page by role, builds it and replaces this page with it. The flag is set in each
// branch that has a destination, not at the top, so a call that finds no destination leaves the
// page free to try again.
PageTask<> RoleRedirectScreen::_redirectToCorrectPlatform() {
    // "Continuar" and the timer can both arrive here; the page routes once.
    if (m_redirected)
        co_return;
    // Tested before the flag is set: a call made while the page is in no navigator does not use up
    // its one redirect.
    if (!Navigator::of(this))
        co_return;
    QWidget *next = nullptr;
    if (m_userRole == Rol::SuperAdmin) {
        m_redirected = true;
        next = PageRegistry::create(PageId::SuperAdminDashboardScreen);
    } else if (m_userRole == Rol::Repartidor && appForm() == AppForm::Phone) {
        // Must be set before the co_await below. While the query is under way the event loop runs,
        // and a press on the button would otherwise start a second query and a second replacement.
        m_redirected = true;
        bool suspended = false;
        if (const std::optional<User> user = supabase().auth().currentUser()) {
            try {
                const QJsonObject row = co_await supabase()
                                            .from(QStringLiteral("usuarios"))
                                            .select(QStringLiteral("cuenta_suspendida, nombre, email"))
                                            .eq(QStringLiteral("auth_id"), user->id)
                                            .single();
                suspended = esVerdadero(row.value(QStringLiteral("cuenta_suspendida")));
                // A QJsonDocument holds an array or an object at its top level, so the value is
                // wrapped in an array to be printed. The log then shows its JSON type as well:
                // [true], ["true"] and [null] stay distinct.
                Log::info(
                    lcRouting(),
                    QStringLiteral("cuenta_suspendida = %1")
                        .arg(QString::fromUtf8(
                            QJsonDocument(QJsonArray{row.value("cuenta_suspendida")}).toJson(QJsonDocument::Compact))));
            } catch (const std::exception &e) {
                // A failed read lets the courier through to his board.
                Log::warning(lcRouting(),
                             QStringLiteral("No se pudo leer la suspensión: %1").arg(ServiceText::forLog(e)));
            }
        }
        next = suspended ? static_cast<QWidget *>(new RepartidorSuspendedScreen)
                         : PageRegistry::create(PageId::RepartidorMobileScreen);
    } else if (m_userRole == Rol::Administrador) {
        m_redirected = true;
        next = PageRegistry::create(PageId::DashboardScreen);
    } else if (m_userRole == Rol::Empleado) {
        m_redirected = true;
        next = PageRegistry::create(PageId::EmpleadoOrdenesScreen);
    } else {
        Log::warning(lcRouting(), QStringLiteral("Sin página de inicio para el rol \"%1\"").arg(m_userRole));
        co_return;
    }
    // Looked up again because the courier branch may have waited on the network since the first
    // test. With no navigator to hand the new page to, it is deleted here, as it has no parent to
    // do so.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushReplacement(next);
    else
        delete next;
}

// Opens the login page without calling signOut(), unlike _logout(), and clears the pages beneath
// so that going back cannot return here.
void RoleRedirectScreen::_backToLogin() {
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(new LoginSupabaseScreen);
}

// Showing the spinner first also hides the notice's buttons, so neither can be pressed while the
// sign-out runs. After a successful sign-out the spinner stays for another 500 ms. A failure is
// logged, and the login page opens in that case too.
PageTask<> RoleRedirectScreen::_logout() {
    setLoading(true);
    try {
        co_await supabase().auth().signOut();
        co_await sleepFor(500ms);
    } catch (const std::exception &e) {
        Log::error(lcRouting(), QStringLiteral("Error al cerrar sesión: %1").arg(ServiceText::forLog(e)));
        setLoading(false);
    }
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(new LoginSupabaseScreen);
}
