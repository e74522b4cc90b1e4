/*
 * Builds the page that lists a company's senders on top of PaginaClientes: its wording, its table
 * columns, the keys its search reads, the inline form and the row that form writes. The
 * constructor hands texts, columns and keys to the base, and the page's own behaviour enters
 * through the overrides for creating, resetting and opening a detail. A new sender passes through
 * checks of the phone, the required fields and the company, in that order, before one JSON row
 * goes to guardarNuevo. The row keys written there are the ones the columns read, and four of them
 * feed the search, so a renamed key must change in each place.
 */
#include "screens/clientes/emisores_screen.h"

#include "data/reglas_telefono.h"
#include "models/fecha_iso.h"
#include "screens/clientes/detalle_emisor_screen.h"
#include "services/service_text.h"
#include "widgets/clientes/campo_telefono.h"
#include "widgets/clientes/clientes_ui.h"
#include "widgets/seccion_orden.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// The day of the stored moment as it was written, with no change of zone.
QString diaGuardado(const QJsonObject &fila) {
    // A missing or non-text value reads as an empty text here. The parse only decides whether the
    // text is a date; the day itself is cut from the first ten characters, so
    // "2024-03-05T23:30:00Z" gives "2024-03-05" whatever the zone of the machine.
    const QString creado = fila.value(QStringLiteral("created_at")).toString();
    return FechaIso::parse(creado) ? creado.left(10) : QStringLiteral("-");
}

// Fills the wording and switches that PaginaClientes takes for this kind of client. Texts that end
// in a colon or in "en " are openings, left unfinished so that a detail can follow them; keep
// their last space when editing.
TextosClientes textosEmisores() {
    TextosClientes t;
    t.objectName = QStringLiteral("EmisoresScreen");
    t.titulo = QStringLiteral("Gestión de Emisores");
    t.crear = QStringLiteral("Crear Emisor");
    t.pistaBusqueda = QStringLiteral("Buscar emisores por nombre, email, teléfono o empresa...");
    // The leading space belongs to the word, and finalPlural holds just the ending: " emisor"
    // followed by "es" reads " emisores".
    t.singular = QStringLiteral(" emisor");
    t.finalPlural = QStringLiteral("es");
    t.sinRegistros = QStringLiteral("No hay emisores registrados");
    t.sinResultados = QStringLiteral("No se encontraron emisores");
    t.errorCargar = QStringLiteral("Error al cargar emisores: ");
    t.exitoCrear = QStringLiteral("Emisor creado exitosamente");
    t.errorCrear = QStringLiteral("Error al crear emisor: ");
    t.preguntaEliminar = QStringLiteral("¿Estás seguro de que quieres eliminar este emisor?");
    t.tituloEnUso = QStringLiteral("Emisor en Uso");
    t.textoEnUso = QStringLiteral("Este emisor está siendo usado actualmente en ");
    t.rechazoPorUso = QStringLiteral("No se puede eliminar este emisor porque está siendo usado en una o más órdenes. "
                                     "Por favor, primero elimina o modifica las órdenes asociadas.");
    t.exitoEliminar = QStringLiteral("Emisor eliminado exitosamente");
    t.errorEliminar = QStringLiteral("Error al eliminar emisor: ");
    t.errorVerificarUso = QStringLiteral("Error al verificar uso del emisor: ");
    t.tituloEliminarVarios = QStringLiteral("Confirmar eliminación");
    // The count is known only when the question is asked, so these texts are functions: n = 3
    // gives "eliminar 3 emisor(es)?".
    t.preguntaEliminarVarios = [](int n) {
        return QStringLiteral("¿Estás seguro de que deseas eliminar %1 emisor(es)?").arg(n);
    };
    t.exitoEliminarVarios = [](int n) { return QStringLiteral("%1 emisor(es) eliminado(s) exitosamente").arg(n); };
    t.errorEliminarVarios = QStringLiteral("Error al eliminar emisores: ");
    t.todosEnUso = QStringLiteral("No se puede eliminar ninguno de los emisores seleccionados porque todos están "
                                  "siendo usados en una o más órdenes.");
    t.rechazoVariosPorUso = QStringLiteral("No se eliminó ningún emisor: al menos uno de los seleccionados está "
                                           "siendo usado en una o más órdenes.");
    // The detail can save changes to the sender, so the rows already loaded may be out of date
    // once it closes.
    t.recargarTrasDetalle = true;
    // Form and list do not both fit a 1280 × 800 window: the form, shown whole, stands in the list's place.
    t.formularioOcultaLista = true;
    return t;
}

