/*
 * Builds the frame around a section's page: a dark side menu, a header with the company and the
 * user's email, and the page itself in the remaining area. The constructor paints placeholders and
 * starts two independent loads, one for the user's data and one that checks that the company is
 * active. The first fills role and company, then setUserData repaints and completes
 * m_datosUsuario, which a click on an employee-barred section waits for. Once m_tenantId is known,
 * badge counts, realtime channels and platform notices start; their events lead to fresh queries,
 * not to local arithmetic. Opening another section replaces the whole page trail, so this state
 * lasts for one section only.
 */
#include "widgets/shared_layout.h"

#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/theme.h"
#include "services/chat_soporte_service.h"
#include "services/current_user.h"
#include "services/pagos/pagos_repartidores_service.h"
#include "services/plataforma/avisos_plataforma_service.h"
#include "services/service_text.h"
#include "widgets/company_avatar.h"
#include "widgets/inicio_de_seccion.h"
#include "widgets/notificacion_push_dialog.h"
#include "widgets/shell_pages.h"
#include "widgets/sidebar_menu_item.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcShell, "quenzar.shell")

using namespace std::chrono_literals;

namespace {

// The two route keys must stay equal to those in menuTable(): refreshMenu() uses them to place the
// badges and _navigateToScreen() to reload the counts. kPagoPendiente is compared with the
// `estado` column exactly, upper case included.
const QString kChatSoporte = QStringLiteral("chat_soporte");
const QString kRepartidores = QStringLiteral("repartidores");
const QString kPagoPendiente = QStringLiteral("PENDIENTE");
const QString kNombreProducto = QStringLiteral("Quenzar Pro");
const QString kLogoProducto = QStringLiteral(":/assets/logo_quenzar.svg");

const QColor kSidebar(0x26, 0x32, 0x38);

// A text column: none for null, absent or empty.
std::optional<QString> valorNoVacio(const QJsonValue &value) {
    const QString t = ServiceText::ofValue(value);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Bound to the client, not to the shell: the sign-out finishes after the shell has gone.
PageTask<> cerrarSesionEnSegundoPlano(SupabaseClient *client) {
    // The timer that starts this task drops its result, so a failure has no caller to reach and
    // has to end here, in the log.
    try {
        co_await client->auth().signOut();
        Log::success(lcShell(), QStringLiteral("Sesión cerrada"));
    } catch (const std::exception &e) {
        Log::error(lcShell(), QStringLiteral("Error al cerrar sesión: %1").arg(ServiceText::forLog(e)));
    }
}

// The colour is written with its alpha (HexArgb), so a translucent line such as white at 31 of 255
// keeps its transparency in the style sheet; the plain name() would drop it.
QFrame *divider(QWidget *parent, const QColor &color) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(color.name(QColor::HexArgb)));
    return line;
}

} // namespace

// ---- menu table ----

const QList<SharedLayout::MenuEntry> &SharedLayout::menuTable() {
    // The order here is the order on screen. Titles and icons can change freely, but the first
    // column is a key that the badges, the employee rule and ShellPages::pageForRoute all receive.
    // The list is built once and handed out by reference.
    static const QList<MenuEntry> table = {
        {QStringLiteral("envios"), QStringLiteral("Ajustes de Envíos"), QStringLiteral("truck")},
        {QStringLiteral("destinatarios"), QStringLiteral("Destinatario/Recive"), QStringLiteral("person_outline")},
        {QStringLiteral("emisores"), QStringLiteral("Emisores/Envia"), QStringLiteral("person")},
        {QStringLiteral("repartidores"), QStringLiteral("Repartidores"), QStringLiteral("scooter")},
        {QStringLiteral("empleados"), QStringLiteral("Empleados"), QStringLiteral("person")},
        {QStringLiteral("ordenes"), QStringLiteral("Órdenes"), QStringLiteral("list_alt")},
        {QStringLiteral("recogida"), QStringLiteral("Recogida"), QStringLiteral("inventory")},
        {QStringLiteral("informacion_empresa"), QStringLiteral("Información de la Empresa"),
         QStringLiteral("business")},
        {QStringLiteral("chat_soporte"), QStringLiteral("Soporte / Repartidores"), QStringLiteral("chat")},
        {QStringLiteral("soporte_empresa"), QStringLiteral("Soporte"), QStringLiteral("help")},
        {QStringLiteral("buscar_orden"), QStringLiteral("Buscar Orden"), QStringLiteral("search")},
        {QStringLiteral("enviar_push_emisores"), QStringLiteral("Enviar Email Masivo"), QStringLiteral("email")},
    };
    return table;
}

bool SharedLayout::isEmployeeBarredRoute(const QString &route) {
    // Keys, not titles, decide: "chat_soporte", shown as "Soporte / Repartidores", is open to
    // employees, while "soporte_empresa", shown as "Soporte", is not.
    static const QStringList barred = {QStringLiteral("soporte_empresa"), QStringLiteral("informacion_empresa"),
                                       QStringLiteral("empleados"), QStringLiteral("repartidores"),
                                       QStringLiteral("envios")};
    return barred.contains(route);
}

bool SharedLayout::_isRouteRestrictedForEmployee(const QString &route) const {
    // An unset role compares unequal to Rol::Empleado, so nothing counts as restricted until the
    // role is known. A caller that must not decide too early waits for m_datosUsuario first.
    return m_userRole == Rol::Empleado && isEmployeeBarredRoute(route);
}

// ---- view ----

