/*
 * Lets a company edit its shipping settings: a grid of cards leads to section views in one stack,
 * and a single button saves them all. Loading finds the company first, then its WhatsApp data and
 * the settings row, fills the fields and takes a snapshot. Edits change m_config and m_whatsapp,
 * and comparing them with that snapshot yields m_hayCambios, which decides whether leaving the
 * page asks first. A failed read leaves a sentence in m_errorCarga, which blocks saving until a
 * reload succeeds. A save moves the snapshot forward only after both writes have succeeded.
 */
#include "screens/ajustes/envios_ajustes_screen.h"

#include "models/money.h"
#include "platform/log.h"
#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "screens/ajustes/integraciones_screen.h"
#include "services/configuracion_service.h"
#include "services/current_user.h"
#include "widgets/ajustes/ajustes_tiles.h"
#include "widgets/ajustes/aviso_carga.h"
#include "widgets/seccion_orden.h"
#include "widgets/shared_layout.h"
#include "widgets/shell_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcAjustes, "quenzar.ajustes")

namespace {

// One card of the grid. The key ties the parts together: it names the card and the section widget,
// indexes the section's view and selects its contents in _obtenerContenidoSeccion(). A new entry
// needs a branch there too, or its section shows nothing but the back button.
struct TarjetaSeccion {
    const char *clave;
    const char *titulo;
    const char *descripcion;
    const char *icono;
};

// The grid, in order.
const TarjetaSeccion kTarjetas[] = {
    {"envios_calculos", "Envíos y Cálculos", "Precios por libras y fees", "truck"},
    {"notificaciones", "Notificaciones", "Email, WhatsApp y push", "bell"},
    {"impresion", "Impresión", "Etiquetas y códigos QR", "print"},
    {"rastreo", "Rastreo", "Rastreo de órdenes", "my_location"},
    {"prioridad", "Prioridad", "Prioridad de órdenes", "priority"},
    {"entrega", "Entrega", "Confirmación y foto", "check_circle"},
    {"geolocalizacion", "Geolocalización", "Ubicación y radio", "location"},
    {"qr_recibo", "QR del Recibo", "Códigos QR en recibos", "qr"},
    {"integraciones", "Integraciones", "Conectar con servicios externos", "code"},
    {"ajustes_recogida", "Ajustes de Recogida", "Sucursales y recogida", "store"},
};

// The one card without a view in the stack: it opens a page of its own, so both the constructor's
// loop and abrirSeccion() treat it apart.
const QString kIntegraciones = QStringLiteral("integraciones");

// A grid card that opens its section when pressed.
class TarjetaAjuste : public RoundedCard {
public:
    TarjetaAjuste(std::function<void()> alTocar, QWidget *parent)
        : RoundedCard(Qt::white, 12, parent)
        , m_alTocar(std::move(alTocar)) {
        setCursor(Qt::PointingHandCursor);
        setBorder(QColor(0xE0, 0xE0, 0xE0));
    }

protected:
    // Acts on release and only inside the card, so a press can be called off by dragging away
    // before letting go.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_alTocar();
    }

private:
    std::function<void()> m_alTocar;
};

} // namespace

