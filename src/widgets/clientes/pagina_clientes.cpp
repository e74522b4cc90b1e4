/*
 * Runs a customer list page: it loads the company's rows, filters them by the search text, and
 * lets the user choose, open, create and delete them. The first load is queued by the constructor
 * and goes from _loadCurrentTenantId() through despuesDeEmpresa() to _cargarLista(), which
 * successful creates and deletes also use to refresh the table. The model holds the rows and the
 * chosen ids, while m_seleccionarTodo holds the state of the header's check box. Busy periods go
 * through setOcupado(), which switches both the list card and the create button. After a change to
 * the selection or the filter, actualizarCabecera() or mostrarContenido() must run to bring the
 * widgets into line.
 */
#include "widgets/clientes/pagina_clientes.h"

#include "platform/log.h"
#include "platform/ui/cards.h"
#include "platform/ui/fitted_scroll_area.h"
#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"
#include "platform/ui/snack_bar.h"
#include "platform/ui/spinner.h"
#include "services/current_user.h"
#include "widgets/clientes/clientes_table_delegate.h"
#include "widgets/clientes/clientes_ui.h"
#include "widgets/clientes/detalle_cliente.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcPaginaClientes, "quenzar.clientes.lista")

namespace {

// These are page indexes of m_contenido, so their order must match the order in which the
// constructor adds the circle, the table and the empty state.
enum Contenido { Espera, Tabla, Vacio };

} // namespace

