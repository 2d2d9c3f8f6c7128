// keyloom-cli against the virtual panel, in-process: on simulated time behind
// the COM number, or (KEYLOOM_PANEL_LINE, the real-time forms) on a
// pseudo-terminal or an in-process line on the machine's clock.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include "core/fingerprint.h"
#include "link/serial_port.h"
#include "link/transfer.h"
#include "sim/virtual_panel.h"
#include "storage/history.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/panel_behind_port.h"
#include "tests/support/real_time_panel.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

constexpr int kPanelPort = 8; // COM8 stands on the virtual panel

sim::PanelOptions Options() {
    return OnThisRunsLine(RealTimePanelOptions());
}

} // namespace

class CliPanelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void writeWithBackupAndVerifyThenReadBack();
    void verifyFindsAByteThePanelStoredWrong();
    void writeIsReadBackUnlessToldNot();
    void skipSameWritesOnlyAPanelThatDiffers_data();
    void skipSameWritesOnlyAPanelThatDiffers();
    void comNumbersWaitForReadableSettings();
    void silentPanel();
    void shortAnswerTouchesNoFileAndStopsTheWrite();
    void lineLostInTheMiddleOfAWrite();
    void busyPort();

private:
    QString path(const QString& name) const { return QDir(m_tmp->path()).filePath(name); }
    // Starts `panel` and stands it behind COM8.
    void start(sim::VirtualPanel& panel) {
        QVERIFY(panel.start().ok());
        if (panel.toolLine())
            m_standIn = PlaceBehind(kPanelPort, panel);
        else
            m_config->mapPort(kPanelPort, QString::fromStdString(panel.devicePath()));
    }

    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<PortStandIn> m_standIn;
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void CliPanelTest::init() {
    m_config = std::make_unique<TempConfig>();
    m_tmp = std::make_unique<QTemporaryDir>();
}

void CliPanelTest::cleanup() {
    m_standIn.reset();
    m_tmp.reset();
    m_config.reset();
}

void CliPanelTest::writeWithBackupAndVerifyThenReadBack() {
    sim::VirtualPanel panel(Options());
    panel.setMemory(Pattern(1));
    start(panel);
    // A short file: its 300 bytes, then 00, reach the panel.
    const QString file = path(QStringLiteral("room.SPD"));
    QVERIFY(WriteBytes(file, Bytes(Pattern(2)).left(300)));
    SpdImage sent{};
    std::copy_n(Pattern(2).begin(), 300, sent.begin());
    const QString backups = path(QStringLiteral("backups/room12"));

    const CliRun write =
        RunCli({QStringLiteral("write"), QStringLiteral("--port"), QStringLiteral("COM8"), file,
                QStringLiteral("--verify"), QStringLiteral("--backup"), backups});
    QVERIFY2(write.code == 0, qPrintable(write.err));
    QVERIFY(write.out.contains(QStringLiteral("write complete")));
    QVERIFY(write.out.contains(QStringLiteral("Verify: read complete, all 512 bytes match.")));
    QVERIFY(write.err.contains(QStringLiteral("300 bytes; bytes 300..511")));
    QVERIFY2(!write.err.contains(QStringLiteral("frame")), "progress only on a terminal");
    QCOMPARE(panel.memory(), sent);
    QCOMPARE(panel.writesStored(), 1);
    const std::vector<std::string> violations = panel.violations();
    QVERIFY2(violations.empty(), violations.empty() ? "" : violations.front().c_str());

    // The backup holds what the panel had before, named after the port and the time.
    const QStringList saved = QDir(backups).entryList(QDir::Files);
    QCOMPARE(saved.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^COM8-\\d{8}T\\d{6}Z\\.SPD$"))
                 .match(saved[0])
                 .hasMatch(),
             qPrintable(saved[0]));
    QCOMPARE(ReadBytes(QDir(backups).filePath(saved[0])), Bytes(Pattern(1)));
    QVERIFY(write.out.contains(saved[0]));

    // Read back by device path, with stderr a terminal: the bytes, and progress.
    const QString back = path(QStringLiteral("back.SPD"));
    const CliRun read =
        RunCli({QStringLiteral("read"), QStringLiteral("--port"),
                QString::fromStdString(panel.devicePath()), QStringLiteral("-o"), back},
               true);
    QCOMPARE(read.code, 0);
    QCOMPARE(ReadBytes(back), Bytes(sent));
    QVERIFY(read.out.contains(QStringLiteral("read complete")));
    QVERIFY2(read.err.contains(QStringLiteral("reading bytes 512 of 512")), qPrintable(read.err));

    // The panel and the short file are the same image.
    const CliRun diff =
        RunCli({QStringLiteral("diff"), file, QStringLiteral("--port"), QStringLiteral("COM8")});
    QCOMPARE(diff.code, 0);
    QVERIFY(diff.out.contains(
        QStringLiteral("B: panel on COM8 (%1)").arg(QString::fromStdString(panel.devicePath()))));
}

