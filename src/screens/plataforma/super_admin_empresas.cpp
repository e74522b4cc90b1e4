// The companies area of the console: totals, status filter, the list of cards with their menu, the details, and
// the company's creation, editing, activation, deletion and logo.
#include "models/usuario.h"
#include "screens/plataforma/super_admin_dashboard_screen.h"

#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/icons.h"
#include "platform/ui/list_clear_of_button.h"
#include "platform/ui/network_image.h"
#include "platform/ui/palette.h"
#include "services/cuentas_service.h"
#include "services/plataforma/escritura_por_clave.h"
#include "services/plataforma/reglas_plataforma.h"
#include "services/service_text.h"
#include "widgets/plataforma/dialogos_empresa.h"
#include "widgets/plataforma/empresas_model.h"
#include "widgets/plataforma/tarjeta_empresa_delegate.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

// This only declares the category; its one definition must live in another source file, or the
// link fails.
Q_DECLARE_LOGGING_CATEGORY(lcPlataforma)

namespace {

// The table, its key column and the two failure texts that the writes further down hand to
// `escribirPorClave`, so that edits, activation, deletion and logo changes address a company the
// same way.
const QString kTenants = QStringLiteral("tenants");
const QString kId = QStringLiteral("id");
const QString kSinId = QStringLiteral("la empresa no tiene id");
const QString kNoModificada = QStringLiteral("la empresa ya no existe o no se pudo modificar");

// A total card: the number in the card's colour above its label.
QWidget *tarjetaContador(const QString &etiqueta, const QColor &color, QLabel **numero, QWidget *parent) {
    auto *card = new RoundedCard(Qt::white, 10, parent);
    card->setBorder(QColor(0xE0, 0xE0, 0xE0));
    card->setFixedWidth(150);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    *numero = new QLabel(QStringLiteral("0"), card);
    (*numero)->setStyleSheet(
        QStringLiteral("color: %1; font-size: 28px; font-weight: bold; background: transparent;").arg(color.name()));
    layout->addWidget(*numero);
    auto *label = new QLabel(etiqueta, card);
    label->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px; background: transparent;"));
    layout->addWidget(label);
    return card;
}

// The checked background is the tint at alpha 60 of 255, written as #AARRGGBB, while the border
// keeps the full tint: pure red would give a #3cff0000 fill and a #ff0000 border. The radius of 16
// is half the minimum height of 32, which makes the ends round.
QPushButton *chipEstado(const QString &texto, const QColor &tinte, QWidget *parent) {
    auto *b = new QPushButton(texto, parent);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(32);
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: white; border: 1px solid #BDBDBD; border-radius: 16px; "
                       "padding: 0 14px; } QPushButton:checked { background: %1; border-color: %2; }")
            .arg(QColor(tinte.red(), tinte.green(), tinte.blue(), 60).name(QColor::HexArgb), tinte.name()));
    return b;
}

} // namespace

