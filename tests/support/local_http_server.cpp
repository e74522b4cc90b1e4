/*
 * Answers test downloads over loopback with prepared responses. Each accepted socket feeds
 * serve(), which gathers bytes until the blank line ending the request head, logs the request in
 * requests and received, then picks a response and writes it at once or from a timer. Progress is
 * kept as properties on the socket itself, so connections do not mix. All of it hangs on Qt
 * signals, so the test must keep an event loop running.
 */
#include "support/local_http_server.h"

#include <QTcpSocket>
#include <QTimer>

LocalHttpServer::LocalHttpServer(QObject *parent)
    : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            m_open.append(socket);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

LocalHttpServer::~LocalHttpServer() {
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_open))
        if (socket)
            socket->abort();
}

bool LocalHttpServer::listen() {
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl LocalHttpServer::url(const QString &path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void LocalHttpServer::setResponse(const QString &path, const Response &response) {
    m_responses.insert(path, response);
}

void LocalHttpServer::serve(QTcpSocket *socket) {
    if (socket->property("served").toBool())
        return;
    // A head may arrive in several pieces: the part read so far waits on the socket and is joined
    // with the next one.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    if (!head.contains("\r\n\r\n")) {
        socket->setProperty("head", head);
        return;
    }
    socket->setProperty("served", true);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    requests.append(path);
    Request request;
    request.target = path;
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    received.append(request);

    Response response;
    if (m_responses.contains(path))
        response = m_responses.value(path);
    else if (m_handler)
        response = m_handler(request);
    else
        response = Response{404, QByteArrayLiteral("not found")};
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nConnection: close\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    out += response.extraHeaders;
    if (response.declaredLength != -2) {
        // The length ignores sendBytes: a 10-byte body with sendBytes 4 still declares 10, which
        // the client sees as a cut download.
        const qint64 length = response.declaredLength == -1 ? response.body.size() : response.declaredLength;
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    out += "\r\n";
    out += response.sendBytes < 0 ? response.body : response.body.left(response.sendBytes);
    const QPointer<QTcpSocket> guard(socket);
    // The socket may be gone when a delayed answer fires, hence the guard.
    const auto answer = [guard, out, response] {
        if (!guard)
            return;
        guard->write(out);
        if (!response.stall)
            guard->disconnectFromHost();
    };
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, answer);
    else
        answer();
}
