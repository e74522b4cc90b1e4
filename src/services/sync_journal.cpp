#include "services/sync_journal.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>

SyncJournal::SyncJournal(QString path)
    : m_path(std::move(path))
    , m_file(m_path) {}

bool SyncJournal::recordApplied(const QString &id) {
    return append("ok " + QUrl::toPercentEncoding(id) + " .\n");
}

bool SyncJournal::recordRetries(const QString &id, int retries) {
    return append("retries " + QUrl::toPercentEncoding(id) + ' ' + QByteArray::number(retries) + " .\n");
}

bool SyncJournal::recordDropped(const QString &id) {
    return append("drop " + QUrl::toPercentEncoding(id) + " .\n");
}

bool SyncJournal::append(const QByteArray &line) {
    if (!m_file.isOpen()) {
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append))
            return false;
        // A line torn by a kill stays unreadable, but must not swallow the lines written after it.
        if (m_file.size() > 0 && m_file.seek(m_file.size() - 1) && m_file.peek(1) != "\n")
            m_file.write("\n");
    }
    // flush() hands the line to the kernel, which keeps it when the process is killed.
    return m_file.write(line) == line.size() && m_file.flush();
}

bool SyncJournal::foldInto(QList<QJsonObject> &queue) const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QHash<QString, int> retries;
    QHash<QString, bool> gone;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The last element is what follows the final newline: empty, or a line the process did not finish.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> parts = lines[i].split(' ');
        // A line counts only with its end mark: one cut short by a kill (then continued by the next process
        // after a newline) must not pass for another id.
        if (parts.size() < 3 || parts.last() != ".")
            continue;
        const QString id = QUrl::fromPercentEncoding(parts[1]);
        if ((parts[0] == "ok" || parts[0] == "drop") && parts.size() == 3) {
            gone.insert(id, true);
        } else if (parts[0] == "retries" && parts.size() == 4) {
            bool ok = false;
            const int n = parts[2].toInt(&ok);
            if (ok)
                retries.insert(id, std::max(n, retries.value(id)));
        }
    }
    bool changed = false;
    for (qsizetype i = queue.size() - 1; i >= 0; --i) {
        const QString id = queue[i].value(QStringLiteral("id")).toString();
        if (gone.contains(id)) {
            queue.removeAt(i);
            changed = true;
        } else if (retries.contains(id) && retries.value(id) > queue[i].value(QStringLiteral("retries")).toInt()) {
            queue[i].insert(QStringLiteral("retries"), retries.value(id));
            changed = true;
        }
    }
    return changed;
}

bool SyncJournal::isEmpty() const {
    return !QFile::exists(m_path) || QFileInfo(m_path).size() == 0;
}

bool SyncJournal::clear() {
    m_file.close();
    return !QFile::exists(m_path) || QFile::remove(m_path);
}
