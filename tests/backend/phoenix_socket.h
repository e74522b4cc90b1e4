#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include "support/wait_bounds.h"
#include <functional>
#include <optional>

// A realtime subscriber over a raw Phoenix socket (vsn 1.0.0), as the hosted service speaks it.
class PhoenixSocket : public QObject {
public:
    QWebSocket socket;
    QList<QJsonObject> received;
    int nextRef = 1;

    [[nodiscard]] bool open(const QString &url, const QString &apiKey) {
        QString ws = url;
        ws.replace("http://", "ws://");
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QObject::connect(&socket, &QWebSocket::textMessageReceived, this,
                         [this](const QString &text) { received << QJsonDocument::fromJson(text.toUtf8()).object(); });
        socket.open(QUrl(ws + "/realtime/v1/websocket?apikey=" + apiKey + "&vsn=1.0.0"));
        return connected.wait(kEsperaLarga);
    }
    QString send(const QString &topic, const QString &event, const QJsonObject &payload) {
        const QString ref = QString::number(nextRef++);
        socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}, {"join_ref", ref}})
                .toJson(QJsonDocument::Compact)));
        return ref;
    }
    // Waits for a message matching `pred`; it is taken out of the list. The default wait is long: a sanitizer build
    // on two busy cores can take seconds to deliver, and a wait that succeeds ends as soon as the message is there.
    // Checks that nothing arrives pass their own short window.
    [[nodiscard]] std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject &)> &pred,
                                                     int ms = kEsperaLarga) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            for (int i = 0; i < received.size(); ++i) {
                if (pred(received[i]))
                    return received.takeAt(i);
            }
            QTest::qWait(20);
        }
        return std::nullopt;
    }
    [[nodiscard]] std::optional<QJsonObject> reply(const QString &ref, int ms = kEsperaLarga) {
        return waitFor([&](const QJsonObject &m) { return m.value("event") == "phx_reply" && m.value("ref") == ref; },
                       ms);
    }
    QJsonObject join(const QString &topic, const QString &token, const QJsonArray &changes, QString *ref = nullptr) {
        const QString r = send(topic, "phx_join",
                               {{"config", QJsonObject{{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
                                                       {"presence", QJsonObject{{"key", ""}}},
                                                       {"postgres_changes", changes}}},
                                {"access_token", token}});
        if (ref)
            *ref = r;
        return reply(r).value_or(QJsonObject());
    }
    [[nodiscard]] std::optional<QJsonObject> change(const QString &topic, int ms = kEsperaLarga) {
        return waitFor(
            [&](const QJsonObject &m) { return m.value("event") == "postgres_changes" && m.value("topic") == topic; },
            ms);
    }
};
