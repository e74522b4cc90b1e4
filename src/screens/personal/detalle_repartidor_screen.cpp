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
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/cuentas_service.h"
#include "services/current_user.h"
#include "services/paises_service.h"
#include "services/personal/conteo_ordenes_service.h"
#include "services/personal/foto_perfil_service.h"
#include "services/service_text.h"
#include "widgets/personal/hoja_detalle.h"
#include "widgets/personal/personal_ui.h"
#include "widgets/personal/provincias_dialog.h"
#include "widgets/profile_avatar.h"
#include "widgets/shared_layout.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcDetalleRepartidor, "quenzar.detalle_repartidor")

namespace {

const QColor kVerde(0x43, 0xA0, 0x47);
const QColor kNaranja(0xFB, 0x8C, 0x00);

QLabel *encabezado(const QString &texto, QWidget *parent) {
    auto *label = PersonalUi::titulo(texto, 13, parent);
    label->setContentsMargins(0, 12, 0, 0);
    return label;
}

} // namespace

DetalleRepartidorScreen::DetalleRepartidorScreen(QJsonObject repartidor, QWidget *parent)
    : QWidget(parent)
    , m_row(std::move(repartidor)) {
    setObjectName(QStringLiteral("DetalleRepartidorScreen"));
    auto *fuera = new QVBoxLayout(this);
    fuera->setContentsMargins(0, 0, 0, 0);
    auto *contenido = new QWidget;
    fuera->addWidget(new SharedLayout(contenido, QStringLiteral("repartidores"), this));

    auto *layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *barra = PersonalUi::barraDetalle(QStringLiteral("Detalles del Repartidor"), contenido, &m_accion);
    connect(m_accion, &QToolButton::clicked, this, [this] {
        if (!m_editando)
            setEditando(true);
        else
            _updateRepartidor();
    });
    layout->addWidget(barra);

    m_hoja = new HojaDetalle(contenido);
    layout->addWidget(m_hoja, 1);
    m_foto = m_hoja->foto();
    connect(m_foto, &QPushButton::clicked, this, [this] { _seleccionarFoto(); });
    m_nombre = m_hoja->nombre();
    m_email = m_hoja->email();
    m_telefono = m_hoja->telefono();
    m_direccion = m_hoja->direccion();
    QVBoxLayout *col = m_hoja->columna();
    QWidget *columna = col->parentWidget();

    col->addWidget(encabezado(QStringLiteral("Restablecer Contraseña"), columna));
    auto *nota =
        new QLabel(QStringLiteral("Si el repartidor olvidó su contraseña, puedes establecer una nueva aquí."), columna);
    nota->setWordWrap(true);
    nota->setStyleSheet(QStringLiteral("color: #616161;"));
    col->addWidget(nota);
    const PersonalUi::FilaPassword fila = PersonalUi::filaPassword(columna);
    m_password = fila.campo;
    m_ojo = fila.ojo;
    m_restablecer = fila.boton;
    connect(m_password, &QLineEdit::textChanged, this,
            [this] { m_restablecer->setEnabled(m_editando && !m_password->text().isEmpty()); });
    connect(m_restablecer, &QPushButton::clicked, this, [this] { _restablecerPassword(); });
    col->addWidget(fila.fila);

    col->addWidget(encabezado(QStringLiteral("Tipo de rol"), columna));
    m_selectorTipo = new QComboBox(columna);
    m_selectorTipo->setObjectName(QStringLiteral("tipo"));
    m_selectorTipo->addItem(Icons::icon(QStringLiteral("truck"), kVerde), QStringLiteral("Repartidor"),
                            TipoRepartidor::Repartidor);
    m_selectorTipo->addItem(Icons::icon(QStringLiteral("inventory"), kNaranja), QStringLiteral("Recolector"),
                            TipoRepartidor::Recolector);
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

    _loadRepartidorData();
    setEditando(false);
    QMetaObject::invokeMethod(
        this, [this] { _loadCurrentTenantId(); }, Qt::QueuedConnection);
}

void DetalleRepartidorScreen::_loadRepartidorData() {
    const Usuario u = Usuario::fromJson(m_row);
    m_nombre->setText(u.nombre.value_or(QString()));
    m_email->setText(u.email.value_or(QString()));
    m_telefono->setText(u.telefono.value_or(QString()));
    m_direccion->setPlainText(u.direccion.value_or(QString()));
    m_vehiculo = u.tipoVehiculo.value_or(QStringLiteral("moto"));
    m_tipo = u.tipoRepartidor.value_or(TipoRepartidor::Repartidor);
    m_fotoUrl = u.fotoPerfil;
    m_provincias = u.provincias;
    m_password->clear();
    // A stored value outside today's lists (older data) is offered as it is: the administrator keeps it (a save
    // writes it back unchanged, which the backend accepts) or picks another.
    for (const auto &[selector, valor] :
         {std::pair{m_selectorVehiculo, m_vehiculo}, std::pair{m_selectorTipo, m_tipo}}) {
        if (!valor.isEmpty() && selector->findData(valor) < 0)
            selector->addItem(valor + QStringLiteral(" (valor guardado)"), valor);
        selector->setCurrentIndex(selector->findData(valor));
    }
    ponerAvatar();
    mostrarTipo();
    mostrarProvincias();
}

