/*
 * Builds a customer picker whose look and matching rules come from a variant struct. Rows enter
 * through setFilas, filtrar narrows them by the search text into the list model, and a click
 * reaches elegir, which stores a copy of the row and emits seleccionCambiada. The choice, the open
 * flag and the model's row count together decide what is visible, and actualizarVista turns them
 * into widget visibility, so code that changes one of them calls it afterwards. A choice set by
 * the page through setSeleccion updates the view without emitting.
 */
#include "widgets/ordenes/selector_cliente.h"

#include "platform/ui/cards.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "services/service_text.h"
#include "widgets/seccion_orden.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Lower-cases the cell but not the term, so the caller must pass a term already in lower case, as
// filtrar does. A missing value is matched against whatever text ofColumn gives for it.
bool contiene(const QJsonObject &fila, const char *columna, const QString &termino) {
    return ServiceText::ofColumn(fila, columna).toLower().contains(termino);
}

// A present, non-null value that contains the term (the edit page's pickers skip missing values).
bool contienePresente(const QJsonObject &fila, const char *columna, const QString &termino) {
    const QJsonValue v = fila.value(QLatin1String(columna));
    if (v.isNull() || v.isUndefined())
        return false;
    return ServiceText::ofValue(v).toLower().contains(termino);
}

// Names both the list rows and the chosen box, so the two agree on the placeholder. It stands in
// for a missing or null name; an empty string is not replaced.
QString nombreFila(const QJsonObject &fila) {
    const QJsonValue v = fila.value(QLatin1String("nombre"));
    return v.isNull() || v.isUndefined() ? QStringLiteral("Sin nombre") : ServiceText::ofValue(v);
}

// Two lines per row: the name, and the second line in grey when there is one.
class FilaClienteDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The 16 extra pixels are the 8 above and 8 below that paint trims from the rectangle, so the
    // two must change together. With a 15 pixel line a row is 31 high, or 46 with a second line.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const bool dos = !index.data(FilasClienteModel::SubtituloRole).toString().isEmpty();
        const int linea = option.fontMetrics.height();
        return QSize(200, dos ? 2 * linea + 16 : linea + 16);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // The view uses one painter for its rows, so the pen set here must not carry over into the
        // next one.
        painter->save();
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, QColor(0xF5, 0xF5, 0xF5));
        const QRect r = option.rect.adjusted(12, 8, -12, -8);
        const QString subtitulo = index.data(FilasClienteModel::SubtituloRole).toString();
        const int linea = option.fontMetrics.height();
        painter->setPen(QColor(0x21, 0x21, 0x21));
        painter->drawText(QRect(r.left(), r.top(), r.width(), linea), Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, r.width()));
        if (!subtitulo.isEmpty()) {
            painter->setPen(QColor(0x75, 0x75, 0x75));
            painter->drawText(QRect(r.left(), r.top() + linea, r.width(), linea), Qt::AlignLeft | Qt::AlignVCenter,
                              option.fontMetrics.elidedText(subtitulo, Qt::ElideRight, r.width()));
        }
        painter->setPen(QColor(0xEE, 0xEE, 0xEE));
        // Uses the full option rectangle rather than the inset r, so the separator runs from edge
        // to edge.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

// The subtitle function may be empty; data then answers with an empty string and the delegate
// draws one line.
FilasClienteModel::FilasClienteModel(std::function<QString(const QJsonObject &)> subtitulo, QObject *parent)
    : QAbstractListModel(parent)
    , m_subtitulo(std::move(subtitulo)) {}

void FilasClienteModel::setFilas(QList<QJsonObject> filas) {
    // The reset makes the view drop its indexes and measure again. Any QModelIndex taken before
    // this call is invalid afterwards.
    beginResetModel();
    m_filas = std::move(filas);
    endResetModel();
}

int FilasClienteModel::rowCount(const QModelIndex &parent) const {
    // A flat list: rows have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : int(m_filas.size());
}

QVariant FilasClienteModel::data(const QModelIndex &index, int role) const {
    // The row is checked against the current list because an index may have been taken before a
    // shorter list came in.
    if (!index.isValid() || index.row() >= m_filas.size())
        return {};
    const QJsonObject &fila = m_filas.at(index.row());
    if (role == Qt::DisplayRole)
        return nombreFila(fila);
    if (role == SubtituloRole)
        return m_subtitulo ? m_subtitulo(fila) : QString();
    return {};
}