EnviosAjustesScreen::EnviosAjustesScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("EnviosAjustesScreen"));
    // Paired with retirar() in the destructor; without that call the hooks would go on referring
    // to a destroyed page.
    EnviosAjustesScreenHooks::registrar(this, this);
    // The frame has two pages: index 0 is the waiting view and index 1 the list added below.
    // _inicializar() switches to 1 when the load ends, and a retry goes back to 0.
    m_marco = AjustesUi::marcoConEspera(this, QStringLiteral("cargandoAjustes"));

    auto *lista = new QWidget(m_marco);
    auto *listaLayout = new QVBoxLayout(lista);
    listaLayout->setContentsMargins(0, 0, 0, 0);
    listaLayout->setSpacing(0);
    listaLayout->addWidget(_buildHeader());
    m_avisoCarga = new AvisoCarga(lista);
    connect(m_avisoCarga, &AvisoCarga::reintentar, this, [this] {
        m_marco->setCurrentIndex(0);
        _inicializar();
    });
    auto *margenAviso = new QVBoxLayout;
    margenAviso->setContentsMargins(24, 16, 24, 0);
    margenAviso->addWidget(m_avisoCarga);
    listaLayout->addLayout(margenAviso);
    m_vistas = new QStackedWidget(lista);
    // The grid must be added first: abrirSeccion() relies on it being index 0.
    m_vistas->addWidget(_buildVistaPrincipal());
    for (const QString &clave : claves()) {
        if (clave == kIntegraciones)
            continue;
        // Keeps the index the stack returns instead of working it out from the key's position,
        // because the skipped card shifts those after it: "geolocalizacion" is the seventh key and
        // gets index 7, while "ajustes_recogida" is the tenth and gets index 9.
        m_indiceSeccion.insert(clave, m_vistas->addWidget(_buildVistaSeccion(clave)));
    }
    listaLayout->addWidget(m_vistas, 1);
    listaLayout->addStretch(); // takes the room only while the views are hidden after a failed read
    m_marco->addWidget(lista);
    m_marco->setCurrentIndex(0);

    // The guard has to answer at once but the dialog takes time. With unsaved changes it therefore
    // refuses the step back and starts _atrasDelSistema(), which removes the page itself once the
    // user has agreed.
    Navigator::guardBack(this, [this] {
        if (!m_hayCambios)
            return true;
        _atrasDelSistema();
        return false;
    });

    refrescar();
    // Queued so that the load starts from the event loop, after the constructor has returned. The
    // creator can thus connect to cargaTerminada before it can be emitted.
    QMetaObject::invokeMethod(
        this, [this] { _inicializar(); }, Qt::QueuedConnection);
}

EnviosAjustesScreen::~EnviosAjustesScreen() {
    EnviosAjustesScreenHooks::retirar(this);
}

// Built once, on first use, in the order of kTarjetas; that order fixes both the grid positions
// and the stack indexes.
const QStringList &EnviosAjustesScreen::claves() {
    static const QStringList lista = [] {
        QStringList l;
        for (const TarjetaSeccion &t : kTarjetas)
            l << QString::fromLatin1(t.clave);
        return l;
    }();
    return lista;
}

// ---- start and load ----

PageTask<> EnviosAjustesScreen::_inicializar() {
    m_cargando = true;
    // Has to be cleared before the reads, since cargaFallida() ignores a failure while an earlier
    // one is still recorded and a leftover sentence would keep saving blocked.
    m_errorCarga.clear();
    m_avisoCarga->ocultar();
    co_await _cargarTenantId();
    if (m_tenantId) {
        // The WhatsApp data must be read before _cargarConfiguracion(), which takes the snapshot
        // of both. In the reverse order the loaded lists would differ from the snapshot and count
        // as unsaved edits.
        co_await _cargarDatosWhatsApp();
        co_await _cargarDireccionPrincipal();
        co_await _cargarSucursales();
        co_await _cargarRepartidoresMasterActivos();
    }
    co_await _cargarConfiguracion();
    m_cargando = false;
    m_marco->setCurrentIndex(1);
    refrescar();
    Q_EMIT cargaTerminada();
}

// A failed lookup and a user without a company are told apart. The first raises the load notice;
// the second is only logged, the page keeps its defaults, and _guardarConfiguracion() refuses
// later because there is no tenant id.
PageTask<> EnviosAjustesScreen::_cargarTenantId() {
    if (!CurrentUser::authId())
        co_return;
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    m_tenantId = usuario.tenantId();
    if (!usuario.ok())
        cargaFallida(QStringLiteral("Error al cargar configuración"), usuario.error);
    else if (!m_tenantId)
        Log::warning(lcAjustes(), QStringLiteral("Sin empresa: los ajustes muestran sus valores por defecto"));
}

PageTask<> EnviosAjustesScreen::_cargarDatosWhatsApp() {
    if (!m_tenantId)
        co_return;
    const EmpresaService::LecturaWhatsApp lectura = co_await EmpresaService::leerWhatsApp(*m_tenantId);
    m_whatsapp = lectura.valores;
    if (lectura.fallo())
        cargaFallida(QStringLiteral("Error al cargar configuración"), lectura.error);
    refrescar();
}

