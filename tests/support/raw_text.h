#pragma once

#include <QString>
#include <QStringList>

// The backend's own words and the form of the backend client's exceptions ("StorageException(message: …,
// statusCode: 413 …)", "permission denied", "duplicate key …"), and the English texts of Qt's and the system's own
// failures ("No such file or directory", "Unsupported image format"), in any letter case, which no user may read:
// a shown text that holds one of them came past ServiceText::forUser.
bool pareceTextoCrudo(const QString &texto);

// Every widget test watches what its widgets paint (prepareTestApplication): a label, a text field, a button or a
// tool tip that shows such a text fails the test function that showed it, and the test program ends with a failure
// naming it.
void vigilarTextosCrudos();
// The raw texts painted so far, each after the test function that showed it.
QStringList textosCrudosVistos();
// For the test of the watch itself: while `esperados` is set, raw texts are recorded but fail nothing; forgetting
// them keeps the program's result clean.
void esperarTextosCrudos(bool esperados);
void olvidarTextosCrudos();
// The program's exit code: `qtestResult`, or a failure when a raw text was painted.
int resultadoConTextosCrudos(int qtestResult);
