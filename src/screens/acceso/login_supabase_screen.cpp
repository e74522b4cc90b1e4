/*
 * Signs a user in and decides which page follows. One coroutine validates the fields,
 * authenticates, stores or forgets the credentials, and finds the user row by auth_id or, failing
 * that, by e-mail. The row's company and role then lead to the suspended page, to a refusal with a
 * sign-out, or onward; the e-mail path also shows a start dialog for three seconds. The busy flag
 * covers the whole sequence and is released where the user stays on this page. Remembered
 * credentials are read once, normally after the first paint.
 */
#include "screens/acceso/login_supabase_screen.h"

#include "data/regla_email.h"
#include "models/usuario.h"
#include "platform/app_form.h"
#include "platform/clock.h"
#include "platform/credential_store.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/after_paint.h"
#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form_field.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "screens/acceso/account_suspended_screen.h"
#include "screens/acceso/role_redirect_screen.h"
#include "screens/panel/page_registry.h"
#include "services/service_text.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcLogin, "quenzar.login")

using namespace std::chrono_literals;

namespace {

// The e-mail and the flag live in the preferences, while the password goes to the credential store
// alone. Renaming a key makes values saved under the old name unreachable.
const QString kSavedEmail = QStringLiteral("saved_email");
const QString kRememberCredentials = QStringLiteral("remember_credentials");
// The credential store entry that holds the remembered password.
const QString kPasswordEntry = QStringLiteral("saved_password");

// The empty line between the two parts makes the reason and the way out separate paragraphs in the
// dialog.
QString refusalMessage(const QString &first, const QString &second) {
    return first + QStringLiteral("\n\n") + second;
}

} // namespace

// The initial is drawn at once, so the logo's place is filled while a download runs. The real logo
// later goes into the same 120 by 120 label, and the layout does not move.
InicioSistemaDialog::InicioSistemaDialog(QWidget *parent, const QString &nombre)
    : QDialog(parent) {
    setObjectName(QStringLiteral("inicioSistemaDialog"));
    Dialogs::applyCardLook(this);
    setWindowTitle(nombre);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(14);
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("logoEmpresa"));
    m_logo->setFixedSize(120, 120);
    m_logo->setAlignment(Qt::AlignCenter);
    // Needs m_logo, so it cannot move above the label's creation.
    showInitial(nombre);
    auto *name = new QLabel(nombre, this);
    name->setObjectName(QStringLiteral("nombreEmpresa"));
    QFont f = name->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    name->setFont(f);
    name->setAlignment(Qt::AlignCenter);
    auto *line = new QLabel(QStringLiteral("Iniciando sistema de paquetería..."), this);
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(QStringLiteral("color: #546E7A;"));
    layout->addWidget(m_logo, 0, Qt::AlignHCenter);
    layout->addWidget(name);
    layout->addWidget(line);
    layout->addWidget(new Spinner(this, 32), 0, Qt::AlignHCenter);
}

// Paints the stand-by tile off screen and hands it to the logo label. The name \"norte\" gives the
// letter N; an empty name gives the dark tile with no letter.
void InicioSistemaDialog::showInitial(const QString &nombre) {
    QPixmap tile(120, 120);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x32, 0x38));
    p.drawRoundedRect(QRectF(0, 0, 120, 120), 16, 16);
    m_initial = nombre.isEmpty() ? QString() : nombre.left(1).toUpper();
    QFont f = font();
    f.setBold(true);
    // A pixel size ties the letter to the 120 pixel tile, whatever point size the dialog's font
    // has.
    f.setPixelSize(52);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 120, 120), Qt::AlignCenter, m_initial);
    // Painting must be finished before the pixmap is shared with the label.
    p.end();
    m_logo->setPixmap(tile);
    // Repeats the letter on the label as a dynamic property, which showLogo removes again.
    m_logo->setProperty("initial", m_initial);
}

// Uses the tile's side (120) and corner radius (16), so the logo takes exactly its place. Setting
// an invalid QVariant removes the dynamic property, which leaves no trace of the initial once a
// logo is shown.
void InicioSistemaDialog::showLogo(const QPixmap &logo) {
    m_logo->setPixmap(roundedCover(logo, 120, 16, devicePixelRatioF()));
    m_initial.clear();
    m_logo->setProperty("initial", QVariant());
}

