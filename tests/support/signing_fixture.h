#pragma once

#include <QByteArray>
#include <QString>

// Throwaway code-signing material for signature tests: self-signed certificates made with openssl, a tiny but
// well-formed Windows executable, and osslsigncode to sign it. Everything lives in `folder`.
class SigningFixture {
public:
    explicit SigningFixture(QString folder);

    // Empty when openssl and osslsigncode can both be run; otherwise what is missing.
    static QString missingTools();

    // A minimal PE32+ image (headers and one section holding a `ret`) that Authenticode tools accept.
    static QByteArray tinyExecutable();

    // Makes "<name>.key" and "<name>.pem", a code-signing certificate with the given common name.
    bool makeCertificate(const QString &name, const QString &commonName);
    QString certificate(const QString &name) const;

    // Signs `input` into `output` with the certificate `name`.
    bool sign(const QString &name, const QString &input, const QString &output);

    QString lastError() const { return m_lastError; }

private:
    bool run(const QString &program, const QStringList &arguments);

    QString m_folder;
    QString m_lastError;
};
