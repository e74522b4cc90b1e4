/*
 * Helpers that work dialogs and buttons as a user would, plus a plain download and a look into the
 * sync queue. answer() runs a script of title and button pairs, using waitDialog() to find each
 * dialog and sign() to draw in it, and moves on once that dialog has closed. The waits poll with a
 * time limit, and failure comes back as null, false or an empty result.
 */
#include "support/page_probe.h"

#include "platform/signature_pad.h"
#include "services/sync_service.h"
#include "support/ui_helpers.h"
#include "support/wait_bounds.h"

#include <QDialog>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>

namespace Probe {

QDialog *waitDialog(const QString &title, int ms) {
    QDialog *found = nullptr;
    return QTest::qWaitFor([&] { return (found = Ui::dialog(title)) != nullptr; }, ms) ? found : nullptr;
}

bool pressWhenEnabled(QWidget *root, const QString &text, int ms) {
    // The button is looked up again at each poll, so one created or replaced during the wait is
    // still found.
    return QTest::qWaitFor([&] { return Ui::button(root, text) && Ui::button(root, text)->isEnabled(); }, ms) &&
           Ui::click(root, text);
}

bool sign(QDialog *dialog) {
    auto *pad = dialog ? dialog->findChild<SignaturePad *>() : nullptr;
    if (!pad)
        return false;
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(30, 60));
    // Moves in a zigzag: x 40, 50 and 60 give y 90, 130 and 50.
    for (int x = 40; x < 320; x += 10)
        QTest::mouseMove(pad, QPoint(x, 50 + ((x / 10) % 3) * 40));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(320, 100));
    return true;
}

bool answer(const QList<std::pair<QString, QString>> &steps) {
    for (const auto &[title, button] : steps) {
        // Guarded: a dialog that deletes itself on close is gone before the wait below looks at it.
        QPointer<QDialog> d = waitDialog(title);
        if (!d) {
            qWarning("no dialog titled %s", qPrintable(title));
            return false;
        }
        // "firmar" and "fuera" are reserved words here, for signing and saving and for tapping
        // outside; other text is taken as the label of a button.
        const bool pressed = button == QLatin1String("firmar")
                                 ? sign(d) && Ui::click(d, QStringLiteral("Guardar Firma"))
                             : button == QLatin1String("fuera") ? Ui::tapOutside(d->parentWidget())
                                                                : Ui::click(d, button);
        if (!pressed) {
            qWarning("no button %s in %s", qPrintable(button), qPrintable(title));
            return false;
        }
        if (!QTest::qWaitFor([&] { return !d || !d->isVisible(); }, kEsperaLarga)) {
            qWarning("%s stayed open after %s", qPrintable(title), qPrintable(button));
            return false;
        }
    }
    return true;
}

QByteArray fetch(const QString &url) {
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    const bool terminada = QTest::qWaitFor([&] { return reply->isFinished(); }, kEsperaLarga);
    // A timeout or a network error gives the same empty result as an empty body.
    const QByteArray body = terminada && reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

QList<QJsonObject> queued(const QString &ordenId, const QString &type) {
    QList<QJsonObject> out;
    for (const QJsonObject &op : SyncService::instance().pendingOperations()) {
        // An empty type matches every operation of the order.
        if (op.value(QStringLiteral("orden_id")).toString() == ordenId &&
            (type.isEmpty() || op.value(QStringLiteral("type")).toString() == type))
            out << op;
    }
    return out;
}

} // namespace Probe