PaginaClientes::PaginaClientes(TablaCliente tabla, TextosClientes textos, QList<ColumnaCliente> columnas,
                               QStringList camposBusqueda, QWidget *parent)
    : QWidget(parent)
    , m_tablaCliente(std::move(tabla))
    , m_textos(std::move(textos)) {
    // From here on the texts are read from m_textos, because the parameter has been moved from.
    setObjectName(m_textos.objectName);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    setPalette(pal);

    // Kept as a member because setFormulario() later inserts the form into it.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 20, 24, 20);
    m_layout->setSpacing(12);

    auto *cabecera = new QHBoxLayout;
    auto *titulo = ClientesUi::titulo(m_textos.titulo, this);
    titulo->setObjectName(QStringLiteral("tituloPagina"));
    cabecera->addWidget(titulo);
    m_insignia = new QLabel(this);
    m_insignia->setObjectName(QStringLiteral("insigniaSeleccion"));
    m_insignia->setStyleSheet(QStringLiteral("QLabel { background: #43A047; color: white; font-weight: bold;"
                                             " border-radius: 10px; padding: 3px 10px; }"));
    // Hidden, like the delete button below, until actualizarCabecera() finds something chosen.
    m_insignia->hide();
    cabecera->addWidget(m_insignia);
    cabecera->addStretch();
    m_eliminarSeleccionados =
        ClientesUi::boton(QStringLiteral("Eliminar seleccionados"), ClientesUi::kRojo, QStringLiteral("delete"), this);
    m_eliminarSeleccionados->setObjectName(QStringLiteral("eliminarSeleccionados"));
    m_eliminarSeleccionados->hide();
    cabecera->addWidget(m_eliminarSeleccionados);
    m_botonFormulario = ClientesUi::boton(m_textos.crear, ClientesUi::kNaranja, QStringLiteral("add"), this);
    m_botonFormulario->setObjectName(QStringLiteral("botonFormulario"));
    cabecera->addWidget(m_botonFormulario);
    m_layout->addLayout(cabecera);

    m_busqueda = new QLineEdit(this);
    m_busqueda->setObjectName(QStringLiteral("busqueda"));
    m_busqueda->setPlaceholderText(m_textos.pistaBusqueda);
    m_busqueda->setMinimumHeight(40);
    m_busqueda->setClearButtonEnabled(true);
    m_busqueda->addAction(Icons::icon(QStringLiteral("search"), QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    m_busqueda->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #E0E0E0;"
                                             " border-radius: 8px; padding: 0 8px; }"));
    m_layout->addWidget(m_busqueda);

    m_conteo = new QLabel(this);
    m_conteo->setObjectName(QStringLiteral("lineaConteo"));
    m_conteo->setStyleSheet(QStringLiteral("color: #616161;"));
    m_layout->addWidget(m_conteo);

    // The list card: a progress circle while loading, the table, or the empty state.
    auto *tarjeta = new RoundedCard(Qt::white, 10, this);
    tarjeta->setObjectName(QStringLiteral("tarjetaLista"));
    tarjeta->setBorder(QColor(0xE0, 0xE0, 0xE0));
    m_tarjetaLista = tarjeta;
    auto *tarjetaLayout = new QVBoxLayout(tarjeta);
    tarjetaLayout->setContentsMargins(8, 8, 8, 8);
    m_contenido = new QStackedWidget(tarjeta);
    tarjetaLayout->addWidget(m_contenido);

    auto *espera = new QWidget(m_contenido);
    auto *esperaLayout = new QVBoxLayout(espera);
    auto *spinner = new Spinner(espera);
    spinner->setObjectName(QStringLiteral("esperaLista"));
    esperaLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_contenido->addWidget(espera);

    // Created before the table's columns are sized, since their number and widths come from the
    // model.
    m_modelo = new ClientesTableModel(std::move(columnas), std::move(camposBusqueda), this);
    m_tabla = new QTableView(m_contenido);
    m_tabla->setObjectName(QStringLiteral("tablaClientes"));
    m_tabla->setModel(m_modelo);
    // Clicks inside a row come back as signals of the delegate that carry the row's id, and are
    // connected further down.
    m_delegado = new ClientesTableDelegate(m_tabla);
    m_tabla->setItemDelegate(m_delegado);
    // Qt's own selection is off because the chosen rows are ids kept in the model. That way a
    // chosen row can stay chosen while the search hides it.
    m_tabla->setSelectionMode(QAbstractItemView::NoSelection);
    m_tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabla->setFocusPolicy(Qt::NoFocus);
    m_tabla->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tabla->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tabla->setWordWrap(false);
    m_tabla->setShowGrid(false);
    m_tabla->setFrameShape(QFrame::NoFrame);
    m_tabla->setAlternatingRowColors(true);
    m_tabla->verticalHeader()->hide();
    // Fixed heights: a list of tens of thousands of rows is never measured row by row.
    m_tabla->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tabla->verticalHeader()->setDefaultSectionSize(44);
    QHeaderView *cabeceraTabla = m_tabla->horizontalHeader();
    // The user cannot drag the columns; the widths are the ones set in the loop below.
    cabeceraTabla->setSectionResizeMode(QHeaderView::Fixed);
    cabeceraTabla->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cabeceraTabla->setMinimumHeight(40);
    cabeceraTabla->setStyleSheet(QStringLiteral("QHeaderView::section { background: #FAFAFA; color: #424242;"
                                                " font-weight: bold; border: none; border-bottom: 1px solid #E0E0E0;"
                                                " padding-left: 8px; }"));
    for (int c = 0; c < m_modelo->columnCount(); ++c)
        m_tabla->setColumnWidth(c, m_modelo->anchoColumna(c));
    // The last column also takes whatever width the others leave.
    cabeceraTabla->setStretchLastSection(true);
    // The check box is a child of the header and in no layout, so nothing places it by itself. The
    // three connections below move it when the header's geometry, a column's width or the
    // horizontal scroll position changes.
    m_casillaTodos = new QCheckBox(cabeceraTabla);
    m_casillaTodos->setObjectName(QStringLiteral("seleccionarTodos"));
    connect(cabeceraTabla, &QHeaderView::geometriesChanged, this, &PaginaClientes::colocarCasillaTodos);
    connect(cabeceraTabla, &QHeaderView::sectionResized, this, &PaginaClientes::colocarCasillaTodos);
    connect(m_tabla->horizontalScrollBar(), &QScrollBar::valueChanged, this, &PaginaClientes::colocarCasillaTodos);
    m_contenido->addWidget(m_tabla);

    auto *vacio = new QWidget(m_contenido);
    auto *vacioLayout = new QVBoxLayout(vacio);
    vacioLayout->addStretch();
    auto *iconoVacio = new QLabel(vacio);
    iconoVacio->setPixmap(
        Icons::crisp(QStringLiteral("person_outline"), QColor(0xBD, 0xBD, 0xBD), 64, devicePixelRatioF()));
    vacioLayout->addWidget(iconoVacio, 0, Qt::AlignHCenter);
    m_vacio = new QLabel(vacio);
    m_vacio->setObjectName(QStringLiteral("textoVacio"));
    m_vacio->setStyleSheet(QStringLiteral("color: #757575; font-size: 15px;"));
    vacioLayout->addWidget(m_vacio, 0, Qt::AlignHCenter);
    m_limpiar = new QPushButton(QStringLiteral("Limpiar búsqueda"), vacio);
    m_limpiar->setObjectName(QStringLiteral("limpiarBusqueda"));
    m_limpiar->setFlat(true);
    m_limpiar->setCursor(Qt::PointingHandCursor);
    m_limpiar->setStyleSheet(QStringLiteral("QPushButton { color: #1976D2; border: none; padding: 6px; }"));
    vacioLayout->addWidget(m_limpiar, 0, Qt::AlignHCenter);
    vacioLayout->addStretch();
    m_contenido->addWidget(vacio);
    m_layout->addWidget(tarjeta, 1);
    // Takes the space the list leaves while a form stands in its place.
    m_layout->addStretch(0);

    // One button opens and closes the form by turning the current state around.
    connect(m_botonFormulario, &QPushButton::clicked, this, [this] { mostrarFormulario(!m_formularioVisible); });
    connect(m_eliminarSeleccionados, &QPushButton::clicked, this, [this] { _eliminarSeleccionados(); });
    // Clearing the text emits textChanged, which runs _filtrar(), so the full list returns without
    // a further call.
    connect(m_limpiar, &QPushButton::clicked, m_busqueda, &QLineEdit::clear);
    // Uses clicked, not toggled: actualizarCabecera() calls setChecked(), which would emit toggled
    // and run _toggleSelectAll() although the user pressed nothing.
    connect(m_casillaTodos, &QCheckBox::clicked, this, [this](bool v) { _toggleSelectAll(v); });
    connect(m_delegado, &ClientesTableDelegate::seleccionPulsada, this, &PaginaClientes::_toggleSelect);
    connect(m_delegado, &ClientesTableDelegate::eliminarPulsado, this, [this](const QString &id) { _eliminar(id); });
    // The model is asked for the row at the time of the click; if the id has none, nothing opens.
    connect(m_delegado, &ClientesTableDelegate::verPulsado, this, [this](const QString &id) {
        if (const std::optional<QJsonObject> fila = m_modelo->fila(id))
            abrirDetalle(*fila);
    });
    connect(m_modelo, &ClientesTableModel::seleccionCambiada, this, &PaginaClientes::actualizarCabecera);

    actualizarCabecera();
    mostrarContenido();
    // From the event loop: a message of the company step needs the page in its window.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The page is the context object of this queued call, so Qt drops the call if the page
            // is destroyed before the event loop gets to it.
            _loadCurrentTenantId();
            connect(m_busqueda, &QLineEdit::textChanged, this, &PaginaClientes::_filtrar);
        },
        Qt::QueuedConnection);
}

