// keyloom-cli on several ports at once, against virtual panels on simulated
// time behind their names. The cases that need a device node (links to it,
// another program's hold) or a signal to the program run on pseudo-terminals
// in the real-time form (KEYLOOM_PANEL_LINE=pty) and are skipped otherwise.
#include <csignal>
#include <thread>

#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include "cli/exit_status.h"
#include "core/fingerprint.h"
#include "link/serial_port.h"
#include "sim/virtual_panel.h"
#include "storage/history.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/panel_behind_port.h"
#include "tests/support/real_time_panel.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

// The options most cases use: the real-time defaults as adjusted by OnThisRunsLine.
sim::PanelOptions Options() {
    return OnThisRunsLine(RealTimePanelOptions());
}

// A panel on a pseudo-terminal, for a case that needs a device node.
sim::PanelOptions OnPseudoTerminal(sim::PanelOptions options = RealTimePanelOptions()) {
    // Only inProcess changes; any other option the caller already set stays as it is.
    options.inProcess = false;
    return options;
}

bool OnRealLine() {
    // Any non-empty KEYLOOM_PANEL_LINE counts; unset and empty both mean the simulated-time form,
    // where the device-node and signal cases skip.
    return !qEnvironmentVariableIsEmpty("KEYLOOM_PANEL_LINE");
}

QString Device(const sim::VirtualPanel& panel) {
    // This is the name passed to --port and the key of that port's row in the --json summary.
    return QString::fromStdString(panel.devicePath());
}

// The --json summary, by port.
QMap<QString, QJsonObject> Rows(const QString& json) {
    // Rows are keyed by their port field, so a second row with the same port replaces the first.
    // Text that is not a JSON array gives an empty map, which fails the row counts.
    QMap<QString, QJsonObject> rows;
    const QJsonArray array = QJsonDocument::fromJson(json.toUtf8()).array();
    for (const QJsonValue& value : array)
        rows.insert(value[QStringLiteral("port")].toString(), value.toObject());
    return rows;
}

} // namespace

class CliBatchTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void mostSeriousExitStatus_data();
    void mostSeriousExitStatus();
    void usageErrors_data();
    void usageErrors();
    void controlCharactersInNamesStayInTheirRow();

    void oneFileForEachPort_data();
    void oneFileForEachPort();
    void writeWithoutVerifyIsNotComplete();
    void sigtermDuringAReadBatchTalksOfNoWrite();

    void writeFailuresStayOnTheirPort();
    void readIntoOneFilePerPort();
    void ctrlCStopsEveryPortAndReleasesIt();

    void skipSameOnFourPortsAndTheirHistory();
    void historyNeverFailsATransfer_data();
    void historyNeverFailsATransfer();

private:
    // Every file a case makes lives under its own temporary folder, so nothing carries over to the
    // next case.
    QString path(const QString& name) const { return QDir(m_tmp->path()).filePath(name); }
    // Starts `panel`; one on an in-process line stands behind its name.
    bool Start(sim::VirtualPanel& panel) {
        if (!panel.start().ok())
            return false;
        if (panel.toolLine())
            m_standIns.push_back(PlaceBehind(100 + int(m_standIns.size()), panel));
        return true;
    }

    // Settings for this case; mapPort writes the COM-number-to-device entries that the CLI reads.
    std::unique_ptr<TempConfig> m_config;
    std::vector<std::unique_ptr<PortStandIn>> m_standIns;
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void CliBatchTest::init() {
    m_config = std::make_unique<TempConfig>();
    m_tmp = std::make_unique<QTemporaryDir>();
}

void CliBatchTest::cleanup() {
    m_standIns.clear();
    m_tmp.reset();
    m_config.reset();
}

void CliBatchTest::mostSeriousExitStatus_data() {
    // Each row pairs the per-port codes with the expected overall exit. Together the rows rank 3
    // over 4 over 1 over 0. For example, {4, 3, 1} gives 3 because the device failure outranks the
    // file problem.
    QTest::addColumn<std::vector<int>>("codes");
    QTest::addColumn<int>("exit");
    QTest::newRow("all well") << std::vector<int>{0, 0, 0} << 0;
    QTest::newRow("a difference") << std::vector<int>{0, 1, 0} << 1;
    QTest::newRow("file over difference") << std::vector<int>{1, 4, 0} << 4;
    QTest::newRow("device over file") << std::vector<int>{4, 3, 1} << 3;
    QTest::newRow("device last") << std::vector<int>{0, 1, 3} << 3;
}

void CliBatchTest::mostSeriousExitStatus() {
    QFETCH(std::vector<int>, codes);
    QFETCH(int, exit);
    // MostSerious is checked on its own here, without running any transfer.
    QCOMPARE(cli::MostSerious(codes), exit);
}

