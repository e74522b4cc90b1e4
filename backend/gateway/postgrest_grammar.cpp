/*
 * Turns the key/value pairs of a PostgREST-style URL into a tree of plain structs. parseQuery
 * takes the pairs one by one, chooses a parser from the key and files the result under the embed
 * path in front of it. Comma lists of selects, orders and logic groups are cut by splitTopLevel
 * first; column references end in parseField and operands in parseFilter. Nothing is kept between
 * calls: results go into the caller's objects, which should be fresh and may be half filled after
 * a failure. Functions that return a value instead of a bool signal failure solely through a
 * non-empty ParseError message.
 */
#include "postgrest_grammar.h"

namespace Rest {

namespace {

// Compared exactly, so "EQ.5" is refused. parseFilter takes off "not." and any "(…)" modifier
// before it looks here.
const QStringList kOperators{"eq",     "neq", "gt", "gte",        "lt",  "lte",   "like",  "ilike", "match",
                             "imatch", "is",  "in", "isdistinct", "fts", "plfts", "phfts", "wfts",  "cs",
                             "cd",     "ov",  "sl", "sr",         "nxr", "nxl",   "adj"};
// The operators that may carry (any) or (all); their operand is then a {…} list instead of a
// single value.
const QStringList kQuantifiable{"eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "match", "imatch"};
// Lower case, because parseFilter folds the operand of "is" before looking it up.
const QStringList kIsValues{"null", "true", "false", "unknown", "not_null"};
// How deep embeds and and/or groups may nest: the parsers recurse once per level.
constexpr int kMaxDepth = 16;

// Returns false so that a bool parser can report and leave in one statement. A null `error` drops
// the text but still fails the parse.
bool fail(ParseError *error, const QString &message, const QString &details = {}) {
    if (error)
        *error = {message, details};
    return false;
}

// Splits at commas that are outside parentheses and double quotes.
bool splitTopLevel(const QString &text, QStringList *out, ParseError *error) {
    int depth = 0;
    bool quoted = false;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            current += c;
            // The character after a backslash is taken along unseen, so an escaped quote does not
            // end the quoted stretch.
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                current += text[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // Checked at each ")" and not just at the end: "(a.eq.1),(b.eq.2)" loses its outer
            // pair in parseLogic and arrives as "a.eq.1),(b.eq.2", whose counts balance although
            // it is not one list.
            if (--depth < 0)
                return fail(error, QStringLiteral("\"failed to parse\" unexpected \")\""), text);
        } else if (c == QLatin1Char(',') && depth == 0) {
            // Only a comma at depth 0 gets here; one inside parentheses falls through and stays in
            // the current part.
            out->append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (quoted || depth != 0)
        return fail(error, QStringLiteral("unbalanced parentheses or quotes"), text);
    out->append(current);
    return true;
}

// Takes off one pair of surrounding quotes and resolves backslash escapes; text without both
// quotes comes back as it is. A lone quote character is too short to be a pair.
QString unquote(const QString &text) {
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        QString out;
        for (qsizetype i = 1; i + 1 < text.size(); ++i) {
            // The bound keeps the closing quote from being taken as an escaped character: a
            // backslash right before it is copied as itself.
            if (text[i] == QLatin1Char('\\') && i + 2 < text.size())
                ++i;
            out += text[i];
        }
        return out;
    }
    return text;
}

// PostgreSQL identifiers cannot hold a zero character, so one is refused here together with the
// empty name.
bool validName(const QString &name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('\0'));
}

} // namespace

// Finds the entry of an embed path or appends an empty one, so entries stand in the order their
// paths first appear. The reference points into the list: another call with a new path may move
// the entries, so use it before calling again.
ResourceQuery &ParsedQuery::resource(const QString &path) {
    for (auto &entry : resources) {
        if (entry.first == path)
            return entry.second;
    }
    resources.append({path, ResourceQuery{}});
    return resources.last().second;
}

// Null means that no parameter named this path. The pointer lasts only until `resources` grows.
const ResourceQuery *ParsedQuery::find(const QString &path) const {
    for (const auto &entry : resources) {
        if (entry.first == path)
            return &entry.second;
    }
    return nullptr;
}

// For "data->a->>b" the first arrow is at 4, so the name is "data"; the key "a" runs from 6 to the
// next arrow at 7, and the third ">" at 9 marks "b" as text. A bad name is reported but the field
// is still returned, so callers must look at the error before using it.
Field parseField(const QString &text, ParseError *error) {
    Field f;
    const QString trimmed = text.trimmed();
    qsizetype arrow = trimmed.indexOf(QLatin1String("->"));
    f.name = unquote(arrow < 0 ? trimmed : trimmed.left(arrow));
    while (arrow >= 0) {
        JsonStep step;
        qsizetype start = arrow + 2;
        if (start < trimmed.size() && trimmed[start] == QLatin1Char('>')) {
            step.asText = true;
            ++start;
        }
        // The search starts behind the current arrow, so each round moves forward; -1 makes this
        // key the last one and ends the loop.
        const qsizetype next = trimmed.indexOf(QLatin1String("->"), start);
        step.key = unquote(next < 0 ? trimmed.mid(start) : trimmed.mid(start, next - start));
        // An arrow with nothing behind it, as in "data->" or "a->->b", is an error and not an
        // empty key.
        if (step.key.isEmpty()) {
            fail(error, QStringLiteral("\"failed to parse json path\""), text);
            return {};
        }
        f.path.append(step);
        arrow = next;
    }
    if (!validName(f.name))
        fail(error, QStringLiteral("\"failed to parse field\""), text);
    return f;
}

namespace {
// Declared ahead because the public entry point is defined before the recursive worker.
QList<SelectItem> parseSelectAt(const QString &text, ParseError *error, int depth);
}

QList<SelectItem> parseSelect(const QString &text, ParseError *error) {
    // The top-level list is depth 0, so kMaxDepth embeds may nest below it and the next one is
    // refused.
    return parseSelectAt(text, error, 0);
}

namespace {

QList<SelectItem> parseSelectAt(const QString &text, ParseError *error, int depth) {
    QList<SelectItem> items;
    // Checked before the text is split, so a deeply nested request costs no further work at this
    // level; the message quotes just the first 64 characters of it.
    if (depth > kMaxDepth) {
        fail(error, QStringLiteral("\"failed to parse select parameter (%1)\"").arg(text.left(64)),
             QStringLiteral("embeds nested more than %1 levels").arg(kMaxDepth));
        return {};
    }
    QStringList parts;
    if (!splitTopLevel(text, &parts, error))
        return {};
    for (QString part : parts) {
        part = part.trimmed();
        if (part.isEmpty()) {
            // A wholly empty list is valid: at the top level it stands for "*", and "rel()"
            // becomes an embed without children. An empty item beside others, as in "a,", is an
            // error.
            if (parts.size() == 1)
                return {};
            fail(error, QStringLiteral("\"failed to parse select parameter (%1)\"").arg(text),
                 QStringLiteral("empty item"));
            return {};
        }
        SelectItem item;
        if (part == QLatin1String("*")) {
            item.kind = SelectItem::Kind::Star;
            items.append(item);
            continue;
        }
        const qsizetype paren = part.indexOf(QLatin1Char('('));
        // For "author:users!inner(name,id)" the head is "author:users!inner" and the inner text
        // "name,id"; the alias becomes "author", the relation "users", and `inner` is set. The
        // first "(" and the last ")" belong together because splitTopLevel has already checked the
        // balance.
        if (paren >= 0 && part.endsWith(QLatin1Char(')')) && !part.startsWith(QLatin1String("..."))) {
            item.kind = SelectItem::Kind::Embed;
            QString head = part.left(paren).trimmed();
            const QString inner = part.mid(paren + 1, part.size() - paren - 2);
            const qsizetype colon = head.indexOf(QLatin1Char(':'));
            if (colon >= 0) {
                item.alias = head.left(colon).trimmed();
                head = head.mid(colon + 1).trimmed();
            }
            QStringList bits = head.split(QLatin1Char('!'));
            item.relation = unquote(bits.takeFirst().trimmed());
            for (const QString &b : bits) {
                const QString hint = b.trimmed();
                // "inner" and "left" are join kinds and do not reach `hints`; "left" is dropped,
                // as it is what `inner` being false already says.
                if (hint == QLatin1String("inner"))
                    item.inner = true;
                else if (hint != QLatin1String("left"))
                    item.hints << hint;
            }
            if (!validName(item.relation)) {
                fail(error, QStringLiteral("\"failed to parse select parameter (%1)\"").arg(text), part);
                return {};
            }
            // A separate error object tells a failed child list from one that is validly empty,
            // and works even when the caller passed null.
            ParseError innerError;
            item.children = parseSelectAt(inner, &innerError, depth + 1);
            if (!innerError.message.isEmpty()) {
                if (error)
                    *error = innerError;
                return {};
            }
            items.append(item);
            continue;
        }
        // What still holds a parenthesis here does not end with one, as in "rel(a)::text"; spread
        // items ("...rel(a)") are refused as well.
        if (paren >= 0 || part.startsWith(QLatin1String("..."))) {
            fail(error, QStringLiteral("\"failed to parse select parameter (%1)\"").arg(text),
                 QStringLiteral("unsupported item %1").arg(part));
            return {};
        }
        // [alias:]field[::cast]
        qsizetype colon = -1;
        // Looks for a single colon and steps over double ones: "total:amount::text" splits at 5
        // into the alias "total" and "amount::text", while "amount::text" has no alias.
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (part[i] == QLatin1Char(':')) {
                if (i + 1 < part.size() && part[i + 1] == QLatin1Char(':')) {
                    ++i;
                    continue;
                }
                colon = i;
                break;
            }
        }
        if (colon >= 0) {
            item.alias = part.left(colon).trimmed();
            part = part.mid(colon + 1).trimmed();
        }
        // Taken off after the alias and before parseField, which would otherwise read the cast as
        // part of the column name or of the last JSON key.
        const qsizetype cast = part.indexOf(QLatin1String("::"));
        if (cast >= 0) {
            item.cast = part.mid(cast + 2).trimmed();
            part = part.left(cast);
        }
        // A local error, since parseField returns a Field even when it fails.
        ParseError fieldError;
        item.field = parseField(part, &fieldError);
        if (!fieldError.message.isEmpty()) {
            if (error)
                *error = fieldError;
            return {};
        }
        items.append(item);
    }
    return items;
}

} // namespace

