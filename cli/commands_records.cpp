// The commands about what was done: history, and the handover report.
#include "commands.h"

#include <algorithm>
#include <limits>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "cli/text_columns.h"
#include "report/handover_report.h"
#include "storage/history.h"
#include "storage/spd_file.h"

namespace keyloom::cli {

namespace {

// Whether an entry was made on the port the user names: as it was given then,
// or the device it stood for.
bool OnPort(const HistoryEntry& entry, const QString& port) {
    // Implements history and report. history reads the recorded transfers, filters them by port,
    // keeps the last N, and prints them as a table or as a JSON array. report loads each FILE and
    // writes one handover PDF page per file. Before writing, it checks that the output is not one
    // of its inputs, that it passes CheckSaveTarget and that a QGuiApplication exists, and any
    // input that fails to load stops it first. OnPort matches an entry by its port name, ignoring
    // case, or by its exact device string.
    return entry.port.compare(port, Qt::CaseInsensitive) == 0 || entry.device == port;
}

QString OrDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

int CommandHistory(const ParsedArgs& args, Console& console) {
    const QString command = QStringLiteral("history");
    if (!args.operands().isEmpty()) {
        return UsageError(console, command,
                          QStringLiteral("unexpected operand %1").arg(args.operands().front()));
    }
    // -1 means no limit: every entry is kept.
    qsizetype last = -1;
    if (args.has("last")) {
        const QString text = args.value("last");
        bool ok = false;
        last = text.toLongLong(&ok);
        // More digits than a count holds is still "all of them".
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        static const QRegularExpression nonZero(QStringLiteral("[1-9]"));
        // For example, --last 99999999999999999999 overflows toLongLong but is all digits with a
        // nonzero one, so it means all entries. 000 parses as 0 and is refused below, as are -3
        // and 1.5.
        if (!ok && digits.match(text).hasMatch() && text.contains(nonZero)) {
            last = std::numeric_limits<qsizetype>::max();
            ok = true;
        }
        if (!ok || last < 1) {
            return UsageError(console, command,
                              QStringLiteral("--last takes a whole number of entries, 1 or more, "
                                             "not \"%1\"")
                                  .arg(text));
        }
    }
    QString problem;
    std::optional<QList<HistoryEntry>> entries = History::read(&problem);
    if (!entries) {
        console.error(QStringLiteral("Cannot read the history: %1").arg(problem));
        return kExitFile;
    }
    if (args.has("port")) {
        // Trimmed, so " COM3 " still matches entries on COM3.
        const QString port = args.value("port").trimmed();
        entries->removeIf([&](const HistoryEntry& entry) { return !OnPort(entry, port); });
    }
    // Drops entries from the front: with 10 entries and --last 3, remove(0, 7) keeps the final
    // three. The port filter runs first, so N counts only matching entries.
    if (last >= 0 && entries->size() > last)
        entries->remove(0, entries->size() - last);

    if (args.has("json")) {
        QJsonArray array;
        for (const HistoryEntry& entry : *entries)
            array.append(QJsonDocument::fromJson(History::toJsonLine(entry)).object());
        console.out << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
        console.out.flush();
        return kExitOk;
    }
    if (entries->isEmpty()) {
        // An empty result is a note on `err`, not an error, and still exits kExitOk.
        console.note(QStringLiteral("The history (%1) holds no transfers%2.")
                         .arg(QDir::toNativeSeparators(History::path()),
                              args.has("port") ? QStringLiteral(" on that port") : QString()));
        return kExitOk;
    }
    const QStringList headings{
        QStringLiteral("Time (UTC)"), QStringLiteral("Program"),     QStringLiteral("Operation"),
        QStringLiteral("Port"),       QStringLiteral("Device"),      QStringLiteral("Result"),
        QStringLiteral("Seconds"),    QStringLiteral("Fingerprint"), QStringLiteral("File")};
    std::vector<QStringList> rows;
    for (const HistoryEntry& entry : *entries) {
        // Times are converted to UTC to match the heading. Seconds have one decimal, and an empty
        // fingerprint or file shows as "-".
        QStringList row{entry.time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        entry.program,
                        entry.operation,
                        entry.port,
                        entry.device,
                        entry.result,
                        QString::number(entry.seconds, 'f', 1),
                        OrDash(entry.fingerprint),
                        OrDash(entry.file)};
        // Every cell goes through Printable before TableText measures and pads it.
        for (QString& cell : row)
            cell = Printable(cell);
        rows.push_back(row);
    }
    console.out << TableText(headings, rows);
    console.out.flush();
    return kExitOk;
}

int CommandReport(const ParsedArgs& args, Console& console) {
    const QString command = QStringLiteral("report");
    const QStringList files = args.operands();
    if (files.isEmpty())
        return UsageError(console, command, QStringLiteral("report takes at least one FILE"));
    const QString output = args.value("output");
    if (output.isEmpty())
        return UsageError(console, command, QStringLiteral("-o OUT.pdf is required"));
    if (output == QLatin1String("-"))
        return UsageError(console, command,
                          QStringLiteral("-o - is not taken: a PDF goes to a file, name one"));
    // Before anything is written: the PDF must never replace one of its own
    // inputs (a room's configuration).
    const QFileInfo outputInfo(output);
    // canonicalFilePath only works for existing files, hence the exists checks. It also catches
    // another spelling of an input, such as a relative path or a symlink to it.
    for (const QString& file : files) {
        const QFileInfo input(file);
        if (outputInfo.exists() && input.exists() &&
            outputInfo.canonicalFilePath() == input.canonicalFilePath())
            return UsageError(console, command,
                              QStringLiteral("%1 is one of the FILEs: the PDF would replace it")
                                  .arg(output));
    }
    // As every save: a FIFO, socket or device is left alone.
    if (const Status allowed = CheckSaveTarget(output); !allowed) {
        console.error(QString::fromStdString(allowed.error().message));
        console.error(QStringLiteral("%1 was not written.").arg(output));
        return kExitFile;
    }
    // The PDF is drawn with QtGui: main() starts it for this command.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        console.error(QStringLiteral("Cannot make a PDF here: the graphics part of keyloom-cli "
                                     "was not started. Nothing was written."));
        return kExitFile;
    }
    QList<HandoverPage> pages;
    // One date is taken for all pages, so a run across midnight still dates every page alike.
    const QDate today = QDate::currentDate();
    for (const QString& file : files) {
        const std::optional<LoadedImage> loaded = LoadImage(file, console);
        // Stops at the first unreadable input, before anything is written, so no PDF with missing
        // pages is made.
        if (!loaded) {
            console.error(QStringLiteral("%1 was not written.").arg(output));
            return kExitFile;
        }
        if (loaded->source.fileBytes != qint64(kImageSize))
            console.note(QStringLiteral("Note: %1").arg(loaded->source.describe()));
        // The page is titled with the file name alone, without its folder.
        pages << HandoverPage{QFileInfo(file).fileName(), loaded->image, today};
    }
    if (const Status written = WriteHandoverReport(output, pages); !written) {
        console.error(QString::fromStdString(written.error().message));
        return kExitFile;
    }
    // For example, "out.pdf: 2 pages", or "1 page" for a single FILE.
    console.result(QStringLiteral("%1: %2 %3")
                       .arg(output)
                       .arg(pages.size())
                       .arg(pages.size() == 1 ? QStringLiteral("page") : QStringLiteral("pages")));
    return kExitOk;
}

} // namespace keyloom::cli
