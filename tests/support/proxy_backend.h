#pragma once

// A loopback HTTP proxy in front of the test backend that can answer chosen requests itself: a backend that
// behaves differently for one call (a column it lacks, a refusal) without touching the shared database.
// Header-only and without Q_OBJECT so each test binary can include it. Realtime sockets are not passed on unless
// asked (`pasarTiempoReal`).

#include "platform/supabase/fake_http_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <optional>
#include <utility>

class ProxyBackend final : public LoopbackHttpListener {
public:
    explicit ProxyBackend(QString destino)
        : m_destino(std::move(destino)) {}

    // Answers a request instead of the backend when it returns a response.
    std::function<std::optional<CannedResponse>(const RecordedRequest &)> interceptar = [](const RecordedRequest &) {
        return std::optional<CannedResponse>();
    };

    // Changes a request on its way to the backend (a body grown past a limit), so the backend itself answers it.
    std::function<void(RecordedRequest &)> cambiar = [](RecordedRequest &) {};

    // Holds back the requests it picks until soltar(): a backend slow for those calls alone, without locking
    // anything other tests share.
    std::function<bool(const RecordedRequest &)> retener = [](const RecordedRequest &) { return false; };
    int retenidas() const { return int(m_retenidas.size()); }
    // Passes the held requests on, in the order they came.
    void soltar() { soltarPrimeras(int(m_retenidas.size())); }
    // Passes the held requests on and holds none from now on (a later one of the same kind would wait for good).
    void dejarPasar() {
        retener = [](const RecordedRequest &) { return false; };
        soltar();
    }
    // Passes the first `cuantas` held requests on, in the order they came; the rest stay held.
    void soltarPrimeras(int cuantas) {
        const auto retenidas = m_retenidas.mid(0, cuantas);
        m_retenidas.remove(0, std::min<qsizetype>(cuantas, m_retenidas.size()));
        for (const auto &[socket, request] : retenidas)
            if (socket)
                reenviar(socket, request);
    }

    // Passes the realtime socket on, its upgrade and then every byte each way: a page whose requests the test holds
    // stays live.
    bool pasarTiempoReal = false;

    QList<RecordedRequest> requestsTo(const QByteArray &method, const QByteArray &prefix) const {
        QList<RecordedRequest> list;
        for (const RecordedRequest &r : requests)
            if (r.method == method && r.path().startsWith(prefix))
                list << r;
        return list;
    }

private:
    static QByteArray respuesta(int status, const QList<std::pair<QByteArray, QByteArray>> &headers,
                                const QByteArray &body) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        for (const auto &[name, value] : headers) {
            const QByteArray lower = name.toLower();
            if (lower == "content-length" || lower == "transfer-encoding" || lower == "connection" ||
                lower == "content-encoding")
                continue;
            out += name + ": " + value + "\r\n";
        }
        return out + "\r\n" + body;
    }

    void answer(QTcpSocket *socket, const RecordedRequest &request) override {
        if (pasarTiempoReal && request.header("upgrade").toLower() == "websocket") {
            enlazar(socket, request);
            return;
        }
        if (const std::optional<CannedResponse> propia = interceptar(request)) {
            socket->write(respuesta(propia->status, propia->headers, propia->body));
            return;
        }
        if (retener(request)) {
            m_retenidas.append({QPointer<QTcpSocket>(socket), request});
            return;
        }
        reenviar(socket, request);
    }

    void reenviar(QTcpSocket *socket, RecordedRequest request) {
        cambiar(request);
        QNetworkRequest reenvio(QUrl(m_destino + QString::fromUtf8(request.target)));
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
            if (it.key() == "host" || it.key() == "content-length" || it.key() == "connection" ||
                it.key() == "accept-encoding")
                continue;
            reenvio.setRawHeader(it.key(), it.value());
        }
        QPointer<QTcpSocket> destino(socket);
        QNetworkReply *reply = m_red.sendCustomRequest(reenvio, request.method, request.body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, destino] {
            reply->deleteLater();
            if (!destino)
                return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            destino->write(respuesta(status ? status : 502, reply->rawHeaderPairs(), reply->readAll()));
        });
    }

    // The client's socket joined to one of the proxy's own to the backend, from the upgrade on: its requests are
    // read no more.
    void enlazar(QTcpSocket *cliente, const RecordedRequest &request) {
        QObject::disconnect(cliente, &QTcpSocket::readyRead, nullptr, nullptr);
        const QUrl destino(m_destino);
        QByteArray cabeza = request.method + ' ' + request.target + " HTTP/1.1\r\n";
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
            cabeza += it.key() + ": " + (it.key() == "host" ? destino.authority().toUtf8() : it.value()) + "\r\n";
        cabeza += "\r\n";
        auto *backend = new QTcpSocket(cliente);
        QObject::connect(backend, &QTcpSocket::connected, backend, [backend, cabeza] { backend->write(cabeza); });
        QObject::connect(backend, &QTcpSocket::readyRead, cliente,
                         [backend, cliente] { cliente->write(backend->readAll()); });
        QObject::connect(cliente, &QTcpSocket::readyRead, backend,
                         [backend, cliente] { backend->write(cliente->readAll()); });
        QObject::connect(backend, &QTcpSocket::disconnected, cliente, [cliente] { cliente->disconnectFromHost(); });
        QObject::connect(cliente, &QTcpSocket::disconnected, backend, [backend] { backend->disconnectFromHost(); });
        backend->connectToHost(destino.host(), quint16(destino.port()));
    }

    QString m_destino;
    QNetworkAccessManager m_red;
    QList<std::pair<QPointer<QTcpSocket>, RecordedRequest>> m_retenidas;
};