SharedLayout::SharedLayout(QWidget *child, QString currentRoute, QWidget *parent)
    : QWidget(parent)
    , m_currentRoute(std::move(currentRoute))
    , m_child(child) {
    setObjectName(QStringLiteral("SharedLayout"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(buildHeader());
    right->addWidget(divider(this, QColor(0xE0, 0xE0, 0xE0)));
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("shellContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#shellContent { background: #F5F5F5; }"));
    // The page's messages stand beside the menu, never over it.
    SnackBar::setPageArea(content);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // Adding the page to this layout makes `content` its parent, so the page is destroyed along
    // with the shell. A null child leaves the area empty.
    if (m_child)
        contentLayout->addWidget(m_child);
    right->addWidget(content, 1);
    row->addLayout(right, 1);

    // Both calls touch widgets made by buildSidebar() and buildHeader(), so they have to follow
    // them. At this point no role or count is loaded: the current entry is marked, the badges are
    // at 0, the company reads "Cargando..." and the email is hidden.
    refreshMenu();
    refreshHeader();

    // Neither task is awaited, so nothing orders one answer against the other. That is why the
    // company check reads the user's row itself and does not use m_tenantId.
    _loadUserData();
    _verificarEstadoEmpresa();
}

SharedLayout::~SharedLayout() {
    // Navigations waiting for the role resume and find the shell gone. The channels are owned by the shell and
    // go with it.
    m_datosUsuario.complete(false);
}

QPixmap SharedLayout::productLogo(const QString &assetPath, qreal dpr) {
    constexpr int kSize = 40;
    // Everything below is drawn in device pixels: at a ratio of 1.5 the side is 60, the corner
    // radius 12 and the fallback symbol 36. The ratio is put on the pixmap only at the end; set
    // earlier, it would make the painter scale all of this a second time.
    const int px = qRound(kSize * dpr);
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(assetPath);
    // The asset is tried as SVG and, unless its name ends in ".svg", also as a raster image. A
    // valid SVG wins; the orange fallback appears only when neither gives a picture.
    QPixmap image(assetPath.endsWith(QLatin1String(".svg")) ? QString() : assetPath);
    if (renderer.isValid() || !image.isNull()) {
        QPixmap drawn(px, px);
        // A white ground keeps the dark sidebar from showing through the transparent parts of the
        // logo.
        drawn.fill(Qt::white);
        QPainter inner(&drawn);
        inner.setRenderHint(QPainter::Antialiasing);
        if (renderer.isValid())
            renderer.render(&inner, QRectF(0, 0, px, px));
        else
            inner.drawPixmap(QRect(0, 0, px, px), image);
        // Painting on `drawn` has to be finished before the pixmap is used as the source of
        // another drawing.
        inner.end();
        painter.drawPixmap(0, 0, roundedCover(drawn, px, qRound(8 * dpr)));
    } else {
        // The fallback is an orange rounded square with a white symbol in the middle: at a ratio
        // of 1 the 24-pixel symbol starts at (40 - 24) / 2 = 8.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::kNaranja);
        painter.drawRoundedRect(QRectF(0, 0, px, px), 8 * dpr, 8 * dpr);
        const int icon = qRound(24 * dpr);
        painter.drawPixmap((px - icon) / 2, (px - icon) / 2, Icons::pixmap(QStringLiteral("scooter"), Qt::white, icon));
    }
    // Ended by hand because `out` is still changed and then returned, which must not happen while
    // a painter is active on it.
    painter.end();
    out.setDevicePixelRatio(dpr);
    return out;
}

// A column of fixed width in three parts: the product block, the menu that scrolls and takes the
// spare height, and the sign-out entry below it. That last entry has no route and is not added to
// m_menuItems, so refreshMenu() never selects, bars or badges it.
QWidget *SharedLayout::buildSidebar() {
    auto *sidebar = new QFrame(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(280);
    // The rule is tied to the object name so that the background does not spread to the frames and
    // labels inside the sidebar.
    sidebar->setStyleSheet(QStringLiteral("#sidebar { background: %1; }").arg(kSidebar.name()));
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *product = new QWidget(sidebar);
    auto *productLayout = new QHBoxLayout(product);
    productLayout->setContentsMargins(20, 20, 20, 20);
    productLayout->setSpacing(12);
    auto *logo = new QLabel(product);
    logo->setObjectName(QStringLiteral("productLogo"));
    logo->setFixedSize(40, 40);
    // Every section switch builds a new shell; the logo is drawn once per pixel ratio.
    static QHash<qreal, QPixmap> logos;
    auto cached = logos.find(devicePixelRatioF());
    if (cached == logos.end())
        cached = logos.insert(devicePixelRatioF(), productLogo(kLogoProducto, devicePixelRatioF()));
    logo->setPixmap(*cached);
    productLayout->addWidget(logo);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    auto *productName = new QLabel(QStringLiteral("Quenzar Pro 1.0.6"), product);
    productName->setObjectName(QStringLiteral("productName"));
    QFont nameFont = productName->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(18);
    productName->setFont(nameFont);
    productName->setStyleSheet(QStringLiteral("color: white;"));
    auto *tagline = new QLabel(QStringLiteral("Sistema de logística"), product);
    QFont taglineFont = tagline->font();
    taglineFont.setPixelSize(12);
    tagline->setFont(taglineFont);
    tagline->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 204);"));
    names->addWidget(productName);
    names->addWidget(tagline);
    productLayout->addLayout(names, 1);
    column->addWidget(product);
    column->addWidget(divider(sidebar, QColor(255, 255, 255, 31)));

    auto *scroll = new QScrollArea(sidebar);
    scroll->setObjectName(QStringLiteral("sidebarMenu"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the list would otherwise paint their own background over
    // the sidebar's colour.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }") +
                          Theme::slimScrollBars(QColor(255, 255, 255, 60), QColor(255, 255, 255, 110)));
    auto *list = new QWidget(scroll);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 12, 0, 12);
    listLayout->setSpacing(2);
    auto *heading = new QLabel(QStringLiteral("RECURSOS"), list);
    heading->setObjectName(QStringLiteral("menuHeading"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPixelSize(11);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    heading->setFont(headingFont);
    heading->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 153); padding: 4px 24px 8px 24px;"));
    listLayout->addWidget(heading);
    for (const MenuEntry &entry : menuTable()) {
        auto *item = new SidebarMenuItem(entry.route, entry.title, entry.icon, list);
        connect(item, &SidebarMenuItem::clicked, this, [this, route = entry.route] {
            // This check answers at once when the role is already known. If it is still loading
            // the click passes, and _navigateToScreen() checks again after the wait.
            if (_isRouteRestrictedForEmployee(route)) {
                showRestrictedMessage();
                return;
            }
            _navigateToScreen(route);
        });
        m_menuItems << item;
        listLayout->addWidget(item);
    }
    listLayout->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    m_menu = scroll;
    // The menu's height is known once it is laid out, and changes with the window.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { mostrarEntradaElegida(); });
    // QScrollBar emits actionTriggered for the user's scrolling but not for setValue(), so placing
    // the menu from code leaves the flag down. Once it is up, later range changes leave the menu
    // where the user put it.
    connect(scroll->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { m_menuMovido = true; });

    column->addWidget(divider(sidebar, QColor(255, 255, 255, 31)));
    auto *logout = new SidebarMenuItem(QString(), QStringLiteral("Cerrar Sesión"), QStringLiteral("logout"), sidebar);
    connect(logout, &SidebarMenuItem::clicked, this, [this] { _logout(); });
    column->addSpacing(6);
    column->addWidget(logout);
    column->addSpacing(10);
    return sidebar;
}

QWidget *SharedLayout::buildHeader() {
    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("shellHeader"));
    header->setFixedHeight(70);
    header->setStyleSheet(QStringLiteral("#shellHeader { background: white; }"));
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 5, 20, 5);
    layout->setSpacing(14);
    m_avatar = new CompanyAvatar(header);
    layout->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch();
    m_companyLabel = new QLabel(header);
    m_companyLabel->setObjectName(QStringLiteral("companyName"));
    // With the Ignored policy the text's length does not count towards the label's width. A long
    // company name would otherwise widen the header and keep the window from shrinking; here the
    // layout sets the width and refreshHeader() cuts the text to fit. The email label follows the
    // same rule.
    m_companyLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont companyFont = m_companyLabel->font();
    companyFont.setBold(true);
    companyFont.setPixelSize(18);
    m_companyLabel->setFont(companyFont);
    m_companyLabel->setStyleSheet(QStringLiteral("color: #263238;"));
    m_emailLabel = new QLabel(header);
    m_emailLabel->setObjectName(QStringLiteral("userEmail"));
    m_emailLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_emailLabel->setStyleSheet(QStringLiteral("color: #757575;"));
    texts->addWidget(m_companyLabel);
    texts->addWidget(m_emailLabel);
    texts->addStretch();
    layout->addLayout(texts, 1);
    // Labels elide to their width; they tell their full text through the tool tip.
    m_companyLabel->installEventFilter(this);
    m_emailLabel->installEventFilter(this);
    return header;
}

