#pragma once

#include <QFileDevice>
#include <QString>
#include <QTextStream>

namespace keyloom::cli {

class RunHistory;

// Exit codes of keyloom-cli; the help text lists them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDifferent = 1; // diff found a difference, or write --verify did
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDevice = 3; // port, line or panel
inline constexpr int kExitFile = 4;

// Where a command speaks. Results go to `out`; errors, notes, progress and the
// byte log to `err`, so `out` stays clean for scripts.
struct Console {
    QTextStream& out;
    QTextStream& err;
    bool errIsTerminal = false;
    bool quiet = false;
    bool verbose = false;
    // Where the run's transfers are recorded; none in a console of its own.
    RunHistory* history = nullptr;

    // A result line on `out`, unless --quiet.
    void result(const QString& text) {
        if (quiet)
            return;
        out << text << '\n';
        out.flush();
    }
    // A remark on `err`, unless --quiet.
    void note(const QString& text) {
        if (quiet)
            return;
        err << text << '\n';
        err.flush();
    }
    // What failed and what to do, always.
    void error(const QString& text) {
        err << "keyloom-cli: " << text << '\n';
        err.flush();
    }
    // Progress that redraws one line; only on a terminal, and not while the byte
    // log is being written there.
    bool showsProgress() const { return errIsTerminal && !quiet && !verbose; }

    // Flushes `out` and says why not all of it arrived where it goes, or
    // nothing when it did. A full disk, /dev/full and a pipe whose reader has
    // gone (EPIPE: main() ignores SIGPIPE) show only here, so whatever reports
    // success after printing a result checks this first.
    QString outputProblem() {
        out.flush();
        auto* file = qobject_cast<QFileDevice*>(out.device());
        if (file && (!file->flush() || file->error() != QFileDevice::NoError))
            return file->errorString();
        if (out.status() != QTextStream::Ok)
            return QStringLiteral("not all of it could be written");
        return {};
    }
    // `code`, or after telling it (once) kExitFile when the results did not all
    // reach standard output. A device failure or a stop keeps its own code.
    int checkOutput(int code) {
        const QString problem = outputProblem();
        if (problem.isEmpty())
            return code;
        if (!outputProblemTold)
            error(QStringLiteral("cannot write to standard output: %1").arg(problem));
        outputProblemTold = true;
        return code == kExitOk || code == kExitDifferent ? kExitFile : code;
    }
    bool outputProblemTold = false;
};

} // namespace keyloom::cli