void CliBatchTest::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("problem");
    // usageErrors creates image.SPD and the folder full in the current folder before each run, so
    // these relative names resolve there.
    const QString file = QStringLiteral("image.SPD");
    const QString full = QStringLiteral("full");
    // A range of two ports into a folder that already holds old.SPD is refused.
    QTest::newRow("output folder holds files")
        << QStringList{QStringLiteral("read"), QStringLiteral("--port"),
                       QStringLiteral("COM5-COM6"), QStringLiteral("-o"), full}
        << QStringLiteral("holds other files");
    QTest::newRow("output is a file") << QStringList{QStringLiteral("read"),
                                                     QStringLiteral("--port"),
                                                     QStringLiteral("COM5"),
                                                     QStringLiteral("--port"),
                                                     QStringLiteral("COM6"),
                                                     QStringLiteral("-o"),
                                                     file}
                                      << QStringLiteral("is no folder");
    QTest::newRow("port twice") << QStringList{QStringLiteral("write"), QStringLiteral("--port"),
                                               QStringLiteral("COM5"),  QStringLiteral("--port"),
                                               QStringLiteral("COM5"),  file}
                                << QStringLiteral("COM5 is named twice");
    QTest::newRow("each has no json")
        << QStringList{QStringLiteral("write"),  QStringLiteral("--port"),
                       QStringLiteral("COM5"),   file,
                       QStringLiteral("--each"), QStringLiteral("--json")}
        << QStringLiteral("--each");
    // -o - sends the image to stdout, which --json would use as well.
    QTest::newRow("image and summary on one stdout")
        << QStringList{QStringLiteral("read"), QStringLiteral("--port"), QStringLiteral("COM5"),
                       QStringLiteral("-o"),   QStringLiteral("-"),      QStringLiteral("--json")}
        << QStringLiteral("--json");
    // Two ports' images cannot share one stdout; the message points to -o DIR instead.
    QTest::newRow("several images on one stdout")
        << QStringList{QStringLiteral("read"), QStringLiteral("--port"),
                       QStringLiteral("COM5-COM6"), QStringLiteral("-o"), QStringLiteral("-")}
        << QStringLiteral("-o DIR");
    // The second open would only hear that "another program" holds the port.
    QTest::newRow("one device through a link")
        << QStringList{QStringLiteral("write"),   QStringLiteral("--port"),
                       QStringLiteral("./ttyX"),  QStringLiteral("--port"),
                       QStringLiteral("./alias"), file}
        << QStringLiteral("./ttyX and ./alias both stand for");
    // --verbose is refused when more than one port is named, here through a range of two.
    QTest::newRow("byte log of one port")
        << QStringList{QStringLiteral("write"), QStringLiteral("--port"),
                       QStringLiteral("COM5-COM6"), file, QStringLiteral("--verbose")}
        << QStringLiteral("--verbose");
}

void CliBatchTest::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, problem);
    // Changing into the temporary folder makes the relative names in the data rows land in it.
    QVERIFY(QDir::setCurrent(m_tmp->path()));
    QVERIFY(WriteBytes(path(QStringLiteral("image.SPD")), Bytes(Pattern(1))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("full"))));
    QVERIFY(WriteBytes(path(QStringLiteral("full/old.SPD")), Bytes(Pattern(2))));
    QVERIFY(WriteBytes(path(QStringLiteral("ttyX")), {}));
    // The link stores the relative name ttyX, which resolves inside the same folder.
    QVERIFY(QFile::link(QStringLiteral("ttyX"), path(QStringLiteral("alias"))));
    const CliRun run = RunCli(args);
    // Every refusal in the table ends with code 2, whatever the command.
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(problem), qPrintable(run.err));
    // full/old.SPD still holding Pattern(2) shows that the refusal came before anything was
    // written into that folder.
    QCOMPARE(ReadBytes(path(QStringLiteral("full/old.SPD"))), Bytes(Pattern(2)));
}

// A device name with a newline or an escape in it: one row for its port, the
// character shown, not obeyed.
void CliBatchTest::controlCharactersInNamesStayInTheirRow() {
    // The name holds a newline and the sequence ESC [2J. Neither this path nor ttyNONE exists, so
    // both ports fail to open, which is why the run ends with 3.
    const QString odd = path(QStringLiteral("new\nline\x1b[2J"));
    const CliRun run =
        RunCli({QStringLiteral("read"), QStringLiteral("--port"), path(QStringLiteral("ttyNONE")),
                QStringLiteral("--port"), odd, QStringLiteral("-o"), path(QStringLiteral("site"))});
    QCOMPARE(run.code, 3);
    // Three non-empty lines, a heading and one row per port, show that the newline inside the name
    // did not split a row.
    const QStringList table = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(table.size(), 3);
    // The row shows the control characters as the escapes backslash-n and backslash-x1b rather
    // than as raw bytes.
    QVERIFY2(table[2].contains(QStringLiteral("new\\nline\\x1b[2J")), qPrintable(run.out));
    QVERIFY(!run.err.contains(QChar(0x1b)));
}