// Returns null when no entry has the key, as can happen for a page whose route is not in the menu,
// so callers have to check the result.
SidebarMenuItem *SharedLayout::menuItem(const QString &route) const {
    for (SidebarMenuItem *item : m_menuItems)
        if (item->route() == route)
            return item;
    return nullptr;
}

// Runs at each change of the scroll range until the user scrolls. It first restores the offset
// taken over from the previous shell, then moves only as far as needed to bring the current entry
// into view with a margin of 12 pixels above or below.
void SharedLayout::mostrarEntradaElegida() {
    if (m_menuMovido || !m_menu)
        return;
    // setValue() clamps to the current range, so the wanted offset is kept in the member and
    // applied again each time. With 120 wanted and a range of 0 to 80 the menu stands at 80; when
    // the range grows to 200 the next call reaches 120.
    m_menu->verticalScrollBar()->setValue(m_menuDesplazado);
    if (SidebarMenuItem *elegida = menuItem(m_currentRoute))
        m_menu->ensureWidgetVisible(elegida, 0, 12);
}

// Derives each entry's look from the members alone, so it can be called at any time and as often
// as needed. Whoever changes the role or one of the counts has to call it for the change to show.
void SharedLayout::refreshMenu() {
    for (SidebarMenuItem *item : m_menuItems) {
        const QString &route = item->route();
        item->setSelected(route == m_currentRoute);
        item->setBarred(_isRouteRestrictedForEmployee(route));
        // Only two sections have a count; the others are set to 0.
        item->setBadgeCount(route == kChatSoporte    ? m_mensajesNoLeidos
                            : route == kRepartidores ? m_solicitudesPendientes
                                                     : 0);
    }
}

void SharedLayout::refreshHeader() {
    // The placeholder stays for as long as m_companyName is unset. That includes the case of no
    // signed-in user, where _loadUserData() leaves without calling setUserData().
    const QString company = m_companyName.value_or(QStringLiteral("Cargando..."));
    m_companyLabel->setToolTip(company);
    // The text is always cut from the full name, not from what the label shows, so it grows back
    // when the window widens. The floor of 40 pixels applies while the label is narrower than
    // that; the next resize brings the real width.
    m_companyLabel->setText(
        m_companyLabel->fontMetrics().elidedText(company, Qt::ElideRight, qMax(40, m_companyLabel->width())));
    m_emailLabel->setVisible(m_userEmail.has_value());
    const QString email = m_userEmail.value_or(QString());
    m_emailLabel->setToolTip(email);
    m_emailLabel->setText(
        m_emailLabel->fontMetrics().elidedText(email, Qt::ElideRight, qMax(40, m_emailLabel->width())));
}

