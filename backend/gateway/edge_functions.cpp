/*
 * Runs a Deno child process that hosts the edge functions and passes HTTP requests on to it over
 * the loopback interface. start() collects the function names from the folder, launches the
 * runtime and blocks until it prints its port; that port and the names then decide what serves()
 * accepts. A request's path goes through functionName() and the result through serves() before
 * forward() may be used, since forward() relies on the process and network manager that start()
 * creates. forward() checks the token first, then sends a rebuilt request and hands the reply to a
 * callback.
 */
#include "edge_functions.h"

#include "jwt.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

// The closing slash is part of the prefix: "/functions/v1" alone does not match, and forward() has
// to put a slash back after cutting the prefix off.
const QString kPrefix = QStringLiteral("/functions/v1/");

HttpReply failure(int status, const char *code, const QString &message) {
    return HttpReply::json(status, QJsonDocument(QJsonObject{{"code", code}, {"message", message}}));
}

} // namespace

EdgeFunctions::EdgeFunctions(const GatewayConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config) {}

// Blocks for up to about four seconds: three for the runtime to end on its own after terminate(),
// then one more for the kill to take effect.
EdgeFunctions::~EdgeFunctions() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        m_process->waitForFinished(1000);
    }
}

// With all three variables unset this returns true without creating a process, so a gateway
// without functions still starts. If just some are set, the check below fails. `error` is written
// without a null check, so callers must pass a string.
bool EdgeFunctions::start(QString *error) {
    const QString deno = qEnvironmentVariable("QUENZAR_GATEWAY_DENO");
    const QString host = qEnvironmentVariable("QUENZAR_GATEWAY_FUNCTIONS_HOST");
    const QString dir = qEnvironmentVariable("QUENZAR_GATEWAY_FUNCTIONS_DIR");
    if (deno.isEmpty() && host.isEmpty() && dir.isEmpty())
        return true;
    if (!QFileInfo(deno).isExecutable() || !QFileInfo::exists(host) || !QFileInfo(dir).isDir()) {
        *error = QStringLiteral("the function runtime is not complete (deno %1, host %2, functions %3); run "
                                "scripts/install-deps")
                     .arg(deno, host, dir);
        return false;
    }
    // The same resolved path is scanned for names, granted to Deno for reading and handed to the
    // host, so the three cannot differ through a symbolic link.
    const QString folder = QFileInfo(dir).canonicalFilePath();
    // A folder counts as a function if it holds index.ts and does not start with an underscore;
    // "_shared" would be skipped. The scan runs once per start(), so a folder added later is not
    // picked up.
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!entry.fileName().startsWith(QLatin1Char('_')) && QFileInfo::exists(entry.filePath() + "/index.ts"))
            m_names << entry.fileName();
    }

    // Only what the hosted runtime gives a function; the gateway's database and signing secret stay here.
    QProcessEnvironment env;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    // Copied only where present, so a variable the gateway lacks stays unset for the functions
    // instead of becoming empty.
    for (const char *keep : {"PATH", "HOME", "DENO_DIR", "TMPDIR", "LANG"}) {
        if (system.contains(keep))
            env.insert(keep, system.value(keep));
    }
    env.insert("SUPABASE_URL", m_config.publicUrl);
    env.insert("SUPABASE_ANON_KEY", QString::fromUtf8(m_config.anonKey));
    env.insert("SUPABASE_SERVICE_ROLE_KEY", QString::fromUtf8(m_config.serviceKey));
    // The notice functions' services, as a deployment's settings name them: here the gateway's stand-ins.
    env.insert("QUENZAR_MAIL_API_URL", m_config.publicUrl + QStringLiteral("/outside/mail"));
    env.insert("QUENZAR_MAIL_API_KEY", QString::fromUtf8(m_config.outsideKey));
    env.insert("QUENZAR_MAIL_FROM", QStringLiteral("Quenzar Pro <avisos@quenzar.local>"));
    env.insert("QUENZAR_WHATSAPP_API_URL", m_config.publicUrl + QStringLiteral("/outside/whatsapp"));
    env.insert("QUENZAR_WHATSAPP_TOKEN", QString::fromUtf8(m_config.outsideKey));
    env.insert("QUENZAR_WHATSAPP_PHONE_NUMBER_ID", QStringLiteral("local"));
    env.insert("DENO_NO_UPDATE_CHECK", "1");
    env.insert("NO_COLOR", "1");

    m_process = new QProcess(this);
    m_process->setProcessEnvironment(env);
    // The loop below looks for the port on standard output, while standard error stays apart for
    // the message of a failed start.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