// Besides returning the area, this assigns the totals, chips, model, delegate, list and stack.
// `actualizarEmpresas`, `eventFilter` and `cargarLogo` dereference those pointers without a check,
// so it has to run before any of them.
QWidget *SuperAdminDashboardScreen::_buildEmpresasContent() {
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("areaEmpresas"));
    auto *fuera = new QHBoxLayout(area);
    fuera->setContentsMargins(20, 16, 20, 0);
    auto *columna = new QWidget(area);
    // The column stops growing at 1200 pixels, so on a very wide window the cards do not stretch
    // along with the area.
    columna->setMaximumWidth(1200);
    fuera->addWidget(columna);
    auto *layout = new QVBoxLayout(columna);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *banda = new QWidget(columna);
    auto *flujo = new FlowLayout(banda, 12);
    flujo->setContentsMargins(0, 0, 0, 0);
    flujo->addWidget(tarjetaContador(QStringLiteral("Total Empresas"), Palette::kAzul, &m_totalEmpresas, banda));
    flujo->addWidget(tarjetaContador(QStringLiteral("Activas"), Palette::kVerde600, &m_totalActivas, banda));
    flujo->addWidget(tarjetaContador(QStringLiteral("Inactivas"), Palette::kRojo, &m_totalInactivas, banda));
    auto *filtros = new QWidget(banda);
    auto *filtrosLayout = new QHBoxLayout(filtros);
    filtrosLayout->setContentsMargins(0, 0, 0, 0);
    auto *filtrar = new QLabel(QStringLiteral("Filtrar:"), filtros);
    filtrar->setStyleSheet(QStringLiteral("font-weight: bold;"));
    filtrosLayout->addWidget(filtrar);
    m_chips = new QButtonGroup(this);
    // In an exclusive group a click on the chip that is already checked leaves it checked, so
    // there is no state without a filter.
    m_chips->setExclusive(true);
    const std::pair<QString, QString> valores[] = {{QStringLiteral("Todos"), EmpresasModel::kTodos},
                                                   {QStringLiteral("Activos"), EmpresasModel::kActivos},
                                                   {QStringLiteral("Inactivos"), EmpresasModel::kInactivos}};
    for (const auto &par : valores) {
        const QString etiqueta = par.first;
        const QString valor = par.second;
        QPushButton *c = chipEstado(etiqueta,
                                    valor == EmpresasModel::kActivos     ? Palette::kVerde600
                                    : valor == EmpresasModel::kInactivos ? Palette::kRojo
                                                                         : Palette::kAzul,
                                    filtros);
        c->setObjectName(QStringLiteral("chip") + etiqueta);
        c->setChecked(valor == EmpresasModel::kTodos);
        m_chips->addButton(c);
        filtrosLayout->addWidget(c);
        // `m_modelo` is created further down. The handler captures `this` and reads the member at
        // the moment of the click, so the order is fine; capturing the model pointer itself here
        // would copy an unset value.
        connect(c, &QPushButton::clicked, this, [this, c, valor] {
            c->setChecked(true);
            m_modelo->setFiltro(valor);
            actualizarEmpresas();
        });
    }
    // The names are set here because the three labels exist only once `tarjetaContador` has filled
    // in the members.
    m_totalEmpresas->setObjectName(QStringLiteral("totalEmpresas"));
    m_totalActivas->setObjectName(QStringLiteral("totalActivas"));
    m_totalInactivas->setObjectName(QStringLiteral("totalInactivas"));
    flujo->addWidget(filtros);
    auto *nueva = DialogosPlataforma::boton(banda, QStringLiteral("Nueva Empresa"), Palette::kVerde600);
    nueva->setObjectName(QStringLiteral("botonNuevaEmpresa"));
    nueva->setIcon(Icons::icon(QStringLiteral("add"), Qt::white, 18));
    connect(nueva, &QPushButton::clicked, this, [this] { _mostrarDialogoCrearTenant(); });
    flujo->addWidget(nueva);
    layout->addWidget(banda);

    // The order of the pages matters: the empty text must be page 0 and the list page 1, because
    // `actualizarEmpresas` switches between them by index.
    m_cajaLista = new QStackedWidget(columna);
    auto *vacia = new QLabel(QStringLiteral("No hay empresas registradas"), m_cajaLista);
    vacia->setObjectName(QStringLiteral("sinEmpresas"));
    vacia->setAlignment(Qt::AlignCenter);
    vacia->setStyleSheet(QStringLiteral("color: #757575; font-size: 15px;"));
    m_cajaLista->addWidget(vacia);
    m_modelo = new EmpresasModel(this);
    m_delegado = new TarjetaEmpresaDelegate(this);
    m_lista = new ListClearOfButton(m_cajaLista);
    m_lista->setObjectName(QStringLiteral("listaEmpresas"));
    m_lista->setModel(m_modelo);
    m_lista->setItemDelegate(m_delegado);
    m_lista->setFrameShape(QFrame::NoFrame);
    // The view keeps no selected row; what a press on a card does arrives through the delegate's
    // signals connected below.
    m_lista->setSelectionMode(QAbstractItemView::NoSelection);
    // Cards are tall and differ in height, so scrolling by whole items would jump. With pixel
    // scrolling the single step of 24 set below is a distance in pixels.
    m_lista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lista->setResizeMode(QListView::Adjust);
    m_lista->verticalScrollBar()->setSingleStep(24);
    // With tracking on, mouse moves are delivered even while no button is held down.
    m_lista->setMouseTracking(true);
    m_lista->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Install the filter only after `m_lista` and `m_delegado` are set: `eventFilter` compares
    // against the list's viewport on every event it gets and uses the delegate on a resize.
    m_lista->viewport()->installEventFilter(this);
    m_cajaLista->addWidget(m_lista);
    layout->addWidget(m_cajaLista, 1);

    // Opening a card goes round in a loop: the delegate reports the press, the model flips the
    // state of that id and emits `expansionCambiada`, and the next connection passes it on as the
    // delegate's `sizeHintChanged`, which makes the view lay its rows out again. Without that last
    // step the card would keep its old height.
    connect(m_delegado, &TarjetaEmpresaDelegate::alternarPulsado, this,
            [this](const QString &id) { m_modelo->alternar(id); });
    connect(m_modelo, &EmpresasModel::expansionCambiada, m_delegado, &TarjetaEmpresaDelegate::sizeHintChanged);
    connect(m_delegado, &TarjetaEmpresaDelegate::menuPulsado, this, &SuperAdminDashboardScreen::_mostrarMenu);
    connect(m_delegado, &TarjetaEmpresaDelegate::usuariosPulsado, this, &SuperAdminDashboardScreen::_abrirUsuariosDe);
    // The delegate asks for a logo by its address, and `cargarLogo` puts the picture into the
    // model under that same address, so the delegate does no loading of its own here.
    connect(m_delegado, &TarjetaEmpresaDelegate::logoNecesario, this, [this](const QString &url) { cargarLogo(url); });
    return area;
}

