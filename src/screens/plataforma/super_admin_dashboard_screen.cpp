/*
 * Builds a console page with a menu on the left, a title bar on top and a stack of pages for
 * companies, users and support, and loads the company list into a model. Two fields decide what is
 * seen: the selected area and the flag of a running company load. Menu clicks change the first,
 * the loading coroutine changes the second, and both then call mostrarArea, which derives title,
 * menu marks, push button and current page from them. A load counter settles overlapping loads, so
 * the newest one writes the model. Signing out replaces the page with the login screen.
 */
#include "screens/plataforma/super_admin_dashboard_screen.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/list_clear_of_button.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/panel/page_registry.h"
#include "services/lectura_paginada.h"
#include "services/service_text.h"
#include "widgets/plataforma/empresas_model.h"
#include "widgets/plataforma/tarjeta_empresa_delegate.h"
#include "widgets/sidebar_menu_item.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcPlataforma, "quenzar.plataforma")

namespace {

const QColor kFondoConsola(0x1E, 0x29, 0x3B);

// The switch has no default branch; the empty text after it serves a value outside the three
// enumerators.
QString tituloArea(SuperAdminDashboardScreen::AdminMenu area) {
    switch (area) {
    case SuperAdminDashboardScreen::AdminMenu::empresas:
        return QStringLiteral("Empresas");
    case SuperAdminDashboardScreen::AdminMenu::usuarios:
        return QStringLiteral("Usuarios");
    case SuperAdminDashboardScreen::AdminMenu::soporte:
        return QStringLiteral("Soporte");
    }
    return {};
}

} // namespace

// The build order matters: menu, title bar, pages and push button must exist before mostrarArea
// runs, because it writes to them without null checks.
SuperAdminDashboardScreen::SuperAdminDashboardScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminDashboardScreen"));
    // A child widget does not paint its palette's Window colour by itself; without this flag the
    // grey set below would not be drawn.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    setPalette(pal);

    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    fila->addWidget(_buildSidebar());
    auto *columna = new QVBoxLayout;
    columna->setSpacing(0);
    columna->addWidget(_buildTopBar());
    m_contenido = new QStackedWidget(this);
    m_contenido->setObjectName(QStringLiteral("contenidoConsola"));
    // The console's messages stand beside its menu, never over it.
    SnackBar::setPageArea(m_contenido);
    // Added first, so it is the stack's current page until mostrarArea picks one. It is also the
    // page shown for as long as companies load.
    m_espera = new QWidget(m_contenido);
    auto *esperaLayout = new QVBoxLayout(m_espera);
    esperaLayout->addWidget(new Spinner(m_espera), 0, Qt::AlignCenter);
    m_contenido->addWidget(m_espera);
    m_areaEmpresas = _buildEmpresasContent();
    m_contenido->addWidget(m_areaEmpresas);
    m_areaUsuarios = _buildUsuariosContent();
    m_contenido->addWidget(m_areaUsuarios);
    columna->addWidget(m_contenido, 1);
    fila->addLayout(columna, 1);

    // The button is a child of the screen and belongs to no layout, so it floats over the pages.
    // Its place comes from resizeEvent and its visibility from mostrarArea.
    m_botonPush =
        new QPushButton(Icons::icon(QStringLiteral("bell"), Qt::white, 20), QStringLiteral("Enviar Push"), this);
    m_botonPush->setObjectName(QStringLiteral("botonEnviarPush"));
    m_botonPush->setCursor(Qt::PointingHandCursor);
    m_botonPush->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; "
                                              "border: none; border-radius: 24px; padding: 0 22px; }")
                                   .arg(Palette::kNaranja600.name()));
    // 48 is twice the 24 px corner radius in the style above, which makes the ends half circles.
    // Change the two together.
    m_botonPush->setFixedHeight(48);
    m_botonPush->adjustSize();
    m_botonPush->raise();
    connect(m_botonPush, &QPushButton::clicked, this, [this] { _mostrarDialogoEnviarPush(); });
    // Both views must have been created by the page builders before this point, and the button
    // too, since each view is told to keep its content clear of it.
    m_lista->keepClear(m_botonPush);
    m_tablaUsuarios->keepClear(m_botonPush);

    mostrarArea();
    // Queued, so the first load starts from the event loop after the constructor has returned.
    // Whoever creates the screen can still connect to empresasCargadas in the meantime.
    QMetaObject::invokeMethod(
        this, [this] { _cargarTenants(); }, Qt::QueuedConnection);
}

