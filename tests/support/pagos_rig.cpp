/*
 * Holds rows locked from a second database connection, runs backend tasks in the background, and
 * inserts payment requests for tests. A Bloqueo opens its own PostgreSQL transaction and keeps it
 * open; esperando() then asks, through the TestBackend connection, which sessions are stuck behind
 * that transaction's process id. The lock ends through soltar() (rollback) or confirmar()
 * (commit), and the connection name serves as the mark that it is still held. An EnCurso shares
 * its Estado with the coroutine that fills it, so a test can poll for the outcome while the task
 * runs.
 */
#include "support/pagos_rig.h"

#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace PagosRig {

namespace {

// Both parameters are taken by value, so the coroutine frame owns the task and a share of the
// state across every suspension.
QCoro::Task<void> seguir(QCoro::Task<QJsonValue> task, std::shared_ptr<EnCurso::Estado> estado) {
    try {
        estado->valor = co_await std::move(task);
    } catch (const PostgrestException &e) {
        estado->error = e.message();
        // Only these codes count as a refusal; with another code the error text is filled but
        // rechazo stays false.
        estado->rechazo = QStringList{"42501", "55000", "P0002", "22023", "22008", "40001"}.contains(e.code());
    } catch (const std::exception &e) {
        estado->error = QString::fromUtf8(e.what());
    }
    // Set last, so whoever sees termino true finds the value or the error already in place.
    estado->termino = true;
}

} // namespace

// m_estado is declared before m_tarea in the class, so it already exists when seguir receives it;
// swapping the two members would break this.
EnCurso::EnCurso(QCoro::Task<QJsonValue> task)
    : m_tarea(seguir(std::move(task), m_estado)) {}

Bloqueo::Bloqueo(const QString &select) {
    static int n = 0;
    // Each object needs a name of its own, because adding a Qt connection under a name in use
    // replaces the earlier one.
    m_conexion = QStringLiteral("bloqueo-%1").arg(++n);
    const TestBackend &backend = TestBackend::instance();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_conexion);
    db.setHostName(backend.env(QStringLiteral("QUENZAR_PG_HOST")));
    db.setPort(backend.env(QStringLiteral("QUENZAR_PG_PORT")).toInt());
    db.setDatabaseName(backend.env(QStringLiteral("QUENZAR_PG_DATABASE")));
    db.setUserName(backend.env(QStringLiteral("QUENZAR_PG_USER")));
    if (!db.open() || !db.transaction()) {
        qWarning("lock connection: %s", qPrintable(db.lastError().text()));
        return;
    }
    QSqlQuery q(db);
    // Asked on the locking connection itself: this process id is what esperando() later looks for
    // among the blockers.
    if (q.exec(QStringLiteral("select pg_backend_pid()")) && q.next())
        m_pid = q.value(0).toInt();
    // The transaction is left open after this statement, since the row locks last only as long as
    // it does.
    m_ok = m_pid != 0 && q.exec(select);
    if (!m_ok)
        qWarning("lock: %s", qPrintable(q.lastError().text()));
}

Bloqueo::~Bloqueo() {
    soltar();
}

void Bloqueo::soltar() {
    // An empty name means already released, so the destructor may follow soltar() or confirmar()
    // without harm.
    if (m_conexion.isEmpty())
        return;
    {
        // The inner block ends the handle's life before removeDatabase, which expects no
        // QSqlDatabase copy of that connection to remain. The false keeps a closed connection from
        // being opened again.
        QSqlDatabase db = QSqlDatabase::database(m_conexion, false);
        if (db.isOpen()) {
            db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_conexion);
    m_conexion.clear();
}

bool Bloqueo::confirmar() {
    if (m_conexion.isEmpty())
        return false;
    bool hecho = false;
    {
        QSqlDatabase db = QSqlDatabase::database(m_conexion, false);
        hecho = db.isOpen() && db.commit();
        // Closing here makes soltar() skip its rollback. After a failed commit the connection
        // stays open and soltar() rolls it back.
        if (hecho)
            db.close();
        else
            qWarning("lock commit: %s", qPrintable(db.lastError().text()));
    }
    soltar();
    return hecho;
}

int Bloqueo::esperando(const QString &tabla) const {
    // Starts from sessions blocked directly by m_pid and adds those blocked by them: if A waits
    // for this lock and B waits for A, the count is 2. The plain union drops repeated pids, so the
    // recursion ends. The lock type filter applies only to the final count, so a chain is still
    // followed through a session that is not counted itself.
    const auto rows = TestBackend::instance().query(
        QStringLiteral("with recursive detras(pid) as ("
                       "  select pid from pg_stat_activity where ?::int = any(pg_blocking_pids(pid))"
                       "  union"
                       "  select a.pid from pg_stat_activity a join detras d on d.pid = any(pg_blocking_pids(a.pid)))"
                       " select count(*) as n from detras d where exists (select 1 from pg_locks l where l.pid = d.pid"
                       "  and not l.granted and l.locktype in ('transactionid', 'tuple', 'advisory'))"
                       " and (?::text = '' or exists (select 1 from pg_stat_activity a where a.pid = d.pid"
                       "  and strpos(a.query, ?::text) > 0))"),
        {m_pid, QStringLiteral("") + tabla, QStringLiteral("") + tabla});
    return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("n")).toInt();
}

QString solicitud(const TestBackend::Company &company, const TestBackend::User &repartidor,
                  const QVariantMap &columnas) {
    QVariantMap fila{{QStringLiteral("tenant_id"), company.id},
                     {QStringLiteral("repartidor_id"), repartidor.usuarioId},
                     {QStringLiteral("repartidor_nombre"), repartidor.nombre},
                     {QStringLiteral("monto"), 100},
                     {QStringLiteral("moneda"), QStringLiteral("CUP")},
                     {QStringLiteral("estado"), QStringLiteral("PENDIENTE")},
                     {QStringLiteral("total_ordenes_entregadas"), 0},
                     {QStringLiteral("ordenes_incluidas"), QVariantList()}};
    // Given columns replace the defaults or add to them: {monto: 250} asks for 250 and keeps "CUP"
    // and "PENDIENTE".
    for (auto it = columnas.cbegin(); it != columnas.cend(); ++it)
        fila.insert(it.key(), it.value());
    QStringList nombres, marcas;
    QVariantList valores;
    // One pass fills names, placeholders and values together, so their positions match. Names go
    // into the statement text, while values are bound.
    for (auto it = fila.cbegin(); it != fila.cend(); ++it) {
        nombres << it.key();
        const int tipo = it.value().metaType().id();
        // Lists are bound as compact JSON text and cast: a list of "a" and "b" becomes ["a","b"],
        // the default one [].
        if (tipo == QMetaType::QVariantList || tipo == QMetaType::QStringList) {
            marcas << QStringLiteral("?::jsonb");
            valores << QString::fromUtf8(
                QJsonDocument(QJsonArray::fromVariantList(it.value().toList())).toJson(QJsonDocument::Compact));
        } else {
            marcas << QStringLiteral("?");
            valores << it.value();
        }
    }
    const auto rows = TestBackend::instance().query(
        QStringLiteral("insert into public.solicitudes_pago_repartidores (%1) values (%2) returning id::text as id")
            .arg(nombres.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
        valores);
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("id")).toString();
}

} // namespace PagosRig
