#pragma once

#include <QAbstractButton>
#include <QString>

// One entry of the shell's sidebar: its symbol, its title and, as the shell decides, the selected look, the
// barred look (dimmed, with a padlock) and a red count badge on the symbol's top-right corner.
class SidebarMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    SidebarMenuItem(QString route, const QString &title, QString iconName, QWidget *parent = nullptr);

    const QString &route() const { return m_route; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setBarred(bool barred);
    bool isBarred() const { return m_barred; }
    // 0 hides the badge.
    void setBadgeCount(int count);
    int badgeCount() const { return m_badgeCount; }
    // What the badge shows: the count, "99+" from 100 on, empty when hidden.
    QString badgeText() const;
    static QString badgeTextFor(int count);

    // The title as drawn at the present width and look ("…" where cut).
    QString textoMostrado() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont fuenteTitulo() const;
    QRect rectTitulo() const;

    QString m_route;
    QString m_iconName;
    bool m_selected = false;
    bool m_barred = false;
    bool m_hover = false;
    int m_badgeCount = 0;
};
