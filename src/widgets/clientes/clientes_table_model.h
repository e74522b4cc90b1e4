#pragma once

#include <QAbstractTableModel>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

// A column of a customers table after the three fixed ones (selection, actions, running number).
struct ColumnaCliente {
    QString titulo;
    int ancho = 120;
    std::function<QString(const QJsonObject &)> texto;

    // A column that shows `columna` as stored, or `siFalta` when the row has no value.
    static ColumnaCliente deColumna(QString titulo, int ancho, QString columna, QString siFalta);
};

// The rows of a customers list as last loaded, the ones the search lets through (the shown rows, in load order)
// and the selection (ids in the order they were chosen). One row per shown customer; the view holds no widget per
// row, so a company of tens of thousands opens and searches at once.
class ClientesTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum ColumnaFija { ColSeleccion, ColAcciones, ColNumero, PrimeraColumnaDeDatos };
    static constexpr int IdRole = Qt::UserRole + 1;

    // `camposBusqueda`: the columns whose text the search looks in.
    ClientesTableModel(QList<ColumnaCliente> columnas, QStringList camposBusqueda, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int anchoColumna(int columna) const;

    // Replaces the rows and applies the search again. Ids that left the list leave the selection.
    void setFilas(QList<QJsonObject> filas);
    const QList<QJsonObject> &filas() const { return m_filas; }
    std::optional<QJsonObject> fila(const QString &id) const;
    // Replaces the row with the same id (a detail page's saved values) without a load.
    void actualizarFila(const QJsonObject &fila);

    // The search: a row is shown when one of its searched texts, lower-cased, contains `consulta` lower-cased
    // (not trimmed, accents as typed). An empty text shows every row.
    void filtrar(const QString &consulta);
    const QString &consulta() const { return m_consulta; }
    int mostradas() const { return int(m_visibles.size()); }
    const QJsonObject &mostrada(int fila) const { return m_filas.at(m_visibles.at(fila)); }
    QStringList idsMostrados() const;
    bool estaMostrado(const QString &id) const;

    const QStringList &seleccion() const { return m_seleccion; }
    bool estaSeleccionado(const QString &id) const { return m_seleccionSet.contains(id); }
    // Adds or removes one id; answers whether it is selected now.
    bool alternarSeleccion(const QString &id);
    void setSeleccion(const QStringList &ids);

    static QString idDe(const QJsonObject &fila);

Q_SIGNALS:
    void seleccionCambiada();

private:
    QString textoBusqueda(const QJsonObject &fila) const;
    void prepararTextos();
    void recalcular();

    QList<ColumnaCliente> m_columnas;
    QStringList m_camposBusqueda;
    QList<QJsonObject> m_filas;
    QVector<QString> m_textos; // the searched texts of each row, lower-cased, joined by a character no one types
    QHash<QString, int> m_porId;
    QVector<int> m_visibles;
    QString m_consulta;
    QStringList m_seleccion;
    QSet<QString> m_seleccionSet;
};