// Two ports whose names made one stem, side by side: a backup each, and a
// file each for read -o DIR, every one holding its own panel's memory. Panels
// that give no handshake end the write right after the backup, when the race
// for the name was lost most often.
void CliBatchTest::oneFileForEachPort_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("write --backup, links 甲 and 乙")
        << "write" << QStringList{QStringLiteral("甲"), QStringLiteral("乙")};
    QTest::newRow("read -o DIR, links p:1 and p;1")
        << "read" << QStringList{QStringLiteral("p:1"), QStringLiteral("p;1")};
}

void CliBatchTest::oneFileForEachPort() {
    QFETCH(QString, command);
    QFETCH(QStringList, links);
    if (!OnRealLine())
        QSKIP("links to a device node: the real-time form");
    sim::PanelOptions options = OnPseudoTerminal();
    // Both panels share these options and differ only in memory, so each saved file can be told
    // apart by its content alone.
    options.handshakeBytes = 0;
    sim::VirtualPanel first(options), second(options);
    first.setMemory(Pattern(21));
    second.setMemory(Pattern(22));
    QVERIFY(QDir().mkpath(path(QStringLiteral("links"))));
    const QString file = path(QStringLiteral("room.SPD"));
    // room.SPD holds Pattern(5), unlike either panel, so a file holding 21 or 22 can only have
    // come from a panel.
    QVERIFY(WriteBytes(file, Bytes(Pattern(5))));
    // Three rounds with the same panels and links, each into a new folder out0 to out2, repeat the
    // race for the name; panels are started and links made only in round 0.
    for (int round = 0; round < 3; ++round) {
        QStringList ports;
        for (sim::VirtualPanel* panel : {&first, &second}) {
            if (round == 0)
                QVERIFY(panel->start().ok());
            // ports.size() is 0 and then 1 inside this loop, so it picks the first and then the
            // second link name.
            ports << path(QStringLiteral("links/") + links[ports.size()]);
            if (round == 0)
                QVERIFY(QFile::link(Device(*panel), ports.back()));
        }
        const QString dir = path(QStringLiteral("out%1").arg(round));
        const QStringList args = command == QLatin1String("write")
                                     ? QStringList{QStringLiteral("write"),
                                                   QStringLiteral("--port"),
                                                   ports[0],
                                                   QStringLiteral("--port"),
                                                   ports[1],
                                                   file,
                                                   QStringLiteral("--backup"),
                                                   dir}
                                     : QStringList{QStringLiteral("read"),
                                                   QStringLiteral("--port"),
                                                   ports[0],
                                                   QStringLiteral("--port"),
                                                   ports[1],
                                                   QStringLiteral("-o"),
                                                   dir};
        const CliRun run = RunCli(args);
        // The write to panels without a handshake ends with 3 after the backup, while the read
        // ends with 0.
        QCOMPARE(run.code, command == QLatin1String("write") ? 3 : 0);
        QStringList saved = QDir(dir).entryList(QDir::Files);
        // Exactly two files: one per port, with none lost to a shared name and no empty claimed
        // file left behind.
        QCOMPARE(saved.size(), 2);
        QList<QByteArray> contents;
        for (const QString& name : saved)
            contents << ReadBytes(QDir(dir).filePath(name));
        // The file names are not checked; each pattern only has to appear among the contents.
        QVERIFY2(contents.contains(Bytes(Pattern(21))) && contents.contains(Bytes(Pattern(22))),
                 qPrintable(saved.join(u' ')));
    }
}

