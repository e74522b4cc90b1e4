#pragma once

#include "platform/ui/page_task.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QTabWidget;
enum class AppLifecycleState;

// The courier's inbox: his unread order notices with their orders' current data, the decisions on his payment
// requests and the company's broadcasts, on three tabs. Opening a notice marks it read (his own only).
class NotificacionesRepartidorScreen : public QWidget {
    Q_OBJECT
public:
    explicit NotificacionesRepartidorScreen(QWidget *parent = nullptr);

    bool cargando() const { return m_cargando; }
    int cargasTerminadas() const { return m_cargasTerminadas; }
    QTabWidget *tabs() const { return m_tabs; }
    QListWidget *lista(int tab) const;
    // The unread count a tab's badge shows (0: no badge).
    int noLeidas(int tab) const { return m_noLeidas[tab]; }
    const QList<QJsonObject> &ordenes() const { return m_notificacionesOrdenes; }
    const QList<QJsonObject> &pagos() const { return m_notificacionesPagos; }
    const QList<QJsonObject> &generales() const { return m_notificacionesGenerales; }
    bool esRecolector() const { return m_esRecolector; }

    // The amount a payment message names: "$1,250.50 USD", "300 CUP", or empty.
    static QString montoDeMensaje(const QString &mensaje);
    static QString tituloOrden(const QJsonObject &entrada);
    // The relative date of the cards: a text date, or "Fecha no disponible".
    static QString formatearFecha(const QJsonValue &fecha, const QDateTime &now);

private:
    PageTask<> _obtenerRepartidorId();
    PageTask<> _cargarNotificaciones();
    void didChangeAppLifecycleState(AppLifecycleState state);
    void _redibujar();
    PageTask<> _abrirOrden(QJsonObject entrada);
    PageTask<> _mostrarDetalleNotificacion(QJsonObject row, bool pago);
    PageTask<> _marcarLeida(QString id);
    QString tabla() const;
    QString clave() const;

    bool m_cargando = true;
    std::optional<QString> m_repartidorId;
    std::optional<QString> m_nombreRepartidor;
    bool m_esRecolector = false;
    QList<QJsonObject> m_notificacionesOrdenes;
    QList<QJsonObject> m_notificacionesPagos;
    QList<QJsonObject> m_notificacionesGenerales;
    std::optional<QString> m_tenantId;
    int m_cargasTerminadas = 0;
    int m_noLeidas[3] = {};

    QStackedWidget *m_cuerpo;
    QTabWidget *m_tabs;
    QList<QStackedWidget *> m_paginas; // per tab: the list or its empty state
};
