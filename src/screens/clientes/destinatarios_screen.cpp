/*
 * Supplies a shared client page with what is particular to recipients: texts, columns and search
 * keys go to PaginaClientes, and the create form is built here. The operating country starts empty
 * and is loaded by despuesDeEmpresa; it then decides the phone's dialling code, digit limit, rule
 * and messages, and the provinces on offer. Typing a phone refreshes m_telefonoValido and the
 * verdict on the field, while _createDestinatario puts the same rule to the text again before it
 * builds one JSON row for guardarNuevo. Until the country is known, the dialling code is "+53".
 */
#include "screens/clientes/destinatarios_screen.h"

#include "data/paises_provincias_municipios.h"
#include "data/reglas_telefono.h"
#include "models/fecha_iso.h"
#include "screens/clientes/detalle_destinatario_screen.h"
#include "services/paises_service.h"
#include "services/service_text.h"
#include "widgets/clientes/campo_telefono.h"
#include "widgets/clientes/clientes_ui.h"
#include "widgets/clientes/selector_ubicacion.h"
#include "widgets/seccion_orden.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// The day of the stored moment in local time.
QString diaLocal(const QJsonObject &fila) {
    // The conversion to local time comes before the day is taken, because it can move the date:
    // 02:10 UTC on 6 March falls on 5 March in a zone five hours behind. A moment that cannot be
    // parsed shows as a dash.
    const std::optional<QDateTime> creado = FechaIso::parse(fila.value(QStringLiteral("created_at")).toString());
    return creado ? FechaIso::dia(creado->toLocalTime()) : QStringLiteral("-");
}

// Some of these texts are pieces to be joined to others: the singular starts with a space and the
// error prefixes end with ": ". Dropping those spaces would run the words together.
TextosClientes textosDestinatarios() {
    TextosClientes t;
    t.objectName = QStringLiteral("DestinatariosScreen");
    t.titulo = QStringLiteral("Gestión de Destinatarios");
    t.crear = QStringLiteral("Crear Destinatario");
    t.pistaBusqueda =
        QStringLiteral("Buscar destinatarios por nombre, email, teléfono, municipio, provincia o empresa...");
    t.singular = QStringLiteral(" destinatario");
    t.finalPlural = QStringLiteral("s");
    t.sinRegistros = QStringLiteral("No hay destinatarios registrados");
    t.sinResultados = QStringLiteral("No se encontraron destinatarios");
    t.errorCargar = QStringLiteral("Error al cargar destinatarios: ");
    t.exitoCrear = QStringLiteral("Destinatario creado exitosamente");
    t.errorCrear = QStringLiteral("Error al crear destinatario: ");
    t.preguntaEliminar = QStringLiteral("¿Estás seguro de que quieres eliminar este destinatario?");
    t.tituloEnUso = QStringLiteral("Destinatario en Uso");
    t.textoEnUso = QStringLiteral("Este destinatario está siendo usado actualmente en ");
    t.rechazoPorUso =
        QStringLiteral("No se puede eliminar este destinatario porque está siendo usado en una o más órdenes. Por "
                       "favor, primero elimina o modifica las órdenes asociadas.");
    t.exitoEliminar = QStringLiteral("Destinatario eliminado exitosamente");
    t.errorEliminar = QStringLiteral("Error al eliminar destinatario: ");
    t.errorVerificarUso = QStringLiteral("Error al verificar uso del destinatario: ");
    t.tituloEliminarVarios = QStringLiteral("Confirmar Eliminación");
    // The count replaces %1, so n = 3 asks "¿Estás seguro de que quieres eliminar 3
    // destinatario(s)?".
    t.preguntaEliminarVarios = [](int n) {
        return QStringLiteral("¿Estás seguro de que quieres eliminar %1 destinatario(s)?").arg(n);
    };
    t.exitoEliminarVarios = [](int) { return QStringLiteral("Destinatarios eliminados exitosamente"); };
    t.errorEliminarVarios = QStringLiteral("Error al eliminar destinatarios: ");
    t.sinSeleccion = QStringLiteral("No hay destinatarios seleccionados");
    t.todosEnUso = QStringLiteral("No se puede eliminar ninguno de los destinatarios seleccionados porque todos "
                                  "están siendo usados en una o más órdenes.");
    t.rechazoVariosPorUso = QStringLiteral("No se eliminó ningún destinatario: al menos uno de los seleccionados está "
                                           "siendo usado en una o más órdenes.");
    t.formularioOcultaLista = true;
    return t;
}

