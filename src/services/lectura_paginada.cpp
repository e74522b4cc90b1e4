/*
 * Reads long results page by page, each page starting after the last row of the one before instead
 * of at a row count. clavesDe takes the sort keys from the query itself, conClaves sees that the
 * rows carry them, and despuesDe turns the last row into the filter for the next page; pagina
 * joins these into one request. recorrerPaginas drives the loop, and the other reads gather its
 * rows. The caller's function must build a fresh query each time, since every page adds its own
 * filter and limit.
 */
#include "services/lectura_paginada.h"

#include "platform/supabase/supabase_client.h"

#include <optional>
#include <stdexcept>

namespace {

// One column of the read's order.
struct Clave {
    QString columna;
    bool ascendente = true;
    // Needed to resume: it decides whether the rows with null in this column lie before or after a
    // given value.
    bool nulosPrimero = false;
    bool nuncaNula = false; // the key column "id"
    bool anadida = false;   // not in the caller's order: the reader adds it
};

// Answers the first match; an absent parameter and an empty one look the same to the callers.
QString parametro(const PostgrestRequest &r, QLatin1String nombre) {
    for (const auto &[clave, valor] : r.params) {
        if (clave == nombre)
            return valor;
    }
    return {};
}

// The read's order as keys, closed by "id" when it does not hold it, so that no two rows have the same keys.
QList<Clave> clavesDe(const PostgrestRequest &r) {
    // "nombre.desc,fecha" gives nombre (down, nulls first), fecha (up, nulls last) and then the
    // added id (up).
    QList<Clave> claves;
    bool conId = false;
    const QString orden = parametro(r, QLatin1String("order"));
    for (const QString &termino : orden.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList partes = termino.split(QLatin1Char('.'));
        Clave c;
        c.columna = partes.first();
        // An embedded table's column or a JSON path would not come back in the row under this
        // name, so the next page could not be placed.
        if (c.columna.contains(QLatin1Char('(')) || c.columna.contains(QLatin1Char(':')) ||
            c.columna.contains(QLatin1String("->")))
            throw std::logic_error("paged reads order by plain columns of the table");
        c.ascendente = !partes.contains(QLatin1String("desc"));
        // The backend's defaults: nulls last going up, first going down.
        c.nulosPrimero = partes.contains(QLatin1String("nullsfirst")) ||
                         (!c.ascendente && !partes.contains(QLatin1String("nullslast")));
        c.nuncaNula = c.columna == QLatin1String("id");
        conId = conId || c.nuncaNula;
        claves.append(c);
    }
    // Without a unique last key, ties at a page's edge get lost: with three rows named "Ana" and
    // pages of two, asking for names after "Ana" skips the third.
    if (!conId)
        claves.append({QStringLiteral("id"), true, false, true, true});
    return claves;
}

// The output names of a select list's top-level items ("*" for all columns).
QStringList nombresDe(const QString &select) {
    // The text id, cliente:clientes(nombre,tel), monto::text gives id, cliente and monto. Commas
    // inside parentheses or quotes do not split an item.
    QStringList nombres;
    int nivel = 0;
    bool comillas = false;
    QString actual;
    const auto cerrar = [&] {
        QString item = actual.trimmed();
        actual.clear();
        if (item.isEmpty())
            return;
        // Cut first, so that colons inside the parentheses are not taken for an alias.
        const qsizetype parentesis = item.indexOf(QLatin1Char('('));
        if (parentesis >= 0)
            item = item.left(parentesis);
        const qsizetype alias = item.indexOf(QLatin1Char(':'));
        // A single colon marks an alias, whose left side is the output name; a double one is a
        // cast and is cut below.
        if (alias >= 0 && item.mid(alias, 2) != QLatin1String("::"))
            item = item.left(alias);
        const qsizetype molde = item.indexOf(QLatin1String("::"));
        if (molde >= 0)
            item = item.left(molde);
        nombres << item.remove(QLatin1Char('"'));
    };
    for (const QChar c : select) {
        if (c == QLatin1Char('"'))
            comillas = !comillas;
        if (!comillas && c == QLatin1Char('('))
            ++nivel;
        if (!comillas && c == QLatin1Char(')'))
            --nivel;
        if (!comillas && nivel == 0 && c == QLatin1Char(',')) {
            cerrar();
            continue;
        }
        actual += c;
    }
    // The last item has no comma after it to close it.
    cerrar();
    return nombres;
}

// The read with its key columns among the selected ones, so that each page tells where the next one starts.
PostgrestFilterBuilder conClaves(PostgrestFilterBuilder consulta, const QList<Clave> &claves) {
    const QString select = parametro(consulta.request(), QLatin1String("select"));
    const QStringList nombres = nombresDe(select.isEmpty() ? QStringLiteral("*") : select);
    if (nombres.contains(QStringLiteral("*")))
        return consulta;
    QString ampliado = select;
    // A column selected only under an alias is added again under its own name, because despuesDe
    // looks it up by that. Added columns also show up in the rows the caller gets.
    for (const Clave &c : claves) {
        if (!nombres.contains(c.columna))
            ampliado += QLatin1Char(',') + c.columna;
    }
    if (ampliado != select)
        consulta.select(ampliado);
    return consulta;
}

Condition igual(const Clave &c, const QJsonValue &v) {
    // In SQL a comparison with null by "=" is never true, so a tie on null needs its own test.
    return v.isNull() ? Condition::isNull(c.columna) : Condition::eq(c.columna, QVariant::fromValue(v));
}

// The rows after `ultima` in the order of `claves`: for some key, equal on every key before it and after on it.
// Where nulls sort is part of "after".
QList<Condition> despuesDe(const QList<Clave> &claves, const QJsonObject &ultima) {
    // For nombre (up, nulls last) and id, after the row "Ana", 7, the alternatives are: nombre
    // above "Ana"; nombre null; nombre equal to "Ana" and id above 7.
    QList<Condition> alternativas;
    QList<Condition> iguales;
    for (const Clave &c : claves) {
        const QJsonValue v = ultima.value(c.columna);
        // Null is a real place in the order, but an absent key gives no place to go on from.
        if (v.isUndefined())
            throw std::logic_error("a paged read's key is missing from its rows");
        QList<Condition> despues;
        if (v.isNull()) {
            // With nulls first, every non-null value is still to come. With nulls last nothing
            // follows on this key, and only later keys can move the read on.
            if (c.nulosPrimero)
                despues << Condition::isNull(c.columna).negated();
        } else {
            despues << Condition::compare(c.columna, c.ascendente ? FilterOp::Gt : FilterOp::Lt,
                                          QVariant::fromValue(v));
            // A null never satisfies "greater" or "less", so without this alternative the rows
            // sorted last for their null would be dropped.
            if (!c.nulosPrimero && !c.nuncaNula)
                despues << Condition::isNull(c.columna);
        }
        for (const Condition &d : std::as_const(despues))
            alternativas << (iguales.isEmpty() ? d : Condition::and_(QList<Condition>(iguales) << d));
        // Added only after this key's own alternatives, so that it binds the later keys alone.
        iguales << igual(c, v);
    }
    return alternativas;
}

PostgrestFilterBuilder pagina(const std::function<PostgrestFilterBuilder()> &consulta, const QList<Clave> &claves,
                              const std::optional<QJsonObject> &ultima, int tamanoPagina) {
    PostgrestFilterBuilder q = conClaves(consulta(), claves);
    if (ultima) {
        const QList<Condition> alternativas = despuesDe(claves, *ultima);
        // With no condition to move past the last row, the same page could come back again and
        // again.
        if (alternativas.isEmpty())
            throw std::logic_error("a paged read's keys do not tell rows apart");
        q.or_(alternativas);
    }
    // clavesDe puts an added id at the end, so testing the last key is enough. The request must
    // sort by it too, or the filter would not match the order of the rows.
    if (claves.last().anadida)
        q.order(claves.last().columna, true);
    return std::move(q.limit(tamanoPagina));
}

} // namespace