// Returns true when the fields hold a usable configuration, which includes the defaults of a
// company that has no row yet. On an error m_config, the fields and the snapshot are left as they
// were, and cargaFallida() blocks saving.
PageTask<bool> EnviosAjustesScreen::_cargarConfiguracion() {
    if (!m_tenantId)
        co_return false;
    const CargaAjustes carga = co_await ConfiguracionService::cargarAjustes(*m_tenantId);
    switch (carga.estado) {
    case LecturaConfiguracion::Estado::Error:
        m_filaId.reset();
        cargaFallida(QStringLiteral("Error al cargar configuración"), carga.error);
        refrescar();
        co_return false;
    case LecturaConfiguracion::Estado::SinFila:
        m_filaId.reset();
        m_config = ConfiguracionEnvios();
        break;
    case LecturaConfiguracion::Estado::Fila:
        m_filaId = carga.id;
        m_config = carga.configuracion;
        // Applied before the fields are filled and the snapshot is taken, so whatever it changes
        // in the loaded values does not show up as an edit by the user.
        m_config.aplicarExclusionAlCargar();
        break;
    }
    // The fields are filled first and the snapshot follows, so that m_hayCambios ends as false
    // whatever filling them may have triggered.
    cargarCampos();
    _guardarEstadosIniciales();
    refrescar();
    co_return true;
}

void EnviosAjustesScreen::cargarCampos() {
    importe(QStringLiteral("precio_por_libra"))->cargar(m_config.precioPorLibra);
    importe(QStringLiteral("costo_envio"))->cargar(m_config.costoEnvio);
    importe(QStringLiteral("porcentaje_fee_remesa"))->cargar(m_config.porcentajeFeeRemesa);
    importe(QStringLiteral("fee_fijo_remesa"))->cargar(m_config.feeFijoRemesa);
    FormularioOrden::fijarTexto(m_urlQr1->campo(), m_config.urlQr1Recibo);
    FormularioOrden::fijarTexto(m_urlQr2->campo(), m_config.urlQr2Recibo);
    FormularioOrden::fijarTexto(m_textoQr1->campo(), m_config.textoQr1Recibo);
    FormularioOrden::fijarTexto(m_textoQr2->campo(), m_config.textoQr2Recibo);
    {
        // Blocking the signals keeps the fill from being taken for typing. The text is set only
        // when it differs, because setPlainText() resets the cursor and the undo history. The
        // braces end the block as soon as this field is done.
        const QSignalBlocker bloqueo(m_promocional->campo());
        if (m_promocional->campo()->toPlainText() != m_config.textoPromocionalRecibo)
            m_promocional->campo()->setPlainText(m_config.textoPromocionalRecibo);
    }
    m_radio->fijar(m_config.radioEntrega);
    m_intervalo->fijar(m_config.intervaloActualizacion);
}

// ---- save ----

bool EnviosAjustesScreen::importesValidos() {
    QStringList malos;
    for (TileImporte *tile : m_importes) {
        tile->mostrarProblema();
        if (!tile->problema().isEmpty())
            malos << tile->titulo();
    }
    if (malos.isEmpty())
        return true;
    mensaje(QStringLiteral("Error al guardar: importe no válido en ") + malos.join(QStringLiteral(", ")),
            AjustesUi::kRojo, 4000, QStringLiteral("error"));
    return false;
}