// What is not set here keeps the struct's defaults: a press in the field opens the list, the field
// is at most 350 wide, the list at most 180 high, and after a choice the search text and field
// stay in place.
VarianteSelectorCliente VarianteSelectorCliente::crearEmisor() {
    VarianteSelectorCliente v;
    v.nombre = QStringLiteral("emisor");
    v.titulo = QStringLiteral("Emisor");
    v.icono = QStringLiteral("person");
    v.hint = QStringLiteral("Buscar emisor...");
    v.textoAgregar = QStringLiteral("Agregar Emisor");
    v.coincide = [](const QJsonObject &f, const QString &t) {
        return contiene(f, "nombre", t) || contiene(f, "telefono", t) || contiene(f, "email", t) ||
               contiene(f, "direccion", t);
    };
    v.subtitulo = [](const QJsonObject &f) { return ServiceText::ofColumn(f, "email"); };
    return v;
}

VarianteSelectorCliente VarianteSelectorCliente::crearDestinatario() {
    // Starts from the sender's variant and changes the texts, name and icon, so a change to
    // matching or subtitle in crearEmisor also applies here.
    VarianteSelectorCliente v = crearEmisor();
    v.nombre = QStringLiteral("destinatario");
    v.titulo = QStringLiteral("Destinatario");
    v.icono = QStringLiteral("location");
    v.hint = QStringLiteral("Buscar destinatario...");
    v.textoAgregar = QStringLiteral("Agregar Destinatario");
    return v;
}

VarianteSelectorCliente VarianteSelectorCliente::editarEmisor() {
    VarianteSelectorCliente v;
    v.nombre = QStringLiteral("emisor");
    v.titulo = QStringLiteral("Emisor");
    v.icono = QStringLiteral("person");
    v.hint = QStringLiteral("Buscar emisor...");
    v.textoAgregar = QStringLiteral("Agregar Emisor");
    v.anchoBusqueda = 400;
    v.altoMaxLista = 200;
    // With Siempre the list's visibility depends on whether something is chosen; the open flag is
    // not consulted.
    v.lista = Lista::Siempre;
    v.vaciarBusquedaAlElegir = true;
    v.soloCajaConSeleccion = true;
    v.coincide = [](const QJsonObject &f, const QString &t) {
        // The name is matched even when missing, through ofColumn, while a missing e-mail or phone
        // never matches.
        return contiene(f, "nombre", t) || contienePresente(f, "email", t) || contienePresente(f, "telefono", t);
    };
    v.subtitulo = [](const QJsonObject &f) { return ServiceText::ofColumn(f, "telefono"); };
    return v;
}

VarianteSelectorCliente VarianteSelectorCliente::editarDestinatario() {
    VarianteSelectorCliente v = editarEmisor();
    v.nombre = QStringLiteral("destinatario");
    v.titulo = QStringLiteral("Destinatario");
    v.icono = QStringLiteral("location");
    v.hint = QStringLiteral("Buscar destinatario...");
    v.textoAgregar = QStringLiteral("Agregar Destinatario");
    // Sizes and behaviour come from editarEmisor, but the address takes the place of the e-mail in
    // the search, so the match function is replaced, and the second line with it.
    v.coincide = [](const QJsonObject &f, const QString &t) {
        return contiene(f, "nombre", t) || contienePresente(f, "direccion", t) || contienePresente(f, "telefono", t);
    };
    v.subtitulo = [](const QJsonObject &f) { return ServiceText::ofColumn(f, "direccion"); };
    return v;
}

// lista keeps its AlTocar default, so a press in the search field opens the list here too, besides
// the two buttons.
VarianteSelectorCliente VarianteSelectorCliente::recogidaEmisor() {
    VarianteSelectorCliente v;
    v.nombre = QStringLiteral("emisor");
    v.titulo = QStringLiteral("Emisor (Cliente)");
    v.icono = QStringLiteral("person");
    v.hint = QStringLiteral("Buscar emisor...");
    v.hintConFoco = QStringLiteral("Nombre, email o teléfono");
    v.textoAgregar = QStringLiteral("Agregar Nuevo");
    v.textoBuscar = QStringLiteral("Buscar");
    v.textoBuscarOtro = QStringLiteral("Buscar otro emisor");
    v.anchoBusqueda = 350;
    v.anchoCaja = 500;
    v.altoMaxLista = 300;
    v.soloCajaConSeleccion = true;
    v.listaVaciaVisible = true;
    v.limpiarBusqueda = true;
    v.colorQuitar = QColor(0xE5, 0x39, 0x35);
    v.coincide = [](const QJsonObject &f, const QString &t) {
        return contiene(f, "nombre", t) || contiene(f, "email", t) || contiene(f, "telefono", t);
    };
    v.subtitulo = [](const QJsonObject &f) {
        // The separator is added unconditionally, so this text is never empty and each row of this
        // picker is two lines tall.
        return ServiceText::ofColumn(f, "telefono") + QStringLiteral(" - ") + ServiceText::ofColumn(f, "email");
    };
    v.detalleElegido = [](const QJsonObject &f) { return ServiceText::ofColumn(f, "telefono"); };
    return v;
}