// Expects the text without its outer brackets; a ")" in here is ordinary text. Items are not
// trimmed, and backslashes escape only inside quotes.
bool parseList(const QString &text, QStringList *out, ParseError *error) {
    out->clear();
    qsizetype i = 0;
    const qsizetype n = text.size();
    // No text means no items, which keeps "in.()" apart from a list holding one empty string,
    // written as a pair of quotes.
    if (n == 0)
        return true;
    while (i <= n) {
        QString item;
        if (i < n && text[i] == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text[i++];
                // The escaped character is taken as it stands, so a quote or backslash can be part
                // of an item.
                if (c == QLatin1Char('\\') && i < n) {
                    item += text[i++];
                } else if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                } else {
                    item += c;
                }
            }
            if (!closed)
                return fail(error, QStringLiteral("\"failed to parse list\""), QStringLiteral("unclosed quote"));
            // A closing quote must be followed by a comma or the end; otherwise the quoted and
            // unquoted halves would run together or be split wrongly.
            if (i < n && text[i] != QLatin1Char(','))
                return fail(error, QStringLiteral("\"failed to parse list\""),
                            QStringLiteral("unexpected text after a quoted item"));
        } else {
            while (i < n && text[i] != QLatin1Char(','))
                item += text[i++];
        }
        out->append(item);
        if (i >= n)
            break;
        ++i; // the comma
        // A trailing comma counts as one more, empty item: "a," gives "a" and "".
        if (i == n) {
            out->append(QString());
            break;
        }
    }
    return true;
}