// Writes the whole page in two steps, the settings and then the WhatsApp data, and returns whether
// both were stored. The callers that leave the page depend on this result. Each finished attempt
// emits guardadoTerminado, refused ones included.
PageTask<bool> EnviosAjustesScreen::_guardarConfiguracion() {
    _verificarCambios();
    // What the page holds after a failed read is defaults, not the company's values: saving them would overwrite
    // what is stored.
    if (!m_errorCarga.isEmpty() || !m_tenantId) {
        mensaje(QStringLiteral("Error: No se puede guardar la configuración: ") +
                    (m_errorCarga.isEmpty() ? CurrentUser::kSinEmpresa + QLatin1Char('.') : m_errorCarga),
                AjustesUi::kRojo, 4000);
        Q_EMIT guardadoTerminado(false);
        co_return false;
    }
    // No signal here: the save already running emits it when it ends. Returning false also keeps a
    // caller that wants to leave the page from doing so before that save is done.
    if (m_guardando) // a second press while the first save runs
        co_return false;
    if (!importesValidos()) {
        Q_EMIT guardadoTerminado(false);
        co_return false;
    }
    m_guardando = true;
    m_guardar->setEnabled(false);
    // What is written is what the page held when the save started; edits made meanwhile stay unsaved.
    const Instantanea escrita{m_config, m_whatsapp};
    // The WhatsApp data is written only if the settings were stored. If that second write fails,
    // the settings are already saved but the snapshot stays put, so the page still counts as
    // changed and the next save writes both again.
    const GuardadoAjustes guardado = co_await ConfiguracionService::guardarAjustes(*m_tenantId, escrita.config);
    std::optional<QString> error;
    if (guardado.ok()) {
        m_filaId = guardado.id;
        error = co_await EmpresaService::guardarWhatsApp(*m_tenantId, escrita.whatsapp);
    } else {
        error = guardado.error;
    }
    m_guardando = false;
    // Not simply true: the button stays off if a load error was recorded while the save was
    // running.
    m_guardar->setEnabled(m_errorCarga.isEmpty());
    if (error) {
        mensaje(QStringLiteral("Error al guardar: ") + *error, AjustesUi::kRojo, 3000, QStringLiteral("error"));
        Q_EMIT guardadoTerminado(false);
        co_return false;
    }
    mensaje(QStringLiteral("Configuración guardada exitosamente"), AjustesUi::kVerde, 2000, QStringLiteral("check"));
    // The snapshot becomes what was written, not what the page holds now. If a price of 2.50 was
    // saved and the user typed 3.00 meanwhile, the comparison on the next line finds the
    // difference and the page stays marked as changed.
    m_inicial = escrita;
    m_hayCambios = difiere(*m_inicial, Instantanea{m_config, m_whatsapp});
    refrescar();
    Q_EMIT guardadoTerminado(true);
    co_return true;
}

// ---- the unsaved-changes guard ----

void EnviosAjustesScreen::_guardarEstadosIniciales() {
    m_inicial = Instantanea{m_config, m_whatsapp};
    m_hayCambios = false;
}

// Whether two snapshots differ enough to count as an edit. Settings are compared through the table
// in ConfiguracionEnvios::ajustes(), so a field missing from that table would go unnoticed here
// and could be lost without a question.
bool EnviosAjustesScreen::difiere(const Instantanea &a, const Instantanea &b) {
    if (a.whatsapp.emisores != b.whatsapp.emisores || a.whatsapp.destinatarios != b.whatsapp.destinatarios)
        return true;
    for (const ConfiguracionEnvios::Ajuste &ajuste : ConfiguracionEnvios::ajustes()) {
        // Each entry carries a pointer to a member of one of several types, and the lambda is
        // compiled once for each. Decimal numbers get a tolerance, all other types an exact
        // comparison. The type must be stripped of const and reference first, or the test for
        // double would never match.
        const bool distinto = std::visit(
            [&a, &b](auto puntero) {
                using T = std::remove_cvref_t<decltype(a.config.*puntero)>;
                if constexpr (std::is_same_v<T, double>) {
                    // Amounts and the radius: a hundredth is no change. The margin absorbs binary rounding, so
                    // 5 → 5.01 stays clean and 5 → 5.02 does not.
                    return std::abs(a.config.*puntero - b.config.*puntero) > 0.01 + 1e-9;
                } else {
                    return a.config.*puntero != b.config.*puntero;
                }
            },
            ajuste.miembro);
        if (distinto)
            return true;
    }
    return false;
}

// Compares afresh instead of just setting the flag, so typing the original value back clears it.
// Before the first successful load there is no snapshot and nothing counts as a change. The page
// is refreshed only when the flag flips.
void EnviosAjustesScreen::_verificarCambios() {
    if (!m_inicial)
        return;
    const bool cambios = difiere(*m_inicial, Instantanea{m_config, m_whatsapp});
    if (cambios == m_hayCambios)
        return;
    m_hayCambios = cambios;
    refrescar();
}

