#pragma once

#include "models/orden.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The one action control an order card carries (by courier kind and order state).
enum class AccionTarjeta {
    Ninguna,          // finished, or a state without a step
    AvisoPorEnviar,   // a grey notice instead of a button
    IniciarReparto,   // "Iniciar Reparto"
    ListoParaRecoger, // "Listo para recoger"
    MarcarEntregado,  // "Marcar Entregado"
    EnCamino,         // "En Camino" (collector)
    MarcarRecogido,   // "Marcar Recogido" (collector)
};

// What the board knows beside the order when it draws a card.
struct ContextoTarjeta {
    bool esRecolector = false;
    bool esRepartidorMaster = false;
    std::optional<QString> nombreRepartidor;
    QHash<QString, QJsonObject> sucursales; // order id -> embedded branch row
};

// Everything an order card shows, in drawing order; the delegate paints it and tests read it.
struct TarjetaOrden {
    struct Fila {
        QString icono;
        QString etiqueta; // "De:"
        QString valor;
    };
    enum class EstiloFecha { Normal, Vencida, Sucursal };

    QString id;
    QString numero; // "#" + numero_orden
    bool urgente = false;
    bool marcaFirma = false, marcaRemesa = false, marcaPago = false;
    QString chipTexto; // the state, or "ATRASADO" when overdue
    QColor chipColor;
    QString chipIcono;
    std::optional<QString> propiedad; // "MI ORDEN" / "Asignada a: …" (master couriers)
    bool propiedadMia = false;
    bool esRecogida = false; // "ORDEN DE RECOGIDA" tag
    QList<Fila> filas;       // before the branch box
    bool conSucursal = false;
    QString sucursalNombre, sucursalDireccion;
    bool sucursalPrincipal = false;
    QString bultos; // value of the "Bultos:" row
    std::optional<QString> cobrar;
    QString fechaTexto;
    EstiloFecha estiloFecha = EstiloFecha::Normal;
    AccionTarjeta accion = AccionTarjeta::Ninguna;
    QString avisoPorEnviar;         // the grey notice text of AccionTarjeta::AvisoPorEnviar
    std::optional<QString> bloqueo; // the orange lock notice

    // Every text on the card, in drawing order.
    QStringList textos() const;
};

namespace TarjetaOrdenes {
TarjetaOrden describir(const Orden &orden, const ContextoTarjeta &contexto, const QDateTime &now);
AccionTarjeta accionPara(const Orden &orden, bool esRecolector);
// Label, icon and colour of a button action.
QString textoAccion(AccionTarjeta accion);
QString iconoAccion(AccionTarjeta accion);
QColor colorAccion(AccionTarjeta accion);
// Colour and icon of a state chip label.
QColor colorEstado(const QString &estado);
QString iconoEstado(const QString &estado);
} // namespace TarjetaOrdenes
