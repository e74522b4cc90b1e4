#pragma once

#include "support/wait_bounds.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

class QDialog;

// Looking at and answering the courier pages the way a user does, for their tests.
namespace Probe {

// The visible dialog titled `title`, once it shows (nullptr after `ms`).
[[nodiscard]] QDialog *waitDialog(const QString &title, int ms = kEsperaLarga);
// Presses the button showing `text` under `root` once it is there and enabled.
[[nodiscard]] bool pressWhenEnabled(QWidget *root, const QString &text, int ms = kEsperaLarga);
// Answers dialogs in turn, each {title, button}; the button "firmar" draws on the signature pad, then saves;
// "fuera" taps outside the dialog (false when that cannot close it).
[[nodiscard]] bool answer(const QList<std::pair<QString, QString>> &steps);
// Draws a zigzag on the signature pad inside `dialog`.
bool sign(QDialog *dialog);
// The body of a GET of `url` (empty on failure).
QByteArray fetch(const QString &url);
// The process queue's operations for `ordenId` (of `type` when given), in order.
QList<QJsonObject> queued(const QString &ordenId, const QString &type = {});

} // namespace Probe
