// The commands that work on images in words: show, diff, set and new.
#include "commands.h"

#include <QFileInfo>
#include <QJsonDocument>

#include "cli/console_port.h"
#include "cli/image_edit.h"
#include "cli/image_json.h"
#include "cli/interrupt.h"
#include "cli/run_history.h"
#include "cli/text_columns.h"
#include "core/fingerprint.h"
#include "ports/port_choice.h"
#include "storage/spd_file.h"

namespace keyloom::cli {

namespace {

// Implements the show, diff, set and new commands over 512-byte images. LoadImage reads a file
// into a LoadedImage and records its path and on-disk length; show and diff render these as text,
// or as indented JSON through PrintJson, which flushes `out` itself. diff also takes --port
// operands: it loads every file before opening any port, reads each panel in turn under an
// InterruptGuard, and records each panel comparison in the console's history when there is one.
// set and new run every KEY=VALUE on an in-memory image through ApplyAssignments, and call
// SaveSpdFile only when all of them succeed.
void PrintJson(Console& console, const QJsonObject& json) {
    console.out << QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
    console.out.flush();
}

// Each KEY=VALUE in turn on `image`; the changes in words, or nothing with
// `problem` told when one is wrong (the caller's file is then left alone).
std::optional<QStringList> ApplyAssignments(const QStringList& assignments, SpdImage& image,
                                            QString* problem) {
    QStringList changes;
    for (const QString& assignment : assignments) {
        // ApplyAssignment fills `problem` itself. Stopping at the first failure means later
        // assignments are never tried, and the partly changed image is never saved, because
        // callers work on a copy or on an image that is not yet written.
        const std::optional<QString> change = ApplyAssignment(assignment, image, problem);
        if (!change)
            return std::nullopt;
        changes << *change;
    }
    return changes;
}

} // namespace

// Gives back the image and its source, or prints the load error and gives back nothing. Callers
// then return kExitFile.
std::optional<LoadedImage> LoadImage(const QString& path, Console& console) {
    LoadedImage loaded;
    const Result<int> got = LoadSpdFile(path, loaded.image);
    if (!got) {
        console.error(QString::fromStdString(got.error().message));
        return std::nullopt;
    }
    // The load stops at 512 bytes; the length on disk tells whether there were more.
    const qint64 size = QFileInfo(path).size();
    // For example, a 600-byte file reports 600, so set can refuse it and write can note it. A
    // 300-byte file reports the count that LoadSpdFile returned.
    loaded.source = ImageSource{path, size > qint64(kImageSize) ? size : qint64(*got), false};
    return loaded;
}

int CommandShow(const ParsedArgs& args, Console& console) {
    const QStringList operands = args.operands();
    if (operands.size() != 1)
        return UsageError(console, QStringLiteral("show"), QStringLiteral("show takes one FILE"));
    // LoadImage has already printed the reason when it fails, so only the exit code is left to
    // give.
    const std::optional<LoadedImage> loaded = LoadImage(operands.front(), console);
    if (!loaded)
        return kExitFile;
    if (args.has("json"))
        PrintJson(console, ShowJson(loaded->image, loaded->source));
    else
        console.out << ShowText(loaded->image, loaded->source);
    console.out.flush();
    return kExitOk;
}

int CommandDiff(const ParsedArgs& args, Console& console) {
    const QString command = QStringLiteral("diff");
    struct Operand {
        QString file;
        std::optional<PortChoice> port;
        LoadedImage loaded;
    };
    std::vector<Operand> operands;
    // Items keep their command-line order, so the first one given becomes `a` and the second `b`
    // in the output. Options other than port are skipped here.
    for (const ArgItem& item : args.items) {
        if (item.option.isEmpty()) {
            operands.push_back({item.value, std::nullopt, {}});
        } else if (item.option == QLatin1String("port")) {
            QString problem;
            std::optional<PortChoice> port = ParsePort(item.value, &problem);
            if (!port)
                return UsageError(console, command, problem);
            // Checked while parsing, so an unreadable settings file stops the command before any
            // file is loaded or any port is opened.
            if (!SettingsReadableFor({*port}, console))
                return kExitDevice;
            operands.push_back({QString(), std::move(port), {}});
        }
    }
    // Both kinds count toward the two operands: two files, two ports or one of each. Three or more
    // is a usage error, like one.
    if (operands.size() != 2) {
        return UsageError(console, command,
                          QStringLiteral("diff compares two images: give two of FILE or --port P"));
    }
    // Files first: a missing file is found before anyone waits for a panel.
    for (Operand& operand : operands) {
        if (operand.port)
            continue;
        std::optional<LoadedImage> loaded = LoadImage(operand.file, console);
        if (!loaded)
            return kExitFile;
        operand.loaded = std::move(*loaded);
    }
    // Each panel's comparison goes into the history: with the file it was
    // compared with, if the other side is one.
    struct Compared {
        PortChoice port;
        QString file;
        QString fingerprint;
        double seconds = 0;
    };
    std::vector<Compared> compared;
    const auto record = [&](const Compared& c, const QString& result) {
        if (console.history)
            console.history->record(QStringLiteral("compare"), c.port, c.file, c.fingerprint,
                                    result, c.seconds);
    };
    for (std::size_t i = 0; i < operands.size(); ++i) {
        Operand& operand = operands[i];
        if (!operand.port)
            continue;
        // `1 - i` picks the other operand, since there are exactly two. For example, diff --port P
        // x.spd records x.spd against P, while two ports record no file.
        Compared c{*operand.port, operands[1 - i].port ? QString() : operands[1 - i].file, {}, 0};
        // The session shares InterruptGuard's stop flag, so a signal caught while the guard below
        // lives can end this read.
        PortSession session(*operand.port, &InterruptGuard::stopFlag());
        if (!OpenOnConsole(session, console)) {
            record(c, QStringLiteral("failed"));
            return kExitDevice;
        }
        const InterruptGuard interrupts;
        const std::optional<SpdImage> image = ReadOnConsole(session, console);
        c.seconds = session.secondsSinceOpen();
        if (!image) {
            // A nonzero signal number means the read ended by interrupt, so the history says
            // stopped rather than failed.
            record(c, InterruptGuard::signalNumber() != 0 ? QStringLiteral("stopped")
                                                          : QStringLiteral("failed"));
            return FailureExit();
        }
        c.fingerprint = QString::fromStdString(Fingerprint(*image));
        // Only completed reads are kept here. A failed one has already been recorded above, and
        // the command has returned, so each panel gets exactly one history line.
        compared.push_back(c);
        // A panel image is labelled with PortLabel and a length of exactly 512. DiffText and
        // DiffJson receive it through the source, as they do a file's.
        operand.loaded = LoadedImage{*image, ImageSource{PortLabel(*operand.port), 512, true}};
    }

    const LoadedImage& a = operands[0].loaded;
    const LoadedImage& b = operands[1].loaded;
    // The result is decided by equality of the whole image. With two ports, both panels are
    // recorded with the same ok or mismatch.
    for (const Compared& c : compared)
        record(c, a.image == b.image ? QStringLiteral("ok") : QStringLiteral("mismatch"));
    if (args.has("json"))
        PrintJson(console, DiffJson(a.image, a.source, b.image, b.source));
    else
        console.out << DiffText(a.image, a.source, b.image, b.source);
    console.out.flush();
    // A difference gives kExitDifferent (1), so scripts can tell it apart from errors.
    return a.image == b.image ? kExitOk : kExitDifferent;
}

int CommandSet(const ParsedArgs& args, Console& console) {
    const QString command = QStringLiteral("set");
    QStringList operands = args.operands();
    if (operands.size() < 2) {
        return UsageError(console, command,
                          QStringLiteral("set takes a FILE and at least one KEY=VALUE"));
    }
    // After this, `operands` holds only the assignments that are handed to ApplyAssignments.
    const QString path = operands.takeFirst();
    if (path.isEmpty())
        return UsageError(console, command, QStringLiteral("the FILE name is empty"));
    // Before the load: reading a FIFO would wait for a writer, and the save
    // would refuse it anyway.
    if (const Status allowed = CheckSaveTarget(path); !allowed) {
        console.error(QString::fromStdString(allowed.error().message));
        return kExitFile;
    }
    std::optional<LoadedImage> loaded = LoadImage(path, console);
    if (!loaded)
        return kExitFile;
    // LoadImage reports the on-disk length for files over 512 bytes. A 513-byte file therefore
    // arrives here with 513 and is refused, rather than cut down by the save.
    if (loaded->source.fileBytes > qint64(kImageSize)) {
        console.error(QStringLiteral("%1 has %2 bytes, more than the 512 of an image; set would "
                                     "drop the rest, so the file is left as it was.")
                          .arg(path)
                          .arg(loaded->source.fileBytes));
        return kExitFile;
    }

    // Every assignment on a copy first: one bad one leaves the file untouched.
    SpdImage image = loaded->image;
    QString problem;
    const std::optional<QStringList> changes = ApplyAssignments(operands, image, &problem);
    if (!changes) {
        return UsageError(console, command,
                          problem + QStringLiteral("\n%1 was left as it was.").arg(path));
    }
    // Reached only when every assignment succeeded, so the file is saved once with all changes or
    // not at all.
    if (const Status saved = SaveSpdFile(path, image); !saved) {
        console.error(QString::fromStdString(saved.error().message) +
                      QStringLiteral(" The file was left as it was."));
        return kExitFile;
    }
    // The changes are printed only after the save succeeded, so a result line never describes an
    // image that is not on disk.
    for (const QString& change : *changes)
        console.result(change);
    // The saved image is always 512 bytes, so a 300-byte file grows by 212. The note says so, on
    // `err`.
    if (loaded->source.fileBytes < qint64(kImageSize)) {
        console.note(QStringLiteral("%1 had %2 bytes; it now holds all 512, the missing ones 00.")
                         .arg(path)
                         .arg(loaded->source.fileBytes));
    }
    return kExitOk;
}

int CommandNew(const ParsedArgs& args, Console& console) {
    const QString command = QStringLiteral("new");
    // Every operand after FILE is an assignment. new with only a FILE saves the zero image
    // untouched.
    QStringList operands = args.operands();
    if (operands.isEmpty())
        return UsageError(console, command, QStringLiteral("new takes a FILE"));
    const QString path = operands.takeFirst();
    if (path.isEmpty())
        return UsageError(console, command, QStringLiteral("the FILE name is empty"));
    // A fresh image over a kept one would lose a room's configuration.
    if (SpdPathTaken(path) && !args.has("force")) {
        console.error(QStringLiteral("%1 exists and was left as it was; --force replaces it, or "
                                     "use 'keyloom-cli set' to change it.")
                          .arg(path));
        return kExitFile;
    }
    if (const Status allowed = CheckSaveTarget(path); !allowed) {
        console.error(QString::fromStdString(allowed.error().message));
        return kExitFile;
    }
    // Value-initialised, which is why the result line below reports 512 bytes of 00.
    SpdImage image{};
    QString problem;
    const std::optional<QStringList> changes = ApplyAssignments(operands, image, &problem);
    if (!changes) {
        return UsageError(console, command,
                          problem + (SpdPathTaken(path)
                                         ? QStringLiteral("\n%1 was left as it was.").arg(path)
                                         : QStringLiteral("\nNo file was made.")));
    }
    if (const Status saved = SaveSpdFile(path, image); !saved) {
        console.error(QString::fromStdString(saved.error().message));
        return kExitFile;
    }
    console.result(QStringLiteral("%1: a new image, 512 bytes of 00").arg(path));
    for (const QString& change : *changes)
        console.result(change);
    return kExitOk;
}

} // namespace keyloom::cli