// --no-verify: sent, but without the read-back nothing shows the panel took
// it, so no port is called complete; --json says so too.
void CliBatchTest::writeWithoutVerifyIsNotComplete() {
    sim::VirtualPanel a(Options()), b(Options());
    for (sim::VirtualPanel* panel : {&a, &b})
        QVERIFY(Start(*panel));
    const QString file = path(QStringLiteral("room.SPD"));
    QVERIFY(WriteBytes(file, Bytes(Pattern(6))));
    const CliRun run = RunCli({QStringLiteral("write"), file, QStringLiteral("--no-verify"),
                               QStringLiteral("--json"), QStringLiteral("--port"), Device(a),
                               QStringLiteral("--port"), Device(b)});
    // Code 0 even though no port counts as complete: a write that was not verified is not a
    // failure.
    QCOMPARE(run.code, 0);
    const QMap<QString, QJsonObject> rows = Rows(run.out);
    QCOMPARE(rows.size(), 2);
    // verify must be an explicit JSON null; a missing key would read as undefined and fail isNull.
    for (const QJsonObject& row : rows) {
        QCOMPARE(row[QStringLiteral("result")].toString(), QStringLiteral("written, not verified"));
        QVERIFY(row[QStringLiteral("verify")].isNull());
    }
    QVERIFY2(!run.err.contains(QStringLiteral("complete")), qPrintable(run.err));
    for (sim::VirtualPanel* panel : {&a, &b}) {
        // One stored write and no read command per panel show that --no-verify left out the
        // read-back.
        QCOMPARE(panel->writesStored(), 1);
        QCOMPARE(panel->readCommands(), 0);
    }
}

