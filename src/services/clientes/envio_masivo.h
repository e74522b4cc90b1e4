#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <qcoro/qcorotask.h>

// How a mass e-mail run ended.
struct ResumenEnvioMasivo {
    int enviados = 0;
    int fallidos = 0;
    int total = 0;            // senders with a usable address
    bool sinEmisores = false; // no sender of the company has a usable address
    bool detenido = false;    // the session that started it ended: the rest was not sent
    QString error;            // the senders could not be read (nothing was sent)
};

// One run of the mass e-mail to a company's senders: it reads the senders with a usable address, sends one
// e-mail to each in turn through EmailService::enviarEmailMasivo (each call waits for its answer, then 500 ms
// pass before the next), reports its progress and its end, and deletes itself. The title, message and picture
// addresses are the ones given at the start; later edits on the page change nothing. The run belongs to the
// application, not to a page: a page that closes leaves it running, so every sender still gets exactly one
// e-mail. It does belong to the session that started it: a sign-out, or another account's sign-in, stops it
// before its next e-mail, and nothing goes out under another user's token. One run at a time.
class EnvioMasivo : public QObject {
    Q_OBJECT
public:
    struct Contenido {
        QString tenantId;
        QString titulo;
        QString mensaje;
        QStringList imagenesUrls;
    };

    // Starts a run for the signed-in account; none while another one runs or without a session.
    static EnvioMasivo *iniciar(Contenido contenido);
    // The run in progress of the signed-in account, if any.
    static EnvioMasivo *enCurso();

    // A non-null address with text that contains "@".
    static bool emailUsable(const QJsonValue &email);
    // How many senders of the company have a usable address (the backend's exact count); none on failure.
    static QCoro::Task<std::optional<qint64>> contarEmisoresConEmail(QString tenantId);

    // Stops the run before its next e-mail (a sign-out the user confirmed): the e-mail under way ends, no other
    // starts.
    void detener();

    int hechos() const { return m_resumen.enviados + m_resumen.fallidos; }
    int enviados() const { return m_resumen.enviados; }
    int total() const { return m_total; }
    const Contenido &contenido() const { return m_contenido; }

Q_SIGNALS:
    // The senders were read (`total`), or one more e-mail was answered (`hechos`).
    void progreso(int hechos, int total);
    // The run ended; the object is deleted right after.
    void terminado(const ResumenEnvioMasivo &resumen);

private:
    EnvioMasivo(Contenido contenido, QString cuenta);
    QCoro::Task<> correr();
    // The session that started the run is still the one signed in.
    bool sigueLaSesion() const;

    Contenido m_contenido;
    QString m_cuenta;
    bool m_detenido = false;
    ResumenEnvioMasivo m_resumen;
    int m_total = 0;
};