void DetalleRepartidorScreen::ponerAvatar() {
    m_hoja->ponerAvatar(
        new ProfileAvatar(m_fotoUrl ? m_fotoUrl : textoOpcional(m_row.value(QLatin1String("foto_perfil"))),
                          textoOpcional(m_row.value(QLatin1String("nombre"))).value_or(QStringLiteral("Repartidor")),
                          40, ProfileAvatar::kVerde, Qt::white, 24));
}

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
    m_iconoTerminadas->setPixmap(
        Icons::crisp(recolector ? QStringLiteral("truck") : QStringLiteral("check_circle"), kVerde, 32, dpr));
    m_iconoPendientes->setPixmap(Icons::crisp(QStringLiteral("schedule"), kNaranja, 32, dpr));
}

void DetalleRepartidorScreen::mostrarProvincias() {
    QLayout *flow = m_chips->layout();
    while (QLayoutItem *item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &nombre : std::as_const(m_provincias)) {
        QWidget *chip = PersonalUi::chipProvincia(nombre, m_chips);
        flow->addWidget(chip);
        chip->show();
    }
    m_sinProvincias->setVisible(m_provincias.isEmpty());
    m_chips->setVisible(!m_provincias.isEmpty());
}

void DetalleRepartidorScreen::setBusy(bool busy) {
    m_busy = busy;
    m_hoja->setOcupado(busy);
}

void DetalleRepartidorScreen::setEditando(bool editando) {
    m_editando = editando;
    PersonalUi::ponerAccion(m_accion, editando);
    for (QLineEdit *campo : {m_nombre, m_telefono, m_password})
        campo->setReadOnly(!editando);
    m_direccion->setReadOnly(!editando);
    m_ojo->setVisible(editando);
    m_foto->setVisible(editando);
    m_editarProvincias->setVisible(editando);
    m_selectorTipo->setEnabled(editando);
    m_selectorVehiculo->setEnabled(editando);
    m_restablecer->setEnabled(editando && !m_password->text().isEmpty());
}

void DetalleRepartidorScreen::_showErrorDialog(const QString &texto) {
    Dialogs::information(this, QStringLiteral("Error"), texto, QStringLiteral("OK"));
}

void DetalleRepartidorScreen::_showSuccessDialog(const QString &texto) {
    Dialogs::information(this, QStringLiteral("Éxito"), texto, QStringLiteral("OK"));
}

PageTask<> DetalleRepartidorScreen::_loadCurrentTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId(FilasUsuario::ComoMuchoUna);
    m_tenantId = usuario.tenantId();
    _cargarEstadisticas();
}

PageTask<> DetalleRepartidorScreen::_updateRepartidor() {
    if (m_busy)
        co_return;
    if (m_nombre->text().isEmpty() || m_email->text().isEmpty()) {
        _showErrorDialog(QStringLiteral("Por favor completa los campos obligatorios"));
        co_return;
    }
    setBusy(true);
    const QString id = ServiceText::ofValue(m_row.value(QLatin1String("id")));
    const QJsonObject valores{{"nombre", m_nombre->text().trimmed()},
                              {"telefono", ServiceText::trimmedOrNull(m_telefono->text())},
                              {"direccion", ServiceText::trimmedOrNull(m_direccion->toPlainText())},
                              {"provincias_asignadas", m_provincias.isEmpty()
                                                           ? QJsonValue(QJsonValue::Null)
                                                           : QJsonValue(m_provincias.join(QLatin1Char(',')))},
                              {"tipo_vehiculo", m_vehiculo},
                              {"tipo_repartidor", m_tipo}};
    try {
        if (!m_tenantId)
            co_await _loadCurrentTenantId();
        if (!m_tenantId)
            throw std::runtime_error(
                qPrintable(QStringLiteral("No se encontró el usuario con email: ") + m_email->text()));
        // By key, company and role: the e-mail names nothing for sure, and a row that moved changes nothing.
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("usuarios"))
                                     .update(valores)
                                     .eq(QStringLiteral("id"), id)
                                     .eq(QStringLiteral("tenant_id"), *m_tenantId)
                                     .eq(QStringLiteral("rol"), Rol::Repartidor)
                                     .select(QStringLiteral("id"));
        if (filas.isEmpty())
            throw std::runtime_error(
                qPrintable(QStringLiteral("No se encontró el usuario con email: ") + m_email->text()));
    } catch (const std::exception &e) {
        setBusy(false);
        _showErrorDialog(QStringLiteral("Error al actualizar repartidor: ") + ServiceText::ofError(e));
        Q_EMIT operacionTerminada();
        co_return;
    }
    for (auto it = valores.begin(); it != valores.end(); ++it)
        m_row.insert(it.key(), it.value());
    setEditando(false);
    setBusy(false);
    ponerAvatar();
    SnackBar::show(this, QStringLiteral("Repartidor actualizado exitosamente"), SnackKind::Success, 2s);
    Q_EMIT operacionTerminada();
}

