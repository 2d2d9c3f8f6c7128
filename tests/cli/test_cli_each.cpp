// write --each: one line, panels swapped on it by hand. The virtual panel is
// taken off the line and a new one (a new memory) put on, as an installer
// unplugs one panel and plugs in the next. The panels run on simulated time;
// a Ctrl-C ends the run in-process and its flag stays up for the rest of the
// process, so CTest runs each case in a process of its own. The case that
// signals a keyloom-cli process runs in the real-time form.
#include <csignal>
#include <thread>

#include <signal.h>

#include <QProcess>
#include <QtTest>

#include "link/serial_port.h"
#include "sim/virtual_panel.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/panel_behind_port.h"
#include "tests/support/real_time_panel.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

sim::PanelOptions Options() {
    return OnThisRunsLine(RealTimePanelOptions());
}

// Lets `us` pass on `line` while the tool works on it: on simulated time until
// its clock has moved on that far (the tool's probes move it), else real time.
void Pass(const sim::VirtualPanel& line, std::int64_t us) {
    if (!line.simulatedTime()) {
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        return;
    }
    Clock& clock = line.toolLine()->clock();
    const std::int64_t until = clock.nowUs() + us;
    while (clock.nowUs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Waits (on real time, as the tool works) until `done`; false after a minute.
template <class Condition> bool WaitUntil(Condition done) {
    const QDeadlineTimer limit(60000);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// keyloom-cli in-process on a thread of its own, as it runs until interrupted.
// The test itself ignores SIGINT: while the command runs its handler takes the
// signal, and a signal that comes after it is harmless.
class Background {
public:
    explicit Background(QStringList args) {
        std::signal(SIGINT, SIG_IGN);
        m_thread = std::thread([this, args] { m_run = RunCli(args, true); });
    }
    ~Background() { interrupt(); }
    const CliRun& interrupt() {
        if (m_thread.joinable()) {
            std::raise(SIGINT);
            m_thread.join();
        }
        return m_run;
    }

private:
    CliRun m_run;
    std::thread m_thread;
};

} // namespace

class CliEachTest : public QObject {
    Q_OBJECT
private slots:
    void everyPanelIsWrittenOnce();
    void everyPortServesItsOwnPanels();
    void ctrlCInTheMiddleOfAWrite();
};

void CliEachTest::everyPanelIsWrittenOnce() {
    TempConfig config;
    QTemporaryDir tmp;
    sim::VirtualPanel line(Options());
    line.setConnected(false); // the workbench starts with no panel on the cable
    QVERIFY(line.start().ok());
    std::unique_ptr<PortStandIn> standIn;
    if (line.toolLine())
        standIn = PlaceBehind(8, line);
    else
        config.mapPort(8, QString::fromStdString(line.devicePath()));
    const SpdImage image = Pattern(7);
    const QString file = tmp.filePath(QStringLiteral("site.SPD"));
    QVERIFY(WriteBytes(file, Bytes(image)));
    const QString backups = tmp.filePath(QStringLiteral("backups"));

    Background run({QStringLiteral("write"), QStringLiteral("--port"), QStringLiteral("COM8"), file,
                    QStringLiteral("--verify"), QStringLiteral("--each"),
                    QStringLiteral("--backup"), backups});

    // Nothing happens without a panel.
    Pass(line, 2'500'000);
    QCOMPARE(line.readCommands(), 0);

    // The first panel: written, verified, then left on the line for several
    // probes, which only read.
    line.setMemory(Pattern(1));
    line.setConnected(true);
    QVERIFY(WaitUntil([&] { return line.writesStored() == 1; }));
    const int readsAfterWrite = line.readCommands();
    QVERIFY(WaitUntil([&] { return line.readCommands() >= readsAfterWrite + 4; }));
    QCOMPARE(line.writesStored(), 1);
    QCOMPARE(line.memory(), image);

    // Swapped for the second: a moment with no panel, then a new memory.
    line.setConnected(false);
    Pass(line, 3'500'000);
    line.setMemory(Pattern(2));
    line.setConnected(true);
    QVERIFY(WaitUntil([&] { return line.writesStored() == 2; }));
    const int readsAfterSecond = line.readCommands();
    QVERIFY(WaitUntil([&] { return line.readCommands() >= readsAfterSecond + 3; }));
    QCOMPARE(line.writesStored(), 2);
    line.setConnected(false);

    // Ctrl-C between panels ends the loop at once, with the count.
    const CliRun& result = run.interrupt();
    QCOMPARE(result.code, 0);
    QVERIFY2(result.out.contains(QStringLiteral("Panels done: 2, failed: 0")),
             qPrintable(result.out));
    QCOMPARE(result.err.count(QLatin1Char('\a')), 2);
    QVERIFY2(result.err.contains(QStringLiteral("panel 2: write complete, verify: match")),
             qPrintable(result.err));
    QCOMPARE(line.writesStored(), 2);
    const std::vector<std::string> violations = line.violations();
    QVERIFY2(violations.empty(), violations.empty() ? "" : violations.front().c_str());

    // Each panel's earlier memory under a name of its own.
    const QStringList saved = QDir(backups).entryList(QDir::Files, QDir::Name);
    QCOMPARE(saved.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(QRegularExpression(QStringLiteral("^COM8-\\d{8}T\\d{6}Z-000%1\\.SPD$").arg(i + 1))
                     .match(saved[i])
                     .hasMatch(),
                 qPrintable(saved[i]));
        QCOMPARE(ReadBytes(QDir(backups).filePath(saved[i])), Bytes(Pattern(i + 1)));
    }
}

void CliEachTest::everyPortServesItsOwnPanels() {
    TempConfig config;
    QTemporaryDir tmp;
    sim::VirtualPanel first(Options()), second(Options());
    second.setConnected(false); // its panel comes later
    std::vector<std::unique_ptr<PortStandIn>> standIns;
    for (sim::VirtualPanel* line : {&first, &second}) {
        QVERIFY(line->start().ok());
        if (line->toolLine())
            standIns.push_back(PlaceBehind(8 + int(standIns.size()), *line));
    }
    const SpdImage image = Pattern(8);
    const QString file = tmp.filePath(QStringLiteral("site.SPD"));
    QVERIFY(WriteBytes(file, Bytes(image)));

    Background run({QStringLiteral("write"), QStringLiteral("--port"),
                    QString::fromStdString(first.devicePath()), QStringLiteral("--port"),
                    QString::fromStdString(second.devicePath()), file, QStringLiteral("--each")});
    QVERIFY(WaitUntil([&] { return first.receivedCount() > 17 * 20; }));
    second.setConnected(true);
    QVERIFY(WaitUntil([&] { return first.writesStored() == 1 && second.writesStored() == 1; }));
    // Both probe again, waiting for their panels to be taken off (a probe, the
    // read-back that a write now makes, then the next probe); Ctrl-C ends both
    // at once.
    QVERIFY(WaitUntil([&] { return first.readCommands() >= 3 && second.readCommands() >= 3; }));
    const CliRun& result = run.interrupt();
    QCOMPARE(result.code, 0);
    QVERIFY2(result.out.contains(QStringLiteral("Panels done: 2, failed: 0")),
             qPrintable(result.out));
    for (sim::VirtualPanel* line : {&first, &second}) {
        QCOMPARE(line->memory(), image);
        QCOMPARE(line->writesStored(), 1);
    }
}

void CliEachTest::ctrlCInTheMiddleOfAWrite() {
    if (qEnvironmentVariableIsEmpty("KEYLOOM_PANEL_LINE"))
        QSKIP("a signal to a keyloom-cli process: the real-time form");
    QTemporaryDir tmp;
    sim::PanelOptions options = RealTimePanelOptions();
    options.inProcess = false; // a process reaches it by its device node
    sim::VirtualPanel line(options);
    line.setMemory(Pattern(3));
    QVERIFY(line.start().ok());
    const QString file = tmp.filePath(QStringLiteral("site.SPD"));
    QVERIFY(WriteBytes(file, Bytes(Pattern(4))));

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.path()); // no settings of the machine's
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(KEYLOOM_CLI),
              {QStringLiteral("write"), QStringLiteral("--port"),
               QString::fromStdString(line.devicePath()), file, QStringLiteral("--each")});
    QVERIFY(cli.waitForStarted());
    // SIGTERM once data frames have begun.
    QTRY_VERIFY_WITH_TIMEOUT(line.received().size() >= std::size_t(17 + 17 + 2 * 17), 30000);
    ::kill(pid_t(cli.processId()), SIGTERM);
    QVERIFY(cli.waitForFinished(10000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 143);
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(out.contains(QStringLiteral("Panels done: 0, failed: 1 (1 stopped in the middle of "
                                         "the write: write it again)")),
             qPrintable(out));
    QVERIFY2(err.contains(QStringLiteral("panel 1: write failed")), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1Char('\a')), "bells only on a terminal");
    QCOMPARE(line.writesStored(), 0);
    // The port is free again.
    SerialPort again;
    QVERIFY(again.open(line.devicePath()).ok());
}

QTEST_GUILESS_MAIN(CliEachTest)
#include "test_cli_each.moc"
