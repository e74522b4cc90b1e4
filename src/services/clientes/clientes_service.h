#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// One of the company's two customer records, as the customers pages read and write it.
struct TablaCliente {
    QString tabla;        // "emisores" or "destinatarios"
    QString columnaOrden; // the `ordenes` column that names a row of it
    QString claveForanea; // the name of that column's foreign key, which a refused delete names
    QString columnas;     // what the list reads

    static const TablaCliente &emisores();
    static const TablaCliente &destinatarios();
};

// How a read or write of customers ended. Services never throw: the page shows `error` after its own prefix.
struct ResultadoClientes {
    enum class Estado {
        Hecho,   // the backend answered (a write: with the rows it changed)
        SinFila, // a write reached no row: gone meanwhile, another company's, or refused by the row rules
        EnUso,   // a delete refused because orders still name the row (the foreign key)
        Error,   // any other failure; `error` holds what the user reads of it
    };
    Estado estado = Estado::Error;
    QList<QJsonObject> filas; // the rows read, or the rows written
    QStringList ids;          // ids answered (rows in use, rows deleted)
    qint64 total = 0;         // a count
    QString error;

    bool hecho() const { return estado == Estado::Hecho; }
    // What a page shows after its own "Error al …: ".
    QString textoError() const { return estado == Estado::SinFila ? kSinFila : error; }

    // What a write that reached no row says.
    static inline const QString kSinFila =
        QStringLiteral("el registro ya no existe o no tienes permiso para cambiarlo");
};

// The customers of a company: reads in pages (every row, however many), counts from the backend's exact count,
// and writes within the company that answer the rows they changed.
class ClientesService {
public:
    // Every row of the company, newest first (ties by id), read in pages of 1,000.
    static QCoro::Task<ResultadoClientes> cargar(TablaCliente tabla, QString tenantId);
    // How many orders of the company name the row (`total`).
    static QCoro::Task<ResultadoClientes> contarUsos(TablaCliente tabla, QString tenantId, QString id);
    // How many orders of the company name the sender `nombre` (by `emisor_nombre`) in one of `estados` (`total`).
    static QCoro::Task<ResultadoClientes> contarOrdenesDeEmisor(QString tenantId, QString nombre, QStringList estados);
    // Of `ids`, the ones that orders of the company name (`ids`).
    static QCoro::Task<ResultadoClientes> enUso(TablaCliente tabla, QString tenantId, QStringList ids);
    // Inserts `fila` (which carries its `tenant_id`) and answers the stored row.
    static QCoro::Task<ResultadoClientes> crear(TablaCliente tabla, QJsonObject fila);
    // Writes `valores` to the row `id` of the company; answers the stored row.
    static QCoro::Task<ResultadoClientes> actualizar(TablaCliente tabla, QString tenantId, QString id,
                                                     QJsonObject valores);
    // Deletes the row `id` of the company.
    static QCoro::Task<ResultadoClientes> eliminar(TablaCliente tabla, QString tenantId, QString id);
    // Deletes the rows `ids` of the company in one request, all or none: one that orders name refuses the whole
    // request (EnUso). `ids` answers the deleted ones.
    static QCoro::Task<ResultadoClientes> eliminarVarios(TablaCliente tabla, QString tenantId, QStringList ids);

    // Whether a failure's text is the refusal of the orders' foreign key.
    static bool esRechazoPorUso(const TablaCliente &tabla, const QString &error);
};
