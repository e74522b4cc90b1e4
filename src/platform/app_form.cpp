/*
 * Keeps the program's form in one process-wide variable, which reads as desktop until setAppForm()
 * changes it; the two yes/no tests compare against it and log their answer.
 */
#include "platform/app_form.h"

#include "platform/log.h"

namespace {
AppForm g_form = AppForm::Desktop;
}

void setAppForm(AppForm form) {
    g_form = form;
}

AppForm appForm() {
    return g_form;
}

bool esWindows() {
    const bool value = g_form == AppForm::Desktop;
    Log::info(lcApp(), QStringLiteral("_esWindows = %1").arg(value ? "true" : "false"));
    return value;
}

bool esMovilSolo() {
    const bool value = g_form == AppForm::Phone;
    Log::info(lcApp(), QStringLiteral("_esMovilSolo = %1").arg(value ? "true" : "false"));
    return value;
}