bool SharedLayout::eventFilter(QObject *watched, QEvent *event) {
    // Changing the text during a resize does not start a loop, because the labels' horizontal
    // policy keeps their width independent of their text. The event is still passed on, so the
    // label handles it as usual.
    if (event->type() == QEvent::Resize && (watched == m_companyLabel || watched == m_emailLabel))
        refreshHeader();
    return QWidget::eventFilter(watched, event);
}

void SharedLayout::showRestrictedMessage() {
    SnackBar::show(this, kMensajeRestringido, SnackKind::Warning, 3s);
}

// ---- navigation ----

PageTask<> SharedLayout::_navigateToScreen(QString route) {
    // The entry of the section shown takes it back to its start: the section's own page shows its first view (the
    // settings grid), and a page opened over it with the section's key (a detail) gives way to a new trail.
    if (route == m_currentRoute && !abiertaSobreOtra()) {
        // InicioDeSeccion is an optional interface of the page. If the page does not implement it,
        // or there is no page, the cast gives null and the click on the current entry does
        // nothing.
        if (auto *inicio = dynamic_cast<InicioDeSeccion *>(m_child))
            inicio->volverAlInicio();
        co_return;
    }

    // The whole trail of pages goes, so the settings page is asked wherever it stands: also under the
    // integrations page it opened, whose own shell shows another key.
    if (ShellPages::enviosHayCambiosSinGuardar() && !co_await puedeDejarAjustes())
        co_return;

    // An administrator-only section is not opened on a guess: while the role is still loading, wait for it.
    if (isEmployeeBarredRoute(route) && !m_datosUsuario.isCompleted()) {
        // Only the completion matters, not its value, since loading can also end without a user.
        // The role is stored before m_datosUsuario completes, so the check that follows reads the
        // final one.
        co_await m_datosUsuario;
    }
    if (_isRouteRestrictedForEmployee(route)) {
        showRestrictedMessage();
        co_return;
    }

    // The counts of the section being opened are reloaded on this shell too; the new shell loads its own.
    if (route == kChatSoporte) {
        _cargarMensajesNoLeidos();
        // A second count follows shortly after the first. If the first is still on the wire by
        // then, the call only marks that one more round is needed and opens no parallel request.
        ClockTimer::singleShot(300ms, this, [this] { _cargarMensajesNoLeidos(); });
    } else if (route == kRepartidores) {
        _cargarSolicitudesPagoPendientes();
        ClockTimer::singleShot(300ms, this, [this] { _cargarSolicitudesPagoPendientes(); });
    }

    // A key that ShellPages does not know gives null. In that case the current page stays and only
    // the log tells of it.
    QWidget *page = ShellPages::pageForRoute(route);
    if (!page) {
        Log::warning(lcShell(), QStringLiteral("Ruta desconocida: %1").arg(route));
        co_return;
    }
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        // Until the navigator takes it, the new page belongs to this function; returning without
        // deleting it would leak a whole shell.
        delete page;
        co_return;
    }
    Log::info(lcShell(), QStringLiteral("Navegando a %1").arg(route));
    // The new shell's menu opens where this one stands (a page that frames itself holds its shell inside).
    auto *siguiente = qobject_cast<SharedLayout *>(page);
    if (!siguiente)
        siguiente = page->findChild<SharedLayout *>();
    // The offset has to be handed over before the page is pushed, because the new menu applies it
    // as soon as its layout gives the scroll bar a range.
    if (siguiente && m_menu)
        siguiente->m_menuDesplazado = m_menu->verticalScrollBar()->value();
    // A menu entry starts a new trail: pages left below (a list under its detail, the settings page under the
    // integrations page) would stay alive, hidden, with their channels, and their edits lost without a word.
    navigator->pushAndRemoveAll(page, Transition::None);
}

// Tells whether this shell's page lies above another one in the navigator. With a list at position
// 0 and its detail at 1, the list's shell gets false and the detail's gets true. Without a
// navigator the answer is false.
bool SharedLayout::abiertaSobreOtra() const {
    const Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return false;
    // Position 0 is skipped because the bottom page has nothing below it.
    for (int i = 1; i < navigator->depth(); ++i) {
        const QWidget *page = navigator->pageAt(i);
        // The page on the stack may be the shell itself or a page that holds the shell inside it;
        // both count.
        if (page == this || (page && page->isAncestorOf(this)))
            return true;
    }
    return false;
}

// Only the answer "cancelar" keeps the user where they are. An exception is logged and gives true,
// so an error while asking does not block navigation or sign-out.
PageTask<bool> SharedLayout::puedeDejarAjustes() {
    try {
        co_return co_await ShellPages::enviosManejarNavegacionConCambios() != QLatin1String("cancelar");
    } catch (const std::exception &e) {
        Log::error(lcShell(), QStringLiteral("Error al verificar cambios sin guardar: %1").arg(ServiceText::forLog(e)));
    }
    co_return true;
}

// ---- sign-out ----

