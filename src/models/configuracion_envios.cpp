/*
 * Converts the settings record to and from a database row through one table that pairs each column
 * name with a pointer to its member. Both readers and the writer walk that table, and std::visit
 * selects the handling for the member's type. The readers start from a default record, so absent
 * columns keep their defaults; they differ in how they treat a value of the wrong type. Neither
 * applies the label's exclusions, so a loaded record needs aplicarExclusionAlCargar, while later
 * changes go through the setters.
 */
#include "models/configuracion_envios.h"

#include "models/precio_envio.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

using C = ConfiguracionEnvios;

// Built once on the first call and shared from then on. A setting added to the record but not here
// is neither read by the table's loops nor written, and its column is missing from columnas().
const QList<C::Ajuste> &ConfiguracionEnvios::ajustes() {
    static const QList<Ajuste> lista{
        {"prioridad_urgentes", &C::prioridadUrgentes},
        {"ordenar_por_fecha", &C::ordenarPorFecha},
        {"ordenar_por_distancia", &C::ordenarPorDistancia},
        {"incluir_qr", &C::incluirQr},
        {"incluir_datos_destinatario", &C::incluirDatosDestinatario},
        {"incluir_solo_nombre_destinatario", &C::incluirSoloNombreDestinatario},
        {"incluir_numero_orden", &C::incluirNumeroOrden},
        {"incluir_logo_empresa", &C::incluirLogoEmpresa},
        {"incluir_numero_bultos", &C::incluirNumeroBultos},
        {"incluir_nombre_empresa", &C::incluirNombreEmpresa},
        {"incluir_repartidor_asignado", &C::incluirRepartidorAsignado},
        {"mostrar_rastreo_usuarios", &C::mostrarRastreoUsuarios},
        {"rastreo_tiempo_real", &C::rastreoTiempoReal},
        {"intervalo_actualizacion", &C::intervaloActualizacion},
        {"notificaciones_emisores", &C::notificacionesEmisores},
        {"notificaciones_repartidores", &C::notificacionesRepartidores},
        {"confirmacion_entrega", &C::confirmacionEntrega},
        {"foto_entrega_obligatoria", &C::fotoEntregaObligatoria},
        {"firma_digital", &C::firmaDigital},
        {"geolocalizacion_obligatoria", &C::geolocalizacionObligatoria},
        {"radio_entrega", &C::radioEntrega},
        {"calculo_automatico_por_libras", &C::calculoAutomaticoPorLibras},
        {"precio_por_libra", &C::precioPorLibra},
        {"costo_envio", &C::costoEnvio},
        {"cobrar_fee_remesa", &C::cobrarFeeRemesa},
        {"tipo_fee_remesa", &C::tipoFeeRemesa},
        {"porcentaje_fee_remesa", &C::porcentajeFeeRemesa},
        {"fee_fijo_remesa", &C::feeFijoRemesa},
        {"mostrar_qr_recibo", &C::mostrarQrRecibo},
        {"activar_qr1_recibo", &C::activarQr1Recibo},
        {"activar_qr2_recibo", &C::activarQr2Recibo},
        {"url_qr1_recibo", &C::urlQr1Recibo},
        {"url_qr2_recibo", &C::urlQr2Recibo},
        {"texto_qr1_recibo", &C::textoQr1Recibo},
        {"texto_qr2_recibo", &C::textoQr2Recibo},
        {"mostrar_texto_promocional_recibo", &C::mostrarTextoPromocionalRecibo},
        {"texto_promocional_recibo", &C::textoPromocionalRecibo},
        {"desestimar_cargo_envio_recogida", &C::desestimarCargoEnvioRecogida},
        {"recoger_en_sucursal_solo_master", &C::recogerEnSucursalSoloMaster},
    };
    return lista;
}

QStringList ConfiguracionEnvios::columnas() {
    QStringList nombres;
    for (const Ajuste &a : ajustes())
        nombres << QString::fromLatin1(a.columna);
    return nombres;
}

// Names are joined as given, without quoting; an empty list gives an empty text.
QString ConfiguracionEnvios::listaColumnas(const QStringList &columnas) {
    return columnas.join(QStringLiteral(", "));
}

namespace {

// Has to equal the column's name in the table, because desdeFilaEstricta finds its one exception
// by this text.
const char *const kPromocional = "texto_promocional_recibo";

// QJsonObject gives undefined for an absent key, so a missing column and a null one are treated
// alike.
bool faltante(const QJsonValue &v) {
    return v.isNull() || v.isUndefined();
}

// A whole number of a JSON value, when it is one and fits an int.
std::optional<int> enteroOpcional(const QJsonValue &v) {
    // Numeric text is refused too: 30 is read, "30" and 30.5 are not.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range is checked before the cast, since converting a double that does not fit an int is
    // undefined behaviour in C++.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(d);
}

// Lets a number or a boolean serve as text: 5 becomes "5", true becomes "true".
QString textoAjuste(const QJsonValue &v) {
    return v.isString() ? v.toString() : v.toVariant().toString();
}

} // namespace

