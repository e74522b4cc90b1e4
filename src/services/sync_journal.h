#pragma once

#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QString>

// The outcomes of one replay of the offline queue, appended line by line to a small file as each operation ends.
// Storing the whole queue after every operation would rewrite the preference file each time; the journal costs
// one short append instead, and a process killed mid-replay loses at most the outcome of the operation that was
// running (which is then replayed once more). Every full store of the queue already holds what the journal says,
// so the journal is emptied after it; at start the journal is folded into the stored queue.
//
// Lines: "ok <id> ." (applied), "retries <id> <n> ." (failed, n failures so far), "drop <id> ." (dropped). Ids
// are percent-encoded; the final "." marks a whole line, so a line torn by a kill is ignored. Folding is
// idempotent.
class SyncJournal {
public:
    explicit SyncJournal(QString path);

    // Each answers false when the line could not be written.
    bool recordApplied(const QString &id);
    bool recordRetries(const QString &id, int retries);
    bool recordDropped(const QString &id);

    // Applies the recorded outcomes to `queue` (applied and dropped leave it, retries never go down). Answers
    // whether anything changed.
    bool foldInto(QList<QJsonObject> &queue) const;

    bool isEmpty() const;
    // Removes the file; false when it stays behind.
    bool clear();

    const QString &path() const { return m_path; }

private:
    bool append(const QByteArray &line);

    QString m_path;
    QFile m_file;
};