PageTask<> SharedLayout::_logout() {
    if (ShellPages::enviosHayCambiosSinGuardar() && !co_await puedeDejarAjustes())
        co_return;
    QString pregunta = QStringLiteral("¿Estás seguro de que quieres cerrar sesión?");
    // Work of this session that a sign-out stops is named with how far it got.
    if (const QString trabajo = ShellPages::trabajoQueDetieneLaSalida(); !trabajo.isEmpty())
        pregunta += QStringLiteral("\n\n") + trabajo;
    auto *dialog = new MessageDialog(this, QStringLiteral("Cerrar Sesión"), pregunta);
    dialog->setObjectName(QStringLiteral("cerrarSesionDialog"));
    dialog->setDismissible(false);
    // The symbol is added to a finished dialog, found by its title's object name. If the name or
    // the layout type does not match, the dialog keeps its plain title and still works.
    if (auto *title = dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))) {
        if (auto *column = qobject_cast<QVBoxLayout *>(dialog->layout())) {
            // The position is read before the title is taken out, so the new row lands where the
            // title stood. The title has to leave the column first, since a widget can be in only
            // one layout.
            const int index = column->indexOf(title);
            column->removeWidget(title);
            auto *titleRow = new QHBoxLayout;
            titleRow->setSpacing(10);
            auto *icon = new QLabel(dialog);
            icon->setPixmap(Icons::crisp(QStringLiteral("logout"), QColor(0xE5, 0x39, 0x35), 26, devicePixelRatioF()));
            titleRow->addWidget(icon);
            titleRow->addWidget(title, 1);
            column->insertLayout(index, titleRow);
        }
    }
    dialog->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
    QPushButton *confirm = dialog->addButton(QStringLiteral("Cerrar Sesión"), QDialog::Accepted, true, true);
    // The shell's own steps run before the dialog closes.
    QObject::disconnect(confirm, &QPushButton::clicked, dialog, nullptr);
    connect(confirm, &QPushButton::clicked, this, [this, dialog] { cerrarSesionConfirmada(dialog); });
    co_await Dialogs::open(dialog);
}

void SharedLayout::cerrarSesionConfirmada(QDialog *dialog) {
    // Channels and running work are stopped while the session still stands; the sign-out itself is
    // only scheduled further down, half a second later.
    closeChannel(m_canalMensajes);
    closeChannel(m_canalPush);
    ShellPages::detenerTrabajoDeLaSesion();
    // The dialog is a child of this shell, so it is closed before the navigator removes the
    // shell's page.
    dialog->done(QDialog::Accepted);
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(ShellPages::loginPage());
    else
        Log::error(lcShell(), QStringLiteral("Error al navegar al inicio de sesión: sin navegador"));
    // The sign-in page is shown whatever the sign-out answers; it is only logged.
    if (SupabaseClient::isInitialized())
        ClockTimer::singleShot(500ms, &supabase(), [] { cerrarSesionEnSegundoPlano(&supabase()); });
}

// Takes the member by reference in order to clear it. A null pointer, or one whose channel is
// already destroyed, is ignored. If the removal fails the channel is forgotten all the same, so
// the caller can go on and open a new one.
void SharedLayout::closeChannel(QPointer<RealtimeChannel> &channel) {
    if (!channel)
        return;
    try {
        supabase().removeChannel(channel);
    } catch (const std::exception &e) {
        Log::warning(lcShell(), QStringLiteral("Error al cerrar un canal: %1").arg(ServiceText::forLog(e)));
    }
    channel = nullptr;
}

// ---- user data and company check ----

void SharedLayout::setUserData(std::optional<QString> email, std::optional<QString> companyName,
                               std::optional<QString> logoUrl) {
    m_userEmail = std::move(email);
    m_companyName = std::move(companyName);
    m_logoUrl = std::move(logoUrl);
    m_avatar->setCompany(m_companyName, m_logoUrl);
    refreshHeader();
    refreshMenu();
    // A navigation waiting for the role may go on from here, so this comes after the members are
    // set and the menu repainted. m_userRole is no parameter: the caller has to store it before
    // calling setUserData().
    m_datosUsuario.complete(true);
    Q_EMIT datosUsuarioCargados();
}

// Reads the user's row, then the company's, and publishes both through setUserData(). When the
// user's row cannot be read, a second, smaller query tries for the role alone and the product's
// name stands in for the company.
PageTask<> SharedLayout::_loadUserData() {
    const std::optional<User> user =
        SupabaseClient::isInitialized() ? supabase().auth().currentUser() : std::optional<User>();
    if (!user || user->id.isEmpty()) {
        Log::warning(lcShell(), QStringLiteral("Sin usuario autenticado: el encabezado sigue cargando"));
        // Completed even without a user; otherwise a click on an employee-barred section would
        // wait until the shell is destroyed.
        m_datosUsuario.complete(false);
        co_return;
    }
    const std::optional<QString> email = user->email.isEmpty() ? std::nullopt : std::optional<QString>(user->email);

    // Separates a failed read of the user's row from an error after it. Once the row has been
    // read, the fallback at the end must not run, since it would replace the company's name and
    // logo with the product's.
    bool filaLeida = false;
    try {
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(QStringLiteral("*"))
                                    .eq(QStringLiteral("auth_id"), user->id)
                                    .single();
        filaLeida = true;
        m_tenantId = valorNoVacio(row.value(QLatin1String("tenant_id")));
        const QString rol = Rol::deValor(row.value(QLatin1String("rol")));
        std::optional<QString> nombre;
        std::optional<QString> logo;
        if (m_tenantId) {
            // The company has its own try block so that a failure here costs only its name and
            // logo: the role, the counts and the channels still go ahead, and the header shows the
            // product's name.
            try {
                const QJsonObject tenant = co_await supabase()
                                               .from(QStringLiteral("tenants"))
                                               .select(QStringLiteral("nombre, logo_url"))
                                               .eq(QStringLiteral("id"), *m_tenantId)
                                               .single();
                nombre = textoOpcional(tenant.value(QLatin1String("nombre")));
                logo = textoOpcional(tenant.value(QLatin1String("logo_url")));
            } catch (const std::exception &e) {
                Log::error(lcShell(), QStringLiteral("Error al cargar la empresa: %1").arg(ServiceText::forLog(e)));
            }
        } else {
            Log::warning(lcShell(), QStringLiteral("El usuario no tiene empresa"));
        }
        // An empty role is stored as unset. The value is assigned only after the company has been
        // read, so the header's texts and the barred entries change together in setUserData().
        m_userRole = rol.isEmpty() ? std::nullopt : std::optional<QString>(rol);
        setUserData(email, nombre.value_or(kNombreProducto), logo);
        Log::success(lcShell(), QStringLiteral("Datos del usuario cargados (rol %1)").arg(rol));

        if (m_tenantId) {
            _cargarMensajesNoLeidos();
            _suscribirseANotificaciones();
            _cargarSolicitudesPagoPendientes();
            _suscribirseANotificacionesPagos();
            // Notices start 1.5 seconds after the counts. Both calls check the role themselves, so
            // a user who is neither administrator nor employee gets neither the look nor the
            // channel.
            ClockTimer::singleShot(1500ms, this, [this] {
                if (!m_tenantId)
                    return;
                verificarAvisosAlMostrarse();
                _suscribirseANotificacionesPush();
            });
        }
    } catch (const std::exception &e) {
        Log::error(lcShell(), QStringLiteral("Error al cargar los datos del usuario: %1").arg(ServiceText::forLog(e)));
    }
    if (filaLeida)
        co_return;

    // Without the user row the shell still learns the role when it can, and shows the product's name.
    if (CurrentUser::authId()) {
        try {
            // maybeSingle() reports a missing row as an empty optional and not as an error, so a
            // user without a row simply keeps an unset role.
            const std::optional<QJsonObject> row = co_await supabase()
                                                       .from(QStringLiteral("usuarios"))
                                                       .select(QStringLiteral("rol"))
                                                       .eq(QStringLiteral("auth_id"), user->id)
                                                       .maybeSingle();
            if (row) {
                const QString rol = Rol::deValor(row->value(QLatin1String("rol")));
                m_userRole = rol.isEmpty() ? std::nullopt : std::optional<QString>(rol);
            }
        } catch (const std::exception &e) {
            Log::error(lcShell(), QStringLiteral("Error al leer el rol: %1").arg(ServiceText::forLog(e)));
        }
    }
    // On this path m_tenantId was never assigned, so counts, channels and notices stay off for
    // this shell.
    setUserData(email, kNombreProducto, std::nullopt);
}

