#include "services/lectura_paginada.h"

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
