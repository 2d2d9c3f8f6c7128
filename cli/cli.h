#pragma once

#include <QByteArrayList>
#include <QStringList>
#include <QTextStream>

namespace keyloom::cli {

struct RunOptions {
    // Progress is drawn on `err` only when it is a terminal.
    bool errIsTerminal = false;
};

// keyloom-cli with `args` (without the program name). Results go to `out`;
// errors, notes, progress and the byte log to `err`. Returns the exit code
// (kExitOk .. kExitFile in cli/console.h).
int Run(const QStringList& args, QTextStream& out, QTextStream& err,
        const RunOptions& options = {});

// The arguments as the system passed them, before Qt decodes them (without the
// program name). Qt turns bytes that are not UTF-8 into U+FFFD, so such a file
// name would name another file: it is refused here, saying which argument.
// Returns kExitUsage after saying so, or kExitOk.
int CheckArgumentBytes(const QByteArrayList& raw, QTextStream& err);

} // namespace keyloom::cli
