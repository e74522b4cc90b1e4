/*
 * Holds the loaded customers and presents a filtered view of them without copying rows. m_filas
 * keeps the load order, m_textos runs parallel to it, m_porId maps an id to a position in it, and
 * m_visibles lists the positions that pass the search. A load rebuilds the texts and the id map
 * first and then the visible list, which is computed from those texts; a new search needs only
 * that last step. The selection is held by id, so it survives filtering and reloading.
 */
#include "widgets/clientes/clientes_table_model.h"

#include "services/service_text.h"

namespace {

// Joins the searched texts of a row: a query cannot hold it, so no match runs from one text into the next.
constexpr QChar kSeparador = QChar(0);

} // namespace

ColumnaCliente ColumnaCliente::deColumna(QString titulo, int ancho, QString columna, QString siFalta) {
    // The lambda keeps its own copies of the column name and fallback, as it is called long after
    // this function returns. Only a null or absent value gives the fallback; an empty stored
    // string counts as a value.
    return {std::move(titulo), ancho, [columna, siFalta](const QJsonObject &fila) {
                const QJsonValue v = fila.value(columna);
                return v.isNull() || v.isUndefined() ? siFalta : ServiceText::ofValue(v);
            }};
}

ClientesTableModel::ClientesTableModel(QList<ColumnaCliente> columnas, QStringList camposBusqueda, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columnas(std::move(columnas))
    , m_camposBusqueda(std::move(camposBusqueda)) {}

QString ClientesTableModel::idDe(const QJsonObject &fila) {
    return ServiceText::ofValue(fila.value(QStringLiteral("id")));
}

// A table has no children, so a valid parent gets 0, as Qt expects of table models.
int ClientesTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_visibles.size());
}

int ClientesTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : PrimeraColumnaDeDatos + int(m_columnas.size());
}

int ClientesTableModel::anchoColumna(int columna) const {
    switch (columna) {
    case ColSeleccion:
        return 48;
    case ColAcciones:
        return 96;
    case ColNumero:
        return 56;
    default:
        // value() answers a default-made column when the position is out of range, so the width is
        // then 120.
        return m_columnas.value(columna - PrimeraColumnaDeDatos).ancho;
    }
}

QVariant ClientesTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_visibles.size())
        return {};
    const QJsonObject &f = mostrada(index.row());
    // Answered before the column is looked at, so the id can be read from any cell of the row.
    if (role == IdRole)
        return idDe(f);
    const int columna = index.column();
    if (columna == ColSeleccion && role == Qt::CheckStateRole)
        return estaSeleccionado(idDe(f)) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // The number is the place among the shown rows, not the stored id: row 0 reads "001", row
        // 999 reads "1000", and a search renumbers them.
        if (columna == ColNumero)
            return QStringLiteral("%1").arg(index.row() + 1, 3, 10, QLatin1Char('0'));
        if (columna >= PrimeraColumnaDeDatos)
            return m_columnas.at(columna - PrimeraColumnaDeDatos).texto(f);
    }
    return {};
}

QVariant ClientesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColSeleccion:
        return QString();
    case ColAcciones:
        return QStringLiteral("ACCIONES");
    case ColNumero:
        return QStringLiteral("ID");
    default:
        return m_columnas.value(section - PrimeraColumnaDeDatos).titulo;
    }
}

QString ClientesTableModel::textoBusqueda(const QJsonObject &fila) const {
    QString texto;
    for (const QString &campo : m_camposBusqueda) {
        // For the fields "Ana" and "55" the text is "ana", separator, "55", separator: a search
        // for "a5" finds nothing.
        texto += ServiceText::ofValue(fila.value(campo)).toLower();
        texto += kSeparador;
    }
    return texto;
}

// Must run whenever m_filas is replaced, before recalcular reads m_textos. If two rows share an
// id, the map keeps the later one.
void ClientesTableModel::prepararTextos() {
    m_textos.resize(m_filas.size());
    m_porId.clear();
    m_porId.reserve(m_filas.size());
    for (int i = 0; i < m_filas.size(); ++i) {
        m_textos[i] = textoBusqueda(m_filas.at(i));
        m_porId.insert(idDe(m_filas.at(i)), i);
    }
}