// The number and the noun are joined without a separator, so `singular` must bring its own leading
// space. With " emisor" and the ending "es", 1 gives "1 emisor encontrado", 2 gives "2 emisores
// encontrados" and 0 takes the plural as well.
QString PaginaClientes::textoConteo(int n) const {
    return QString::number(n) + m_textos.singular + (n == 1 ? QString() : m_textos.finalPlural) +
           QStringLiteral(" encontrado") + (n == 1 ? QString() : QStringLiteral("s"));
}

void PaginaClientes::setFormulario(QWidget *formulario, QWidget *primerCampo) {
    m_primerCampo = primerCampo;
    // The form shows whole where the window has room (at 1280 × 800, in the list's place), and scrolls where it
    // has not, so opening it never asks the window for more height.
    auto *marco = new FittedScrollArea(this);
    marco->setObjectName(QStringLiteral("marcoFormulario"));
    marco->setLeastHeight(220);
    marco->setWidget(formulario);
    m_formulario = marco;
    // Inserting at the card's index puts the form directly above the list, wherever the card
    // stands in the layout.
    m_layout->insertWidget(m_layout->indexOf(m_tarjetaLista), marco);
    // The form may be set after mostrarFormulario() has run, so it takes over the state already
    // recorded.
    marco->setVisible(m_formularioVisible);
}

