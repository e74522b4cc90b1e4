#pragma once

#include "platform/code_signature_verifier.h"

#include <QStringList>

// Verifies an Authenticode signature with Debian's `osslsigncode verify`: the signature must verify (digest and
// certificate chain, against `caFile` or the tool's default trust bundle) and the signer certificate's common
// name must equal the expected publisher exactly (the name Windows shows as the verified publisher). The tool is
// looked for beside the program, then on the search path.
class OsslsigncodeVerifier final : public CodeSignatureVerifier {
public:
    explicit OsslsigncodeVerifier(QString caFile = {}, QString program = QStringLiteral("osslsigncode"));

    QCoro::Task<SignatureVerdict> verify(QString filePath, QString expectedPublisher) override;

    // The common names in the primary signer's subject, read from the tool's report (subject printed as
    // "/CN=.../O=...", non-ASCII bytes as \xHH). Empty when the report names no signer.
    static QStringList signerCommonNames(const QString &report);

private:
    QString m_caFile;
    QString m_program;
};