// Pass a fresh Filter: `negated`, `quantifier` and `language` are set when present but not reset
// when absent. "not.fts(english).cat" sets `negated`, then splits at the first dot into
// "fts(english)" and "cat", and the modifier leaves op "fts" with language "english".
bool parseFilter(const QString &fieldText, const QString &value, Filter *out, ParseError *error) {
    ParseError fieldError;
    out->field = parseField(fieldText, &fieldError);
    if (!fieldError.message.isEmpty())
        return fail(error, fieldError.message, fieldError.details);
    QString rest = value;
    if (rest.startsWith(QLatin1String("not."))) {
        out->negated = true;
        rest = rest.mid(4);
    }
    // Only the first dot separates, so an operand keeps its own: "eq.1.5" has the value "1.5".
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    QString op = dot < 0 ? rest : rest.left(dot);
    const QString operand = dot < 0 ? QString() : rest.mid(dot + 1);
    const qsizetype paren = op.indexOf(QLatin1Char('('));
    if (paren >= 0) {
        if (!op.endsWith(QLatin1Char(')')))
            return fail(error, QStringLiteral("\"failed to parse filter (%1)\"").arg(value),
                        QStringLiteral("unexpected modifier"));
        const QString modifier = op.mid(paren + 1, op.size() - paren - 2);
        op = op.left(paren);
        // Tested before the language, so "any" and "all" are always quantifiers; "fts(any)" is
        // refused and not read as a language.
        if (modifier == QLatin1String("any") || modifier == QLatin1String("all")) {
            if (!kQuantifiable.contains(op))
                return fail(error, QStringLiteral("\"failed to parse filter (%1)\"").arg(value),
                            QStringLiteral("operator %1 takes no quantifier").arg(op));
            out->quantifier = modifier;
        } else if (op.endsWith(QLatin1String("fts"))) {
            out->language = modifier;
        } else {
            return fail(error, QStringLiteral("\"failed to parse filter (%1)\"").arg(value),
                        QStringLiteral("unexpected modifier %1").arg(modifier));
        }
    }
    // Without a dot there is no operand, so a bare "eq" fails too. An op that merely ends in "fts"
    // got past the modifier test above and is stopped here.
    if (!kOperators.contains(op) || dot < 0)
        return fail(error, QStringLiteral("\"failed to parse filter (%1)\"").arg(value),
                    QStringLiteral("unknown operator \"%1\"").arg(op));
    out->op = op;
    // Stays verbatim even for lists: "in.(1,2)" leaves "(1,2)" here and "1", "2" in `list`.
    out->value = operand;
    if (op == QLatin1String("in")) {
        if (!operand.startsWith(QLatin1Char('(')) || !operand.endsWith(QLatin1Char(')')))
            return fail(error, QStringLiteral("\"failed to parse filter (%1)\"").arg(value),
                        QStringLiteral("the list of \"in\" must be wrapped in parentheses"));
        return parseList(operand.mid(1, operand.size() - 2), &out->list, error);
    }
    // "like(any).{a*,b*}" ends with the items "a*" and "b*"; the wildcards are not translated
    // here.
    if (!out->quantifier.isEmpty()) {
        if (!operand.startsWith(QLatin1Char('{')) || !operand.endsWith(QLatin1Char('}')))
            return fail(error, QStringLiteral("\"failed to parse filter (%1)\"").arg(value),
                        QStringLiteral("a quantified operand must be wrapped in braces"));
        return parseList(operand.mid(1, operand.size() - 2), &out->list, error);
    }
    // Case is folded for the check alone: "is.NULL" passes and `value` still reads "NULL", so
    // whoever uses it has to fold it again.
    if (op == QLatin1String("is") && !kIsValues.contains(operand.toLower()))
        return fail(error, QStringLiteral("\"failed to parse filter (%1)\"").arg(value),
                    QStringLiteral("unexpected \"%1\" expecting null, not_null, true, false or unknown").arg(operand));
    return true;
}

