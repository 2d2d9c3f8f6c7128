#include "batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/board.h"
#include "cli/image_words.h"
#include "cli/panel.h"
#include "cli/station.h"
#include "cli/interrupt.h"
#include "link/transfer.h"
#include "storage/port_device.h"
#include "storage/spd_file.h"

namespace keyloom::cli {

namespace {

// The engine's events as the words of one board row: the phase when it
// changes, then the frame or byte count.
class RowObserver final : public TransferObserver {
public:
    RowObserver(Board& board, int row, TransferKind kind, QString prefix)
        : m_board(board), m_row(row), m_kind(kind), m_prefix(std::move(prefix)) {}

    void phase(TransferPhase phase) override {
        // Only a beginning makes a log line: how a step ended is logged with
        // the port's result, or shows in the step that follows it.
        const bool begins = phase == TransferPhase::Writing || phase == TransferPhase::Reading;
        m_board.show(m_row, m_prefix + PhaseWords(m_kind, phase), begins);
    }
    void frameSent(int frame) override {
        m_board.show(m_row,
                     QStringLiteral("%1%2 frame %3 of %4")
                         .arg(m_prefix, PhaseWords(m_kind, TransferPhase::Writing))
                         .arg(frame + 1)
                         .arg(kDataFrames),
                     false);
    }
    void bytesReceived(int count) override {
        if (count > 0 && count < int(kImageSize))
            m_board.show(m_row,
                         QStringLiteral("%1%2 bytes %3 of %4")
                             .arg(m_prefix, PhaseWords(m_kind, TransferPhase::Reading))
                             .arg(count)
                             .arg(kImageSize),
                         false);
    }

private:
    Board& m_board;
    int m_row;
    TransferKind m_kind;
    QString m_prefix;
};

// A read that did not bring all 512 bytes, in the report.
void ReadFailed(PortReport& report, const ReadOutcome& outcome, const QString& what, bool stopped) {
    report.code = kExitDevice;
    report.stopped = stopped;
    report.note = report.stopped ? QStringLiteral("%1 stopped").arg(what)
                                 : QStringLiteral("%1: %2 (%3 of %4 bytes)")
                                       .arg(what, QString::fromStdString(outcome.error.message))
                                       .arg(outcome.count)
                                       .arg(kImageSize);
    report.details << QStringLiteral("%1: %2: %3 (%4 of %5 bytes)")
                          .arg(what, PhaseWords(TransferKind::Read, TransferPhase::Failed),
                               QString::fromStdString(outcome.error.message))
                          .arg(outcome.count)
                          .arg(kImageSize);
    if (!report.stopped)
        report.details << LineHint(outcome.error, report.port, outcome.count);
}

QString Seconds(double seconds) {
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
}

// What a row shows when its port is through.
QString FinalState(const PortReport& report) {
    QString text = report.result;
    if (!report.verify.isEmpty())
        text += QStringLiteral(", verify: ") + report.verify;
    if (!report.note.isEmpty())
        text += QStringLiteral(": ") + report.note;
    return text + QStringLiteral(" (") + Seconds(report.seconds) + QLatin1Char(')');
}

PortReport ReadPanel(PortStation& station, const QString& path, Board& board, int row) {
    PortReport report;
    report.port = station.port();
    RowObserver observer(board, row, TransferKind::Read, QString());
    const ReadOutcome outcome = station.read(observer);
    if (!outcome.complete) {
        report.result = PhaseWords(TransferKind::Read, TransferPhase::Failed);
        ReadFailed(report, outcome, QStringLiteral("read"), outcome.stopped);
        return report;
    }
    report.result = PhaseWords(TransferKind::Read, TransferPhase::Read);
    if (const Status saved = SaveSpdFile(path, outcome.image); !saved) {
        report.code = kExitFile;
        report.note = QString::fromStdString(saved.error().message);
        report.details << report.note;
        return report;
    }
    report.file = path;
    return report;
}

int BatchExit(const std::vector<PortReport>& reports, Console& console) {
    if (const int signal = InterruptGuard::signalNumber(); signal != 0) {
        // Only a write that had begun leaves a panel half new; a read or a
        // write stopped before its data frames changed nothing.
        const bool halfWritten = std::any_of(reports.begin(), reports.end(),
                                             [](const PortReport& r) { return r.partlyWritten; });
        const QString by = signal == SIGINT ? QStringLiteral("Ctrl-C")
                                            : QLatin1String(InterruptGuard::signalName());
        console.error(halfWritten ? QStringLiteral("Stopped by %1. A panel whose write was stopped "
                                                   "holds part of the new image: write it again.")
                                        .arg(by)
                                  : QStringLiteral("Stopped by %1.").arg(by));
        return 128 + signal;
    }
    std::vector<int> codes;
    for (const PortReport& report : reports)
        codes.push_back(report.code);
    return MostSerious(codes);
}

} // namespace

Result<QString> ReserveBackup(const QString& dir, const PortChoice& port, int panel) {
    QString stem = PortFileStem(port) + QLatin1Char('-') +
                   QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (panel > 0)
        stem += QStringLiteral("-%1").arg(panel, 4, 10, QLatin1Char('0'));
    return ReserveNewSpdFile(dir, stem);
}

std::vector<PortReport> ServePorts(const std::vector<PortChoice>& ports, Console& console,
                                   const PortWork& work) {
    Board board(console, ports);
    std::vector<PortReport> reports(ports.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t running = ports.size();
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        threads.emplace_back([&, i] {
            const int row = int(i);
            PortStation station(ports[i], &InterruptGuard::stopFlag());
            PortReport report;
            if (const Status opened = station.open(); !opened) {
                report.port = ports[i];
                report.code = kExitDevice;
                report.result = QStringLiteral("COM Port 無法開啟");
                report.note = QString::fromStdString(opened.error().message);
                report.details << PortOpenAdvice(opened.error().code);
                board.show(row, FinalState(report), true);
            } else {
                report = work(station, board, row);
            }
            std::lock_guard lock(mutex);
            reports[i] = std::move(report);
            --running;
            finished.notify_all();
        });
    }
    // Drawing stays on this thread, so the console is never shared.
    for (;;) {
        std::unique_lock lock(mutex);
        finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; });
        const bool allDone = running == 0;
        lock.unlock();
        board.refresh();
        if (allDone)
            break;
    }
    for (std::thread& thread : threads)
        thread.join();
    board.refresh();
    return reports;
}

