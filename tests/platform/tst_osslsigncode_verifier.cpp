// quenzar-test: timeout 180
#include "platform/osslsigncode_verifier.h"
#include "support/signing_fixture.h"
#include "support/test_app.h"

#include <QFile>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

namespace {

// The impostor's certificate carries this same name, so a matching name alone never decides a
// verdict here.
const QString kPublisher = QStringLiteral("Quenzar Software Pruebas");

// False when the file can't be opened or takes fewer bytes than given. The file closes on return,
// so the signing tool that reads the path next finds the whole content.
bool writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

// Tests the verifier from two sides: verdicts on executables really signed in a temporary folder,
// and the reading of signer names from report text written by hand. initTestCase makes the
// certificates and files once; the data rows then refer to them by bare name and only read them.
class TestOsslsigncodeVerifier : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Empty when the signing tools are present. Otherwise verdictOfRealSignatures skips with this
    // text, while the report cases still run, since they need no tool.
    QString m_missing;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_missing = SigningFixture::missingTools();
        // A plain return, not QSKIP: a skip in initTestCase would skip every test of the class,
        // the report ones too.
        if (!m_missing.isEmpty())
            return;
        SigningFixture fixture(m_dir.path());
        QVERIFY2(fixture.makeCertificate(QStringLiteral("publisher"), kPublisher), qPrintable(fixture.lastError()));
        QVERIFY2(fixture.makeCertificate(QStringLiteral("other"), QStringLiteral("Otra Empresa")),
                 qPrintable(fixture.lastError()));
        // Same name as the publisher, different key: only the trusted certificate may pass for him.
        QVERIFY2(fixture.makeCertificate(QStringLiteral("impostor"), kPublisher), qPrintable(fixture.lastError()));
        // A subject that names the publisher first and someone else after: "/CN=<publisher>/CN=Segundo/O=...".
        QVERIFY2(fixture.makeCertificate(QStringLiteral("twonames"), kPublisher + QStringLiteral("/CN=Segundo")),
                 qPrintable(fixture.lastError()));
        // All four signed files start from this one, so their verdicts differ only by certificate.
        QVERIFY(writeFile(path(QStringLiteral("unsigned.exe")), SigningFixture::tinyExecutable()));
        for (const QString &name : {QStringLiteral("publisher"), QStringLiteral("other"), QStringLiteral("impostor"),
                                    QStringLiteral("twonames")})
            QVERIFY2(fixture.sign(name, path(QStringLiteral("unsigned.exe")), path(name + QStringLiteral(".exe"))),
                     qPrintable(fixture.lastError()));

