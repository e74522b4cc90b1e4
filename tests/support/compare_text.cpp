/*
 * Gives QtTest readable text for the program's value types, so a failed QCOMPARE shows what the
 * two values hold. QtTest finds each toString() by the type of its argument. Simple types print
 * one text, while those with several fields mostly list them through CompareFields. Every path
 * ends in CompareText::text(), which allocates the array that QtTest later frees. These functions
 * only describe values and take no part in deciding whether two are equal.
 */
#include "support/compare_text.h"

#include "models/configuracion_envios.h"
#include "models/money.h"
#include "models/montos_por_moneda.h"
#include "models/peso.h"
#include "models/precio_envio.h"
#include "models/recibo_desglose.h"
#include "models/seguimiento_orden.h"
#include "models/tablero_ordenes.h"
#include "widgets/mapa_teselas.h"
#include "widgets/ordenes/etiqueta_paquete.h"

#include <QJsonDocument>

namespace {

// "{name: value, …}" with each value as QtTest prints it.
class CompareFields {
public:
    // Returns itself so that calls chain, and the fields print in the order they were added. Two
    // fields a and b whose values print as 1 and 2 give "{a: 1, b: 2}".
    template <typename T> CompareFields &add(const char *name, const T &value) {
        m_fields << QString::fromLatin1(name) + QStringLiteral(": ") + compareTextOf(value);
        return *this;
    }
    char *text() const {
        return CompareText::text(QLatin1Char('{') + m_fields.join(QStringLiteral(", ")) + QLatin1Char('}'));
    }

private:
    QStringList m_fields;
};

} // namespace

// The bytes must be copied, since the temporary from toUtf8() dies with this statement. qstrdup()
// allocates with new[], which matches the delete[] QtTest uses on the result.
char *CompareText::text(const QString &value) {
    return qstrdup(value.toUtf8().constData());
}

// Shortens a long row to what differs from `usual`. With {"a":1,"b":2} against a usual
// {"a":1,"b":0} the text is {"b":2} followed by the closing phrase. That phrase is added only when
// something was left out, and a key found only in `usual` is not mentioned.
char *CompareText::json(const QJsonObject &object, const QJsonObject &usual) {
    QJsonObject shown;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!usual.contains(it.key()) || usual.value(it.key()) != it.value())
            shown.insert(it.key(), it.value());
    }
    const QString text = QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
    return CompareText::text(shown.size() == object.size() ? text
                                                           : text + QStringLiteral(" and the rest as a new one's"));
}

char *toString(const Money &value) {
    return CompareText::text(value.toString());
}

// Shows the weight as textoCobrado() gives it, so two weights with the same such text look alike
// in a failure.
char *toString(const Peso &value) {
    return CompareText::text(value.textoCobrado() + QStringLiteral(" lb"));
}

// One entry for each total: an amount printed as 5.00 in USD, made of 2 amounts, reads "{5.00 USD
// (2 amounts)}".
char *toString(const MontosPorMoneda &value) {
    QStringList totales;
    for (const MontosPorMoneda::Total &t : value.totales())
        totales << QStringLiteral("%1 %2 (%3 amounts)").arg(t.monto.toString(), t.moneda).arg(t.cantidad);
    return CompareText::text(QStringLiteral("{") + totales.join(QStringLiteral(", ")) + QLatin1Char('}'));
}

char *toString(const LineaDesglose &value) {
    return CompareFields().add("etiqueta", value.etiqueta).add("importe", value.importe).text();
}

char *toString(const CuadroPrecios &value) {
    return CompareFields()
        .add("lineas", value.lineas)
        .add("total", value.total)
        .add("porMoneda", value.porMoneda)
        .text();
}

char *toString(const ConfiguracionEnvios &value) {
    QJsonObject fila = value.aFila();
    // Set on top of the row from aFila(), so this field shows in the text whatever that row holds.
    fila.insert(QStringLiteral("notificaciones_destinatarios"), value.notificacionesDestinatarios);
    return CompareText::text(QString::fromUtf8(QJsonDocument(fila).toJson(QJsonDocument::Compact)));
}

// The list of fields is kept by hand, here and in the other converters built on CompareFields. A
// field missing from it makes two values that differ only there print the same text in a failed
// comparison.
char *toString(const ConfiguracionPrecios &value) {
    return CompareFields()
        .add("calculoAutomaticoPorLibras", value.calculoAutomaticoPorLibras)
        .add("precioPorLibra", value.precioPorLibra)
        .add("costoEnvio", value.costoEnvio)
        .add("desestimarCargoEnvioRecogida", value.desestimarCargoEnvioRecogida)
        .add("cobrarFeeRemesa", value.cobrarFeeRemesa)
        .add("tipoFeeRemesa", value.tipoFeeRemesa)
        .add("porcentajeFeeRemesa", value.porcentajeFeeRemesa)
        .add("feeFijoRemesa", value.feeFijoRemesa)
        .text();
}

char *toString(const PasoSeguimiento &value) {
    return CompareFields()
        .add("nombre", value.nombre)
        .add("descripcion", value.descripcion)
        .add("completado", value.completado)
        .add("actual", value.actual)
        .add("especial", value.especial)
        .text();
}

// Defined inside SeguimientoOrden, unlike the other converters, so the qualified name has to match
// its declaration there.
char *SeguimientoOrden::toString(const Coordenada &value) {
    return CompareFields().add("latitud", value.latitud).add("longitud", value.longitud).text();
}

char *toString(const PrioridadTablero &value) {
    return CompareFields()
        .add("prioridadUrgentes", value.prioridadUrgentes)
        .add("ordenarPorFecha", value.ordenarPorFecha)
        .add("ordenarPorDistancia", value.ordenarPorDistancia)
        .text();
}

char *toString(const OpcionesEtiqueta &value) {
    return CompareFields()
        .add("incluirQR", value.incluirQR)
        .add("incluirDatosDestinatario", value.incluirDatosDestinatario)
        .add("incluirSoloNombreDestinatario", value.incluirSoloNombreDestinatario)
        .add("incluirNumeroOrden", value.incluirNumeroOrden)
        .add("incluirLogoEmpresa", value.incluirLogoEmpresa)
        .add("incluirNumeroBultos", value.incluirNumeroBultos)
        .add("incluirNombreEmpresa", value.incluirNombreEmpresa)
        .add("incluirRepartidorAsignado", value.incluirRepartidorAsignado)
        .text();
}

// A tile is shown by its key alone, so anything the key does not carry stays out of the failure's
// text.
char *toString(const Tesela &value) {
    return CompareText::text(value.clave());
}