// Brings everything around the list in line with the model, and so has to be called after a change
// of its rows or its filter. It changes nothing in the model. Inactive companies are the
// remainder: 12 in total with 9 active shows 3.
void SuperAdminDashboardScreen::actualizarEmpresas() {
    m_totalEmpresas->setText(QString::number(m_modelo->total()));
    m_totalActivas->setText(QString::number(m_modelo->activas()));
    m_totalInactivas->setText(QString::number(m_modelo->total() - m_modelo->activas()));
    for (QAbstractButton *b : m_chips->buttons()) {
        const QString valor = b->objectName() == QLatin1String("chipActivos")     ? EmpresasModel::kActivos
                              : b->objectName() == QLatin1String("chipInactivos") ? EmpresasModel::kInactivos
                                                                                  : EmpresasModel::kTodos;
        // In an exclusive group unchecking the checked button is ignored; the switch happens when
        // the matching chip is checked, which releases the other. `setChecked` does not emit
        // `clicked`, so the chip's handler does not run again and call back into this method.
        b->setChecked(valor == m_modelo->filtro());
    }
    m_delegado->setAncho(m_lista->viewport()->width());
    // The choice follows the rows the model currently offers, `rowCount()`, and not the overall
    // `total()`.
    m_cajaLista->setCurrentIndex(m_modelo->rowCount() == 0 ? 0 : 1);
}

bool SuperAdminDashboardScreen::eventFilter(QObject *watched, QEvent *event) {
    // Opened cards are as tall as their statistics need at the list's width.
    if (watched == m_lista->viewport() && event->type() == QEvent::Resize) {
        // The delegate must know the new width before the layout runs, since the layout asks it
        // for the height of the rows. The other way round, the cards would be laid out with
        // heights that belong to the old width.
        m_delegado->setAncho(m_lista->viewport()->width());
        m_lista->doItemsLayout();
    }
    return QWidget::eventFilter(watched, event);
}

// The address is taken by value because the coroutine still needs it after the download, when the
// string the signal passed by reference may be gone. A failed download is only logged and leaves
// the model untouched.
PageTask<> SuperAdminDashboardScreen::cargarLogo(QString url) {
    const NetworkImage imagen = co_await NetworkImage::load(QUrl(url));
    if (imagen.ok())
        m_modelo->setLogo(url, imagen.pixmap);
    else
        Log::warning(lcPlataforma(), QStringLiteral("Logo no disponible (%1): %2").arg(url, imagen.error));
}

