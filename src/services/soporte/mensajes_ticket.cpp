/*
 * Keeps the picked ticket's rows right while reads and live rows overlap. Reads get rising
 * numbers, and only one above m_mostrada replaces the rows. Each empezarLectura() must be closed
 * by one terminarLectura() or lecturaFallida(); otherwise m_enCurso never returns to 0 and
 * m_enVivo keeps growing.
 */
#include "services/soporte/mensajes_ticket.h"

#include "services/soporte/tickets_soporte_service.h"

#include <algorithm>

namespace {

bool contiene(const QList<QJsonObject> &filas, const QString &id) {
    return std::any_of(filas.cbegin(), filas.cend(),
                       [&](const QJsonObject &f) { return TicketsSoporte::texto(f, "id") == id; });
}

} // namespace

void MensajesTicket::reiniciar() {
    m_filas.clear();
    m_enVivo.clear();
    ++m_ticket;
    // With reads 1 and 2 under way, both counters become 3: neither read can show any more, while
    // the next one gets 4. m_enCurso stays, as those reads still have to end.
    m_mostrada = ++m_lecturas;
}

int MensajesTicket::empezarLectura() {
    ++m_enCurso;
    return ++m_lecturas;
}

bool MensajesTicket::terminarLectura(int lectura, QList<QJsonObject> leidos) {
    const bool vigente = lectura > m_mostrada;
    if (vigente) {
        m_mostrada = lectura;
        m_filas = std::move(leidos);
        for (const QJsonObject &f : std::as_const(m_enVivo)) {
            if (!contiene(m_filas, TicketsSoporte::texto(f, "id")))
                m_filas << f;
        }
    }
    terminar();
    return vigente;
}

void MensajesTicket::lecturaFallida() {
    terminar();
}

void MensajesTicket::terminar() {
    if (m_enCurso > 0)
        --m_enCurso;
    if (m_enCurso == 0)
        m_enVivo.clear();
}

bool MensajesTicket::agregar(const QJsonObject &fila) {
    // Noted even when already shown, because the running read may replace m_filas with a list that
    // lacks it.
    if (m_enCurso > 0)
        m_enVivo << fila;
    if (contiene(m_filas, TicketsSoporte::texto(fila, "id")))
        return false;
    m_filas << fila;
    return true;
}

void MensajesTicket::marcarLeidos(const QStringList &ids) {
    for (QJsonObject &f : m_filas) {
        if (ids.contains(TicketsSoporte::texto(f, "id")))
            f.insert(QStringLiteral("leido"), true);
    }
}

QList<QJsonObject> MensajesTicket::completar(int ticket, const QList<QJsonObject> &leidos) {
    QList<QJsonObject> nuevas;
    if (ticket != m_ticket)
        return nuevas;
    for (const QJsonObject &f : leidos) {
        if (agregar(f))
            nuevas << f;
    }
    return nuevas;
}
