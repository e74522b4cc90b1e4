#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// The answer about one executable's code signature.
struct SignatureVerdict {
    bool verified = false; // true only for a valid signature made by the expected publisher
    QString signer;        // the signer's name as read from the signature (may be empty)
    QString detail;        // why it was refused, for the log
};

// Checks an executable's digital code signature and its publisher. Where nothing can check (no tool, no
// expected publisher), the verdict is "not verified".
class CodeSignatureVerifier {
public:
    virtual ~CodeSignatureVerifier() = default;

    // Never throws.
    virtual QCoro::Task<SignatureVerdict> verify(QString filePath, QString expectedPublisher) = 0;
};

// The process's verifier: the osslsigncode one unless a test installed another.
CodeSignatureVerifier &codeSignatureVerifier();
// Installs a verifier (not owned); nullptr restores the real one.
void setCodeSignatureVerifier(CodeSignatureVerifier *verifier);
