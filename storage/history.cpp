#include "history.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace keyloom {

namespace {

QJsonValue OrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// One write call on a file opened for appending: the system puts the whole line
// at the end, whoever else appends at the same time.
Status AppendLine(const QString& path, const QByteArray& line) {
#ifdef _WIN32
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
                                    FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Error{EACCES, QStringLiteral("cannot open %1 (Windows error %2)")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(GetLastError())
                                 .toStdString()};
    DWORD written = 0;
    const BOOL ok = WriteFile(file, line.constData(), DWORD(line.size()), &written, nullptr);
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (!ok || written != DWORD(line.size()))
        return Error{EIO, QStringLiteral("cannot write %1 (Windows error %2)")
                              .arg(QDir::toNativeSeparators(path))
                              .arg(code)
                              .toStdString()};
    return {};
#else
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        return Error{err, (path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)))
                              .toStdString()};
    }
    ssize_t n;
    do {
        n = ::write(fd, line.constData(), std::size_t(line.size()));
    } while (n < 0 && errno == EINTR);
    const int err = n < 0 ? errno : ENOSPC;
    ::close(fd);
    if (n != ssize_t(line.size()))
        return Error{err, (path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)))
                              .toStdString()};
    return {};
#endif
}

} // namespace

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
    object.insert(QStringLiteral("time"), entry.time.toUTC().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("program"), entry.program);
    object.insert(QStringLiteral("operation"), entry.operation);
    object.insert(QStringLiteral("port"), entry.port);
    object.insert(QStringLiteral("device"), entry.device);
    object.insert(QStringLiteral("adapter"), OrNull(entry.adapter));
    object.insert(QStringLiteral("file"), OrNull(entry.file));
    object.insert(QStringLiteral("fingerprint"), OrNull(entry.fingerprint));
    object.insert(QStringLiteral("result"), entry.result);
    object.insert(QStringLiteral("seconds"), qRound(entry.seconds * 10) / 10.0);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<HistoryEntry> History::fromJsonLine(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    HistoryEntry entry;
    entry.time =
        QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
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

Status History::append(const HistoryEntry& entry) {
    // This program's threads (several ports at once) append one at a time: not
    // every system keeps concurrent appends whole (under Wine an append-only
    // handle lost 2 lines in 800 from four threads).
    static std::mutex appending;
    const std::lock_guard lock(appending);
    const QString file = path();
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return Error{EACCES, QStringLiteral("cannot create the folder %1")
                                 .arg(QDir::toNativeSeparators(folder))
                                 .toStdString()};
    return AppendLine(file, toJsonLine(entry));
}

std::optional<QList<HistoryEntry>> History::read(QString* error) {
    QFile file(path());
    QList<HistoryEntry> entries;
    if (!file.exists())
        return entries;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()),
                                              file.errorString());
        return std::nullopt;
    }
    while (!file.atEnd()) {
        if (const auto entry = fromJsonLine(file.readLine().trimmed()))
            entries << *entry;
    }
    return entries;
}

} // namespace keyloom