// `url` is taken by value because the caller does not wait for this task, and a reference could
// outlive its string across the co_await. A failed download is only logged, and the initial stays.
PageTask<> InicioSistemaDialog::loadLogo(QString url) {
    const NetworkImage image = co_await NetworkImage::load(QUrl(url));
    if (image.ok())
        showLogo(image.pixmap);
    else
        Log::warning(lcLogin(), QStringLiteral("No se pudo cargar el logo %1: %2").arg(url, image.error));
}

// The flag is set before done(), so that a close event raised on the way out is accepted by
// closeEvent.
void InicioSistemaDialog::finish() {
    m_closing = true;
    done(QDialog::Accepted);
}

// QDialog answers Escape with reject(), which would end the notice early. Other keys keep their
// usual handling.
void InicioSistemaDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() != Qt::Key_Escape)
        QDialog::keyPressEvent(event);
}

// Ignoring the event keeps the window open when the user or the window system asks to close it.
// After finish() has set the flag, the event keeps its accepted state.
void InicioSistemaDialog::closeEvent(QCloseEvent *event) {
    if (!m_closing)
        event->ignore();
}

LoginSupabaseScreen::LoginSupabaseScreen(QWidget *parent)
    : QWidget(parent)
    , m_background(QColor(0x1E, 0x88, 0xE5), QColor(0x0D, 0x47, 0xA1)) {
    setObjectName(QStringLiteral("LoginSupabaseScreen"));

    // The white has an alpha of 110 out of 255, about 43 % opaque.
    RoundedCard *card = addScrollingCenteredCard(this, 350, QColor(255, 255, 255, 110));
    card->setObjectName(QStringLiteral("loginCard"));

    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(24, 24, 24, 24);
    form->setSpacing(12);

    auto *logo = new QLabel(card);
    logo->setObjectName(QStringLiteral("logoQuenzar"));
    logo->setPixmap(Icons::productLogo(220, devicePixelRatioF()));
    logo->setFixedSize(220, 220);
    form->addWidget(logo, 0, Qt::AlignHCenter);

    auto *title = new QLabel(QStringLiteral("Quenzar Pro"), card);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(tf.pointSizeF() * 1.8);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    auto *subtitle = new QLabel(QStringLiteral("Sistema de Logística"), card);
    subtitle->setAlignment(Qt::AlignCenter);
    // The colour goes through the palette for the reason given at the badge below.
    QPalette subtitleColours = subtitle->palette();
    subtitleColours.setColor(QPalette::WindowText, QColor(0x60, 0x7D, 0x8B));
    subtitle->setPalette(subtitleColours);
    // Drawn, not styled: a style sheet here would be parsed and applied before the page's first paint.
    auto *badge = new RoundedCard(QColor(0xE8, 0xF5, 0xE9), 10, card);
    badge->setObjectName(QStringLiteral("poweredBadge"));
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(10, 3, 10, 3);
    auto *badgeText = new QLabel(QStringLiteral("⚡ Powered by Supabase"), badge);
    QPalette badgeColours = badgeText->palette();
    badgeColours.setColor(QPalette::WindowText, QColor(0x2E, 0x7D, 0x32));
    badgeText->setPalette(badgeColours);
    QFont badgeFont = badgeText->font();
    badgeFont.setPixelSize(11);
    badgeText->setFont(badgeFont);
    badgeLayout->addWidget(badgeText);
    form->addWidget(title);
    form->addWidget(subtitle);
    form->addWidget(badge, 0, Qt::AlignHCenter);
    form->addSpacing(8);

    m_email = new FormField(QStringLiteral("Email"), card);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->lineEdit()->setObjectName(QStringLiteral("email"));
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // The validators are static and look at nothing but the text, so they can be called without a
    // page. They run when _login calls validate().
    m_email->setValidator(&LoginSupabaseScreen::emailError);
    m_password = new FormField(QStringLiteral("Contraseña"), card);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->lineEdit()->setObjectName(QStringLiteral("password"));
    m_password->makePasswordField();
    m_password->setValidator(&LoginSupabaseScreen::passwordError);
    form->addWidget(m_email);
    form->addWidget(m_password);

    m_remember = new QCheckBox(QStringLiteral("Recordar credenciales"), card);
    m_remember->setObjectName(QStringLiteral("rememberMe"));
    form->addWidget(m_remember);

    m_loginButton =
        new FilledButton(QStringLiteral("INICIAR SESIÓN"), QColor(0x1E, 0x88, 0xE5), QColor(0x90, 0xCA, 0xF9), card);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setMinimumHeight(46);
    m_loginButton->setCursor(Qt::PointingHandCursor);
    // The button gets a layout of its own so that the spinner sits in the middle, where the
    // caption is otherwise. It stays hidden until setBusy(true).
    auto *buttonLayout = new QHBoxLayout(m_loginButton);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_buttonSpinner = new Spinner(m_loginButton, 22, Qt::white);
    m_buttonSpinner->hide();
    buttonLayout->addWidget(m_buttonSpinner, 0, Qt::AlignCenter);
    form->addWidget(m_loginButton);

    connect(m_loginButton, &QPushButton::clicked, this, [this] { _login(); });

    // The remembered credentials are read once the page has been painted: the credential store's first use (a
    // connection to the session bus) would otherwise hold up the program's first picture by tens of ms. A page
    // that is not shown reads them at once; one that is shown but never painted, after a second.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Queued, this test runs after the constructor's caller has had a chance to show the
            // page. Made directly in the constructor, it would find every page invisible.
            if (!isVisible())
                startLoadingCredentials();
        },
        Qt::QueuedConnection);
    // The queued call, the paint and this timer may all fire; the first one starts the read and
    // the others do nothing. With `this` as context the timer cannot fire on a destroyed page.
    QTimer::singleShot(1000, this, [this] { startLoadingCredentials(); });
}

