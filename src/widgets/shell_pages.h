#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// What the administrator shell needs of the pages: the pages live in screens/, above the shell, so the shell
// names them here and screens/shell_pages.cpp provides them.
namespace ShellPages {

// The page the menu shows for `route`: a new shell around the section (in the content card for "ordenes" and
// "empleados"), or the section page itself when it frames itself. A section page that is not built yet is a
// placeholder, framed by a shell with its key. nullptr for a key that names no section.
QWidget *pageForRoute(const QString &route);
// The sign-in page shown after sign-out.
QWidget *loginPage();
// The page of a deactivated company.
QWidget *accountSuspendedPage();

// The shipping settings page's hooks, asked before leaving "envios".
bool enviosHayCambiosSinGuardar();
QCoro::Task<QString> enviosManejarNavegacionConCambios();

// What a sign-out would stop, said in the sign-out question (the mass e-mail run of this session and how far it
// got); empty when nothing runs.
QString trabajoQueDetieneLaSalida();
// Stops that work: the user confirmed the sign-out, which the backend hears of a moment later.
void detenerTrabajoDeLaSesion();

} // namespace ShellPages