// SIGTERM while panels are read: nothing was being written, so nothing is
// said of a stopped write, and the files claimed for the reads are gone again.
void CliBatchTest::sigtermDuringAReadBatchTalksOfNoWrite() {
    if (!OnRealLine())
        QSKIP("a signal to the program: the real-time form");
    sim::PanelOptions late = OnPseudoTerminal();
    // A 5000 ms reply delay keeps both reads waiting long enough for the signal to arrive in the
    // middle of them.
    late.replyDelayMs = 5000;
    sim::VirtualPanel a(late), b(late);
    for (sim::VirtualPanel* panel : {&a, &b})
        QVERIFY(panel->start().ok());
    const QString dir = path(QStringLiteral("site"));
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_CONFIG_HOME points the child process at this case's settings folder.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config->dir());
    cli.setProcessEnvironment(env);
    // KEYLOOM_CLI is a macro holding the program's path.
    cli.start(QStringLiteral(KEYLOOM_CLI),
              {QStringLiteral("read"), QStringLiteral("--port"), Device(a),
               QStringLiteral("--port"), Device(b), QStringLiteral("-o"), dir});
    QVERIFY(cli.waitForStarted());
    // Waits up to 10 s until each panel has seen one read command, meaning both reads are under
    // way, before SIGTERM is sent.
    QTRY_VERIFY_WITH_TIMEOUT(a.readCommands() == 1 && b.readCommands() == 1, 10000);
    ::kill(pid_t(cli.processId()), SIGTERM);
    QVERIFY(cli.waitForFinished(10000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // 143 is 128 plus SIGTERM's number 15, the usual code for a process ended by that signal, here
    // given by a normal exit.
    QCOMPARE(cli.exitCode(), 143);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("Stopped by SIGTERM")) &&
                 !err.contains(QStringLiteral("write")),
             qPrintable(err));
    // Hidden files are included, so no claimed or temporary file left in the output folder escapes
    // the check.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void CliBatchTest::writeFailuresStayOnTheirPort() {
    sim::VirtualPanel healthy1(Options()), healthy2(Options());
    sim::PanelOptions wrong = Options();
    // The read-back differs at offset 100, which the error text later shows as a row starting with
    // 100.
    wrong.wrongByteAt = 100;
    sim::VirtualPanel mismatch(wrong);
    sim::PanelOptions unplug = Options();
    unplug.hangUpAfter = 17 + 4 * 17 + 9; // in the middle of data frame 4
    sim::VirtualPanel unplugged(unplug);
    sim::PanelOptions quiet = Options();
    // A silent panel never answers, so nothing is stored on it.
    quiet.silent = true;
    sim::VirtualPanel silent(quiet);
    // Held by another program: that needs a device node.
    sim::VirtualPanel held(OnPseudoTerminal());
    for (sim::VirtualPanel* panel : {&healthy1, &healthy2, &mismatch, &unplugged, &silent, &held}) {
        panel->setMemory(Pattern(9));
        QVERIFY(Start(*panel));
    }
    SerialPort holder;
    // holder keeps the port open until the case ends, so the CLI's own open of it must fail.
    QVERIFY(holder.open(held.devicePath()).ok());
    // Two of them by COM number, one through a range of one.
    m_config->mapPort(5, Device(healthy1));
    m_config->mapPort(6, Device(mismatch));
    const QString missing = path(QStringLiteral("no-such-device"));
    const SpdImage image = Pattern(4);
    const QString file = path(QStringLiteral("room.SPD"));
    QVERIFY(WriteBytes(file, Bytes(image)));
    const ScopedHistory history(path(QStringLiteral("history.jsonl")));

    const CliRun run =
        RunCli({QStringLiteral("write"), file, QStringLiteral("--verify"), QStringLiteral("--json"),
                QStringLiteral("--port"), QStringLiteral("COM5-COM6"), QStringLiteral("--port"),
                Device(healthy2), QStringLiteral("--port"), Device(unplugged),
                QStringLiteral("--port"), Device(silent), QStringLiteral("--port"), missing,
                QStringLiteral("--port"), Device(held)});
    QCOMPARE(run.code, 3); // a device failure outranks the difference
    const QMap<QString, QJsonObject> rows = Rows(run.out);
    // Seven rows: COM5 and COM6 from the range plus the five other --port entries.
    QCOMPARE(rows.size(), 7);

    // The healthy panels got every frame at the panel's pace, whatever the others did.
    for (const auto& [name, panel] :
         {std::pair{QStringLiteral("COM5"), &healthy1}, std::pair{Device(healthy2), &healthy2}}) {
        const QJsonObject row = rows[name];
        QCOMPARE(row[QStringLiteral("code")].toInt(), 0);
        QCOMPARE(row[QStringLiteral("result")].toString(), QStringLiteral("write complete"));
        QCOMPARE(row[QStringLiteral("verdict")].toString(), QStringLiteral("verified"));
        QCOMPARE(row[QStringLiteral("verify")].toString(), QStringLiteral("match"));
        QCOMPARE(panel->memory(), image);
        QCOMPARE(panel->writesStored(), 1);
        const std::vector<std::string> violations = panel->violations();
        // On failure the first violation is shown.
        QVERIFY2(violations.empty(), violations.empty() ? "" : violations.front().c_str());
    }
    // COM6 ends with code 1: the write went through, but the read-back differs in one byte.
    QCOMPARE(rows[QStringLiteral("COM6")][QStringLiteral("code")].toInt(), 1);
    QCOMPARE(rows[QStringLiteral("COM6")][QStringLiteral("verify")].toString(),
             QStringLiteral("1 byte differs"));
    QCOMPARE(rows[QStringLiteral("COM6")][QStringLiteral("verdict")].toString(),
             QStringLiteral("mismatch"));
    // The unplugged panel ends with code 3 and no verify value, because the write stopped partway.
    const QJsonObject lost = rows[Device(unplugged)];
    QCOMPARE(lost[QStringLiteral("code")].toInt(), 3);
    QCOMPARE(lost[QStringLiteral("result")].toString(),
             QStringLiteral("write failed, partly written"));
    QCOMPARE(lost[QStringLiteral("verdict")].toString(), QStringLiteral("partly-written"));
    QVERIFY(lost[QStringLiteral("verify")].isNull());
    QCOMPARE(rows[Device(silent)][QStringLiteral("code")].toInt(), 3);
    QCOMPARE(rows[Device(silent)][QStringLiteral("verdict")].toString(),
             QStringLiteral("no-answer"));
    QCOMPARE(silent.writesStored(), 0);
    // A missing node and a busy one share one result text and code 3, and their rows have no
    // verdict key.
    for (const QString& closed : {missing, Device(held)}) {
        QCOMPARE(rows[closed][QStringLiteral("code")].toInt(), 3);
        QCOMPARE(rows[closed][QStringLiteral("result")].toString(),
                 QStringLiteral("COM Port 無法開啟"));
        QVERIFY(!rows[closed].contains(QStringLiteral("verdict"))); // nothing was tried
    }
    // held received no bytes and no read command, so the CLI never talked to it.
    QCOMPARE(held.readCommands() + int(held.received().size()), 0);
    // A port that did not open is recorded with the file and image meant for
    // it, as a single port's write records it.
    QString problem;
    const std::optional<QList<HistoryEntry>> entries = History::read(&problem);
    QVERIFY2(entries, qPrintable(problem));
    // Seven entries, one per port, including the two that never opened.
    QCOMPARE(entries->size(), 7);
    for (const HistoryEntry& entry : *entries) {
        QCOMPARE(entry.file, QFileInfo(file).absoluteFilePath());
        QCOMPARE(entry.fingerprint, QString::fromStdString(Fingerprint(image)));
    }

    // Each failure is told under its own port, with what to do.
    const QString err = run.err;
    // section finds a block that starts with a line holding exactly the label and a colon and runs
    // to the next line starting with a non-space character; an empty string means there is no such
    // block.
    const auto section = [&](const QString& label) {
        const qsizetype at = err.indexOf(QLatin1Char('\n') + label + QStringLiteral(":\n"));
        const qsizetype next = err.indexOf(QRegularExpression(QStringLiteral("\n\\S")), at + 1);
        return at < 0 ? QString() : err.mid(at, next < 0 ? -1 : next - at);
    };
    QVERIFY2(section(Device(unplugged)).contains(QStringLiteral("partly new")), qPrintable(err));
    QVERIFY2(section(Device(silent)).contains(QStringLiteral("No answer from the panel")),
             qPrintable(err));
    QVERIFY2(section(Device(held)).contains(QStringLiteral("The port is busy")), qPrintable(err));
    // The mismatch block lists offset 100, set by wrongByteAt above, with spaces around it.
    QVERIFY2(section(QStringLiteral("COM6 (%1)").arg(Device(mismatch)))
                 .contains(QStringLiteral("   100  ")),
             qPrintable(err));
    // A port that finished without fault gets no block of its own.
    QVERIFY(section(QStringLiteral("COM5 (%1)").arg(Device(healthy1))).isEmpty());
    // Without a terminal, plain stamped lines; no redrawing.
    QVERIFY(!err.contains(QStringLiteral("\x1b[")));
    // Expected stamped line: [HH:MM:SS], the port, its device in parentheses, then the outcome.
    QVERIFY2(err.contains(QRegularExpression(QStringLiteral(
                 "\\[\\d\\d:\\d\\d:\\d\\d\\] COM5 \\([^)]+\\): write complete, verify: match"))),
             qPrintable(err));
}