// Replaces the page with the suspended-account one when the user's company is not active. Users
// without a company and super-administrators are let through before the company is read. An error
// in either query is only logged and the page stays open.
PageTask<> SharedLayout::_verificarEstadoEmpresa() {
    const std::optional<QString> uid = CurrentUser::authId();
    if (!uid)
        co_return;
    try {
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(QStringLiteral("tenant_id, rol"))
                                    .eq(QStringLiteral("auth_id"), *uid)
                                    .single();
        const std::optional<QString> tenantId = valorNoVacio(row.value(QLatin1String("tenant_id")));
        if (!tenantId || Rol::deValor(row.value(QLatin1String("rol"))) == Rol::SuperAdmin)
            co_return;
        const QJsonObject tenant = co_await supabase()
                                       .from(QStringLiteral("tenants"))
                                       .select(QStringLiteral("activo"))
                                       .eq(QStringLiteral("id"), *tenantId)
                                       .single();
        const QJsonValue activo = tenant.value(QLatin1String("activo"));
        // Only a boolean true counts as active: false, null, an absent column or the text "true"
        // all lead to the suspended page.
        if (activo.isBool() && activo.toBool())
            co_return;
        Log::warning(lcShell(), QStringLiteral("La empresa %1 está desactivada").arg(*tenantId));
        if (Navigator *navigator = Navigator::of(this))
            navigator->pushReplacement(ShellPages::accountSuspendedPage(), Transition::Fade);
    } catch (const std::exception &e) {
        Log::error(lcShell(),
                   QStringLiteral("Error al verificar el estado de la empresa: %1").arg(ServiceText::forLog(e)));
    }
}

// ---- badge counts and their channels ----

PageTask<> SharedLayout::_cargarMensajesNoLeidos() {
    const std::optional<QString> uid = CurrentUser::authId();
    if (!uid || !m_tenantId)
        co_return;
    // A burst of chat events costs at most one more count after the one on the wire.
    if (m_contandoMensajes) {
        // The running loop sees this flag when its request returns. Three events during one
        // request raise the same flag three times and cost one more count, not three.
        m_contarOtraVez = true;
        co_return;
    }
    m_contandoMensajes = true;
    do {
        // Lowered before the request goes out, so an event that arrives while it is on the wire
        // raises it again. Lowered afterwards, that event would be lost.
        m_contarOtraVez = false;
        const std::optional<int> n = co_await ChatSoporteService::noLeidosPersonal(*m_tenantId, *uid);
        // Without an answer the badge keeps its last number.
        if (n) {
            m_mensajesNoLeidos = *n;
            refreshMenu();
        }
    } while (m_contarOtraVez);
    m_contandoMensajes = false;
    // Sent once for the whole burst, with the last known number, also when the final count gave no
    // answer.
    Q_EMIT mensajesNoLeidosCargados(m_mensajesNoLeidos);
}

PageTask<> SharedLayout::_cargarSolicitudesPagoPendientes() {
    if (!m_tenantId) {
        Log::warning(lcShell(), QStringLiteral("Sin empresa: no se cuentan las solicitudes de pago"));
        co_return;
    }
    // The number changes only when the request succeeds. On an error the badge keeps its old value
    // and no signal is sent.
    try {
        // A count, not the rows: every page of the shell would read them all.
        m_solicitudesPendientes = co_await PagosRepartidoresService::contarPendientes(*m_tenantId);
        refreshMenu();
        Q_EMIT solicitudesPendientesCargadas(m_solicitudesPendientes);
    } catch (const std::exception &e) {
        Log::error(lcShell(),
                   QStringLiteral("Error al cargar solicitudes de pago pendientes: %1").arg(ServiceText::forLog(e)));
    }
}

