#pragma once

// Which form of the program this process is. Fixed by each executable before anything else runs;
// tests may set it to exercise both forms.
enum class AppForm {
    Desktop, // administrators, employees and the platform administrator
    Phone,   // couriers and collectors (and the platform administrator)
};

void setAppForm(AppForm form);
AppForm appForm();

// The page-level form tests: true on the desktop form / on the phone form only.
bool esWindows();
bool esMovilSolo();