void LoginSupabaseScreen::startLoadingCredentials() {
    if (m_credentialsAsked)
        return;
    // Set before the coroutine starts, because another trigger can arrive while it is suspended.
    // It is not reset, so a failed read is not tried again on this page.
    m_credentialsAsked = true;
    _loadSavedCredentials();
}

void LoginSupabaseScreen::paintEvent(QPaintEvent *event) {
    // Painted rather than set as a style sheet, which would restyle every widget of the page (and slow its start).
    QPainter painter(this);
    m_background.paint(painter, rect(), event->rect());
    // Several paints may come before the read begins, each asking for it; startLoadingCredentials
    // lets one through.
    if (!m_credentialsAsked)
        afterThisPaint(this, [this] { startLoadingCredentials(); });
}

// Emptiness is tested first, so a blank field gets the request to fill it in and not the complaint
// about its form.
QString LoginSupabaseScreen::emailError(const QString &email) {
    if (email.isEmpty())
        return QStringLiteral("Por favor ingresa tu email");
    // The accounts' one address rule, on the text as typed (surrounding blanks are refused).
    if (!ReglaEmail::valida(email))
        return QStringLiteral("Por favor ingresa un email válido");
    return {};
}

// The limit is inclusive: \"abcde\" (5) is refused and \"abcdef\" (6) passes. Blanks count, since
// the password is not trimmed here or in _login.
QString LoginSupabaseScreen::passwordError(const QString &password) {
    if (password.isEmpty())
        return QStringLiteral("Por favor ingresa tu contraseña");
    if (password.size() < 6)
        return QStringLiteral("La contraseña debe tener al menos 6 caracteres");
    return {};
}

// The flag, the button, its caption and the spinner change together here, so they cannot disagree.
// The caption is emptied because the spinner takes its place.
void LoginSupabaseScreen::setBusy(bool busy) {
    m_busy = busy;
    m_loginButton->setEnabled(!busy);
    m_loginButton->setText(busy ? QString() : QStringLiteral("INICIAR SESIÓN"));
    m_buttonSpinner->setVisible(busy);
}

// Fills the form completely or not at all: the flag, the e-mail and a non-empty password must all
// be there. With an e-mail saved but no password in the store, the fields and the box stay as they
// are. An error is logged and the user types as usual.
PageTask<> LoginSupabaseScreen::_loadSavedCredentials() {
    try {
        const QString email = preferences().getString(kSavedEmail);
        const bool remember = preferences().getBool(kRememberCredentials);
        // Nobody was remembered: the credential store is not asked (a device without one would only complain).
        if (!remember || email.isEmpty())
            co_return;
        const std::optional<QString> password = co_await credentialStore().read(kPasswordEntry);
        if (password && !password->isEmpty()) {
            m_email->setText(email);
            m_password->setText(*password);
            m_remember->setChecked(true);
        }
    } catch (const std::exception &e) {
        Log::warning(lcLogin(),
                     QStringLiteral("No se pudieron leer las credenciales guardadas: %1").arg(ServiceText::forLog(e)));
    }
}

