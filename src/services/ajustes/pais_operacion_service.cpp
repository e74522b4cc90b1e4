/*
 * Supplies the countries of operation with their sanction flags, and writes a country's provinces
 * to the drivers of a tenant. cargarPaises reads the active rows of `paises` and falls back to the
 * fixed list of listaRespaldo when the read throws; buscar works on either list, and regla turns
 * the two flags into one rule. actualizarProvinciasRepartidores goes from the country to its
 * provinces and then to the drivers, each step using the result of the one before. It reports a
 * failure as a returned text, not as an exception.
 */
#include "services/ajustes/pais_operacion_service.h"

#include "data/paises_provincias_municipios.h"
#include "platform/fallo_propio.h"
#include "platform/log.h"
#include "platform/supabase/supabase_client.h"
#include "services/service_text.h"

#include <QJsonArray>
#include <QJsonObject>

Q_LOGGING_CATEGORY(lcPaisOperacion, "quenzar.pais_operacion")

PaisOperacion::Regla PaisOperacion::regla() const {
    // The sanction is tested first, so a licence counts only together with it: sanctioned with a
    // licence gives Licenciado, sanctioned without one gives Sancionado, and not sanctioned gives
    // Libre whatever the licence flag says.
    if (!sancionado)
        return Regla::Libre;
    return licenciaEspecial ? Regla::Licenciado : Regla::Sancionado;
}

QString PaisOperacion::bandera() const {
    return PaisesProvinciasMunicipios::getBanderaPorCodigo(codigo);
}

// Fills only the name and the two flags. `id` and `codigo` keep their defaults, so code that uses
// them has to cope with entries from this list.
QList<PaisOperacion> PaisOperacionService::listaRespaldo() {
    QList<PaisOperacion> lista;
    for (const QString &nombre : PaisesProvinciasMunicipios::nombresPaises()) {
        PaisOperacion p;
        p.nombre = nombre;
        // Set before `sancionado`, which reads it. For a name that is licensed but not listed as
        // sanctioned, false || true gives true, and regla answers Licenciado instead of Libre.
        p.licenciaEspecial = PaisesProvinciasMunicipios::tieneLicenciaEspecial(nombre);
        // A licence exists only for a sanctioned country: without this Cuba would pass unconfirmed.
        p.sancionado = PaisesProvinciasMunicipios::esPaisSancionado(nombre) || p.licenciaEspecial;
        lista.append(p);
    }
    return lista;
}

// A failed read does not reach the caller, who gets the fixed list instead. A read that succeeds
// with no rows is not a failure and returns an empty list.
QCoro::Task<QList<PaisOperacion>> PaisOperacionService::cargarPaises() {
    try {
        const QJsonArray filas = co_await supabase()
                                     .from(QStringLiteral("paises"))
                                     .select(QStringLiteral("id, codigo, nombre, sancionado, licencia_especial"))
                                     .eq(QStringLiteral("activo"), true)
                                     .order(QStringLiteral("nombre"));
        QList<PaisOperacion> lista;
        for (const QJsonValue &v : filas) {
            const QJsonObject fila = v.toObject();
            PaisOperacion p;
            p.nombre = ServiceText::ofValue(fila.value(QLatin1String("nombre")));
            p.codigo = ServiceText::ofValue(fila.value(QLatin1String("codigo")));
            p.id = ServiceText::ofValue(fila.value(QLatin1String("id")));
            // A flag that is missing, null or not a boolean reads as false.
            p.sancionado = fila.value(QLatin1String("sancionado")).toBool(false);
            p.licenciaEspecial = fila.value(QLatin1String("licencia_especial")).toBool(false);
            lista.append(p);
        }
        Log::success(lcPaisOperacion(), QStringLiteral("Países cargados: %1").arg(lista.size()));
        co_return lista;
    } catch (const std::exception &e) {
        Log::warning(
            lcPaisOperacion(),
            QStringLiteral("No se pudieron leer los países, se usa la lista fija: %1").arg(ServiceText::forLog(e)));
    }
    co_return listaRespaldo();
}