void CliBatchTest::readIntoOneFilePerPort() {
    sim::VirtualPanel first(Options()), second(Options());
    sim::PanelOptions cut = Options();
    // The answer is cut to 200 of the 512 bytes, so this port's read fails.
    cut.answerBytes = 200;
    sim::VirtualPanel shortAnswer(cut);
    first.setMemory(Pattern(11));
    second.setMemory(Pattern(12));
    for (sim::VirtualPanel* panel : {&first, &second, &shortAnswer})
        QVERIFY(Start(*panel));
    m_config->mapPort(5, Device(first));
    m_config->mapPort(6, Device(second));
    const QString dir = path(QStringLiteral("site/floor2"));

    // On a terminal: one line per port, redrawn in place while a port is busy
    // (held a moment of real time on simulated time, where the reads take none).
    TransferHold hold(shortAnswer, 17);
    // The thread waits until the hold is reached, lets 300 ms of real time pass, then releases the
    // transfer, which gives the terminal display time to redraw.
    std::thread release([&] {
        while (!hold.reached())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        hold.go();
    });
    const CliRun run =
        RunCli({QStringLiteral("read"), QStringLiteral("--port"), QStringLiteral("COM5-COM6"),
                QStringLiteral("--port"), Device(shortAnswer), QStringLiteral("-o"), dir},
               true);
    // Joined before the checks so that the thread has finished before the hold and the panels go
    // out of scope.
    release.join();
    QCOMPARE(run.code, 3);
    // Only the two good ports leave files, each named after its COM name; the short answer leaves
    // none.
    QCOMPARE(QDir(dir).entryList(QDir::Files),
             (QStringList{QStringLiteral("COM5.SPD"), QStringLiteral("COM6.SPD")}));
    QCOMPARE(ReadBytes(QDir(dir).filePath(QStringLiteral("COM5.SPD"))), Bytes(Pattern(11)));
    QCOMPARE(ReadBytes(QDir(dir).filePath(QStringLiteral("COM6.SPD"))), Bytes(Pattern(12)));
    // ESC [3A moves the cursor up three lines, one per port, so the block is redrawn in place.
    QVERIFY2(run.err.contains(QStringLiteral("\x1b[3A")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("200 of 512 bytes")), qPrintable(run.err));
    const QStringList table = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A heading and one row per port, in the order the ports were given.
    QCOMPARE(table.size(), 4);
    QVERIFY(table[0].startsWith(QStringLiteral("Port")));
    QVERIFY2(table[1].contains(QStringLiteral("read complete")) &&
                 table[1].contains(QDir(dir).filePath(QStringLiteral("COM5.SPD"))),
             qPrintable(run.out));
    QVERIFY2(table[3].contains(QStringLiteral("read failed")), qPrintable(run.out));
}

