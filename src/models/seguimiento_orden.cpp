#include "models/seguimiento_orden.h"

#include "models/fecha_iso.h"

#include <QJsonValue>
#include <QLocale>

namespace SeguimientoOrden {

namespace {

// The two strings are paired by position: a letter found at index i in the first is replaced by
// the one at i in the second. They must stay equally long, and a letter added to one needs its
// partner at the same place in the other.
const QString kAccentuadas = QStringLiteral("ÁÉÍÓÚÄËÏÖÜáéíóúäëïöü");
const QString kLlanas = QStringLiteral("AEIOUAEIOUAEIOUAEIOU");

QString textoValor(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    // Shortest form that reads back the same, so a stored 12.0 is written "12". Arrays and objects
    // fall through to an empty text.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

bool faltaValor(const QJsonValue &v) {
    return v.isUndefined() || v.isNull();
}

QString textoO(const QJsonObject &row, const char *columna, const QString &siFalta) {
    return falta(row, columna) ? siFalta : texto(row, columna);
}

std::optional<QDateTime> leerFecha(const QJsonValue &v) {
    if (!v.isString())
        return std::nullopt;
    return FechaIso::parse(v.toString().trimmed());
}

} // namespace

QString texto(const QJsonObject &row, const char *columna) {
    return textoValor(row.value(QLatin1String(columna)));
}

bool falta(const QJsonObject &row, const char *columna) {
    return faltaValor(row.value(QLatin1String(columna)));
}

// Upper-casing comes before the comparisons made by the callers' literals, so " en tránsito "
// becomes "EN TRANSITO".
QString normalizeEstado(const QString &estado) {
    QString s = estado.trimmed().toUpper();
    for (QChar &c : s) {
        const qsizetype i = kAccentuadas.indexOf(c);
        if (i >= 0)
            c = kLlanas.at(i);
    }
    s.replace(QStringLiteral("TRÁNSITO"), QStringLiteral("TRANSITO"));
    // QString::replace scans once from the left, so three blanks become two, as the stored texts expect.
    s.replace(QStringLiteral("  "), QStringLiteral(" "));
    return s;
}

QString getRepartidorNombre(const QJsonObject &row) {
    return textoO(row, "repartidor_nombre", QStringLiteral("del equipo"));
}

QString getFechaEntrega(const QJsonObject &row) {
    const QJsonValue v = row.value(QLatin1String("fecha_entrega"));
    if (faltaValor(v))
        return QStringLiteral("hora de entrega");
    const std::optional<QDateTime> f = leerFecha(v);
    if (!f)
        return textoValor(v);
    const QDate d = f->date();
    const QTime t = f->time();
    // Only the minute is padded, so five past nine on 5 March 2025 reads "5/3/2025 a las 9:05".
    return QStringLiteral("%1/%2/%3 a las %4:%5")
        .arg(d.day())
        .arg(d.month())
        .arg(d.year())
        .arg(t.hour())
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString formatearFechaEntrega(const QJsonValue &valor) {
    const std::optional<QDateTime> f = leerFecha(valor);
    // Unlike getFechaEntrega, an unreadable text is not shown but treated as missing.
    if (!f)
        return QStringLiteral("No especificada");
    const QDate d = f->date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QList<PasoSeguimiento> getPasosSeguimiento(const QString &estado, const QJsonObject &row,
                                           const std::optional<QString> &telefonoEmpresa,
                                           const QString &telefonoRespaldo) {
    const QString pais = textoO(row, "pais_destino", kPaisPorDefecto);
    // The order of these steps is fixed by the code below: the state branches address them by
    // index, and muestraFotoEntrega expects five with the delivery last.
    QList<PasoSeguimiento> pasos{
        {QStringLiteral("Orden Creada"), QStringLiteral("Recibimos su paquete"), true},
        {QStringLiteral("En Proceso"), QStringLiteral("Estamos procesando tu paquete pesando y empaquetando")},
        {QStringLiteral("En Tránsito"),
         QStringLiteral("Ya su paquete salió de nuestro almacén camino a su destino en ") +
             textoO(row, "provincia_destino", QStringLiteral("la provincia de destino")) + QStringLiteral(", ") + pais +
             QStringLiteral(". Su paquete debe ser entregado el día ") +
             formatearFechaEntrega(row.value(QLatin1String("fecha_estimada_entrega")))},
        {QStringLiteral("En Reparto"),
         QStringLiteral("¡Felicitaciones! Ya su paquete ") + textoO(row, "numero_orden", QString()) +
             QStringLiteral(" está en reparto en buenas manos con nuestro repartidor ") + getRepartidorNombre(row) +
             QStringLiteral(", el cual entregará personalmente a su familiar ") +
             textoO(row, "destinatario_nombre", QStringLiteral("su destinatario")) +
             QStringLiteral(" en tiempo récord")},
        {QStringLiteral("Entregado"), QStringLiteral("Nuestro repartidor ") + getRepartidorNombre(row) +
                                          QStringLiteral(" ya entregó su paquete a las ") + getFechaEntrega(row)},
    };

    const QString e = normalizeEstado(estado);
    // Marks the first n steps as done and the one at index `actual` as current; -1 marks none.
    // Both flags are set on every step, so the values given in the list above do not survive.
    const auto hechos = [&pasos](int n, int actual) {
        for (int i = 0; i < pasos.size(); ++i) {
            pasos[i].completado = i < n;
            pasos[i].actual = i == actual;
        }
    };
    // The lone step replaces the whole list. It is marked done as well, which is why
    // muestraFotoEntrega has to look at the list's size.
    if (e == QLatin1String("ATRASADO"))
        return {{QStringLiteral("En Atraso"),
                 QStringLiteral("Hemos tenido dificultades para entregar la orden, pero no se preocupe que estamos "
                                "trabajando en hacer lo mejor posible pronto recibirá la nueva fecha de entrega este "
                                "al tanto del estado de la orden"),
                 true, true, true}};
    if (e == QLatin1String("CANCELADA") || e == QLatin1String("CANCELADO"))
        return {{QStringLiteral("Orden Cancelada"),
                 QStringLiteral("Hemos cancelado esta orden para mayor información comuníquese con nuestro número de "
                                "teléfono ") +
                     telefonoEmpresa.value_or(telefonoRespaldo),
                 true, true, true}};
    // "POR ENVIAR" has step 0 done and step 1 current, while "EN REPARTO" has four done with the
    // fourth also current. "EN TRANSITO" has three done and none current. An unknown or empty
    // state falls to the last branch and shows just the order's creation.
    if (e == QLatin1String("POR ENVIAR"))
        hechos(1, 1);
    else if (e == QLatin1String("EN TRANSITO"))
        hechos(3, -1);
    else if (e == QLatin1String("EN REPARTO"))
        hechos(4, 3);
    else if (e == QLatin1String("ENTREGADO"))
        hechos(5, 4);
    else
        hechos(1, 0);
    return pasos;
}

bool muestraFotoEntrega(const QJsonObject &row, const QList<PasoSeguimiento> &pasos) {
    // The size test shuts out the lone step and, coming first, keeps last() off an empty list. The
    // stored state is compared as it is, so "entregado" completes the steps but shows no photo.
    return pasos.size() == 5 && pasos.last().completado && texto(row, "estado") == QLatin1String("ENTREGADO");
}

bool muestraUbicacion(const QJsonObject &row) {
    return !texto(row, "repartidor_nombre").isEmpty() &&
           texto(row, "estado").toUpper().trimmed() == QLatin1String("EN REPARTO");
}

QString formatearTimestamp(const QString &textoFecha, const QDateTime &ahora) {
    const std::optional<QDateTime> f = FechaIso::parse(textoFecha.trimmed());
    if (!f)
        return textoFecha;
    const qint64 segundos = f->secsTo(ahora);
    // A time later than `ahora` gives negative seconds and also lands here, so a device clock
    // running slightly behind shows no negative age.
    if (segundos < 60)
        return QStringLiteral("Hace menos de un minuto");
    // Units are cut, not rounded: 179 seconds is 2 minutes, and 200000 seconds is 2 days.
    if (segundos < 3600)
        return QStringLiteral("Hace %1 minutos").arg(segundos / 60);
    if (segundos < 86400)
        return QStringLiteral("Hace %1 horas").arg(segundos / 3600);
    return QStringLiteral("Hace %1 días").arg(segundos / 86400);
}

Coordenada centroPorDefecto(const QJsonObject &row) {
    // The country must match exactly; any other text, or a missing one, gets the second position.
    if (texto(row, "pais_destino") == QLatin1String("Uruguay"))
        return {-34.9011, -56.1645};
    return {21.5218, -77.7819};
}

QString enlaceMapaWeb(const QString &base, double latitud, double longitud) {
    // QString::number writes a point whatever the locale, so the comma only separates the two
    // values: "?q=-34.9011,-56.1645".
    return base + QStringLiteral("?q=") + QString::number(latitud, 'g', QLocale::FloatingPointShortest) +
           QLatin1Char(',') + QString::number(longitud, 'g', QLocale::FloatingPointShortest);
}

} // namespace SeguimientoOrden