// Six columns name the row key they read. The date column passes diaLocal instead, since its text
// has to be computed from the row.
QList<ColumnaCliente> columnasDestinatarios() {
    const QString guion = QStringLiteral("-");
    return {
        ColumnaCliente::deColumna(QStringLiteral("NOMBRE"), 120, QStringLiteral("nombre"),
                                  QStringLiteral("Sin nombre")),
        ColumnaCliente::deColumna(QStringLiteral("EMAIL"), 150, QStringLiteral("email"), guion),
        ColumnaCliente::deColumna(QStringLiteral("TELÉFONO"), 120, QStringLiteral("telefono"), guion),
        ColumnaCliente::deColumna(QStringLiteral("MUNICIPIO"), 120, QStringLiteral("municipio"), guion),
        ColumnaCliente::deColumna(QStringLiteral("PROVINCIA"), 120, QStringLiteral("provincia"), guion),
        ColumnaCliente::deColumna(QStringLiteral("EMPRESA"), 120, QStringLiteral("empresa"), guion),
        {QStringLiteral("FECHA REGISTRO"), 100, diaLocal},
    };
}

} // namespace

// The six keys handed to the base are the fields that t.pistaBusqueda promises to search, so the
// two lists must change together. The registration date is shown as a column but is not among
// them.
DestinatariosScreen::DestinatariosScreen(QWidget *parent)
    : PaginaClientes(TablaCliente::destinatarios(), textosDestinatarios(), columnasDestinatarios(),
                     {QStringLiteral("nombre"), QStringLiteral("email"), QStringLiteral("telefono"),
                      QStringLiteral("municipio"), QStringLiteral("provincia"), QStringLiteral("empresa")},
                     parent) {
    setFormulario(construirFormulario(), m_nombre);
}

