#pragma once

#include "platform/ui/list_clear_of_button.h"
#include "services/soporte/conversaciones_soporte_service.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

class ImagenesRemotas;

// The entries of the staff's conversation list, in display order.
class ConversacionesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    // Qt::DisplayRole: the courier's name as shown; Qt::UserRole: the conversation id.
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<ConversacionChat> &entradas() const { return m_entradas; }
    const ConversacionChat &at(int row) const { return m_entradas.at(row); }
    void setEntradas(QList<ConversacionChat> entradas);
    // Whether the entry's actions menu has anything for this user (see ChatAdminScreen's menu).
    void setConMenu(std::function<bool(const ConversacionChat &)> conMenu);
    bool conMenu(const ConversacionChat &c) const { return m_conMenu && m_conMenu(c); }
    void repintar();

    // What an entry shows.
    static QString nombre(const ConversacionChat &c);
    // The last message as the entry shows it: its first 60 characters and "..." when longer; "Sin mensajes".
    static QString vistaPrevia(const ConversacionChat &c);
    static QString badge(int noLeidos);

private:
    QList<ConversacionChat> m_entradas;
    std::function<bool(const ConversacionChat &)> m_conMenu;
};

// Paints an entry: avatar with its unread badge, name and state chip, e-mail, "NUEVO" and the last message, the
// time and the actions button; a tap on the button asks for the menu, anywhere else opens the conversation.
class ConversacionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ConversacionDelegate(ImagenesRemotas *imagenes, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where an entry drawn in `rect` has its actions button.
    static QRect botonMenu(const QRect &rect);

Q_SIGNALS:
    void abrir(int row);
    void menu(int row, const QPoint &globalPos);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    ImagenesRemotas *m_imagenes;
};

class ListaConversaciones : public ListClearOfButton {
    Q_OBJECT
public:
    explicit ListaConversaciones(QWidget *parent = nullptr);
    ConversacionesModel *modelo() const { return m_modelo; }
    ConversacionDelegate *delegado() const { return m_delegado; }

private:
    ConversacionesModel *m_modelo;
    ConversacionDelegate *m_delegado;
    ImagenesRemotas *m_imagenes;
};
