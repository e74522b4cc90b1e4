/*
 * Runs one keyed update or delete through the shared Supabase client and turns each outcome, a
 * thrown exception included, into a Fallo value.
 */
#include "services/plataforma/escritura_por_clave.h"

#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

QCoro::Task<Fallo> escribirPorClave(EscrituraPorClave e) {
    if (e.valor.isEmpty())
        co_return Fallo::propio(e.sinClave);
    try {
        const PostgrestQueryBuilder tabla = supabase().from(e.tabla);
        PostgrestFilterBuilder escritura = e.cambios ? tabla.update(*e.cambios) : tabla.remove();
        // Asking for the key column back makes the write answer the rows it touched, so an empty
        // list means that nothing changed.
        const QJsonArray filas = co_await escritura.eq(e.columna, e.valor).select(e.columna);
        co_return filas.isEmpty() ? Fallo::propio(e.sinFila) : Fallo();
    } catch (const std::exception &error) {
        co_return Fallo::de(error);
    }
}