// Exactly one of "desactivar" and "activar" is offered, depending on the company's state, so a
// card has seven entries. The values must match the ones `_handleMenuAction` compares, and the
// keys of the icon table in `_mostrarMenu`.
QList<std::pair<QString, QString>> SuperAdminDashboardScreen::entradasMenu(const QJsonObject &empresa) {
    QList<std::pair<QString, QString>> entradas{{QStringLiteral("editar"), QStringLiteral("Editar")}};
    if (ReglasPlataforma::activo(empresa))
        entradas.append({QStringLiteral("desactivar"), QStringLiteral("Desactivar")});
    else
        entradas.append({QStringLiteral("activar"), QStringLiteral("Activar")});
    entradas.append({{QStringLiteral("editar_voip"), QStringLiteral("Editar Configuración VoIP")},
                     {QStringLiteral("cambiar_logo"), QStringLiteral("Cambiar Logo")},
                     {QStringLiteral("cambiar_password"), QStringLiteral("Cambiar Contraseña")},
                     {QStringLiteral("ver_detalles"), QStringLiteral("Ver Detalles")},
                     {QStringLiteral("eliminar"), QStringLiteral("Eliminar")}});
    return entradas;
}

// An id that is no longer among the loaded companies opens no menu.
void SuperAdminDashboardScreen::_mostrarMenu(const QString &id, const QPoint &global) {
    const std::optional<QJsonObject> fila = empresa(id);
    if (!fila)
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("menuEmpresa"));
    // `popup` returns at once while the menu is still open, so the menu lives on the heap and
    // deletes itself on closing. Otherwise each opening would leave one more child on the console.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px 0 12px; }"));
    // Keyed by entry value. A value missing here is looked up with an empty icon name, so a new
    // menu entry needs a line of its own.
    static const QHash<QString, QString> iconos = {
        {QStringLiteral("editar"), QStringLiteral("edit")},
        {QStringLiteral("desactivar"), QStringLiteral("block")},
        {QStringLiteral("activar"), QStringLiteral("check")},
        {QStringLiteral("editar_voip"), QStringLiteral("edit")},
        {QStringLiteral("cambiar_logo"), QStringLiteral("image")},
        {QStringLiteral("cambiar_password"), QStringLiteral("lock")},
        {QStringLiteral("ver_detalles"), QStringLiteral("info")},
        {QStringLiteral("eliminar"), QStringLiteral("delete")},
    };
    for (const auto &entrada : entradasMenu(*fila)) {
        const QString valor = entrada.first;
        const QString etiqueta = entrada.second;
        const QColor color = valor == QLatin1String("eliminar")      ? Palette::kRojo
                             : valor == QLatin1String("editar_voip") ? Palette::kAzul
                                                                     : QColor(0x42, 0x42, 0x42);
        QAction *accion = menu->addAction(Icons::icon(iconos.value(valor), color, 20), etiqueta);
        accion->setData(valor);
        // The action keeps the id and not the row: `_handleMenuAction` looks the company up again,
        // so a reload that ends while the menu is open is taken into account.
        connect(accion, &QAction::triggered, this, [this, valor, id] { _handleMenuAction(valor, id); });
    }
    menu->popup(global);
}

// The row is copied out of the loaded companies and handed on by value, so each dialog works on
// the state of this moment even if the list is reloaded meanwhile. "activar" and "desactivar"
// share one method, which takes the direction from the row.
void SuperAdminDashboardScreen::_handleMenuAction(const QString &valor, const QString &id) {
    const std::optional<QJsonObject> fila = empresa(id);
    if (!fila)
        return;
    if (valor == QLatin1String("editar"))
        _mostrarDialogoEditarTenant(*fila);
    else if (valor == QLatin1String("activar") || valor == QLatin1String("desactivar"))
        _toggleActivarTenant(*fila);
    else if (valor == QLatin1String("editar_voip"))
        _editarConfiguracionVoip(*fila);
    else if (valor == QLatin1String("cambiar_logo"))
        _mostrarDialogoCambiarLogo(*fila);
    else if (valor == QLatin1String("cambiar_password"))
        _mostrarDialogoCambiarPassword(*fila);
    else if (valor == QLatin1String("ver_detalles"))
        _mostrarDetallesTenant(*fila);
    else if (valor == QLatin1String("eliminar"))
        _confirmarEliminarTenant(*fila);
}

// The chosen company is stored before the selector is refreshed and the area changes. The id is
// also passed to the load explicitly, because its parameter defaults to no company.
void SuperAdminDashboardScreen::_abrirUsuariosDe(const QString &id) {
    m_empresaSeleccionada = id;
    actualizarSelectorEmpresa();
    seleccionarArea(AdminMenu::usuarios);
    _cargarUsuarios(id);
}