// Creates the fields and stores them in the member pointers, which have no initial value in the
// class. Methods that touch a field, such as _resetForm or despuesDeEmpresa, therefore rely on
// this having run.
QWidget *DestinatariosScreen::construirFormulario() {
    using FormularioOrden::campo;
    using FormularioOrden::conEtiqueta;
    const auto [tarjeta, layout] = ClientesUi::tarjetaFormulario(QStringLiteral("formularioDestinatario"),
                                                                 QStringLiteral("Crear Nuevo Destinatario"), this);

    m_nombre = campo(tarjeta, QStringLiteral("nombre"), {}, QStringLiteral("person"));
    m_email = campo(tarjeta, QStringLiteral("email"), {}, QStringLiteral("email"));
    // A hint for input methods such as on-screen keyboards; it does not validate the text.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    layout->addWidget(ClientesUi::dosColumnas(conEtiqueta(QStringLiteral("Nombre completo *"), m_nombre, tarjeta),
                                              conEtiqueta(QStringLiteral("Email"), m_email, tarjeta), tarjeta));

    // CampoTelefono receives its label text itself, so it goes into the row without conEtiqueta.
    m_telefono = new CampoTelefono(QStringLiteral("telefono"), QStringLiteral("Teléfono (solo dígitos)"), tarjeta);
    m_empresa = campo(tarjeta, QStringLiteral("empresa"), {}, QStringLiteral("business"));
    layout->addWidget(
        ClientesUi::dosColumnas(m_telefono, conEtiqueta(QStringLiteral("Empresa"), m_empresa, tarjeta), tarjeta));

    m_direccion = ClientesUi::areaTexto(QStringLiteral("direccion"), 2, tarjeta);
    layout->addWidget(conEtiqueta(QStringLiteral("Dirección"), m_direccion, tarjeta));

    // One selector owns the choice, but its two pickers are placed separately, each under its own
    // label.
    m_ubicacion = new SelectorUbicacion(tarjeta);
    layout->addWidget(ClientesUi::dosColumnas(
        conEtiqueta(QStringLiteral("Provincia *"), m_ubicacion->provincia(), tarjeta),
        conEtiqueta(QStringLiteral("Municipio *"), m_ubicacion->municipio(), tarjeta), tarjeta));

    m_consejo = campo(tarjeta, QStringLiteral("consejo"));
    m_notas = campo(tarjeta, QStringLiteral("notas"));
    layout->addWidget(
        ClientesUi::dosColumnas(conEtiqueta(QStringLiteral("Consejo Popular / Batey"), m_consejo, tarjeta),
                                conEtiqueta(QStringLiteral("Notas"), m_notas, tarjeta), tarjeta));

    agregarBotonesFormulario(tarjeta, layout, QStringLiteral("crearDestinatario"));

    // The country is still empty here, so the field starts with the fallback code and the limit
    // for an unknown country. despuesDeEmpresa repeats both calls once the country is loaded.
    m_telefono->setCodigo(codigoPais());
    m_telefono->setMaxDigitos(ReglasTelefono::longitudMaxima(m_paisOperacion));
    connect(m_telefono, &CampoTelefono::editado, this, &DestinatariosScreen::alEditarTelefono);
    // QLineEdit emits textChanged for changes made by code as well as by typing, so emptying the
    // line through code also removes the old message. Text that is not empty is left to
    // alEditarTelefono.
    connect(m_telefono->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &t) {
        if (t.isEmpty())
            m_telefono->setVeredicto({}, m_telefonoValido);
    });
    return tarjeta;
}

// Both the code shown in the field and the one put before the stored number come from here, which
// keeps them equal.
QString DestinatariosScreen::codigoPais() const {
    return m_paisOperacion ? PaisesProvinciasMunicipios::getCodigoTelefonoPorNombre(*m_paisOperacion)
                           : QStringLiteral("+53");
}

// Used for the live verdict and for the final check on creation, so both follow one rule. The
// answer depends on m_paisOperacion as it is at the time of the call.
bool DestinatariosScreen::_isValidPhone(const QString &telefono) const {
    return ReglasTelefono::esValidoDestinatario(m_paisOperacion, telefono);
}

QString DestinatariosScreen::_getPhoneValidationMessage() const {
    return ReglasTelefono::avisoCampoDestinatario(m_paisOperacion);
}

void DestinatariosScreen::alEditarTelefono(const QString &texto) {
    // Evaluated before the test for empty text, so telefonoValido() gives the country's answer for
    // an empty phone too.
    m_telefonoValido = _isValidPhone(texto);
    if (texto.isEmpty()) {
        m_telefono->setVeredicto({}, m_telefonoValido);
        return;
    }
    // With Cuba loaded, a valid number reads "Número válido para Cuba"; before any country is
    // loaded it reads "Número válido para el país seleccionado". An invalid one shows the
    // country's own notice.
    m_telefono->setVeredicto(m_telefonoValido ? QStringLiteral("Número válido para ") +
                                                    m_paisOperacion.value_or(QStringLiteral("el país seleccionado"))
                                              : _getPhoneValidationMessage(),
                             m_telefonoValido);
}