SelectorCliente::SelectorCliente(VarianteSelectorCliente variante, QWidget *parent)
    : QWidget(parent)
    , m_variante(std::move(variante)) {
    // Object names are built from the variant's nombre, for example emisorSelector and
    // emisorLista. Two pickers on one page need different names to be told apart by a lookup.
    setObjectName(m_variante.nombre + QStringLiteral("Selector"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_caja = new RoundedCard(QColor(0xE8, 0xF5, 0xE9), 8, this);
    m_caja->setObjectName(m_variante.nombre + QStringLiteral("Elegido"));
    m_caja->setBorder(QColor(0x43, 0xA0, 0x47));
    auto *caja = new QHBoxLayout(m_caja);
    caja->setContentsMargins(10, 6, 6, 6);
    auto *check = new QLabel(m_caja);
    check->setPixmap(Icons::crisp(QStringLiteral("check_circle"), QColor(0x43, 0xA0, 0x47), 20, devicePixelRatioF()));
    // Long names end in "…" inside the box instead of being cut off at its edge.
    m_nombreElegido = new ElidedLabel(m_caja);
    m_nombreElegido->setObjectName(m_variante.nombre + QStringLiteral("NombreElegido"));
    QFont bold = m_nombreElegido->font();
    bold.setBold(true);
    m_nombreElegido->setFont(bold);
    m_quitar = new QPushButton(m_caja);
    m_quitar->setObjectName(m_variante.nombre + QStringLiteral("Quitar"));
    m_quitar->setFlat(true);
    m_quitar->setIcon(Icons::icon(QStringLiteral("close"), m_variante.colorQuitar, 18));
    m_quitar->setCursor(Qt::PointingHandCursor);
    m_detalleElegido = new ElidedLabel(m_caja);
    m_detalleElegido->setObjectName(m_variante.nombre + QStringLiteral("DetalleElegido"));
    m_detalleElegido->setStyleSheet(QStringLiteral("color: #757575; font-size: 11px;"));
    auto *textos = new QVBoxLayout;
    textos->setSpacing(0);
    textos->addWidget(m_nombreElegido);
    textos->addWidget(m_detalleElegido);
    caja->addWidget(check);
    caja->addLayout(textos, 1);
    caja->addWidget(m_quitar);
    // Zero means the box and the list follow the search field: 400 for the edit pickers, whereas
    // the pickup picker has a 350 field with a 500 box.
    const int anchoCaja = m_variante.anchoCaja > 0 ? m_variante.anchoCaja : m_variante.anchoBusqueda;
    m_caja->setMaximumWidth(anchoCaja);
    layout->addWidget(m_caja);
    // Without this text no button is made and m_buscarOtro stays null, so users of the pointer
    // must check it. The same goes for m_buscar and textoBuscar.
    if (!m_variante.textoBuscarOtro.isEmpty()) {
        m_buscarOtro = new QPushButton(Icons::icon(QStringLiteral("search"), QColor(0x19, 0x76, 0xD2), 18),
                                       m_variante.textoBuscarOtro, this);
        m_buscarOtro->setObjectName(m_variante.nombre + QStringLiteral("BuscarOtro"));
        m_buscarOtro->setStyleSheet(QStringLiteral("QPushButton { color: #1976D2; border: none; padding: 4px; }"));
        layout->addWidget(m_buscarOtro, 0, Qt::AlignLeft);
    }

    m_busqueda = FormularioOrden::campo(this, m_variante.nombre + QStringLiteral("Busqueda"), m_variante.hint,
                                        QStringLiteral("search"));
    m_busqueda->setMaximumWidth(m_variante.anchoBusqueda);
    m_busqueda->setClearButtonEnabled(m_variante.limpiarBusqueda);
    // Brings the field's focus changes and mouse presses to eventFilter, as QLineEdit has no
    // signals for focus in or a press.
    m_busqueda->installEventFilter(this);
    layout->addWidget(m_busqueda);

    m_modelo = new FilasClienteModel(m_variante.subtitulo, this);
    m_lista = new QListView(this);
    m_lista->setObjectName(m_variante.nombre + QStringLiteral("Lista"));
    m_lista->setModel(m_modelo);
    // A view does not take ownership of its delegate; the parent given here is what deletes it.
    m_lista->setItemDelegate(new FilaClienteDelegate(m_lista));
    m_lista->setMouseTracking(true);
    m_lista->setMaximumWidth(anchoCaja);
    m_lista->setMaximumHeight(m_variante.altoMaxLista);
    // Rows with and without a second line differ in height, so the view may not assume one size
    // for them all.
    m_lista->setUniformItemSizes(false);
    m_lista->setStyleSheet(QStringLiteral("QListView { border: 1px solid #E0E0E0; border-radius: 8px; }"));
    layout->addWidget(m_lista);

    m_agregar = new QPushButton(Icons::icon(QStringLiteral("add"), QColor(0x19, 0x76, 0xD2), 18),
                                m_variante.textoAgregar, this);
    m_agregar->setObjectName(m_variante.nombre + QStringLiteral("Agregar"));
    m_agregar->setCursor(Qt::PointingHandCursor);
    m_agregar->setStyleSheet(QStringLiteral("QPushButton { color: #1976D2; border: 1px solid #1976D2;"
                                            " border-radius: 8px; padding: 6px 12px; }"));
    auto *fila = new QHBoxLayout;
    if (!m_variante.textoBuscar.isEmpty()) {
        m_buscar = new QPushButton(Icons::icon(QStringLiteral("search"), Qt::white, 18), m_variante.textoBuscar, this);
        m_buscar->setObjectName(m_variante.nombre + QStringLiteral("Buscar"));
        m_buscar->setCursor(Qt::PointingHandCursor);
        m_buscar->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #1976D2; border: none;"
                                               " border-radius: 8px; padding: 6px 12px; }"));
        fila->addWidget(m_buscar);
    }
    fila->addWidget(m_agregar);
    fila->addStretch();
    // With a search button the buttons stand under the field and the list opens below them; otherwise the add
    // button comes after the list.
    if (m_buscar)
        layout->insertLayout(layout->indexOf(m_lista), fila);
    else
        layout->addLayout(fila);

    // Also fires when elegir clears the field, which means the model can be reset in the middle of
    // a choice.
    connect(m_busqueda, &QLineEdit::textChanged, this, [this] { filtrar(); });
    connect(m_lista, &QListView::clicked, this, &SelectorCliente::elegir);
    connect(m_quitar, &QPushButton::clicked, this, [this] {
        // Only drops the choice: the search text and the list's state stay.
        m_seleccion.reset();
        actualizarVista();
        // Emitted after the picker's own state is cleared, so a page that answers with
        // setSeleccion(std::nullopt) finds nothing to change and returns early.
        Q_EMIT seleccionCambiada(std::nullopt);
    });
    connect(m_agregar, &QPushButton::clicked, this, &SelectorCliente::agregarSolicitado);
    // Return in the field shows the results, as "Buscar" does; a second Return leaves them open.
    if (m_buscar)
        connect(m_busqueda, &QLineEdit::returnPressed, this, [this] {
            setListaAbierta(true);
            Q_EMIT buscarSolicitado();
        });
    // Either pointer may be null, depending on the variant. Both buttons flip the same flag, so
    // one can close what the other opened.
    for (QPushButton *boton : {m_buscar, m_buscarOtro}) {
        if (!boton)
            continue;
        connect(boton, &QPushButton::clicked, this, [this] {
            setListaAbierta(!m_abierta);
            Q_EMIT buscarSolicitado();
        });
    }
    // Touches nearly every widget built above, so it has to come after they all exist.
    actualizarVista();
}

