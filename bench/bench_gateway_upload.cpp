// What an upload costs the local backend's gateway in processor time, at two sizes: its whole process and the thread
// that serves every client, per MiB, and how the cost per MiB of the larger compares with the smaller (a ratio near
// 1 is a cost that grows with the size, not faster). Objects go to storage as a client stores them, on a raw socket.
// Starts its own backend (scripts/local-backend) unless QUENZAR_BACKEND_ENV names a running one of this machine.
//   bench_gateway_upload [smaller MiB] [larger MiB] [rounds]
#include "local_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace {

// Stores `mib` MiB under `name` and waits for the answer; false when it was not stored.
bool upload(const QUrl &url, const QByteArray &key, const QString &name, qint64 mib) {
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!socket.waitForConnected(30000))
        return false;
    const qint64 bytes = mib << 20;
    socket.write("POST /storage/v1/object/empresas/" + name.toUtf8() + " HTTP/1.1\r\nHost: x\r\napikey: " + key +
                 "\r\nAuthorization: Bearer " + key + "\r\nx-upsert: true\r\nContent-Type: image/jpeg\r\n" +
                 "Content-Length: " + QByteArray::number(bytes) + "\r\n\r\n");
    const QByteArray piece(256 * 1024, 'q');
    for (qint64 sent = 0; sent < bytes; sent += piece.size()) {
        socket.write(piece.left(int(std::min<qint64>(piece.size(), bytes - sent))));
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(30000))
                return false;
        }
    }
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(60000))
        answer += socket.readAll();
    return answer.startsWith("HTTP/1.1 200");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const qint64 smaller = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const qint64 larger = argc > 2 ? std::max(1, atoi(argv[2])) : 40;
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 3;

    QTemporaryDir dir;
    LocalBackend backend;
    if (!backend.start(qEnvironmentVariable("QUENZAR_BACKEND_ENV"), dir.filePath("backend"))) {
        std::fprintf(stderr, "bench_gateway_upload: the local backend did not start\n");
        return 1;
    }
    const QString pid = backend.gatewayPid();
    const QString process = "/proc/" + pid + "/stat";
    const QString serving = "/proc/" + pid + "/task/" + pid + "/stat";
    if (pid.isEmpty() || processorSeconds(process) < 0) {
        std::fprintf(stderr, "bench_gateway_upload: the gateway's process is not visible from here\n");
        return 1;
    }
    const QUrl url(backend.url());
    const QByteArray key = backend.serviceKey().toUtf8();
    const QString name = QStringLiteral("bench/subida_%1.jpg").arg(QCoreApplication::applicationPid());
    if (!upload(url, key, name, 1)) { // what every upload needs once is in no measure
        std::fprintf(stderr, "bench_gateway_upload: the object was not stored\n");
        return 1;
    }

    struct Cost {
        double process = 0;
        double serving = 0;
    };
    // Taken in turns, so that the machine's load weighs on both sizes alike.
    Cost small, large;
    for (int round = 0; round < rounds; ++round) {
        for (const auto &[mib, cost] : {std::pair{smaller, &small}, std::pair{larger, &large}}) {
            const double processBefore = processorSeconds(process);
            const double servingBefore = processorSeconds(serving);
            if (!upload(url, key, name, mib)) {
                std::fprintf(stderr, "bench_gateway_upload: an upload of %lld MiB was not stored\n",
                             static_cast<long long>(mib));
                return 1;
            }
            cost->process += (processorSeconds(process) - processBefore) / double(mib * rounds);
            cost->serving += (processorSeconds(serving) - servingBefore) / double(mib * rounds);
        }
    }
    std::printf("processor time per MiB uploaded (%d rounds):\n", rounds);
    std::printf("  %4lld MiB: gateway %.1f ms, serving thread %.1f ms\n", static_cast<long long>(smaller),
                small.process * 1000, small.serving * 1000);
    std::printf("  %4lld MiB: gateway %.1f ms, serving thread %.1f ms\n", static_cast<long long>(larger),
                large.process * 1000, large.serving * 1000);
    std::printf("ratio per MiB, %lld MiB / %lld MiB: gateway %.2f, serving thread %.2f\n",
                static_cast<long long>(larger), static_cast<long long>(smaller),
                large.process / std::max(1e-9, small.process), large.serving / std::max(1e-9, small.serving));
    return 0;
}
