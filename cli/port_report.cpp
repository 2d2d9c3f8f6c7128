/*
 * Turns how each port came out into a PortReport, then prints those reports. OpenFailedReport and
 * WriteReport fill a report from a failed open or from a finished write. FinalState words one
 * report for its board row. PrintDetails puts each failing report's details on the error stream.
 * PrintSummary puts all reports on the output stream, as a table or, with json, as an indented
 * JSON array. Text shown in the table or the details passes through Printable first, while the
 * JSON carries the fields as they are.
 */
#include "port_report.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/port_words.h"
#include "cli/text_columns.h"
#include "cli/write_words.h"
#include "core/fingerprint.h"
#include "storage/utf8.h"

namespace keyloom::cli {

namespace {

// One decimal place, so 12.06 seconds shows as "12.1 s" and 0 shows as "0.0 s".
QString Seconds(double seconds) {
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
}

} // namespace

PortReport OpenFailedReport(const PortChoice& port, const PortOpenError& problem) {
    PortReport report;
    report.port = port;
    // A port that did not open always ends with kExitDevice, and the advice for its failure kind
    // is its only detail.
    report.code = kExitDevice;
    report.result = QString::fromUtf8(kPortNotOpened);
    report.note = FromUtf8(problem.error.message);
    report.details << OpenAdvice(problem.failure);
    return report;
}

PortReport WriteReport(const PortChoice& port, const WriteJob& job, const PanelWrite& write) {
    // The fingerprint is of the image the job sends, whatever the write's verdict, so a skipped
    // port still shows it.
    const QString fingerprint = QString::fromStdString(Fingerprint(job.image));
    const WriteWords words =
        WordWrite(write.result, port, job.file, !job.backupDir.isEmpty(), fingerprint);
    PortReport report;
    report.port = port;
    report.code = words.code;
    report.result = words.result;
    report.verdict = VerdictName(write.result.verdict);
    report.verify = words.verify;
    report.file = write.backup;
    report.fingerprint = fingerprint;
    // Only a panel that already held the image counts as skipped, and only the JSON of a write
    // command shows it.
    report.skipped = write.result.verdict == WriteVerdict::AlreadyHeld;
    report.note = words.note;
    report.details = words.account();
    // The trimmed difference table goes second, right after the account's first line.
    if (!words.differences.isEmpty())
        report.details.insert(1, words.differences.trimmed());
    report.seconds = write.seconds;
    report.stopped = words.stopped;
    report.partlyWritten = words.partlyWritten;
    return report;
}

// What a row shows when its port is through.
QString FinalState(const PortReport& report) {
    // Verify and note are added only when set: result "written", verify "match" and 4.2 s give
    // "written, verify: match (4.2 s)".
    QString text = report.result;
    if (!report.verify.isEmpty())
        text += QStringLiteral(", verify: ") + report.verify;
    if (!report.note.isEmpty())
        text += QStringLiteral(": ") + report.note;
    return text + QStringLiteral(" (") + Seconds(report.seconds) + QLatin1Char(')');
}

void PrintDetails(const std::vector<PortReport>& reports, Console& console) {
    // Only reports with details get a block: the port's label, then every line of every detail
    // indented by two spaces.
    for (const PortReport& report : reports) {
        if (report.details.isEmpty())
            continue;
        console.err << PortLabel(report.port) << ":\n";
        for (const QString& detail : report.details) {
            // Details have lines of their own (a difference table); what came
            // from a name or the system is shown printable.
            for (const QString& line : detail.split(QLatin1Char('\n')))
                console.err << "  " << Printable(line) << '\n';
        }
    }
    // Flushed so the whole block is out before the call returns.
    console.err.flush();
}

void PrintSummary(const std::vector<PortReport>& reports, bool json, bool writes,
                  Console& console) {
    // JSON is printed even when console.quiet is set; only the table below is silenced.
    if (json) {
        QJsonArray array;
        for (const PortReport& report : reports) {
            // The seconds are rounded to a tenth, as the table shows them: 4.26 becomes
            // qRound(42.6) / 10.0 = 4.3.
            QJsonObject object{{QStringLiteral("port"), report.port.name},
                               {QStringLiteral("device"), report.port.device},
                               {QStringLiteral("result"), report.result},
                               {QStringLiteral("code"), report.code},
                               {QStringLiteral("seconds"), qRound(report.seconds * 10) / 10.0},
                               {QStringLiteral("stopped"), report.stopped}};
            if (!report.verdict.isEmpty())
                object.insert(QStringLiteral("verdict"), report.verdict);
            // Verify, file, fingerprint and note are always present and null when empty, so a
            // script finds each key; verdict is left out when empty, as for a read.
            object.insert(QStringLiteral("verify"), report.verify.isEmpty()
                                                        ? QJsonValue(QJsonValue::Null)
                                                        : QJsonValue(report.verify));
            object.insert(QStringLiteral("file"), report.file.isEmpty()
                                                      ? QJsonValue(QJsonValue::Null)
                                                      : QJsonValue(report.file));
            object.insert(QStringLiteral("fingerprint"), report.fingerprint.isEmpty()
                                                             ? QJsonValue(QJsonValue::Null)
                                                             : QJsonValue(report.fingerprint));
            // The skipped key appears only for a write command.
            if (writes)
                object.insert(QStringLiteral("skipped"), report.skipped);
            object.insert(QStringLiteral("note"), report.note.isEmpty()
                                                      ? QJsonValue(QJsonValue::Null)
                                                      : QJsonValue(report.note));
            array.append(object);
        }
        console.out << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
        console.out.flush();
        return;
    }
    // A quiet run prints no table.
    if (console.quiet)
        return;
    const QStringList headings{QStringLiteral("Port"),   QStringLiteral("Device"),
                               QStringLiteral("Result"), QStringLiteral("Time"),
                               QStringLiteral("Verify"), QStringLiteral("Fingerprint"),
                               QStringLiteral("Note")};
    std::vector<QStringList> rows;
    for (const PortReport& report : reports) {
        QString note = report.note;
        // With no note, the Note column shows the file read or the backup saved instead.
        if (note.isEmpty() && !report.file.isEmpty())
            note = report.file;
        // An empty verify or fingerprint shows as "-"; the Note cell may stay empty.
        QStringList row{report.port.name,
                        report.port.device,
                        report.result,
                        Seconds(report.seconds),
                        report.verify.isEmpty() ? QStringLiteral("-") : report.verify,
                        report.fingerprint.isEmpty() ? QStringLiteral("-") : report.fingerprint,
                        note};
        // One row per port, whatever a name holds.
        for (QString& cell : row)
            cell = Printable(cell);
        rows.push_back(row);
    }
    console.out << TableText(headings, rows);
    console.out.flush();
}

} // namespace keyloom::cli