// Runs inside the sign-in, so a storage error is caught here and does not stop it. The strings are
// copies that stay valid across the co_await.
PageTask<> LoginSupabaseScreen::_saveCredentials(QString email, QString password) {
    const bool remember = m_remember->isChecked();
    // Read before the branches, because the one that forgets the user removes this very flag.
    const bool recordado = preferences().getBool(kRememberCredentials);
    try {
        if (remember) {
            // These are written before the password. If the store then fails, the flag is still
            // true, so a later sign-in with the box cleared still asks the store to remove its
            // entry.
            preferences().setString(kSavedEmail, email);
            preferences().setBool(kRememberCredentials, true);
            co_await credentialStore().write(kPasswordEntry, password);
        } else {
            preferences().remove(kSavedEmail);
            preferences().remove(kRememberCredentials);
            // Only a password that was remembered has anything to forget.
            if (recordado)
                co_await credentialStore().remove(kPasswordEntry);
        }
    } catch (const std::exception &e) {
        // The password is then simply not remembered: it is never written anywhere else.
        Log::warning(lcLogin(),
                     QStringLiteral("No se pudieron guardar las credenciales: %1").arg(ServiceText::forLog(e)));
        // The user asked for it, so he hears once per run that this device cannot keep it. The bar belongs to
        // the window and stays while the sign-in moves on to the next page.
        static bool told = false;
        if (remember && !told) {
            told = true;
            SnackBar::show(this, QStringLiteral("No se pudo recordar la contraseña en este dispositivo."),
                           SnackKind::Warning, std::chrono::seconds(6));
        }
    }
}