ConfiguracionEnvios ConfiguracionEnvios::desdeFila(const QJsonObject &fila) {
    ConfiguracionEnvios c;
    // Reads one column into one member; shared by the table's loop and the extra column after it.
    const auto leer = [&c, &fila](const char *columna, const Miembro &miembro) {
        const QJsonValue v = fila.value(QLatin1String(columna));
        if (faltante(v))
            return;
        // The lambda is compiled once per member type. `if constexpr` is required, as an
        // assignment meant for one type would not compile for the others.
        std::visit(
            [&c, &v](auto puntero) {
                using T = std::remove_cvref_t<decltype(c.*puntero)>;
                if constexpr (std::is_same_v<T, bool>) {
                    // A 1 or the text "true" is not taken as a boolean; the default stays.
                    if (v.isBool())
                        c.*puntero = v.toBool();
                } else if constexpr (std::is_same_v<T, int>) {
                    // A fractional, oversized or textual interval leaves the default in place.
                    if (const std::optional<int> n = enteroOpcional(v))
                        c.*puntero = *n;
                } else if constexpr (std::is_same_v<T, double>) {
                    // Amounts arrive as numbers; older rows kept some as numeric text.
                    if (v.isDouble())
                        c.*puntero = v.toDouble();
                    else if (v.isString())
                        c.*puntero = leerNumeroTexto(v.toString()).value_or(0.0);
                } else {
                    c.*puntero = textoAjuste(v);
                }
            },
            miembro);
    };
    for (const Ajuste &a : ajustes())
        leer(a.columna, a.miembro);
    // Kept out of the table so that aFila never writes it. columnas() does not name it either, so
    // a row selected with that list leaves it at its default.
    leer("notificaciones_destinatarios", &C::notificacionesDestinatarios);
    return c;
}

// Returns at the first column that does not fit, so `error` names that one in table order and the
// partly filled record is dropped. On success `error` is left untouched.
std::optional<ConfiguracionEnvios> ConfiguracionEnvios::desdeFilaEstricta(const QJsonObject &fila, QString *error) {
    ConfiguracionEnvios c;
    for (const Ajuste &a : ajustes()) {
        const QJsonValue v = fila.value(QLatin1String(a.columna));
        if (faltante(v))
            continue;
        const bool leido = std::visit(
            [&c, &v, &a](auto puntero) {
                using T = std::remove_cvref_t<decltype(c.*puntero)>;
                if constexpr (std::is_same_v<T, bool>) {
                    if (!v.isBool())
                        return false;
                    c.*puntero = v.toBool();
                } else if constexpr (std::is_same_v<T, int>) {
                    const std::optional<int> n = enteroOpcional(v);
                    if (!n)
                        return false;
                    c.*puntero = *n;
                } else if constexpr (std::is_same_v<T, double>) {
                    // Unlike desdeFila, an amount held as numeric text is refused here.
                    if (!v.isDouble() || !std::isfinite(v.toDouble()))
                        return false;
                    c.*puntero = v.toDouble();
                } else {
                    // Compared by content, not by pointer. Trimming turns a promotional text of
                    // blanks into an empty one.
                    if (qstrcmp(a.columna, kPromocional) == 0)
                        c.*puntero = textoAjuste(v).trimmed();
                    else if (v.isString())
                        c.*puntero = v.toString();
                    else
                        return false;
                }
                return true;
            },
            a.miembro);
        // The caller may pass no `error`; the empty result alone signals the failure.
        if (!leido) {
            if (error)
                *error = QStringLiteral("valor inválido en %1").arg(QLatin1String(a.columna));
            return std::nullopt;
        }
    }
    return c;
}

// Writes every setting of the table, defaults included, whatever columns the record was loaded
// from. No branch by type is needed because QJsonValue can be built from each of the four member
// types.
QJsonObject ConfiguracionEnvios::aFila() const {
    QJsonObject fila;
    for (const Ajuste &a : ajustes()) {
        std::visit([this, &fila, &a](auto puntero) { fila.insert(QLatin1String(a.columna), this->*puntero); },
                   a.miembro);
    }
    return fila;
}

// Turning one option on clears its rival, but turning it off does not bring the rival back, so
// both can be off.
void ConfiguracionEnvios::setIncluirQr(bool valor) {
    incluirQr = valor;
    if (valor)
        incluirDatosDestinatario = false;
}

// The recipient's block conflicts with both other options, so turning it on clears the two.
void ConfiguracionEnvios::setIncluirDatosDestinatario(bool valor) {
    incluirDatosDestinatario = valor;
    if (valor) {
        incluirQr = false;
        incluirSoloNombreDestinatario = false;
    }
}

// The code is left as it is, since it may accompany the name alone.
void ConfiguracionEnvios::setIncluirSoloNombreDestinatario(bool valor) {
    incluirSoloNombreDestinatario = valor;
    if (valor)
        incluirDatosDestinatario = false;
}

// Needed even for an empty row, because both options are on by default; the code wins. The block
// and the name alone are not compared here.
void ConfiguracionEnvios::aplicarExclusionAlCargar() {
    if (incluirQr && incluirDatosDestinatario)
        incluirDatosDestinatario = false;
}
