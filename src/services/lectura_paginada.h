#pragma once

#include "platform/supabase/postgrest_filter_builder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <functional>
#include <qcoro/qcorotask.h>

// Reads every row of a list in pages of at most 1,000 rows (the hosted service answers no more in one read), so
// a company with more customers than that still sees all of them. `consulta` builds the read afresh for each
// page, with its filters and ordering (plain columns; "id" closes the order when it does not hold it). Pages are
// read by key: each asks for the rows after the last one read, in that order, so rows written or deleted while
// the list is read never make another row come twice or not at all (an offset would shift under them). The key
// columns are added to the selected ones when missing. Failures are thrown as the reads throw them.
QCoro::Task<QJsonArray> leerEnPaginas(std::function<PostgrestFilterBuilder()> consulta, int tamanoPagina = 1000);
// The same reads, each page handed to `alLeer` as it comes. A full page has the next one asked for before
// `alLeer` runs, so working through a page overlaps the transfer of the next.
QCoro::Task<> recorrerPaginas(std::function<PostgrestFilterBuilder()> consulta,
                              std::function<void(const QJsonArray &pagina)> alLeer, int tamanoPagina = 1000);

// Every row of a read filtered by a list of values that may be long (hundreds of company keys): the values go in
// groups of `porGrupo`, each group read in pages, so no address outgrows the hosted service's limit (8 KiB).
// `consulta` builds the read of one group. The rows come group after group.
QCoro::Task<QJsonArray> leerPorGrupos(std::function<PostgrestFilterBuilder(const QStringList &grupo)> consulta,
                                      QStringList valores, int porGrupo = 100);

// The rows of a read, as objects.
QList<QJsonObject> filasDe(const QJsonArray &array);

// A company's customers (`tabla` "emisores" or "destinatarios", every column), Z to A by name with nameless rows
// last, as the order pages list them.
QCoro::Task<QList<QJsonObject>> leerClientesPorNombre(QString tabla, QString tenantId);