void SharedLayout::_suscribirseANotificaciones() {
    if (!m_tenantId)
        return;
    // Closing the previous channel first makes the call repeatable: the shell keeps at most one
    // message channel, and events are not handled twice.
    closeChannel(m_canalMensajes);
    const QString uid = CurrentUser::authId().value_or(QString());
    RealtimeChannel *channel = supabase().channel(QStringLiteral("notificaciones_chat_admin"), this);
    const ChangeFilter filter = ChangeFilter::eq(QStringLiteral("tenant_id"), *m_tenantId);
    // An insert leads to a count only when someone else wrote the message. An update does so
    // whoever the author is, because it can lower the number as well as raise it.
    channel
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("mensajes_soporte"), filter,
                            [this, uid](const PostgresChangePayload &payload) {
                                // The user's own messages are not unread for him.
                                if (ServiceText::ofValue(payload.newRecord.value(QLatin1String("remitente_auth_id"))) !=
                                    uid)
                                    _cargarMensajesNoLeidos();
                            })
        .onPostgresChanges(PostgresChangeEvent::Update, QStringLiteral("mensajes_soporte"), filter,
                           [this](const PostgresChangePayload &) { _cargarMensajesNoLeidos(); })
        .subscribe([this](RealtimeSubscribeStatus status, const QString &error) {
            // A channel hears only what is written after it joined: what was read before (a conversation
            // opened and read meanwhile) is counted again now.
            if (status == RealtimeSubscribeStatus::Subscribed)
                _cargarMensajesNoLeidos();
            else if (status != RealtimeSubscribeStatus::Closed)
                Log::warning(lcShell(),
                             QStringLiteral("Canal de mensajes: %1 %2").arg(realtimeStatusName(status), error));
        });
    m_canalMensajes = channel;
}

void SharedLayout::_suscribirseANotificacionesPagos() {
    if (!m_tenantId) {
        Log::warning(lcShell(), QStringLiteral("Sin empresa: no se escuchan las solicitudes de pago"));
        return;
    }
    closeChannel(m_canalPagos);
    RealtimeChannel *channel =
        supabase().channel(QStringLiteral("notificaciones_pagos_pendientes_") + *m_tenantId, this);
    const ChangeFilter filter = ChangeFilter::eq(QStringLiteral("tenant_id"), *m_tenantId);
    const auto onChange = [this](const PostgresChangePayload &payload) { onSolicitudPagoCambiada(payload); };
    // The status handler can run, and its timer fire, after the channel has been replaced or
    // destroyed, so it holds a guarded pointer and not the raw one.
    QPointer<RealtimeChannel> guard(channel);
    channel
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("solicitudes_pago_repartidores"), filter,
                            onChange)
        .onPostgresChanges(PostgresChangeEvent::Update, QStringLiteral("solicitudes_pago_repartidores"), filter,
                           onChange)
        .subscribe([this, guard](RealtimeSubscribeStatus status, const QString &error) {
            switch (status) {
            case RealtimeSubscribeStatus::Subscribed:
                Log::success(lcShell(), QStringLiteral("Suscrito a solicitudes de pago"));
                // What changed between the first count and the join reaches no channel.
                _cargarSolicitudesPagoPendientes();
                return;
            case RealtimeSubscribeStatus::TimedOut:
            case RealtimeSubscribeStatus::ChannelError:
                Log::warning(
                    lcShell(),
                    QStringLiteral("Canal de solicitudes de pago: %1 %2").arg(realtimeStatusName(status), error));
                // Only the shell's current channel asks for a new attempt; a replaced one is silent.
                ClockTimer::singleShot(2s, this, [this, guard] {
                    // Retrying closes the old channel, so it happens only if that channel still
                    // exists, is still the shell's own and is not delivering at that moment. If
                    // one channel reports both a timeout and an error, two timers start: the first
                    // replaces the channel, and the second finds another one in m_canalPagos and
                    // stops.
                    if (guard && m_canalPagos == guard && !guard->delivering() && m_tenantId)
                        _suscribirseANotificacionesPagos();
                });
                return;
            // A closed channel gets no retry; otherwise one that closeChannel() removed could come
            // back.
            case RealtimeSubscribeStatus::Closed:
                return;
            }
        });
    m_canalPagos = channel;
}

// Gives the wait in milliseconds before the pending requests are counted again, or -1 when the
// change cannot matter. A new request matters only if it is born pending, and then waits 300.
int SharedLayout::demoraRecargaSolicitud(const PostgresChangePayload &payload) {
    if (payload.eventType == QLatin1String("INSERT"))
        return ServiceText::ofValue(payload.newRecord.value(QLatin1String("estado"))) == kPagoPendiente ? 300 : -1;
    // Without the old row's state (the backend may send only the key) the states count as different.
    const std::optional<QString> antes = textoOpcional(payload.oldRecord.value(QLatin1String("estado")));
    const std::optional<QString> ahora = textoOpcional(payload.newRecord.value(QLatin1String("estado")));
    // An update is ignored only if the state is the same before and after and is not the pending
    // one. Leaving or entering PENDIENTE gives 500, and so does a request that stays pending. With
    // no old state, `antes` is unset and differs from any real state, which also gives 500.
    if (antes != kPagoPendiente && ahora != kPagoPendiente && antes == ahora)
        return -1;
    return 500;
}

// The event decides only whether and when to count. The number itself comes from a new query, so a
// missed or repeated event does not leave a lasting error in the badge.
void SharedLayout::onSolicitudPagoCambiada(const PostgresChangePayload &payload) {
    const int demora = demoraRecargaSolicitud(payload);
    if (demora >= 0)
        ClockTimer::singleShot(std::chrono::milliseconds(demora), this, [this] { _cargarSolicitudesPagoPendientes(); });
}

// ---- broadcast notices ----

