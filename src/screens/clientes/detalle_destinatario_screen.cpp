/*
 * Shows one stored recipient in editable fields and turns them back into the values to write. The
 * constructor builds the fields and shows the dates, then queues _loadCurrentTenantId, which looks
 * up the company, its country and the provinces before cargarCampos fills the fields from m_fila.
 * That order matters: the phone is converted with the country's code, and municipalities are
 * loaded only for a province in the list. cargarCampos also records each value under its column
 * name, the same name guardar passes on when it decides what to store.
 */
#include "screens/clientes/detalle_destinatario_screen.h"

#include "data/paises_provincias_municipios.h"
#include "data/reglas_telefono.h"
#include "models/fecha_iso.h"
#include "platform/ui/cards.h"
#include "platform/ui/icons.h"
#include "services/current_user.h"
#include "services/paises_service.h"
#include "services/service_text.h"
#include "widgets/clientes/campo_telefono.h"
#include "widgets/clientes/clientes_ui.h"
#include "widgets/clientes/selector_ubicacion.h"
#include "widgets/seccion_orden.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// Converts to local time before formatting, so 23:10:02 UTC reads 18:10:02 in a zone five hours
// behind. A value that is not a readable moment gives an empty string, and the caller chooses what
// to show instead.
QString DetalleDestinatarioScreen::fechaHora(const QJsonValue &valor) {
    const std::optional<QDateTime> momento = FechaIso::parse(valor.toString());
    return momento ? momento->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Creates the fields from top to bottom in the order they appear. The member pointers have no
// initial value in the class, so they must all be set before registrarCampos and mostrarRegistro
// use them.
DetalleDestinatarioScreen::DetalleDestinatarioScreen(QJsonObject destinatario, QWidget *parent)
    : DetalleCliente(TablaCliente::destinatarios(), QStringLiteral("Destinatario"), std::move(destinatario), parent) {
    using FormularioOrden::campo;
    using FormularioOrden::conEtiqueta;
    // The widget that carries the column's layout; it serves as parent for the fields created
    // below.
    QWidget *col = columna()->parentWidget();
    agregarSeccion(QStringLiteral("Información Personal"));
    m_nombre = campo(col, QStringLiteral("nombre"), {}, QStringLiteral("person"));
    columna()->addWidget(conEtiqueta(QStringLiteral("Nombre completo *"), m_nombre, col));
    m_email = campo(col, QStringLiteral("email"), {}, QStringLiteral("email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    columna()->addWidget(conEtiqueta(QStringLiteral("Email"), m_email, col));
    m_telefono = new CampoTelefono(QStringLiteral("telefono"), QStringLiteral("Teléfono (solo dígitos)"), col);
    columna()->addWidget(m_telefono);
    m_direccion = ClientesUi::areaTexto(QStringLiteral("direccion"), 2, col);
    columna()->addWidget(conEtiqueta(QStringLiteral("Dirección"), m_direccion, col));
    m_ubicacion = new SelectorUbicacion(col);
    columna()->addWidget(conEtiqueta(QStringLiteral("Provincia"), m_ubicacion->provincia(), col));
    columna()->addWidget(conEtiqueta(QStringLiteral("Municipio"), m_ubicacion->municipio(), col));
    m_consejo = campo(col, QStringLiteral("consejo"));
    columna()->addWidget(conEtiqueta(QStringLiteral("Consejo Popular / Batey"), m_consejo, col));
    m_empresa = campo(col, QStringLiteral("empresa"), {}, QStringLiteral("business"));
    columna()->addWidget(conEtiqueta(QStringLiteral("Empresa"), m_empresa, col));
    m_notas = ClientesUi::areaTexto(QStringLiteral("notas"), 3, col);
    columna()->addWidget(conEtiqueta(QStringLiteral("Notas"), m_notas, col));

    agregarSeccion(QStringLiteral("Información del Registro"));
    auto *registro = new RoundedCard(QColor(0xEE, 0xEE, 0xEE), 10, col);
    auto *rejilla = new QGridLayout(registro);
    rejilla->setContentsMargins(14, 12, 14, 12);
    rejilla->setHorizontalSpacing(10);
    // The icon spans two grid rows, so it stands beside both the caption in the first and the
    // value in the second. The lambda captures local variables by reference and is valid only
    // inside this constructor.
    const auto marca = [&](const QString &icono, int fila) {
        auto *l = new QLabel(registro);
        l->setPixmap(Icons::crisp(icono, QColor(0x61, 0x61, 0x61), 18, devicePixelRatioF()));
        rejilla->addWidget(l, fila, 0, 2, 1, Qt::AlignTop);
    };
    marca(QStringLiteral("calendar"), 0);
    rejilla->addWidget(new QLabel(QStringLiteral("Fecha de registro:"), registro), 0, 1);
    m_fechaRegistro = new QLabel(registro);
    m_fechaRegistro->setObjectName(QStringLiteral("fechaRegistro"));
    m_fechaRegistro->setStyleSheet(QStringLiteral("font-weight: bold;"));
    rejilla->addWidget(m_fechaRegistro, 1, 1);
    // Icon, caption and value of the last update share a widget of their own, so mostrarRegistro
    // can hide them together with one call. It takes row 2 of the outer grid and spans both
    // columns.
    m_filaActualizacion = new QWidget(registro);
    auto *actualizacion = new QGridLayout(m_filaActualizacion);
    actualizacion->setContentsMargins(0, 8, 0, 0);
    auto *icono = new QLabel(m_filaActualizacion);
    icono->setPixmap(Icons::crisp(QStringLiteral("refresh"), QColor(0x61, 0x61, 0x61), 18, devicePixelRatioF()));
    actualizacion->addWidget(icono, 0, 0, 2, 1, Qt::AlignTop);
    actualizacion->addWidget(new QLabel(QStringLiteral("Última actualización:"), m_filaActualizacion), 0, 1);
    m_actualizacion = new QLabel(m_filaActualizacion);
    m_actualizacion->setObjectName(QStringLiteral("ultimaActualizacion"));
    m_actualizacion->setStyleSheet(QStringLiteral("font-weight: bold;"));
    actualizacion->addWidget(m_actualizacion, 1, 1);
    actualizacion->setColumnStretch(1, 1);
    rejilla->addWidget(m_filaActualizacion, 2, 0, 1, 2);
    rejilla->setColumnStretch(1, 1);
    columna()->addWidget(registro);
    columna()->addStretch();

    // Takes the controls that receive input, so the phone is represented by its inner line edit
    // and the location by its two pickers. A field added to this screen must be listed here too.
    registrarCampos({m_nombre, m_email, m_telefono->lineEdit(), m_direccion, m_ubicacion->provincia(),
                     m_ubicacion->municipio(), m_consejo, m_empresa, m_notas});
    // No country is loaded yet, so this shows "+53" until _loadCurrentTenantId sets the real code.
    m_telefono->setCodigo(codigoPais());
    // The dates need nothing but the row received, so they are shown without waiting for the
    // company.
    mostrarRegistro();
    // Queued, so the load starts from the event loop after construction has finished and the
    // creator has had time to connect to datosCargados. With this as context, the call is dropped
    // if the screen is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { _loadCurrentTenantId(); }, Qt::QueuedConnection);
}

QString DetalleDestinatarioScreen::codigoPais() const {
    return m_paisOperacion ? PaisesProvinciasMunicipios::getCodigoTelefonoPorNombre(*m_paisOperacion)
                           : QStringLiteral("+53");
}

// Runs once from the constructor and again whenever cargarCampos fills the fields, so the dates
// follow the current m_fila.
void DetalleDestinatarioScreen::mostrarRegistro() {
    const QString creado = fechaHora(m_fila.value(QStringLiteral("created_at")));
    m_fechaRegistro->setText(creado.isEmpty() ? QStringLiteral("No disponible") : creado);
    const QJsonValue actualizado = m_fila.value(QStringLiteral("updated_at"));
    m_actualizacion->setText(fechaHora(actualizado));
    // A missing key reads as undefined and a stored null as null; both mean there is no update to
    // show, so the whole line is hidden.
    m_filaActualizacion->setVisible(!actualizado.isNull() && !actualizado.isUndefined());
}

// There are three outcomes. Without a session it stops, leaving the fields unfilled and
// datosCargados unsent. On another failure the fields are still filled from the row, but
// m_tenantId stays empty and guardar refuses. On success the country and provinces are in place
// first.
PageTask<> DetalleDestinatarioScreen::_loadCurrentTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    if (usuario.status == CurrentUserResult::Status::SinSesion)
        co_return;
    if (usuario.ok()) {
        // `_cargarPaisOperacion` and `_cargarProvinciasPorPais`, as on the recipients page.
        m_tenantId = usuario.tenantId();
        const QString pais = co_await PaisesService::cargarPaisOperacion(m_tenantId);
        // Must precede codigoPais(), which reads it both for the code shown here and for the phone
        // conversion in cargarCampos.
        m_paisOperacion = pais;
        m_ubicacion->setPais(pais);
        const QStringList provincias = co_await PaisesService::cargarProvinciasPorPais(pais);
        m_ubicacion->setProvincias(provincias);
        m_telefono->setCodigo(codigoPais());
    }
    // Comes after the provinces are set, because cargarCampos looks the stored province up in that
    // list.
    cargarCampos();
    Q_EMIT datosCargados();
}

void DetalleDestinatarioScreen::cargarCampos() {
    const auto texto = [this](const char *columna) {
        return ServiceText::ofValue(m_fila.value(QLatin1String(columna)));
    };
    const QList<std::pair<QLineEdit *, const char *>> campos{
        {m_nombre, "nombre"}, {m_email, "email"}, {m_consejo, "consejo_popular_batey"}, {m_empresa, "empresa"}};
    // What is recorded is the text read back from the field, not the row's value, so a later
    // comparison is between two texts in the same form.
    for (const auto &[edit, columna] : campos) {
        edit->setText(texto(columna));
        recordar(QLatin1String(columna), edit->text());
    }
    m_direccion->setPlainText(texto("direccion"));
    // Read back for the same reason: toPlainText separates lines with "\n", so a stored "\r\n"
    // would differ from the field without any edit.
    recordar(QStringLiteral("direccion"), m_direccion->toPlainText());
    m_notas->setPlainText(texto("notas"));
    recordar(QStringLiteral("notas"), m_notas->toPlainText());
    // The field holds the number without the country's code, which guardar supplies again through
    // telefonoAGuardar.
    m_telefono->setText(ReglasTelefono::nacionalDestinatario(texto("telefono"), codigoPais()));
    recordar(QStringLiteral("telefono"), m_telefono->text());

    // A stored province or municipality the lists lack stays chosen: the picker shows its hint, and a save that
    // does not pick another writes it back.
    const QString provincia = texto("provincia");
    const QString municipio = texto("municipio");
    m_ubicacion->elegir(provincia, municipio);
    // Recorded from the row and not from the pickers, which may be showing only their hint.
    recordar(QStringLiteral("provincia"), provincia);
    recordar(QStringLiteral("municipio"), municipio);
    // An empty province, or one outside the list, has no municipalities to ask for.
    if (!provincia.isEmpty() && m_ubicacion->provincias().contains(provincia))
        m_ubicacion->_cargarMunicipiosPorProvincia(provincia);
    mostrarRegistro();
}

PageTask<> DetalleDestinatarioScreen::guardar() {
    if (m_nombre->text().isEmpty()) {
        mostrarError(QStringLiteral("Por favor completa el campo obligatorio (Nombre)"));
        co_return;
    }
    // This check is what allows *m_tenantId to be read in the last step; the company is empty
    // until the load has succeeded.
    if (!m_tenantId) {
        mostrarError(QStringLiteral("Error: No se pudo identificar la empresa"));
        co_return;
    }
    // Set after the checks, so a refusal leaves the screen as it was.
    setOcupado(true);
    // No length rule here: any digits are stored behind the operating country's code.
    const QString provincia = m_ubicacion->provinciaElegida();
    const QString municipio = m_ubicacion->municipioElegido();
    // aGuardar takes the text as it stands in the field and the value to write for it: " Ana " is
    // passed along with "Ana". The first has the same form as what cargarCampos recorded. Picker
    // values need no trimming, so both arguments are the same.
    const QJsonObject valores{
        {QStringLiteral("nombre"), aGuardar(QStringLiteral("nombre"), m_nombre->text(), m_nombre->text().trimmed())},
        {QStringLiteral("email"), opcional(QStringLiteral("email"), m_email->text())},
        {QStringLiteral("telefono"), telefonoAGuardar(m_telefono->text(), codigoPais())},
        {QStringLiteral("direccion"), opcional(QStringLiteral("direccion"), m_direccion->toPlainText())},
        {QStringLiteral("municipio"), aGuardar(QStringLiteral("municipio"), municipio, municipio)},
        {QStringLiteral("provincia"), aGuardar(QStringLiteral("provincia"), provincia, provincia)},
        {QStringLiteral("consejo_popular_batey"), opcional(QStringLiteral("consejo_popular_batey"), m_consejo->text())},
        {QStringLiteral("empresa"), opcional(QStringLiteral("empresa"), m_empresa->text())},
        {QStringLiteral("notas"), opcional(QStringLiteral("notas"), m_notas->toPlainText())},
    };
    co_await escribir(*m_tenantId, valores);
}
