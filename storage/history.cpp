/*
 * Keeps the history as a JSON Lines file: toJsonLine turns each entry into one compact JSON object
 * plus a newline, and fromJsonLine turns such a line back into an entry. Every append is queued to
 * a single background writer, started on first use, which runs one job at a time. append waits for
 * that job and appendLater does not. For each job the writer creates the folder and hands the line
 * to AppendLine. AppendLine refuses files that are not regular, adds a newline first when the
 * file's last byte is not one, and writes the line in one call. read opens the same file directly
 * and skips lines that do not parse.
 */
#include "history.h"

#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keyloom {

namespace {

// Empty text becomes JSON null, so an absent adapter, file or fingerprint shows as null rather
// than an empty string; fromJsonLine reads null back as an empty string.
QJsonValue OrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Why `path` cannot hold a history: it is there and no regular file (a FIFO,
// a device, a socket, a folder), which would block an append or swallow it.
std::optional<Error> NotAHistoryFile(const QString& path) {
#ifdef _WIN32
    // A missing path gives INVALID_FILE_ATTRIBUTES and is allowed, since the append creates it;
    // only a folder is refused here, and other kinds are caught after opening by GetFileType.
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.utf16()));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Error{EISDIR, QDir::toNativeSeparators(path).toStdString() + ": is a folder"};
    return std::nullopt;
#else
    struct stat info {};
    // A stat that fails, as for a file not yet there, lets the append go on and create it.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return std::nullopt;
    return Error{EINVAL, (path + QStringLiteral(": is no regular file (a FIFO, a device, a "
                                                "socket or a folder), so no history goes there"))
                             .toStdString()};
#endif
}

// One write call on a file opened for appending: the system puts the whole line
// at the end, whoever else appends at the same time. A line torn off at the end
// (a full disk, a file cut short) gets its newline first, so this one stands on
// a line of its own.
Status AppendLine(const QString& path, QByteArray line) {
    if (const std::optional<Error> refused = NotAHistoryFile(path))
        return *refused;
#ifdef _WIN32
    // With FILE_APPEND_DATA and no FILE_WRITE_DATA, every write on this handle lands at the end of
    // the file; FILE_READ_DATA is there to read the last byte, and OPEN_ALWAYS creates a missing
    // file.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
                                    FILE_APPEND_DATA | FILE_READ_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Error{EACCES, QStringLiteral("cannot open %1 (Windows error %2)")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(GetLastError())
                                 .toStdString()};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return Error{EINVAL, QDir::toNativeSeparators(path).toStdString() +
                                 ": is no regular file, so no history goes there"};
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        OVERLAPPED at{};
        // The read offset is the last byte, split into 32-bit halves: a 5-byte file gives Offset 4
        // and OffsetHigh 0.
        at.Offset = DWORD((size.QuadPart - 1) & 0xFFFFFFFF);
        at.OffsetHigh = DWORD((size.QuadPart - 1) >> 32);
        char last = '\n';
        DWORD got = 0;
        if (ReadFile(file, &last, 1, &got, &at) && got == 1 && last != '\n')
            line.prepend('\n');
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, line.constData(), DWORD(line.size()), &written, nullptr);
    // Taken before CloseHandle, which may overwrite the last error.
    const DWORD code = GetLastError();
    CloseHandle(file);
    // A short write counts as a failure, though part of the line may already be in the file.
    if (!ok || written != DWORD(line.size()))
        return Error{EIO, QStringLiteral("cannot write %1 (Windows error %2)")
                              .arg(QDir::toNativeSeparators(path))
                              .arg(code)
                              .toStdString()};
    return {};
