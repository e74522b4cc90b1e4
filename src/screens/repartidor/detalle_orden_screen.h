#pragma once

#include "models/orden.h"
#include "platform/completion.h"
#include "platform/ui/page_task.h"
#include "services/cambio_estado_service.h"

#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SignaturePadController;

// The courier's page for one order: its data in cards, the contact and maps shortcuts, the progressive action
// (start delivery, ready at the branch, deliver with its checks) and the delivery proof (photo and signature).
// It re-reads the order when it opens (the local cache without a connection) and closes itself with true after a
// start of delivery or a delivery; closed by the back action it answers nothing.
class DetalleOrdenScreen : public QWidget {
    Q_OBJECT
public:
    explicit DetalleOrdenScreen(Orden orden, QWidget *parent = nullptr);
    ~DetalleOrdenScreen() override;

    // What the page holds, for the code that opened it and for tests.
    const Orden &orden() const { return m_orden; }
    const Orden &ordenActual() const { return _ordenActual; }
    bool procesando() const { return _procesando; }
    bool fotoEntregaObligatoria() const { return _fotoEntregaObligatoria; }
    const std::optional<QString> &fotoEntrega() const { return _fotoEntrega; }
    const std::optional<QString> &firmaUrl() const { return _firmaUrl; }
    const std::optional<QJsonObject> &sucursalInfo() const { return _sucursalInfo; }
    // Reloads finished so far (from the backend or the cache), and whether the photo setting has been read.
    int recargasTerminadas() const { return m_recargas; }
    bool configuracionFotoCargada() const { return m_configuracionCargada; }

    // The rules the cards print with (exposed for their checks).
    static QString _formatearFecha(const std::optional<QDateTime> &fecha);
    static QString _formatearDireccionSucursal(const QJsonObject &sucursal);

Q_SIGNALS:
    void ordenRecargada();

private:
    // Order detail (cards, reload, contacts, maps)
    PageTask<> _recargarOrden();
    PageTask<> _cargarDesdeCache();
    PageTask<> _cargarSucursalInfo();
    void _mostrarMensaje(const QString &texto);
    void _mostrarError(const QString &texto);
    PageTask<QString> _obtenerPaisOperacion();
    void _llamarDestinatario(QString telefono);
    void _enviarMensajeDestinatario(QString telefono);
    void _enviarWhatsAppDestinatario(QString telefono);
    void _abrirContacto(const QString &esquema, const QString &telefono, const QString &noSePuede,
                        const QString &error);
    PageTask<> _abrirGPSConDireccion();
    PageTask<> _mostrarOpciones();
    PageTask<std::optional<QString>> _obtenerTenantId();
    void _aplicarMezclaServidor(const Orden &nueva);
    void _redibujar();
    QWidget *_buildInfoCard();
    QWidget *_buildStatusChip(const QString &estado);
    QWidget *_buildContactCard();
    QWidget *_buildDeliveryCard();
    QWidget *_buildPaymentCard();
    QWidget *_buildRemesaCard();
    QWidget *_buildStatusHistoryCard();
    QWidget *_buildStatusTimeline();
    QWidget *_buildInfoRow(const QString &icono, const QString &etiqueta, const QString &valor);
    QWidget *_buildBloqueoCard();
    QWidget *_buildPaisRow();
    PageTask<> _actualizarPais();

    // Delivery workflow
    QWidget *_buildActionButtons();
    QWidget *_buildBotonAccionProgresivo();
    PageTask<> _cargarConfiguracionFoto();
    PageTask<bool> _mostrarConfirmacion(QString titulo, QString mensaje);
    PageTask<> _marcarComoEnReparto();
    PageTask<> _marcarComoEntregado();
    PageTask<bool> _validarYEntregarRemesa();
    PageTask<bool> _validarYCobrarPago();
    PageTask<bool> _mostrarDialogoConfirmacionBultos();
    void _mostrarDialogoErroresEntrega(QStringList items);
    PageTask<> _abrirDialogoErroresEntrega(QStringList items);
    PageTask<> _marcarComoListoParaRecoger();
    PageTask<> _correoEnReparto();
    PageTask<> _correoEntregada(QString nombreRepartidor);
    PageTask<bool> _recargarConLimite();
    PageTask<> _recargarYAvisar(Completion<bool> listo);
    PageTask<CambioEstado> _escribirCambio(QJsonObject registro, QStringList estadosPrevios, QString tipo,
                                           bool soloCola);
    void _deshacerCambioLocal(const Orden &anterior);
    void _concluirSinEscribir(const CambioEstado &r, const Orden &anterior, const QString &hecho, const QString &error);
    void _cerrarCon(bool resultado);
    QString _pruebaLocalSinSubida();

    // Delivery proof
    PageTask<> _tomarFotoEntrega();
    PageTask<bool> _mostrarModalFirma();
    PageTask<std::optional<QString>> _subirFirmaASupabase(QByteArray png, QString ordenId);

    // State of the page (the order as opened never changes)
    const Orden m_orden;
    bool _procesando = false;
    bool _fotoEntregaObligatoria = true;
    std::optional<QString> _fotoEntrega;
    std::optional<QString> _firmaUrl;
    Orden _ordenActual;
    std::optional<QJsonObject> _sucursalInfo;
    SignaturePadController *_signatureController;
    std::optional<QString> _tenantId;

    QString m_pais = QStringLiteral("Cuba"); // the pickup card's country until its look-up answers
    QScrollArea *m_scroll;
    QPointer<QWidget> m_contenido;
    QPushButton *m_opciones;
    int m_recargas = 0;
    bool m_configuracionCargada = false;
    QList<Completion<bool>> m_esperas; // waits that end with the page
};

// The customer's signature dialog: a pad, "Limpiar", "Usar Anterior" when the page held a signature, "Cancelar"
// and "Guardar Firma". It finishes with 1 when a signature was stored, 0 otherwise.
class FirmaDialogWidget : public QDialog {
    Q_OBJECT
public:
    using SubirFirma = std::function<PageTask<std::optional<QString>>(QByteArray png, QString ordenId)>;

    FirmaDialogWidget(QWidget *parent, SignaturePadController *controller, QString ordenId, bool tieneFirmaPrevia,
                      std::function<void(QString)> onFirmaGuardada, SubirFirma onSubirFirma,
                      std::function<std::optional<QString>()> tenantId);

    bool guardando() const { return _guardando; }

private:
    PageTask<> _guardarFirma();
    void _setGuardando(bool guardando);

    SignaturePadController *controller;
    const QString ordenId;
    const bool tieneFirmaPrevia;
    std::function<void(QString)> onFirmaGuardada;
    SubirFirma onSubirFirma;
    std::function<std::optional<QString>()> m_tenantId;
    bool _guardando = false;
    QList<QPushButton *> m_botones;
    QPushButton *m_guardar;
    QWidget *m_progreso;
};