void CliBatchTest::ctrlCStopsEveryPortAndReleasesIt() {
    if (!OnRealLine())
        QSKIP("a signal to the program: the real-time form");
    sim::VirtualPanel a(OnPseudoTerminal()), b(OnPseudoTerminal());
    for (sim::VirtualPanel* panel : {&a, &b})
        QVERIFY(panel->start().ok());
    const QString file = path(QStringLiteral("room.SPD"));
    QVERIFY(WriteBytes(file, Bytes(Pattern(5))));

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config->dir());
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(KEYLOOM_CLI),
              {QStringLiteral("write"), file, QStringLiteral("--json"), QStringLiteral("--port"),
               Device(a), QStringLiteral("--port"), Device(b)});
    QVERIFY(cli.waitForStarted());
    // Ctrl-C once both panels have taken data frames.
    const std::size_t some = 17 + 3 * 17;
    // The wait allows 30 s, because pseudo-terminals run in real time.
    QTRY_VERIFY_WITH_TIMEOUT(a.received().size() >= some && b.received().size() >= some, 30000);
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(10000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // 130 is 128 plus SIGINT's number 2.
    QCOMPARE(cli.exitCode(), 130);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("write it again")), qPrintable(err));
    const QMap<QString, QJsonObject> rows = Rows(QString::fromUtf8(cli.readAllStandardOutput()));
    QCOMPARE(rows.size(), 2);
    for (const QJsonObject& row : rows) {
        // Every row marks the port as stopped and tells the user to write it again.
        QVERIFY(row[QStringLiteral("stopped")].toBool());
        QVERIFY2(row[QStringLiteral("note")].toString().contains(QStringLiteral("write it again")),
                 qPrintable(row[QStringLiteral("note")].toString()));
    }
    for (sim::VirtualPanel* panel : {&a, &b}) {
        // Neither panel stored the interrupted write.
        QCOMPARE(panel->writesStored(), 0);
        SerialPort again; // released
        // Opening the device again succeeds only because the CLI released each port on its way
        // out.
        QVERIFY(again.open(panel->devicePath()).ok());
    }
}

// QTEST_GUILESS_MAIN gives a main that runs the slots without a GUI application; the moc include
// supplies the Q_OBJECT code for the class defined in this file.
QTEST_GUILESS_MAIN(CliBatchTest)
#include "test_cli_batch.moc"

// Four panels, two holding the image already: those two are skipped, the
// others written, and the summary counts them apart. Every transfer leaves one
// whole line in the history, though the ports end at about the same time.
void CliBatchTest::skipSameOnFourPortsAndTheirHistory() {
    const SpdImage image = Pattern(31);
    // The image's fingerprint is expected in every row and every history line.
    const QString fingerprint = QString::fromStdString(Fingerprint(image));
    const QString file = path(QStringLiteral("room.SPD"));
    QVERIFY(WriteBytes(file, Bytes(image)));
    std::vector<std::unique_ptr<sim::VirtualPanel>> panels;
    QStringList args{QStringLiteral("write"), file, QStringLiteral("--skip-same")};
    for (int i = 0; i < 4; ++i) {
        panels.push_back(std::make_unique<sim::VirtualPanel>(Options()));
        // The panels at i = 0 and 2 already hold the image; those at 1 and 3 each hold a different
        // pattern.
        panels.back()->setMemory(i % 2 == 0 ? image : Pattern(40 + i));
        QVERIFY(Start(*panels.back()));
        // COM5 to COM8 map to the four panels in order, so the range below names all of them.
        m_config->mapPort(5 + i, Device(*panels.back()));
    }
    args << QStringLiteral("--port") << QStringLiteral("COM5-COM8");
    const QString history = path(QStringLiteral("history.jsonl"));
    const ScopedHistory scopedHistory(history);

    const CliRun written = RunCli(args);
    // On failure, stderr is shown.
    QVERIFY2(written.code == 0, qPrintable(written.err));
    QVERIFY2(written.out.contains(QStringLiteral(
                 "Panels written: 2, skipped (held the image already): 2, failed: 0")),
             qPrintable(written.out));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(panels[std::size_t(i)]->memory(), image);
        // The panels that were skipped stored no write; the others stored one each.
        QCOMPARE(panels[std::size_t(i)]->writesStored(), i % 2 == 0 ? 0 : 1);
        // A row is found by the text "COM<n> "; value(0) gives an empty string when no line
        // matches, which then fails the check.
        const QString row = written.out.split(QLatin1Char('\n'))
                                .filter(QStringLiteral("COM%1 ").arg(5 + i))
                                .value(0);
        QVERIFY2(row.contains(fingerprint) &&
                     row.contains(i % 2 == 0 ? QStringLiteral("already held")
                                             : QStringLiteral("write complete")),
                 qPrintable(written.out));
    }

    // Now every panel holds it: all four skipped, told in JSON too.
    const CliRun again = RunCli(args + QStringList{QStringLiteral("--json")});
    QCOMPARE(again.code, 0);
    const QMap<QString, QJsonObject> rows = Rows(again.out);
    QCOMPARE(rows.size(), 4);
    for (const QJsonObject& row : rows) {
        QVERIFY2(row[QStringLiteral("skipped")].toBool(), qPrintable(again.out));
        QCOMPARE(row[QStringLiteral("fingerprint")].toString(), fingerprint);
        QCOMPARE(row[QStringLiteral("code")].toInt(), 0);
    }

    // Eight whole lines, each an entry with every field.
    const QByteArray text = ReadBytes(history);
    // A final newline shows that the last entry was written whole.
    QVERIFY(text.endsWith('\n'));
    const QList<QByteArray> lines = text.trimmed().split('\n');
    // Eight lines: four ports over two runs.
    QCOMPARE(lines.size(), 8);
    QMap<QString, QStringList> results;
    for (const QByteArray& line : lines) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // Every line has ten fields, and fromJsonLine must accept it too.
        QCOMPARE(object.size(), 10);
        const std::optional<HistoryEntry> entry = History::fromJsonLine(line);
        QVERIFY2(entry, line.constData());
        QCOMPARE(entry->program, QStringLiteral("keyloom-cli"));
        QCOMPARE(entry->operation, QStringLiteral("write"));
        QCOMPARE(entry->file, QFileInfo(file).absoluteFilePath());
        QCOMPARE(entry->fingerprint, fingerprint);
        // The recorded device is the path the settings map the port to, read back from
        // Ports/<port>.
        QCOMPARE(entry->device, m_config->get(QStringLiteral("Ports/") + entry->port).toString());
        // Times are stored in UTC.
        QVERIFY(entry->time.timeSpec() == Qt::UTC);
        results[entry->port] << entry->result;
    }
    QCOMPARE(results.keys(), (QStringList{QStringLiteral("COM5"), QStringLiteral("COM6"),
                                          QStringLiteral("COM7"), QStringLiteral("COM8")}));
    // Per port, the first run's result comes before the second's: the panels at i = 0 and 2 are
    // skipped twice, the others are ok and then skipped.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(results[QStringLiteral("COM%1").arg(5 + i)],
                 (QStringList{i % 2 == 0 ? QStringLiteral("skipped") : QStringLiteral("ok"),
                              QStringLiteral("skipped")}));
    }
}

