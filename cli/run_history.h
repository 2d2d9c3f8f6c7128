#pragma once

#include <mutex>

#include <QString>

#include "ports/port_choice.h"

namespace keyloom::cli {

// The image a record names: its file (empty: none) and fingerprint.
struct RecordedImage {
    QString file;
    QString fingerprint;
};

// The history lines of one run of keyloom-cli. Every transfer appends its
// line as it ends, from whichever port's thread ran it. A history that cannot
// be written fails nothing: the first reason is kept and told once, at the end
// of the run. --no-history turns it off.
class RunHistory {
public:
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // One transfer that ended now: `operation` "read", "write" or "compare";
    // `file` empty for none (made absolute otherwise); `fingerprint` of the
    // image sent or received, empty for none; `result` one of "ok", "skipped",
    // "not-verified", "mismatch", "failed", "stopped".
    void record(const QString& operation, const PortChoice& port, const QString& file,
                const QString& fingerprint, const QString& result, double seconds);

    // Why the history could not be written, the first time it could not; empty
    // when every line went in (or none was asked for).
    QString problem() const;

private:
    bool m_enabled = true;
    mutable std::mutex m_mutex;
    QString m_problem;
};

} // namespace keyloom::cli
