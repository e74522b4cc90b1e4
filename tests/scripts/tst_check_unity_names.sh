#!/usr/bin/env bash
# scripts/check-unity-names over small source trees: file-local names that two sources of one library share, and
# project namespaces opened at file scope, fail; what cannot meet in a batch passes.
set -uo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# tree NAME: an empty root with the three libraries' folders.
tree() {
    rm -rf "${work:?}/$1"
    mkdir -p "$work/$1/src/screens" "$work/$1/src/main" "$work/$1/backend/gateway/fuzz" "$work/$1/tests/support"
    echo "$work/$1"
}
# expect_fail ROOT TEXT: the check fails and names TEXT.
expect_fail() {
    local out
    if out="$(python3 "$script" "$1" 2>&1)"; then fail "$1 passed; expected a failure naming $2"; fi
    grep -qF -- "$2" <<<"$out" || fail "$1 failed without naming $2: $out"
}
expect_pass() {
    local out
    out="$(python3 "$script" "$1" 2>&1)" || fail "$1 failed: $out"
}

# Names each source keeps to itself, members defined out of their class, names in comments and texts, and a
# namespace opened inside a function: nothing meets.
r="$(tree clean)"
cat >"$r/src/a.cpp" <<'EOF'
#include "a.h"
Q_LOGGING_CATEGORY(lcA, "quenzar.a")
namespace {
const QColor kFondoA(1, 2, 3);
QString textoA(const QJsonObject &row) { return row.value("texto").toString(); } // texto() of b.cpp is not this
} // namespace
void Pagina::texto() { using namespace PagosUi; etiqueta(QStringLiteral("namespace { int texto; }")); }
EOF
cat >"$r/src/screens/b.cpp" <<'EOF'
using namespace std::chrono_literals;
namespace {
constexpr int kAltoB = 4, kAnchoB = 2;
struct FilaB {
    int texto = 0;
};
} // namespace
static int cuentaB() { return 1; }
namespace Area {
QString publica() { return {}; }
} // namespace Area
EOF
expect_pass "$r"

# The same name in the anonymous namespaces of two sources, one in a subfolder.
r="$(tree anon)"
printf 'namespace {\nconst QColor kVerde(1, 2, 3);\n}\n' >"$r/src/a.cpp"
printf 'namespace {\n\nconst QColor kVerde{4, 5, 6};\n} // namespace\n' >"$r/src/screens/b.cpp"
expect_fail "$r" '"kVerde" is file-local in several sources of src/'
expect_fail "$r" 'src/screens/b.cpp'

# Functions: a static one against one in an anonymous namespace, different parameters (an overload would be
# chosen silently in a batch).
r="$(tree func)"
printf 'static QString texto(const QJsonObject &row,\n                     const char *key) {\n    return {};\n}\n' \
    >"$r/src/a.cpp"
printf 'namespace {\nQLabel *texto(const QString &t) {\n    return nullptr;\n}\n}\n' >"$r/src/b.cpp"
expect_fail "$r" '"texto" is file-local'

# Types and several constants in one declaration.
r="$(tree types)"
printf 'namespace {\nstruct Marco {\n    int x;\n};\nconstexpr int kA = 1, kMargen = 2;\n}\n' >"$r/src/a.cpp"
printf 'namespace {\nenum class Marco { Uno };\n}\n' >"$r/src/b.cpp"
printf 'namespace {\nconstexpr int kMargen = 3;\n}\n' >"$r/src/c.cpp"
expect_fail "$r" '"Marco" is file-local'
expect_fail "$r" '"kMargen" is file-local'

# Each library on its own: the gateway and the test support may use a name the application library uses, and the
# programs' own main sources and the fuzz targets are not in a batch.
r="$(tree libraries)"
printf 'namespace {\nint contar() { return 0; }\n}\n' >"$r/src/a.cpp"
printf 'namespace {\nint contar() { return 0; }\n}\n' >"$r/backend/gateway/a.cpp"
printf 'namespace {\nint contar() { return 0; }\n}\n' >"$r/backend/gateway/main.cpp"
printf 'namespace {\nint contar() { return 0; }\n}\n' >"$r/backend/gateway/fuzz/f.cpp"
printf 'namespace {\nint contar() { return 0; }\n}\n' >"$r/src/main/desktop.cpp"
printf 'namespace {\nint contar() { return 0; }\n}\n' >"$r/tests/support/a.cpp"
expect_pass "$r"
printf 'static int contar() { return 1; }\n' >"$r/tests/support/b.cpp"
expect_fail "$r" 'of tests/support/'

# A project namespace opened at file scope, by a directive or a declaration.
r="$(tree using)"
printf '#include "x.h"\n\nusing namespace PagosUi;\n\nvoid f() {}\n' >"$r/src/a.cpp"
expect_fail "$r" 'src/a.cpp: "using namespace PagosUi;" at file scope'
r="$(tree usingdecl)"
printf 'using TicketsSoporte::texto;\n' >"$r/backend/gateway/a.cpp"
expect_fail "$r" '"using TicketsSoporte::texto;" at file scope'

# The project's own sources pass.
expect_pass "$(cd "$(dirname "$script")/.." && pwd)"
echo "check-unity-names: all cases passed"