PageTask<> DetalleRepartidorScreen::_restablecerPassword() {
    if (m_busy)
        co_return;
    // Blanks around it do not count: the backend sets it trimmed, as at creation.
    const QString password = m_password->text().trimmed();
    if (const QString problema = CuentasService::problemaContrasena(password); !problema.isEmpty()) {
        _showErrorDialog(problema);
        co_return;
    }
    setBusy(true);
    const ResultadoCuenta r = co_await CuentasService::cambiarContrasena(
        ServiceText::ofValue(m_row.value(QLatin1String("id"))), password, Rol::Repartidor);
    setBusy(false);
    if (r.ok) {
        m_password->clear();
        SnackBar::show(this, QStringLiteral("Contraseña restablecida exitosamente"), SnackKind::Success, 3s);
    } else {
        _showErrorDialog(QStringLiteral("Error al restablecer contraseña: ") +
                         CuentasService::motivoRestablecer(r, m_email->text()));
    }
    Q_EMIT operacionTerminada();
}

PageTask<> DetalleRepartidorScreen::_seleccionarFoto() {
    if (m_busy)
        co_return;
    std::optional<QByteArray> jpeg;
    try {
        jpeg = co_await imagePicker().pickJpeg(this, ImageSource::Gallery, ImagePickOptions{512, 512, 80});
    } catch (const std::exception &e) {
        _showErrorDialog(QStringLiteral("Error al seleccionar foto: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!jpeg)
        co_return;
    setBusy(true);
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
        m_fotoUrl = r.url;
        m_row.insert(QStringLiteral("foto_perfil"), r.url);
        ponerAvatar();
        _showSuccessDialog(QStringLiteral("Foto actualizada correctamente"));
    } else {
        _showErrorDialog(QStringLiteral("Error al actualizar foto: ") + r.error);
    }
    Q_EMIT operacionTerminada();
}

PageTask<> DetalleRepartidorScreen::_showProvinciasDialog() {
    if (m_provinciasPais.isEmpty() && !m_pais) {
        if (!m_tenantId)
            co_await _loadCurrentTenantId();
        const QString pais = co_await PaisesService::cargarPaisOperacion(m_tenantId);
        m_pais = pais;
        m_provinciasPais = co_await PaisesService::cargarProvinciasPorPais(pais);
    }
    const QStringList ofrecidas = m_provinciasPais.isEmpty() ? MunicipiosCuba::getProvincias() : m_provinciasPais;
    auto *dialog = new ProvinciasDialog(ofrecidas, m_provincias, ProvinciasDialog::Boton::Simple, this);
    QStringList seleccion;
    connect(dialog, &QDialog::accepted, this, [dialog, &seleccion] { seleccion = dialog->seleccion(); });
    if (co_await Dialogs::open(dialog) == QDialog::Accepted) {
        m_provincias = seleccion;
        mostrarProvincias();
    }
}

PageTask<> DetalleRepartidorScreen::_cargarEstadisticas() {
    const quint64 carga = ++m_cargaConteo;
    m_cargandoConteo = true;
    m_valorTerminadas->setText(QStringLiteral("..."));
    m_valorPendientes->setText(QStringLiteral("..."));
    const ConteoOrdenes conteo = co_await ConteoOrdenesService::contar(
        m_tenantId.value_or(QString()), ServiceText::ofValue(m_row.value(QLatin1String("nombre"))),
        m_tipo == TipoRepartidor::Recolector);
    // The newest load sets the cards; one started earlier and ending later changes nothing.
    if (carga != m_cargaConteo)
        co_return;
    m_cargandoConteo = false;
    m_valorTerminadas->setText(QString::number(conteo.terminadas));
    m_valorPendientes->setText(QString::number(conteo.pendientes));
    const auto estilo = [](const QColor &c) {
        return QStringLiteral("color: %1; font-size: 24px; font-weight: bold; background: transparent;").arg(c.name());
    };
    m_valorTerminadas->setStyleSheet(estilo(kVerde));
    m_valorPendientes->setStyleSheet(estilo(kNaranja));
    Q_EMIT estadisticasCargadas();
}
