#pragma once

#include "platform/ui/page_task.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class ClockTimer;
class QLabel;
class RealtimeChannel;

// The phone form's page for a courier whose account is suspended. It watches his own user row (a realtime
// channel and a re-check every 5 s) and gives way to the courier board once the suspension is lifted.
class RepartidorSuspendedScreen : public QWidget {
    Q_OBJECT
public:
    explicit RepartidorSuspendedScreen(QWidget *parent = nullptr);
    ~RepartidorSuspendedScreen() override;

    std::optional<QString> nombreEmpresa() const { return m_nombreEmpresa; }
    // True while a suspension check is under way.
    bool isChecking() const { return m_checking; }

private:
    PageTask<> _cargarNombreEmpresa();
    void _verificarSuspensionPeriodicamente();
    void _suscribirseARealtime();
    PageTask<> _verificarEstadoSuspension();
    PageTask<> cerrarSesion();
    void closeChannel();
    void setNombreEmpresa(const QString &nombre);

    std::optional<QString> m_nombreEmpresa;
    ClockTimer *m_timer;
    QPointer<RealtimeChannel> m_channel;
    bool m_checking = false;
    QLabel *m_contact;
};
