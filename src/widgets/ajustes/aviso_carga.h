#pragma once

#include "platform/ui/cards.h"

class QLabel;

// What a page shows in place of stored values it could not read: the failure's sentence and "Reintentar". A page
// that shows it offers no save, so defaults never go over what is stored (settings, company profile, departures).
class AvisoCarga : public RoundedCard {
    Q_OBJECT
public:
    explicit AvisoCarga(QWidget *parent = nullptr);

    // Shows "<que>: <sentence>" (`que` says what could not be read: "Error al cargar configuración").
    void mostrar(const QString &que, const QString &sentencia);
    void ocultar();
    QString texto() const;

Q_SIGNALS:
    void reintentar();

private:
    QLabel *m_texto;
};
