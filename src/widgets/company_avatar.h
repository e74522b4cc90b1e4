#pragma once

#include "platform/ui/page_task.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class Spinner;

// The company's round logo in the shell's header: the logo image when there is an address, with a thin
// progress ring while it loads; otherwise, or when loading fails, the company's initial on a dark disc.
class CompanyAvatar : public QWidget {
    Q_OBJECT
public:
    enum class Estado {
        Inicial,  // the initial disc
        Cargando, // the logo is on its way
        Logo,     // the logo is shown
    };
    Q_ENUM(Estado)

    static constexpr int kDiameter = 60;

    explicit CompanyAvatar(QWidget *parent = nullptr);

    // The company's name (absent until loaded) and logo address (absent or empty: no logo).
    void setCompany(const std::optional<QString> &nombre, const std::optional<QString> &logoUrl);

    // The first character of the name in upper case, or "D" when the name is absent or empty.
    static QString inicial(const std::optional<QString> &nombre);

    Estado estado() const { return m_estado; }
    QString letra() const { return m_letra; }
    // Loading progress in [0, 1], or a negative value while the total size is unknown.
    qreal progreso() const { return m_progreso; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PageTask<> cargarLogo(QString url, int generation);
    void setEstado(Estado estado);

    Estado m_estado = Estado::Inicial;
    QString m_letra;
    QPixmap m_logo;
    qreal m_progreso = -1;
    int m_generation = 0;
    Spinner *m_spinner;
};
