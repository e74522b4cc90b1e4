#pragma once

#include <QString>

class QDialog;

// Opens the link or file of a notice shown in `dialogo`: only a web address leaves the program (a notice cannot
// make it open local files or programs). A refusal or a failure is said inside the dialog, after `error`
// ("Error al abrir enlace: ").
void abrirAdjuntoAviso(QDialog *dialogo, const QString &direccion, const QString &error);
