#pragma once

#include "services/soporte/tickets_soporte_service.h"
#include "widgets/soporte/lista_tickets.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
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

    // A button of the page's own: in the header before "Actualizar" while the header has room for it beside the
    // whole title, else on a line of its own under the header.
    void agregarAccion(QWidget *boton);
    // Where the page adds its notices (under the chips).
    QVBoxLayout *avisos() const { return m_avisos; }
    ListaTickets *lista() const { return m_lista; }

    TicketsSoporte::Filtro filtro() const { return m_filtro; }
    QPushButton *chip(TicketsSoporte::Filtro filtro) const;
    // Shows the indicator, or `tickets` (already filtered) or the empty-list texts; `elegido` is marked.
    void mostrar(bool cargando, const QList<QJsonObject> &tickets, const std::optional<QJsonObject> &elegido);

    // The page shares its width out between its panes (two fifths for this one): the pane asks for no more than
    // its contents need.
    QSize sizeHint() const override { return minimumSizeHint(); }

Q_SIGNALS:
    void actualizar();
    void filtroCambiado();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void acomodarAcciones();
    // A tap on a chip selects it; a tap on the selected one goes back to every ticket.
    void tocarChip(TicketsSoporte::Filtro filtro);

    QHBoxLayout *m_cabecera;
    QLabel *m_titulo;
    QWidget *m_acciones;
    QHBoxLayout *m_filaAcciones;
    bool m_accionesAbajo = false;
    QVBoxLayout *m_avisos;
    QList<std::pair<TicketsSoporte::Filtro, QPushButton *>> m_chips;
    TicketsSoporte::Filtro m_filtro = TicketsSoporte::Filtro::Todos;
    QStackedWidget *m_cuerpo;
    ListaTickets *m_lista;
};