QCoro::Task<QJsonArray> leerEnPaginas(std::function<PostgrestFilterBuilder()> consulta, int tamanoPagina) {
    QJsonArray todas;
    // The callback may hold `todas` by reference: it lives in this coroutine's frame, which waits
    // here until the last page is in.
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
    // With 250 values and porGrupo 100 the groups hold 100, 100 and 50; no values means no
    // request. porGrupo must be above zero or the loop would not advance. Rows are sorted within a
    // group only, and a value repeated in two groups brings its rows twice.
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
    // This query is built only to read its order and is not sent.
    const QList<Clave> claves = clavesDe(consulta().request());
    QJsonArray actual = co_await pagina(consulta, claves, std::nullopt, tamanoPagina).rows();
    for (;;) {
        std::optional<QCoro::Task<QJsonArray>> siguiente;
        // A full page may have a successor, so its request starts before alLeer handles this page,
        // and the two overlap. With pages of 100, 250 rows take three requests; exactly 200 also
        // take three, the last one empty. A shorter page counts as the end, so tamanoPagina must
        // not exceed the backend's own row limit.
        if (actual.size() >= tamanoPagina)
            siguiente.emplace(pagina(consulta, claves, actual.last().toObject(), tamanoPagina).rows());
        // Runs for empty pages too, so a read without rows still calls it once.
        alLeer(actual);
        if (!siguiente)
            co_return;
        actual = co_await std::move(*siguiente);
    }
}

QList<QJsonObject> filasDe(const QJsonArray &array) {
    QList<QJsonObject> filas;
    filas.reserve(array.size());
    // An element that is not an object becomes an empty one, so positions and count match the
    // array.
    for (const QJsonValue &v : array)
        filas.append(v.toObject());
    return filas;
}

QCoro::Task<QList<QJsonObject>> leerClientesPorNombre(QString tabla, QString tenantId) {
    // The backend's default direction; "id" makes the order total for the pages.
    const QJsonArray filas = co_await leerEnPaginas([tabla, tenantId] {
        // Runs again for each page, which is why the lambda holds its own copies of table and
        // company.
        return supabase()
            .from(tabla)
            .select()
            .eq(QStringLiteral("tenant_id"), tenantId)
            .order(QStringLiteral("nombre"))
            .order(QStringLiteral("id"));
    });
    co_return filasDe(filas);
}
