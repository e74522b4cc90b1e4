#pragma once

#include "platform/code_signature_verifier.h"

#include <QByteArray>
#include <QList>

#include <functional>

// Answers a fixed verdict and records what it was asked, with the file's content at that moment. Installed on
// construction, removed on destruction.
class FakeCodeSignatureVerifier final : public CodeSignatureVerifier {
public:
    struct Call {
        QString filePath;
        QString expectedPublisher;
        QByteArray content;
    };

    FakeCodeSignatureVerifier();
    ~FakeCodeSignatureVerifier() override;

    QCoro::Task<SignatureVerdict> verify(QString filePath, QString expectedPublisher) override;

    bool accept = true;
    // Runs while the check is under way (after the content was recorded), e.g. to change the file.
    std::function<void(const QString &filePath)> duringVerify;
    QList<Call> calls;
};
