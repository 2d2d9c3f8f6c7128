#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "cli/console.h"
#include "cli/port_choice.h"
#include "core/result.h"
#include "core/spd_image.h"

namespace keyloom::cli {

class Board;
class PortStation;

// What a write does on every port (and to every panel of --each).
struct WriteJob {
    SpdImage image{};
    QString fileName; // for messages
    bool verify = false;
    QString backupDir; // empty: no backup; else created already
};

// How one port (or one panel of --each) came out.
struct PortReport {
    PortChoice port;
    int code = kExitOk;  // kExitOk .. kExitFile
    QString result;      // what the panel went through, in the window's words
    QString verify;      // "" (no read-back), "match", "N bytes differ", "read-back failed"
    QString file;        // the file read or the backup saved, if any
    QString note;        // why it failed, in one line
    QStringList details; // the full account of a failure, hints included
    double seconds = 0;
    bool stopped = false;       // ended by a signal (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT)
    bool partlyWritten = false; // data frames went out but not all 32
};

// Claims DIR/<port>-<UTC time>[-<panel>].SPD for a backup (-2, -3, ... added
// when taken), see ReserveNewSpdFile: created empty, to be saved over or removed.
Result<QString> ReserveBackup(const QString& dir, const PortChoice& port, int panel);

// The exit status of several outcomes: a device failure outranks a file error,
// which outranks a difference; success only when all succeeded.
int MostSerious(const std::vector<int>& codes);

// Writes (with backup and verify as `job` asks) the panel on `station`'s open
// port. `panel` numbers the panels of --each (0: a plain batch), for backup names.
PortReport WritePanel(PortStation& station, const WriteJob& job, Board& board, int row, int panel);

// `write FILE --port P --port Q ...`: every port at once, a summary at the end.
int RunBatchWrite(const std::vector<PortChoice>& ports, const WriteJob& job, bool json,
                  Console& console);
// `read -o DIR --port P --port Q ...`: DIR/<port>.SPD for each port when
// `folder`, else `output` itself (one port). `output` is checked before.
int RunBatchRead(const std::vector<PortChoice>& ports, const QString& output, bool folder,
                 bool json, Console& console);

// Runs `work` for every port at once, each on a thread of its own with its
// port opened (a port that does not open is reported as such), and shows them
// on one board until all are through. Ctrl-C, SIGTERM, SIGHUP and SIGQUIT stop them all.
using PortWork = std::function<PortReport(PortStation& station, Board& board, int row)>;
std::vector<PortReport> ServePorts(const std::vector<PortChoice>& ports, Console& console,
                                   const PortWork& work);

// The summary table of `reports` on `out`, or the same as a JSON array.
void PrintSummary(const std::vector<PortReport>& reports, bool json, Console& console);
// The details of every port that failed, on `err`.
void PrintDetails(const std::vector<PortReport>& reports, Console& console);

} // namespace keyloom::cli