// Every way out after setBusy(true) must either replace the page or call setBusy(false), or the
// button stays disabled under its spinner. refuseWrongForm releases it itself when it returns
// true.
PageTask<> LoginSupabaseScreen::_login() {
    if (m_busy)
        co_return;
    // Both fields are validated before either result is tested, so two mistakes show at once.
    // Joining the calls with && would skip the password after a bad e-mail.
    const bool emailOk = m_email->validate();
    const bool passwordOk = m_password->validate();
    if (!emailOk || !passwordOk)
        co_return;

    // Comes before the first co_await, so a second click during the request finds m_busy set.
    setBusy(true);
    // The e-mail is trimmed, but the password is sent exactly as typed, because blanks may belong
    // to it.
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    try {
        const AuthResponse answer = co_await supabase().auth().signInWithPassword(email, password);
        // An answer without a user gives no error to report, so the form is just made usable
        // again.
        if (!answer.user) {
            setBusy(false);
            co_return;
        }
        const User user = *answer.user;
        // Saved only once the server has accepted them, so a mistyped password does not replace a
        // remembered one. It also comes before the row checks: a user who is then refused or
        // suspended has had his choice kept.
        co_await _saveCredentials(email, password);

        // Path A: the row whose auth_id is the signed-in user's id.
        std::optional<Usuario> porAuthId;
        // This inner try turns a failed query or an unreadable row into the search by e-mail.
        // Without it the outer handlers would end the sign-in with a dialog.
        try {
            const QJsonObject row = co_await supabase()
                                        .from(QStringLiteral("usuarios"))
                                        .select(QStringLiteral("*"))
                                        .eq(QStringLiteral("auth_id"), user.id)
                                        .single();
            porAuthId = Usuario::fromJson(row);
        } catch (const std::exception &e) {
            Log::warning(lcLogin(),
                         QStringLiteral("Sin usuario por auth_id, se busca por email: %1").arg(ServiceText::forLog(e)));
        }
        if (porAuthId) {
            const Usuario &usuario = *porAuthId;
            Log::info(lcLogin(), QStringLiteral("Usuario encontrado por auth_id: %1 (%2)")
                                     .arg(usuario.email.value_or(QString()), usuario.rol));
            // The company comes before the role: a courier of an inactive company who signs in on
            // Windows sees the suspended page and not the refusal.
            if (co_await companyIsSuspended(usuario)) {
                replaceWith(new AccountSuspendedScreen);
            } else if (usuario.rol == Rol::SuperAdmin && esWindows()) {
                // Only Windows opens this dashboard directly. Elsewhere a SuperAdmin falls through
                // to refuseWrongForm, which has no case for him and returns false, and so reaches
                // RoleRedirectScreen.
                replaceWith(PageRegistry::create(PageId::SuperAdminDashboardScreen));
            } else if (!co_await refuseWrongForm(usuario.rol)) {
                replaceWith(new RoleRedirectScreen(usuario.rol, usuario.nombreParaMostrar(), usuario.email));
            }
            // Path A ends here even after a refusal, which has already been shown.
            co_return;
        }

        // Path B: the row found by the signed-in user's e-mail.
        if (user.email.isEmpty())
            throw std::runtime_error("Email del usuario es null");
        // There is no inner try this time: the e-mail is the last way to find the row, so a
        // failure goes to the handlers below and ends in a dialog.
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(QStringLiteral("*"))
                                    .eq(QStringLiteral("email"), user.email)
                                    .single();
        const Usuario usuario = Usuario::fromJson(row);
        Log::info(lcLogin(), QStringLiteral("Usuario encontrado por email: %1 (%2)").arg(user.email, usuario.rol));
        // The checks are those of path A, but without the dashboard shortcut: here a SuperAdmin
        // goes through the start notice to RoleRedirectScreen on Windows too.
        if (co_await companyIsSuspended(usuario)) {
            replaceWith(new AccountSuspendedScreen);
            co_return;
        }
        if (co_await refuseWrongForm(usuario.rol))
            co_return;

        // These defaults stand when the user has no tenant, the tenant has no row or no name, or
        // the query fails. They only dress the start notice, so the inner try keeps such a failure
        // from stopping the sign-in.
        QString nombreEmpresa = QStringLiteral("Quenzar Pro");
        QString logoUrl;
        if (usuario.tenantId) {
            try {
                const std::optional<QJsonObject> tenant = co_await supabase()
                                                              .from(QStringLiteral("tenants"))
                                                              .select(QStringLiteral("nombre, logo_url"))
                                                              .eq(QStringLiteral("id"), *usuario.tenantId)
                                                              .maybeSingle();
                if (tenant) {
                    nombreEmpresa =
                        textoOpcional(tenant->value(QStringLiteral("nombre"))).value_or(QStringLiteral("Quenzar Pro"));
                    logoUrl = textoOpcional(tenant->value(QStringLiteral("logo_url"))).value_or(QString());
                }
            } catch (const std::exception &e) {
                Log::warning(lcLogin(),
                             QStringLiteral("No se pudo leer el nombre de la empresa: %1").arg(ServiceText::forLog(e)));
            }
        }
        // Waited for, because the dialog is a child of this page and has to be finished before the
        // page is replaced.
        co_await _mostrarModalInicioSistema(nombreEmpresa, logoUrl);
        replaceWith(new RoleRedirectScreen(usuario.rol, usuario.nombreParaMostrar(), user.email));
    } catch (const AuthException &e) {
        setBusy(false);
        // The cases are told apart by the server's English wording. A text that matches neither
        // falls to the last branch, which shows the exception's own detail.
        if (e.message().contains(QLatin1String("Invalid login credentials")))
            _showErrorDialog(QStringLiteral("Email o contraseña incorrectos"));
        else if (e.message().contains(QLatin1String("Email not confirmed")))
            _showErrorDialog(QStringLiteral("Por favor confirma tu email primero"));
        else
            _showErrorDialog(e.detalle());
    } catch (const PostgrestException &e) {
        // Path B's user query is what leads here: the queries by auth_id and on the tenant catch
        // their own errors.
        setBusy(false);
        _showErrorDialog(QStringLiteral("Error al obtener datos del usuario: ") + e.detalle());
    } catch (const std::exception &e) {
        setBusy(false);
        _showErrorDialog(QStringLiteral("Error inesperado: ") + ServiceText::forUser(e));
    }
}