// Keeps the flag, the button's text and icon, the form and the list card in step, so other methods
// open or close the form through here. It can run before setFormulario(), hence the checks on
// m_formulario.
void PaginaClientes::mostrarFormulario(bool visible) {
    m_formularioVisible = visible;
    m_botonFormulario->setText(visible ? QStringLiteral("Cancelar") : m_textos.crear);
    m_botonFormulario->setIcon(Icons::icon(visible ? QStringLiteral("close") : QStringLiteral("add"), Qt::white, 18));
    if (m_formulario)
        m_formulario->setVisible(visible);
    // The list gives way only when the form is open and the texts ask for it; with
    // `formularioOcultaLista` off, both stand one above the other.
    m_tarjetaLista->setVisible(!(visible && m_textos.formularioOcultaLista));
    if (visible && m_formulario) {
        // The last create left the view at its button: the next sender is typed from the top.
        m_formulario->verticalScrollBar()->setValue(0);
        if (m_primerCampo)
            m_primerCampo->setFocus(Qt::OtherFocusReason);
    }
}

// Adds the row with the cancel and create buttons to a form. It also sets m_crear, which from then
// on shows the waiting state whenever the page is busy.
void PaginaClientes::agregarBotonesFormulario(QWidget *tarjeta, QVBoxLayout *layout, const QString &objectName) {
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), tarjeta);
    cancelar->setObjectName(QStringLiteral("cancelarFormulario"));
    cancelar->setFlat(true);
    botones->addWidget(cancelar);
    m_crear = new BotonEspera(m_textos.crear, ClientesUi::kVerde, tarjeta);
    m_crear->setObjectName(objectName);
    botones->addWidget(m_crear);
    layout->addLayout(botones);
    connect(cancelar, &QPushButton::clicked, this, &PaginaClientes::cancelarFormulario);
    connect(m_crear, &QPushButton::clicked, this, [this] { crear(); });
}

void PaginaClientes::cancelarFormulario() {
    // Only hides the form; no field is reset here, unlike after a successful create.
    mostrarFormulario(false);
}

void PaginaClientes::setCreando(bool creando) {
    // A create shares the busy state of loads and deletes, so _eliminar() refuses to start while
    // one is running.
    setOcupado(creando);
}

PageTask<> PaginaClientes::guardarNuevo(QJsonObject fila) {
    const ResultadoClientes r = co_await ClientesService::crear(m_tablaCliente, fila);
    // On success the busy state passes on to _cargarLista(), which clears it when the load ends.
    // The failure branch loads nothing and has to clear it itself; the form stays open there with
    // its text.
    if (r.hecho()) {
        _resetForm();
        mostrarFormulario(false);
        co_await _cargarLista();
        // Shown after the reload has ended, so the message does not appear over the progress
        // circle.
        mostrarExito(m_textos.exitoCrear);
    } else {
        setOcupado(false);
        _showErrorDialog(m_textos.errorCrear + r.textoError());
    }
    Q_EMIT escrituraTerminada();
}

PageTask<> PaginaClientes::abrirDetalle(QJsonObject fila) {
    Navigator *navigator = Navigator::of(this);
    // Checked before the detail page is created, so that no page is built that nobody would show.
    if (!navigator)
        co_return;
    DetalleCliente *detalle = nuevoDetalle(std::move(fila));
    // There are two ways to bring the list up to date: each save patches its own row through
    // filaGuardada, or the whole list loads again once the detail page has closed.
    // `recargarTrasDetalle` picks one of them, so the two do not both run.
    if (!m_textos.recargarTrasDetalle) {
        // The detail's saved values go into this list's own row: no load.
        connect(detalle, &DetalleCliente::filaGuardada, this,
                [this](const QJsonObject &guardada) { m_modelo->actualizarFila(guardada); });
    }
    co_await navigator->push(detalle);
    if (m_textos.recargarTrasDetalle)
        co_await _cargarLista();
}

// Does nothing by itself. _loadCurrentTenantId() awaits it between learning the company and
// loading the rows, so work placed here ends before the first load starts.
PageTask<> PaginaClientes::despuesDeEmpresa() {
    co_return;
}