// The name must match exactly, including upper and lower case. With duplicates the first one in
// list order wins; an empty list gives nullopt.
std::optional<PaisOperacion> PaisOperacionService::buscar(const QList<PaisOperacion> &paises, const QString &nombre) {
    for (const PaisOperacion &p : paises)
        if (p.nombre == nombre)
            return p;
    return std::nullopt;
}

// nullopt means that there is no error to show, not that rows were changed: an empty tenant, a
// country without an active row and a tenant without drivers end that way too.
QCoro::Task<std::optional<QString>> PaisOperacionService::actualizarProvinciasRepartidores(QString tenantId,
                                                                                           QString pais) {
    if (tenantId.isEmpty())
        co_return std::nullopt;
    try {
        const std::optional<QJsonObject> fila = co_await supabase()
                                                    .from(QStringLiteral("paises"))
                                                    .select(QStringLiteral("id, codigo, nombre"))
                                                    .eq(QStringLiteral("nombre"), pais)
                                                    .eq(QStringLiteral("activo"), true)
                                                    .limit(1)
                                                    .maybeSingle();
        if (!fila) {
            Log::warning(lcPaisOperacion(),
                         QStringLiteral("País %1 sin fila activa: repartidores sin cambios").arg(pais));
            co_return std::nullopt;
        }
        const QJsonArray provincias = co_await supabase()
                                          .from(QStringLiteral("provincias"))
                                          .select(QStringLiteral("id, nombre"))
                                          .eq(QStringLiteral("pais_id"), fila->value(QLatin1String("id")).toVariant())
                                          .eq(QStringLiteral("activo"), true)
                                          .order(QStringLiteral("nombre"));
        QStringList nombres;
        for (const QJsonValue &p : provincias)
            nombres << ServiceText::ofValue(p.toObject().value(QLatin1String("nombre")));
        // The names become one text: "A" and "B" are stored as "A,B". A country without active
        // provinces stores null instead of an empty text, which clears what the drivers had.
        const QJsonValue valor = nombres.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(nombres.join(u','));
        // Read before the update to learn how many rows it ought to change. Its tenant and role
        // filters must stay the same as those of the update, or the comparison of the two counts
        // means nothing.
        const QJsonArray repartidores = co_await supabase()
                                            .from(QStringLiteral("usuarios"))
                                            .select(QStringLiteral("id"))
                                            .eq(QStringLiteral("tenant_id"), tenantId)
                                            .eq(QStringLiteral("rol"), QStringLiteral("REPARTIDOR"));
        if (repartidores.isEmpty())
            co_return std::nullopt;
        // The select at the end makes the update answer with the rows it changed. With 5 drivers
        // read and 3 rows returned, the text becomes "se actualizaron 3 de 5 repartidores";
        // nothing here takes back the 3 already changed.
        const QJsonArray cambiados = co_await supabase()
                                         .from(QStringLiteral("usuarios"))
                                         .update({{QStringLiteral("provincias_asignadas"), valor}})
                                         .eq(QStringLiteral("tenant_id"), tenantId)
                                         .eq(QStringLiteral("rol"), QStringLiteral("REPARTIDOR"))
                                         .select(QStringLiteral("id"));
        // The row rules answer a refused update with fewer rows, not with an error.
        if (cambiados.size() < repartidores.size())
            throw FalloPropio(QStringLiteral("se actualizaron %1 de %2 repartidores")
                                  .arg(cambiados.size())
                                  .arg(repartidores.size())
                                  .toStdString());
        Log::success(lcPaisOperacion(),
                     QStringLiteral("Provincias de %1 repartidores actualizadas a %2").arg(cambiados.size()).arg(pais));
        co_return std::nullopt;
    } catch (const std::exception &e) {
        // The same exception gives two texts: this one goes back to the caller, the one from
        // forLog goes only to the log.
        const QString error = ServiceText::forUser(e);
        Log::error(
            lcPaisOperacion(),
            QStringLiteral("Error al actualizar las provincias de los repartidores: %1").arg(ServiceText::forLog(e)));
        co_return error;
    }
}