SuperAdminDashboardScreen::~SuperAdminDashboardScreen() = default;

const QList<QJsonObject> &SuperAdminDashboardScreen::empresas() const {
    return m_modelo->empresas();
}

// During a company load this is the wait page, whichever area is selected.
QWidget *SuperAdminDashboardScreen::contenido() const {
    return m_contenido->currentWidget();
}

QWidget *SuperAdminDashboardScreen::_buildSidebar() {
    auto *sidebar = new QFrame(this);
    sidebar->setObjectName(QStringLiteral("sidebarConsola"));
    sidebar->setFixedWidth(240);
    // The rule names the object, so the background applies to this frame and is not inherited by
    // the labels and buttons inside it.
    sidebar->setStyleSheet(QStringLiteral("#sidebarConsola { background: %1; }").arg(kFondoConsola.name()));
    auto *layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(12, 20, 12, 16);
    layout->setSpacing(6);

    auto *cabecera = new QHBoxLayout;
    auto *icono = new QLabel(sidebar);
    icono->setPixmap(Icons::crisp(QStringLiteral("verified"), Qt::white, 28, devicePixelRatioF()));
    cabecera->addWidget(icono);
    auto *nombre = new QLabel(QStringLiteral("Super Admin"), sidebar);
    nombre->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 18px;"));
    cabecera->addWidget(nombre);
    cabecera->addStretch();
    layout->addLayout(cabecera);
    layout->addSpacing(20);

    m_itemEmpresas = new SidebarMenuItem(QStringLiteral("empresas"), QStringLiteral("Empresas"),
                                         QStringLiteral("business"), sidebar);
    m_itemUsuarios =
        new SidebarMenuItem(QStringLiteral("usuarios"), QStringLiteral("Usuarios"), QStringLiteral("person"), sidebar);
    m_itemSoporte =
        new SidebarMenuItem(QStringLiteral("soporte"), QStringLiteral("Soporte"), QStringLiteral("help"), sidebar);
    for (SidebarMenuItem *item : {m_itemEmpresas, m_itemUsuarios, m_itemSoporte})
        layout->addWidget(item);
    connect(m_itemEmpresas, &QAbstractButton::clicked, this, [this] { seleccionarArea(AdminMenu::empresas); });
    // The users are read again on each click, even when their area is already selected. The area
    // is switched first, so the page change does not wait for the read.
    connect(m_itemUsuarios, &QAbstractButton::clicked, this, [this] {
        seleccionarArea(AdminMenu::usuarios);
        _cargarUsuarios();
    });
    connect(m_itemSoporte, &QAbstractButton::clicked, this, [this] { seleccionarArea(AdminMenu::soporte); });
    layout->addStretch();

    auto *salir =
        new QPushButton(Icons::icon(QStringLiteral("logout"), Qt::white, 18), QStringLiteral("Cerrar Sesión"), sidebar);
    salir->setObjectName(QStringLiteral("botonCerrarSesion"));
    salir->setCursor(Qt::PointingHandCursor);
    salir->setFixedHeight(44);
    salir->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; border: none; "
                                        "border-radius: 8px; }")
                             .arg(Palette::kRojo.name()));
    connect(salir, &QPushButton::clicked, this, [this] { _cerrarSesion(); });
    layout->addWidget(salir);
    return sidebar;
}