PageTask<> PaginaClientes::_loadCurrentTenantId() {
    const CurrentUserResult usuario = co_await CurrentUser::loadCurrentTenantId();
    // Without a session the page ends quietly, with no dialog. listaCargada is still sent, so
    // whoever waits for the first load is not left waiting.
    if (usuario.status == CurrentUserResult::Status::SinSesion) {
        Q_EMIT listaCargada();
        co_return;
    }
    if (!usuario.ok()) {
        _showErrorDialog(QStringLiteral("Error al cargar información de la empresa"));
        Q_EMIT listaCargada();
        co_return;
    }
    // Must be set before the two calls below: _cargarLista() gives up without a company.
    m_tenantId = usuario.tenantId();
    co_await despuesDeEmpresa();
    co_await _cargarLista();
}

PageTask<> PaginaClientes::_cargarLista() {
    // The check also makes the dereference of m_tenantId below valid.
    if (!m_tenantId) {
        Log::warning(lcPaginaClientes(), QStringLiteral("Sin empresa: no se cargan %1").arg(m_tablaCliente.tabla));
        Q_EMIT listaCargada();
        co_return;
    }
    setOcupado(true);
    const ResultadoClientes r = co_await ClientesService::cargar(m_tablaCliente, *m_tenantId);
    if (r.hecho()) {
        m_modelo->setFilas(r.filas); // the search as it stands applies to the new rows
        // The select-all mark stands for "every shown row": rows that came or went make it a question again.
        if (m_seleccionarTodo && m_modelo->seleccion().size() != m_modelo->mostradas())
            m_seleccionarTodo = false;
    } else {
        // The model is not touched after a failed load, so the rows from before stay in the table.
        _showErrorDialog(m_textos.errorCargar + r.error);
    }
    // Ends the busy state whoever began it, which guardarNuevo() relies on. It also runs
    // mostrarContenido(), and that is what brings the new rows and their count to the screen.
    setOcupado(false);
    Q_EMIT listaCargada();
}

void PaginaClientes::_filtrar() {
    m_modelo->filtrar(m_busqueda->text());
    // The filter may have emptied the table or filled it again, so the count and the visible page
    // are worked out anew.
    mostrarContenido();
}

// Taking out a single row clears the select-all mark. Adding one sets it once as many rows are
// chosen as are shown: with 3 rows on show, the third choice checks the box.
void PaginaClientes::_toggleSelect(const QString &id) {
    if (!m_modelo->alternarSeleccion(id))
        m_seleccionarTodo = false;
    else if (m_modelo->seleccion().size() == m_modelo->mostradas())
        m_seleccionarTodo = true;
    actualizarCabecera();
}

void PaginaClientes::_toggleSelectAll(bool valor) {
    m_seleccionarTodo = valor;
    // Only the rows that the search lets through are chosen, so checking the box under a filter
    // does not reach hidden rows. Unchecking it passes an empty list, which clears the selection.
    m_modelo->setSeleccion(valor ? m_modelo->idsMostrados() : QStringList());
    actualizarCabecera();
}

// Deletes one row in steps: count the orders that use it, ask the user, delete, reload. `id` is
// taken by value because it must last through several waits.
PageTask<> PaginaClientes::_eliminar(QString id) {
    // A running load, create or delete makes the click do nothing.
    if (!m_tenantId || m_ocupado)
        co_return;
    setOcupado(true);
    const ResultadoClientes usos = co_await ClientesService::contarUsos(m_tablaCliente, *m_tenantId, id);
    // Busy covers the count alone, so the list is back on view behind whichever dialog follows.
    setOcupado(false);
    if (!usos.hecho()) {
        _showErrorDialog(m_textos.errorVerificarUso + usos.error);
        co_return;
    }
    if (usos.total > 0) {
        // The orders' foreign key refuses the delete: say so instead of offering it.
        const QString texto = m_textos.textoEnUso + QString::number(usos.total) + u' ' +
                              (usos.total == 1 ? QStringLiteral("orden") : QStringLiteral("órdenes")) + u'.';
        co_await ClientesUi::avisarEnUso(this, m_textos.tituloEnUso, texto, m_textos.rechazoPorUso);
        co_return;
    }
    // Asked after the count, so the user is not offered a delete that is already known to be
    // refused.
    if (!co_await ClientesUi::confirmar(this, QStringLiteral("Confirmar Eliminación"), m_textos.preguntaEliminar,
                                        QStringLiteral("Eliminar")))
        co_return;
    setOcupado(true);
    const ResultadoClientes r = co_await ClientesService::eliminar(m_tablaCliente, *m_tenantId, id);
    switch (r.estado) {
    case ResultadoClientes::Estado::Hecho:
        co_await _cargarLista();
        mostrarExito(m_textos.exitoEliminar);
        break;
    // An order may have come to use the row after the count, while the question was open; the
    // answer of the delete itself decides.
    case ResultadoClientes::Estado::EnUso:
        _showErrorDialog(m_textos.rechazoPorUso);
        break;
    case ResultadoClientes::Estado::SinFila:
        _showErrorDialog(m_textos.errorEliminar + ResultadoClientes::kSinFila);
        break;
    case ResultadoClientes::Estado::Error:
        _showErrorDialog(m_textos.errorEliminar + r.error);
        break;
    }
    // The failure cases have had no reload to end the busy state. After a successful delete
    // _cargarLista() has already done so, and the repeat changes nothing.
    setOcupado(false);
    Q_EMIT escrituraTerminada();
}

