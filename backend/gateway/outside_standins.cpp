/*
 * Answers GET requests for a QR code, map tiles and a map page with content made on the spot, so
 * nothing is fetched from outside. The path picks one of three makers, which check their input and
 * answer with a plain text error when it does not fit. The two picture makers paint raw pixels
 * into a byte array and share one small PNG writer, which builds its chunks and checksums here and
 * takes compression from Qt.
 */
#include "outside_standins.h"

#include <QtEndian>

#include <qrencode.h>

#include <algorithm>
#include <array>

namespace OutsideStandins {

namespace {

const QString kQrPath = QStringLiteral("/outside/qr/v1/create-qr-code/");
const QString kTilesPrefix = QStringLiteral("/outside/tiles/");
const QString kMapsPath = QStringLiteral("/outside/maps");

// The CRC-32 that PNG asks for, taken a byte at a time. The table is built on the first call and
// shared afterwards; each entry is the result of shifting one byte value through eight steps. The
// register starts as all ones and is inverted at the end, so empty data gives 0.
quint32 crc32(const QByteArray &data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The length counts the data alone, while the checksum covers the type and the data. An IEND chunk
// with no data is thus 12 bytes: a zero length, four letters and the CRC. The type must have four
// characters.
QByteArray chunk(const char *type, const QByteArray &data) {
    QByteArray out;
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    out.append(length, 4);
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    char crc[4];
    qToBigEndian<quint32>(crc32(body), crc);
    out.append(crc, 4);
    return out;
}

HttpReply text(int status, const QByteArray &body, const QByteArray &type = "text/plain; charset=utf-8") {
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    reply.header("Content-Type", type);
    return reply;
}

// The picture depends on the request alone, so a client may keep it for a day.
HttpReply image(const QByteArray &bytes) {
    HttpReply reply;
    reply.status = 200;
    reply.body = bytes;
    reply.header("Content-Type", "image/png").header("Cache-Control", "max-age=86400");
    return reply;
}

HttpReply qrCode(const HttpRequest &request) {
    const QString data = request.queryValue(QStringLiteral("data"));
    if (data.isEmpty())
        return text(400, "data is required");
    int size = 200;
    const QString sizeText = request.queryValue(QStringLiteral("size"));
    if (!sizeText.isEmpty()) {
        bool ok = false;
        // Only the number before the x counts, and the picture is square: "300x200" gives 300 by
        // 300, and "300" does the same.
        size = sizeText.section(QLatin1Char('x'), 0, 0).toInt(&ok);
        // The upper limit also bounds the memory, at one byte a pixel: 1000 by 1000 is a million
        // bytes.
        if (!ok || size < 21 || size > 1000)
            return text(400, "bad size");
    }
    const QByteArray utf8 = data.toUtf8();
    // Beyond ASCII an ECI header says the bytes are UTF-8.
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return (unsigned char)c < 0x80; });
    // Version 0 lets the library choose the smallest symbol that holds the data at this correction
    // level. Any failing step leaves code null, which is answered as data too long.
    QRinput *input = QRinput_new2(0, QR_ECLEVEL_M);
    QRcode *code = nullptr;
    if (input && (ascii || QRinput_appendECIheader(input, 26) == 0) &&
        QRinput_append(input, QR_MODE_8, int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData())) ==
            0)
        code = QRcode_encodeInput(input);
    if (input)
        QRinput_free(input);
    if (!code)
        return text(400, "data too long");
    const int modules = code->width + 8; // a quiet zone of 4 modules
    QByteArray pixels(size * size, char(0xFF));
    for (int y = 0; y < size; ++y) {
        // Maps a pixel to its module, with negative results in the quiet zone. For a 21-module
        // code at size 200, modules is 29: row 27 gives 783 / 200 - 4 = -1, still margin, and row
        // 28 gives 812 / 200 - 4 = 0, the first module row. The low bit of a module's byte says
        // whether it is dark.
        const int my = y * modules / size - 4;
        for (int x = 0; x < size; ++x) {
            const int mx = x * modules / size - 4;
            if (mx >= 0 && my >= 0 && mx < code->width && my < code->width && (code->data[my * code->width + mx] & 1))
                pixels[y * size + x] = 0;
        }
    }
    QRcode_free(code);
    return image(png(size, size, 1, pixels));
}

// Digits and "/" as 3 × 5 bitmaps, for tiles that say which they are.
const std::array<const char *, 11> kGlyphs = {
    "111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001", "111100111001111",
    "111100111101111", "111001001001001", "111101111101111", "111101111001111", "001001010100100"};