void CliPanelTest::verifyFindsAByteThePanelStoredWrong() {
    sim::PanelOptions options = Options();
    options.wrongByteAt = 40;
    sim::VirtualPanel panel(options);
    start(panel);
    const SpdImage image = Pattern(3);
    const QString file = path(QStringLiteral("room.SPD"));
    QVERIFY(WriteBytes(file, Bytes(image)));

    // --quiet keeps the success lines away, but not the finding.
    const CliRun run = RunCli({QStringLiteral("write"), QStringLiteral("--port=COM8"), file,
                               QStringLiteral("--verify"), QStringLiteral("--quiet")});
    QCOMPARE(run.code, 1);
    QVERIFY(!run.out.contains(QStringLiteral("write complete")));
    QVERIFY2(run.out.contains(QStringLiteral("Verify: 1 of 512 bytes differ")),
             qPrintable(run.out));
    const QString row = QStringLiteral("    40  %1    %2     K3 record")
                            .arg(image[40], 2, 16, QLatin1Char('0'))
                            .arg(std::uint8_t(~image[40]), 2, 16, QLatin1Char('0'))
                            .toUpper()
                            .replace(QStringLiteral("K3 RECORD"), QStringLiteral("K3 record"));
    QVERIFY2(run.out.split(QLatin1Char('\n')).contains(row), qPrintable(run.out + row));
    QVERIFY(run.err.contains(QStringLiteral("verify failed")));
}

// The panel acknowledges nothing; only a read-back shows it took the image. A
// plain write reads back now (a panel that stored a byte wrong: exit 1), and
// --no-verify says "written, not verified", never "complete".
void CliPanelTest::writeIsReadBackUnlessToldNot() {
    sim::PanelOptions options = Options();
    options.wrongByteAt = 40;
    sim::VirtualPanel panel(options);
    start(panel);
    const QString file = path(QStringLiteral("room.SPD"));
    QVERIFY(WriteBytes(file, Bytes(Pattern(3))));

    const CliRun checked =
        RunCli({QStringLiteral("write"), QStringLiteral("--port"), QStringLiteral("COM8"), file});
    QCOMPARE(checked.code, 1);
    QVERIFY2(checked.out.contains(QStringLiteral("Verify: 1 of 512 bytes differ")),
             qPrintable(checked.out));
    QVERIFY(!checked.out.contains(QStringLiteral("complete")));
    QCOMPARE(panel.readCommands(), 1);

    const CliRun sent = RunCli({QStringLiteral("write"), QStringLiteral("--port"),
                                QStringLiteral("COM8"), file, QStringLiteral("--no-verify")});
    QCOMPARE(sent.code, 0);
    QVERIFY2(sent.out.startsWith(QStringLiteral("written, not verified: ")), qPrintable(sent.out));
    QVERIFY(!(sent.out + sent.err).contains(QStringLiteral("complete")));
    QCOMPARE(panel.readCommands(), 1);
    QCOMPARE(panel.writesStored(), 2);
}

