#pragma once

#include <QByteArray>
#include <QFile>

#include <optional>

// Whether a library whose file name holds `name` is mapped into this process; nothing where the process's map
// cannot be read (not Linux).
inline std::optional<bool> libraryMapped(const QByteArray &name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    return maps.readAll().contains(name);
}
