#pragma once

#include "platform/ui/page_task.h"

#include <QWidget>

#include <optional>

// The order search's wait: a fixed pause, then the query; replaced by the results, or closed with a red
// message on failure. Pushed over the search form.
class PantallaCargaBusqueda : public QWidget {
    Q_OBJECT
public:
    PantallaCargaBusqueda(QString numeroOrden, std::optional<QString> provincia, QWidget *parent = nullptr);

    // The criteria it searches by.
    const QString &numeroOrden() const { return m_numeroOrden; }
    const std::optional<QString> &provincia() const { return m_provincia; }

private:
    PageTask<> _buscarOrdenes();

    QString m_numeroOrden;
    std::optional<QString> m_provincia;
};
