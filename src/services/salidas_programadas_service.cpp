/*
 * Keeps a company's scheduled departure days and moves its waiting orders to in transit on such a
 * day. guardarSalidasProgramadas compares the chosen days with the active ones, deactivates those
 * left out, upserts the chosen ones and, if today is among them, moves the orders at once;
 * moverSiHoyEsDiaDeSalida does that move for a day stored earlier. Each write is a request of its
 * own with no transaction around them, so one failure leaves the other writes in place. Days are
 * compared as date text without a time.
 */
#include "services/salidas_programadas_service.h"

#include "models/fecha_iso.h"
#include "models/orden_valores.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/decision_orden.h"
#include "services/escritura_orden_service.h"
#include "services/service_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

Q_LOGGING_CATEGORY(lcSalidas, "quenzar.salidas")

namespace {

const QString kTabla = QStringLiteral("salidas_programadas");

// Counts the company's orders that are in transit now and were updated today, whoever moved them,
// so the figure can exceed what one call of moverOrdenesAEnTransito moved. When the response
// carries no count, the number of returned rows is used. A failure answers 0 and does not spoil a
// save that already succeeded.
QCoro::Task<int> contarOrdenesMovidasHoy(QString tenantId) {
    try {
        const PostgrestResponse respuesta =
            co_await supabase()
                .from(QStringLiteral("ordenes"))
                .select(QStringLiteral("id"))
                .eq(QStringLiteral("tenant_id"), tenantId)
                .eq(QStringLiteral("estado"), EstadoOrden::EnTransito)
                .gte(QStringLiteral("updated_at"), localDateToday() + QStringLiteral("T00:00:00"))
                .count();
        co_return int(respuesta.count.value_or(respuesta.data.toArray().size()));
    } catch (const std::exception &e) {
        Log::error(lcSalidas(),
                   QStringLiteral("Error contando las órdenes actualizadas: %1").arg(ServiceText::forLog(e)));
    }
    co_return 0;
}

} // namespace

// The two outcomes have different keys. On success "errores" is present in any case, null when
// there were none; on failure "details" and "errores" appear only if set, and the counts are left
// out. The whole failure texts in registros are not put in the map.
QVariantMap ResultadoSalidas::toMap() const {
    QVariantMap map;
    map.insert(QStringLiteral("success"), success);
    if (success) {
        map.insert(QStringLiteral("guardadas"), guardadas);
        map.insert(QStringLiteral("desactivadas"), desactivadas);
        map.insert(QStringLiteral("total"), total);
        map.insert(QStringLiteral("ordenes_actualizadas"), ordenesActualizadas);
        map.insert(QStringLiteral("errores"), errores ? QVariant(*errores) : QVariant());
        return map;
    }
    map.insert(QStringLiteral("error"), error);
    if (details)
        map.insert(QStringLiteral("details"), *details);
    if (errores)
        map.insert(QStringLiteral("errores"), *errores);
    return map;
}

// Drops the error, so an empty list may mean no active days or a failed read. Use
// leerSalidasProgramadas where that difference matters.
QCoro::Task<QList<QDateTime>> SalidasProgramadasService::getSalidasProgramadas(QString tenantId) {
    const LecturaSalidas lectura = co_await leerSalidasProgramadas(tenantId);
    co_return lectura.fechas;
}

QCoro::Task<SalidasProgramadasService::LecturaSalidas>
SalidasProgramadasService::leerSalidasProgramadas(QString tenantId) {
    QList<QDateTime> fechas;
    QString error;
    try {
        const QJsonArray rows = co_await supabase()
                                    .from(kTabla)
                                    .select(QStringLiteral("fecha_salida"))
                                    .eq(QStringLiteral("tenant_id"), tenantId)
                                    .eq(QStringLiteral("activa"), true)
                                    .order(QStringLiteral("fecha_salida"), true);
        for (const QJsonValue &row : rows) {
            const QString texto = row.toObject().value(QLatin1String("fecha_salida")).toString();
            // Only the date part is read, so a value such as "2025-03-14T00:00:00" gives March 14
            // with no zone conversion that could shift the day. Null or other unreadable text
            // gives an invalid date, and that row alone is skipped.
            const QDate dia = QDate::fromString(texto.left(10), Qt::ISODate);
            if (!dia.isValid()) {
                Log::warning(lcSalidas(), QStringLiteral("Fecha de salida ilegible: %1").arg(texto));
                continue;
            }
            // The day becomes local midnight; guardarSalidasProgramadas turns it back into day
            // text with FechaIso::dia before comparing.
            fechas.append(QDateTime(dia, QTime(0, 0), Qt::LocalTime));
        }
    } catch (const std::exception &e) {
        Log::error(lcSalidas(),
                   QStringLiteral("Error al cargar las salidas programadas: %1").arg(ServiceText::forLog(e)));
        // Dates gathered before the exception are discarded, so a result with an error holds no
        // partial list.
        fechas.clear();
        error = ServiceText::forUser(e);
    }
    co_return LecturaSalidas{fechas, error};
}

