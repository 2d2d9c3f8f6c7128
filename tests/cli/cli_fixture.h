/*
 * Helpers shared by the keyloom-cli tests. RunCli calls cli::Run in the same process over two
 * QTextStreams that write into QStrings, so a case reads the exit code and both outputs once the
 * call returns. The byte helpers read and write whole files and turn an SpdImage into a QByteArray
 * for comparisons. ScopedHistory points KEYLOOM_HISTORY at a test file and puts back the earlier
 * value when it goes out of scope.
 */
#pragma once

// Shared pieces of the keyloom-cli tests: a private settings file, the commands
// run in-process with their output kept, and small image files.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "cli/cli.h"
#include "core/spd_image.h"
#include "tests/support/pattern.h"
#include "tests/support/temp_config.h"

namespace keyloom::test {

struct CliRun {
    // Stays -1 only until RunCli stores what cli::Run returned.
    int code = -1;
    QString out;
    QString err;
};

inline CliRun RunCli(const QStringList& args, bool errIsTerminal = false) {
    CliRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    cli::RunOptions options;
    options.errIsTerminal = errIsTerminal;
    run.code = cli::Run(args, out, err, options);
    // Flushing moves any text still buffered in the streams into run.out and run.err before the
    // struct is returned.
    out.flush();
    err.flush();
    return run;
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as a marker text, so comparing it with expected bytes
    // fails instead of matching an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // True only when the open succeeded and every byte was written; an empty array gives true
    // after the file is created or truncated.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray Bytes(const SpdImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
}

inline SpdImage Pattern(int seed) {
    return PatternImage(seed);
}

// KEYLOOM_HISTORY names `path` while this lives, then what it named before.
class ScopedHistory {
public:
    // Records whether the variable was set at all, so one set to an empty value is restored as set
    // rather than removed.
    explicit ScopedHistory(const QString& path)
        : m_had(qEnvironmentVariableIsSet("KEYLOOM_HISTORY")),
          m_before(qgetenv("KEYLOOM_HISTORY")) {
        qputenv("KEYLOOM_HISTORY", QFile::encodeName(path));
    }
    ~ScopedHistory() {
        if (m_had)
            qputenv("KEYLOOM_HISTORY", m_before);
        else
            qunsetenv("KEYLOOM_HISTORY");
    }
    ScopedHistory(const ScopedHistory&) = delete;
    ScopedHistory& operator=(const ScopedHistory&) = delete;

private:
    bool m_had;
    QByteArray m_before;
};

} // namespace keyloom::test
