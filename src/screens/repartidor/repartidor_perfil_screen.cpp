/*
 * Shows a courier's own profile and lets them change phone, photo and password, ask for a payment
 * and sign out. The constructor builds the page; loads put values in member fields and text boxes,
 * and _redibujar shows the fields. Online, the user's row comes first, then, except for a
 * RECOLECTOR, statistics, history and balance, each with a cached copy to fall back on. After that
 * a channel on the payment requests keeps balance and history current. The payment and photo
 * actions need m_repartidorId and m_tenantId, which only a load fills.
 */
#include "screens/repartidor/repartidor_perfil_screen.h"

#include "models/moneda_de.h"
#include "models/pago_repartidor.h"
#include "models/usuario.h"
#include "platform/clock.h"
#include "platform/fallo_propio.h"
#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "screens/acceso/login_supabase_screen.h"
#include "screens/panel/page_registry.h"
#include "services/cuentas_service.h"
#include "services/repartidor/pagos_repartidor_service.h"
#include "services/repartidor/repartidor_perfil_cache_service.h"
#include "services/service_text.h"
#include "services/sync_service.h"
#include "widgets/barra_pagina.h"
#include "widgets/profile_avatar.h"
#include "widgets/repartidor/dialogos_perfil.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcPerfil, "quenzar.courier.profile")

using namespace std::chrono_literals;

namespace {

// The object name doubles as the style sheet selector, so the white background applies to the card
// and not to the widgets inside it. It must therefore be usable after a "#", without spaces. A
// plain QWidget paints such a background only with WA_StyledBackground.
QWidget *tarjetaPerfil(QWidget *parent, const QString &nombre) {
    auto *w = new QWidget(parent);
    w->setObjectName(nombre);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 12px; }").arg(nombre));
    return w;
}

// The css text is placed directly before further properties, so it has to end with a semicolon, as
// in "background: #FF9800; color: white;".
QPushButton *botonPerfil(const QString &t, const QString &css, QWidget *parent) {
    auto *b = new QPushButton(t, parent);
    b->setMinimumHeight(46);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { %1 border-radius: 10px; font-weight: bold; }").arg(css));
    return b;
}

// "7/3/2025 09:05" of a stored time, in the zone its text carries.
QString fechaHora(const QString &iso) {
    const QDateTime d = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // Text that is not an ISO date is shown as it was stored instead of leaving the line blank.
    if (!d.isValid())
        return iso;
    // Day and month go without a leading zero while the time keeps it: 2025-03-07T09:05:00 gives
    // "7/3/2025 09:05".
    return QStringLiteral("%1/%2/%3 %4")
        .arg(d.date().day())
        .arg(d.date().month())
        .arg(d.date().year())
        .arg(d.time().toString(QStringLiteral("HH:mm")));
}

// What a history card needs to draw a state. The icon is a name that Icons resolves, and the
// colour serves for icon and text and, lightened, for the background.
struct EstadoSolicitud {
    QString etiqueta;
    QString icono;
    QColor color;
};

// How a payment request's state reads in the history: its own words, symbol and colour.
EstadoSolicitud estadoSolicitud(const QString &estado) {
    // A row without a state counts as pending. The comparisons are exact, capitals included, and
    // the stored words differ in ending: ACEPTADO and RECHAZADO, but CANCELADA.
    if (estado.isEmpty() || estado == QStringLiteral("PENDIENTE"))
        return {QStringLiteral("Pendiente"), QStringLiteral("schedule"), QColor(0xFF, 0x98, 0x00)};
    if (estado == QStringLiteral("ACEPTADO"))
        return {QStringLiteral("Aceptado"), QStringLiteral("check_circle"), QColor(0x4C, 0xAF, 0x50)};
    if (estado == QStringLiteral("RECHAZADO"))
        return {QStringLiteral("Rechazado"), QStringLiteral("cancel"), QColor(0xDC, 0x26, 0x26)};
    if (estado == QStringLiteral("CANCELADA"))
        return {QStringLiteral("Cancelada"), QStringLiteral("block"), QColor(0xDC, 0x26, 0x26)};
    // A state not listed above still appears, in grey and under its stored name, so the request
    // does not drop out of the history.
    return {estado, QStringLiteral("help"), QColor(0x66, 0x66, 0x66)};
}

