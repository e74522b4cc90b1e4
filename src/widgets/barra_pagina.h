#pragma once

#include <QString>
#include <QWidget>

// The title bar of the phone form's pages opened over another page: dark, a back arrow that closes `page`, and the
// title. More buttons go at the end of its layout (a QHBoxLayout).
QWidget *barraPagina(QWidget *page, const QString &titulo);