namespace {

// Lists and items call each other, so one of them must be declared first.
bool parseLogicItems(const QString &inside, Condition *out, ParseError *error, int depth);

// One item of a logic list: "[not.]and(…)", "[not.]or(…)" or "field.[not.]op.value".
bool parseLogicItem(const QString &raw, Condition *out, ParseError *error, int depth) {
    QString item = raw;
    bool negated = false;
    // Only a "not." directly before a group is taken here. A filter's own negation comes after its
    // field, as in "a.not.eq.5", and is left to parseFilter.
    if (item.startsWith(QLatin1String("not.")) &&
        (item.mid(4).startsWith(QLatin1String("and(")) || item.mid(4).startsWith(QLatin1String("or(")))) {
        negated = true;
        item = item.mid(4);
    }
    for (const QString &kw : {QStringLiteral("and"), QStringLiteral("or")}) {
        if (item.startsWith(kw + QLatin1Char('(')) && item.endsWith(QLatin1Char(')'))) {
            out->kind = kw == QLatin1String("or") ? Condition::Kind::Or : Condition::Kind::And;
            out->negated = negated;
            // A nested group is one level deeper; the limit is checked on entry to
            // parseLogicItems.
            return parseLogicItems(item.mid(kw.size() + 1, item.size() - kw.size() - 2), out, error, depth + 1);
        }
    }
    const qsizetype dot = item.indexOf(QLatin1Char('.'));
    // Refuses an item with no dot and one with an empty field name. An empty item, from "and()" or
    // a trailing comma, also ends here, so no group is left without conditions by accident.
    if (dot <= 0)
        return fail(error, QStringLiteral("\"failed to parse logic tree (%1)\"").arg(raw),
                    QStringLiteral("expecting field.operator.value"));
    out->kind = Condition::Kind::Filter;
    QString value = item.mid(dot + 1);
    // A quoted operand keeps its commas and parentheses; the quotes themselves are not part of the value.
    const qsizetype opEnd = value.indexOf(QLatin1Char('.'), value.startsWith(QLatin1String("not.")) ? 4 : 0);
    // The search skips a leading "not." so that it finds the dot behind the operator. An operand
    // "x,y" in quotes after "a.eq." thus reaches parseFilter as "eq.x,y"; the list of "in" starts
    // with a parenthesis, so its quotes are left for parseList.
    if (opEnd >= 0) {
        const QString operand = value.mid(opEnd + 1);
        if (operand.size() >= 2 && operand.startsWith(QLatin1Char('"')) && operand.endsWith(QLatin1Char('"')))
            value = value.left(opEnd + 1) + unquote(operand);
    }
    return parseFilter(item.left(dot), value, &out->filter, error);
}

bool parseLogicItems(const QString &inside, Condition *out, ParseError *error, int depth) {
    if (depth > kMaxDepth)
        return fail(error, QStringLiteral("\"failed to parse logic tree (%1)\"").arg(inside.left(64)),
                    QStringLiteral("and/or nested more than %1 levels").arg(kMaxDepth));
    QStringList parts;
    if (!splitTopLevel(inside, &parts, error))
        return false;
    for (const QString &p : parts) {
        // Fresh for each item, as the parsers below append children and set flags without clearing
        // them.
        Condition child;
        if (!parseLogicItem(p.trimmed(), &child, error, depth))
            return false;
        out->children.push_back(std::move(child));
    }
    return true;
}

} // namespace