// The history is a record only: one that cannot be written (a file stands
// where its folder should be, which binds root too) fails no transfer and is
// told once per run, also with --quiet; --no-history writes none.
void CliBatchTest::historyNeverFailsATransfer_data() {
    QTest::addColumn<QString>("historyPath");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("told");
    // Columns: the history path inside the temporary folder, extra flags, the expected number of
    // lines in the history, and how often the warning appears.
    QTest::newRow("kept") << "history.jsonl" << QStringList{} << 2 << 0;
    // blocker is a plain file, so blocker/history.jsonl cannot be created.
    QTest::newRow("folder is a file") << "blocker/history.jsonl" << QStringList{} << 0 << 1;
    QTest::newRow("folder is a file, --quiet")
        << "blocker/history.jsonl" << QStringList{QStringLiteral("--quiet")} << 0 << 1;
    QTest::newRow("--no-history") << "history.jsonl" << QStringList{QStringLiteral("--no-history")}
                                  << 0 << 0;
}

void CliBatchTest::historyNeverFailsATransfer() {
    QFETCH(QString, historyPath);
    QFETCH(QStringList, extra);
    QFETCH(int, lines);
    QFETCH(int, told);
    // Made in every row; only the rows whose path lies under blocker are affected by it.
    QVERIFY(WriteBytes(path(QStringLiteral("blocker")), "not a folder"));
    const QString history = path(historyPath);
    const ScopedHistory scopedHistory(history);
    sim::VirtualPanel a(Options()), b(Options());
    for (sim::VirtualPanel* panel : {&a, &b})
        QVERIFY(Start(*panel));
    const QString dir = path(QStringLiteral("read"));

    const CliRun run =
        RunCli(QStringList{QStringLiteral("read"), QStringLiteral("--port"), Device(a),
                           QStringLiteral("--port"), Device(b), QStringLiteral("-o"), dir} +
               extra);
    QVERIFY2(run.code == 0, qPrintable(run.err));
    // Both reads saved their files, whatever happened to the history.
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
    QCOMPARE(run.err.count(QStringLiteral("history of transfers could not be written")), told);
    // For a history that was never made, ReadBytes gives the marker text, which holds no newline,
    // so the count is 0.
    QCOMPARE(ReadBytes(history).count('\n'), lines);
    // With no lines, the file must not exist at all, not even as an empty file.
    if (lines == 0)
        QVERIFY(!QFileInfo::exists(history));
}
