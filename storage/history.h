#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "core/result.h"

namespace keyloom {

// One transfer as the history keeps it: a JSON object on a line of its own.
struct HistoryEntry {
    QDateTime time;      // UTC
    QString program;     // "keyloom" or "keyloom-cli"
    QString operation;   // "read", "write", "compare"
    QString port;        // "COM7", or the device path given
    QString device;      // what was opened
    QString adapter;     // as the port list describes it; empty when unknown
    QString file;        // the image's file; empty: none
    QString fingerprint; // of the image sent or received; empty: none
    QString result;      // "ok", "skipped", "not-verified", "mismatch", "failed", "stopped"
    double seconds = 0;
};

// The record of every read, write, verify, skip and comparison with a panel,
// from the window and from keyloom-cli: history.jsonl in the user's local data
// folder ($XDG_DATA_HOME/Tevrano/Keyloom on Linux, %LOCALAPPDATA%\Tevrano\Keyloom
// on Windows). Nothing in it is needed to write a panel, and a history that
// cannot be written never fails a transfer: the caller tells it once.
class History {
public:
    // The file; `KEYLOOM_HISTORY` in the environment names another one (tests).
    static QString path();

    // Appends `entry` as one line, with a single write on a file opened for
    // appending, so lines from several ports and programs never interleave,
    // and on a line of its own even after a torn last line. The append runs
    // on a thread of its own: this waits for it at most `waitMs`, then tells a
    // history that did not answer. A file that is no regular file (a FIFO, a
    // device) is refused without waiting.
    static Status append(const HistoryEntry& entry, int waitMs = 2000);
    // The same without waiting (the window): `done` is called on the history's
    // thread with the outcome.
    static void appendLater(const HistoryEntry& entry, std::function<void(Status)> done);
    // Waits up to `ms` until every append asked for so far has ended; false if not.
    static bool waitForAppends(int ms);

    // The entries in the file, oldest first; lines that are not entries are
    // skipped. Nothing, with `error` set, when the file cannot be read (a
    // missing file is an empty history).
    static std::optional<QList<HistoryEntry>> read(QString* error);

    static QByteArray toJsonLine(const HistoryEntry& entry);
    static std::optional<HistoryEntry> fromJsonLine(const QByteArray& line);
};

} // namespace keyloom