// Returns "guardar", "deshacer" or an empty string when the user closes the dialog without
// choosing. The callers treat the empty answer as staying on the page.
PageTask<QString> EnviosAjustesScreen::_mostrarDialogoCambiosSinGuardar() {
    auto *dialogo = new QDialog(this);
    dialogo->setObjectName(QStringLiteral("dialogoCambiosSinGuardar"));
    Dialogs::applyCardLook(dialogo);
    dialogo->setFixedWidth(420);
    auto *layout = new QVBoxLayout(dialogo);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    auto *circulo = new RoundedCard(QColor(0xFF, 0xF3, 0xE0), 32, dialogo);
    circulo->setFixedSize(64, 64);
    auto *circuloLayout = new QVBoxLayout(circulo);
    circuloLayout->addWidget(AjustesUi::simbolo(QStringLiteral("warning"), AjustesUi::kNaranja, 32, circulo), 0,
                             Qt::AlignCenter);
    layout->addWidget(circulo, 0, Qt::AlignHCenter);
    auto *titulo = AjustesUi::titulo(QStringLiteral("Cambios sin guardar"), 14, dialogo);
    titulo->setAlignment(Qt::AlignCenter);
    layout->addWidget(titulo);
    auto *texto = new QLabel(QStringLiteral("Tienes cambios sin guardar. ¿Qué deseas hacer?"), dialogo);
    texto->setWordWrap(true);
    texto->setAlignment(Qt::AlignCenter);
    layout->addWidget(texto);
    auto *botones = new QHBoxLayout;
    auto *deshacer = new QPushButton(QStringLiteral("Deshacer"), dialogo);
    deshacer->setObjectName(QStringLiteral("deshacer"));
    deshacer->setStyleSheet(AjustesUi::estiloBotonContorno(QColor(0x61, 0x61, 0x61)));
    auto *guardar = new QPushButton(QStringLiteral("Guardar cambios"), dialogo);
    guardar->setObjectName(QStringLiteral("guardarCambiosDialogo"));
    Dialogs::setPrimary(guardar);
    guardar->setStyleSheet(AjustesUi::estiloBoton(AjustesUi::kVerde));
    botones->addWidget(deshacer, 1);
    botones->addWidget(guardar, 1);
    layout->addLayout(botones);
    // Kept apart from QDialog's own results, 0 for rejected and 1 for accepted, so that closing
    // with Escape cannot be mistaken for either button.
    constexpr int kDeshacer = 10;
    constexpr int kGuardar = 11;
    connect(deshacer, &QPushButton::clicked, dialogo, [dialogo] { dialogo->done(kDeshacer); });
    connect(guardar, &QPushButton::clicked, dialogo, [dialogo] { dialogo->done(kGuardar); });
    // Escape or the window's close leave it without an answer; a click outside does nothing.
    const int respuesta = co_await Dialogs::open(dialogo);
    if (respuesta == kGuardar)
        co_return QStringLiteral("guardar");
    if (respuesta == kDeshacer)
        co_return QStringLiteral("deshacer");
    co_return QString();
}

// Answers a navigation started outside the page with kContinuar or kCancelar. Unlike _onWillPop(),
// it brings the page itself back to the stored values when the user chooses to undo.
PageTask<QString> EnviosAjustesScreen::manejarNavegacionConCambios() {
    if (!m_hayCambios)
        co_return EnviosAjustesScreenHooks::kContinuar;
    const QString respuesta = co_await _mostrarDialogoCambiosSinGuardar();
    if (respuesta == QLatin1String("guardar")) {
        // The page is left only once its changes are stored; a failed save keeps the user here with them.
        const bool guardado = co_await _guardarConfiguracion();
        co_return guardado ? EnviosAjustesScreenHooks::kContinuar : EnviosAjustesScreenHooks::kCancelar;
    }
    if (respuesta == QLatin1String("deshacer")) {
        // Undoing reads the stored values again instead of copying the snapshot back. The order
        // matters as in _inicializar(): the second call takes the new snapshot of both.
        co_await _cargarDatosWhatsApp();
        co_await _cargarConfiguracion();
        co_return EnviosAjustesScreenHooks::kContinuar;
    }
    co_return EnviosAjustesScreenHooks::kCancelar;
}

// True means the page may close. Saving allows it only if the save succeeds; undoing simply allows
// it, and the edits go away with the page.
PageTask<bool> EnviosAjustesScreen::_onWillPop() {
    if (!m_hayCambios)
        co_return true;
    const QString respuesta = co_await _mostrarDialogoCambiosSinGuardar();
    if (respuesta == QLatin1String("guardar"))
        co_return co_await _guardarConfiguracion();
    co_return respuesta == QLatin1String("deshacer");
}