// maybeSingle accepts at most one row. That holds because the upsert in guardarSalidasProgramadas
// uses company and day as its conflict key, which keeps one row per pair. A failed query answers
// false, so no order is moved on a doubt.
QCoro::Task<bool> SalidasProgramadasService::esHoyDiaDeSalida(QString tenantId) {
    try {
        const std::optional<QJsonObject> fila = co_await supabase()
                                                    .from(kTabla)
                                                    .select(QStringLiteral("id"))
                                                    .eq(QStringLiteral("tenant_id"), tenantId)
                                                    .eq(QStringLiteral("fecha_salida"), localDateToday())
                                                    .eq(QStringLiteral("activa"), true)
                                                    .maybeSingle();
        co_return fila.has_value();
    } catch (const std::exception &e) {
        Log::error(lcSalidas(), QStringLiteral("Error consultando la salida de hoy: %1").arg(ServiceText::forLog(e)));
    }
    co_return false;
}

// Reads the waiting orders once, then writes them one at a time, so a refused order does not stop
// the rest. After a successful read movidas and sinCambio add up to the orders read: with 5
// orders, one changed by someone else and one failing, the result is 3 and 2. Running it again is
// harmless to orders already moved, since they no longer match the state filter.
QCoro::Task<MovimientoOrdenes> SalidasProgramadasService::moverOrdenesAEnTransito(QString tenantId) {
    MovimientoOrdenes movimiento;
    QJsonArray ordenes;
    try {
        ordenes =
            co_await supabase()
                .from(QStringLiteral("ordenes"))
                .select(QStringLiteral("id, numero_orden, fecha_creacion, ") +
                        DecisionOrden::columnas(DecisionOrden::Escritura::SalidaDelDia, {}).join(QStringLiteral(", ")))
                .eq(QStringLiteral("tenant_id"), tenantId)
                .eq(QStringLiteral("estado"), EstadoOrden::PorEnviar);
    } catch (const std::exception &e) {
        // Only a failed read sets error. Failures of single orders are counted in sinCambio and
        // logged.
        movimiento.error = ServiceText::forUser(e);
        Log::error(lcSalidas(), QStringLiteral("Error leyendo las órdenes POR ENVIAR: %1").arg(ServiceText::forLog(e)));
        co_return movimiento;
    }
    for (const QJsonValue &value : ordenes) {
        const QJsonObject orden = value.toObject();
        const QString id = ServiceText::ofValue(orden.value(QLatin1String("id")));
        const QString numero = orden.value(QLatin1String("numero_orden")).toString();
        try {
            // Only while it still waits as it was read: an order another user or its courier moved in the meantime
            // keeps what they wrote.
            const QJsonObject valores{{QStringLiteral("estado"), EstadoOrden::EnTransito},
                                      {QStringLiteral("updated_at"), localIsoNow()}};
            const EscrituraOrden escrita = co_await EscrituraOrdenService::escribir(
                id, tenantId, DecisionOrden::esperado(DecisionOrden::Escritura::SalidaDelDia, orden, valores), valores);
            // A write that matched no row is not an exception: the order no longer looked as it
            // was read, so it is counted as unchanged and not tried again.
            if (!escrita.escrita()) {
                ++movimiento.sinCambio;
                Log::warning(lcSalidas(),
                             QStringLiteral("La orden %1 no cambió a EN TRANSITO (ninguna fila afectada)").arg(numero));
            } else {
                ++movimiento.movidas;
            }
        } catch (const std::exception &e) {
            ++movimiento.sinCambio;
            Log::error(lcSalidas(),
                       QStringLiteral("Error actualizando la orden %1: %2").arg(numero, ServiceText::forLog(e)));
        }
    }
    Log::success(lcSalidas(),
                 QStringLiteral("%1 de %2 órdenes pasaron a EN TRANSITO").arg(movimiento.movidas).arg(ordenes.size()));
    co_return movimiento;
}

