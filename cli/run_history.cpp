/*
 * Appends one history line per transfer while enabled, and keeps the first reason an append failed
 * so the run can tell it once. Since record can run on several port threads, m_problem is read and
 * set only under the mutex.
 */
#include "run_history.h"

#include <QDateTime>
#include <QFileInfo>

#include "ports/port_device.h"
#include "storage/history.h"
#include "storage/utf8.h"

namespace keyloom::cli {

void RunHistory::record(const QString& operation, const PortChoice& port, const QString& file,
                        const QString& fingerprint, const QString& result, double seconds) {
    if (!m_enabled)
        return;
    HistoryEntry entry;
    // When the transfer began: a line tells what happened at that time.
    entry.time = QDateTime::currentDateTimeUtc().addMSecs(-qint64(seconds * 1000));
    entry.program = QStringLiteral("keyloom-cli");
    entry.operation = operation;
    entry.port = port.name;
    entry.device = port.device;
    entry.adapter = DescribeAdapter(port.device);
    // An empty name stays empty; otherwise it is made absolute against the current directory, so
    // the line names the file wherever it is read.
    entry.file = file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
    entry.fingerprint = fingerprint;
    entry.result = result;
    entry.seconds = seconds;
    if (const Status appended = History::append(entry); !appended) {
        std::lock_guard lock(m_mutex);
        // Later failures are dropped, and only the first reason is kept.
        if (m_problem.isEmpty())
            m_problem = FromUtf8(appended.error().message);
    }
}

QString RunHistory::problem() const {
    std::lock_guard lock(m_mutex);
    return m_problem;
}

} // namespace keyloom::cli
