#pragma once

#include "platform/ui/cards.h"
#include "services/ajustes/pais_operacion_service.h"

#include <QList>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QStandardItemModel;

// The operating-country picker of the company profile: one item per country with its flag, sanctioned
// countries in red and bold with a warning mark, licensed ones with a verified mark; under it the note of the
// chosen country (a red refusal, or a green licence note that a tap opens).
class SelectorPaisOperacion : public QWidget {
    Q_OBJECT
public:
    explicit SelectorPaisOperacion(QWidget *parent = nullptr);

    void setPaises(const QList<PaisOperacion> &paises);
    // Shows `nombre` chosen (a name the list lacks shows no item), without reporting it.
    void setPais(const QString &nombre);
    QString pais() const { return m_pais; }

    QComboBox *combo() const { return m_combo; }
    // The note under the picker; hidden for a plain country.
    QWidget *notaSancion() const { return m_notaSancion; }
    QWidget *notaLicencia() const { return m_notaLicencia; }
    // Whether the frame is drawn red (a sanctioned country is chosen).
    bool marcoRojo() const { return m_marcoRojo; }

Q_SIGNALS:
    // The user chose a country in the menu.
    void paisElegido(const QString &nombre);
    // The licence note was tapped.
    void licenciaTocada();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void mostrarEstado();

    QList<PaisOperacion> m_paises;
    QString m_pais;
    bool m_marcoRojo = false;
    QStandardItemModel *m_modelo;
    QComboBox *m_combo;
    RoundedCard *m_notaSancion;
    RoundedCard *m_notaLicencia;
};
