#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

#include "cli/console.h"
#include "link/write_job.h"
#include "ports/port_choice.h"

namespace keyloom::cli {

// A write whose read-back found all 512 bytes in the panel.
inline constexpr QLatin1String kWriteComplete("write complete");
// A write that went out whole without a read-back to show the panel took it:
// never "complete", since the panel acknowledges nothing.
inline constexpr QLatin1String kWrittenNotVerified("written, not verified");

// How one write came out, in keyloom-cli's words: the same words and exit
// status whether one port, several at once or --each wrote it.
struct WriteWords {
    int code = kExitOk;         // kExitOk, kExitDifferent, kExitDevice or kExitFile
    QString result;             // one phrase per verdict: "write complete", "verify failed", ...
    QString verify;             // "match", "N bytes differ", "read-back failed"; "" without one
    QString note;               // why it came out so, in one line; "" for a plain success
    QStringList done;           // what a success says, a line each (on standard output)
    QStringList details;        // what else there is to know about anything else: hints, what to do
    QString differences;        // a difference found: the heading and the table of bytes
    bool stopped = false;       // a stop (a signal) ended it
    bool partlyWritten = false; // data went out, but not all of it

    // The account of anything but a success: "<result>: <note>", then the details.
    QStringList account() const;
};

// The words for `job` on `port`; `file` names the image in messages, `backup`
// says whether the read before the write was for a backup; `fingerprint`, the
// image's, is shown when the panel is known to hold it.
WriteWords WordWrite(const WriteJobResult& job, const PortChoice& port, const QString& file,
                     bool backup, const QString& fingerprint = {});

// The verdict as one word for --json: "verified", "not-verified", "mismatch", ...
QString VerdictName(WriteVerdict verdict);

} // namespace keyloom::cli