// Shows the row as it was loaded, without a new request. The dialog is opened and left to itself:
// unlike `_confirmarEliminarTenant`, nothing here waits for its result.
void SuperAdminDashboardScreen::_mostrarDetallesTenant(QJsonObject fila) {
    auto *dialogo = new QDialog(this);
    dialogo->setObjectName(QStringLiteral("dialogoDetallesEmpresa"));
    const DialogosPlataforma::Marco m =
        DialogosPlataforma::marco(dialogo, ServiceText::ofColumn(fila, "nombre"), 440, false);
    auto linea = [&](const QString &t, bool mono = false) {
        auto *label = new QLabel(t, dialogo);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (mono)
            label->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 12px;"));
        m.cuerpo->addWidget(label);
    };
    auto divisor = [&] {
        auto *d = new QFrame(dialogo);
        d->setFrameShape(QFrame::HLine);
        d->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        m.cuerpo->addWidget(d);
    };
    // Only the optional contact fields go through this: an empty phone reads "Teléfono: N/A". The
    // id and the slug are printed as they are, and the notes line is left out altogether when
    // empty.
    const auto oNa = [&](const char *columna) {
        const QString t = ServiceText::ofColumn(fila, columna);
        return t.isEmpty() ? QStringLiteral("N/A") : t;
    };
    linea(QStringLiteral("ID: ") + ServiceText::ofColumn(fila, "id"), true);
    divisor();
    linea(QStringLiteral("Slug: ") + ServiceText::ofColumn(fila, "slug"));
    linea(QStringLiteral("Email: ") + oNa("email_contacto"));
    linea(QStringLiteral("Teléfono: ") + oNa("telefono"));
    linea(QStringLiteral("Estado: ") +
          (ReglasPlataforma::activo(fila) ? QStringLiteral("ACTIVO") : QStringLiteral("INACTIVO")));
    divisor();
    if (!ServiceText::ofColumn(fila, "notas").isEmpty())
        linea(QStringLiteral("Notas: ") + ServiceText::ofColumn(fila, "notas"));
    auto *cerrar = DialogosPlataforma::botonPlano(dialogo, QStringLiteral("Cerrar"));
    connect(cerrar, &QPushButton::clicked, dialogo, &QDialog::accept);
    m.botones->addWidget(cerrar);
    Dialogs::openDismissible(dialogo);
}

// ---- Creation and editing ----

PageTask<> SuperAdminDashboardScreen::_mostrarDialogoCrearTenant() {
    auto *dialogo = new DialogoEmpresa(DialogoEmpresa::Modo::Crear, {}, this);
    // `_crearTenant` runs as the dialog's step, so a refusal such as a taken slug is shown there
    // and the typed data is kept for another try.
    const auto creada = co_await Dialogs::ask(
        dialogo, [this](CamposEmpresa datos) { return _crearTenant(datos); }, Dialogs::TapOutside::Closes);
    // Closed without a creation: no message, no reload and no `operacionTerminada`.
    if (!creada)
        co_return;
    terminarCon(QStringLiteral("Empresa y administrador creados exitosamente"));
    // The new company is not inserted into the model by hand; it appears with the rows of this
    // load.
    _cargarTenants();
}