#else
    const auto failed = [&](int err) {
        return Error{err, (path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)))
                              .toStdString()};
    };
    // Without waiting: a FIFO that nobody reads refuses at once (ENXIO)
    // instead of holding the program.
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    // Read-write first, so the last byte can be checked; when reading is not permitted, the
    // write-only retry still appends, only without the newline repair.
    int fd = ::open(name.constData(), O_RDWR | flags, 0644);
    // Taken before the retry, so a write-only descriptor is never used for pread.
    const bool readable = fd >= 0;
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_WRONLY | flags, 0644); // may not be read: no check
    if (fd < 0)
        return failed(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // The path is examined again for a message that names its kind; if that finds a regular
        // file or nothing at all, a plain EINVAL is reported.
        return NotAHistoryFile(path).value_or(failed(EINVAL));
    }
    char last = '\n';
    // pread leaves the append offset alone; a failed read keeps last at a newline, so no newline
    // is added.
    if (readable && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 &&
        last != '\n')
        line.prepend('\n');
    ssize_t n;
    do {
        n = ::write(fd, line.constData(), std::size_t(line.size()));
    } while (n < 0 && errno == EINTR);
    // A write that returns fewer bytes than asked sets no errno, so it is reported as ENOSPC.
    const int err = n < 0 ? errno : ENOSPC;
    ::close(fd);
    if (n != ssize_t(line.size()))
        return failed(err);
    return {};
#endif
}

// Every append of this program goes through one thread of its own, one at a
// time (not every system keeps concurrent appends whole: under Wine an
// append-only handle lost 2 lines in 800 from four threads). A history that
// blocks (a hung network folder) holds that thread, never a transfer, a port
// or the window. The thread is never joined: one stuck in the system must not
// hold the program's exit.
class HistoryWriter {
public:
    static HistoryWriter& instance() {
        // Allocated and never deleted: the detached thread keeps using this object, and a static
        // object destroyed at exit would vanish from under it.
        static HistoryWriter* writer = new HistoryWriter; // outlives every caller
        return *writer;
    }

    // The first post starts the thread; notify_all wakes both the worker and any waitIdle.
    void post(QString file, QByteArray line, std::function<void(Status)> done) {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back({std::move(file), std::move(line), std::move(done)});
        if (!m_started) {
            std::thread([this] { run(); }).detach();
            m_started = true;
        }
        m_changed.notify_all();
    }

    // True as soon as the queue is empty and no job is running, false when ms milliseconds pass
    // first; m_busy covers the job already taken off the queue.
    bool waitIdle(int ms) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                                  [this] { return m_jobs.empty() && !m_busy; });
    }

private:
    struct Job {
        QString file;
        QByteArray line;
        std::function<void(Status)> done;
    };

    // Takes jobs oldest first and runs each with the mutex released, so post and waitIdle are not
    // held up by a slow file.
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_jobs.empty(); });
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            lock.unlock();
            Status appended;
            const QString folder = QFileInfo(job.file).absolutePath();
            if (!QDir().mkpath(folder))
                appended = Error{EACCES, QStringLiteral("cannot create the folder %1")
                                             .arg(QDir::toNativeSeparators(folder))
                                             .toStdString()};
            else
                appended = AppendLine(job.file, std::move(job.line));
            // Called on this thread with no lock held, so a callback may post another line without
            // deadlock; an empty function is skipped.
            if (job.done)
                job.done(appended);
            lock.lock();
            m_busy = false;
            // Wakes waitIdle, which can now find the queue empty and the thread idle.
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_started = false;
    bool m_busy = false;
};

} // namespace

// A non-empty KEYLOOM_HISTORY wins; an empty value falls through to the default.
QString History::path() {
    const QString chosen = qEnvironmentVariable("KEYLOOM_HISTORY");
    if (!chosen.isEmpty())
        return chosen;
    // The generic folder, not the program's own: the window and keyloom-cli keep
    // one history. Linux: $XDG_DATA_HOME or ~/.local/share; Windows: %LOCALAPPDATA%.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("Tevrano/Keyloom/history.jsonl"));
}

