/*
 * Serves the company list to a view as a filtered list model. The full list stays in m_empresas,
 * while m_visibles holds the indexes that pass the filter and m_filaPorId maps an id to its
 * visible row; filtrar rebuilds both whenever data or filter change. Statistics, expansion and
 * logos are kept apart from the rows, keyed by id or logo address, so they don't depend on row
 * numbers.
 */
#include "widgets/plataforma/empresas_model.h"

#include "services/plataforma/reglas_plataforma.h"

namespace {

QString idDe(const QJsonObject &empresa) {
    return empresa.value(QLatin1String("id")).toString();
}

} // namespace

EmpresasModel::EmpresasModel(QObject *parent)
    : QAbstractListModel(parent) {}

// Expansion, logos and filter are not cleared, so a reload keeps open companies open. m_visibles
// holds indexes into the replaced list, so filtrar must run before the reset ends and the view
// reads rows again.
void EmpresasModel::setDatos(QList<QJsonObject> empresas, const QList<QJsonObject> &stats, QString mes) {
    beginResetModel();
    m_empresas = std::move(empresas);
    m_mes = std::move(mes);
    m_stats.clear();
    // The first row of a company counts, as a lookup from the start of the list finds it.
    for (const QJsonObject &fila : stats) {
        const QString id = idDe(fila);
        if (!m_stats.contains(id))
            m_stats.insert(id, fila);
    }
    // Counts active companies in the whole list, whatever the filter shows.
    m_activas = 0;
    for (const QJsonObject &empresa : std::as_const(m_empresas))
        m_activas += ReglasPlataforma::activo(empresa) ? 1 : 0;
    filtrar();
    endResetModel();
}

void EmpresasModel::setFiltro(const QString &filtro) {
    beginResetModel();
    m_filtro = filtro;
    filtrar();
    endResetModel();
}

// Call it only inside a model reset, as it changes the rows without telling the view. With
// `activo` true, false, true, kActivos gives m_visibles [0, 2], so the third company is row 1.
void EmpresasModel::filtrar() {
    m_visibles.clear();
    m_filaPorId.clear();
    for (int i = 0; i < m_empresas.size(); ++i) {
        const QJsonValue activo = m_empresas[i].value(QLatin1String("activo"));
        // A company whose `activo` holds no value is neither active nor inactive here: "Todos" alone lists it.
        const bool mantener = m_filtro == kActivos     ? activo.toBool(false)
                              : m_filtro == kInactivos ? (activo.isBool() && !activo.toBool())
                                                       : true;
        if (mantener) {
            // The size before the append is the row the company is about to get. If an id repeats,
            // its last visible row wins.
            m_filaPorId.insert(idDe(m_empresas[i]), int(m_visibles.size()));
            m_visibles.append(i);
        }
    }
}

int EmpresasModel::filaDe(const QString &id) const {
    return m_filaPorId.value(id, -1);
}

QString EmpresasModel::idEn(int fila) const {
    return fila >= 0 && fila < m_visibles.size() ? idDe(m_empresas[m_visibles[fila]]) : QString();
}

// A company hidden by the filter still changes state, but without signals, and shows it once
// listed again.
void EmpresasModel::alternar(const QString &id) {
    if (!m_expandidas.remove(id))
        m_expandidas.insert(id);
    const int fila = filaDe(id);
    if (fila >= 0) {
        const QModelIndex i = index(fila);
        emit dataChanged(i, i, {ExpandidaRole});
        emit expansionCambiada(i);
    }
}

// Several companies may share an address, so the loop doesn't stop at the first match. The logo is
// stored even if no visible row uses it yet.
void EmpresasModel::setLogo(const QString &url, const QPixmap &logo) {
    m_logos.insert(url, logo);
    for (int fila = 0; fila < m_visibles.size(); ++fila) {
        if (m_empresas[m_visibles[fila]].value(QLatin1String("logo_url")).toString() == url) {
            const QModelIndex i = index(fila);
            emit dataChanged(i, i, {LogoRole});
        }
    }
}

int EmpresasModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_visibles.size());
}

QVariant EmpresasModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_visibles.size())
        return {};
    const QJsonObject &empresa = m_empresas[m_visibles[index.row()]];
    const QString id = idDe(empresa);
    switch (role) {
    case Qt::DisplayRole:
        return empresa.value(QLatin1String("nombre")).toString();
    case EmpresaRole:
        return empresa;
    case StatsRole:
        // Without statistics this is an empty object; TieneStatsRole tells that apart from a
        // stored row.
        return m_stats.value(id);
    case TieneStatsRole:
        return m_stats.contains(id);
    case ExpandidaRole:
        return m_expandidas.contains(id);
    case LogoRole:
        return m_logos.value(empresa.value(QLatin1String("logo_url")).toString());
    case MesRole:
        return m_mes;
    default:
        return {};
    }
}