#if defined(Q_OS_LINUX)
    // The runtime must not outlive a gateway that was killed.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // No module is ever fetched: the functions import only each other.
    m_process->start(deno, {"run", "--no-config", "--no-remote", "--no-npm", "--no-prompt", "--allow-net=127.0.0.1",
                            "--allow-env", "--allow-read=" + folder, host, folder});
    static const QRegularExpression listening(QStringLiteral("^functions host listening on 127\\.0\\.0\\.1:(\\d+)"));
    // A bound only for a runtime that neither listens nor ends; the local backend sets it on its own scale (a busy
    // machine took longer than the default to start one).
    bool given = false;
    const qint64 boundMs = qEnvironmentVariableIntValue("QUENZAR_GATEWAY_FUNCTIONS_START_MS", &given);
    // An unset, unreadable, zero or negative setting gives 60000 ms.
    const qint64 bound = given && boundMs > 0 ? boundMs : 60000;
    QElapsedTimer clock;
    clock.start();
    while (m_port == 0 && clock.elapsed() < bound) {
        // Waits in steps of at most 500 ms, so a runtime that has ended is noticed long before the
        // bound. Half a line leaves canReadLine() false, and the loop waits for the rest.
        if (!m_process->canReadLine() && !m_process->waitForReadyRead(500)) {
            if (m_process->state() == QProcess::NotRunning)
                break;
            continue;
        }
        while (m_process->canReadLine()) {
            const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
            std::fprintf(stderr, "%s\n", qPrintable(line));
            const QRegularExpressionMatch m = listening.match(line);
            if (m.hasMatch())
                m_port = static_cast<quint16>(m.captured(1).toUInt());
        }
    }
    if (m_port == 0) {
        *error = QStringLiteral("the function runtime did not start within %1 ms: ").arg(bound) +
                 QString::fromUtf8(m_process->readAllStandardError()).trimmed();
        return false;
    }
    // What the functions log goes to the gateway's log.
    const auto relay = [this](QProcess::ProcessChannel channel) {
        // readAll() reads just the current channel, so it must be chosen on each call.
        m_process->setReadChannel(channel);
        const QByteArray text = m_process->readAll();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        std::fflush(stderr);
    };
    connect(m_process, &QProcess::readyReadStandardOutput, this, [relay] { relay(QProcess::StandardOutput); });
    connect(m_process, &QProcess::readyReadStandardError, this, [relay] { relay(QProcess::StandardError); });
    // Output that arrived before the connections were made may raise no further signal, so what is
    // already buffered is written now.
    relay(QProcess::StandardOutput);
    relay(QProcess::StandardError);
    m_network = new QNetworkAccessManager(this);
    return true;
}

// Returns the first segment after the prefix, or an empty string if the path is refused. Segments
// are checked decoded: "notify/a%2Fb" is refused because its second segment decodes to "a/b".
QString EdgeFunctions::functionName(const QString &path) {
    if (!path.startsWith(kPrefix))
        return {};
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    const QStringList segments = path.mid(kPrefix.size()).split(QLatin1Char('/'));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString decoded = QUrl::fromPercentEncoding(segments[i].toUtf8());
        // One trailing slash is allowed, as in "notify/", but the bare prefix also splits into a
        // single empty segment, and i > 0 keeps that refused.
        const bool lastAndEmpty = i == segments.size() - 1 && i > 0 && decoded.isEmpty();
        if (lastAndEmpty)
            continue;
        if (decoded.isEmpty() || decoded == QLatin1String(".") || decoded == QLatin1String("..") ||
            decoded.contains(QLatin1Char('/')) || decoded.contains(QLatin1Char('\\')))
            return {};
        if (i == 0 && !plain.match(decoded).hasMatch())
            return {};
    }
    return segments.first();
}