// Each deColumna entry gives the heading, the width, the row key to read and the text shown in
// place of a missing value. The date column names a function instead, because its text has to be
// worked out from the row.
QList<ColumnaCliente> columnasEmisores() {
    return {
        ColumnaCliente::deColumna(QStringLiteral("NOMBRE"), 160, QStringLiteral("nombre"),
                                  QStringLiteral("Sin nombre")),
        ColumnaCliente::deColumna(QStringLiteral("EMAIL"), 200, QStringLiteral("email"), QStringLiteral("Sin email")),
        ColumnaCliente::deColumna(QStringLiteral("TELÉFONO"), 130, QStringLiteral("telefono"), QStringLiteral("-")),
        ColumnaCliente::deColumna(QStringLiteral("EMPRESA"), 140, QStringLiteral("empresa"), QStringLiteral("-")),
        ColumnaCliente::deColumna(QStringLiteral("DIRECCIÓN"), 200, QStringLiteral("direccion"), QStringLiteral("-")),
        {QStringLiteral("FECHA REGISTRO"), 120, diaGuardado},
    };
}

} // namespace

EmisoresScreen::EmisoresScreen(QWidget *parent)
    : PaginaClientes(
          TablaCliente::emisores(), textosEmisores(), columnasEmisores(),
          {QStringLiteral("nombre"), QStringLiteral("email"), QStringLiteral("telefono"), QStringLiteral("empresa")},
          parent) {
    setFormulario(construirFormulario(), m_nombre);
}

// Creates the input fields and stores them in the members that _createEmisor and _resetForm use,
// so neither may run before this has. Each field is built as a child of the card, which frees them
// with itself.
QWidget *EmisoresScreen::construirFormulario() {
    using FormularioOrden::campo;
    using FormularioOrden::conEtiqueta;
    const auto [tarjeta, layout] =
        ClientesUi::tarjetaFormulario(QStringLiteral("formularioEmisor"), QStringLiteral("Crear Nuevo Emisor"), this);

    m_nombre = campo(tarjeta, QStringLiteral("nombre"), {}, QStringLiteral("person"));
    m_email = campo(tarjeta, QStringLiteral("email"), {}, QStringLiteral("email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    layout->addWidget(ClientesUi::dosColumnas(conEtiqueta(QStringLiteral("Nombre completo *"), m_nombre, tarjeta),
                                              conEtiqueta(QStringLiteral("Email *"), m_email, tarjeta), tarjeta));

    // A fixed United States rule here: ten digits stored without their code.
    m_telefono = new CampoTelefono(QStringLiteral("telefono"), QStringLiteral("Teléfono"), tarjeta);
    m_telefono->setCodigo(QStringLiteral("+1"));
    m_telefono->lineEdit()->setPlaceholderText(QStringLiteral("3055550100"));
    m_telefono->setAyuda(ReglasTelefono::ayudaTelefonoEmisor(QStringLiteral("Estados Unidos")));
    // Ten digits is also the length _createEmisor insists on after it strips separators; change
    // both together.
    m_telefono->setMaxDigitos(10, true);
    m_empresa = campo(tarjeta, QStringLiteral("empresa"), {}, QStringLiteral("business"));
    layout->addWidget(
        ClientesUi::dosColumnas(m_telefono, conEtiqueta(QStringLiteral("Empresa"), m_empresa, tarjeta), tarjeta));

    m_direccion = ClientesUi::areaTexto(QStringLiteral("direccion"), 2, tarjeta);
    layout->addWidget(conEtiqueta(QStringLiteral("Dirección"), m_direccion, tarjeta));

    m_municipio = campo(tarjeta, QStringLiteral("municipio"));
    m_provinciaEstado = campo(tarjeta, QStringLiteral("provinciaEstado"));
    layout->addWidget(
        ClientesUi::dosColumnas(conEtiqueta(QStringLiteral("Municipio"), m_municipio, tarjeta),
                                conEtiqueta(QStringLiteral("Provincia/Estado"), m_provinciaEstado, tarjeta), tarjeta));

    m_zipCode = campo(tarjeta, QStringLiteral("zipCode"));
    m_zipCode->setInputMethodHints(Qt::ImhDigitsOnly);
    // "USA" is also what _createEmisor stores when this field is left blank.
    m_pais = campo(tarjeta, QStringLiteral("pais"), QStringLiteral("USA"));
    layout->addWidget(ClientesUi::dosColumnas(conEtiqueta(QStringLiteral("Zip Code"), m_zipCode, tarjeta),
                                              conEtiqueta(QStringLiteral("País"), m_pais, tarjeta), tarjeta));

    agregarBotonesFormulario(tarjeta, layout, QStringLiteral("crearEmisor"));
    return tarjeta;
}