        QFile signedFile(path(QStringLiteral("publisher.exe")));
        QVERIFY(signedFile.open(QIODevice::ReadOnly));
        QByteArray tampered = signedFile.readAll();
        // One byte changes and the signature stays in place, so the file still names the publisher
        // but its digest no longer matches.
        tampered[0x200] = char(0x90); // the code section, covered by the digest
        QVERIFY(writeFile(path(QStringLiteral("tampered.exe")), tampered));
    }

    void verdictOfRealSignatures_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expectedPublisher");
        // A bare name: "publisher" becomes publisher.pem in the temporary folder, and "" is passed
        // on as an empty path.
        QTest::addColumn<QString>("trusted"); // certificate given as the trust anchor
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("verified");

        const QString tool = QStringLiteral("osslsigncode");
        QTest::newRow("signed by the publisher") << "publisher.exe" << kPublisher << "publisher" << tool << true;
        QTest::newRow("tampered after signing") << "tampered.exe" << kPublisher << "publisher" << tool << false;
        QTest::newRow("another publisher expected")
            << "publisher.exe" << QStringLiteral("Otra Empresa") << "publisher" << tool << false;
        QTest::newRow("publisher name differs in case")
            << "publisher.exe" << kPublisher.toUpper() << "publisher" << tool << false;
        // The anchor is the signer's own certificate, so the name is the only ground for refusal.
        QTest::newRow("valid signature of another publisher") << "other.exe" << kPublisher << "other" << tool << false;
        // Anchored by its own certificate too: finding the expected name first among several is
        // not enough.
        QTest::newRow("publisher, then a second common name")
            << "twonames.exe" << kPublisher << "twonames" << tool << false;
        // The reverse case: the name matches and only the anchor differs.
        QTest::newRow("same name, untrusted certificate")
            << "impostor.exe" << kPublisher << "publisher" << tool << false;
        QTest::newRow("no trust anchor for a self-signed certificate")
            << "publisher.exe" << kPublisher << "" << tool << false;
        QTest::newRow("unsigned") << "unsigned.exe" << kPublisher << "publisher" << tool << false;
        // An empty expected name must not act as "any publisher".
        QTest::newRow("no publisher configured") << "publisher.exe"
                                                 << ""
                                                 << "publisher" << tool << false;
        QTest::newRow("file missing") << "missing.exe" << kPublisher << "publisher" << tool << false;
        QTest::newRow("tool missing") << "publisher.exe" << kPublisher << "publisher"
                                      << "osslsigncode-no-existe" << false;
    }

    void verdictOfRealSignatures() {
        if (!m_missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("falta: ") + m_missing));
        QFETCH(QString, file);
        QFETCH(QString, expectedPublisher);
        QFETCH(QString, trusted);
        QFETCH(QString, program);
        QFETCH(bool, verified);

        OsslsigncodeVerifier verifier(trusted.isEmpty() ? QString() : path(trusted + QStringLiteral(".pem")), program);
        // verify() is a coroutine; waitFor runs an event loop until it finishes, so the test
        // function can stay an ordinary one.
        const SignatureVerdict verdict = QCoro::waitFor(verifier.verify(path(file), expectedPublisher));
        QCOMPARE(verdict.verified, verified);
        // A refusal must say why, even when the tool could not be started.
        if (verified)
            QCOMPARE(verdict.signer, kPublisher);
        else
            QVERIFY(!verdict.detail.isEmpty());
    }

    void signerNameFromReport_data() {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("names");

        // The issuer (Raiz) and the chain's own "Signer #0" (Cadena) are decoys: no expected list
        // holds them, so only the subject under "Signer's certificate:" may count.
        auto report = [](const QString &subject) {
            return QStringLiteral("Signature Index: 0  (Primary Signature)\n\nSigner's certificate:\n"
                                  "\t------------------\n\tSigner #0:\n\t\tSubject: %1\n"
                                  "\t\tIssuer : /CN=Raiz/O=CA\n\nSigning certificate chain verified using:\n"
                                  "\tSigner #0:\n\t\tSubject: /CN=Cadena\n")
                .arg(subject);
        };
        QTest::newRow("name first") << report("/CN=Quenzar Soft/O=Quenzar") << QStringList{"Quenzar Soft"};
        QTest::newRow("name last") << report("/C=ES/O=Quenzar/CN=Quenzar Soft") << QStringList{"Quenzar Soft"};
        // Both names come back, in order, so a caller can tell this subject from one with a single
        // name.
        QTest::newRow("name with a slash smuggling a second name")
            << report("/CN=Malo/CN=Quenzar Soft/O=X") << QStringList{"Malo", "Quenzar Soft"};
        // The report holds a literal backslash, "x" and two hex digits for each byte: C3 B1 must
        // join into "ñ" and C3 AD into "í", so bytes are gathered before decoding.
        QTest::newRow("escaped UTF-8") << report("/CN=Compa\\xC3\\xB1\\xC3\\xADa/O=X") << QStringList{"Compañía"};
        QTest::newRow("no common name") << report("/O=Quenzar") << QStringList{};
        QTest::newRow("no signer section") << QStringLiteral("Failed\n") << QStringList{};
    }

    void signerNameFromReport() {
        QFETCH(QString, report);
        QFETCH(QStringList, names);
        QCOMPARE(OsslsigncodeVerifier::signerCommonNames(report), names);
    }
};

QUENZAR_TEST_MAIN(TestOsslsigncodeVerifier)
#include "tst_osslsigncode_verifier.moc"