// Users without a tenant and SuperAdmin are answered without a query. A query that fails counts as
// not suspended, so the sign-in goes on.
PageTask<bool> LoginSupabaseScreen::companyIsSuspended(Usuario usuario) {
    if (!usuario.tenantId || usuario.rol == Rol::SuperAdmin)
        co_return false;
    try {
        const QJsonObject tenant = co_await supabase()
                                       .from(QStringLiteral("tenants"))
                                       .select(QStringLiteral("activo"))
                                       .eq(QStringLiteral("id"), *usuario.tenantId)
                                       .single();
        const QJsonValue activo = tenant.value(QStringLiteral("activo"));
        Log::info(lcLogin(), QStringLiteral("Empresa %1 activa: %2")
                                 .arg(*usuario.tenantId, activo.isBool() && activo.toBool() ? "sí" : "no"));
        // Only a JSON true counts as active. False, null, a missing field, the number 1 and the
        // text \"true\" all give suspended.
        co_return !(activo.isBool() && activo.toBool());
    } catch (const std::exception &e) {
        Log::warning(lcLogin(),
                     QStringLiteral("No se pudo comprobar la empresa, se continúa: %1").arg(ServiceText::forLog(e)));
        co_return false;
    }
}

// True means the case is closed: the sign-out was tried, the form is free again and the dialog was
// shown, so the caller just returns. For example, Repartidor is refused on Windows, while
// Administrador and Empleado are refused where esMovilSolo() holds.
PageTask<bool> LoginSupabaseScreen::refuseWrongForm(QString role) {
    QString message;
    if (role == Rol::Repartidor && esWindows()) {
        message = refusalMessage(
            QStringLiteral("Como repartidor, debes usar la aplicación móvil (iOS/Android)."),
            QStringLiteral("Descarga la app desde la tienda de aplicaciones para acceder a tus órdenes."));
    } else if (role == Rol::Administrador && esMovilSolo()) {
        message = refusalMessage(
            QStringLiteral("Como administrador, debes acceder desde un navegador web o la aplicación de Windows."),
            QStringLiteral("Visita: ") + settings().webAppUrl);
    } else if (role == Rol::Empleado && esMovilSolo()) {
        message = refusalMessage(
            QStringLiteral("Como empleado, debes acceder desde un navegador web o la aplicación de Windows."),
            QStringLiteral("Visita: ") + settings().webAppUrl);
    } else {
        // Nothing has been touched here, and the form stays busy because the caller goes on to the
        // next page.
        co_return false;
    }
    Log::warning(lcLogin(),
                 QStringLiteral("Rol %1 rechazado en esta versión del programa; se cierra la sesión").arg(role));
    // The sign-out is the client's work: it goes on even if the page goes meanwhile.
    try {
        // The session was opened before the role was known, so it is closed again. If that fails,
        // the refusal still stands.
        co_await supabase().auth().signOut();
    } catch (const std::exception &e) {
        Log::error(lcLogin(), QStringLiteral("Error al cerrar la sesión rechazada: %1").arg(ServiceText::forLog(e)));
    }
    setBusy(false);
    _showErrorDialog(message, QStringLiteral("Acceso Denegado"));
    co_return true;
}

// Takes charge of `next`: the navigator receives it, or it is deleted here. The busy state is left
// on, as the page is about to go.
void LoginSupabaseScreen::replaceWith(QWidget *next) {
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->pushReplacement(next);
        return;
    }
    Log::error(lcLogin(), QStringLiteral("Sin navegador: no se abre %1").arg(next->objectName()));
    delete next;
}

void LoginSupabaseScreen::_showErrorDialog(const QString &message, const QString &title) {
    Dialogs::information(this, title, message, QStringLiteral("OK"), true);
}

PageTask<> LoginSupabaseScreen::_mostrarModalInicioSistema(QString nombreEmpresa, QString logoUrl) {
    // A QPointer, because the dialog can be destroyed during the wait below, for instance with
    // this page as its parent. It then reads as null and finish() is skipped.
    QPointer<InicioSistemaDialog> dialog = new InicioSistemaDialog(this, nombreEmpresa);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality with show() blocks the page beneath without a nested event loop, so this
    // coroutine can run on.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    if (!logoUrl.isEmpty())
        dialog->loadLogo(logoUrl);
    // The time counts from show() and does not wait for the logo: one that takes four seconds
    // comes too late to be seen.
    co_await sleepFor(3s);
    if (dialog)
        dialog->finish();
}