// Deletes the chosen rows that no order uses, after one question for all of them. Rows in use are
// left out rather than stopping the rest.
PageTask<> PaginaClientes::_eliminarSeleccionados() {
    // A flag of its own is needed because m_ocupado is not set during the check for use and the
    // question, and a second run must not start then either.
    if (m_eliminandoVarios)
        co_return;
    // Without a company nothing could be listed, let alone chosen: that is what the user must hear.
    if (!m_tenantId) {
        _showErrorDialog(kSinEmpresa);
        co_return;
    }
    // The method works on this copy, so what is checked, asked about and deleted stays the same
    // list however the selection changes during the waits.
    const QStringList seleccion = m_modelo->seleccion();
    if (seleccion.isEmpty()) {
        // An empty text means that the page says nothing when no row is chosen.
        if (!m_textos.sinSeleccion.isEmpty())
            _showErrorDialog(m_textos.sinSeleccion);
        co_return;
    }
    // Set only after the early returns above. From here on the method has a single way out, at the
    // end, where the flag and the button are reset; a co_return added in between would leave both
    // stuck.
    m_eliminandoVarios = true;
    m_eliminarSeleccionados->setEnabled(false);
    const ResultadoClientes uso = co_await ClientesService::enUso(m_tablaCliente, *m_tenantId, seleccion);
    QStringList borrables;
    int ocultos = 0;
    // A set makes each lookup below cheap even when thousands of rows are chosen.
    const QSet<QString> enUso(uso.ids.cbegin(), uso.ids.cend());
    // Splits the selection. With 5 chosen, 2 of them in use and 1 of the rest hidden by the
    // search, `borrables` ends with 3 ids and `ocultos` with 1.
    for (const QString &id : seleccion) {
        if (enUso.contains(id))
            continue;
        borrables << id;
        if (!m_modelo->estaMostrado(id))
            ++ocultos;
    }
    // Stays false when the check fails or when every chosen row is in use, so those branches skip
    // the delete but still reach the clean-up.
    bool confirmado = false;
    // Tested first: after a failed check the ids in `borrables` have not been cleared for
    // deletion, so they must not reach the question.
    if (!uso.hecho()) {
        _showErrorDialog(m_textos.errorEliminarVarios + uso.error);
    } else if (borrables.isEmpty()) {
        _showErrorDialog(m_textos.todosEnUso);
    } else {
        // The question counts what will really be deleted: rows the search hides and rows orders name are said.
        QString pregunta = m_textos.preguntaEliminarVarios(int(borrables.size()));
        if (ocultos > 0)
            pregunta += QStringLiteral("\n\n%1 de ellos no se muestra(n) con la búsqueda actual.").arg(ocultos);
        if (!enUso.isEmpty())
            pregunta += QStringLiteral("\n\n%1 seleccionado(s) no se eliminará(n) porque está(n) siendo usado(s) en "
                                       "una o más órdenes.")
                            .arg(enUso.size());
        confirmado =
            co_await ClientesUi::confirmar(this, m_textos.tituloEliminarVarios, pregunta, QStringLiteral("Eliminar"));
    }
    if (confirmado) {
        setOcupado(true);
        const ResultadoClientes r = co_await ClientesService::eliminarVarios(m_tablaCliente, *m_tenantId, borrables);
        switch (r.estado) {
        case ResultadoClientes::Estado::Hecho:
            // The mark and the selection are emptied before the reload, so that deleted ids do not
            // stay chosen. In the other cases the selection remains, and the user can try again.
            m_seleccionarTodo = false;
            m_modelo->setSeleccion({});
            co_await _cargarLista();
            // The number comes from the ids the service returns, not from the number asked for.
            mostrarExito(m_textos.exitoEliminarVarios(int(r.ids.size())));
            break;
        // An order began to use one of the rows after the check above.
        case ResultadoClientes::Estado::EnUso:
            _showErrorDialog(m_textos.rechazoVariosPorUso);
            break;
        case ResultadoClientes::Estado::SinFila:
            _showErrorDialog(m_textos.errorEliminarVarios + ResultadoClientes::kSinFila);
            break;
        case ResultadoClientes::Estado::Error:
            _showErrorDialog(m_textos.errorEliminarVarios + r.error);
            break;
        }
        setOcupado(false);
    }
    m_eliminandoVarios = false;
    m_eliminarSeleccionados->setEnabled(true);
    // The badge and the delete button follow the selection as it now stands, which is empty after
    // a successful delete.
    actualizarCabecera();
    Q_EMIT escrituraTerminada();
}

