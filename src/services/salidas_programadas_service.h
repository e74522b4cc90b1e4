#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <qcoro/qcorotask.h>

// Outcome of a save of departure days. toMap() gives the result map of the departures editor:
//   success:          success true, guardadas, desactivadas, total, ordenes_actualizadas, errores (list or null)
//   nothing changed:  success false, error, errores
//   no table:         success false, error, details
//   unexpected:       success false, error
struct ResultadoSalidas {
    bool success = false;
    int guardadas = 0;                  // days upserted and read back
    int desactivadas = 0;               // days switched off and read back
    int total = 0;                      // days given
    int ordenesActualizadas = 0;        // the company's orders in "EN TRANSITO" moved since today's midnight
    std::optional<QStringList> errores; // what the user reads of each failure
    QString error;
    std::optional<QString> details;
    QStringList registros; // the failures' whole texts, for the repair hints (not in the map)

    QVariantMap toMap() const;
};

// What a move of waiting orders to "EN TRANSITO" did.
struct MovimientoOrdenes {
    int movidas = 0;              // orders the backend handed back in "EN TRANSITO"
    int sinCambio = 0;            // orders that matched no row any more (moved meanwhile) or failed; logged
    std::optional<QString> error; // the orders could not be read: nothing was moved
};

// A company's scheduled departure days (`salidas_programadas`, one row per company and day, switched off rather
// than deleted). Never fails its callers.
class SalidasProgramadasService {
public:
    // What the user reads when the saved days could not be read before a save, and the repair hints of a save
    // that failed (after a blank line): what he can do, never the backend's tables or scripts.
    static inline const QString ErrorSinTabla =
        QStringLiteral("No se pudieron leer las salidas programadas guardadas. Revisa tu conexión e inténtalo de "
                       "nuevo; si sigue fallando, avisa al soporte de la plataforma.");
    static inline const QString kSolucionServidor =
        QStringLiteral("\n\n💡 SOLUCIÓN: El servidor necesita una corrección para guardar salidas programadas. Avisa "
                       "al soporte de la plataforma e inténtalo de nuevo cuando lo hayan corregido.");
    static inline const QString kSolucionPermiso =
        QStringLiteral("\n\n💡 SOLUCIÓN: Tu usuario no tiene permiso para guardar salidas programadas. Pide a un "
                       "administrador de tu empresa que las guarde o avisa al soporte de la plataforma.");

    // The company's active days, ascending, each as local midnight of its date. Empty on any failure.
    static QCoro::Task<QList<QDateTime>> getSalidasProgramadas(QString tenantId);
    // The same, with the failure's sentence in `error` when the days could not be read (then `fechas` are none of
    // the stored ones: an editor must not save over them).
    struct LecturaSalidas {
        QList<QDateTime> fechas;
        QString error;
    };
    static QCoro::Task<LecturaSalidas> leerSalidasProgramadas(QString tenantId);

    // Makes the company's active days equal to `fechas` (each taken by its own calendar date): switches off the
    // active days not chosen, upserts the chosen ones (`created_by` = `usuarioId` when known), and, when today is
    // among them and a day was saved, moves the company's "POR ENVIAR" orders to "EN TRANSITO". A write counts
    // only when the backend hands the row back, so a write that matched no row is not reported as done.
    static QCoro::Task<ResultadoSalidas> guardarSalidasProgramadas(QList<QDateTime> fechas, QString tenantId,
                                                                   std::optional<QString> usuarioId);

    // True when the company has an active departure on today's local date (false on any failure).
    static QCoro::Task<bool> esHoyDiaDeSalida(QString tenantId);
    // Moves the company's "POR ENVIAR" orders to "EN TRANSITO" one by one with `updated_at` now, each only while
    // it still waits; sends no notices. A failure on one order is logged and the next one is tried.
    static QCoro::Task<MovimientoOrdenes> moverOrdenesAEnTransito(QString tenantId);
    // The orders table's step on every load: the move above when today is a departure day.
    static QCoro::Task<MovimientoOrdenes> moverSiHoyEsDiaDeSalida(QString tenantId);

    // The failure text when nothing was saved and nothing switched off: the first of `errores` (what the user reads
    // of each failure) and the repair hints that the backend's words in `registros` (the same failures' whole
    // texts) call for.
    static QString textoSinCambios(const QStringList &errores, const QStringList &registros);
};