// `isOr` and `negated` come from the parameter's key, since the value holds just the parenthesised
// list. The size check refuses "()".
bool parseLogic(const QString &value, bool isOr, bool negated, Condition *out, ParseError *error) {
    out->kind = isOr ? Condition::Kind::Or : Condition::Kind::And;
    out->negated = negated;
    out->children.clear();
    if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')')) || value.size() < 3)
        return fail(error, QStringLiteral("\"failed to parse logic tree (%1)\"").arg(value),
                    QStringLiteral("expecting \"(\""));
    return parseLogicItems(value.mid(1, value.size() - 2), out, error, 0);
}

// An empty text is an error, not "no ordering": it yields one empty part, which parseField
// rejects. A failure anywhere discards the terms already read.
QList<OrderTerm> parseOrder(const QString &text, ParseError *error) {
    QList<OrderTerm> out;
    QStringList parts;
    if (!splitTopLevel(text, &parts, error))
        return {};
    for (const QString &raw : parts) {
        QString part = raw.trimmed();
        OrderTerm term;
        QStringList modifiers;
        // Modifiers are the trailing ".asc/.desc/.nullsfirst/.nullslast"; the field itself may hold "(…)".
        while (true) {
            const qsizetype dot = part.lastIndexOf(QLatin1Char('.'));
            if (dot < 0)
                break;
            const QString m = part.mid(dot + 1);
            // The first piece that is not a modifier ends the loop and stays in the field. A
            // quoted name such as "x.desc" is left whole, because its last piece still carries the
            // quote.
            if (m != QLatin1String("asc") && m != QLatin1String("desc") && m != QLatin1String("nullsfirst") &&
                m != QLatin1String("nullslast"))
                break;
            // Found from the end but prepended, so they are applied as written and the later of
            // two contradicting ones wins: "a.asc.desc" sorts descending.
            modifiers.prepend(m);
            part = part.left(dot);
        }
        for (const QString &m : modifiers) {
            if (m == QLatin1String("desc"))
                term.desc = true;
            else if (m == QLatin1String("asc"))
                term.desc = false;
            else if (m == QLatin1String("nullsfirst"))
                term.nulls = OrderTerm::Nulls::First;
            else
                term.nulls = OrderTerm::Nulls::Last;
        }
        const qsizetype paren = part.indexOf(QLatin1Char('('));
        // "author(name).desc" has lost its modifier by now: the relation is "author" and the field
        // "name".
        if (paren >= 0) {
            if (!part.endsWith(QLatin1Char(')'))) {
                fail(error, QStringLiteral("\"failed to parse order (%1)\"").arg(text), part);
                return {};
            }
            term.relation = part.left(paren).trimmed();
            part = part.mid(paren + 1, part.size() - paren - 2);
        }
        ParseError fieldError;
        term.field = parseField(part, &fieldError);
        // "(name)" gives an empty relation, which would look like a column of the parent itself,
        // so it is refused.
        if (!fieldError.message.isEmpty() || (paren >= 0 && !validName(term.relation))) {
            fail(error, QStringLiteral("\"failed to parse order (%1)\"").arg(text), part);
            return {};
        }
        out.append(term);
    }
    return out;
}