void ClientesTableModel::recalcular() {
    m_visibles.clear();
    m_visibles.reserve(m_filas.size());
    const QString consulta = m_consulta.toLower();
    // Going through the rows in order leaves m_visibles ascending, which the binary search in
    // estaMostrado relies on. If rows 1 and 3 match, it holds {1, 3} and shown row 1 is loaded row
    // 3.
    for (int i = 0; i < m_filas.size(); ++i) {
        if (consulta.isEmpty() || m_textos.at(i).contains(consulta))
            m_visibles.append(i);
    }
}

void ClientesTableModel::setFilas(QList<QJsonObject> filas) {
    beginResetModel();
    m_filas = std::move(filas);
    prepararTextos();
    recalcular();
    endResetModel();
    // The kept ids go into a separate list because setSeleccion empties m_seleccion before reading
    // its argument. This waits until the reset has ended, as setSeleccion emits dataChanged over
    // the new rows. When no id was lost, no selection signal goes out.
    QStringList quedan;
    for (const QString &id : std::as_const(m_seleccion)) {
        if (m_porId.contains(id))
            quedan << id;
    }
    if (quedan.size() != m_seleccion.size())
        setSeleccion(quedan);
}

std::optional<QJsonObject> ClientesTableModel::fila(const QString &id) const {
    const auto it = m_porId.constFind(id);
    if (it == m_porId.constEnd())
        return std::nullopt;
    return m_filas.at(*it);
}

// An unknown id is ignored. The id is the same, so m_porId stays right, and a row hidden by the
// search is updated without a signal.
void ClientesTableModel::actualizarFila(const QJsonObject &fila) {
    const auto it = m_porId.constFind(idDe(fila));
    if (it == m_porId.constEnd())
        return;
    const int i = *it;
    m_filas[i] = fila;
    // The row stays where it is until the search text changes, as the list shows it.
    m_textos[i] = textoBusqueda(fila);
    const int visible = int(m_visibles.indexOf(i));
    if (visible >= 0)
        Q_EMIT dataChanged(index(visible, 0), index(visible, columnCount() - 1));
}

void ClientesTableModel::filtrar(const QString &consulta) {
    beginResetModel();
    m_consulta = consulta;
    recalcular();
    endResetModel();
}

QStringList ClientesTableModel::idsMostrados() const {
    QStringList ids;
    ids.reserve(m_visibles.size());
    for (int i : m_visibles)
        ids << idDe(m_filas.at(i));
    return ids;
}

bool ClientesTableModel::estaMostrado(const QString &id) const {
    const auto it = m_porId.constFind(id);
    return it != m_porId.constEnd() && std::binary_search(m_visibles.cbegin(), m_visibles.cend(), *it);
}

// The list keeps the order of choosing and the set gives quick lookups; both must change together.
bool ClientesTableModel::alternarSeleccion(const QString &id) {
    const bool ahora = !m_seleccionSet.contains(id);
    if (ahora) {
        m_seleccion << id;
        m_seleccionSet.insert(id);
    } else {
        m_seleccion.removeOne(id);
        m_seleccionSet.remove(id);
    }
    // The whole tick column is repainted, which saves finding the row of the id. With no rows
    // shown there is no valid index to report.
    if (!m_visibles.isEmpty())
        Q_EMIT dataChanged(index(0, ColSeleccion), index(int(m_visibles.size()) - 1, ColSeleccion));
    Q_EMIT seleccionCambiada();
    return ahora;
}

void ClientesTableModel::setSeleccion(const QStringList &ids) {
    m_seleccion.clear();
    m_seleccionSet.clear();
    // A repeated id is taken once, at its first place, so list and set keep the same size.
    for (const QString &id : ids) {
        if (!m_seleccionSet.contains(id)) {
            m_seleccion << id;
            m_seleccionSet.insert(id);
        }
    }
    if (!m_visibles.isEmpty())
        Q_EMIT dataChanged(index(0, ColSeleccion), index(int(m_visibles.size()) - 1, ColSeleccion));
    Q_EMIT seleccionCambiada();
}
