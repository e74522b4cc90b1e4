/*
 * Installs itself as the process verifier and answers each check from `accept`, logging the
 * arguments and file bytes first.
 */
#include "support/fake_code_signature_verifier.h"

#include <QFile>

FakeCodeSignatureVerifier::FakeCodeSignatureVerifier() {
    setCodeSignatureVerifier(this);
}

FakeCodeSignatureVerifier::~FakeCodeSignatureVerifier() {
    setCodeSignatureVerifier(nullptr);
}

QCoro::Task<SignatureVerdict> FakeCodeSignatureVerifier::verify(QString filePath, QString expectedPublisher) {
    QFile file(filePath);
    QByteArray content;
    if (file.open(QIODevice::ReadOnly))
        content = file.readAll();
    // Recorded before the hook runs, so a hook that rewrites the file leaves this content
    // unchanged; an unreadable file is logged with empty content.
    calls.append({filePath, expectedPublisher, content});
    if (duringVerify)
        duringVerify(filePath);
    SignatureVerdict verdict;
    verdict.verified = accept;
    verdict.signer = accept ? expectedPublisher : QStringLiteral("Otro Editor");
    verdict.detail = accept ? QString() : QStringLiteral("rechazado por la prueba");
    co_return verdict;
}
