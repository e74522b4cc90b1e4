#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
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
        for (qsizetype seen = 0;;) {
            for (; seen < received.size(); ++seen) {
                if (pred(received[seen]))
                    return received.takeAt(seen);
            }
            const qint64 left = ms - t.elapsed();
            if (left <= 0 || socket.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            // Until the next message (the list takes it first: its slot was connected before) or the deadline.
            QEventLoop next;
            QObject::connect(&socket, &QWebSocket::textMessageReceived, &next, &QEventLoop::quit);
            QObject::connect(&socket, &QWebSocket::disconnected, &next, &QEventLoop::quit);
            QTimer::singleShot(int(left), &next, &QEventLoop::quit);
            next.exec();
        }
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

// A WebSocket client that reads only when told, over a plain TCP socket: the gateway sees a peer that stops
// reading.
class LazySocket {
public:
    QTcpSocket tcp;
    QByteArray buffer;

    bool open(const QString &url, const QString &apiKey) {
        const QUrl u(url);
        tcp.connectToHost(u.host(), quint16(u.port()));
        if (!tcp.waitForConnected(kEsperaLarga))
            return false;
        tcp.write("GET /realtime/v1/websocket?apikey=" + apiKey.toUtf8() +
                  "&vsn=1.0.0 HTTP/1.1\r\nHost: " + u.host().toUtf8() +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                  "Sec-WebSocket-Version: 13\r\n\r\n");
        QElapsedTimer t;
        t.start();
        while (!buffer.contains("\r\n\r\n") && t.elapsed() < kEsperaLarga) {
            tcp.waitForReadyRead(100);
            buffer += tcp.readAll();
        }
        if (!buffer.startsWith("HTTP/1.1 101"))
            return false;
        buffer.remove(0, buffer.indexOf("\r\n\r\n") + 4);
        // From here on the socket takes in only a little before it stops reading. The kernel's buffer keeps its
        // size: shrunk, it would hand over what was queued a few KB per window probe when the test reads it.
        tcp.setReadBufferSize(4096);
        return true;
    }
    // One masked text frame of `frame`, as a client sends it.
    static QByteArray frameOf(const QJsonObject &frame) {
        return frameOf(0x1, true, QJsonDocument(frame).toJson(QJsonDocument::Compact));
    }
    // The header of a masked frame of `opcode` (0x0 continuation, 0x1 text, 0x9 ping …) whose payload holds `bytes`,
    // with a mask of zeros: the payload follows as it is.
    static QByteArray frameHeader(int opcode, bool final, qint64 bytes) {
        QByteArray out;
        out.append(char((final ? 0x80 : 0) | opcode));
        if (bytes < 126) {
            out.append(char(0x80 | bytes));
        } else if (bytes <= 0xffff) {
            out.append(char(0x80 | 126));
            out.append(char((bytes >> 8) & 0xff));
            out.append(char(bytes & 0xff));
        } else {
            out.append(char(0x80 | 127));
            for (int shift = 56; shift >= 0; shift -= 8)
                out.append(char((bytes >> shift) & 0xff));
        }
        return out + QByteArray(4, '\0');
    }
    // A whole masked frame of `payload`.
    static QByteArray frameOf(int opcode, bool final, const QByteArray &payload) {
        QByteArray out = frameHeader(opcode, final, payload.size()).chopped(4);
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        out.append(mask, 4);
        for (qsizetype i = 0; i < payload.size(); ++i)
            out.append(char(payload[i] ^ mask[i % 4]));
        return out;
    }
    void send(const QJsonObject &frame) {
        tcp.write(frameOf(frame));
        tcp.flush();
    }
    // Joins `topic` with `changes` (none: a broadcast channel) and answers the join's status, reading as needed.
    QString join(const QString &topic, const QString &token, const QJsonArray &changes = {}) {
        send({{"topic", topic},
              {"event", "phx_join"},
              {"ref", "1"},
              {"join_ref", "1"},
              {"payload",
               QJsonObject{{"config", QJsonObject{{"postgres_changes", changes}}}, {"access_token", token}}}});
        std::optional<QJsonObject> m;
        do {
            m = next(kEsperaLarga);
        } while (m && m->value("event") != "phx_reply");
        return m ? m->value("payload").toObject().value("status").toString() : QString();
    }
    // The next whole text message, reading as needed.
    std::optional<QJsonObject> next(int ms) {
        QElapsedTimer t;
        t.start();
        QByteArray message;
        for (;;) {
            if (buffer.size() >= 2) {
                const quint8 b0 = quint8(buffer[0]);
                qint64 length = quint8(buffer[1]) & 0x7f;
                qsizetype header = 2;
                if (length == 126 && buffer.size() >= 4) {
                    length = (quint8(buffer[2]) << 8) | quint8(buffer[3]);
                    header = 4;
                } else if (length == 127 && buffer.size() >= 10) {
                    length = 0;
                    for (int i = 2; i < 10; ++i)
                        length = (length << 8) | quint8(buffer[i]);
                    header = 10;
                }
                if ((length < 126 || header > 2) && buffer.size() >= header + length) {
                    message += buffer.mid(header, length);
                    buffer.remove(0, header + length);
                    if (b0 & 0x80)
                        return QJsonDocument::fromJson(message).object();
                    continue;
                }
            }
            if (t.elapsed() > ms)
                return std::nullopt;
            tcp.waitForReadyRead(50);
            buffer += tcp.readAll();
        }
    }
};
