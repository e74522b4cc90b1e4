#pragma once

#include "models/pago_repartidor.h"
#include "platform/ui/page_task.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class ListaTarjetas;
class ModeloTarjetas;
class QToolButton;
struct Tarjeta;

// The courier's own payment requests of the last 30 days, newest first, with their states; read-only.
class HistorialPagosCompletoScreen : public QWidget {
    Q_OBJECT
public:
    explicit HistorialPagosCompletoScreen(QString repartidorId, QWidget *parent = nullptr);

    bool cargando() const { return m_cargando; }
    const QList<SolicitudPago> &pagos() const { return m_pagos; }
    ModeloTarjetas *modelo() const;
    QToolButton *botonRecargar() const { return m_recargar; }

    // How a state is shown: its label, colour and mark.
    struct Presentacion {
        QString etiqueta;
        QColor color;
        QString icono;
    };
    static Presentacion presentacion(const QString &estado);
    // The card of a request, as the list draws it.
    static Tarjeta tarjeta(const SolicitudPago &pago);

Q_SIGNALS:
    void historialCargado();

private:
    PageTask<> _cargarHistorial();

    QString m_repartidorId;
    bool m_cargando = true;
    quint64 m_lectura = 0;
    QList<SolicitudPago> m_pagos;
    ListaTarjetas *m_vista;
    QToolButton *m_recargar;
};