QWidget *SuperAdminDashboardScreen::_buildTopBar() {
    auto *barra = new QFrame(this);
    barra->setObjectName(QStringLiteral("barraSuperior"));
    barra->setFixedHeight(56);
    barra->setStyleSheet(QStringLiteral("#barraSuperior { background: %1; }").arg(kFondoConsola.name()));
    auto *layout = new QHBoxLayout(barra);
    layout->setContentsMargins(20, 0, 12, 0);
    m_titulo = new QLabel(barra);
    m_titulo->setObjectName(QStringLiteral("tituloArea"));
    m_titulo->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 16px;"));
    layout->addWidget(m_titulo);
    layout->addStretch();
    auto *actualizar = new QPushButton(Icons::icon(QStringLiteral("refresh"), Qt::white, 22), QString(), barra);
    actualizar->setObjectName(QStringLiteral("botonActualizar"));
    actualizar->setToolTip(QStringLiteral("Actualizar"));
    actualizar->setFlat(true);
    actualizar->setFixedSize(40, 40);
    actualizar->setCursor(Qt::PointingHandCursor);
    // Reloads the companies whichever area is on. With support selected, the load's first
    // mostrarArea discards the desk and its last one creates a new desk.
    connect(actualizar, &QPushButton::clicked, this, [this] { _cargarTenants(); });
    layout->addWidget(actualizar);
    return barra;
}

void SuperAdminDashboardScreen::seleccionarArea(AdminMenu area) {
    // Another section of the console's menu: what the last one said ("Ticket aceptado") is not about this one.
    if (area != m_area)
        SnackBar::endTrail(this);
    // Must be stored before mostrarArea, which reads it. Choosing the current area again leaves
    // its messages alone but still refreshes the page.
    m_area = area;
    mostrarArea();
}

// Brings the widgets in line with m_area and m_cargandoEmpresas. It can be called repeatedly; call
// it after changing either field, or the screen keeps showing the old state.
void SuperAdminDashboardScreen::mostrarArea() {
    m_titulo->setText(tituloArea(m_area));
    m_itemEmpresas->setSelected(m_area == AdminMenu::empresas);
    m_itemUsuarios->setSelected(m_area == AdminMenu::usuarios);
    m_itemSoporte->setSelected(m_area == AdminMenu::soporte);
    m_botonPush->setVisible(m_area != AdminMenu::soporte);
    // The support desk is made anew each time it is shown after the progress indicator, as a fresh page.
    if (m_cargandoEmpresas || m_area != AdminMenu::soporte) {
        if (m_soporte) {
            // removeWidget takes the page out of the stack but does not delete it. deleteLater
            // puts the deletion off until control is back in the event loop, so a handler of the
            // desk that is still running can finish. The pointer is cleared at once so that the
            // next visit creates a new desk.
            m_contenido->removeWidget(m_soporte);
            m_soporte->deleteLater();
            m_soporte = nullptr;
        }
    }
    // Title and menu marks are already updated here, so the user can change area during a load;
    // the chosen page appears when the load ends.
    if (m_cargandoEmpresas) {
        m_contenido->setCurrentWidget(m_espera);
        return;
    }
    switch (m_area) {
    case AdminMenu::empresas:
        m_contenido->setCurrentWidget(m_areaEmpresas);
        break;
    case AdminMenu::usuarios:
        m_contenido->setCurrentWidget(m_areaUsuarios);
        break;
    case AdminMenu::soporte:
        // A second click on support finds the pointer set and keeps the open desk with its state.
        // addWidget makes the stack the owner of a new one.
        if (!m_soporte) {
            m_soporte = PageRegistry::create(PageId::SoporteSuperAdminScreen);
            m_contenido->addWidget(m_soporte);
        }
        m_contenido->setCurrentWidget(m_soporte);
        break;
    }
    m_botonPush->raise();
}

void SuperAdminDashboardScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_botonPush->adjustSize();
    // Keeps a 24 px margin to the right and bottom edges. In a 1200 by 800 screen, a button of 180
    // by 48 goes to x = 1200 - 180 - 24 = 996 and y = 800 - 48 - 24 = 728. The size is adjusted
    // first because the position depends on it.
    m_botonPush->move(width() - m_botonPush->width() - 24, height() - m_botonPush->height() - 24);
    m_botonPush->raise();
}

void SuperAdminDashboardScreen::_mostrarMensaje(const QString &texto) {
    SnackBar::show(this, texto, SnackKind::Plain, SnackBar::kDefaultDuration);
}

// Common ending of an operation: the message is requested before the signal, so a receiver of
// operacionTerminada runs after it.
void SuperAdminDashboardScreen::terminarCon(const QString &mensaje) {
    _mostrarMensaje(mensaje);
    emit operacionTerminada();
}

