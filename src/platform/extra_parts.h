#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class CredentialStore;
class PositionProvider;
class PrintService;

// The parts that need libraries the program's start does not: printing (Qt Print Support), the device's position
// (Qt Positioning), the system's credential store (QtKeychain), reading codes in pictures (zxing-cpp) and drawing
// QR codes (libqrencode). Loaded with the
// program, those libraries held up its first page by several milliseconds, so these parts live in a module of
// their own (quenzar_extras), loaded the first time one of them is used.
struct ExtraParts {
    std::unique_ptr<PrintService> (*printService)();
    std::unique_ptr<PositionProvider> (*positionProvider)();
    std::unique_ptr<CredentialStore> (*credentialStore)();
    // The texts of the codes found in `image`.
    QStringList (*decodeCodes)(const QImage &image);
    // The modules of a QR code of `utf8` in byte mode, row by row, with error correction `level` (0-3: L, M, Q, H)
    // and `*side` modules along one side; none when the text fits no version.
    std::optional<QVector<bool>> (*encodeQr)(const QByteArray &utf8, int level, int *side);
};

// The extra parts, the module loaded on the first call; none when it cannot be loaded (logged).
const ExtraParts *extraParts();