// The checks run in order and the first that fails is the answer. The slug is looked up in the
// backend before the administrator's fields are checked, so a taken slug is reported ahead of a
// missing email. Nothing is written until all have passed.
PageTask<std::optional<QString>> SuperAdminDashboardScreen::_crearTenant(CamposEmpresa d) {
    if (d.nombre.isEmpty() || d.slug.isEmpty())
        co_return QStringLiteral("Nombre y Slug son obligatorios");
    if (!ReglasPlataforma::slugValido(d.slug))
        co_return QStringLiteral("El slug solo puede contener letras minúsculas, números y guiones "
                                 "(ejemplo: mi-empresa-123)");
    // Stays empty both when the slug is free and when the query fails, so a failed look-up does
    // not stop the creation. One row is enough, since only its name is needed for the refusal.
    std::optional<QJsonObject> existente;
    try {
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("tenants"))
                                     .select(QStringLiteral("id, nombre"))
                                     .eq(QStringLiteral("slug"), d.slug)
                                     .limit(1);
        if (!filas.isEmpty())
            existente = filas.first().toObject();
    } catch (const std::exception &e) {
        // The backend's uniqueness of the slug still guards the creation.
        Log::warning(lcPlataforma(), QStringLiteral("No se pudo comprobar el slug: %1").arg(ServiceText::forLog(e)));
    }
    if (existente)
        co_return QStringLiteral("El slug \"%1\" ya está en uso por \"%2\". Por favor, usa un slug diferente.")
            .arg(d.slug, ServiceText::ofColumn(*existente, "nombre"));
    if (d.adminEmail.isEmpty())
        co_return QStringLiteral("El email del administrador es obligatorio");
    // `size()` counts UTF-16 units of the text as typed: five letters are refused, six pass.
    if (d.adminPassword.size() < 6)
        co_return QStringLiteral("La contraseña debe tener al menos 6 caracteres");
    if (d.adminNombre.isEmpty())
        co_return QStringLiteral("El nombre del administrador es obligatorio");
    if (!ReglasPlataforma::logoUrlAceptable(d.logoUrl))
        co_return ReglasPlataforma::kMensajeLogoHttps;

    // The company's optional fields go through `trimmedOrNull`, while name, slug and the
    // administrator's fields are sent just as the dialog collected them. One call carries both the
    // company and its administrator.
    const QJsonObject datos{{"nombre", d.nombre},
                            {"slug", d.slug},
                            {"email_contacto", ServiceText::trimmedOrNull(d.email)},
                            {"telefono", ServiceText::trimmedOrNull(d.telefono)},
                            {"logo_url", ServiceText::trimmedOrNull(d.logoUrl)},
                            {"notas", ServiceText::trimmedOrNull(d.notas)},
                            {"admin_email", d.adminEmail},
                            {"admin_password", d.adminPassword},
                            {"admin_nombre", d.adminNombre}};
    const ResultadoCuenta resultado = co_await CuentasService::crearEmpresa(datos);
    if (!resultado.ok)
        co_return ReglasPlataforma::mensajeErrorCreacion({resultado.error, resultado.registro});
    co_return std::nullopt;
}

namespace {

// Started and left running: completes `administrador` whatever happens to the console meanwhile.
QCoro::Task<> buscarAdministrador(QString tenantId, Completion<AdministradorEmpresa> administrador) {
    administrador.complete(co_await buscarAdministradorEmpresa(tenantId));
}

} // namespace

PageTask<> SuperAdminDashboardScreen::_mostrarDialogoEditarTenant(QJsonObject fila) {
    // A second "Editar" (a double click) brings the open dialog forward instead of a second one.
    if (m_dialogoEdicion) {
        m_dialogoEdicion->raise();
        m_dialogoEdicion->activateWindow();
        co_return;
    }
    // The dialog opens at once; the administrator, needed only for a new password, comes when the look-up ends.
    Completion<AdministradorEmpresa> administrador;
    const QString id = ServiceText::ofColumn(fila, "id");
    // Without an id there is nothing to look up, yet the result must still be completed: otherwise
    // `mostrarAdministrador`, and a save with a new password, would wait for ever.
    if (id.isEmpty())
        administrador.complete(AdministradorEmpresa{});
    else
        buscarAdministrador(id, administrador);
    auto *dialogo = new DialogoEmpresa(DialogoEmpresa::Modo::Editar, fila, this);
    // Set before the first suspension, so a second request that arrives while this one waits
    // already finds the dialog.
    m_dialogoEdicion = dialogo;
    // Runs beside the dialog instead of being awaited here; awaiting it would hold back the `ask`
    // below until the look-up ended.
    mostrarAdministrador(dialogo, administrador);
    // Why the password stayed as it was, when it did: the step tells, the message says so.
    auto sinCambiarContrasena = std::make_shared<QString>();
    // The step may run several times, once for each attempt, so it captures copies of the row and
    // of the shared objects. The reason travels in a shared string because the step's own answer
    // only says refused or done.
    const auto guardada = co_await Dialogs::ask(
        dialogo,
        [this, fila, administrador, sinCambiarContrasena](CamposEmpresa datos) {
            return _guardarTenant(datos, fila, administrador, sinCambiarContrasena);
        },
        Dialogs::TapOutside::Closes);
    if (!guardada)
        co_return;
    terminarCon(!sinCambiarContrasena->isEmpty()
                    ? QStringLiteral("Empresa actualizada. La contraseña no se cambió: ") + *sinCambiarContrasena
                    : QStringLiteral("Empresa y administrador actualizados exitosamente"));
    _cargarTenants();
}

