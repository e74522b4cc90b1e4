/*
 * Checks a file's signature by running an external command-line tool and reading its text report.
 * `verify` refuses early when no publisher is configured, the file is missing or the tool is not
 * found. Otherwise it awaits `runTool`, has `signerCommonNames` pull the signer's names out of the
 * output, and accepts when the run succeeded, the report says so and exactly one name matches.
 * Each refusal leaves its reason in `detail`.
 */
#include "platform/osslsigncode_verifier.h"

#include "platform/clock.h"
#include "platform/completion.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A verification that hangs is refused rather than waited on for ever.
constexpr auto kVerifyTimeLimit = 60s;

// Escapes are gathered as raw bytes and decoded as UTF-8 only at the end, because one character
// may span several: `\xC3\xB1` is the two bytes of "ñ". An escape whose digits do not parse is
// copied unchanged.
QString decodeEscapes(const QString &text) {
    QByteArray bytes;
    const QByteArray raw = text.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(char(value));
                i += 3;
                continue;
            }
        }
        bytes.append(raw[i]);
    }
    return QString::fromUtf8(bytes);
}

struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

QCoro::Task<ToolRun> runTool(QString program, QStringList arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    // The null device gives the tool an immediate end of input, so it cannot sit waiting for an
    // answer.
    process->setStandardInputFile(QProcess::nullDevice());
    Completion<bool> done;
    QObject::connect(process.get(), &QProcess::finished, process.get(), [done] { done.complete(true); });
    QObject::connect(process.get(), &QProcess::errorOccurred, process.get(), [done](QProcess::ProcessError error) {
        // A crash also emits `finished`; a failed start does not, so it has to end the wait here.
        if (error == QProcess::FailedToStart)
            done.complete(false);
    });
    ClockTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &ClockTimer::timeout, process.get(), [done] { done.complete(false); });
    limit.start(kVerifyTimeLimit);
    process->start(program, arguments);
    const bool finished = co_await done;
    ToolRun run;
    // `finished` is emitted after a crash too, hence the second test on the exit status.
    run.finished = finished && process->exitStatus() == QProcess::NormalExit;
    run.exitCode = process->exitCode();
    run.output = QString::fromUtf8(process->readAll());
    // Still running here means the time limit ran out: the tool is killed and given up to 5 s to
    // go before `process` is destroyed.
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
    }
    co_return run;
}

} // namespace

OsslsigncodeVerifier::OsslsigncodeVerifier(QString caFile, QString program)
    : m_caFile(std::move(caFile))
    , m_program(std::move(program)) {}

// The heading must be a whole line of the report, and the first subject after it is the one read.
QStringList OsslsigncodeVerifier::signerCommonNames(const QString &report) {
    const QStringList lines = report.split(QLatin1Char('\n'));
    const qsizetype section = lines.indexOf(QStringLiteral("Signer's certificate:"));
    if (section < 0)
        return {};
    QString subject;
    for (qsizetype i = section + 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QStringLiteral("Subject:"))) {
            subject = line.mid(8).trimmed();
            break;
        }
    }
    // Attribute boundaries are "/KEY="; a value that itself contains "/CN=" shows up as a second common name,
    // which the caller refuses.
    static const QRegularExpression attribute(QStringLiteral("/([A-Za-z][A-Za-z0-9.]*)="));
    QStringList names;
    auto it = attribute.globalMatch(subject);
    QList<QRegularExpressionMatch> matches;
    while (it.hasNext())
        matches.append(it.next());
    for (qsizetype i = 0; i < matches.size(); ++i) {
        if (matches[i].captured(1) != QStringLiteral("CN"))
            continue;
        // A value runs to the start of the next attribute: in "/CN=Demo/O=Lab" the CN match ends
        // at 4 and the O match starts at 8, which gives "Demo".
        const qsizetype start = matches[i].capturedEnd();
        const qsizetype end = i + 1 < matches.size() ? matches[i + 1].capturedStart() : subject.size();
        names.append(decodeEscapes(subject.mid(start, end - start)));
    }
    return names;
}

QCoro::Task<SignatureVerdict> OsslsigncodeVerifier::verify(QString filePath, QString expectedPublisher) {
    SignatureVerdict verdict;
    if (expectedPublisher.trimmed().isEmpty()) {
        verdict.detail = QStringLiteral("no hay editor esperado configurado");
        co_return verdict;
    }
    if (!QFileInfo(filePath).isFile()) {
        verdict.detail = QStringLiteral("el archivo no existe");
        co_return verdict;
    }
    // A copy shipped beside the program first (where the system has none), then the search path.
    QString tool = QStandardPaths::findExecutable(m_program, {QCoreApplication::applicationDirPath()});
    if (tool.isEmpty())
        tool = QStandardPaths::findExecutable(m_program);
    if (tool.isEmpty()) {
        verdict.detail = QStringLiteral("no se encontró %1 para verificar la firma").arg(m_program);
        co_return verdict;
    }
    QStringList arguments{QStringLiteral("verify"), QStringLiteral("-in"), filePath};
    if (!m_caFile.isEmpty())
        arguments << QStringLiteral("-CAfile") << m_caFile;

    const ToolRun run = co_await runTool(tool, arguments);
    const QStringList names = signerCommonNames(run.output);
    // Set before the verdict is known, so a refused file can still show who signed it.
    if (names.size() == 1)
        verdict.signer = names.first();
    // The exit code and the report must agree, and the text has to be a line of its own.
    const bool signatureOk = run.finished && run.exitCode == 0 &&
                             run.output.split(QLatin1Char('\n')).contains(QStringLiteral("Signature verification: ok"));
    if (!signatureOk) {
        verdict.detail =
            run.finished ? QStringLiteral("la firma no es válida") : QStringLiteral("la verificación no terminó");
        co_return verdict;
    }
    // The comparison is exact: case and surrounding spaces count.
    if (names.size() != 1 || names.first() != expectedPublisher) {
        verdict.detail = QStringLiteral("firmado por \"%1\", se esperaba \"%2\"")
                             .arg(names.join(QStringLiteral(", ")), expectedPublisher);
        co_return verdict;
    }
    verdict.verified = true;
    co_return verdict;
}
