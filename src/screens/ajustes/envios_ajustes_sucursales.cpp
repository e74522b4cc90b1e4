/*
 * Fills and runs the settings section for branch pickup. Load tasks read the main address, the
 * branches and the count of active master couriers into members, then redraw, while m_cargando
 * decides whether a failure belongs to the page's start. The section must be built before the
 * branch list can be redrawn, because the redraw writes into the layout created there. Row and add
 * buttons start dialog tasks; adding and editing share one write task, and a successful write or
 * delete reloads the list from the service instead of patching it in memory.
 */
#include "screens/ajustes/envios_ajustes_screen.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/icons.h"
#include "services/paises_service.h"
#include "services/service_text.h"
#include "services/sucursales_service.h"
#include "widgets/ajustes/ajustes_tiles.h"
#include "widgets/ajustes/dialogo_sucursal.h"
#include "widgets/seccion_orden.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both dialogs query provinces for this country, and the edit dialog its municipalities too,
// whatever "pais" the branch itself holds.
const QString kEstadosUnidos = QStringLiteral("Estados Unidos");

// A null or missing "nombre" gives the fallback text, so a row title and the delete question still
// have something to show.
QString nombreSucursal(const QJsonObject &sucursal) {
    const QJsonValue v = sucursal.value(QLatin1String("nombre"));
    return v.isNull() || v.isUndefined() ? QStringLiteral("Sin nombre") : ServiceText::ofValue(v);
}

} // namespace

// ---- loads ----

// During the start a failed read counts as the page's failed load (cargaFallida): the section would show the
// company without its address, its branches or its master couriers. A reload later (after a branch's write, or the
// master switch turned on) keeps what is shown when it fails.

PageTask<> EnviosAjustesScreen::_cargarDireccionPrincipal() {
    if (!m_tenantId || m_tenantId->isEmpty())
        co_return;
    const EmpresaService::LecturaDireccion lectura = co_await EmpresaService::leerDireccionPrincipal(*m_tenantId);
    if (lectura.fallo()) {
        if (m_cargando)
            cargaFallida(QStringLiteral("Error al cargar configuración"), lectura.error);
    } else {
        m_direccion = lectura.direccion;
    }
    // Runs after a failure as well, when m_direccion still holds its earlier value.
    refrescar();
}

PageTask<> EnviosAjustesScreen::_cargarSucursales() {
    if (!m_tenantId || m_tenantId->isEmpty())
        co_return;
    // The second argument is read when the call is made, so the address load has to finish first
    // if its result is to count here.
    const SucursalesService::Resultado lectura =
        co_await SucursalesService::cargarSucursalesAjustes(*m_tenantId, m_direccion.has_value());
    if (lectura.error) {
        if (m_cargando)
            cargaFallida(QStringLiteral("Error al cargar configuración"), lectura.detalle);
        else
            mensaje(QStringLiteral("Error al cargar sucursales: ") + lectura.detalle, AjustesUi::kRojo, 3000,
                    QStringLiteral("error"));
    } else {
        m_sucursales = lectura.sucursales;
        mostrarSucursales();
    }
    // Emitted after a good or a failed read, so it tells that the load ended, not that it worked.
    // Without a tenant the task returns earlier and emits nothing.
    Q_EMIT sucursalesCargadas();
}

PageTask<> EnviosAjustesScreen::_cargarRepartidoresMasterActivos() {
    if (!m_tenantId || m_tenantId->isEmpty())
        co_return;
    const SucursalesService::ConteoMasters conteo =
        co_await SucursalesService::contarRepartidoresMasterActivos(*m_tenantId);
    if (conteo.fallo()) {
        if (m_cargando)
            cargaFallida(QStringLiteral("Error al cargar configuración"), conteo.error);
    } else {
        // A failed read leaves the earlier count in place, and outside the start it shows no
        // message, unlike the branch load.
        m_mastersActivos = conteo.activos;
    }
    refrescar();
    Q_EMIT mastersCargados();
}

PageTask<> EnviosAjustesScreen::_alCambiarSoloMaster(bool valor) {
    m_config.recogerEnSucursalSoloMaster = valor;
    // The change counts at once, so a page left during the count's reload still asks.
    editado();
    // Turning the switch on needs a current count of master couriers; turning it off skips the
    // read and leaves the last count as it is.
    if (valor)
        co_await _cargarRepartidoresMasterActivos();
}

