// The system credential store's failures read in the program's language: on a machine without a running
// secret service (these test machines), every call fails, and the user reads what went wrong and what to do in
// Spanish, instead of the library's English "Unknown error" or the store's bare code.
#include "platform/credential_store.h"
#include "support/run_task.h"
#include "support/test_app.h"

class TestCredentialStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failuresAreToldInSpanish() {
        setCredentialStore(nullptr);
        QString mensaje;
        try {
            runTask(credentialStore().read(QStringLiteral("prueba_sin_almacen")));
        } catch (const CredentialStoreError &e) {
            mensaje = QString::fromUtf8(e.what());
        }
        if (mensaje.isEmpty())
            QSKIP("this machine has a working credential store");
        QVERIFY2(mensaje.contains(QStringLiteral("almacén de credenciales")), qPrintable(mensaje));
        QVERIFY2(!mensaje.contains(QStringLiteral("código")), qPrintable(mensaje));
        QVERIFY2(!mensaje.contains(QRegularExpression(QStringLiteral("\\d"))), qPrintable(mensaje));
        // What to do about it: the system's keychain is where the user can act.
        QVERIFY2(mensaje.contains(QStringLiteral("llavero de contraseñas del sistema")), qPrintable(mensaje));
        QVERIFY2(!mensaje.contains(QStringLiteral("Unknown error")), qPrintable(mensaje));
    }
};

QUENZAR_TEST_MAIN(TestCredentialStore)
#include "tst_credential_store.moc"