void PaginaClientes::setOcupado(bool ocupado) {
    // The flag is set before mostrarContenido() runs, because that method reads it to choose the
    // page. m_crear is null until agregarBotonesFormulario() has run, hence the check.
    m_ocupado = ocupado;
    // The create button says it cannot be used now, rather than ignore a click during a load or a delete.
    if (m_crear)
        m_crear->setEsperando(ocupado);
    mostrarContenido();
}

void PaginaClientes::_showErrorDialog(const QString &texto) {
    // The message goes to the log as well as to the user.
    Log::error(lcPaginaClientes(), texto);
    ClientesUi::mostrarError(this, texto);
}

void PaginaClientes::mostrarExito(const QString &texto) {
    SnackBar::show(this, texto, SnackKind::Success, 3s);
}

// Draws the header from the selection and the mark and changes neither, so it may be called at any
// time. With nothing chosen, the badge and the delete button disappear.
void PaginaClientes::actualizarCabecera() {
    const qsizetype n = m_modelo->seleccion().size();
    m_insignia->setText(QString::number(n) + QStringLiteral(" seleccionado(s)"));
    m_insignia->setVisible(n > 0);
    m_eliminarSeleccionados->setVisible(n > 0);
    m_casillaTodos->setChecked(m_seleccionarTodo);
}

// Picks the card's page by priority: busy comes before rows, and rows before the empty state. The
// count is refreshed in all three cases, even under the progress circle.
void PaginaClientes::mostrarContenido() {
    const int n = m_modelo->mostradas();
    m_conteo->setText(textoConteo(n));
    if (m_ocupado) {
        m_contenido->setCurrentIndex(Espera);
        return;
    }
    if (n > 0) {
        m_contenido->setCurrentIndex(Tabla);
        // The table may have been hidden while the header changed, so the check box is placed
        // again once the table is the current page.
        colocarCasillaTodos();
        return;
    }
    // An empty list has two meanings: a search without hits, which offers the button to clear it,
    // or no records at all, where that button would be of no use.
    const bool conBusqueda = !m_busqueda->text().isEmpty();
    m_vacio->setText(conBusqueda ? m_textos.sinResultados : m_textos.sinRegistros);
    m_limpiar->setVisible(conBusqueda);
    m_contenido->setCurrentIndex(Vacio);
}

// Centres the check box in the selection column. The viewport position already includes the
// horizontal scroll: with a column 48 wide and a box 18 wide, x is 15 unscrolled and -25 after
// scrolling 40 pixels.
void PaginaClientes::colocarCasillaTodos() {
    QHeaderView *cabecera = m_tabla->horizontalHeader();
    const QSize tam = m_casillaTodos->sizeHint();
    const int x = cabecera->sectionViewportPosition(ClientesTableModel::ColSeleccion) +
                  (cabecera->sectionSize(ClientesTableModel::ColSeleccion) - tam.width()) / 2;
    m_casillaTodos->setGeometry(x, (cabecera->height() - tam.height()) / 2, tam.width(), tam.height());
    // Hides the box once it lies wholly beyond the left edge: in that example -25 + 18 = -7, which
    // is not above 0.
    m_casillaTodos->setVisible(x + tam.width() > 0);
}
