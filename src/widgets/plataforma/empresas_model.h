#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>

// The companies of the platform console with their statistics, as the status filter keeps them, newest first.
// A list model, so a thousand companies cost only the rows on screen; the cards are drawn by
// TarjetaEmpresaDelegate.
class EmpresasModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Rol {
        EmpresaRole = Qt::UserRole + 1, // the `tenants` row (QJsonObject)
        StatsRole,                      // its `tenant_stats` row (QJsonObject, empty when there is none)
        TieneStatsRole,                 // whether there is one
        ExpandidaRole,                  // the card shows its statistics
        LogoRole,                       // the logo picture, once loaded (QPixmap, null before)
        MesRole,                        // the month whose money the cards show ("2025-06")
    };

    // Status filter values.
    static inline const QString kTodos = QStringLiteral("TODOS");
    static inline const QString kActivos = QStringLiteral("ACTIVOS");
    static inline const QString kInactivos = QStringLiteral("INACTIVOS");

    explicit EmpresasModel(QObject *parent = nullptr);

    // The loaded companies (newest first), every statistics row and the month ("2025-06") of the reader's calendar
    // when they were read, whose money the cards show; the filter and the open cards stay.
    void setDatos(QList<QJsonObject> empresas, const QList<QJsonObject> &stats, QString mes);
    void setFiltro(const QString &filtro);
    const QString &filtro() const { return m_filtro; }

    const QList<QJsonObject> &empresas() const { return m_empresas; }
    // The statistics row of a company, or none (empty object).
    QJsonObject stats(const QString &id) const { return m_stats.value(id); }
    bool tieneStats(const QString &id) const { return m_stats.contains(id); }
    const QString &mes() const { return m_mes; }
    int total() const { return int(m_empresas.size()); }
    int activas() const { return m_activas; }
    // The filtered row of a company, or -1.
    int filaDe(const QString &id) const;
    QString idEn(int fila) const;

    void alternar(const QString &id);
    bool expandida(const QString &id) const { return m_expandidas.contains(id); }
    void setLogo(const QString &url, const QPixmap &logo);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    // A card was opened or closed: its height changes.
    void expansionCambiada(const QModelIndex &index);

private:
    void filtrar();

    QList<QJsonObject> m_empresas;
    QHash<QString, QJsonObject> m_stats;
    QString m_mes;
    QList<int> m_visibles; // indexes into m_empresas
    QHash<QString, int> m_filaPorId;
    QString m_filtro = kTodos;
    int m_activas = 0;
    QSet<QString> m_expandidas;
    QHash<QString, QPixmap> m_logos; // by address
};