QByteArray History::toJsonLine(const HistoryEntry& entry) {
    QJsonObject object;
    // Converted to UTC and written as ISO 8601 with milliseconds, the form fromJsonLine parses
    // back.
    object.insert(QStringLiteral("time"), entry.time.toUTC().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("program"), entry.program);
    object.insert(QStringLiteral("operation"), entry.operation);
    object.insert(QStringLiteral("port"), entry.port);
    object.insert(QStringLiteral("device"), entry.device);
    object.insert(QStringLiteral("adapter"), OrNull(entry.adapter));
    object.insert(QStringLiteral("file"), OrNull(entry.file));
    object.insert(QStringLiteral("fingerprint"), OrNull(entry.fingerprint));
    object.insert(QStringLiteral("result"), entry.result);
    // Rounded to tenths: 3.14 gives qRound(31.4) = 31, so 3.1; 2.96 gives qRound(29.6) = 30, so
    // 3.0.
    object.insert(QStringLiteral("seconds"), qRound(entry.seconds * 10) / 10.0);
    // Compact JSON escapes any newline inside a string, so the appended newline is the line's only
    // one.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<HistoryEntry> History::fromJsonLine(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // Blank lines, torn lines and JSON that is not an object give nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    HistoryEntry entry;
    entry.time =
        QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    // The time is the one field required; the others become empty strings or 0 when missing or
    // null.
    if (!entry.time.isValid())
        return std::nullopt;
    entry.program = o.value(QStringLiteral("program")).toString();
    entry.operation = o.value(QStringLiteral("operation")).toString();
    entry.port = o.value(QStringLiteral("port")).toString();
    entry.device = o.value(QStringLiteral("device")).toString();
    entry.adapter = o.value(QStringLiteral("adapter")).toString();
    entry.file = o.value(QStringLiteral("file")).toString();
    entry.fingerprint = o.value(QStringLiteral("fingerprint")).toString();
    entry.result = o.value(QStringLiteral("result")).toString();
    entry.seconds = o.value(QStringLiteral("seconds")).toDouble();
    return entry;
}

Status History::append(const HistoryEntry& entry, int waitMs) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<Status> status;
    };
    // Shared with the callback: after a timeout the writer still stores its status into this
    // object, after append has returned.
    const auto outcome = std::make_shared<Outcome>();
    const QString file = path();
    HistoryWriter::instance().post(file, toJsonLine(entry), [outcome](Status appended) {
        std::lock_guard lock(outcome->mutex);
        outcome->status = std::move(appended);
        outcome->arrived.notify_all();
    });
    std::unique_lock lock(outcome->mutex);
    // False once waitMs passes without a status; the job stays queued and still runs.
    if (outcome->arrived.wait_for(lock, std::chrono::milliseconds(waitMs),
                                  [&] { return outcome->status.has_value(); }))
        return *outcome->status;
    // waitMs 2500, for example, reads as 2.5 s.
    return Error{ETIMEDOUT, QStringLiteral("%1: the file did not take the line within %2 s")
                                .arg(QDir::toNativeSeparators(file))
                                .arg(waitMs / 1000.0)
                                .toStdString()};
}

void History::appendLater(const HistoryEntry& entry, std::function<void(Status)> done) {
    // done may be empty; it is then not called.
    HistoryWriter::instance().post(path(), toJsonLine(entry), std::move(done));
}

bool History::waitForAppends(int ms) {
    return HistoryWriter::instance().waitIdle(ms);
}

std::optional<QList<HistoryEntry>> History::read(QString* error) {
    QFile file(path());
    QList<HistoryEntry> entries;
    // A history not written yet reads as empty, with no error.
    if (!file.exists())
        return entries;
    // Opening a FIFO to read would wait for a writer.
    if (const std::optional<Error> refused = NotAHistoryFile(file.fileName())) {
        *error = QString::fromStdString(refused->message);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()),
                                              file.errorString());
        return std::nullopt;
    }
    while (!file.atEnd()) {
        // trimmed drops the newline and any carriage return; lines that do not parse are skipped,
        // so a torn or foreign line does not stop the read.
        if (const auto entry = fromJsonLine(file.readLine().trimmed()))
            entries << *entry;
    }
    return entries;
}

} // namespace keyloom