// The header's back arrow. It closes the page when another lies beneath it; otherwise, as when the
// settings were opened as the first page, it puts the orders page in its place.
PageTask<> EnviosAjustesScreen::_volver() {
    if (m_hayCambios && !co_await _onWillPop())
        co_return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // The navigator's top page may be this widget or a layout wrapped around it, so both are
    // accepted and the outer one is popped. If something else is on top, that page is not popped.
    QWidget *arriba = navigator->current();
    if (navigator->canPop() && arriba && (arriba == this || arriba->isAncestorOf(this))) {
        navigator->popPage(arriba);
        co_return;
    }
    if (QWidget *ordenes = ShellPages::pageForRoute(QStringLiteral("ordenes")))
        navigator->pushReplacement(ordenes, Transition::None);
}

// Finishes the step back that the guard refused in the constructor. The navigator and its top page
// are looked up after the answer, since both can change while the dialog is open.
PageTask<> EnviosAjustesScreen::_atrasDelSistema() {
    if (!co_await _onWillPop())
        co_return;
    Navigator *navigator = Navigator::of(this);
    QWidget *arriba = navigator ? navigator->current() : nullptr;
    if (arriba && (arriba == this || arriba->isAncestorOf(this)))
        navigator->popPage(arriba);
}

// ---- frame ----

QWidget *EnviosAjustesScreen::_buildHeader() {
    auto *barra = new RoundedCard(Qt::white, 0, this);
    barra->setObjectName(QStringLiteral("cabeceraAjustes"));
    barra->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *layout = new QHBoxLayout(barra);
    layout->setContentsMargins(12, 10, 16, 10);
    auto *volver =
        new QPushButton(Icons::icon(QStringLiteral("arrow_back"), QColor(0x42, 0x42, 0x42), 22), QString(), barra);
    volver->setObjectName(QStringLiteral("volverAjustes"));
    volver->setFlat(true);
    volver->setCursor(Qt::PointingHandCursor);
    volver->setIconSize(QSize(22, 22));
    connect(volver, &QPushButton::clicked, this, [this] { _volver(); });
    layout->addWidget(volver);
    auto *titulo = AjustesUi::titulo(QStringLiteral("Ajustes de Envíos"), 15, barra);
    titulo->setObjectName(QStringLiteral("tituloAjustes"));
    layout->addWidget(titulo, 1);
    m_guardar =
        new QPushButton(Icons::icon(QStringLiteral("save"), Qt::white, 18), QStringLiteral("Guardar Cambios"), barra);
    m_guardar->setObjectName(QStringLiteral("guardarCambios"));
    m_guardar->setCursor(Qt::PointingHandCursor);
    m_guardar->setStyleSheet(AjustesUi::estiloBoton(AjustesUi::kVerde));
    connect(m_guardar, &QPushButton::clicked, this, [this] { _guardarConfiguracion(); });
    layout->addWidget(m_guardar);
    return barra;
}

QWidget *EnviosAjustesScreen::_buildVistaPrincipal() {
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("vistaPrincipal"));
    auto *layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(AjustesUi::titulo(QStringLiteral("Configuración de Envíos"), 18, contenido));
    layout->addWidget(
        AjustesUi::nota(QStringLiteral("Selecciona una categoría para configurar los ajustes"), contenido));
    layout->addSpacing(14);
    auto *rejilla = new QGridLayout;
    rejilla->setSpacing(16);
    int i = 0;
    for (const QString &clave : claves()) {
        // Four cards to a row, filled from the left: the sixth card has i = 5 and lands in row 1,
        // column 1, and ten cards make rows of four, four and two.
        rejilla->addWidget(_buildTarjetaAjuste(clave), i / 4, i % 4);
        ++i;
    }
    // Equal stretch keeps the four columns at the same share of the width, whatever the length of
    // the texts in them.
    for (int c = 0; c < 4; ++c)
        rejilla->setColumnStretch(c, 1);
    layout->addLayout(rejilla);
    layout->addStretch();
    return AjustesUi::cuerpoDesplazable(contenido, 1100, this);
}

