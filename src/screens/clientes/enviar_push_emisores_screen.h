#pragma once

#include "platform/ui/page_task.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class EnvioMasivo;
class FlowLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class ButtonRing;
class Spinner;
struct ResumenEnvioMasivo;

// One picture of the e-mail: the picked file (empty when the picker gave none), its bytes, and the public address
// of its uploaded copy. Only uploaded pictures are kept, so every picture has its address.
struct ImagenCorreo {
    QString archivo;
    QByteArray bytes;
    QString url;
};

// The mass e-mail to the company's senders: a title, a message and optional pictures (uploaded to the company's
// folder when picked), sent to every sender with a usable address by a run that outlives the page. The page
// shows the run's progress while it is open, also when it was opened again during a run.
class EnviarPushEmisoresScreen : public QWidget {
    Q_OBJECT
public:
    explicit EnviarPushEmisoresScreen(QWidget *parent = nullptr);

    static inline const QString kTituloInicial = QStringLiteral("Notificación de Paquetería");

    const std::optional<QString> &tenantId() const { return m_tenantId; }
    qint64 totalEmisores() const { return m_totalEmisores; }
    bool enviando() const { return m_enviando; }
    bool subiendo() const { return m_subiendo; }
    const QList<ImagenCorreo> &imagenes() const { return m_imagenes; }

    QLabel *lineaTotal() const { return m_lineaTotal; }
    QLineEdit *titulo() const { return m_titulo; }
    QPlainTextEdit *mensaje() const { return m_mensaje; }
    QPushButton *botonImagenes() const { return m_botonImagenes; }
    QPushButton *botonEnviar() const { return m_botonEnviar; }
    QProgressBar *progreso() const { return m_progreso; }
    QLabel *textoProgreso() const { return m_textoProgreso; }
    QWidget *miniaturas() const { return m_miniaturas; }

    // The stored name of picture `posicion` of a pick made at `milisegundos`, inside the company's folder.
    static QString nombreObjeto(const QString &tenantId, qint64 milisegundos, int posicion);

    PageTask<> _seleccionarImagenes();
    void _eliminarImagen(int posicion);
    PageTask<> _enviarPushATodos();

Q_SIGNALS:
    // The company step and the sender count are done.
    void totalCargado();
    // A pick of pictures ended (also a refused or failed one).
    void imagenesProcesadas();
    // The run this page started or joined ended.
    void envioTerminado();

private:
    PageTask<> _loadCurrentTenantId();
    PageTask<> _cargarTotalEmisores();
    // The public address of each picture's upload, in order; empty where its upload failed.
    PageTask<QStringList> _subirImagenesASupabase(QList<QByteArray> bytes);
    void _mostrarMensaje(const QString &texto, bool error);
    void seguir(EnvioMasivo *envio);
    void alTerminar(const ResumenEnvioMasivo &resumen);
    void mostrarProgreso(int hechos, int total);
    void setEnviando(bool enviando);
    void setSubiendo(bool subiendo);
    void dibujarMiniaturas();

    std::optional<QString> m_tenantId;
    qint64 m_totalEmisores = 0;
    bool m_enviando = false;
    bool m_subiendo = false;
    bool m_confirmando = false;
    QList<ImagenCorreo> m_imagenes;

    QLabel *m_lineaTotal;
    QLineEdit *m_titulo;
    QPlainTextEdit *m_mensaje;
    QPushButton *m_botonImagenes;
    ButtonRing *m_esperaImagenes;
    QWidget *m_miniaturas;
    FlowLayout *m_flujo;
    QPushButton *m_botonEnviar;
    Spinner *m_esperaEnviar;
    QProgressBar *m_progreso;
    QLabel *m_textoProgreso;
};
