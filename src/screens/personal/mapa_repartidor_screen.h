#pragma once

#include "models/orden.h"
#include "platform/ui/page_task.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>

class ClockTimer;
class MapaTeselas;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class RealtimeChannel;

// Where the courier of one order is now: the map on his newest position fix, kept current by a poll every 5 s
// and by a realtime channel on his fixes, with a card naming the order. The company is the signed-in user's,
// never the order row's: the courier is looked up, and his fixes read and followed, within it alone.
class MapaRepartidorScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kZoomMinimo = 10;
    static constexpr int kZoomMaximo = 18;
    static constexpr int kZoomInicial = 15;

    explicit MapaRepartidorScreen(const Orden &orden, QWidget *parent = nullptr);
    ~MapaRepartidorScreen() override;

    // The courier's name the page follows: the deliverer while the order is "EN REPARTO", else its courier;
    // empty when it names none ("Sin asignar" is none).
    static QString nombreAElegir(const Orden &orden);

    const Orden &orden() const { return m_orden; }
    bool cargando() const { return m_cargando; }
    const std::optional<QString> &mensaje() const { return m_mensaje; }
    // (latitude, longitude) of the position shown.
    const std::optional<QPointF> &posicion() const { return m_posicion; }
    const QString &repartidorId() const { return m_repartidorId; }
    MapaTeselas *mapa() const { return m_mapa; }
    QToolButton *botonCentrar() const { return m_centrar; }
    QPushButton *botonReintentar() const { return m_reintentar; }
    bool canalAbierto() const { return m_canal != nullptr; }
    bool sondeoActivo() const;

Q_SIGNALS:
    // The start (or a retry) ended: a map or a message is shown.
    void inicioTerminado();
    // A new position was taken from the poll or the channel.
    void posicionActualizada();

private:
    PageTask<> _cargarRepartidorId();
    PageTask<> _cargarUbicacionInicial();
    PageTask<> _cargarUbicacionActual();
    void _suscribirseARealtime();
    void _reintentar();
    void detener();
    void mostrar();
    void tomarPosicion(double latitud, double longitud);
    void ponerTitulo();

    Orden m_orden;
    std::optional<QPointF> m_posicion;
    bool m_cargando = true;
    std::optional<QString> m_mensaje;
    QString m_nombre;
    QString m_repartidorId;
    QString m_tenantId;
    std::optional<QString> m_foto;
    QPointer<RealtimeChannel> m_canal;
    ClockTimer *m_sondeo = nullptr;
    quint64 m_inicio = 0; // the newest start; an older one that ends later is dropped

    QWidget *m_titulo;
    QToolButton *m_centrar;
    QStackedWidget *m_cuerpo;
    QLabel *m_textoMensaje;
    QPushButton *m_reintentar;
    MapaTeselas *m_mapa;
    QLabel *m_tarjetaOrden;
};