// Each glyph is read row by row, three cells to a row, and each cell becomes a square of scale by
// scale pixels. The step of four cells leaves one as a gap: 12 pixels at scale 3. Characters
// without a glyph take no room. The width also bounds the rows, so the picture must be square, and
// text past the border is cut off.
void drawText(QByteArray &rgb, int width, int x0, int y0, const QString &label, int scale) {
    int x = x0;
    for (const QChar c : label) {
        const int glyph = c == QLatin1Char('/') ? 10 : c.digitValue();
        if (glyph < 0)
            continue;
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 3; ++gx)
                if (kGlyphs[glyph][gy * 3 + gx] == '1')
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx) {
                            const int px = x + gx * scale + sx;
                            const int py = y0 + gy * scale + sy;
                            if (px < 0 || py < 0 || px >= width || py >= width)
                                continue;
                            const int i = (py * width + px) * 3;
                            rgb[i] = rgb[i + 1] = rgb[i + 2] = char(60);
                        }
        x += 4 * scale;
    }
}

HttpReply tile(const HttpRequest &request) {
    if (!request.header("user-agent").contains("com.quenzar.app"))
        return text(403, "Access blocked: identify the application in the User-Agent header.");
    const QStringList parts = request.path.mid(kTilesPrefix.size()).split(QLatin1Char('/'));
    if (parts.size() != 3 || !parts[2].endsWith(QLatin1String(".png")))
        return text(404, "no such tile");
    bool okZ = false, okX = false, okY = false;
    const int z = parts[0].toInt(&okZ);
    const qint64 x = parts[1].toLongLong(&okX);
    const qint64 y = parts[2].chopped(4).toLongLong(&okY);
    // Zoom z has 2^z tiles along each axis, so at zoom 2 x and y run from 0 to 3. The range of z
    // is tested before the shifts, which need a small, non-negative count.
    if (!okZ || !okX || !okY || z < 0 || z > 19 || x < 0 || y < 0 || x >= (qint64(1) << z) || y >= (qint64(1) << z))
        return text(404, "no such tile");
    constexpr int kSize = 256;
    QByteArray rgb(kSize * kSize * 3, char(0));
    // Land-like pastel tones that change from tile to tile, so panning shows.
    const int r = 214 + int((x * 7 + y * 3) % 24);
    const int g = 228 + int((x * 5 + y * 11) % 20);
    const int b = 196 + int((x * 13 + y * 5) % 30);
    for (int py = 0; py < kSize; ++py)
        for (int px = 0; px < kSize; ++px) {
            const int i = (py * kSize + px) * 3;
            const bool grid = px % 64 == 0 || py % 64 == 0;
            const bool edge = px == 0 || py == 0;
            // The edge is tested first because pixel 0 is also a grid line. The tones stay within
            // a byte: green, the brightest, runs from 228 to 247, and blue on a grid line goes
            // down to 178.
            rgb[i] = char(edge ? 150 : grid ? r - 18 : r);
            rgb[i + 1] = char(edge ? 160 : grid ? g - 18 : g);
            rgb[i + 2] = char(edge ? 170 : grid ? b - 18 : b);
        }
    drawText(rgb, kSize, 8, 8, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y), 3);
    return image(png(kSize, kSize, 3, rgb));
}

HttpReply map(const HttpRequest &request) {
    // Escaped because the text is placed inside HTML, where a < in the query would otherwise start
    // a tag.
    const QString q = request.queryValue(QStringLiteral("q")).toHtmlEscaped();
    return text(200,
                QStringLiteral("<!doctype html><html lang=\"es\"><meta charset=\"utf-8\"><title>Mapa</title>"
                               "<body><h1>Ubicación</h1><p>%1</p></body></html>")
                    .arg(q)
                    .toUtf8(),
                "text/html; charset=utf-8");
}

} // namespace

// This prefix also covers the mail and WhatsApp paths, so MessagingStandins::handles has to be
// asked first for those to reach their own handler.
bool handles(const HttpRequest &request) {
    return request.path.startsWith(QLatin1String("/outside/"));
}

HttpReply answer(const HttpRequest &request) {
    if (request.method != "GET" && request.method != "HEAD")
        return text(405, "only GET");
    if (request.path == kQrPath)
        return qrCode(request);
    if (request.path.startsWith(kTilesPrefix))
        return tile(request);
    if (request.path == kMapsPath)
        return map(request);
    return text(404, "no such stand-in");
}

// The pixels must hold width * height * channels bytes, row after row without padding, as they are
// read without a check. Each row gets a leading filter byte, so a 256 by 256 RGB tile becomes (768
// + 1) * 256 = 196864 bytes before compression.
QByteArray png(int width, int height, int channels, const QByteArray &pixels) {
    QByteArray raw;
    raw.reserve((width * channels + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append(char(0)); // no filter
        raw.append(pixels.constData() + qsizetype(y) * width * channels, qsizetype(width) * channels);
    }
    // The last three bytes stay zero: deflate compression, the standard filter set and no
    // interlacing.
    QByteArray header(13, char(0));
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 8;                           // bits per channel
    header[9] = char(channels == 1 ? 0 : 2); // grey or RGB
    // qCompress gives a zlib stream behind a 4-byte length, as PNG's image data wants it.
    const QByteArray zlib = qCompress(raw, 6).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

} // namespace OutsideStandins
