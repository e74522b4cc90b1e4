/*
 * Builds the detail page of one delivery worker over the shared base page and keeps its edits in
 * memory until a save. The constructor makes the widgets, fills them from m_row and leaves them
 * read-only. Choices then go into m_tipo, m_vehiculo and m_provincias, which guardar() sends
 * together, while a new photo is stored at once on its own path. The order counts start from
 * empresaCargada() and again when the kind changes, because the kind decides what is counted.
 */
#include "screens/personal/detalle_repartidor_screen.h"

#include "data/municipios_cuba.h"
#include "models/usuario.h"
#include "platform/image_picker.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/cards.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/icons.h"
#include "platform/ui/palette.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/paises_service.h"
#include "services/personal/conteo_ordenes_service.h"
#include "services/personal/foto_perfil_service.h"
#include "services/service_text.h"
#include "widgets/personal/hoja_detalle.h"
#include "widgets/personal/personal_ui.h"
#include "widgets/personal/provincias_dialog.h"
#include "widgets/profile_avatar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcDetalleRepartidor, "quenzar.detalle_repartidor")

DetalleRepartidorScreen::DetalleRepartidorScreen(QJsonObject repartidor, QWidget *parent)
    : DetallePersonal(std::move(repartidor), Rol::Repartidor, QStringLiteral("Detalles del Repartidor"),
                      QStringLiteral("repartidores"), QStringLiteral("el repartidor"), parent) {
    setObjectName(QStringLiteral("DetalleRepartidorScreen"));
    connect(m_foto, &QPushButton::clicked, this, [this] { _seleccionarFoto(); });
    QVBoxLayout *col = columna();
    // The widget that carries the column layout is the parent of the sections below. From here on
    // the local name hides the inherited columna() method.
    QWidget *columna = col->parentWidget();

    col->addWidget(encabezado(QStringLiteral("Tipo de rol"), columna));
    m_selectorTipo = new QComboBox(columna);
    m_selectorTipo->setObjectName(QStringLiteral("tipo"));
    // The item data holds the stored value and the text is only its label. Reading and selecting
    // both go through the data, so a label can change without touching saved rows.
    m_selectorTipo->addItem(Icons::icon(QStringLiteral("truck"), Palette::kVerde600), QStringLiteral("Repartidor"),
                            TipoRepartidor::Repartidor);
    m_selectorTipo->addItem(Icons::icon(QStringLiteral("inventory"), Palette::kNaranja600),
                            QStringLiteral("Recolector"), TipoRepartidor::Recolector);
    // Qt emits activated only for a choice by the user, so the setCurrentIndex() in
    // _loadRepartidorData() starts no count. A new kind changes the captions and also which orders
    // are counted, hence both calls.
    connect(m_selectorTipo, &QComboBox::activated, this, [this](int index) {
        if (!m_editando || index < 0)
            return;
        m_tipo = m_selectorTipo->itemData(index).toString();
        mostrarTipo();
        _cargarEstadisticas();
    });
    col->addWidget(m_selectorTipo);
    m_selectorVehiculo = new QComboBox(columna);
    m_selectorVehiculo->setObjectName(QStringLiteral("vehiculo"));
    for (const Vehiculo &v : Vehiculos::todos())
        m_selectorVehiculo->addItem(v.simbolo + QLatin1Char(' ') + v.etiqueta, v.valor);
    connect(m_selectorVehiculo, &QComboBox::activated, this, [this](int index) {
        if (m_editando && index >= 0)
            m_vehiculo = m_selectorVehiculo->itemData(index).toString();
    });
    // Heading and selector share one wrapper so that mostrarTipo() can hide them together.
    m_filaVehiculo = new QWidget(columna);
    auto *filaVehiculo = new QVBoxLayout(m_filaVehiculo);
    filaVehiculo->setContentsMargins(0, 0, 0, 0);
    filaVehiculo->addWidget(
        encabezado(QStringLiteral("Método de transporte asignado a este repartidor"), m_filaVehiculo));
    filaVehiculo->addWidget(m_selectorVehiculo);
    col->addWidget(m_filaVehiculo);
    m_notaRecolector = PersonalUi::notaRecolector(columna);
    col->addWidget(m_notaRecolector);

    col->addWidget(encabezado(QStringLiteral("Provincias de Entrega"), columna));
    auto *cajaProvincias = new RoundedCard(QColor(0xFA, 0xFA, 0xFA), 8, columna);
    cajaProvincias->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *caja = new QVBoxLayout(cajaProvincias);
    caja->setContentsMargins(14, 10, 14, 12);
    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Provincias asignadas:"), cajaProvincias));
    cabecera->addStretch();
    m_editarProvincias = new QPushButton(Icons::icon(QStringLiteral("edit"), QColor(0x19, 0x76, 0xD2), 16),
                                         QStringLiteral("Editar"), cajaProvincias);
    m_editarProvincias->setObjectName(QStringLiteral("editarProvincias"));
    m_editarProvincias->setFlat(true);
    m_editarProvincias->setStyleSheet(QStringLiteral("color: #1976D2;"));
    connect(m_editarProvincias, &QPushButton::clicked, this, [this] { _showProvinciasDialog(); });
    cabecera->addWidget(m_editarProvincias);
    caja->addLayout(cabecera);
    m_sinProvincias = new QLabel(QStringLiteral("No hay provincias asignadas"), cajaProvincias);
    m_sinProvincias->setObjectName(QStringLiteral("sinProvincias"));
    m_sinProvincias->setStyleSheet(QStringLiteral("color: #9E9E9E; font-style: italic;"));
    caja->addWidget(m_sinProvincias);
    m_chips = new QWidget(cajaProvincias);
    new FlowLayout(m_chips, 6);
    caja->addWidget(m_chips);
    col->addWidget(cajaProvincias);

    col->addWidget(encabezado(QStringLiteral("Estadísticas"), columna));
    auto *tarjetas = new QHBoxLayout;
    tarjetas->setSpacing(12);
    // The label parameters are references to pointers, so each call fills three of the class's
    // members. Stretch 1 on both cards gives them equal shares of the row, and "..." stands in
    // until the first count arrives.
    const auto tarjeta = [&](QLabel *&icono, QLabel *&valor, QLabel *&etiqueta, const QString &nombre) {
        auto *card = new RoundedCard(Qt::white, 12, columna);
        card->setObjectName(nombre);
        card->setBorder(QColor(0xEE, 0xEE, 0xEE));
        auto *l = new QVBoxLayout(card);
        l->setContentsMargins(12, 14, 12, 14);
        icono = new QLabel(card);
        icono->setAlignment(Qt::AlignCenter);
        valor = new QLabel(QStringLiteral("..."), card);
        valor->setAlignment(Qt::AlignCenter);
        etiqueta = new QLabel(card);
        etiqueta->setAlignment(Qt::AlignCenter);
        etiqueta->setWordWrap(true);
        etiqueta->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px; background: transparent;"));
        l->addWidget(icono);
        l->addWidget(valor);
        l->addWidget(etiqueta);
        tarjetas->addWidget(card, 1);
    };
    tarjeta(m_iconoTerminadas, m_valorTerminadas, m_etiquetaTerminadas, QStringLiteral("tarjetaTerminadas"));
    tarjeta(m_iconoPendientes, m_valorPendientes, m_etiquetaPendientes, QStringLiteral("tarjetaPendientes"));
    m_valorTerminadas->setObjectName(QStringLiteral("valorTerminadas"));
    m_valorPendientes->setObjectName(QStringLiteral("valorPendientes"));
    col->addLayout(tarjetas);
    col->addStretch();

    // Both calls need every widget above to exist. Called from this constructor body,
    // setEditando() resolves to this class's override; during the base constructor it could not.
    _loadRepartidorData();
    setEditando(false);
}