// Emits nothing; the callers that act for the user emit buscarSolicitado themselves.
void SelectorCliente::setListaAbierta(bool abierta) {
    m_abierta = abierta;
    actualizarVista();
}

bool SelectorCliente::eventFilter(QObject *watched, QEvent *event) {
    // Swaps the placeholder with the focus. Variants without hintConFoco skip this and keep their
    // hint throughout.
    if (watched == m_busqueda && !m_variante.hintConFoco.isEmpty() &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_busqueda->setPlaceholderText(event->type() == QEvent::FocusIn ? m_variante.hintConFoco : m_variante.hint);
    if (watched == m_busqueda && event->type() == QEvent::MouseButtonPress &&
        m_variante.lista == VarianteSelectorCliente::Lista::AlTocar) {
        // A press opens and never toggles, so clicking again to move the cursor leaves the list
        // open. The event is still passed on below and reaches the field as usual.
        m_abierta = true;
        actualizarVista();
    }
    return QWidget::eventFilter(watched, event);
}

// Leaves the current choice alone, even when the new rows no longer contain it; dropping it is up
// to the caller.
void SelectorCliente::setFilas(const QList<QJsonObject> &filas) {
    m_filas = filas;
    if (m_variante.lista == VarianteSelectorCliente::Lista::Siempre)
        filtrar();
    else
        m_modelo->setFilas(m_filas);
    actualizarVista();
}

void SelectorCliente::setSeleccion(const std::optional<QJsonObject> &fila) {
    // An empty object counts as no choice, on both sides. Going from nullopt to an empty object is
    // therefore no change, and neither is setting an equal row again.
    const bool antes = m_seleccion && !m_seleccion->isEmpty();
    const bool ahora = fila && !fila->isEmpty();
    // The rows are dereferenced only when both are present: antes equals ahora, and ahora is true.
    if (antes == ahora && (!ahora || *m_seleccion == *fila))
        return;
    m_seleccion = ahora ? fila : std::nullopt;
    actualizarVista();
}

// Refers to the model's own list, so its contents change with the next filtering; copy it to keep
// a result.
const QList<QJsonObject> &SelectorCliente::filtradas() const {
    return m_modelo->filas();
}

void SelectorCliente::filtrar() {
    // Lower-cased once here, as the match functions expect, but not trimmed: a trailing space is
    // part of the term.
    const QString termino = m_busqueda->text().toLower();
    if (termino.isEmpty()) {
        m_modelo->setFilas(m_filas);
    } else {
        QList<QJsonObject> filtradas;
        // The list may share its data with the page's copy; iterating it as const keeps Qt from
        // making a deep copy.
        for (const QJsonObject &fila : std::as_const(m_filas))
            if (m_variante.coincide(fila, termino))
                filtradas.append(fila);
        m_modelo->setFilas(filtradas);
    }
    actualizarVista();
}

// The index counts rows of the filtered model, not of m_filas, so the row must be looked up in the
// model.
void SelectorCliente::elegir(const QModelIndex &index) {
    if (!index.isValid() || index.row() >= m_modelo->filas().size())
        return;
    // The row is copied before the search field is cleared. Clearing runs filtrar, which resets
    // the model, and after that the same index could point to another customer.
    m_seleccion = m_modelo->filas().at(index.row());
    m_abierta = false;
    if (m_variante.vaciarBusquedaAlElegir)
        m_busqueda->clear();
    actualizarVista();
    // Comes last, so a handler sees the final choice, a closed list and the updated view.
    Q_EMIT seleccionCambiada(m_seleccion);
}

// Derives all visibility afresh from the current state, so it can be called repeatedly and in any
// order with the setters.
void SelectorCliente::actualizarVista() {
    const bool elegido = m_seleccion && !m_seleccion->isEmpty();
    m_caja->setVisible(elegido);
    // The function is optional, and calling an empty std::function throws, so it is tested first.
    const QString detalle = elegido && m_variante.detalleElegido ? m_variante.detalleElegido(*m_seleccion) : QString();
    if (elegido)
        m_nombreElegido->setText(nombreFila(*m_seleccion));
    m_detalleElegido->setText(detalle);
    m_detalleElegido->setVisible(!detalle.isEmpty());
    const bool soloCaja = elegido && m_variante.soloCajaConSeleccion;
    m_busqueda->setVisible(!soloCaja);
    m_agregar->setVisible(!soloCaja);
    if (m_buscar)
        m_buscar->setVisible(!soloCaja);
    if (m_buscarOtro)
        m_buscarOtro->setVisible(elegido);
    // For AlTocar an open list without rows is hidden unless the variant wants the empty box. The
    // flag stays set meanwhile, so the list reappears once the text matches again.
    const bool lista = m_variante.lista == VarianteSelectorCliente::Lista::Siempre
                           ? !elegido
                           : m_abierta && (m_modelo->rowCount() > 0 || m_variante.listaVaciaVisible);
    m_lista->setVisible(lista && !soloCaja);
    // isVisibleTo asks whether the list would show if the picker did, so the height is also set
    // before the window first appears; isVisible would be false then.
    if (m_lista->isVisibleTo(this)) {
        // As tall as its rows, up to the variant's height.
        int alto = 4;
        // Stops measuring once the limit is reached, so a long list costs only a few rows. With 46
        // pixel rows and a limit of 180 the sum goes 4, 50, 96, 142, 188, and the height becomes
        // 180; two rows give 96.
        for (int i = 0; i < m_modelo->rowCount() && alto < m_variante.altoMaxLista; ++i)
            alto += m_lista->sizeHintForRow(i);
        m_lista->setFixedHeight(qMin(alto, m_variante.altoMaxLista));
    }
}
