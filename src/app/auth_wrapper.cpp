/*
 * Chooses what fills the gate: a progress page, the sign-in page or the role routing page. The
 * constructor shows the progress page and starts the check of the stored session, then listens for
 * later authentication changes. Unless the sign-in page is busy with its own sign-in, both lead to
 * setSignedOut or to a role lookup, which set the flags and user fields before calling showState.
 * Only showState replaces m_child.
 */
#include "app/auth_wrapper.h"

#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/spinner.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/acceso/role_redirect_screen.h"
#include "services/service_text.h"

#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcGate, "quenzar.gate")

namespace {
// The blank page with a centred progress indicator shown while the gate decides.
QWidget *loadingPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("authLoading"));
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(new Spinner(page), 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}
} // namespace

AuthWrapper::AuthWrapper(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AuthWrapper"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    showState();
    _checkAuthState();
    connect(&supabase().auth(), &AuthClient::authStateChanged, this,
            [this](AuthChangeEvent event, const std::optional<Session> &session) {
                Log::info(lcGate(), QStringLiteral("Cambio de sesión: %1").arg(authChangeEventName(event)));
                if (!session) {
                    m_userRole.clear();
                    setSignedOut();
                    return;
                }
                // Going on could end in showState deleting the sign-in page in the middle of its
                // own sign-in. _loadUserRole asks again after its requests, since the answer can
                // change while it waits.
                if (signInPageIsRouting()) {
                    Log::info(lcGate(), QStringLiteral("La página de inicio de sesión sigue con este usuario"));
                    return;
                }
                _loadUserRole(session->user.id);
            });
}

bool AuthWrapper::signInPageIsRouting() const {
    // The cast gives null for the progress page, the routing page and an empty m_child, so all
    // three count as not routing.
    const auto *login = qobject_cast<const LoginSupabaseScreen *>(m_child.data());
    return login && login->isBusy();
}

PageTask<> AuthWrapper::_checkAuthState() {
    try {
        const std::optional<Session> session = supabase().auth().currentSession();
        if (!session) {
            setSignedOut();
            co_return;
        }
        // The throw lands in this function's own catch, so such a session ends at the sign-in page
        // without a refresh.
        if (session->expiresAt <= 0)
            throw std::runtime_error("sesión sin fecha de expiración");
        // expiresAt counts seconds, the clock milliseconds: 1700000000999 becomes 1700000000, and
        // a session expiring at exactly that second is already refreshed.
        const qint64 now = appClock().nowMsecsSinceEpoch() / 1000;
        if (session->expiresAt > now) {
            co_await _loadUserRole(session->user.id);
            co_return;
        }
        Log::progress(lcGate(), QStringLiteral("La sesión guardada expiró; se renueva"));
        const std::optional<Session> refreshed = co_await supabase().auth().refreshSession();
        if (!refreshed) {
            setSignedOut();
            co_return;
        }
        co_await _loadUserRole(refreshed->user.id);
    } catch (const std::exception &e) {
        Log::warning(lcGate(), QStringLiteral("No se pudo restaurar la sesión: %1").arg(ServiceText::forLog(e)));
        setSignedOut();
    }
}

// The id is taken by value because the coroutine outlives the caller's session object; a reference
// could dangle once the first request suspends.
PageTask<> AuthWrapper::_loadUserRole(QString authUserId) {
    std::optional<QJsonObject> row;
    try {
        Log::progress(lcGate(), QStringLiteral("Buscando usuario por id %1").arg(authUserId));
        row = co_await supabase()
                  .from(QStringLiteral("usuarios"))
                  .select(QStringLiteral("rol, nombre, email"))
                  .eq(QStringLiteral("id"), authUserId)
                  .single();
    } catch (const std::exception &e) {
        Log::info(lcGate(), QStringLiteral("Sin usuario por id (%1); se busca por email").arg(ServiceText::forLog(e)));
    }
    // A failed lookup by id arrives here with its exception only logged. The second request stands
    // outside that handler because C++ forbids co_await inside a catch block.
    if (!row) {
        const std::optional<User> user = supabase().auth().currentUser();
        if (!user || user->email.isEmpty()) {
            setSignedOut();
            co_return;
        }
        try {
            row = co_await supabase()
                      .from(QStringLiteral("usuarios"))
                      .select(QStringLiteral("rol, nombre, email"))
                      .eq(QStringLiteral("email"), user->email)
                      .single();
        } catch (const std::exception &e) {
            Log::warning(lcGate(),
                         QStringLiteral("Sin usuario por email %1: %2").arg(user->email, ServiceText::forLog(e)));
        }
        if (!row) {
            // No row, no role: the sign-in page; the session stays with the client.
            setSignedOut();
            co_return;
        }
    }
    // A lookup started before the user pressed "INICIAR SESIÓN" must not take the page from under him.
    if (signInPageIsRouting())
        co_return;
    const Usuario usuario = Usuario::fromJson(*row);
    Log::success(lcGate(), QStringLiteral("Usuario encontrado: %1 (%2)").arg(usuario.nombreParaMostrar(), usuario.rol));
    m_signedIn = true;
    m_userRole = usuario.rol;
    m_userName = usuario.nombreParaMostrar();
    m_userEmail = usuario.email;
    m_loading = false;
    showState();
}

// Nothing here sets m_loading back to true, so the progress page appears only before the first
// decision.
void AuthWrapper::setSignedOut() {
    m_signedIn = false;
    m_loading = false;
    showState();
}

void AuthWrapper::showState() {
    QWidget *next = nullptr;
    // Loading is tested first because m_signedIn is also false before anything is decided.
    if (m_loading) {
        // The progress page is a plain QWidget, so its object name identifies it where the other
        // pages use a cast.
        if (m_child && m_child->objectName() == QLatin1String("authLoading"))
            return;
        next = loadingPage();
    } else if (!m_signedIn) {
        if (qobject_cast<LoginSupabaseScreen *>(m_child))
            return;
        next = new LoginSupabaseScreen;
    } else {
        // The same user again keeps the routing page and its state, so it routes only once.
        auto *routing = qobject_cast<RoleRedirectScreen *>(m_child);
        if (routing && routing->userRole() == m_userRole && routing->userName() == m_userName)
            return;
        next = new RoleRedirectScreen(m_userRole, m_userName, m_userEmail);
    }
    if (m_child) {
        layout()->removeWidget(m_child);
        m_child->hide();
        // Deletion waits for the event loop, as code of the old page may still be on the call
        // stack; hiding it keeps it out of sight until then.
        m_child->deleteLater();
    }
    m_child = next;
    // The new page was made without a parent; adding it to the layout makes the gate its owner.
    layout()->addWidget(next);
}