// Copies the row into the fields and members, then draws from the members. A row without a vehicle
// starts as "moto" and one without a kind as Repartidor; guardar() writes these defaults back even
// if nobody touched the selectors.
void DetalleRepartidorScreen::_loadRepartidorData() {
    cargarCampos();
    const Usuario u = Usuario::fromJson(m_row);
    m_vehiculo = u.tipoVehiculo.value_or(QStringLiteral("moto"));
    m_tipo = u.tipoRepartidor.value_or(TipoRepartidor::Repartidor);
    m_fotoUrl = u.fotoPerfil;
    m_provincias = u.provincias;
    // A stored value outside today's lists (older data) is offered as it is: the administrator keeps it (a save
    // writes it back unchanged, which the backend accepts) or picks another.
    for (const auto &[selector, valor] :
         {std::pair{m_selectorVehiculo, m_vehiculo}, std::pair{m_selectorTipo, m_tipo}}) {
        // A stored "X" that is not listed gets the item "X (valor guardado)" with data "X", so
        // findData() below finds it. An empty value adds no item; where no item matches,
        // findData() gives -1 and the selector shows no choice.
        if (!valor.isEmpty() && selector->findData(valor) < 0)
            selector->addItem(valor + QStringLiteral(" (valor guardado)"), valor);
        selector->setCurrentIndex(selector->findData(valor));
    }
    ponerAvatar();
    mostrarTipo();
    mostrarProvincias();
}