// One request of the history card: its state and amount, then when it was asked for and accepted, and by whom.
QWidget *itemHistorialPago(const QJsonObject &r) {
    const QString estado = ServiceText::ofColumn(r, "estado");
    const EstadoSolicitud e = estadoSolicitud(estado);
    // Created without a parent: the layout it is added to in _redibujar hands it to the history
    // card, and the next redraw deletes it.
    auto *item = new QWidget;
    item->setObjectName(QStringLiteral("solicitud"));
    item->setAttribute(Qt::WA_StyledBackground);
    // lighter(185) makes the colour 85 % brighter, which gives a pale tint of the state's own
    // colour behind the darker text.
    item->setStyleSheet(
        QStringLiteral("#solicitud { background: %1; border-radius: 8px; }").arg(e.color.lighter(185).name()));
    auto *v = new QVBoxLayout(item);
    v->setContentsMargins(10, 8, 10, 8);
    v->setSpacing(2);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(6);
    auto *icono = new QLabel(item);
    icono->setPixmap(Icons::crisp(e.icono, e.color, 18, item->devicePixelRatioF()));
    fila->addWidget(icono);
    auto *etiqueta = new QLabel(e.etiqueta, item);
    etiqueta->setObjectName(QStringLiteral("estadoSolicitud"));
    etiqueta->setTextFormat(Qt::PlainText);
    etiqueta->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(e.color.name()));
    fila->addWidget(etiqueta);
    fila->addStretch();
    // A request stored without a currency is shown in CUP, the same fallback that the cached
    // balance uses.
    const QString moneda =
        ServiceText::ofColumn(r, "moneda").isEmpty() ? QStringLiteral("CUP") : ServiceText::ofColumn(r, "moneda");
    auto *monto = new QLabel(MonedaDe::texto(FormatoPago::monto(r.value(QStringLiteral("monto"))), moneda), item);
    monto->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(e.color.name()));
    fila->addWidget(monto);
    v->addLayout(fila);
    auto linea = [item, v](const QString &t, bool cursiva = false) {
        auto *l = new QLabel(t, item);
        l->setTextFormat(Qt::PlainText); // names and stored values are shown, never interpreted
        l->setStyleSheet(
            QStringLiteral("color: #757575;%1").arg(cursiva ? QStringLiteral(" font-style: italic;") : QString()));
        v->addWidget(l);
    };
    if (!ServiceText::ofColumn(r, "fecha_solicitud").isEmpty())
        linea(QStringLiteral("Solicitado: ") + fechaHora(ServiceText::ofColumn(r, "fecha_solicitud")));
    // The acceptance lines depend on the state as well as on the value, so an acceptance date left
    // in a row that now has another state is not shown.
    if (estado == QStringLiteral("ACEPTADO") && !ServiceText::ofColumn(r, "fecha_aceptacion").isEmpty())
        linea(QStringLiteral("Aceptado: ") + fechaHora(ServiceText::ofColumn(r, "fecha_aceptacion")));
    if (estado == QStringLiteral("ACEPTADO") && !ServiceText::ofColumn(r, "aceptado_por_nombre").isEmpty())
        linea(QStringLiteral("Por: ") + ServiceText::ofColumn(r, "aceptado_por_nombre"), true);
    return item;
}