PageTask<> SuperAdminDashboardScreen::mostrarAdministrador(QPointer<DialogoEmpresa> dialogo,
                                                           Completion<AdministradorEmpresa> administrador) {
    const AdministradorEmpresa encontrado = co_await administrador;
    // The look-up can end after the user has closed the dialog; the guarded pointer is null by
    // then and the result is dropped.
    if (dialogo)
        dialogo->setAdministrador(encontrado);
}

PageTask<std::optional<QString>>
SuperAdminDashboardScreen::_guardarTenant(CamposEmpresa d, QJsonObject fila,
                                          Completion<AdministradorEmpresa> administrador,
                                          std::shared_ptr<QString> sinCambiarContrasena) {
    // Each attempt starts without a reason, so the final message speaks only of the attempt that
    // succeeded.
    sinCambiarContrasena->clear();
    // Two empty fields mean that the password stays. Otherwise both are required: "abcdef" with an
    // empty repeat is refused as incomplete, "abcdef" with "abcdeg" as different, and "abcde"
    // twice as too short.
    if (!d.nuevaPassword.isEmpty() || !d.repetirPassword.isEmpty()) {
        if (d.nuevaPassword.isEmpty() || d.repetirPassword.isEmpty())
            co_return QStringLiteral("Por favor complete ambos campos de contraseña");
        if (d.nuevaPassword != d.repetirPassword)
            co_return QStringLiteral("Las contraseñas no coinciden");
        if (d.nuevaPassword.size() < 6)
            co_return QStringLiteral("La contraseña debe tener al menos 6 caracteres");
    }
    // An address already stored stays acceptable; a new one typed by hand must be https.
    if (d.logoUrl != ServiceText::ofColumn(fila, "logo_url").trimmed() &&
        !ReglasPlataforma::logoUrlAceptable(d.logoUrl))
        co_return ReglasPlataforma::kMensajeLogoHttps;
    const QString id = ServiceText::ofColumn(fila, "id");

    // The slug is absent from the changes, so an edit leaves it as it was created.
    const QJsonObject cambios{{"nombre", d.nombre},
                              {"email_contacto", ServiceText::trimmedOrNull(d.email)},
                              {"telefono", ServiceText::trimmedOrNull(d.telefono)},
                              {"logo_url", ServiceText::trimmedOrNull(d.logoUrl)},
                              {"notas", ServiceText::trimmedOrNull(d.notas)}};
    // The row is written first, and the password is tried only if that worked and one was typed.
    // The two are separate requests: when the second fails the first is not undone, and another
    // attempt writes the row again.
    Fallo fallo = co_await escribirPorClave({kTenants, kId, id, cambios, kSinId, kNoModificada});
    if (fallo.isEmpty() && !d.nuevaPassword.isEmpty()) {
        // A save pressed before the look-up ended waits for it.
        const AdministradorEmpresa admin = co_await administrador;
        // The cases end differently. A refused password change fills `fallo`, so the dialog stays
        // open with the error. A missing administrator or a failed look-up only records a reason:
        // the save counts as done and the closing message adds why the password stayed.
        switch (admin.estado) {
        case AdministradorEmpresa::Estado::Encontrado: {
            const ResultadoCuenta r =
                co_await CuentasService::cambiarContrasena(admin.usuarioId, d.nuevaPassword, Rol::Administrador);
            if (!r.ok)
                fallo = {QStringLiteral("No se pudo actualizar la contraseña: ") + r.error, r.registro};
            break;
        }
        case AdministradorEmpresa::Estado::Ninguno:
            *sinCambiarContrasena = QStringLiteral("no se encontró usuario administrador para esta empresa");
            break;
        case AdministradorEmpresa::Estado::Fallo:
            *sinCambiarContrasena = QStringLiteral("no se pudo buscar el administrador (%1)").arg(admin.error);
            break;
        }
    }
    // A company row already updated stays so; the list shows it after the next load.
    if (!fallo.isEmpty())
        co_return ReglasPlataforma::mensajeErrorEdicion(fallo);
    co_return std::nullopt;
}

