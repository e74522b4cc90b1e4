// libFuzzer target: the framing guard reads every byte a client sends before the HTTP server does.
#include "request_guard.h"

#include <cstddef>
#include <cstdint>

namespace {

// With `skipping`, the bytes the guard takes without looking (a body's) are skipped, as the socket does.
HttpRequestGuard::Verdict feedInPieces(QByteArrayView bytes, qsizetype piece, bool skipping = false) {
    HttpRequestGuard guard({256, 1024, 4096, 512, 8});
    HttpRequestGuard::Verdict last = HttpRequestGuard::Verdict::Continue;
    for (qsizetype i = 0; i < bytes.size() && last == HttpRequestGuard::Verdict::Continue;) {
        qsizetype n = qMin(piece, bytes.size() - i);
        if (skipping) {
            const qsizetype blind = qsizetype(qMin<qint64>(n, guard.blindBytes()));
            guard.skip(blind);
            i += blind;
            n -= blind;
        }
        if (n > 0)
            last = guard.feed(bytes.sliced(i, n));
        i += n;
    }
    return last;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses how the rest arrives; the verdict must not depend on it.
    const qsizetype piece = 1 + data[0] % 17;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size) - 1);
    const HttpRequestGuard::Verdict whole = feedInPieces(bytes, qMax<qsizetype>(1, bytes.size()));
    if (feedInPieces(bytes, piece) != whole || feedInPieces(bytes, 1) != whole ||
        feedInPieces(bytes, piece, true) != whole)
        __builtin_trap();
    return 0;
}