int MostSerious(const std::vector<int>& codes) {
    // The losses a code stands for, least first: nothing, a panel that holds
    // something else than it should, a file not saved, a panel not served.
    static constexpr int kRank[] = {kExitOk, kExitDifferent, kExitFile, kExitDevice};
    const auto rank = [](int code) {
        return int(std::find(std::begin(kRank), std::end(kRank), code) - std::begin(kRank));
    };
    int worst = kExitOk;
    for (const int code : codes) {
        if (rank(code) > rank(worst))
            worst = code;
    }
    return worst;
}

PortReport WritePanel(PortStation& station, const WriteJob& job, Board& board, int row, int panel) {
    PortReport report;
    report.port = station.port();
    QElapsedTimer timer;
    timer.start();
    const auto done = [&] {
        report.seconds = double(timer.elapsed()) / 1000.0;
        return report;
    };

    if (!job.backupDir.isEmpty()) {
        // The name is taken before the read, so no other port can take it too.
        const Result<QString> path = ReserveBackup(job.backupDir, report.port, panel);
        if (!path) {
            report.code = kExitFile;
            report.result = QStringLiteral("backup not saved");
            report.note = QString::fromStdString(path.error().message);
            report.details << report.note +
                                  QStringLiteral(" Without a backup nothing was written.");
            return done();
        }
        RowObserver observer(board, row, TransferKind::Read, QStringLiteral("backup: "));
        const ReadOutcome before = station.read(observer);
        if (!before.complete) {
            QFile::remove(*path);
            report.result =
                QStringLiteral("backup ") + PhaseWords(TransferKind::Read, TransferPhase::Failed);
            ReadFailed(report, before, QStringLiteral("backup"), before.stopped);
            report.details << QStringLiteral("Without a backup nothing was written.");
            return done();
        }
        if (const Status saved = SaveSpdFile(*path, before.image); !saved) {
            QFile::remove(*path);
            report.code = kExitFile;
            report.result = QStringLiteral("backup not saved");
            report.note = QString::fromStdString(saved.error().message);
            report.details << report.note +
                                  QStringLiteral(" Without a backup nothing was written.");
            return done();
        }
        report.file = *path;
    }

    {
        RowObserver observer(board, row, TransferKind::Write, QString());
        const WriteOutcome written = station.write(job.image, observer);
        if (!written.ok) {
            report.code = kExitDevice;
            report.result = PhaseWords(TransferKind::Write, TransferPhase::Failed);
            report.stopped = written.stopped;
            report.partlyWritten = written.handshakeCount > 0;
            const QString message = QString::fromStdString(written.error.message);
            report.details << QStringLiteral("%1: %2").arg(
                PhaseWords(TransferKind::Write, TransferPhase::Failed), message);
            if (report.stopped)
                report.note = report.partlyWritten
                                  ? QStringLiteral("stopped after %1 of %2 data frames: write it "
                                                   "again")
                                        .arg(written.framesSent)
                                        .arg(kDataFrames)
                                  : QStringLiteral("stopped before the panel was changed");
            else
                report.note = message;
            if (report.partlyWritten)
                report.details << QStringLiteral("The panel had accepted the write and %1 of %2 "
                                                 "data frames had gone out, so its memory may be "
                                                 "partly new: write again.")
                                      .arg(written.framesSent)
                                      .arg(kDataFrames);
            if (!report.stopped)
                report.details << LineHint(written.error, report.port);
            return done();
        }
        // Only a read-back makes it complete: the panel acknowledges nothing.
        report.result = kWrittenNotVerified;
    }
    if (!job.verify)
        return done();

    RowObserver observer(board, row, TransferKind::Read, QStringLiteral("verify: "));
    const ReadOutcome after = station.read(observer);
    if (!after.complete) {
        report.verify = QStringLiteral("read-back failed");
        ReadFailed(report, after, QStringLiteral("verify"), after.stopped);
        return done();
    }
    const std::vector<ByteDifference> differences = CompareImages(job.image, after.image);
    if (differences.empty()) {
        report.result = kWriteComplete;
        report.verify = QStringLiteral("match");
        return done();
    }
    report.result = PhaseWords(TransferKind::Write, TransferPhase::Written);
    report.code = kExitDifferent;
    report.verify = differences.size() == 1
                        ? QStringLiteral("1 byte differs")
                        : QStringLiteral("%1 bytes differ").arg(differences.size());
    report.note = QStringLiteral("the panel does not hold what was written");
    report.details << QStringLiteral(
                          "Verify: %1 of 512 bytes differ between the file and the panel:")
                          .arg(differences.size())
                   << ByteDifferenceTable(differences, QStringLiteral("file"),
                                          QStringLiteral("panel"))
                          .trimmed()
                   << QStringLiteral("Write again; if the same bytes differ, the panel's memory "
                                     "may be faulty.");
    return done();
}