PageTask<> SuperAdminDashboardScreen::_cerrarSesion() {
    const bool salir = co_await Dialogs::confirm(this, QStringLiteral("Cerrar Sesión"),
                                                 QStringLiteral("¿Estás seguro de que quieres cerrar sesión?"),
                                                 QStringLiteral("Cerrar Sesión"), QStringLiteral("Cancelar"), true);
    if (!salir)
        co_return;
    // The login screen is reached only once signOut has succeeded; a failure is logged and ends
    // the coroutine here.
    try {
        co_await supabase().auth().signOut();
    } catch (const std::exception &e) {
        // The console stays as it was.
        Log::error(lcPlataforma(), QStringLiteral("Error al cerrar sesión: %1").arg(ServiceText::forLog(e)));
        co_return;
    }
    // Without a navigator the session is closed but the page stays. The replacement is the last
    // step, so no member is used after this screen may have been removed.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(new LoginSupabaseScreen);
}

PageTask<> SuperAdminDashboardScreen::_cargarTenants() {
    // Each load takes its own number. If load 1 is running and a refresh starts load 2, the
    // counter is 2; when load 1 ends, 1 differs from 2 and it leaves without touching the model,
    // the wait flag or the signal. Load 2 does all of that.
    const quint64 carga = ++m_cargaEmpresas;
    m_cargandoEmpresas = true;
    mostrarArea();
    Log::progress(lcPlataforma(), QStringLiteral("Cargando empresas"));
    // Both reads start together; the statistics are stored only with the companies (one fails, both fail).
    auto lecturaEmpresas = leerEnPaginas([] {
        return supabase()
            .from(QStringLiteral("tenants"))
            .select()
            .order(QStringLiteral("fecha_creacion"))
            .order(QStringLiteral("id"));
    });
    auto lecturaStats = leerEnPaginas(
        [] { return supabase().from(QStringLiteral("tenant_stats")).select().order(QStringLiteral("id"), true); });
    QString error;
    QJsonArray empresas;
    QJsonArray stats;
    try {
        empresas = co_await std::move(lecturaEmpresas);
    } catch (const std::exception &e) {
        error = ServiceText::forUser(e);
    }
    // Awaited even when the companies failed, so both reads have ended before the state changes.
    // If both fail, the first error is the one reported.
    try {
        stats = co_await std::move(lecturaStats);
    } catch (const std::exception &e) {
        if (error.isEmpty())
            error = ServiceText::forUser(e);
    }
    if (carga != m_cargaEmpresas)
        co_return; // a newer load owns the lists
    // Cleared before either ending calls mostrarArea, which would otherwise keep the wait page up.
    m_cargandoEmpresas = false;
    if (!error.isEmpty()) {
        Log::error(lcPlataforma(), QStringLiteral("Error al cargar empresas: %1").arg(error));
        // On failure the model is not written, so the rows of the last good load come back into
        // view. The signal is emitted here too; it means the load ended, not that it succeeded.
        mostrarArea();
        _mostrarMensaje(QStringLiteral("Error al cargar empresas: ") + error);
        emit empresasCargadas();
        co_return;
    }
    // The month of this calendar, as the company's report takes "this month".
    m_modelo->setDatos(filasDe(empresas), filasDe(stats),
                       appClock().now().toLocalTime().date().toString(QStringLiteral("yyyy-MM")));
    // The first company is selected only when there is no selection yet, so a reload keeps the
    // earlier choice.
    if (!m_modelo->empresas().isEmpty() && !m_empresaSeleccionada)
        m_empresaSeleccionada = m_modelo->empresas().first().value(QLatin1String("id")).toString();
    Log::success(lcPlataforma(), QStringLiteral("%1 empresas cargadas").arg(m_modelo->total()));
    // The views are filled while the wait page still covers them; mostrarArea then reveals the
    // finished page, and the signal comes last so that receivers see the new state.
    actualizarEmpresas();
    actualizarSelectorEmpresa();
    mostrarArea();
    emit empresasCargadas();
}

// Searches the loaded rows in order and returns a copy of the first match, which stays valid after
// a reload. An unknown id gives nullopt.
std::optional<QJsonObject> SuperAdminDashboardScreen::empresa(const QString &id) const {
    for (const QJsonObject &e : m_modelo->empresas()) {
        if (e.value(QLatin1String("id")).toString() == id)
            return e;
    }
    return std::nullopt;
}
