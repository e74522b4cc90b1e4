#pragma once

#include "models/pago_repartidor.h"
#include "platform/ui/page_task.h"

#include <QList>
#include <QString>
#include <QWidget>

class ListaTarjetas;
class ModeloTarjetas;
class VistaTarjetas;
class QToolButton;
struct Tarjeta;

// Every payroll record of a company, newest first; a card opens the record.
class NominasPagoScreen : public QWidget {
    Q_OBJECT
public:
    explicit NominasPagoScreen(QString tenantId, QWidget *parent = nullptr);

    bool cargando() const { return m_cargando; }
    const QList<NominaPago> &nominas() const { return m_nominas; }
    ModeloTarjetas *modelo() const;
    VistaTarjetas *lista() const { return m_lista; }
    // The card of a record, as the list draws it.
    static Tarjeta tarjeta(const NominaPago &nomina);

Q_SIGNALS:
    void nominasCargadas();

private:
    PageTask<> _cargarNominas();
    void abrir(int fila);

    QString m_tenantId;
    bool m_cargando = true;
    quint64 m_lectura = 0;
    QList<NominaPago> m_nominas;
    ListaTarjetas *m_vista;
    VistaTarjetas *m_lista;
    QToolButton *m_recargar;
};