// A card that reacts to a tap anywhere on it.
class Pulsable : public QWidget {
public:
    // onTap must hold a callable: the release handler calls it without a test, and an empty
    // std::function throws.
    Pulsable(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The labels inside the card ignore mouse events, so Qt passes their releases up to this
    // widget; that is how a tap on a label counts as a tap on the card. Other mouse buttons do
    // nothing.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

RepartidorPerfilScreen::RepartidorPerfilScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("RepartidorPerfilScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#RepartidorPerfilScreen { background: #F5F5F5; }"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    QWidget *bar = barraPagina(this, QStringLiteral("Mi Perfil"));
    // The cast is unchecked and holds only as long as barraPagina lays out its bar with a
    // QHBoxLayout.
    auto *bh = static_cast<QHBoxLayout *>(bar->layout());
    auto *editar = new QToolButton(bar);
    editar->setObjectName(QStringLiteral("editar"));
    editar->setAutoRaise(true);
    editar->setIcon(Icons::icon(QStringLiteral("edit"), Qt::white, 22));
    connect(editar, &QToolButton::clicked, this, [this] { _setEditando(true); });
    m_editar = editar;
    bh->addWidget(editar);
    root->addWidget(bar);

    // The order of adding fixes the page numbers that _redibujar uses: 0 is the spinner, 1 the
    // scrolling content.
    m_cuerpo = new QStackedWidget(this);
    auto *spin = new QWidget(m_cuerpo);
    auto *sv = new QVBoxLayout(spin);
    sv->addWidget(new Spinner(spin), 0, Qt::AlignCenter);
    m_cuerpo->addWidget(spin);
    auto *scroll = new QScrollArea(m_cuerpo);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *contenido = new QWidget(scroll);
    contenido->setObjectName(QStringLiteral("contenidoPerfil"));
    contenido->setStyleSheet(QStringLiteral("#contenidoPerfil { background: #F5F5F5; }"));
    scroll->setWidget(contenido);
    auto *v = new QVBoxLayout(contenido);
    v->setContentsMargins(16, 16, 16, 60);
    v->setSpacing(14);

    // 1. Photo and balance.
    auto *fotoRow = new QWidget(contenido);
    auto *fv = new QVBoxLayout(fotoRow);
    // Holder for the avatar, which _redibujar replaces inside this layout. The fixed 124 px less
    // the 2 px margin on each side leave 120 px for the picture.
    m_fotoSlot = new QWidget(fotoRow);
    m_fotoSlot->setFixedSize(124, 124);
    new QVBoxLayout(m_fotoSlot);
    m_fotoSlot->layout()->setContentsMargins(2, 2, 2, 2);
    fv->addWidget(m_fotoSlot, 0, Qt::AlignHCenter);
    m_camara = new QPushButton(m_fotoSlot);
    m_camara->setObjectName(QStringLiteral("cambiarFoto"));
    m_camara->setIcon(Icons::icon(QStringLiteral("camera"), Qt::white, 18));
    m_camara->setFixedSize(36, 36);
    m_camara->setStyleSheet(QStringLiteral("QPushButton { background: #FF9800; border-radius: 18px; border: none; }"));
    // The camera button is a child of the slot but not part of its layout, so it is placed by
    // hand: 86 + 36 = 122, which keeps it 2 px from the right and bottom edges, in line with the
    // margins.
    m_camara->move(86, 86);
    connect(m_camara, &QPushButton::clicked, this, [this] { _seleccionarFoto(); });
    m_saldoLabel = new QLabel(fotoRow);
    m_saldoLabel->setObjectName(QStringLiteral("saldo"));
    m_saldoLabel->setStyleSheet(QStringLiteral("background: #E8F5E9; color: #2E7D32; border-radius: 12px;"
                                               " padding: 4px 12px; font-weight: bold;"));
    fv->addWidget(m_saldoLabel, 0, Qt::AlignHCenter);
    v->addWidget(fotoRow);

    // 2.-4. Statistics, request button, history (couriers only).
    m_seccionPagos = new QWidget(contenido);
    // One container holds the statistics, the request button and the history, so that _redibujar
    // can hide all three together for a RECOLECTOR.
    auto *pv = new QVBoxLayout(m_seccionPagos);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(14);
    auto *est = tarjetaPerfil(m_seccionPagos, QStringLiteral("estadisticasSemanales"));
    auto *ev = new QVBoxLayout(est);
    auto *eh = new QHBoxLayout;
    auto *et = new QLabel(QStringLiteral("Estadísticas Semanales"), est);
    et->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    // On a 360 px phone the title goes to a second line rather than widen the page past the window.
    et->setWordWrap(true);
    eh->addWidget(et, 1);
    auto *chip = new QLabel(QStringLiteral("Esta semana"), est);
    chip->setStyleSheet(QStringLiteral("background: #E8F5E9; color: #2E7D32; border-radius: 8px; padding: 2px 8px;"
                                       " font-size: 11px;"));
    eh->addWidget(chip);
    ev->addLayout(eh);
    m_estadisticasLabel = new QLabel(est);
    m_estadisticasLabel->setObjectName(QStringLiteral("filasEstadisticas"));
    // The content is an HTML table built in _redibujar. Stored text that goes into it has to be
    // escaped there, since this label interprets markup.
    m_estadisticasLabel->setTextFormat(Qt::RichText);
    ev->addWidget(m_estadisticasLabel);
    pv->addWidget(est);
    auto *solicitar = botonPerfil(QStringLiteral("Solicitar Pago"),
                                  QStringLiteral("background: #FF9800; color: white;"), m_seccionPagos);
    solicitar->setObjectName(QStringLiteral("solicitarPago"));
    solicitar->setIcon(Icons::icon(QStringLiteral("credit_card"), Qt::white, 20));
    solicitar->setMaximumWidth(300);
    connect(solicitar, &QPushButton::clicked, this, [this] { _mostrarModalSolicitarPago(); });
    pv->addWidget(solicitar, 0, Qt::AlignHCenter);
    auto *hist = new Pulsable([this] { _abrirHistorialCompleto(); }, m_seccionPagos);
    hist->setObjectName(QStringLiteral("historialPagos"));
    hist->setAttribute(Qt::WA_StyledBackground);
    hist->setStyleSheet(QStringLiteral("#historialPagos { background: white; border-radius: 12px; }"));
    // _redibujar empties and refills this layout at each call. Keep no pointer to a widget placed
    // in it, and add nothing here that should last.
    m_historialLayout = new QVBoxLayout(hist);
    pv->addWidget(hist);
    v->addWidget(m_seccionPagos);

    // 5. Personal data.
    auto *datos = tarjetaPerfil(contenido, QStringLiteral("informacionPersonal"));
    auto *dv = new QVBoxLayout(datos);
    auto *dt = new QLabel(QStringLiteral("Información Personal"), datos);
    dt->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    dv->addWidget(dt);
    auto *form = new QFormLayout;
    // Each label goes above its field, so on a narrow phone the field keeps the full width.
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    m_nombreEdit = new QLineEdit(datos);
    m_nombreEdit->setObjectName(QStringLiteral("nombre"));
    // Orders name their courier by this name: only the company changes it.
    m_nombreEdit->setReadOnly(true);
    m_nombreEdit->setToolTip(QStringLiteral("Tu nombre lo cambia la empresa"));
    // The only box that _setEditando opens for typing and the only one that _guardarCambios sends;
    // name and email stay read-only in both modes.
    m_telefonoEdit = new QLineEdit(datos);
    m_telefonoEdit->setObjectName(QStringLiteral("telefono"));
    m_telefonoEdit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_emailEdit = new QLineEdit(datos);
    m_emailEdit->setObjectName(QStringLiteral("email"));
    m_emailEdit->setReadOnly(true);
    form->addRow(QStringLiteral("Nombre completo"), m_nombreEdit);
    form->addRow(QStringLiteral("Teléfono"), m_telefonoEdit);
    form->addRow(QStringLiteral("Email"), m_emailEdit);
    dv->addLayout(form);
    v->addWidget(datos);

    // 6. Edit buttons; 7./8. account buttons.
    m_botonesEdicion = new QWidget(contenido);
    auto *bh2 = new QHBoxLayout(m_botonesEdicion);
    bh2->setContentsMargins(0, 0, 0, 0);
    auto *cancelar =
        botonPerfil(QStringLiteral("Cancelar"), QStringLiteral("background: #9E9E9E; color: white;"), m_botonesEdicion);
    connect(cancelar, &QPushButton::clicked, this, [this] {
        // Edit mode closes at once, and the load that follows overwrites the phone box, which is
        // what discards the typed number.
        _setEditando(false);
        _cargarDatosPerfil();
    });
    auto *guardar =
        botonPerfil(QStringLiteral("Guardar"), QStringLiteral("background: #4CAF50; color: white;"), m_botonesEdicion);
    connect(guardar, &QPushButton::clicked, this, [this] { _guardarCambios(); });
    bh2->addWidget(cancelar, 1);
    bh2->addWidget(guardar, 1);
    v->addWidget(m_botonesEdicion);
    m_botonesCuenta = new QWidget(contenido);
    auto *cv = new QVBoxLayout(m_botonesCuenta);
    cv->setContentsMargins(0, 0, 0, 0);
    auto *clave =
        botonPerfil(QStringLiteral("Cambiar Contraseña"),
                    QStringLiteral("background: white; color: #37474F; border: 2px solid #37474F;"), m_botonesCuenta);
    clave->setIcon(Icons::icon(QStringLiteral("lock"), QColor(0x37, 0x47, 0x4F), 20));
    connect(clave, &QPushButton::clicked, this, [this] { _mostrarDialogoCambiarContrasena(); });
    cv->addWidget(clave);
    auto *salir = botonPerfil(QStringLiteral("Cerrar Sesión"), QStringLiteral("background: #E53935; color: white;"),
                              m_botonesCuenta);
    salir->setIcon(Icons::icon(QStringLiteral("logout"), Qt::white, 20));
    connect(salir, &QPushButton::clicked, this, [this] { _mostrarConfirmacionLogout(); });
    cv->addWidget(salir);
    v->addWidget(m_botonesCuenta);
    v->addStretch();
    m_cuerpo->addWidget(scroll);
    root->addWidget(m_cuerpo, 1);

    // Placed below the stack and not inside it, so it can be seen with the spinner as well as with
    // the content.
    m_barraSinConexion = new QLabel(QStringLiteral("Sin conexión a internet - Mostrando datos en caché"), this);
    m_barraSinConexion->setObjectName(QStringLiteral("sinConexion"));
    m_barraSinConexion->setStyleSheet(QStringLiteral("background: #FB8C00; color: white; padding: 10px;"));
    root->addWidget(m_barraSinConexion);

    // Every widget has to exist by this point, because _setEditando and _redibujar use them
    // without a null test. The connection state is read before the first redraw, which decides
    // from it whether the offline bar shows, and the load comes last.
    _setEditando(false);
    _inicializarEstadoConexion();
    _redibujar();
    _cargarDatosPerfil();
}

RepartidorPerfilScreen::~RepartidorPerfilScreen() {
    // The channel exists only after an online load of a courier who is not a RECOLECTOR, so it may
    // well be null here.
    if (m_canalSolicitudesPago)
        supabase().removeChannel(m_canalSolicitudesPago);
}

void RepartidorPerfilScreen::_inicializarEstadoConexion() {
    m_isOnline = SyncService::instance().isOnline();
    // Coming back online repeats the whole load, which replaces cached values with current ones.
    // Going offline only brings up the bar and leaves the data as it is.
    SyncService::instance().addConnectivityListener(this, [this](bool online) {
        m_isOnline = online;
        _redibujar();
        if (online)
            _cargarDatosPerfil();
    });
}

void RepartidorPerfilScreen::_mostrarMensaje(const QString &t, bool exito) {
    SnackBar::show(this, t, exito ? SnackKind::Success : SnackKind::Error, 3s);
}

// Only switches the widgets, neither saving nor reloading; the callers see to that. The
// constructor calls it with false to set the starting state, in which the account buttons show and
// the edit buttons do not.
void RepartidorPerfilScreen::_setEditando(bool editando) {
    m_editando = editando;
    m_editar->setVisible(!editando);
    m_camara->setVisible(editando);
    m_telefonoEdit->setReadOnly(!editando);
    m_botonesEdicion->setVisible(editando);
    m_botonesCuenta->setVisible(!editando);
}

// Tries three sources in turn: the row by auth_id, the row by email, and the cache. An exception
// in either search leaves cargado false, and that leads on to the next source.
PageTask<> RepartidorPerfilScreen::_cargarDatosPerfil() {
    const std::optional<User> user = supabase().auth().currentUser();
    m_isOnline = SyncService::instance().isOnline();
    // Without a session or a connection no query is tried, and the cache fills the page at once.
    if (!user || !m_isOnline) {
        _cargarDesdeCache();
        co_return;
    }
    bool cargado = false;
    try {
        const QJsonObject row = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .select(QStringLiteral("*"))
                                    .eq(QStringLiteral("auth_id"), user->id)
                                    .single();
        cargado = co_await _cargarDesdeFila(row);
    } catch (const std::exception &e) {
        Log::warning(lcPerfil(), QStringLiteral("Perfil no encontrado por auth_id: %1").arg(ServiceText::forLog(e)));
    }
    // An account without an email goes straight to the cache, because an empty filter value
    // identifies nobody.
    if (!cargado && !user->email.isEmpty()) {
        try {
            const QJsonObject row = co_await supabase()
                                        .from(QStringLiteral("usuarios"))
                                        .select(QStringLiteral("*"))
                                        .eq(QStringLiteral("email"), user->email)
                                        .single();
            cargado = co_await _cargarDesdeFila(row);
        } catch (const std::exception &e) {
            Log::warning(lcPerfil(), QStringLiteral("Perfil no encontrado por email: %1").arg(ServiceText::forLog(e)));
        }
    }
    if (!cargado)
        _cargarDesdeCache();
}

// Fills the page from one usuarios row. Its only normal return is true, so the caller learns of a
// failure by exception. The personal data are drawn before the first wait, and the payment parts
// appear one by one as they arrive.
PageTask<bool> RepartidorPerfilScreen::_cargarDesdeFila(QJsonObject row) {
    const QString tipo = ServiceText::ofColumn(row, "tipo_repartidor");
    const bool recolector = tipo == QStringLiteral("RECOLECTOR");
    // _cargarDesdeCache reads these same keys, so a change of name must be made in both places.
    // Id, company and photo are stored as raw values, which keeps a null a null; the rest are
    // stored as text.
    RepartidorPerfilCacheService::cachePerfilData(
        {{QStringLiteral("id"), row.value(QStringLiteral("id"))},
         {QStringLiteral("tenant_id"), row.value(QStringLiteral("tenant_id"))},
         {QStringLiteral("nombre"), ServiceText::ofColumn(row, "nombre")},
         {QStringLiteral("telefono"), ServiceText::ofColumn(row, "telefono")},
         {QStringLiteral("email"), ServiceText::ofColumn(row, "email")},
         {QStringLiteral("foto_perfil"), row.value(QStringLiteral("foto_perfil"))}});
    m_repartidorId = ServiceText::ofColumn(row, "id");
    m_tenantId = textoOpcional(row.value(QStringLiteral("tenant_id")));
    m_nombre = ServiceText::ofColumn(row, "nombre");
    m_nombreEdit->setText(m_nombre);
    m_telefonoEdit->setText(ServiceText::ofColumn(row, "telefono"));
    m_emailEdit->setText(ServiceText::ofColumn(row, "email"));
    m_fotoPerfil = textoOpcional(row.value(QStringLiteral("foto_perfil")));
    m_esRecolector = recolector;
    // Cleared before the payment data are read, so the spinner gives way to the personal data
    // without waiting for three more requests.
    m_cargando = false;
    _redibujar();
    // These steps use the id, company and name set above, so they cannot move up. Each load
    // catches its own errors, which lets the balance load even when the statistics fail. For a
    // RECOLECTOR the payment section is hidden and nothing is read for it.
    if (!recolector) {
        co_await _cargarEstadisticasSemanales();
        co_await _cargarHistorialPagos();
        co_await _cargarSaldo();
        _suscribirseACambiosPagos();
    }
    ++m_cargasTerminadas;
    co_return true;
}

// Works without waits and treats each part separately: a profile, statistics or balance missing
// from the cache leaves the field as it was, while the history is replaced in any case.
void RepartidorPerfilScreen::_cargarDesdeCache() {
    if (const std::optional<QJsonObject> perfil = RepartidorPerfilCacheService::getCachedPerfilData()) {
        m_repartidorId = textoOpcional(perfil->value(QStringLiteral("id")));
        m_tenantId = textoOpcional(perfil->value(QStringLiteral("tenant_id")));
        m_nombre = ServiceText::ofColumn(*perfil, "nombre");
        m_nombreEdit->setText(m_nombre);
        m_telefonoEdit->setText(ServiceText::ofColumn(*perfil, "telefono"));
        m_emailEdit->setText(ServiceText::ofColumn(*perfil, "email"));
        m_fotoPerfil = textoOpcional(perfil->value(QStringLiteral("foto_perfil")));
    }
    if (const std::optional<QJsonObject> e = RepartidorPerfilCacheService::getCachedEstadisticas())
        m_estadisticas = *e;
    m_historialPagos = RepartidorPerfilCacheService::getCachedHistorialPagos();
    m_cargandoHistorial = false;
    if (const std::optional<QJsonObject> s = RepartidorPerfilCacheService::getCachedSaldo()) {
        m_saldo = s->value(QStringLiteral("saldo")).toDouble();
        const QString moneda = ServiceText::ofColumn(*s, "moneda");
        m_moneda = moneda.isEmpty() ? QStringLiteral("CUP") : moneda;
    }
    // Cleared even when the cache held nothing, so the page opens with empty values instead of
    // staying on the spinner.
    m_cargando = false;
    ++m_cargasTerminadas;
    _redibujar();
}

PageTask<> RepartidorPerfilScreen::_cargarEstadisticasSemanales() {
    // Without a courier and a company there is nothing to ask for, and the figures on the page
    // stay.
    if (!m_repartidorId || !m_tenantId)
        co_return;
    try {
        // Filled in by the service through the pointer; it lives in this coroutine's frame and so
        // lasts through the wait. Figures that come back with it still false are shown but not
        // cached, so they do not overwrite the last ones that were read.
        bool leida = false;
        const EstadisticasSemana e = co_await PagosRepartidorService::estadisticasDeLaSemana(
            *m_repartidorId, *m_tenantId, m_nombre.trimmed(), appClock().now(), &leida);
        if (leida)
            RepartidorPerfilCacheService::cacheEstadisticas(e.paraCache());
        // Kept in the cached form, so _redibujar reads one set of keys whether the figures came
        // from the service or from the cache.
        m_estadisticas = e.paraCache();
        _redibujar();
    } catch (const std::exception &e) {
        Log::warning(lcPerfil(), QStringLiteral("Estadísticas desde la caché: %1").arg(ServiceText::forLog(e)));
        if (const std::optional<QJsonObject> c = RepartidorPerfilCacheService::getCachedEstadisticas()) {
            m_estadisticas = *c;
            _redibujar();
        }
    }
}

// A successful read returns from inside the try, so the cache below serves both being offline and
// a failed request. If the cache is empty too, the balance on the page stays as it was.
PageTask<> RepartidorPerfilScreen::_cargarSaldo() {
    if (m_repartidorId && m_tenantId && SyncService::instance().isOnline()) {
        try {
            const auto [saldo, moneda] = co_await PagosRepartidorService::saldo(*m_repartidorId, *m_tenantId);
            RepartidorPerfilCacheService::cacheSaldo(saldo, moneda);
            m_saldo = saldo;
            m_moneda = moneda;
            _redibujar();
            co_return;
        } catch (const std::exception &e) {
            Log::warning(lcPerfil(), QStringLiteral("Saldo desde la caché: %1").arg(ServiceText::forLog(e)));
        }
    }
    if (const std::optional<QJsonObject> s = RepartidorPerfilCacheService::getCachedSaldo()) {
        m_saldo = s->value(QStringLiteral("saldo")).toDouble();
        m_moneda =
            ServiceText::ofColumn(*s, "moneda").isEmpty() ? QStringLiteral("CUP") : ServiceText::ofColumn(*s, "moneda");
        _redibujar();
    }
}

// With enVivo, which the channel passes as true, the list is renewed quietly: no spinner comes up,
// and a failed read does not replace what is shown.
PageTask<> RepartidorPerfilScreen::_cargarHistorialPagos(bool enVivo) {
    if (!m_repartidorId)
        co_return;
    // Each read takes a number, and only the newest may change the list. If read 4 is waiting when
    // an event starts read 5, read 4 finds 4 != 5 on its return and leaves, whichever answer comes
    // first.
    const quint64 carga = ++m_cargaHistorial;
    if (!enVivo) {
        m_cargandoHistorial = true;
        _redibujar();
    }
    if (SyncService::instance().isOnline() && m_tenantId) {
        try {
            QList<QJsonObject> historial = co_await PagosRepartidorService::historial(*m_repartidorId, *m_tenantId);
            if (carga != m_cargaHistorial)
                co_return;
            m_historialPagos = std::move(historial);
            RepartidorPerfilCacheService::cacheHistorialPagos(m_historialPagos);
            m_cargandoHistorial = false;
            _redibujar();
            co_return;
        } catch (const std::exception &e) {
            Log::warning(lcPerfil(), QStringLiteral("Historial desde la caché: %1").arg(ServiceText::forLog(e)));
        }
    }
    // Checked again because a failed request also ends after a wait, during which a newer read can
    // have started.
    if (carga != m_cargaHistorial)
        co_return;
    // A live read can overtake an ordinary one that had put up the spinner, and the older read
    // then leaves without clearing it. In that case this one goes on to the cache, which fills the
    // list and takes the spinner away.
    if (enVivo && !m_cargandoHistorial)
        co_return; // keeps the list it shows
    m_historialPagos = RepartidorPerfilCacheService::getCachedHistorialPagos();
    m_cargandoHistorial = false;
    _redibujar();
}

void RepartidorPerfilScreen::_suscribirseACambiosPagos() {
    if (!m_repartidorId)
        return;
    // Each online load comes through here again, for instance after a reconnection or a cancelled
    // edit. Without removing the former channel, one change would set off the reloads several
    // times.
    if (m_canalSolicitudesPago)
        supabase().removeChannel(m_canalSolicitudesPago);
    m_canalSolicitudesPago = supabase().channel(QStringLiteral("solicitudes_pago_repartidor_") + *m_repartidorId, this);
    // Listens for inserts, updates and deletions, filtered to this courier's requests. The two
    // reloads start without being awaited, which works because each handles its own errors.
    m_canalSolicitudesPago
        ->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("solicitudes_pago_repartidores"),
                            ChangeFilter::eq(QStringLiteral("repartidor_id"), *m_repartidorId),
                            [this](const PostgresChangePayload &) {
                                // The balance and the history card show the same requests.
                                _cargarSaldo();
                                // True marks this as a live read, so a change made elsewhere does
                                // not make the card flash a spinner.
                                _cargarHistorialPagos(true);
                            })
        .subscribe();
}

// Brings the widgets in line with the fields and may be called at any time, as often as needed. It
// leaves the text boxes alone, so a live event that arrives while the courier is typing a phone
// number does not erase it.
void RepartidorPerfilScreen::_redibujar() {
    m_cuerpo->setCurrentIndex(m_cargando ? 0 : 1);
    m_barraSinConexion->setVisible(!m_isOnline);
    m_seccionPagos->setVisible(!m_esRecolector);
    // Photo: rebuilt when its address changes.
    const QString clave = m_fotoPerfil.value_or(QString()) + QLatin1Char('|') + m_nombre;
    // The key joins photo and name, since the avatar is built from both. The bar between them
    // keeps it from being empty, so it differs from a property not yet set, and the avatar is
    // built on the first call even with no photo and no name.
    if (m_fotoSlot->property("clave").toString() != clave || m_fotoSlot->findChildren<ProfileAvatar *>().isEmpty()) {
        qDeleteAll(m_fotoSlot->findChildren<ProfileAvatar *>());
        auto *avatar = new ProfileAvatar(m_fotoPerfil, m_nombre, 60, Palette::kVerde, Qt::white, 40, m_fotoSlot);
        m_fotoSlot->layout()->addWidget(avatar);
        m_fotoSlot->setProperty("clave", clave);
        // A new child goes on top of its siblings, so without this the avatar would cover the
        // camera button.
        m_camara->raise();
    }
    // Two decimals in all cases: 1250.5 in CUP reads "Saldo 1250.50 CUP".
    m_saldoLabel->setText(QStringLiteral("Saldo %1 %2").arg(QString::number(m_saldo, 'f', 2), m_moneda));
    // Builds one table row. Label and value go in as markup, so a caller passing free text has to
    // escape it first. The single arg call fills all three places at once, so a "%1" inside a
    // value is not taken for a placeholder.
    auto fila = [](const QString &label, const QString &valor, const QString &color) {
        return QStringLiteral("<tr><td style='color:#757575; padding:6px 0;'>%1</td><td align='right' "
                              "style='color:%3; font-weight:bold;'>%2</td></tr>")
            .arg(label, valor, color);
    };
    const QJsonObject &e = m_estadisticas;
    // A figure missing from the JSON reads as 0. The remittance text is escaped first and its line
    // breaks turned into tags afterwards; the other way round, the tags themselves would be
    // escaped and shown as text.
    m_estadisticasLabel->setText(
        QStringLiteral("<table width='100%'>") +
        fila(QStringLiteral("Órdenes Entregadas"), QString::number(e.value("ordenes_entregadas").toInt()),
             QStringLiteral("#1976D2")) +
        fila(QStringLiteral("Órdenes Pendientes"), QString::number(e.value("ordenes_pendientes").toInt()),
             QStringLiteral("#FF9800")) +
        fila(QStringLiteral("Remesas Entregadas"), QString::number(e.value("cantidad_remesas_entregadas").toInt()),
             QStringLiteral("#9C27B0")) +
        fila(QStringLiteral("Total Remesas"),
             EstadisticasSemana::textoRemesas(e).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")),
             QStringLiteral("#0D47A1")) +
        fila(QStringLiteral("Cobros Realizados"), QString::number(e.value("total_ordenes_cobradas").toInt()),
             QStringLiteral("#E91E63")) +
        QStringLiteral("</table>"));

    // History card: the two newest requests.
    while (QLayoutItem *item = m_historialLayout->takeAt(0)) {
        // takeAt hands over the layout item only, and the item does not own its widget, so both
        // are deleted here. The loop ends when takeAt returns null on an empty layout.
        delete item->widget();
        delete item;
    }
    auto *cab = new QLabel(QStringLiteral("Historial de Pagos  ›"));
    cab->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    m_historialLayout->addWidget(cab);
    // While a read is under way the spinner takes the place of the cards, even if an earlier list
    // is still held.
    if (m_cargandoHistorial) {
        m_historialLayout->addWidget(new Spinner);
    } else if (m_historialPagos.isEmpty()) {
        m_historialLayout->addWidget(new QLabel(QStringLiteral("No hay solicitudes de pago")));
    } else {
        // Shows the first two entries in the order of the list, or one if there is just one. With
        // five requests, two cards appear and the line below says "(5 total)".
        for (int i = 0; i < std::min<qsizetype>(2, m_historialPagos.size()); ++i)
            m_historialLayout->addWidget(itemHistorialPago(m_historialPagos.at(i)));
    }
    if (m_historialPagos.size() > 2) {
        auto *mas =
            new QLabel(QStringLiteral("Toca cualquier tarjeta para ver más (%1 total)").arg(m_historialPagos.size()));
        mas->setStyleSheet(QStringLiteral("color: #FF9800;"));
        m_historialLayout->addWidget(mas);
    }
}

void RepartidorPerfilScreen::_abrirHistorialCompleto() {
    // The history page is built for one courier id, so a tap before a load has filled it does
    // nothing.
    if (!m_repartidorId)
        return;
    if (Navigator *n = Navigator::of(this))
        n->push(PageRegistry::createHistorialPagosCompleto(*m_repartidorId));
}

// Saves the phone only, in the row given by the loaded id. On failure edit mode stays open with
// the typed number in its box, so the courier can try again.
PageTask<> RepartidorPerfilScreen::_guardarCambios() {
    if (!m_repartidorId) {
        _mostrarMensaje(QStringLiteral("Error al actualizar perfil: sin repartidor"), false);
        co_return;
    }
    try {
        // The display name is not sent: the backend refuses a courier's own rename.
        const QJsonArray rows = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .update({{QStringLiteral("telefono"), m_telefonoEdit->text().trimmed()},
                                             {QStringLiteral("updated_at"), localIsoNow()}})
                                    .eq(QStringLiteral("id"), *m_repartidorId)
                                    .select(QStringLiteral("id"));
        // An update that matches no row is not an error for the backend, only an empty answer.
        // Asking for the ids back makes that case visible, and the throw sends it to the same
        // message as any other failure.
        if (rows.isEmpty())
            throw FalloPropio("el perfil no se guardó");
        _setEditando(false);
        _mostrarMensaje(QStringLiteral("Perfil actualizado correctamente"), true);
    } catch (const std::exception &e) {
        _mostrarMensaje(QStringLiteral("Error al actualizar perfil: ") + ServiceText::forUser(e), false);
    }
}

// Picks a picture, uploads it and then writes its address to the profile row. An error at any of
// these steps ends in the one message at the bottom.
PageTask<> RepartidorPerfilScreen::_seleccionarFoto() {
    try {
        const std::optional<QByteArray> jpeg =
            co_await imagePicker().pickJpeg(this, ImageSource::Gallery, {512, 512, 80});
        // Leaving the picker without a picture is not an error, so no message appears.
        if (!jpeg)
            co_return;
        // Both ids are parts of the object name below; without them there is no folder to write
        // to.
        if (!m_repartidorId || !m_tenantId)
            throw FalloPropio("sin repartidor");
        // Stored files live in their company's folder: the backend lets only that company's members write there.
        const QString objeto = *m_tenantId + QLatin1Char('/') + *m_repartidorId + QLatin1Char('_') +
                               QString::number(appClock().nowMsecsSinceEpoch()) + QStringLiteral(".jpg");
        // The upload comes before the row update, so a failed upload does not leave the profile
        // pointing at a file that does not exist. The time in the name, as in
        // "t1/r7_1700000000000.jpg", gives each picture its own address, and the changed address
        // is what makes _redibujar rebuild the avatar.
        co_await supabase().storage().from(QStringLiteral("fotos-perfil")).upload(objeto, *jpeg);
        const QString url = supabase().storage().from(QStringLiteral("fotos-perfil")).getPublicUrl(objeto);
        m_fotoPerfil = url;
        _redibujar();
        const QJsonArray rows = co_await supabase()
                                    .from(QStringLiteral("usuarios"))
                                    .update({{QStringLiteral("foto_perfil"), url}})
                                    .eq(QStringLiteral("id"), *m_repartidorId)
                                    .select(QStringLiteral("id"));
        // As with the phone, an empty answer means that no row was changed and counts as a
        // failure.
        if (rows.isEmpty())
            throw FalloPropio("la foto no se guardó en el perfil");
        _mostrarMensaje(QStringLiteral("Foto actualizada correctamente"), true);
    } catch (const std::exception &e) {
        _mostrarMensaje(QStringLiteral("Error al actualizar foto: ") + ServiceText::forUser(e), false);
    }
}

PageTask<> RepartidorPerfilScreen::_mostrarDialogoCambiarContrasena() {
    // The dialog gets the change itself as a callback, so the check of the current password runs
    // from there. Here only the outcome matters: an empty one brings no message.
    const auto cambiada = co_await Dialogs::ask(new DialogoCambiarContrasena(this),
                                                [this](CambioContrasena c) { return _cambiarContrasena(c); });
    if (cambiada)
        _mostrarMensaje(QStringLiteral("Contraseña actualizada exitosamente"), true);
}

// Returns nothing on success and otherwise the text to show. The passwords come by value because
// the callback's own parameter is gone once it has returned this task, while the request is still
// waiting.
PageTask<std::optional<QString>> RepartidorPerfilScreen::_cambiarContrasena(CambioContrasena c) {
    const std::optional<QString> error = co_await CuentasService::cambiarContrasenaPropia(c.actual, c.nueva);
    if (!error)
        co_return std::nullopt;
    // A wrong current password is told as it is; any other failure (no connection, the session gone, too many
    // tries) with the service's sentence of what to do, as the company profile tells it.
    if (*error == CuentasService::kActualIncorrecta)
        co_return CuentasService::kActualIncorrecta;
    // The prefix is put only before the service's other messages; the wrong-password text has
    // already been returned unchanged.
    co_return QStringLiteral("Error al cambiar contraseña: ") + *error;
}

PageTask<> RepartidorPerfilScreen::_mostrarConfirmacionLogout() {
    auto *dialog = new MessageDialog(this, QStringLiteral("Cerrar Sesión"),
                                     QStringLiteral("¿Estás seguro de que quieres cerrar sesión?"));
    dialog->addButton(QStringLiteral("Cancelar"), QDialog::Rejected);
    dialog->addButton(QStringLiteral("Cerrar Sesión"), QDialog::Accepted, true, true);
    // Anything but the confirming button, including dismissing the dialog, leaves the session
    // open.
    if (co_await Dialogs::openDismissible(dialog) != QDialog::Accepted)
        co_return;
    try {
        // The session is closed before the login page comes up. If that fails, the courier stays
        // on this page with a message and is not sent to a login while still signed in.
        co_await supabase().auth().signOut();
    } catch (const std::exception &e) {
        SnackBar::show(this, QStringLiteral("Error al cerrar sesión: ") + ServiceText::forUser(e), SnackKind::Error);
        co_return;
    }
    if (Navigator *n = Navigator::of(this))
        n->pushAndRemoveAll(new LoginSupabaseScreen);
}

// Opens the request dialog even when the eligible orders cannot be read: the list is then empty
// and the count comes from ordenesEntregadas(). A missing courier or company takes the same path
// by throwing, and _solicitarPago tests for it again before sending.
PageTask<> RepartidorPerfilScreen::_mostrarModalSolicitarPago() {
    QList<OrdenElegible> elegibles;
    int cuenta = 0;
    try {
        if (!m_repartidorId || !m_tenantId)
            throw FalloPropio("sin repartidor");
        elegibles = co_await PagosRepartidorService::ordenesElegibles(*m_repartidorId, *m_tenantId, m_nombre.trimmed());
        cuenta = int(elegibles.size());
    } catch (const std::exception &e) {
        Log::warning(lcPerfil(), QStringLiteral("Órdenes elegibles no leídas: %1").arg(ServiceText::forLog(e)));
        cuenta = ordenesEntregadas();
    }
    const std::optional<PedidoPago> pedido = co_await Dialogs::ask(new DialogoSolicitarPago(cuenta, elegibles, this));
    // No answer means the dialog was closed without a request, so nothing is sent.
    if (!pedido)
        co_return;
    co_await _solicitarPago(pedido->moneda, pedido->monto, pedido->kilometros);
}

// Reads the eligible orders again instead of taking the dialog's list, since the dialog may have
// been open for a while. The ids sent are those eligible at the time of sending.
PageTask<> RepartidorPerfilScreen::_solicitarPago(QString moneda, double monto, double kilometros) {
    if (!m_repartidorId || !m_tenantId) {
        _mostrarMensaje(QStringLiteral("Error: No se pudo obtener información del repartidor"), false);
        co_return;
    }
    // The spinner replaces the whole content while the request is sent, which also keeps the
    // button from being pressed a second time.
    m_cargando = true;
    _redibujar();
    try {
        const QList<OrdenElegible> elegibles =
            co_await PagosRepartidorService::ordenesElegibles(*m_repartidorId, *m_tenantId, m_nombre.trimmed());
        QStringList ids;
        for (const OrdenElegible &o : elegibles)
            ids << o.id;
        co_await PagosRepartidorService::solicitarPago(*m_repartidorId, m_nombre.trimmed(), *m_tenantId, monto, moneda,
                                                       kilometros, ids);
        _mostrarMensaje(QStringLiteral("Solicitud de pago enviada correctamente por %1 órdenes").arg(ids.size()), true);
        // Shows the new request without relying on the channel. If an event starts its own read
        // meanwhile, the read numbers let the newest one win. Failures of this reload are handled
        // inside it, so they do not bring up the payment error after the success message.
        co_await _cargarHistorialPagos();
    } catch (const std::exception &e) {
        _mostrarMensaje(QStringLiteral("Error al solicitar pago: ") + ServiceText::forUser(e), false);
    }
    // Reached after success and after a caught error alike, so the content comes back in both
    // cases.
    m_cargando = false;
    _redibujar();
}
