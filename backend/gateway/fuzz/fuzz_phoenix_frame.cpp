// libFuzzer target: realtime frames and change filters arrive straight from the socket.
#include "realtime_protocol.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray raw(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    Realtime::Frame frame;
    QString error;
    if (Realtime::parseFrame(raw, &frame, &error)) {
        // What the server writes back must parse again.
        Realtime::Frame again;
        if (!Realtime::parseFrame(Realtime::serialize(frame, raw.startsWith('[')), &again, &error))
            __builtin_trap();
    }
    Realtime::ChangeFilter filter;
    Realtime::parseChangeFilter(QString::fromUtf8(raw), &filter, &error);
    return 0;
}
