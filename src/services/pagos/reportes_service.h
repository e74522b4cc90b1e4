#pragma once

#include "services/pagos/reporte_transacciones.h"

#include <QString>
#include <QVector>

#include <qcoro/qcorotask.h>

// The reads of the transactions and remittances report.
class ReportesService {
public:
    // Every order of the company as the report reads it, in pages of at most `tamanoPagina` rows (all of them,
    // whatever their number). Throws on a failed read.
    static QCoro::Task<QVector<FilaReporte>> ordenes(QString tenantId, int tamanoPagina = 1000);
    // The company's shipping settings as the breakdown reads them (the record's defaults where its row, or the row
    // itself, has none). Throws on a failed read.
    static QCoro::Task<ConfiguracionEnvios> configuracion(QString tenantId);
};