// ---- the section ----

QWidget *EnviosAjustesScreen::_buildSeccionAjustesRecogida(QWidget *parent) {
    auto *card = new SeccionAjustes(QStringLiteral("cardAjustesRecogida"), QStringLiteral("store"),
                                    QStringLiteral("Ajustes de Recogida en Sucursal"), parent);
    card->agregar(_buildSwitchTile(
        QStringLiteral("desestimar_cargo_envio_recogida"),
        QStringLiteral("Desestimar cargo de envío para recogida en sucursal"),
        QStringLiteral("Si está activado, no se aplicará el cargo de envío a las órdenes marcadas como "
                       "\"Recoger en sucursal\""),
        card));
    card->agregar(_buildSwitchTile(QStringLiteral("recoger_en_sucursal_solo_master"),
                                   QStringLiteral("Solo repartidores Master pueden entregar recogida en sucursal"),
                                   QString(), card));

    auto *caja = new RoundedCard(QColor(0xE3, 0xF2, 0xFD), 10, card);
    caja->setObjectName(QStringLiteral("cajaDireccionPrincipal"));
    auto *cajaLayout = new QVBoxLayout(caja);
    cajaLayout->setContentsMargins(14, 12, 14, 12);
    cajaLayout->setSpacing(6);
    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(AjustesUi::simbolo(QStringLiteral("business"), AjustesUi::kAzul, 20, caja));
    cabecera->addWidget(AjustesUi::titulo(QStringLiteral("Dirección Principal (Sucursal Principal)"), 10, caja), 1);
    cajaLayout->addLayout(cabecera);
    // The label starts without text and stays reachable through a member, so the address can be
    // set once its read ends, after the section is built.
    m_lineaDireccion = new QLabel(caja);
    m_lineaDireccion->setObjectName(QStringLiteral("lineaDireccionPrincipal"));
    m_lineaDireccion->setWordWrap(true);
    cajaLayout->addWidget(m_lineaDireccion);
    cajaLayout->addWidget(AjustesUi::nota(
        QStringLiteral("Nota: La dirección principal se configura en \"Información de la Empresa\""), caja));
    m_cajaDireccion = caja;
    card->agregar(caja);

    auto *fila = new QHBoxLayout;
    fila->addWidget(AjustesUi::titulo(QStringLiteral("Sucursales Adicionales"), 11, card), 1);
    auto *agregar =
        new QPushButton(Icons::icon(QStringLiteral("add"), Qt::white, 18), QStringLiteral("Agregar Sucursal"), card);
    agregar->setObjectName(QStringLiteral("agregarSucursal"));
    agregar->setStyleSheet(AjustesUi::estiloBoton(AjustesUi::kAzul));
    // The click drops the returned task, so nothing waits for it: the dialog's task reports its
    // own outcome. With this as context, Qt drops the connection when the screen is destroyed.
    connect(agregar, &QPushButton::clicked, this, [this] { _mostrarDialogoAgregarSucursal(); });
    fila->addWidget(agregar);
    // The row is a layout, not a widget, so it goes into the card's inner layout directly.
    card->contenido()->addLayout(fila);

    auto *lista = new QWidget(card);
    lista->setObjectName(QStringLiteral("listaSucursales"));
    // Constructing the layout on lista also installs it there, which is why mostrarSucursales can
    // get the parent for new rows from parentWidget().
    m_listaSucursales = new QVBoxLayout(lista);
    m_listaSucursales->setContentsMargins(0, 0, 0, 0);
    m_listaSucursales->setSpacing(8);
    card->agregar(lista);
    // Draws whatever m_sucursales holds now; with nothing loaded yet this puts up the empty
    // notice.
    mostrarSucursales();
    return card;
}

