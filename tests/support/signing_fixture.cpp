/*
 * Makes the material for signature tests: a PE image assembled in memory, a self-signed
 * certificate with its key, and a signed copy of an executable. The certificate's name ties the
 * steps together, since makeCertificate() writes two files under it in the folder and sign() reads
 * the same two, so the certificate has to exist first. Both start their tool through run(), which
 * also passes on m_lastError for the failure text. The image is returned as bytes, so a caller has
 * to write it to a file before sign() can take it as input.
 */
#include "support/signing_fixture.h"

#include "support/child_process.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

namespace {

// The width comes from the template argument, so each call names it: put<quint16> of 0x8664 stores
// the two bytes 64 86. Nothing here checks the range; offset plus sizeof(T) must stay inside the
// image.
template <typename T> void put(QByteArray &image, qsizetype offset, T value) {
    qToLittleEndian(value, image.data() + offset);
}

} // namespace

SigningFixture::SigningFixture(QString folder)
    : m_folder(std::move(folder)) {}

// Looks the tools up on the search path without starting them. With neither installed the answer
// is "openssl, osslsigncode".
QString SigningFixture::missingTools() {
    QStringList missing;
    for (const QString &tool : {QStringLiteral("openssl"), QStringLiteral("osslsigncode")})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    return missing.join(QStringLiteral(", "));
}

QByteArray SigningFixture::tinyExecutable() {
    constexpr int fileAlign = 0x200;
    constexpr int sectionAlign = 0x1000;
    constexpr int peOffset = 0x40;
    constexpr int optionalOffset = peOffset + 24;
    // 112 fixed bytes plus 16 directories of 8 bytes each.
    constexpr int optionalSize = 240; // PE32+ with 16 data directories
    // 64 + 24 + 240 = 328; the one 40-byte section entry ends at 368, so all headers fit in the
    // first 512-byte block and the code can start at the second.
    constexpr int sectionOffset = optionalOffset + optionalSize;

    QByteArray image(2 * fileAlign, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    // The DOS header's pointer to the PE signature; readers find every later header through it.
    put<quint32>(image, 0x3c, peOffset);
    // The explicit length keeps the two NULs. Without it the text would end after "PE", and
    // replacing four bytes by two would shift everything behind it.
    image.replace(peOffset, 4, QByteArray("PE\0\0", 4));
    put<quint16>(image, peOffset + 4, 0x8664);              // x86-64
    put<quint16>(image, peOffset + 6, 1);                   // one section
    put<quint16>(image, peOffset + 20, optionalSize);       // size of the optional header
    put<quint16>(image, peOffset + 22, 0x22);               // executable, large-address aware
    put<quint16>(image, optionalOffset, 0x20b);             // PE32+
    put<quint32>(image, optionalOffset + 4, fileAlign);     // size of code
    put<quint32>(image, optionalOffset + 16, sectionAlign); // entry point
    put<quint32>(image, optionalOffset + 20, sectionAlign); // base of code
    put<quint64>(image, optionalOffset + 24, 0x140000000ULL);
    put<quint32>(image, optionalOffset + 32, sectionAlign);
    put<quint32>(image, optionalOffset + 36, fileAlign);
    put<quint16>(image, optionalOffset + 40, 6);                // operating system version
    put<quint16>(image, optionalOffset + 48, 6);                // subsystem version
    // One 0x1000 page for the headers and one for the section, as laid out in memory rather than
    // in the file.
    put<quint32>(image, optionalOffset + 56, 2 * sectionAlign); // size of image
    put<quint32>(image, optionalOffset + 60, fileAlign);        // size of headers
    put<quint16>(image, optionalOffset + 68, 3);                // console
    put<quint16>(image, optionalOffset + 70, 0x8160);
    // Stack reserve and commit, then heap reserve and commit, each eight bytes wide in PE32+.
    put<quint64>(image, optionalOffset + 72, 0x100000);
    put<quint64>(image, optionalOffset + 80, 0x1000);
    put<quint64>(image, optionalOffset + 88, 0x100000);
    put<quint64>(image, optionalOffset + 96, 0x1000);
    put<quint32>(image, optionalOffset + 108, 16); // data directories
    image.replace(sectionOffset, 8, QByteArray(".text\0\0\0", 8));
    put<quint32>(image, sectionOffset + 8, 0x10);          // virtual size
    put<quint32>(image, sectionOffset + 12, sectionAlign); // virtual address
    put<quint32>(image, sectionOffset + 16, fileAlign);    // raw size
    put<quint32>(image, sectionOffset + 20, fileAlign);    // raw offset
    put<quint32>(image, sectionOffset + 36, 0x60000020);   // code, execute, read
    // File offset 0x200 is mapped at 0x1000, the entry point set above, so this byte is the first
    // instruction run.
    image[fileAlign] = char(0xc3);                         // ret
    return image;
}

// The key is written unencrypted (-nodes), so signing needs no passphrase. The common name goes
// into the subject as given, where openssl takes "/" as the start of the next field.
bool SigningFixture::makeCertificate(const QString &name, const QString &commonName) {
    return run(QStringLiteral("openssl"),
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-keyout"),
                m_folder + QLatin1Char('/') + name + QStringLiteral(".key"), QStringLiteral("-out"), certificate(name),
                QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName + QStringLiteral("/O=Quenzar Pruebas"),
                QStringLiteral("-addext"), QStringLiteral("extendedKeyUsage=codeSigning")});
}

QString SigningFixture::certificate(const QString &name) const {
    return m_folder + QLatin1Char('/') + name + QStringLiteral(".pem");
}

bool SigningFixture::sign(const QString &name, const QString &input, const QString &output) {
    return run(QStringLiteral("osslsigncode"),
               {QStringLiteral("sign"), QStringLiteral("-certs"), certificate(name), QStringLiteral("-key"),
                m_folder + QLatin1Char('/') + name + QStringLiteral(".key"), QStringLiteral("-in"), input,
                QStringLiteral("-out"), output});
}

// The arguments go to the program as a list without a shell, so spaces in paths need no quoting.
// Merged channels put the tool's error output in the same stream as its normal output.
bool SigningFixture::run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return esperarFinDeProceso(process, &m_lastError);
}
