#pragma once

#include "models/orden.h"
#include "models/recibo_desglose.h"
#include "platform/ui/page_task.h"

#include <QColor>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The read-only page of one order: it reads the order again (and, for a branch pickup, the branch) and shows it
// in sections, each only when it applies. The back arrow and "Aceptar" close it.
class VerOrdenScreen : public QWidget {
    Q_OBJECT
public:
    explicit VerOrdenScreen(Orden orden, QWidget *parent = nullptr);

    const Orden &orden() const { return m_orden; }
    bool cargando() const { return m_cargando; }
    const std::optional<QJsonObject> &sucursalInfo() const { return m_sucursalInfo; }
    // The one-line address of a branch: direccion, municipio, provincia, pais (the non-empty ones, as they are)
    // joined by ", "; "Dirección no especificada" when none.
    static QString _formatearDireccionSucursal(const QJsonObject &sucursal);
    // 05/03/2025: day and month padded, as the date was read.
    static QString _formatDate(const QDateTime &fecha);
    static QColor _getStatusColor(const QString &estado);
    static QString _getStatusIcon(const QString &estado);

Q_SIGNALS:
    // The page has left its loading state; the branch read has ended (read or not).
    void ordenCargada();
    void sucursalTerminada();

private:
    PageTask<> _cargarOrdenActualizada();
    PageTask<> _cargarPreciosSinPrecioGuardado();
    PageTask<> _cargarSucursalInfo();
    void _construir();
    void _cerrar();

    QWidget *_buildSeccion(const QString &titulo, QWidget *contenido);
    QWidget *_buildInfoItem(const QString &label, const QString &value);
    QWidget *_buildInfoItemWithIcon(const QString &label, const QString &value, const QString &icono,
                                    const QColor &color);
    QWidget *_buildSeccionInformacionGeneral();
    QWidget *_buildSeccionEmisor();
    QWidget *_buildSeccionDestinatario();
    QWidget *_buildSeccionEstadoYFechas();
    QWidget *_buildSeccionRemesa();
    QWidget *_buildSeccionItemsAdicionales();
    QWidget *_buildSeccionRepartidor();
    QWidget *_buildSeccionNotas();
    QWidget *_buildSeccionPrecioTotalEnvio();
    QWidget *_buildSeccionPago();
    QWidget *_buildSeccionFotoEntrega();
    QWidget *_buildSeccionFirma();
    // An outlined symbol over centred lines, the first plain and the others smaller.
    QWidget *_buildPlaceholder(const QString &nombre, const QString &icono, int tamano, const QStringList &lineas);
    QWidget *_buildPlaceholderFoto();
    QWidget *_buildPlaceholderFirma();
    // Loads the image at `url` into `destino`; when it cannot be had, its placeholder stands in and `conImagen`
    // (what says the image is there) goes with it.
    PageTask<> _cargarImagen(QString url, QLabel *destino, QWidget *espera, int ancho, int alto, bool recortar,
                             bool esFirma, QPointer<QWidget> conImagen = {});

    Orden m_orden;
    bool m_cargando = true;
    std::optional<QJsonObject> m_sucursalInfo;
    ConfiguracionPrecios m_precios; // today's price settings, read for an order without a stored price

    QStackedWidget *m_pila;
    QWidget *m_contenido = nullptr;
    QVBoxLayout *m_contenidoLayout = nullptr;
    QWidget *m_cajaSucursal = nullptr;
};