// The key must come from claves(): the entry found for it is used without a further test.
QWidget *EnviosAjustesScreen::_buildTarjetaAjuste(const QString &clave) {
    const TarjetaSeccion *t = nullptr;
    for (const TarjetaSeccion &candidata : kTarjetas)
        if (clave == QLatin1String(candidata.clave))
            t = &candidata;
    // The key is captured by value because the callback outlives this call.
    auto *tarjeta = new TarjetaAjuste([this, clave] { abrirSeccion(clave); }, this);
    tarjeta->setObjectName(QStringLiteral("tarjeta_") + clave);
    tarjeta->setMinimumHeight(150);
    auto *layout = new QVBoxLayout(tarjeta);
    layout->setContentsMargins(18, 18, 18, 16);
    layout->setSpacing(8);
    auto *icono = new RoundedCard(QColor(0xE3, 0xF2, 0xFD), 10, tarjeta);
    icono->setFixedSize(48, 48);
    auto *iconoLayout = new QVBoxLayout(icono);
    iconoLayout->setContentsMargins(0, 0, 0, 0);
    iconoLayout->addWidget(AjustesUi::simbolo(QString::fromLatin1(t->icono), AjustesUi::kAzul, 26, icono), 0,
                           Qt::AlignCenter);
    layout->addWidget(icono);
    // Titles and descriptions contain accented letters and are decoded as UTF-8; keys and icon
    // names are plain ASCII, for which Latin-1 is enough.
    layout->addWidget(AjustesUi::titulo(QString::fromUtf8(t->titulo), 12, tarjeta));
    auto *descripcion = AjustesUi::nota(QString::fromUtf8(t->descripcion), tarjeta);
    descripcion->setObjectName(QStringLiteral("descripcionTarjeta"));
    // At most two lines.
    descripcion->setMaximumHeight(descripcion->fontMetrics().lineSpacing() * 2 + 2);
    layout->addWidget(descripcion);
    layout->addStretch();
    return tarjeta;
}

QWidget *EnviosAjustesScreen::_buildVistaSeccion(const QString &clave) {
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("seccion_") + clave);
    auto *layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto *volver = new QPushButton(Icons::icon(QStringLiteral("arrow_back"), AjustesUi::kAzul, 18),
                                   QStringLiteral("Volver a Ajustes"), contenido);
    volver->setObjectName(QStringLiteral("volverAAjustes"));
    volver->setFlat(true);
    volver->setCursor(Qt::PointingHandCursor);
    volver->setStyleSheet(QStringLiteral("QPushButton { color: #1976D2; font-weight: bold; border: none; "
                                         "text-align: left; padding: 4px 0; }"));
    // An empty key is the way to ask abrirSeccion() for the grid.
    connect(volver, &QPushButton::clicked, this, [this] { abrirSeccion(QString()); });
    layout->addWidget(volver, 0, Qt::AlignLeft);
    for (QWidget *card : _obtenerContenidoSeccion(clave, contenido))
        layout->addWidget(card);
    layout->addStretch();
    return AjustesUi::cuerpoDesplazable(contenido, 900, this);
}

// Maps a section key to its cards, from top to bottom. The keys must match those in kTarjetas
// letter for letter; one without a branch yields an empty list.
QList<QWidget *> EnviosAjustesScreen::_obtenerContenidoSeccion(const QString &clave, QWidget *parent) {
    if (clave == QLatin1String("envios_calculos"))
        return {_buildSeccionCalculoPorLibras(parent), _buildSeccionFeeRemesa(parent),
                _buildSeccionQRAutoservicio(parent)};
    if (clave == QLatin1String("notificaciones"))
        return {_buildSeccionNotificaciones(parent)};
    if (clave == QLatin1String("impresion"))
        return {_buildSeccionImpresion(parent)};
    if (clave == QLatin1String("rastreo"))
        return {_buildSeccionRastreo(parent)};
    if (clave == QLatin1String("prioridad"))
        return {_buildSeccionPrioridad(parent)};
    if (clave == QLatin1String("entrega"))
        return {_buildSeccionEntrega(parent)};
    if (clave == QLatin1String("geolocalizacion"))
        return {_buildSeccionGeolocalizacion(parent)};
    if (clave == QLatin1String("qr_recibo"))
        return {_buildSeccionQRRecibo(parent)};
    if (clave == QLatin1String("ajustes_recogida"))
        return {_buildSeccionAjustesRecogida(parent)};
    return {};
}

