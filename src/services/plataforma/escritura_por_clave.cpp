#include "services/plataforma/escritura_por_clave.h"

#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

QCoro::Task<QString> escribirPorClave(EscrituraPorClave e) {
    if (e.valor.isEmpty())
        co_return e.sinClave;
    try {
        const PostgrestQueryBuilder tabla = supabase().from(e.tabla);
        PostgrestFilterBuilder escritura = e.cambios ? tabla.update(*e.cambios) : tabla.remove();
        const QJsonArray filas = co_await escritura.eq(e.columna, e.valor).select(e.columna);
        co_return filas.isEmpty() ? e.sinFila : QString();
    } catch (const std::exception &error) {
        co_return ServiceText::ofError(error);
    }
}
