#include "services/lectura_paginada.h"

#include "platform/supabase/supabase_client.h"

QCoro::Task<QJsonArray> leerEnPaginas(std::function<PostgrestFilterBuilder()> consulta, int tamanoPagina) {
    QJsonArray todas;
    for (int desde = 0;; desde += tamanoPagina) {
        const QJsonArray pagina = co_await consulta().range(desde, desde + tamanoPagina - 1);
        for (const QJsonValue &fila : pagina)
            todas.append(fila);
        if (pagina.size() < tamanoPagina)
            break;
    }
    co_return todas;
}

QList<QJsonObject> filasDe(const QJsonArray &array) {
    QList<QJsonObject> filas;
    filas.reserve(array.size());
    for (const QJsonValue &v : array)
        filas.append(v.toObject());
    return filas;
}

QCoro::Task<QList<QJsonObject>> leerClientesPorNombre(QString tabla, QString tenantId) {
    // The backend's default direction; "id" makes the order total for the pages.
    const QJsonArray filas = co_await leerEnPaginas([tabla, tenantId] {
        return supabase()
            .from(tabla)
            .select()
            .eq(QStringLiteral("tenant_id"), tenantId)
            .order(QStringLiteral("nombre"))
            .order(QStringLiteral("id"));
    });
    co_return filasDe(filas);
}