// Rebuilds the whole list from m_sucursales. It needs m_listaSucursales to exist, so the section
// must be built before a branch load ends.
void EnviosAjustesScreen::mostrarSucursales() {
    while (QLayoutItem *item = m_listaSucursales->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // takeAt() removes the item from the layout but leaves the widget a child of the list.
            // deleteLater() waits for the event loop, so without hide() the old rows would stay
            // painted among the new ones until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item to the caller; deleting it does not delete the widget it
        // wrapped.
        delete item;
    }
    QWidget *lista = m_listaSucursales->parentWidget();
    int mostradas = 0;
    for (const QJsonObject &sucursal : m_sucursales) {
        // The main branch has its own box above. The match needs a JSON true: a missing, null,
        // false or numeric value still gets a row.
        if (sucursal.value(QLatin1String("es_principal")) == QJsonValue(true))
            continue;
        m_listaSucursales->addWidget(_buildSucursalItem(sucursal, lista));
        ++mostradas;
    }
    // Counts rows drawn, not entries in m_sucursales: with one entry that is the main branch, the
    // list is not empty but mostradas is 0 and the notice appears.
    if (mostradas == 0) {
        auto *vacia = new RoundedCard(QColor(0xF5, 0xF5, 0xF5), 8, lista);
        vacia->setObjectName(QStringLiteral("sinSucursales"));
        auto *l = new QVBoxLayout(vacia);
        l->setContentsMargins(12, 14, 12, 14);
        QLabel *texto = AjustesUi::nota(QStringLiteral("No hay sucursales adicionales configuradas"), vacia);
        texto->setAlignment(Qt::AlignCenter);
        l->addWidget(texto);
        m_listaSucursales->addWidget(vacia);
    }
    // Widgets created under a parent already on screen start hidden, so they are shown here at
    // once. widget() is not null because this layout receives widgets and no nested layouts.
    for (int i = 0; i < m_listaSucursales->count(); ++i)
        m_listaSucursales->itemAt(i)->widget()->show();
}

QWidget *EnviosAjustesScreen::_buildSucursalItem(const QJsonObject &sucursal, QWidget *parent) {
    auto *fila = new RoundedCard(Qt::white, 8, parent);
    // The id makes the row's object name distinct, for example "sucursal_7" for id 7, while the
    // names of its inner widgets repeat from row to row.
    fila->setObjectName(QStringLiteral("sucursal_") + ServiceText::ofColumn(sucursal, "id"));
    fila->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *layout = new QHBoxLayout(fila);
    layout->setContentsMargins(14, 10, 8, 10);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto *nombre = AjustesUi::titulo(nombreSucursal(sucursal), 10, fila);
    nombre->setObjectName(QStringLiteral("nombreSucursal"));
    textos->addWidget(nombre);
    // Reads as street, municipality, province, country, such as "Calle 1, Miami, Florida, Estados
    // Unidos".
    const QString direccion = ServiceText::ofColumn(sucursal, "direccion") + QStringLiteral(", ") +
                              ServiceText::ofColumn(sucursal, "municipio") + QStringLiteral(", ") +
                              ServiceText::ofColumn(sucursal, "provincia") + QStringLiteral(", ") +
                              ServiceText::ofColumn(sucursal, "pais");
    auto *linea = AjustesUi::nota(direccion, fila);
    linea->setObjectName(QStringLiteral("direccionSucursal"));
    textos->addWidget(linea);
    layout->addLayout(textos, 1);
    auto *editar = new QPushButton(Icons::icon(QStringLiteral("edit"), AjustesUi::kAzul, 20), QString(), fila);
    editar->setObjectName(QStringLiteral("editarSucursal"));
    editar->setToolTip(QStringLiteral("Editar"));
    editar->setFlat(true);
    auto *eliminar = new QPushButton(Icons::icon(QStringLiteral("delete"), AjustesUi::kRojo, 20), QString(), fila);
    eliminar->setObjectName(QStringLiteral("eliminarSucursal"));
    eliminar->setToolTip(QStringLiteral("Eliminar"));
    eliminar->setFlat(true);
    layout->addWidget(editar);
    layout->addWidget(eliminar);
    // The lambdas copy the object. The parameter refers to an element of m_sucursales, which a
    // reload replaces while this button may still exist.
    connect(editar, &QPushButton::clicked, this, [this, sucursal] { _mostrarDialogoEditarSucursal(sucursal); });
    connect(eliminar, &QPushButton::clicked, this, [this, sucursal] { _mostrarDialogoEliminarSucursal(sucursal); });
    return fila;
}

// ---- dialogs ----

