#pragma once

// Shared pieces of the keyloom-cli tests: a private settings file, the commands
// run in-process with their output kept, and small image files.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/spd_image.h"
#include "tests/support/temp_config.h"

namespace keyloom::test {

struct CliRun {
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
    out.flush();
    err.flush();
    return run;
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray Bytes(const SpdImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
}

// What the panel found wrong with the frames and the pauses between data frames.
// Left out: the 10 ms between read command bytes, which the panel can only
// stamp when its thread wakes; with several panels and builds on two cores that
// blurs by more than the gap itself. That pacing is proven on fake time.
inline std::vector<std::string> FrameViolations(const std::vector<std::string>& all) {
    std::vector<std::string> kept;
    for (const std::string& v : all) {
        if (v.rfind("read command bytes", 0) != 0)
            kept.push_back(v);
    }
    return kept;
}

inline SpdImage Pattern(int seed) {
    SpdImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = std::uint8_t((i * 31 + std::size_t(seed)) & 0xFF);
    return image;
}

} // namespace keyloom::test