// On any other day the result is the same as for a day with no waiting orders: nothing moved and
// no error.
QCoro::Task<MovimientoOrdenes> SalidasProgramadasService::moverSiHoyEsDiaDeSalida(QString tenantId) {
    const bool hoy = co_await esHoyDiaDeSalida(tenantId);
    if (!hoy)
        co_return MovimientoOrdenes();
    const MovimientoOrdenes movimiento = co_await moverOrdenesAEnTransito(tenantId);
    co_return movimiento;
}

// Builds the message for a save that changed nothing. errores supplies the visible text and
// registros the words to search, entry by entry for the same failures. Only the first error is
// shown in full; with three, the text ends in "Total de errores: 3".
QString SalidasProgramadasService::textoSinCambios(const QStringList &errores, const QStringList &registros) {
    QString texto = QStringLiteral("No se pudo guardar ninguna salida programada");
    // The list can be empty although something failed, because failed deactivations are only
    // logged.
    if (errores.isEmpty()) {
        texto += QStringLiteral("\n\nNo se recibieron errores específicos. Verifica la consola del navegador (F12) "
                                "para más detalles.");
        return texto;
    }
    texto += QStringLiteral("\n\nError detallado:\n") + errores.first();
    // The hints go by the backend's own words, which only the failures' whole texts hold.
    const auto alguno = [&registros](std::initializer_list<const char *> palabras) {
        for (const QString &error : registros)
            for (const char *palabra : palabras)
                if (error.contains(QString::fromUtf8(palabra)))
                    return true;
        return false;
    };
    if (alguno({"repartidor_id", "record \"new\""}))
        texto += SalidasProgramadasService::kSolucionServidor;
    // Postgres reports a refused insert as "new row violates row-level security policy", which
    // matches by "policy". This test is separate from the one above, so a message can carry both
    // hints.
    if (alguno({"permission denied", "RLS", "policy"}))
        texto += SalidasProgramadasService::kSolucionPermiso;
    if (errores.size() > 1)
        texto += QStringLiteral("\n\nTotal de errores: ") + QString::number(errores.size());
    return texto;
}