// The name comes from m_row and not from the edit field, so text typed but not saved leaves the
// avatar as it is. m_fotoUrl wins over the row's own photo when it is set.
void DetalleRepartidorScreen::ponerAvatar() {
    m_hoja->ponerAvatar(
        new ProfileAvatar(m_fotoUrl ? m_fotoUrl : textoOpcional(m_row.value(QLatin1String("foto_perfil"))),
                          textoOpcional(m_row.value(QLatin1String("nombre"))).value_or(QStringLiteral("Repartidor")),
                          40, ProfileAvatar::kVerde, Qt::white, 24));
}

// The two flags are not opposites. With an older stored kind both are false: the vehicle row hides
// and the collector note shows, but the captions stay those of deliveries, matching the false that
// _cargarEstadisticas() passes to the count.
void DetalleRepartidorScreen::mostrarTipo() {
    const bool repartidor = m_tipo == TipoRepartidor::Repartidor;
    m_filaVehiculo->setVisible(repartidor);
    m_notaRecolector->setVisible(!repartidor);
    const bool recolector = m_tipo == TipoRepartidor::Recolector;
    m_etiquetaTerminadas->setText(recolector ? QStringLiteral("Órdenes Recogidas")
                                             : QStringLiteral("Órdenes Entregadas"));
    m_etiquetaPendientes->setText(recolector ? QStringLiteral("Órdenes por Recoger")
                                             : QStringLiteral("Órdenes Pendientes"));
    const qreal dpr = devicePixelRatioF();
    m_iconoTerminadas->setPixmap(Icons::crisp(recolector ? QStringLiteral("truck") : QStringLiteral("check_circle"),
                                              Palette::kVerde600, 32, dpr));
    m_iconoPendientes->setPixmap(Icons::crisp(QStringLiteral("schedule"), Palette::kNaranja600, 32, dpr));
}

void DetalleRepartidorScreen::mostrarProvincias() {
    QLayout *flow = m_chips->layout();
    // takeAt() hands over the layout item, and deleting that item does not delete its widget, so
    // both are deleted here.
    while (QLayoutItem *item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &nombre : std::as_const(m_provincias)) {
        QWidget *chip = PersonalUi::chipProvincia(nombre, m_chips);
        flow->addWidget(chip);
        // Qt leaves a child added to an already visible parent hidden until it is shown
        // explicitly.
        chip->show();
    }
    m_sinProvincias->setVisible(m_provincias.isEmpty());
    m_chips->setVisible(!m_provincias.isEmpty());
}

// The base handles the shared fields; this override adds the three controls that only this page
// has, so they must exist before the first call.
void DetalleRepartidorScreen::setEditando(bool editando) {
    DetallePersonal::setEditando(editando);
    m_editarProvincias->setVisible(editando);
    m_selectorTipo->setEnabled(editando);
    m_selectorVehiculo->setEnabled(editando);
}

void DetalleRepartidorScreen::_showSuccessDialog(const QString &texto) {
    Dialogs::information(this, QStringLiteral("Éxito"), texto, QStringLiteral("OK"));
}

void DetalleRepartidorScreen::guardar() {
    const QString sinUsuario = QStringLiteral("No se encontró el usuario con email: ") + m_email->text();
    // The provinces go into one column as comma-separated text: "La Habana" and "Matanzas" become
    // "La Habana,Matanzas". An empty list is written as JSON null, not as an empty string.
    _guardarCambios({{"provincias_asignadas", m_provincias.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                     : QJsonValue(m_provincias.join(QLatin1Char(',')))},
                     {"tipo_vehiculo", m_vehiculo},
                     {"tipo_repartidor", m_tipo}},
                    sinUsuario, sinUsuario, QStringLiteral("Error al actualizar repartidor: "),
                    QStringLiteral("Repartidor actualizado exitosamente"));
}