PageTask<> DestinatariosScreen::despuesDeEmpresa() {
    // `_cargarPaisOperacion` then `_cargarProvinciasPorPais`: "Cuba" without a company; its constant provinces
    // when the backend has none.
    const QString pais = co_await PaisesService::cargarPaisOperacion(m_tenantId);
    // Has to be set before the calls below, because codigoPais() reads it and the digit limit is
    // looked up from it. The phone is updated before the wait for the provinces, so it does not
    // depend on how long they take.
    m_paisOperacion = pais;
    m_ubicacion->setPais(pais);
    m_telefono->setCodigo(codigoPais());
    m_telefono->setMaxDigitos(ReglasTelefono::longitudMaxima(m_paisOperacion));
    const QStringList provincias = co_await PaisesService::cargarProvinciasPorPais(pais);
    m_ubicacion->setProvincias(provincias);
    Q_EMIT paisCargado();
}

// Empties what the user entered and keeps what was loaded: the country, the dialling code and the
// digit limit stay for the next recipient.
void DestinatariosScreen::_resetForm() {
    for (QLineEdit *e : {m_nombre, m_email, m_empresa, m_consejo, m_notas})
        e->clear();
    m_telefono->setText({});
    m_direccion->clear();
    m_ubicacion->vaciar();
}

// The fields are emptied before the base cancels, so the next opening does not start with the
// abandoned values.
void DestinatariosScreen::cancelarFormulario() {
    _resetForm();
    PaginaClientes::cancelarFormulario();
}

PageTask<> DestinatariosScreen::_createDestinatario() {
    // A further call while the page is busy ends here, before any message or write.
    if (ocupado())
        co_return;
    // The first failing check decides the message: with neither name nor province, only the name
    // is asked for. The company comes last, and its check is what allows *m_tenantId to be read
    // below.
    QString refusal;
    if (m_nombre->text().isEmpty())
        refusal = QStringLiteral("Por favor completa el campo obligatorio (Nombre)");
    else if (m_ubicacion->provinciaElegida().isEmpty())
        refusal = QStringLiteral("Por favor selecciona una provincia");
    else if (m_ubicacion->municipioElegido().isEmpty())
        refusal = QStringLiteral("Por favor selecciona un municipio");
    else if (!_isValidPhone(m_telefono->text()))
        refusal = ReglasTelefono::mensajeInvalidoDestinatario(m_paisOperacion);
    else if (!m_tenantId)
        refusal = kSinEmpresa;
    if (!refusal.isEmpty()) {
        _showErrorDialog(refusal);
        co_return;
    }
    // Set only after the checks, so a refusal does not mark the page as creating. There is no
    // suspension from the first check to the finished row, so the values checked are the values
    // written.
    setCreando(true);
    // The name is trimmed, the picker values go in as chosen, and the optional texts pass through
    // trimmedOrNull, so a blank one is stored as null and not as an empty string.
    const QJsonObject fila{
        {QStringLiteral("nombre"), m_nombre->text().trimmed()},
        {QStringLiteral("email"), ServiceText::trimmedOrNull(m_email->text())},
        {QStringLiteral("telefono"), ReglasTelefono::paraGuardar(codigoPais(), m_telefono->text())},
        {QStringLiteral("direccion"), ServiceText::trimmedOrNull(m_direccion->toPlainText())},
        {QStringLiteral("municipio"), m_ubicacion->municipioElegido()},
        {QStringLiteral("provincia"), m_ubicacion->provinciaElegida()},
        {QStringLiteral("consejo_popular_batey"), ServiceText::trimmedOrNull(m_consejo->text())},
        {QStringLiteral("empresa"), ServiceText::trimmedOrNull(m_empresa->text())},
        {QStringLiteral("notas"), ServiceText::trimmedOrNull(m_notas->text())},
        {QStringLiteral("tenant_id"), *m_tenantId},
    };
    co_await guardarNuevo(fila);
}

// The detail is returned without a parent, so the caller has to take ownership of it.
DetalleCliente *DestinatariosScreen::nuevoDetalle(QJsonObject fila) {
    return new DetalleDestinatarioScreen(std::move(fila));
}
