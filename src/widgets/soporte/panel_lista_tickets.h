#pragma once

#include "services/soporte/tickets_soporte_service.h"
#include "widgets/soporte/lista_tickets.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The tickets pane of a ticket page: a header with the support symbol, the title and "Actualizar"; the filter
// chips; the page's notices; then a loading indicator, the empty-list texts, or the list.
class PanelListaTickets : public QWidget {
    Q_OBJECT
public:
    // `vacio`: the lines shown when no ticket passes the filter, the first one larger.
    PanelListaTickets(const QString &titulo, QList<TicketsSoporte::Filtro> filtros, TicketsModel::Vista vista,
                      const QStringList &vacio, QWidget *parent);

    // Where the page adds its own buttons (before "Actualizar") and notices (under the chips).
    QHBoxLayout *cabecera() const { return m_cabecera; }
    QVBoxLayout *avisos() const { return m_avisos; }
    ListaTickets *lista() const { return m_lista; }

    TicketsSoporte::Filtro filtro() const { return m_filtro; }
    QPushButton *chip(TicketsSoporte::Filtro filtro) const;
    // Shows the indicator, or `tickets` (already filtered) or the empty-list texts; `elegido` is marked.
    void mostrar(bool cargando, const QList<QJsonObject> &tickets, const std::optional<QJsonObject> &elegido);

Q_SIGNALS:
    void actualizar();
    void filtroCambiado();

private:
    // A tap on a chip selects it; a tap on the selected one goes back to every ticket.
    void tocarChip(TicketsSoporte::Filtro filtro);

    QHBoxLayout *m_cabecera;
    QVBoxLayout *m_avisos;
    QList<std::pair<TicketsSoporte::Filtro, QPushButton *>> m_chips;
    TicketsSoporte::Filtro m_filtro = TicketsSoporte::Filtro::Todos;
    QStackedWidget *m_cuerpo;
    ListaTickets *m_lista;
};