PageTask<> EnviosAjustesScreen::_mostrarDialogoAgregarSucursal() {
    // The provinces are fetched before the dialog is created, so it opens with its list ready.
    const QStringList provincias = co_await PaisesService::obtenerProvinciasPorPais(kEstadosUnidos);
    auto *dialogo = new DialogoSucursal(DialogoSucursal::Modo::Agregar, provincias, this);
    // The callback does the write and returns an error text, or nullopt on success. An empty
    // QString as id selects the add branch in _escribirSucursal.
    const auto escrita = co_await Dialogs::ask(
        dialogo, [this](SucursalesService::DatosSucursal datos) { return _escribirSucursal(QString(), datos); },
        Dialogs::TapOutside::Closes);
    if (!escrita)
        co_return;
    // The list is reloaded before the notice, so the new branch can already be seen when the
    // message appears. The message speaks of the write, not of the reload.
    co_await _cargarSucursales();
    mensaje(QStringLiteral("Sucursal agregada exitosamente"), AjustesUi::kVerde, 4000);
}

// Takes the branch by value because the task suspends several times and a reload could replace the
// list meanwhile.
PageTask<> EnviosAjustesScreen::_mostrarDialogoEditarSucursal(QJsonObject sucursal) {
    // The values are positional and all are text, so a swap would compile unnoticed: province
    // comes before municipality here, the reverse of the address line in the row.
    const SucursalesService::DatosSucursal actuales{
        ServiceText::ofColumn(sucursal, "nombre"), ServiceText::ofColumn(sucursal, "direccion"),
        ServiceText::ofColumn(sucursal, "provincia"), ServiceText::ofColumn(sucursal, "municipio")};
    const QStringList provincias = co_await PaisesService::obtenerProvinciasPorPais(kEstadosUnidos);
    QStringList municipios;
    // Municipalities depend on the province, so without one there is nothing to query and the list
    // stays empty.
    if (!actuales.provincia.isEmpty())
        municipios = co_await PaisesService::obtenerMunicipiosPorProvincia(kEstadosUnidos, actuales.provincia);
    auto *dialogo = new DialogoSucursal(DialogoSucursal::Modo::Editar, provincias, this);
    dialogo->cargar(actuales, municipios);
    // Must not be empty: _escribirSucursal would take an empty id as a new branch and add it
    // instead of updating.
    const QString id = ServiceText::ofColumn(sucursal, "id");
    const auto escrita = co_await Dialogs::ask(
        dialogo, [this, id](SucursalesService::DatosSucursal datos) { return _escribirSucursal(id, datos); },
        Dialogs::TapOutside::Closes);
    if (!escrita)
        co_return;
    co_await _cargarSucursales();
    mensaje(QStringLiteral("Sucursal actualizada exitosamente"), AjustesUi::kVerde, 4000);
}

// Returns nullopt when the write succeeded, otherwise the text of the failure. Parameters are
// taken by value so that they live in the coroutine across its awaits.
PageTask<std::optional<QString>> EnviosAjustesScreen::_escribirSucursal(QString id,
                                                                        SucursalesService::DatosSucursal datos) {
    if (!m_tenantId)
        co_return QStringLiteral("No se pudo identificar la empresa");
    if (id.isEmpty()) {
        const std::optional<QString> error = co_await SucursalesService::agregar(*m_tenantId, datos);
        if (error)
            co_return QStringLiteral("Error al agregar sucursal: ") + *error;
    } else {
        const std::optional<QString> error = co_await SucursalesService::actualizar(*m_tenantId, id, datos);
        if (error)
            co_return QStringLiteral("Error al actualizar sucursal: ") + *error;
    }
    co_return std::nullopt;
}

PageTask<> EnviosAjustesScreen::_mostrarDialogoEliminarSucursal(QJsonObject sucursal) {
    const bool eliminar = co_await Dialogs::confirm(
        this, QStringLiteral("Eliminar Sucursal"),
        QStringLiteral("¿Estás seguro de que deseas eliminar la sucursal \"%1\"?").arg(nombreSucursal(sucursal)),
        QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), true);
    // The tenant is tested after the wait for the answer, right before it is dereferenced.
    if (!eliminar || !m_tenantId)
        co_return;
    const std::optional<QString> error =
        co_await SucursalesService::eliminar(*m_tenantId, ServiceText::ofColumn(sucursal, "id"));
    // A failed delete ends here without a reload, so the row stays on screen and can be tried
    // again.
    if (error) {
        mensaje(QStringLiteral("Error al eliminar sucursal: ") + *error, AjustesUi::kRojo, 4000);
        co_return;
    }
    co_await _cargarSucursales();
    mensaje(QStringLiteral("Sucursal eliminada exitosamente"), AjustesUi::kVerde, 4000);
}