int RunBatchWrite(const std::vector<PortChoice>& ports, const WriteJob& job, bool json,
                  Console& console) {
    const InterruptGuard interrupts;
    const std::vector<PortReport> reports =
        ServePorts(ports, console, [&](PortStation& station, Board& board, int row) {
            PortReport report = WritePanel(station, job, board, row, 0);
            board.show(row, FinalState(report), true);
            return report;
        });
    PrintDetails(reports, console);
    PrintSummary(reports, json, console);
    return BatchExit(reports, console);
}

int RunBatchRead(const std::vector<PortChoice>& ports, const QString& output, bool folder,
                 bool json, Console& console) {
    const InterruptGuard interrupts;
    const std::vector<PortReport> reports =
        ServePorts(ports, console, [&](PortStation& station, Board& board, int row) {
            QElapsedTimer timer;
            timer.start();
            PortReport report;
            if (folder) {
                // Claimed before the read: two ports never end up in one file.
                const Result<QString> path =
                    ReserveNewSpdFile(output, PortFileStem(station.port()));
                if (!path) {
                    report.port = station.port();
                    report.code = kExitFile;
                    report.result = QStringLiteral("not saved");
                    report.note = QString::fromStdString(path.error().message);
                    report.details << report.note;
                } else {
                    report = ReadPanel(station, *path, board, row);
                    if (report.file.isEmpty())
                        QFile::remove(*path);
                }
            } else {
                report = ReadPanel(station, output, board, row);
            }
            report.seconds = double(timer.elapsed()) / 1000.0;
            board.show(row, FinalState(report), true);
            return report;
        });
    PrintDetails(reports, console);
    PrintSummary(reports, json, console);
    return BatchExit(reports, console);
}

