/*
 * Reads order rows into FilaReporte records and computes the report's lists and totals from them
 * in memory. Each row is parsed once, its dates moved to the device's clock and reduced to a day
 * and a sort key. setFilas then sorts the rows into two packed lists, one of transactions and one
 * of remittances, whose currencies and states are indexes into shared tables. prepararTotales
 * fills in the charges, and runs again whenever the settings change, so rows and settings may
 * arrive in either order. calcular only walks the packed lists, filtering and summing, and changes
 * no state.
 */
#include "services/pagos/reporte_transacciones.h"

#include "models/fecha_iso.h"
#include "models/pago_repartidor.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <numeric>

namespace {

// A number is accepted as text too, so a numeric id of 1234567 reads "1234567". Null, a missing
// key or another JSON type gives nothing, but a stored empty string comes back as a present, empty
// text: callers that need a fallback for both test isEmpty().
std::optional<QString> textoDeFila(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    // Fifteen significant digits, because the default of six would turn 1234567 into
    // "1.23457e+06".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return std::nullopt;
}

double numeroDe(const QJsonValue &v) {
    return FormatoPago::real(v).value_or(0.0);
}

constexpr qint64 kDiaMs = 86400000;
constexpr qint64 kJulianoDelEpoch = 2440588; // 1 January 1970

// Division rounded down, where C++ rounds toward zero. One millisecond before 1970 must fall on
// day -1: -1 / 86400000 is 0, the remainder is not zero and the signs differ, so 1 is taken off.
qint64 divisionPiso(qint64 a, qint64 b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Seconds to add to UTC for local time at that very instant, daylight saving included.
int desplazamientoEn(qint64 utcMs) {
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc();
}

// Stored date-times on the device's clock: a text without zone as written, an instant moved to the local zone.
// The zone is asked once per UTC day met (each ask reads the system's zone data), and per row only on a day whose
// offset changes.
class HoraLocal {
public:
    struct Momento {
        QDate dia;
        qint64 clave; // local milliseconds from the Julian epoch: orders wall-clock moments
    };

    // Nothing for an empty text or one FechaIso cannot read; callers treat both as a missing date.
    std::optional<Momento> de(const QString &texto) {
        if (texto.isEmpty())
            return std::nullopt;
        const std::optional<FechaIso::Partes> p = FechaIso::partes(texto);
        if (!p)
            return std::nullopt;
        // The written wall clock counted as if it were UTC: 2 January 1970 at 02:00 gives 86400000
        // + 7200000 = 93600000. For a text without zone this is already the answer.
        qint64 local = (p->fecha.toJulianDay() - kJulianoDelEpoch) * kDiaMs + p->hora.msecsSinceStartOfDay();
        // With a zone, its offset is taken off to reach UTC and the device's is added. The
        // 93600000 above, written with offset 0 and read on a device at UTC-5, becomes 75600000:
        // 21:00 on 1 January, so the day changes too.
        if (p->desplazamiento) {
            const qint64 utc = local - qint64(*p->desplazamiento) * 1000;
            local = utc + qint64(desplazamiento(utc)) * 1000;
        }
        // Day and key come from the same local count. The key is only shifted by a constant, which
        // keeps the order and gives it the same origin as the missing-date key in leerFila.
        return Momento{QDate::fromJulianDay(divisionPiso(local, kDiaMs) + kJulianoDelEpoch),
                       local + kJulianoDelEpoch * kDiaMs};
    }

private:
    int desplazamiento(qint64 utcMs) {
        const qint64 dia = divisionPiso(utcMs, kDiaMs);
        auto it = m_porDia.find(dia);
        if (it == m_porDia.end()) {
            // The offsets at the first and last millisecond of the UTC day are compared. When
            // equal, one value serves every row of that day; when not, an empty entry is stored so
            // that each row asks for its own instant.
            const int inicio = desplazamientoEn(dia * kDiaMs);
            const int fin = desplazamientoEn((dia + 1) * kDiaMs - 1);
            it = m_porDia.insert(dia, inicio == fin ? std::optional<int>(inicio) : std::nullopt);
        }
        return it.value() ? *it.value() : desplazamientoEn(utcMs);
    }

    // By UTC day number. A present but empty value means the offset changes within that day, not
    // that the day is still unknown.
    QHash<qint64, std::optional<int>> m_porDia;
};

// `hora` is passed in so that the rows of one read share its cache of offsets.
FilaReporte leerFila(const QJsonObject &row, HoraLocal &hora) {
    FilaReporte f;
    f.id = textoDeFila(row, "id").value_or(QString());
    f.numeroOrden = textoDeFila(row, "numero_orden");
    f.estado = textoDeFila(row, "estado");
    f.emisor = textoDeFila(row, "emisor_nombre");
    f.destinatario = textoDeFila(row, "destinatario_nombre");
    f.provincia = textoDeFila(row, "provincia_destino");
    f.moneda = FormatoPago::moneda(row.value(QLatin1String("moneda")));
    // The order record's reading: the price's own currency, else `moneda`, else USD (not `moneda`'s CUP).
    f.monedaPrecio = textoDeFila(row, "moneda_precio_total_envio").value_or(QString());
    if (f.monedaPrecio.isEmpty())
        f.monedaPrecio = textoDeFila(row, "moneda").value_or(QString());
    if (f.monedaPrecio.isEmpty())
        f.monedaPrecio = QStringLiteral("USD");
    f.precioGuardado = FormatoPago::monto(row.value(QLatin1String("precio_total_envio")));
    f.peso = Peso::deLibras(numeroDe(row.value(QLatin1String("peso"))));
    f.bultos = FormatoPago::entero(row.value(QLatin1String("cantidad_bultos")));
    f.tieneRemesa = row.value(QLatin1String("tiene_remesa")).toBool();
    // A null amount stays unset, apart from a stored 0: unset keeps the row out of the remittance
    // list, while a 0 on an order that carries a remittance is listed but, by the test further
    // down, adds nothing to the charge.
    const QJsonValue remesa = row.value(QLatin1String("cantidad_remesa"));
    if (!remesa.isNull() && !remesa.isUndefined())
        f.cantidadRemesa = FormatoPago::monto(remesa);
    f.monedaRemesa = textoDeFila(row, "moneda_remesa").value_or(QString());
    // What the charge is made of, read as the order record reads it.
    CargoOrden::Entrada &c = f.cargo;
    // A price of zero or less is not handed on, so the charge is worked out as for an order that
    // stores none.
    if (f.precioGuardado > Money())
        c.precioGuardado = f.precioGuardado;
    c.monedaPrecio = f.monedaPrecio;
    c.peso = f.peso;
    const QJsonValue items = row.value(QLatin1String("items_adicionales"));
    if (items.isArray())
        for (const QJsonValue &v : items.toArray())
            if (v.isObject())
                c.items.append(v.toObject());
    c.recogerEnSucursal = row.value(QLatin1String("recoger_en_sucursal")).toBool();
    // Must follow the three currency fields above, since columnas() reads them from `f`.
    c.monedaRemesa = MonedaDe::cifra(MonedaDe::Cifra::Remesa, f.columnas());
    if (f.tieneRemesa && f.cantidadRemesa && *f.cantidadRemesa > Money())
        c.remesa = f.cantidadRemesa;
    const QJsonValue fee = row.value(QLatin1String("fee_remesa"));
    // A null fee is passed as no fee stored, which feeGuardado can tell from a fee of 0.
    c.fee = CargoOrden::feeGuardado(fee.isNull() || fee.isUndefined() ? std::nullopt
                                                                      : std::optional<Money>(FormatoPago::monto(fee)),
                                    textoDeFila(row, "moneda_fee_remesa"));
    c.montoCobrar = FormatoPago::monto(row.value(QLatin1String("monto_cobrar")));
    c.monedaCobro = f.moneda;
    f.fechaCreacionTexto = textoDeFila(row, "fecha_creacion").value_or(QString());
    f.fechaEntregaTexto = textoDeFila(row, "fecha_entrega").value_or(QString());
    const std::optional<HoraLocal::Momento> creacion = hora.de(f.fechaCreacionTexto);
    const std::optional<HoraLocal::Momento> entrega = hora.de(f.fechaEntregaTexto);

    const qint64 sinFecha = kJulianoDelEpoch * kDiaMs; // a missing key sorts as 1 January 1970
    if (creacion)
        f.diaCreacion = creacion->dia;
    f.claveCreacion = creacion ? creacion->clave : sinFecha;
    // A remittance leaves with the shipment: it is placed by its order's creation until the order is on its way
    // and delivered, and listed by its delivery when there is one.
    const bool porCreacion = f.estado == QLatin1String("POR ENVIAR") || !entrega;
    // The window day and the list key may come from different dates. Created 1 March with a
    // delivery date of 9 March, an order "POR ENVIAR" is filtered by 1 March but sorted by 9
    // March; in another state both use 9 March. Without a delivery date both use the creation.
    const std::optional<HoraLocal::Momento> &fechaRemesa = porCreacion ? creacion : entrega;
    if (fechaRemesa)
        f.diaRemesa = fechaRemesa->dia;
    const std::optional<HoraLocal::Momento> &ordenRemesa = entrega ? entrega : creacion;
    f.claveRemesa = ordenRemesa ? ordenRemesa->clave : sinFecha;
    return f;
}

} // namespace

FilaReporte FilaReporte::fromJson(const QJsonObject &row) {
    HoraLocal hora;
    return leerFila(row, hora);
}

// One HoraLocal serves the whole batch, so prefer this to calling fromJson in a loop, which starts
// an empty cache per row. An element that is not an object still appends a row, with everything
// missing.
void FilaReporte::agregar(const QJsonArray &filas, QVector<FilaReporte> &a) {
    HoraLocal hora;
    for (const QJsonValue &v : filas)
        a.append(leerFila(v.toObject(), hora));
}

// Must name every key leerFila reads: a column left out here is absent from the row and reads as
// null, with no error.
QString ReporteTransacciones::columnas() {
    return QStringLiteral("id, numero_orden, monto_cobrar, moneda, precio_total_envio, moneda_precio_total_envio, "
                          "fecha_entrega, fecha_creacion, estado, emisor_nombre, destinatario_nombre, "
                          "provincia_destino, cantidad_bultos, peso, tiene_remesa, cantidad_remesa, "
                          "moneda_remesa, fee_remesa, moneda_fee_remesa, recoger_en_sucursal, items_adicionales");
}

std::optional<VentanaFechas> ReporteTransacciones::ventana(const FiltrosReporte &filtros, const QDate &hoy) {
    if (filtros.fecha == FiltroFecha::Hoy)
        return VentanaFechas{hoy, hoy};
    // Six days back, as both ends count: on 10 March the window is 4 to 10 March, seven days.
    if (filtros.fecha == FiltroFecha::Semanal)
        return VentanaFechas{hoy.addDays(-6), hoy};
    if (filtros.fecha == FiltroFecha::Mensual)
        return VentanaFechas{QDate(hoy.year(), hoy.month(), 1), hoy};
    if (filtros.fecha == FiltroFecha::Rango) {
        // Both ends are needed; with one or none the window is today and the 30 days before it. A
        // range whose start is after its end keeps no dated row, and no undated one either.
        if (filtros.desde && filtros.hasta)
            return VentanaFechas{*filtros.desde, *filtros.hasta};
        return VentanaFechas{hoy.addDays(-30), hoy};
    }
    return std::nullopt;
}

DesglosePrecio ReporteTransacciones::desglose(const FilaReporte &fila, const ConfiguracionEnvios &configuracion) {
    using CargoOrden::Parte;
    const CargoOrden::Cargo cargo = CargoOrden::de(fila.cargo, ConfiguracionPrecios::desde(configuracion));
    DesglosePrecio d;
    d.total = cargo.total;
    // Weight, items and delivery accumulate over their lines; price, remittance and fee are set
    // together with the currency of their line. The total is the one CargoOrden computed, not a
    // sum of these parts.
    for (const CargoOrden::Linea &l : cargo.lineas) {
        switch (l.parte) {
        case Parte::Libras:
        case Parte::Item:
            d.precioLibrasItems += l.monto;
            d.partesHacenTotal = true;
            break;
        case Parte::Entrega:
            d.precioEnvio += l.monto;
            d.partesHacenTotal = true;
            break;
        case Parte::Precio:
            d.precio = l.monto;
            d.monedaPrecio = l.moneda;
            break;
        case Parte::Remesa:
            d.remesa = l.monto;
            d.monedaRemesa = l.moneda;
            break;
        case Parte::Fee:
            d.fee = l.monto;
            d.monedaFee = l.moneda;
            break;
        }
    }
    return d;
}

namespace {

// Finds or appends. Entries are never moved, so an index handed out stays valid until setFilas
// clears the table.
int indiceDe(QStringList &tabla, const QString &valor) {
    int i = int(tabla.indexOf(valor));
    if (i < 0) {
        i = int(tabla.size());
        tabla.append(valor);
    }
    return i;
}

// Sums per currency index, remembering the order in which the currencies first came.
class SumaPorMoneda {
public:
    // `monedas` fixes the size, so every index summed must be below it: build it once the currency
    // table is complete.
    explicit SumaPorMoneda(qsizetype monedas)
        : m_montos(monedas)
        , m_cantidades(monedas, 0) {}
    void sumar(int moneda, Money monto) {
        // The count, not the amount, tells a first arrival, so a currency whose amounts are zero
        // is still listed once. Adding 5 to index 2, 3 to index 0 and 1 to index 2 gives the order
        // 2, 0 with sums 6 and 3.
        if (m_cantidades[moneda]++ == 0)
            m_orden.append(moneda);
        m_montos[moneda] += monto;
    }
    MontosPorMoneda montos(const QStringList &nombres) const {
        MontosPorMoneda m;
        for (int k : m_orden)
            m.sumar(nombres.at(k), m_montos.at(k), m_cantidades.at(k));
        return m;
    }

private:
    QVector<Money> m_montos;
    QVector<int> m_cantidades;
    QVector<int> m_orden;
};

} // namespace

void ReporteTransacciones::setFilas(QVector<FilaReporte> filas) {
    m_filas = std::move(filas);
    const int n = int(m_filas.size());
    QVector<int> orden(n);
    // Indexes are sorted, not rows, so the positions given out in the results keep pointing into
    // m_filas. The sort is stable: equal keys stay in the order read.
    std::iota(orden.begin(), orden.end(), 0);
    std::stable_sort(orden.begin(), orden.end(),
                     [this](int a, int b) { return m_filas.at(a).claveCreacion > m_filas.at(b).claveCreacion; });
    const auto dia = [](const std::optional<QDate> &d) { return d ? int(d->toJulianDay()) : kSinDia; };
    // The keys MontosPorMoneda files the amounts under.
    const auto moneda = [this](const QString &m) {
        return indiceDe(m_monedas, m.isEmpty() ? QStringLiteral("CUP") : m);
    };
    // Clearing the tables voids every index held by both packed lists, which is why both are
    // rebuilt below.
    m_monedas.clear();
    m_estados.clear();
    m_transacciones.clear();
    m_transacciones.reserve(n);
    for (int i : orden) {
        const FilaReporte &f = m_filas.at(i);
        m_transacciones.append({i, dia(f.diaCreacion), moneda(f.cargo.monedaRemesa), f.bultos, f.peso, {}, Money()});
    }
    prepararTotales();

    // Starts from the creation order left by the first sort, so remittances with equal keys stay
    // newest creation first.
    std::stable_sort(orden.begin(), orden.end(),
                     [this](int a, int b) { return m_filas.at(a).claveRemesa > m_filas.at(b).claveRemesa; });
    m_remesas.clear();
    for (int i : orden) {
        const FilaReporte &f = m_filas.at(i);
        // Also what makes reading *f.cantidadRemesa valid.
        if (f.esRemesa())
            m_remesas.append({i, dia(f.diaRemesa), moneda(f.cargo.monedaRemesa), indiceDe(m_estados, f.estadoTexto()),
                              *f.cantidadRemesa});
    }
}

// Only the charges depend on the settings; the order of both lists and the remittance amounts stay
// as they are.
void ReporteTransacciones::setConfiguracion(ConfiguracionEnvios configuracion) {
    m_configuracion = std::move(configuracion);
    prepararTotales();
}

// Replaces each row's total instead of adding to it, so it can run repeatedly. It may append
// currencies to m_monedas that no row names as its remittance currency, hence calcular sizes its
// sums from the table afterwards.
void ReporteTransacciones::prepararTotales() {
    for (CifrasTransaccion &c : m_transacciones) {
        const DesglosePrecio d = desglose(m_filas.at(c.fila));
        c.total.clear();
        for (const MontosPorMoneda::Total &t : d.total.totales())
            c.total.append({indiceDe(m_monedas, t.moneda), t.monto});
        c.remesa = d.remesa;
    }
}

ResultadoReporte ReporteTransacciones::calcular(const FiltrosReporte &filtros, const QDate &hoy) const {
    ResultadoReporte r;
    const std::optional<VentanaFechas> v = ventana(filtros, hoy);
    const int primero = v ? int(v->primero.toJulianDay()) : 0;
    const int ultimo = v ? int(v->ultimo.toJulianDay()) : 0;
    // Without a window every row passes, even one with no day; with a window a row with no day is
    // dropped.
    const auto dentro = [&](int dia) { return !v || (dia != kSinDia && primero <= dia && dia <= ultimo); };

    SumaPorMoneda precios(m_monedas.size()), remesasDeTransacciones(m_monedas.size());
    r.transacciones.reserve(m_transacciones.size());
    for (const CifrasTransaccion &c : m_transacciones) {
        if (!dentro(c.dia))
            continue;
        r.transacciones.append(c.fila);
        for (const auto &[moneda, monto] : c.total)
            precios.sumar(moneda, monto);
        r.libras += c.peso;
        r.bultos += c.bultos;
        // Skipped at zero so that orders without a remittance do not bring in a currency or raise
        // its count.
        if (!c.remesa.isZero())
            remesasDeTransacciones.sumar(c.monedaRemesa, c.remesa);
    }
    r.totalTransacciones = precios.montos(m_monedas);
    r.remesasDeTransacciones = remesasDeTransacciones.montos(m_monedas);
    // Rounded once over the summed weight: three orders of 20 pounds make one suitcase, not three.
    r.maletas = r.libras.contenedores(70);

    const int porEnviar = int(m_estados.indexOf(QStringLiteral("POR ENVIAR")));
    const int entregado = int(m_estados.indexOf(QStringLiteral("ENTREGADO")));
    // A state no row has keeps none (-1 matches no row).
    const bool todas = filtros.estado == FiltroEstado::Todas;
    // -1 also stands for a state absent from the table, so `todas` must be tested on its own.
    const int estado = todas ? -1 : int(m_estados.indexOf(filtros.estado));
    SumaPorMoneda total(m_monedas.size()), entregadas(m_monedas.size()), pendientes(m_monedas.size()),
        sobre(m_monedas.size());
    for (const CifrasRemesa &c : m_remesas) {
        if (!dentro(c.dia) || (!todas && c.estado != estado))
            continue;
        r.remesas.append(c.fila);
        total.sumar(c.moneda, c.cantidad);
        // Any state but "ENTREGADO", a missing one included, counts as pending, so delivered and
        // pending add up to the total. A "POR ENVIAR" remittance counts in both pending and
        // envelope; since the state filter comes first, choosing "ENTREGADO" leaves the envelope
        // empty.
        if (c.estado == entregado)
            entregadas.sumar(c.moneda, c.cantidad);
        else
            pendientes.sumar(c.moneda, c.cantidad);
        if (c.estado == porEnviar) {
            sobre.sumar(c.moneda, c.cantidad);
            ++r.ordenesSobre;
        }
    }
    r.totalRemesas = total.montos(m_monedas);
    r.remesasEntregadas = entregadas.montos(m_monedas);
    r.remesasPendientes = pendientes.montos(m_monedas);
    r.sobre = sobre.montos(m_monedas);
    return r;
}

QString ReporteTransacciones::formatearFecha(const QString &texto) {
    if (texto.isEmpty())
        return QStringLiteral("N/A");
    // Uses the same conversion as the filters, so the day shown for a date is the one its window
    // tests.
    const std::optional<HoraLocal::Momento> d = HoraLocal().de(texto);
    if (!d)
        return texto;
    return d->dia.toString(QStringLiteral("dd/MM/yyyy"));
}

QString ReporteTransacciones::descripcion(const FiltrosReporte &filtros) {
    if (filtros.fecha == FiltroFecha::Hoy)
        return QStringLiteral("Hoy");
    if (filtros.fecha == FiltroFecha::Semanal)
        return QStringLiteral("Última semana");
    if (filtros.fecha == FiltroFecha::Mensual)
        return QStringLiteral("Este mes");
    if (filtros.fecha == FiltroFecha::Rango) {
        if (filtros.desde && filtros.hasta)
            return filtros.desde->toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") +
                   filtros.hasta->toString(QStringLiteral("dd/MM/yyyy"));
        return QStringLiteral("Rango de fechas");
    }
    return QStringLiteral("Todo");
}
