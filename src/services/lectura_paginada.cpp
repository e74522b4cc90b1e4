#include "services/lectura_paginada.h"

#include "platform/supabase/supabase_client.h"

#include <optional>

QCoro::Task<QJsonArray> leerEnPaginas(std::function<PostgrestFilterBuilder()> consulta, int tamanoPagina) {
    QJsonArray todas;
    co_await recorrerPaginas(
        std::move(consulta),
        [&todas](const QJsonArray &pagina) {
            for (const QJsonValue &fila : pagina)
                todas.append(fila);
        },
        tamanoPagina);
    co_return todas;
}

QCoro::Task<QJsonArray> leerPorGrupos(std::function<PostgrestFilterBuilder(const QStringList &)> consulta,
                                      QStringList valores, int porGrupo) {
    QJsonArray todas;
    for (qsizetype desde = 0; desde < valores.size(); desde += porGrupo) {
        const QStringList grupo = valores.mid(desde, porGrupo);
        co_await recorrerPaginas([consulta, grupo] { return consulta(grupo); },
                                 [&todas](const QJsonArray &pagina) {
                                     for (const QJsonValue &fila : pagina)
                                         todas.append(fila);
                                 });
    }
    co_return todas;
}

QCoro::Task<> recorrerPaginas(std::function<PostgrestFilterBuilder()> consulta,
                              std::function<void(const QJsonArray &)> alLeer, int tamanoPagina) {
    QJsonArray pagina = co_await consulta().range(0, tamanoPagina - 1);
    for (int desde = 0;; desde += tamanoPagina) {
        std::optional<QCoro::Task<QJsonArray>> siguiente;
        if (pagina.size() >= tamanoPagina)
            siguiente.emplace(consulta().range(desde + tamanoPagina, desde + 2 * tamanoPagina - 1).rows());
        alLeer(pagina);
        if (!siguiente)
            co_return;
        pagina = co_await std::move(*siguiente);
    }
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
