#pragma once

#include "platform/ui/page_task.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;
class TarjetaResultadoBusqueda;

// The order search's results: the criteria and one card per order found, with its progress steps (and the
// live courier card while it is out for delivery). Cards are built in batches as the list scrolls, so a search
// that finds thousands of orders opens at once.
class ResultadosBusquedaScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTarjetasPorTanda = 20;

    ResultadosBusquedaScreen(QList<QJsonObject> resultados, QString numeroOrden, std::optional<QString> provincia,
                             QWidget *parent = nullptr);

    const std::optional<QString> &telefonoEmpresa() const { return m_telefono; }
    // The company phone's read has ended (with a phone or without).
    bool telefonoLeido() const { return m_telefonoLeido; }
    QList<TarjetaResultadoBusqueda *> tarjetas() const { return m_tarjetas; }
    QScrollArea *lista() const { return m_scroll; }

Q_SIGNALS:
    void telefonoCargado();

private:
    PageTask<> _cargarTelefonoEmpresa();
    void agregarTanda();

    QList<QJsonObject> m_resultados;
    std::optional<QString> m_telefono;
    bool m_telefonoLeido = false;
    QList<TarjetaResultadoBusqueda *> m_tarjetas;
    QScrollArea *m_scroll;
    QWidget *m_columna;
    QVBoxLayout *m_tarjetasLayout;
};