// With days 10 and 12 active and 12 and 15 chosen, day 10 is deactivated and 12 and 15 are
// upserted: desactivadas is 1, guardadas 2 and total 2. A day that was already active is written
// again and counts as saved.
QCoro::Task<ResultadoSalidas> SalidasProgramadasService::guardarSalidasProgramadas(QList<QDateTime> fechas,
                                                                                   QString tenantId,
                                                                                   std::optional<QString> usuarioId) {
    ResultadoSalidas resultado;
    try {
        // A small read before any write: if the table cannot be read, the caller gets
        // ErrorSinTabla with the cause in details and nothing has been changed. The inner try
        // keeps this case apart from the unexpected errors caught at the end.
        try {
            co_await supabase()
                .from(kTabla)
                .select(QStringLiteral("id"))
                .eq(QStringLiteral("tenant_id"), tenantId)
                .limit(1);
        } catch (const std::exception &e) {
            resultado.error = ErrorSinTabla;
            resultado.details = ServiceText::forUser(e);
            Log::error(lcSalidas(),
                       QStringLiteral("No se puede leer salidas_programadas: %1").arg(ServiceText::forLog(e)));
            co_return resultado;
        }

        const QList<QDateTime> actuales = co_await getSalidasProgramadas(tenantId);
        QStringList elegidas;
        for (const QDateTime &fecha : fechas)
            elegidas.append(FechaIso::dia(fecha));
        // The set serves the lookups; the list keeps the order and any duplicates of the request,
        // so a day given twice is upserted and counted twice.
        const QSet<QString> elegidasSet(elegidas.begin(), elegidas.end());

        QStringList errores;   // what the user reads of each failure
        QStringList registros; // the same failures' whole texts, for the hints
        for (const QDateTime &actual : actuales) {
            const QString dia = FechaIso::dia(actual);
            if (elegidasSet.contains(dia))
                continue;
            try {
                // The row is marked inactive, not deleted, so choosing the day again later revives
                // it through the upsert. Asking for the ids back is what shows whether a row was
                // touched, since an update that matches none raises no error.
                const QJsonArray filas =
                    co_await supabase()
                        .from(kTabla)
                        .update({{QStringLiteral("activa"), false}, {QStringLiteral("updated_at"), localIsoNow()}})
                        .eq(QStringLiteral("tenant_id"), tenantId)
                        .eq(QStringLiteral("fecha_salida"), dia)
                        .select(QStringLiteral("id"));
                if (filas.isEmpty())
                    Log::warning(lcSalidas(),
                                 QStringLiteral("La salida %1 no se desactivó (ninguna fila afectada)").arg(dia));
                else
                    ++resultado.desactivadas;
            } catch (const std::exception &e) {
                Log::error(lcSalidas(),
                           QStringLiteral("Error desactivando la salida %1: %2").arg(dia, ServiceText::forLog(e)));
            }
        }

        for (const QString &dia : elegidas) {
            QJsonObject fila{{QStringLiteral("tenant_id"), tenantId},
                             {QStringLiteral("fecha_salida"), dia},
                             {QStringLiteral("activa"), true},
                             {QStringLiteral("updated_at"), localIsoNow()}};
            // Without a user the column is left out of the row, so the upsert does not overwrite
            // the value an existing row holds.
            if (usuarioId && !usuarioId->isEmpty())
                fila.insert(QStringLiteral("created_by"), *usuarioId);
            // fallo is the text for the user and registro the whole one for the log and the hints.
            // An empty fallo after the attempt means that the day was saved.
            QString fallo;
            QString registro;
            try {
                const QJsonArray guardadas = co_await supabase()
                                                 .from(kTabla)
                                                 .upsert(fila, QStringLiteral("tenant_id,fecha_salida"))
                                                 .select(QStringLiteral("id"));
                // An answer without rows is treated as a failure, because nothing confirms that
                // the day was stored.
                if (guardadas.isEmpty())
                    fallo = QStringLiteral("el servidor no devolvió la fila guardada");
                else
                    ++resultado.guardadas;
            } catch (const std::exception &e) {
                fallo = ServiceText::forUser(e);
                registro = ServiceText::forLog(e);
            }
            if (!fallo.isEmpty()) {
                // No exception means no longer text exists, so the short one serves for both lists
                // and they stay aligned.
                if (registro.isEmpty())
                    registro = fallo;
                Log::error(lcSalidas(), QStringLiteral("Error guardando la salida %1: %2").arg(dia, registro));
                errores.append(dia + QStringLiteral(": ") + fallo);
                registros.append(dia + QStringLiteral(": ") + registro);
            }
        }

        const bool hoyElegido = elegidasSet.contains(localDateToday());
        // The orders move now instead of waiting for a later moverSiHoyEsDiaDeSalida. This comes
        // after the upserts, so nothing moves when no day could be saved.
        if (hoyElegido && resultado.guardadas > 0) {
            const MovimientoOrdenes movimiento = co_await moverOrdenesAEnTransito(tenantId);
            // Only a failed read of the orders is reported to the user. The days are already
            // stored by then, so it does not turn the save into a failure.
            if (movimiento.error) {
                errores.append(QStringLiteral("Error actualizando órdenes a EN TRANSITO: ") + *movimiento.error);
                registros.append(errores.last());
            }
        }

        resultado.total = int(fechas.size());
        // A save that only deactivates is a success: with 0 saved and 2 deactivated this branch is
        // skipped. Only when both counts are 0 does the result become an error.
        if (resultado.guardadas == 0 && resultado.desactivadas == 0) {
            resultado.error = textoSinCambios(errores, registros);
            resultado.errores = errores;
            resultado.registros = registros;
            co_return resultado;
        }
        // The figure is read back from the table after the move rather than taken from movimiento.
        if (hoyElegido)
            resultado.ordenesActualizadas = co_await contarOrdenesMovidasHoy(tenantId);
        resultado.success = true;
        // A partial success carries its errors too: with three days chosen and one refused,
        // success is true, guardadas is 2, total is 3 and errores has one entry.
        if (!errores.isEmpty()) {
            resultado.errores = errores;
            resultado.registros = registros;
        }
        Log::success(lcSalidas(), QStringLiteral("Salidas guardadas: %1, desactivadas: %2")
                                      .arg(resultado.guardadas)
                                      .arg(resultado.desactivadas));
        co_return resultado;
    } catch (const std::exception &e) {
        // A fresh result is returned, so counts gathered before the exception are not reported.
        // Rows written up to that point stay written.
        ResultadoSalidas inesperado;
        inesperado.error = ServiceText::forUser(e);
        Log::error(lcSalidas(), QStringLiteral("Error inesperado guardando salidas: %1").arg(ServiceText::forLog(e)));
        co_return inesperado;
    }
}