void SharedLayout::_suscribirseANotificacionesPush() {
    // An unset role also fails this test, so the role has to be loaded before this is called.
    if ((m_userRole != Rol::Administrador && m_userRole != Rol::Empleado) || !m_tenantId) {
        Log::info(lcShell(), QStringLiteral("Sin avisos de la plataforma para este usuario"));
        return;
    }
    closeChannel(m_canalPush);
    // Copied so that the handler compares each row with the company the channel was opened for,
    // whatever the member holds by then.
    const QString tenantId = *m_tenantId;
    RealtimeChannel *channel = supabase().channel(QStringLiteral("notificaciones_push_") + tenantId, this);
    channel
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("notificaciones_repartidores"),
                            ChangeFilter::eq(QStringLiteral("tenant_id"), tenantId),
                            [this, tenantId](const PostgresChangePayload &payload) {
                                const QJsonObject &row = payload.newRecord;
                                const QJsonValue leida = row.value(QLatin1String("leida"));
                                // Lets through only a general notice for the company as a whole:
                                // no courier id, type "general", the same company, and `leida`
                                // present as a boolean false. A null or absent `leida` is
                                // rejected.
                                if (valorNoVacio(row.value(QLatin1String("repartidor_id"))) ||
                                    ServiceText::ofValue(row.value(QLatin1String("tipo"))) !=
                                        QLatin1String("general") ||
                                    !leida.isBool() || leida.toBool() ||
                                    ServiceText::ofValue(row.value(QLatin1String("tenant_id"))) != tenantId)
                                    return;
                                // The row received is not shown directly. It only asks for a look,
                                // which queries the pending notice afresh, so many copies arriving
                                // together do not each open a dialog.
                                ClockTimer::singleShot(500ms, this, [this] { verificarAvisosAlMostrarse(); });
                            })
        .subscribe([](RealtimeSubscribeStatus status, const QString &error) {
            Log::info(lcShell(),
                      QStringLiteral("Canal de avisos de la plataforma: %1 %2").arg(realtimeStatusName(status), error));
        });
    m_canalPush = channel;
}

void SharedLayout::verificarAvisosAlMostrarse() {
    if (!isVisible()) {
        // A hidden shell only remembers the request; showEvent() takes it up when the page is seen
        // again.
        m_avisosPendientes = true;
        return;
    }
    m_avisosPendientes = false;
    _verificarNotificacionesPush();
}

void SharedLayout::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!m_avisosPendientes)
        return;
    // Lowered before the look starts, because the look can raise it again if the shell is hidden
    // by the time the answer arrives.
    m_avisosPendientes = false;
    _verificarNotificacionesPush();
}

PageTask<> SharedLayout::_verificarNotificacionesPush() {
    if ((m_userRole != Rol::Administrador && m_userRole != Rol::Empleado) || !m_tenantId)
        co_return;
    // One look at a time, and none while a notice is open: each copy of a broadcast asks for a look, and two looks
    // that both found the notice unread opened it twice. A look asked for meanwhile comes once after.
    if (m_buscandoAviso || m_avisoAbierto) {
        m_buscarAvisoOtraVez = true;
        co_return;
    }
    m_buscandoAviso = true;
    // Stays empty both when there is no notice and when the query fails, so both cases end in
    // buscarAvisoSiSePidio() below.
    std::optional<QJsonObject> row;
    try {
        row = co_await AvisosPlataformaService::avisoPendiente(*m_tenantId);
    } catch (const std::exception &e) {
        Log::error(lcShell(),
                   QStringLiteral("Error al buscar avisos de la plataforma: %1").arg(ServiceText::forLog(e)));
    }
    // Stands after the try block so that an error lowers it too; left up, it would turn away all
    // later looks of this shell.
    m_buscandoAviso = false;
    if (row && !isVisible()) {
        // A page opened over this shell meanwhile looks itself; this one looks again when shown.
        m_avisosPendientes = true;
        // The look made on the next show also covers the one asked for meanwhile, so that request
        // is dropped and does not cause a second one.
        m_buscarAvisoOtraVez = false;
        co_return;
    }
    if (row) {
        const QString titulo =
            textoOpcional(row->value(QLatin1String("titulo"))).value_or(QStringLiteral("Notificación"));
        const QString mensaje = textoOpcional(row->value(QLatin1String("mensaje"))).value_or(QString());
        _mostrarModalNotificacionPush(ServiceText::ofValue(row->value(QLatin1String("id"))), titulo, mensaje, *row);
        // A look asked for meanwhile is not started here, since the notice is now open. The flag
        // stays up and the dialog's finished handler takes it over.
        co_return;
    }
    buscarAvisoSiSePidio();
}

void SharedLayout::buscarAvisoSiSePidio() {
    if (!m_buscarAvisoOtraVez)
        return;
    // Lowered before the new look, which ends in this method again: left up, the look would repeat
    // without end.
    m_buscarAvisoOtraVez = false;
    verificarAvisosAlMostrarse();
}

void SharedLayout::_mostrarModalNotificacionPush(const QString &id, const QString &titulo, const QString &mensaje,
                                                 const QJsonObject &notificacion) {
    auto *dialog = new NotificacionPushDialog(this, id, titulo, mensaje, notificacion);
    // Set before the dialog opens; from here until it is closed, new looks are only noted.
    m_avisoAbierto = dialog;
    // Closed, the notice is marked read for the company (its copies too): a look asked for meanwhile finds the
    // next one, if any.
    connect(dialog, &QDialog::finished, this, [this] {
        // The dialog object still exists while it reports that it finished, so the pointer would
        // not be null yet. Without clearing it first, the look started on the next line would be
        // turned away as if the notice were still open.
        m_avisoAbierto.clear();
        buscarAvisoSiSePidio();
    });
    // Not awaited: the log line and the signal below come while the notice is still on screen, and
    // what follows its closing is left to the handler connected above.
    Dialogs::open(dialog);
    Log::info(lcShell(), QStringLiteral("Aviso de la plataforma mostrado: %1").arg(id));
    Q_EMIT notificacionPushMostrada(id);
}