// Parameters may come in any order, so an embed's filters can precede the select that names it;
// paths are not compared with `select` here. Repeated keys matter: filters and orders add up,
// while the last select, limit or offset wins.
bool parseQuery(const QList<QPair<QString, QString>> &params, const QStringList &ignored, ParsedQuery *out,
                ParseError *error) {
    // Creates the top-level entry even when no parameter needs it, so find("") on the result does
    // not return null.
    out->resource(QString()).where.kind = Condition::Kind::And;
    for (const auto &[key, value] : params) {
        if (ignored.contains(key))
            continue;
        if (key == QLatin1String("select")) {
            ParseError e;
            out->select = parseSelect(value, &e);
            if (!e.message.isEmpty())
                return fail(error, e.message, e.details);
            continue;
        }
        QStringList parts = key.split(QLatin1Char('.'));
        const QString last = parts.last();
        // Joins what stands before the keyword: "a.b.order" with one part dropped gives "a.b", and
        // a plain "order" gives the top level, "".
        const auto pathBefore = [&](int drop) { return parts.mid(0, parts.size() - drop).join(QLatin1Char('.')); };
        // These words are taken before filters are considered, so "limit=eq.5" is a malformed
        // limit and not a filter on a column of that name.
        if (last == QLatin1String("order") || last == QLatin1String("limit") || last == QLatin1String("offset")) {
            ResourceQuery &rq = out->resource(pathBefore(1));
            if (last == QLatin1String("order")) {
                ParseError e;
                const QList<OrderTerm> terms = parseOrder(value, &e);
                if (!e.message.isEmpty())
                    return fail(error, e.message, e.details);
                rq.order += terms;
            } else {
                bool ok = false;
                const qint64 n = value.toLongLong(&ok);
                // Zero is allowed; empty, negative, non-numeric and overflowing text is refused.
                if (!ok || n < 0)
                    return fail(error, QStringLiteral("\"failed to parse %1 (%2)\"").arg(last, value),
                                QStringLiteral("expecting a non-negative integer"));
                (last == QLatin1String("limit") ? rq.limit : rq.offset) = n;
            }
            continue;
        }
        if (last == QLatin1String("or") || last == QLatin1String("and")) {
            // For "a.b.not.or" two parts are dropped, leaving the path "a.b"; for "a.b.or" just
            // one.
            bool negated = parts.size() >= 2 && parts[parts.size() - 2] == QLatin1String("not");
            ResourceQuery &rq = out->resource(pathBefore(negated ? 2 : 1));
            Condition c;
            if (!parseLogic(value, last == QLatin1String("or"), negated, &c, error))
                return false;
            // Joins the other children of an And, so a request's or-group and its plain filters
            // must all hold.
            rq.where.children.push_back(std::move(c));
            continue;
        }
        // A filter: [embed.path.]field=value. JSON paths may hold dots only after an arrow.
        const qsizetype arrow = key.indexOf(QLatin1String("->"));
        // The path is looked for only ahead of the first arrow: "items.data->>a.b" has the head
        // "items.data", so the path is "items" and the field "data->>a.b".
        const QString head = arrow < 0 ? key : key.left(arrow);
        const qsizetype dot = head.lastIndexOf(QLatin1Char('.'));
        const QString path = dot < 0 ? QString() : key.left(dot);
        const QString field = dot < 0 ? key : key.mid(dot + 1);
        Condition c;
        c.kind = Condition::Kind::Filter;
        if (!parseFilter(field, value, &c.filter, error))
            return false;
        // Each pair adds its own condition, so "age=gte.18" and "age=lt.65" together form a range.
        // The entry is created only once the filter has parsed.
        out->resource(path).where.children.push_back(std::move(c));
    }
    return true;
}

} // namespace Rest