// --skip-same reads first: a panel that holds the image is not written (no
// write command on the line at all); any other is written and read back as
// usual. Each transfer leaves its line in the history, and a read tells the
// fingerprint the write named.
void CliPanelTest::skipSameWritesOnlyAPanelThatDiffers_data() {
    QTest::addColumn<int>("panelSeed");
    QTest::addColumn<bool>("skipped");
    QTest::newRow("holds the image") << 4 << true;
    QTest::newRow("holds another image") << 1 << false;
}

void CliPanelTest::skipSameWritesOnlyAPanelThatDiffers() {
    QFETCH(int, panelSeed);
    QFETCH(bool, skipped);
    sim::VirtualPanel panel(Options());
    panel.setMemory(Pattern(panelSeed));
    start(panel);
    const SpdImage image = Pattern(4);
    const QString fingerprint = QString::fromStdString(Fingerprint(image));
    const QString file = path(QStringLiteral("room.SPD"));
    QVERIFY(WriteBytes(file, Bytes(image)));
    const QString backups = path(QStringLiteral("backups"));
    const QString history = path(QStringLiteral("history.jsonl"));
    const ScopedHistory scopedHistory(history);

    QElapsedTimer timer;
    timer.start();
    const CliRun write =
        RunCli({QStringLiteral("write"), QStringLiteral("--port"), QStringLiteral("COM8"), file,
                QStringLiteral("--skip-same"), QStringLiteral("--backup"), backups});
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(write.code == 0, qPrintable(write.err));
    QVERIFY2(write.out.contains(fingerprint), qPrintable(write.out));
    QCOMPARE(panel.memory(), image);
    QCOMPARE(panel.writesStored(), skipped ? 0 : 1);
    // A backup is kept only of a panel that was written.
    QCOMPARE(QDir(backups).entryList(QDir::Files).size(), skipped ? 0 : 1);
    const std::vector<sim::ReceivedByte> received = panel.received();
    const bool writeCommand =
        std::any_of(received.begin(), received.end(),
                    [](const sim::ReceivedByte& b) { return b.value == kWriteCommand; });
    if (skipped) {
        QVERIFY2(write.out.contains(QStringLiteral("already held")), qPrintable(write.out));
        QCOMPARE(panel.readCommands(), 1);
        // The read command, and nothing else, went out.
        QCOMPARE(int(received.size()), kFrameLength);
        QVERIFY2(!writeCommand, "no write command goes out to a panel that holds the image");
        // One read, not a write: loosely, since the machine may be busy.
        QVERIFY2(elapsed < 10'000, qPrintable(QString::number(elapsed)));
        qInfo("skipped panel: %lld ms", elapsed);
    } else {
        QVERIFY(writeCommand);
        QVERIFY2(write.out.contains(QStringLiteral("write complete")), qPrintable(write.out));
        QCOMPARE(panel.readCommands(), 2);
        qInfo("written panel: %lld ms", elapsed);
    }

    const QString back = path(QStringLiteral("back.SPD"));
    const CliRun read = RunCli({QStringLiteral("read"), QStringLiteral("--port"),
                                QStringLiteral("COM8"), QStringLiteral("-o"), back});
    QCOMPARE(read.code, 0);
    QVERIFY2(read.out.contains(QStringLiteral("(fingerprint %1)").arg(fingerprint)),
             qPrintable(read.out));

    QString problem;
    const std::optional<QList<HistoryEntry>> entries = History::read(&problem);
    QVERIFY2(entries, qPrintable(problem));
    QCOMPARE(entries->size(), 2);
    const HistoryEntry& written = entries->at(0);
    QCOMPARE(written.operation, QStringLiteral("write"));
    QCOMPARE(written.result, skipped ? QStringLiteral("skipped") : QStringLiteral("ok"));
    QCOMPARE(written.file, QFileInfo(file).absoluteFilePath());
    QCOMPARE(written.fingerprint, fingerprint);
    const HistoryEntry& readBack = entries->at(1);
    QCOMPARE(readBack.operation, QStringLiteral("read"));
    QCOMPARE(readBack.result, QStringLiteral("ok"));
    QCOMPARE(readBack.fingerprint, fingerprint);
    QCOMPARE(readBack.file, QFileInfo(back).absoluteFilePath());
    for (const HistoryEntry& entry : *entries) {
        QCOMPARE(entry.program, QStringLiteral("keyloom-cli"));
        QCOMPARE(entry.port, QStringLiteral("COM8"));
        QCOMPARE(entry.device, QString::fromStdString(panel.devicePath()));
        QVERIFY(entry.seconds > 0);
    }
}

// While the settings file cannot be read, COM8 might stand for any device:
// refused (exit 3), the panel not touched; its device path still works.
void CliPanelTest::comNumbersWaitForReadableSettings() {
#ifdef _WIN32
    QSKIP("the registry cannot be made unreadable as the settings file can");
#endif
    sim::VirtualPanel panel(Options());
    panel.setMemory(Pattern(4));
    start(panel);
    // A panel standing in for COM8 needs no mapping: there may be no file yet.
    if (!QFile::exists(m_config->file()))
        m_config->set(QStringLiteral("VerifyWrites"), QStringLiteral("true"));
    QVERIFY(QFile::remove(m_config->file()));
    QVERIFY(QDir().mkpath(m_config->file())); // a folder in its place: unreadable even to root
    const QString out = path(QStringLiteral("out.SPD"));
    const CliRun com = RunCli({QStringLiteral("read"), QStringLiteral("--port"),
                               QStringLiteral("COM8"), QStringLiteral("-o"), out});
    QCOMPARE(com.code, 3);
    QVERIFY2(com.err.contains(m_config->file()), qPrintable(com.err));
    QCOMPARE(panel.readCommands(), 0);
    const CliRun device =
        RunCli({QStringLiteral("read"), QStringLiteral("--port"),
                QString::fromStdString(panel.devicePath()), QStringLiteral("-o"), out});
    QCOMPARE(device.code, 0);
    QCOMPARE(ReadBytes(out), Bytes(Pattern(4)));
    QVERIFY(QDir(m_config->file()).removeRecursively());
}

void CliPanelTest::silentPanel() {
    sim::PanelOptions options = Options();
    options.silent = true;
    sim::VirtualPanel panel(options);
    start(panel);

    // A write is given up after the handshake; --verbose shows the command frame went out.
    const QString file = path(QStringLiteral("room.SPD"));
    QVERIFY(WriteBytes(file, Bytes(Pattern(4))));
    const CliRun write = RunCli({QStringLiteral("write"), QStringLiteral("--port"),
                                 QStringLiteral("COM8"), file, QStringLiteral("--verbose")});
    QCOMPARE(write.code, 3);
    QVERIFY2(write.err.contains(QStringLiteral("write failed")), qPrintable(write.err));
    QVERIFY(write.err.contains(QStringLiteral("No answer from the panel")));
    QVERIFY(!write.err.contains(QStringLiteral("partly new")));
    const QStringList sentLines =
        write.err.split(QLatin1Char('\n'))
            .filter(QRegularExpression(QStringLiteral("^\\[ *\\d+\\.\\d{6}\\] > [0-9A-F]{2}$")));
    QCOMPARE(sentLines.size(), 17);
    QVERIFY(sentLines[0].endsWith(QStringLiteral("> FF")));
    QCOMPARE(panel.writesStored(), 0);

    // A read waits for the whole deadline (about 21 s), then leaves no file behind.
    const QString out = path(QStringLiteral("new/read.SPD"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("new"))));
    const CliRun read = RunCli({QStringLiteral("read"), QStringLiteral("--port"),
                                QStringLiteral("COM8"), QStringLiteral("-o"), out});
    QCOMPARE(read.code, 3);
    QVERIFY(read.err.contains(QStringLiteral("read failed")));
    QVERIFY(read.err.contains(QStringLiteral("0 of 512 bytes")));
    QCOMPARE(QDir(path(QStringLiteral("new"))).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

void CliPanelTest::shortAnswerTouchesNoFileAndStopsTheWrite() {
    sim::PanelOptions options = Options();
    options.answerBytes = 300;
    sim::VirtualPanel panel(options);
    start(panel);

    const QString kept = path(QStringLiteral("kept.SPD"));
    QVERIFY(WriteBytes(kept, Bytes(Pattern(5))));
    const CliRun read = RunCli({QStringLiteral("read"), QStringLiteral("--port"),
                                QStringLiteral("COM8"), QStringLiteral("-o"), kept});
    QCOMPARE(read.code, 3);
    QVERIFY2(read.err.contains(QStringLiteral("300 of 512 bytes")), qPrintable(read.err));
    // It did answer: not "No answer", but what cuts an answer short.
    QVERIFY2(read.err.contains(QStringLiteral("broke off after 300 of 512 bytes")) &&
                 !read.err.contains(QStringLiteral("No answer")),
             qPrintable(read.err));
    QCOMPARE(ReadBytes(kept), Bytes(Pattern(5)));

    // No backup, no write: the panel sees the read command and nothing after it.
    const QString backups = path(QStringLiteral("backups"));
    const CliRun write =
        RunCli({QStringLiteral("write"), QStringLiteral("--port"), QStringLiteral("COM8"), kept,
                QStringLiteral("--backup"), backups});
    QCOMPARE(write.code, 3);
    QVERIFY(write.err.contains(QStringLiteral("backup: read failed")));
    QVERIFY(write.err.contains(QStringLiteral("nothing was written")));
    QCOMPARE(QDir(backups).entryList(QDir::Files | QDir::Hidden).size(), 0);
    QCOMPARE(panel.readCommands(), 2);
    QCOMPARE(panel.writesStored(), 0);
    QCOMPARE(panel.received().size(), std::size_t(2 * 17));
}

void CliPanelTest::lineLostInTheMiddleOfAWrite() {
    sim::PanelOptions options = Options();
    options.hangUpAfter = 17 + 3 * 17 + 5; // in the middle of data frame 3
    sim::VirtualPanel panel(options);
    start(panel);
    const QString file = path(QStringLiteral("room.SPD"));
    QVERIFY(WriteBytes(file, Bytes(Pattern(6))));
    const CliRun run =
        RunCli({QStringLiteral("write"), QStringLiteral("--port"), QStringLiteral("COM8"), file});
    QCOMPARE(run.code, 3);
    QVERIFY(run.err.contains(QStringLiteral("write failed")));
    // The installer must learn that the panel may now hold a mix of old and new.
    QVERIFY2(run.err.contains(QRegularExpression(
                 QStringLiteral("[34] of 32 data frames had gone out.*partly new"))),
             qPrintable(run.err));
}

void CliPanelTest::busyPort() {
    if (Options().inProcess)
        QSKIP("another program's hold needs a device node (KEYLOOM_PANEL_LINE=pty)");
    sim::VirtualPanel panel(Options());
    start(panel);
    SerialPort holder;
    QVERIFY(holder.open(panel.devicePath()).ok());
    const QString out = path(QStringLiteral("out.SPD"));
    const CliRun run = RunCli({QStringLiteral("read"), QStringLiteral("--port"),
                               QStringLiteral("COM8"), QStringLiteral("-o"), out});
    QCOMPARE(run.code, 3);
    QVERIFY2(run.err.contains(QStringLiteral("COM Port 無法開啟: COM8 -> ")), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("The port is busy")));
    QVERIFY(!QFile::exists(out));
    QCOMPARE(panel.readCommands(), 0);
}

QTEST_GUILESS_MAIN(CliPanelTest)
#include "test_cli_panel.moc"
