#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QListView>
#include <QStyledItemDelegate>

// The entries of a ticket list, in display order.
class TicketsModel : public QAbstractListModel {
    Q_OBJECT
public:
    // What the line under the title names: the kind of problem (the company's list) or the company with a
    // "PENDIENTE" tag after the title of a waiting ticket (the desk's list).
    enum class Vista { Empresa, Escritorio };

    TicketsModel(Vista vista, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    // Qt::DisplayRole: the title; Qt::UserRole: the ticket id.
    QVariant data(const QModelIndex &index, int role) const override;

    Vista vista() const { return m_vista; }
    const QList<QJsonObject> &tickets() const { return m_tickets; }
    const QJsonObject &at(int row) const { return m_tickets.at(row); }
    void setTickets(QList<QJsonObject> tickets);
    // The highlighted entry.
    void setElegido(const QString &id);
    const QString &elegido() const { return m_elegido; }

    // The line under the title of `ticket` in this list.
    QString subtitulo(const QJsonObject &ticket) const;

private:
    Vista m_vista;
    QList<QJsonObject> m_tickets;
    QString m_elegido;
};

// Paints an entry: state badge, title (and tag), the line under it with the ticket's age, the priority chip; a
// tap picks the ticket.
class TicketDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The title as the entry draws it ("…" where cut).
    QString tituloMostrado(const QStyleOptionViewItem &option, const QModelIndex &index) const;

Q_SIGNALS:
    void elegir(int row);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    struct Disposicion;
    Disposicion disponer(const QStyleOptionViewItem &option, const QModelIndex &index, const QFont &pintor) const;
};

class ListaTickets : public QListView {
    Q_OBJECT
public:
    ListaTickets(TicketsModel::Vista vista, QWidget *parent);
    TicketsModel *modelo() const { return m_modelo; }
    TicketDelegate *delegado() const { return m_delegado; }

private:
    TicketsModel *m_modelo;
    TicketDelegate *m_delegado;
};