void PrintDetails(const std::vector<PortReport>& reports, Console& console) {
    for (const PortReport& report : reports) {
        if (report.details.isEmpty())
            continue;
        console.err << report.port.label() << ":\n";
        for (const QString& detail : report.details) {
            // Details have lines of their own (a difference table); what came
            // from a name or the system is shown printable.
            for (const QString& line : detail.split(QLatin1Char('\n')))
                console.err << "  " << Printable(line) << '\n';
        }
    }
    console.err.flush();
}

void PrintSummary(const std::vector<PortReport>& reports, bool json, Console& console) {
    if (json) {
        QJsonArray array;
        for (const PortReport& report : reports) {
            QJsonObject object{{QStringLiteral("port"), report.port.name},
                               {QStringLiteral("device"), report.port.device},
                               {QStringLiteral("result"), report.result},
                               {QStringLiteral("code"), report.code},
                               {QStringLiteral("seconds"), qRound(report.seconds * 10) / 10.0},
                               {QStringLiteral("stopped"), report.stopped}};
            object.insert(QStringLiteral("verify"), report.verify.isEmpty()
                                                        ? QJsonValue(QJsonValue::Null)
                                                        : QJsonValue(report.verify));
            object.insert(QStringLiteral("file"), report.file.isEmpty()
                                                      ? QJsonValue(QJsonValue::Null)
                                                      : QJsonValue(report.file));
            object.insert(QStringLiteral("note"), report.note.isEmpty()
                                                      ? QJsonValue(QJsonValue::Null)
                                                      : QJsonValue(report.note));
            array.append(object);
        }
        console.out << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
        console.out.flush();
        return;
    }
    if (console.quiet)
        return;
    const QStringList headings{QStringLiteral("Port"),   QStringLiteral("Device"),
                               QStringLiteral("Result"), QStringLiteral("Time"),
                               QStringLiteral("Verify"), QStringLiteral("Note")};
    std::vector<QStringList> rows;
    for (const PortReport& report : reports) {
        QString note = report.note;
        if (note.isEmpty() && !report.file.isEmpty())
            note = report.file;
        QStringList row{report.port.name,
                        report.port.device,
                        report.result,
                        Seconds(report.seconds),
                        report.verify.isEmpty() ? QStringLiteral("-") : report.verify,
                        note};
        // One row per port, whatever a name holds.
        for (QString& cell : row)
            cell = Printable(cell);
        rows.push_back(row);
    }
    std::vector<int> widths;
    for (const QString& heading : headings)
        widths.push_back(DisplayWidth(heading));
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    const auto print = [&](const QStringList& cells) {
        QString line;
        for (qsizetype c = 0; c < cells.size(); ++c)
            line += c + 1 < cells.size() ? PadToWidth(cells[c], widths[c] + 2) : cells[c];
        console.out << line.trimmed() << '\n';
    };
    print(headings);
    for (const QStringList& row : rows)
        print(row);
    console.out.flush();
}

} // namespace keyloom::cli
