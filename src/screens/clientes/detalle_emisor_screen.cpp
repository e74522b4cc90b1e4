/*
 * Shows one stored sender for editing, checks and saves it, and counts its delivered and pending
 * orders. The constructor builds the fields and queues _loadCurrentTenantId, which settles company
 * and country, applies the phone rule, fills the fields from m_fila and then starts the count. The
 * country decides the dialling code, digit limit, help text and validation of the phone, so it has
 * to be set before the fields are filled. guardar passes through validarFormulario first, which
 * writes its errors on the fields themselves, and only then builds the values for escribir.
 */
#include "screens/clientes/detalle_emisor_screen.h"

#include "data/paises_provincias_municipios.h"
#include "data/reglas_telefono.h"
#include "platform/log.h"
#include "platform/ui/cards.h"
#include "platform/ui/icons.h"
#include "services/clientes/clientes_service.h"
#include "services/current_user.h"
#include "services/paises_service.h"
#include "services/service_text.h"
#include "widgets/clientes/campo_telefono.h"
#include "widgets/clientes/clientes_ui.h"
#include "widgets/seccion_orden.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcDetalleEmisor, "quenzar.clientes.detalle_emisor")

DetalleEmisorScreen::DetalleEmisorScreen(QJsonObject emisor, QWidget *parent)
    : DetalleCliente(TablaCliente::emisores(), QStringLiteral("Emisor"), std::move(emisor), parent) {
    using FormularioOrden::campo;
    using FormularioOrden::conEtiqueta;
    // The widget that carries the column's layout; it serves as parent for the fields created
    // below.
    QWidget *col = columna()->parentWidget();
    agregarSeccion(QStringLiteral("Información Personal"));

    m_nombre = campo(col, QStringLiteral("nombre"), {}, QStringLiteral("person"));
    columna()->addWidget(conEtiqueta(QStringLiteral("Nombre completo"), m_nombre, col));
    m_email = campo(col, QStringLiteral("email"), {}, QStringLiteral("email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // The labelled block is kept in a variable because the error label is added to its layout,
    // directly below the email field. It stays hidden until validarFormulario has something to
    // say.
    auto *email = conEtiqueta(QStringLiteral("Email"), m_email, col);
    m_errorEmail = new QLabel(email);
    m_errorEmail->setObjectName(QStringLiteral("errorEmail"));
    m_errorEmail->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 11px;"));
    m_errorEmail->hide();
    email->layout()->addWidget(m_errorEmail);
    columna()->addWidget(email);

    m_telefono = new CampoTelefono(QStringLiteral("telefono"), QStringLiteral("Teléfono (solo dígitos)"), col);
    columna()->addWidget(m_telefono);
    m_direccion = ClientesUi::areaTexto(QStringLiteral("direccion"), 2, col);
    columna()->addWidget(conEtiqueta(QStringLiteral("Dirección"), m_direccion, col));
    m_municipio = campo(col, QStringLiteral("municipio"));
    m_provinciaEstado = campo(col, QStringLiteral("provinciaEstado"));
    columna()->addWidget(
        ClientesUi::dosColumnas(conEtiqueta(QStringLiteral("Municipio"), m_municipio, col),
                                conEtiqueta(QStringLiteral("Provincia/Estado"), m_provinciaEstado, col), col));
    m_zipCode = campo(col, QStringLiteral("zipCode"));
    m_zipCode->setInputMethodHints(Qt::ImhDigitsOnly);
    m_pais = campo(col, QStringLiteral("pais"), QStringLiteral("USA"));
    columna()->addWidget(ClientesUi::dosColumnas(conEtiqueta(QStringLiteral("Zip Code"), m_zipCode, col),
                                                 conEtiqueta(QStringLiteral("País"), m_pais, col), col));
    m_empresa = campo(col, QStringLiteral("empresa"), {}, QStringLiteral("business"));
    columna()->addWidget(conEtiqueta(QStringLiteral("Empresa"), m_empresa, col));

    agregarSeccion(QStringLiteral("Estadísticas"));
    // Each card hands its value label back through the last argument. The object names are set
    // afterwards because the labels do not exist before these calls.
    columna()->addWidget(
        ClientesUi::dosColumnas(_buildStatCard(QStringLiteral("Envíos Realizados"), QStringLiteral("send"),
                                               QColor(0x19, 0x76, 0xD2), &m_valorEntregadas),
                                _buildStatCard(QStringLiteral("Envíos Pendientes"), QStringLiteral("schedule"),
                                               QColor(0xFB, 0x8C, 0x00), &m_valorPendientes),
                                col));
    m_valorEntregadas->setObjectName(QStringLiteral("valorEntregadas"));
    m_valorPendientes->setObjectName(QStringLiteral("valorPendientes"));
    columna()->addStretch();

    // Takes the controls that receive input, hence the phone's inner line edit. A new field must
    // be added here as well as to cargarCampos and guardar.
    registrarCampos({m_nombre, m_email, m_telefono->lineEdit(), m_direccion, m_municipio, m_provinciaEstado, m_zipCode,
                     m_pais, m_empresa});
    // Gives the phone a usable state before the load: the code "+1" and the limit and help text
    // for an unknown country.
    aplicarReglaTelefono();
    // Queued, so the load begins after construction and the creator can connect to datosCargados
    // and estadisticasCargadas beforehand.
    QMetaObject::invokeMethod(
        this, [this] { _loadCurrentTenantId(); }, Qt::QueuedConnection);
}

// Builds one card with icon, number and caption, and returns the number's label through valor,
// which must not be null. The label shows "..." until _cargarEstadisticas replaces it.
QWidget *DetalleEmisorScreen::_buildStatCard(const QString &titulo, const QString &icono, const QColor &color,
                                             QLabel **valor) {
    // Created without a parent; the caller has to place it in a layout, which then gives it one.
    auto *tarjeta = new RoundedCard(Qt::white, 12);
    tarjeta->setBorder(QColor(0xE0, 0xE0, 0xE0));
    auto *layout = new QVBoxLayout(tarjeta);
    layout->setContentsMargins(16, 14, 16, 14);
    auto *simbolo = new QLabel(tarjeta);
    simbolo->setPixmap(Icons::crisp(icono, color, 28, devicePixelRatioF()));
    layout->addWidget(simbolo, 0, Qt::AlignHCenter);
    *valor = ClientesUi::titulo(QStringLiteral("..."), tarjeta, 1.8);
    (*valor)->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    layout->addWidget(*valor, 0, Qt::AlignHCenter);
    auto *texto = new QLabel(titulo, tarjeta);
    texto->setStyleSheet(QStringLiteral("color: #616161;"));
    layout->addWidget(texto, 0, Qt::AlignHCenter);
    return tarjeta;
}

// Senders fall back to "+1", where the recipient screens use "+53". The same code is shown in the
// field, used to convert the stored phone and passed on when saving, so these three must keep
// sharing this method.
QString DetalleEmisorScreen::codigoPais() const {
    return m_paisOperacion ? PaisesProvinciasMunicipios::getCodigoTelefonoPorNombre(*m_paisOperacion)
                           : QStringLiteral("+1");
}

// Keeps code, digit limit and help text together, so they describe the same country. It has to be
// called again after a change of m_paisOperacion.
void DetalleEmisorScreen::aplicarReglaTelefono() {
    m_telefono->setCodigo(codigoPais());
    m_telefono->setMaxDigitos(ReglasTelefono::longitudMaxima(m_paisOperacion), true);
    m_telefono->setAyuda(ReglasTelefono::ayudaTelefonoEmisor(m_paisOperacion));
}

// Without a session it stops, so the fields stay unfilled and the cards keep "...". On another
// failure the country remains empty and the code "+1", yet the fields are filled and the count is
// attempted; guardar then refuses for lack of a company.
PageTask<> DetalleEmisorScreen::_loadCurrentTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    if (usuario.status == CurrentUserResult::Status::SinSesion)
        co_return;
    if (usuario.ok()) {
        m_tenantId = usuario.tenantId();
        // `_cargarPaisOperacion`: a user without a company keeps the senders' own default.
        m_paisOperacion = QStringLiteral("Estados Unidos");
        // A company replaces the default with its own country; without one there is nothing to
        // look up.
        if (m_tenantId) {
            const QString pais = co_await PaisesService::obtenerPaisOperacion(*m_tenantId);
            m_paisOperacion = pais;
        }
    }
    aplicarReglaTelefono();
    cargarCampos();
    Q_EMIT datosCargados();
    // Started without waiting for it, after datosCargados, so the fields are ready before the
    // counts arrive.
    _cargarEstadisticas();
}

void DetalleEmisorScreen::cargarCampos() {
    const auto texto = [this](const char *columna) {
        return ServiceText::ofValue(m_fila.value(QLatin1String(columna)));
    };
    const QList<std::pair<QLineEdit *, const char *>> campos{
        {m_nombre, "nombre"},       {m_email, "email"},
        {m_municipio, "municipio"}, {m_provinciaEstado, "provincia_estado"},
        {m_zipCode, "zip_code"},    {m_empresa, "empresa"}};
    // The recorded text is read back from the field, so that tocado and aGuardar later receive a
    // text of the same form.
    for (const auto &[edit, columna] : campos) {
        edit->setText(texto(columna));
        recordar(QLatin1String(columna), edit->text());
    }
    m_direccion->setPlainText(texto("direccion"));
    recordar(QStringLiteral("direccion"), m_direccion->toPlainText());
    const QJsonValue pais = m_fila.value(QStringLiteral("pais"));
    // Only a null or absent country becomes "USA". The result is recorded after the replacement,
    // so the default does not look like an edit by the user.
    m_pais->setText(pais.isNull() || pais.isUndefined() ? QStringLiteral("USA") : ServiceText::ofValue(pais));
    recordar(QStringLiteral("pais"), m_pais->text());
    m_telefono->setText(ReglasTelefono::nacionalEmisor(texto("telefono"), codigoPais()));
    recordar(QStringLiteral("telefono"), m_telefono->text());
}

// Checks both fields before returning, so an email error and a phone error can appear together. An
// empty name is left to guardar.
bool DetalleEmisorScreen::validarFormulario() {
    const QString email = m_email->text();
    QString errorEmail;
    // An empty email and a malformed one get different messages. The form test asks only for an
    // "@" and a dot somewhere in the text: "ana@correo" is refused for lack of a dot.
    if (email.isEmpty())
        errorEmail = QStringLiteral("El email es obligatorio");
    else if (!email.contains(u'@') || !email.contains(u'.'))
        errorEmail = QStringLiteral("Ingresa un email válido");
    // Written on each run, with or without an error, so a message from an earlier attempt
    // disappears once the email is corrected.
    m_errorEmail->setText(errorEmail);
    m_errorEmail->setVisible(!errorEmail.isEmpty());

    // A phone left as it was stored is written back as it is; only a changed one meets the country's rule.
    const QString telefono = m_telefono->text();
    // No value means the phone is accepted. An empty phone never reaches the rule, so it is
    // optional.
    std::optional<QString> errorTelefono;
    if (!telefono.isEmpty() && tocado(QStringLiteral("telefono"), telefono))
        errorTelefono = ReglasTelefono::validarTelefonoEmisor(m_paisOperacion, telefono);
    m_telefono->setError(errorTelefono.value_or(QString()));
    return errorEmail.isEmpty() && !errorTelefono;
}

PageTask<> DetalleEmisorScreen::guardar() {
    if (!validarFormulario())
        co_return;
    // The name is checked here because validarFormulario does not look at it.
    if (m_nombre->text().isEmpty() || m_email->text().isEmpty()) {
        mostrarError(QStringLiteral("Por favor completa los campos obligatorios"));
        co_return;
    }
    // This check is what allows *m_tenantId to be read when writing.
    if (!m_tenantId) {
        mostrarError(QStringLiteral("Error: No se pudo identificar la empresa"));
        co_return;
    }
    setOcupado(true);
    // A changed phone met the country's rule above; it is stored behind the country's code.
    const QString pais = m_pais->text().trimmed();
    // Required texts go through aGuardar with the field's text and the value to write, optional
    // ones through opcional. A country left blank is written as "USA", the same default that
    // cargarCampos shows for a missing one.
    const QJsonObject valores{
        {QStringLiteral("nombre"), aGuardar(QStringLiteral("nombre"), m_nombre->text(), m_nombre->text().trimmed())},
        {QStringLiteral("email"), aGuardar(QStringLiteral("email"), m_email->text(), m_email->text().trimmed())},
        {QStringLiteral("telefono"), telefonoAGuardar(m_telefono->text(), codigoPais())},
        {QStringLiteral("direccion"), opcional(QStringLiteral("direccion"), m_direccion->toPlainText())},
        {QStringLiteral("municipio"), opcional(QStringLiteral("municipio"), m_municipio->text())},
        {QStringLiteral("provincia_estado"), opcional(QStringLiteral("provincia_estado"), m_provinciaEstado->text())},
        {QStringLiteral("zip_code"), opcional(QStringLiteral("zip_code"), m_zipCode->text())},
        {QStringLiteral("empresa"), opcional(QStringLiteral("empresa"), m_empresa->text())},
        {QStringLiteral("pais"),
         aGuardar(QStringLiteral("pais"), m_pais->text(), pais.isEmpty() ? QStringLiteral("USA") : pais)},
    };
    co_await escribir(*m_tenantId, valores);
}

// Counts by the sender's name within the company. Both numbers begin at 0 and stay there when the
// name is empty or no company is found, so the cards still leave their "..." state.
PageTask<> DetalleEmisorScreen::_cargarEstadisticas() {
    m_cargandoEstadisticas = true;
    // Taken from the stored row and not from the field, so a name being edited does not affect the
    // count.
    const QString nombre = ServiceText::ofValue(m_fila.value(QStringLiteral("nombre")));
    int entregadas = 0;
    int pendientes = 0;
    if (!nombre.isEmpty()) {
        // The company is looked up again here and kept in a local, so the count does not depend on
        // m_tenantId.
        const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId(FilasUsuario::ComoMuchoUna);
        if (const std::optional<QString> tenant = usuario.tenantId()) {
            const ResultadoClientes e =
                co_await ClientesService::contarOrdenesDeEmisor(*tenant, nombre, {QStringLiteral("ENTREGADO")});
            // Pending adds two states together, orders still to be sent and those in transit. It
            // is requested after the delivered count has come back.
            const ResultadoClientes p = co_await ClientesService::contarOrdenesDeEmisor(
                *tenant, nombre, {QStringLiteral("POR ENVIAR"), QStringLiteral("EN TRANSITO")});
            // Each result is judged alone: if one count fails it shows 0, and the other keeps its
            // number.
            entregadas = e.hecho() ? int(e.total) : 0;
            pendientes = p.hecho() ? int(p.total) : 0;
        }
    }
    // Members and labels are updated only after the waits, and the signal comes last, so whoever
    // receives it finds the final numbers and m_cargandoEstadisticas already false.
    m_entregadas = entregadas;
    m_pendientes = pendientes;
    m_cargandoEstadisticas = false;
    m_valorEntregadas->setText(QString::number(entregadas));
    m_valorPendientes->setText(QString::number(pendientes));
    Log::info(lcDetalleEmisor(),
              QStringLiteral("Estadísticas del emisor: %1 entregadas, %2 pendientes").arg(entregadas).arg(pendientes));
    Q_EMIT estadisticasCargadas();
}
