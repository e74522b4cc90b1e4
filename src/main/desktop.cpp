/*
 * Starts the program in its desktop form, set before runApplication takes over.
 */
#include "app/startup.h"
#include "platform/app_form.h"

int main(int argc, char **argv) {
    setAppForm(AppForm::Desktop);
    return runApplication(argc, argv);
}
