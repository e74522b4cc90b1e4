#pragma once

#include "widgets/seccion_orden.h"

class QComboBox;

// The edit page's order state: the states of the order's kind, "LISTO PARA RECOGER" only while branch pickup is
// on. A stored state the list does not offer is shown and saved as the first offered one, except that "LISTO PARA
// RECOGER" without branch pickup becomes "EN REPARTO".
class SeccionEstado : public SeccionOrden {
    Q_OBJECT
public:
    SeccionEstado(OrdenFormEstado *estado, bool recogida, QWidget *parent = nullptr);
    void refrescar() override;
    QComboBox *lista() const { return m_lista; }

    // The states offered for a kind and the branch switch, in order.
    static QStringList estadosOfrecidos(bool recogida, bool recogerEnSucursal);
    // The state to show and save for a stored one.
    static QString normalizar(const QString &estado, bool recogida, bool recogerEnSucursal);

private:
    bool m_recogida;
    QComboBox *m_lista;
    QStringList m_mostrados;
};