// ---- Activation, deletion and logo ----

PageTask<> SuperAdminDashboardScreen::_toggleActivarTenant(QJsonObject fila) {
    // The target is the opposite of the state in the loaded row. An active company gives false and
    // goes through the question below; an inactive one gives true and is activated without asking.
    const bool nuevo = !ReglasPlataforma::activo(fila);
    const QString id = ServiceText::ofColumn(fila, "id");
    if (!nuevo) {
        // Deactivating shuts every user of the company out: asked first.
        const bool si = co_await Dialogs::confirm(
            this, QStringLiteral("Desactivar Empresa"),
            QStringLiteral("¿Desactivar la empresa \"%1\"? Sus usuarios no podrán usar la aplicación hasta que se "
                           "active de nuevo.")
                .arg(ServiceText::ofColumn(fila, "nombre")),
            QStringLiteral("Desactivar"), QStringLiteral("Cancelar"), true);
        if (!si)
            co_return;
    }
    // Only the "activo" column is sent, so the company's other data is not overwritten with values
    // from an older load.
    const Fallo fallo =
        co_await escribirPorClave({kTenants, kId, id, QJsonObject{{"activo", nuevo}}, kSinId, kNoModificada});
    // On failure the list is not reloaded and keeps showing the former state.
    if (!fallo.isEmpty()) {
        terminarCon(QStringLiteral("Error: ") + fallo.detalle);
        co_return;
    }
    terminarCon(QStringLiteral("Empresa ") + (nuevo ? QStringLiteral("activada") : QStringLiteral("desactivada")));
    _cargarTenants();
}

PageTask<> SuperAdminDashboardScreen::_confirmarEliminarTenant(QJsonObject fila) {
    // Only an accepted dialog goes on to delete; dismissing it in any other way ends here without
    // a message.
    const int respuesta = co_await Dialogs::openDismissible(new DialogoEliminarEmpresa(fila, this));
    if (respuesta != QDialog::Accepted)
        co_return;
    // The same helper as for the updates, with `std::nullopt` where they pass the changed columns:
    // that makes this write a deletion. It brings its own text for a row that was not found.
    const Fallo fallo =
        co_await escribirPorClave({kTenants, kId, ServiceText::ofColumn(fila, "id"), std::nullopt, kSinId,
                                   QStringLiteral("la empresa ya no existe o no se pudo eliminar")});
    if (!fallo.isEmpty()) {
        terminarCon(QStringLiteral("Error al eliminar: ") + fallo.detalle);
        co_return;
    }
    terminarCon(QStringLiteral("Empresa eliminada"));
    _cargarTenants();
}

// Id and current address come from the loaded row. The step captures only the id, as
// `_guardarLogo` needs nothing else from the company.
PageTask<> SuperAdminDashboardScreen::_mostrarDialogoCambiarLogo(QJsonObject fila) {
    const QString id = ServiceText::ofColumn(fila, "id");
    auto *dialogo = new DialogoLogo(id, ServiceText::ofColumn(fila, "logo_url"), this);
    const auto guardado = co_await Dialogs::ask(
        dialogo, [this, id](QString url) { return _guardarLogo(id, url); }, Dialogs::TapOutside::Closes);
    if (!guardado)
        co_return;
    terminarCon(QStringLiteral("Logo actualizado"));
    _cargarTenants();
}

// Writes the single "logo_url" column. A failure goes back to the dialog as text, so nothing is
// announced here; the success message and the reload belong to `_mostrarDialogoCambiarLogo`, once
// the dialog has closed.
PageTask<std::optional<QString>> SuperAdminDashboardScreen::_guardarLogo(QString tenantId, QString url) {
    const Fallo fallo =
        co_await escribirPorClave({kTenants, kId, tenantId, QJsonObject{{"logo_url", url}}, kSinId, kNoModificada});
    if (!fallo.isEmpty())
        co_return QStringLiteral("Error: ") + fallo.detalle;
    co_return std::nullopt;
}