bool EdgeFunctions::serves(const QString &name) const {
    return m_port != 0 && !name.isEmpty() && m_names.contains(name);
}

// No value means the token was accepted. A header without the Bearer scheme is verified whole, and
// one with nothing after the scheme counts as missing.
std::optional<HttpReply> EdgeFunctions::refuseToken(const HttpRequest &request) const {
    QByteArray token = request.header("authorization");
    if (token.startsWith("Bearer ") || token.startsWith("bearer "))
        token = token.mid(7).trimmed();
    if (token.isEmpty())
        return HttpReply::json(401, QByteArray(R"({"code":401,"message":"Missing authorization header"})"));
    QJsonObject claims;
    if (Jwt::verify(token, m_config.jwtSecret, QDateTime::currentSecsSinceEpoch(), &claims) != Jwt::Verdict::Valid)
        return HttpReply::json(401, QByteArray(R"({"code":401,"message":"Invalid JWT"})"));
    return std::nullopt;
}

// `answer` may run before this returns, for a refused token or an ended runtime, or later from the
// event loop.
void EdgeFunctions::forward(const HttpRequest &request, std::function<void(HttpReply)> answer) {
    if (const std::optional<HttpReply> refused = refuseToken(request)) {
        answer(*refused);
        return;
    }
    // m_port keeps its value when the runtime ends, so serves() can still be true here.
    if (m_process->state() != QProcess::Running) {
        answer(failure(503, "BOOT_ERROR", QStringLiteral("Function failed to start (please check logs)")));
        return;
    }
    QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
    // "/functions/v1/notify/send" becomes "/notify/send".
    url.setPath(QLatin1Char('/') + request.path.mid(kPrefix.size()), QUrl::TolerantMode);
    QByteArray rawQuery;
    for (const auto &[key, value] : request.query)
        rawQuery +=
            (rawQuery.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    // The pairs are already encoded, so a value "c&d" travels as "c%26d" and is not split into two
    // parameters.
    url.setQuery(QString::fromLatin1(rawQuery), QUrl::StrictMode);
    QNetworkRequest out(url);
    for (const char *name : {"authorization", "apikey", "content-type", "x-client-info", "accept", "x-forwarded-for",
                             "x-supabase-api-version"}) {
        const QByteArray value = request.header(name);
        if (!value.isEmpty())
            out.setRawHeader(name, value);
    }
    // The hosted runtime ends a request after its wall-clock limit.
    out.setTransferTimeout(150000);
    QNetworkReply *reply = m_network->sendCustomRequest(out, request.method, request.body);
    connect(reply, &QNetworkReply::finished, this, [reply, answer] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Decided by the HTTP status and not by the reply's error, which Qt also sets for answers
        // such as 404. Those pass through unchanged; a refused connection has no status and
        // becomes 503.
        if (!status.isValid()) {
            answer(failure(503, "BOOT_ERROR", QStringLiteral("Function failed to respond: ") + reply->errorString()));
            return;
        }
        HttpReply result;
        result.status = status.toInt();
        result.body = reply->readAll();
        const QByteArray type = reply->rawHeader("content-type");
        result.header("Content-Type", type.isEmpty() ? QByteArray("text/plain") : type);
        // The function's own headers (Retry-After, …); the framing ones are the gateway's.
        for (const auto &[name, value] : reply->rawHeaderPairs()) {
            // Qt has already unpacked a compressed body, as no Accept-Encoding is set on the
            // request, so the old encoding and length would no longer fit it. Content-Type was set
            // above and would otherwise be handled twice.
            const QByteArray lower = name.toLower();
            if (lower != "content-type" && lower != "content-length" && lower != "transfer-encoding" &&
                lower != "connection" && lower != "date" && lower != "keep-alive" && lower != "content-encoding")
                result.header(name, value);
        }
        answer(result);
    });
}
