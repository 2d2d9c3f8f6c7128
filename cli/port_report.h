#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "cli/console.h"
#include "cli/write_panel.h"
#include "ports/port_choice.h"
#include "ports/port_open.h"

namespace keyloom::cli {

// How one port (or one panel of --each) came out, for the board, the summary
// table and --json.
struct PortReport {
    PortChoice port;
    int code = kExitOk;  // kExitOk .. kExitFile
    QString result;      // what the panel went through, in keyloom-cli's words
    QString verdict;     // a write's verdict for --json ("verified", ...); "" for a read
    QString verify;      // "" (no read-back), "match", "N bytes differ", "read-back failed"
    QString file;        // the file read or the backup saved, if any
    QString fingerprint; // of the image read, or of the image sent; "" when none
    QString note;        // why it failed, in one line
    QStringList details; // the full account of a failure, hints included
    double seconds = 0;
    bool stopped = false;       // ended by a signal (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT)
    bool partlyWritten = false; // data went out to the panel, but not all of it
    bool skipped = false;       // the panel held the image already: nothing written
};

// A port that did not open.
PortReport OpenFailedReport(const PortChoice& port, const PortOpenError& problem);
// A write on `port` as it came out.
PortReport WriteReport(const PortChoice& port, const WriteJob& job, const PanelWrite& write);

// What a row of the board shows when its port is through.
QString FinalState(const PortReport& report);

// The summary table of `reports` on `out`, or the same as a JSON array; a
// write's (`writes`) tells in JSON whether each port was skipped.
void PrintSummary(const std::vector<PortReport>& reports, bool json, bool writes, Console& console);
// The details of every port that failed, on `err`.
void PrintDetails(const std::vector<PortReport>& reports, Console& console);

} // namespace keyloom::cli