// Shows a section, or the grid for an empty or unknown key. m_seccion and the visible index are
// set together so that they agree. The integrations card returns early and leaves both alone, so
// the same view is there when the user comes back.
void EnviosAjustesScreen::abrirSeccion(const QString &clave) {
    if (clave == kIntegraciones) {
        _abrirIntegraciones();
        return;
    }
    m_seccion = m_indiceSeccion.contains(clave) ? clave : QString();
    m_vistas->setCurrentIndex(m_seccion.isEmpty() ? 0 : m_indiceSeccion.value(m_seccion));
}

PageTask<> EnviosAjustesScreen::_abrirIntegraciones() {
    if (Navigator *navigator = Navigator::of(this))
        co_await navigator->push(new SharedLayout(new IntegracionesScreen, QStringLiteral("ajustes")));
}

// The refresh runs on each edit; _verificarCambios() adds a second one only when the edit flips
// the unsaved-changes flag.
void EnviosAjustesScreen::editado() {
    refrescar();
    _verificarCambios();
}

// Keeps the first failure of a load and drops later ones, so the notice names the earliest cause.
// The sentence must not be empty: an empty m_errorCarga means that the load went well, and saving
// would then be allowed.
void EnviosAjustesScreen::cargaFallida(const QString &que, const QString &sentencia) {
    if (!m_errorCarga.isEmpty())
        return;
    m_errorCarga = sentencia;
    Log::error(lcAjustes(), que + QStringLiteral(": ") + sentencia);
    m_avisoCarga->mostrar(que, sentencia);
}

// The colour also selects the kind of message: kVerde means success and any other colour an error.
void EnviosAjustesScreen::mensaje(const QString &texto, const QColor &color, int ms, const QString &icono) {
    const SnackKind kind = color == AjustesUi::kVerde ? SnackKind::Success : SnackKind::Error;
    SnackBar::show(this, texto, kind, std::chrono::milliseconds(ms), icono);
}

// ---- pure rules ----

QString EnviosAjustesScreen::enlaceAutoservicio(const QString &baseWebApp, const QString &tenantId) {
    return baseWebApp + QStringLiteral("/app/?tenant_id=") + QString::fromLatin1(QUrl::toPercentEncoding(tenantId)) +
           QStringLiteral("#/autoservicio");
}

// Works through a sample of 14 pounds with the current amounts: a price of 2.50 and a shipping
// cost of 5 give 14 × 2.50 = 35, plus 5 = 40. The first arg() fills both places of %1, and the
// second fills the three amounts in one pass.
QString EnviosAjustesScreen::ejemploLibras(double precioPorLibra, double costoEnvio) {
    constexpr int kLibras = 14;
    const Money precio = Money::fromDouble(precioPorLibra);
    const Money costo = Money::fromDouble(costoEnvio);
    const Money total = Money::product(precioPorLibra, kLibras) + costo;
    return QStringLiteral("Si se ingresan %1 libras:\nTotal = (%1 libras × $%2) + $%3 = $%4")
        .arg(kLibras)
        .arg(precio.toString(), costo.toString(), total.toString());
}

// Uses a sample remittance of 2000 cents, that is 20.00: at 5 percent the fee is 1.00, while a
// fixed fee is shown as it is. If the amount for the chosen type is zero or less, or the type is
// neither of the two, the text asks the user to set the fee.
QString EnviosAjustesScreen::ejemploFee(const QString &tipo, double porcentaje, double fijo) {
    const Money remesa = Money::fromCents(2000);
    if (tipo == ConfiguracionEnvios::kFeePorcentaje && porcentaje > 0)
        return QStringLiteral("Si se envía una remesa de $%1: Fee = $%1 × %2% = $%3")
            .arg(remesa.toString(), QString::number(porcentaje, 'f', 1), remesa.percent(porcentaje).toString());
    if (tipo == ConfiguracionEnvios::kFeeFijo && fijo > 0)
        return QStringLiteral("Si se envía una remesa de $%1: Fee = $%2 (fijo)")
            .arg(remesa.toString(), Money::fromDouble(fijo).toString());
    return QStringLiteral("Configure el fee para ver el ejemplo");
}