// Empties each field, the country included, since a blank country is stored as "USA" anyway. The
// phone's error is cleared apart from its text, so that no old message stays beside an empty
// field.
void EmisoresScreen::_resetForm() {
    for (QLineEdit *e : {m_nombre, m_email, m_empresa, m_municipio, m_provinciaEstado, m_zipCode, m_pais})
        e->clear();
    m_telefono->setText({});
    m_telefono->setError({});
    m_direccion->clear();
}

// Checks the form and hands the new row to guardarNuevo. Each failed check ends the coroutine with
// the typed values left in place, so the user can correct them.
PageTask<> EmisoresScreen::_createEmisor() {
    if (ocupado())
        co_return;
    // The phone is optional: an empty one skips the rule. Setting the error from value_or also
    // removes the message of an earlier attempt once the number passes.
    const QString telefono = m_telefono->text();
    const std::optional<QString> regla =
        telefono.isEmpty() ? std::nullopt
                           : ReglasTelefono::validarTelefonoEmisor(QStringLiteral("Estados Unidos"), telefono);
    m_telefono->setError(regla.value_or(QString()));
    if (regla)
        co_return;
    if (m_nombre->text().isEmpty() || m_email->text().isEmpty()) {
        _showErrorDialog(QStringLiteral("Por favor completa los campos obligatorios"));
        co_return;
    }
    // Without a company the row would have no tenant_id, and the dereference further down needs a
    // value.
    if (!m_tenantId) {
        _showErrorDialog(kSinEmpresa);
        co_return;
    }
    setCreando(true);
    // Spaces, hyphens and parentheses are dropped before counting: "(305) 555-0100" becomes
    // "3055550100", ten characters, and is accepted.
    QString limpio = telefono.trimmed();
    limpio.remove(QRegularExpression(QStringLiteral("[\\s\\-()]")));
    if (!limpio.isEmpty() && limpio.size() != 10) {
        // The busy state was set just above, so this exit has to end it; otherwise the form would
        // stay blocked after the dialog.
        setCreando(false);
        _showErrorDialog(QStringLiteral("El teléfono debe tener exactamente 10 dígitos"));
        co_return;
    }
    const QString pais = m_pais->text().trimmed();
    // An empty phone is written as JSON null, not as an empty text, so "no phone" has one form in
    // the table.
    const QJsonObject fila{
        {QStringLiteral("nombre"), m_nombre->text().trimmed()},
        {QStringLiteral("email"), m_email->text().trimmed()},
        {QStringLiteral("telefono"), limpio.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(limpio)},
        {QStringLiteral("direccion"), ServiceText::trimmedOrNull(m_direccion->toPlainText())},
        {QStringLiteral("municipio"), ServiceText::trimmedOrNull(m_municipio->text())},
        {QStringLiteral("provincia_estado"), ServiceText::trimmedOrNull(m_provinciaEstado->text())},
        {QStringLiteral("zip_code"), ServiceText::trimmedOrNull(m_zipCode->text())},
        {QStringLiteral("pais"), pais.isEmpty() ? QStringLiteral("USA") : pais},
        {QStringLiteral("empresa"), ServiceText::trimmedOrNull(m_empresa->text())},
        {QStringLiteral("tenant_id"), *m_tenantId},
    };
    co_await guardarNuevo(fila);
}

// The detail is created without a parent, so whoever calls this takes ownership of it. The row is
// moved because this method has its own copy and does not need it again.
DetalleCliente *EmisoresScreen::nuevoDetalle(QJsonObject fila) {
    return new DetalleEmisorScreen(std::move(fila));
}
