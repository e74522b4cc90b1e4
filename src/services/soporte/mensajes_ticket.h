#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>

// The messages a ticket page shows for its picked ticket. A read replaces them, and the rows that came live while
// it ran are put back after it (the read may have begun before they were stored); a read older than the one shown
// is dropped.
class MensajesTicket {
public:
    // Another ticket: its rows go, and reads still under way no longer show.
    void reiniciar();
    // Which picked ticket the rows belong to (changes with reiniciar()).
    int ticket() const { return m_ticket; }
    int empezarLectura();
    // Shows what read `lectura` found; false (and nothing changes) when a newer read already shows, or the ticket
    // changed since it began.
    bool terminarLectura(int lectura, QList<QJsonObject> leidos);
    void lecturaFallida();
    // A row from the live channel; false when it is shown already.
    bool agregar(const QJsonObject &fila);
    // The rows of a read made once the live channel had joined that are not shown yet: they were stored before
    // the join and came in no event, and are added as if they had come live. None when another ticket was picked
    // since `ticket`.
    QList<QJsonObject> completar(int ticket, const QList<QJsonObject> &leidos);
    // Sets the read mark of the rows `ids`.
    void marcarLeidos(const QStringList &ids);

    const QList<QJsonObject> &filas() const { return m_filas; }

private:
    void terminar();

    QList<QJsonObject> m_filas;
    QList<QJsonObject> m_enVivo; // rows that came while a read ran
    int m_ticket = 0;
    int m_lecturas = 0;
    int m_mostrada = 0; // the read shown (reiniciar() passes every read begun before it)
    int m_enCurso = 0;
};
