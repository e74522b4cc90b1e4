#pragma once

#include "models/orden.h"
#include "platform/ui/page_task.h"

#include <QWidget>

#include <optional>

class CodeScanner;
class QLabel;
class QPushButton;

// The dark layer over the camera picture with a clear, rounded scan window.
class ScannerOverlayPainter : public QWidget {
    Q_OBJECT
public:
    explicit ScannerOverlayPainter(QWidget *parent = nullptr);
    void setScanWindow(const QRect &window) {
        m_window = window;
        update();
    }
    QRect scanWindow() const { return m_window; }
    static constexpr int kRadius = 16;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect m_window;
};

// The courier's package scanner: a full-screen camera page that reads the QR code of a label (the order's id)
// and, by whose order it is and its state, receives it ("EN REPARTO"), marks a branch pickup ready
// ("LISTO PARA RECOGER"), says it belongs to another courier, or opens the order's detail in its place. It stays
// open for the next package after a receive or a ready mark.
class QRScannerFullscreen : public QWidget {
    Q_OBJECT
public:
    // `nombre`: the signed-in courier's display name; `esMaster`: he may work on other couriers' orders.
    QRScannerFullscreen(std::optional<QString> nombre, bool esMaster, QWidget *parent = nullptr);
    ~QRScannerFullscreen() override;

    bool procesando() const { return _procesando; }
    CodeScanner *controller() const { return _controller; }
    QRect scanWindow() const;

    static inline const QString PreferenciaNoMolestar = QStringLiteral("qr_master_no_molestar");

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PageTask<> _onDetect(QStringList codes);
    PageTask<> _manejar(QString codigo);
    PageTask<> _mostrarModalOrdenNoAsignada(QString numeroOrden, QString repartidorNombre);
    PageTask<bool> _mostrarModalRepartidorMaster(QString numeroOrden, QString repartidorNombre);
    PageTask<QString> _mostrarModalConfirmacionRecibir(Orden orden);
    PageTask<QString> _mostrarModalListoParaRecoger(Orden orden);
    PageTask<> _recibirOrden(Orden orden);
    PageTask<> _marcarComoListoParaRecoger(Orden orden);
    PageTask<> _mostrarIconoConfirmacion();
    PageTask<std::optional<QString>> _obtenerTenantId();
    void _abrirDetalle(const Orden &orden);
    void _mostrarFallo(const QString &texto, bool sinConexion);
    void _colocar();

    const std::optional<QString> m_nombre;
    const bool m_esMaster;
    CodeScanner *_controller;
    bool _procesando = false;
    std::optional<QString> m_tenantId;
    QString m_errorTenant; // why the company key could not be read: its whole text, for the rules and the log

    QWidget *m_vista;
    ScannerOverlayPainter *m_capa;
    QLabel *m_etiqueta;
    QPushButton *m_flash;
    QPushButton *m_cerrar;
};
