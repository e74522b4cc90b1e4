/*
 * Builds a page's title bar as a child of that page, with the back arrow wired to the navigator
 * that holds it.
 */
#include "widgets/barra_pagina.h"

#include "platform/ui/icons.h"
#include "platform/ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

QWidget *barraPagina(QWidget *page, const QString &titulo) {
    auto *bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("barra"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#barra { background: #37474F; } QLabel { color: white; }"));
    auto *h = new QHBoxLayout(bar);
    auto *atras = new QToolButton(bar);
    atras->setObjectName(QStringLiteral("atras"));
    atras->setAutoRaise(true);
    atras->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 24));
    // The navigator is looked up at each click, so the bar can be built before the page is in one.
    // With the page as context, the connection ends when the page is destroyed.
    QObject::connect(atras, &QToolButton::clicked, page, [page] {
        if (Navigator *n = Navigator::of(page))
            n->popPage(page);
    });
    h->addWidget(atras);
    auto *label = new QLabel(titulo, bar);
    label->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    h->addWidget(label, 1);
    return bar;
}
