// libFuzzer target: every query parameter a client can send goes through this grammar first.
#include "http_types.h"
#include "postgrest_grammar.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray raw(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QList<QPair<QString, QString>> params = HttpRequest::parseQuery(raw);
    Rest::ParsedQuery query;
    Rest::ParseError error;
    Rest::parseQuery(params, {QStringLiteral("columns"), QStringLiteral("on_conflict")}, &query, &error);
    // The pieces on their own, as the select, order and logic parameters.
    const QString text = QString::fromUtf8(raw);
    Rest::parseSelect(text, &error);
    Rest::parseOrder(text, &error);
    Rest::Condition condition;
    Rest::parseLogic(text, true, false, &condition, &error);
    Rest::Filter filter;
    Rest::parseFilter(QStringLiteral("col"), text, &filter, &error);
    return 0;
}