// Picks a photo and stores it without waiting for guardar(). A failed or empty pick ends before
// the page turns busy and emits nothing; the exits after setBusy(true) release the page first,
// then show a dialog and emit operacionTerminada.
PageTask<> DetalleRepartidorScreen::_seleccionarFoto() {
    if (m_busy)
        co_return;
    std::optional<QByteArray> jpeg;
    try {
        jpeg = co_await imagePicker().pickJpeg(this, ImageSource::Gallery, ImagePickOptions{512, 512, 80});
    } catch (const std::exception &e) {
        _showErrorDialog(QStringLiteral("Error al seleccionar foto: ") + ServiceText::forUser(e));
        co_return;
    }
    if (!jpeg)
        co_return;
    setBusy(true);
    // The company id may not have arrived yet, so it is loaded on demand. The second check catches
    // a load that left it empty, since the write below dereferences it.
    if (!m_tenantId)
        co_await _loadCurrentTenantId();
    if (!m_tenantId) {
        setBusy(false);
        _showErrorDialog(QStringLiteral("Error al actualizar foto: No se encontró el usuario con email: ") +
                         m_email->text());
        Q_EMIT operacionTerminada();
        co_return;
    }
    const ResultadoFoto r =
        co_await FotoPerfilService::reemplazar(*m_tenantId, ServiceText::ofValue(m_row.value(QLatin1String("id"))),
                                               Rol::Repartidor, QStringLiteral("repartidor_"), *jpeg);
    setBusy(false);
    if (r.ok) {
        // The member and the row change together, so the avatar and whoever reads repartidor() see
        // the same URL. On failure neither changes and the old photo stays.
        m_fotoUrl = r.url;
        m_row.insert(QStringLiteral("foto_perfil"), r.url);
        ponerAvatar();
        _showSuccessDialog(QStringLiteral("Foto actualizada correctamente"));
    } else {
        _showErrorDialog(QStringLiteral("Error al actualizar foto: ") + r.error);
    }
    Q_EMIT operacionTerminada();
}

// Only the first opening asks for the country and its provinces. m_pais is set even if the
// province list comes back empty, so later openings skip the requests and go straight to the Cuban
// list as fallback.
PageTask<> DetalleRepartidorScreen::_showProvinciasDialog() {
    if (m_provinciasPais.isEmpty() && !m_pais) {
        if (!m_tenantId)
            co_await _loadCurrentTenantId();
        const QString pais = co_await PaisesService::cargarPaisOperacion(m_tenantId);
        m_pais = pais;
        m_provinciasPais = co_await PaisesService::cargarProvinciasPorPais(pais);
    }
    const QStringList ofrecidas = m_provinciasPais.isEmpty() ? MunicipiosCuba::getProvincias() : m_provinciasPais;
    const std::optional<QStringList> seleccion =
        co_await Dialogs::ask(new ProvinciasDialog(ofrecidas, m_provincias, ProvinciasDialog::Boton::Simple, this));
    // Without a selection the current provinces stay. A new selection changes only the member and
    // the chips; the database gets it with guardar().
    if (seleccion) {
        m_provincias = *seleccion;
        mostrarProvincias();
    }
}

// Each run takes the next number. If load 1 is still waiting when a change of kind starts load 2,
// m_cargaConteo is 2, so load 1 returns on 1 != 2 whenever it ends. Only load 2 clears
// m_cargandoConteo, fills the cards and emits the signal.
PageTask<> DetalleRepartidorScreen::_cargarEstadisticas() {
    const quint64 carga = ++m_cargaConteo;
    m_cargandoConteo = true;
    m_valorTerminadas->setText(QStringLiteral("..."));
    m_valorPendientes->setText(QStringLiteral("..."));
    // Orders are counted by the name in the stored row, so a name being typed has no effect here.
    const ConteoOrdenes conteo = co_await ConteoOrdenesService::contar(
        m_tenantId.value_or(QString()), ServiceText::ofValue(m_row.value(QLatin1String("nombre"))),
        m_tipo == TipoRepartidor::Recolector);
    // The newest load sets the cards; one started earlier and ending later changes nothing.
    if (carga != m_cargaConteo)
        co_return;
    m_cargandoConteo = false;
    m_valorTerminadas->setText(QString::number(conteo.terminadas));
    m_valorPendientes->setText(QString::number(conteo.pendientes));
    // The style arrives with the numbers: the very first "..." is plain, while those of later
    // loads keep the bold colour.
    const auto estilo = [](const QColor &c) {
        return QStringLiteral("color: %1; font-size: 24px; font-weight: bold; background: transparent;").arg(c.name());
    };
    m_valorTerminadas->setStyleSheet(estilo(Palette::kVerde600));
    m_valorPendientes->setStyleSheet(estilo(Palette::kNaranja600));
    Q_EMIT estadisticasCargadas();
}
