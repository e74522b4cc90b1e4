#pragma once

#include "platform/supabase/supabase_client.h"
#include "support/backend_client.h"
#include "support/test_backend.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <qcoro/qcorotask.h>

// For the courier payment tests: a second program signed in as another user, and rows held locked by an open
// transaction, so that two decisions meet at the backend at the same moment.
namespace PagosRig {

// Rows locked by a transaction of its own connection until soltar() (or the end of the object): writers of those
// rows wait for it.
class Bloqueo {
public:
    // Locks the rows `select` names (a "select … for update" of the test's own making, or a write, which holds its
    // rows as another writer that has not committed yet).
    explicit Bloqueo(const QString &select);
    ~Bloqueo();
    bool ok() const { return m_ok; }
    // How many backend sessions wait for a row behind the lock, directly or behind another waiter; with `tabla`, only
    // those whose statement names that table. Sessions that wait for a whole table (another test altering it
    // meanwhile) are not counted.
    int esperando(const QString &tabla = {}) const;
    void soltar();
    // Commits what the transaction wrote, then lets go as soltar() does: the writers that waited see the rows as
    // that other writer left them.
    bool confirmar();

private:
    QString m_conexion;
    int m_pid = 0;
    bool m_ok = false;
};

// A task started now and left running; its outcome is read once it ended (wait with QTRY_VERIFY(x.termino())).
class EnCurso {
public:
    explicit EnCurso(QCoro::Task<QJsonValue> task);
    bool termino() const { return m_estado->termino; }
    bool ok() const { return m_estado->termino && m_estado->error.isEmpty(); }
    // The error's text (empty on success); `rechazo` whether it was a refusal of the decision functions.
    const QString &error() const { return m_estado->error; }
    bool rechazo() const { return m_estado->rechazo; }
    const QJsonValue &valor() const { return m_estado->valor; }

    struct Estado {
        bool termino = false;
        bool rechazo = false;
        QString error;
        QJsonValue valor;
    };

private:
    std::shared_ptr<Estado> m_estado = std::make_shared<Estado>();
    QCoro::Task<void> m_tarea;
};

// A payment request of the company straight into the backend: {monto, moneda, estado, …} over these defaults:
// "PENDIENTE", 100 "CUP", no orders, no kilometres. Answers its id.
QString solicitud(const TestBackend::Company &company, const TestBackend::User &repartidor,
                  const QVariantMap &columnas = {});

} // namespace PagosRig
