#pragma once

#include "models/seguimiento_orden.h"
#include "platform/ui/page_task.h"
#include "services/ordenes/busqueda_ordenes_service.h"
#include "widgets/mapa_teselas.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class ClockTimer;
class ProfileAvatar;
class QLabel;
class QVBoxLayout;

// The map of the live card: the tile map centred on the courier, his avatar top left and, with a fix, a marker
// fixed at the view's centre (orange label over a white disc with a truck).
class MapaConMarcadorCentrado : public MapaTeselas {
    Q_OBJECT
public:
    static constexpr int kZoomConUbicacion = 15;
    static constexpr int kZoomSinUbicacion = 8;

    MapaConMarcadorCentrado(double latitud, double longitud, bool tieneUbicacion, QString numeroOrden,
                            QString nombreRepartidor, std::optional<QString> fotoRepartidor, QWidget *parent = nullptr);

    void setFotoRepartidor(const std::optional<QString> &foto);
    ProfileAvatar *avatar() const { return m_avatar; }
    bool tieneUbicacion() const { return m_tieneUbicacion; }

protected:
    void pintarEncima(QPainter &painter) override;
    void showEvent(QShowEvent *event) override;

private:
    void ponerAvatar();

    double m_latitud;
    double m_longitud;
    bool m_tieneUbicacion;
    QString m_numeroOrden;
    QString m_nombre;
    std::optional<QString> m_foto;
    QWidget *m_marcoAvatar;
    ProfileAvatar *m_avatar = nullptr;
    bool m_primerCuadro = true;
};

// The live courier card of a search result out for delivery: the courier's latest fix, read once and then every
// 10 s until the order leaves "EN REPARTO" or the card goes.
class UbicacionRepartidorCard : public QWidget {
    Q_OBJECT
public:
    enum class EstadoFeed {
        NoIniciado, // nothing read yet
        Esperando,  // waiting for the first value
        Entregando, // values arrive
        Terminado,  // no more values will come
    };

    static constexpr std::chrono::milliseconds kIntervalo{10000};

    explicit UbicacionRepartidorCard(QJsonObject fila, QWidget *parent = nullptr);

    EstadoFeed estadoFeed() const { return m_estadoFeed; }
    const std::optional<BusquedaOrdenesService::Ubicacion> &ubicacion() const { return m_ubicacion; }
    MapaConMarcadorCentrado *mapa() const { return m_mapa; }
    QString identidadMapa() const { return m_identidad; }
    // Cycles of the poll that have ended.
    int ciclos() const { return m_ciclos; }

    void _abrirEnGoogleMaps(double latitud, double longitud);

Q_SIGNALS:
    void dibujada();

private:
    PageTask<> _obtenerUbicacionRepartidorStream();
    PageTask<> ciclo();
    PageTask<> _obtenerFotoPerfilRepartidor();
    void emitir(std::optional<BusquedaOrdenesService::Ubicacion> valor);
    void terminar(bool conNada);
    void _buildUbicacionRepartidor();

    QJsonObject m_fila;
    EstadoFeed m_estadoFeed = EstadoFeed::NoIniciado;
    std::optional<BusquedaOrdenesService::Ubicacion> m_ubicacion;
    std::optional<QString> m_foto;
    QString m_tenantId;
    QString m_repartidorId;
    ClockTimer *m_timer;
    int m_ciclos = 0;

    QLabel *m_actualizacion;
    QWidget *m_aviso;
    QWidget *m_cajaMapa;
    QVBoxLayout *m_cajaLayout;
    MapaConMarcadorCentrado *m_mapa = nullptr;
    QString m_identidad;
};
