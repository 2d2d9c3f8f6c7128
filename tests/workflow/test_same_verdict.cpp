// The window, `keyloom-cli write`, `write --port A --port B` and `write --each`
// all run the one write job, so the same fault gives the same verdict in all
// four. Each front end writes to virtual panels of its own, one for each
// fault, on simulated time behind COM numbers; keyloom-cli runs in-process.
#include <thread>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QtTest>

#include "cli/write_words.h"
#include "sim/virtual_panel.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/panel_behind_port.h"
#include "tests/support/pattern.h"
#include "tests/ui/ui_fixture.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

struct Fault {
    const char* name;
    WriteVerdict verdict;
    // The panel's fault; `probeBytes` come before the write (a probe of --each).
    std::function<void(sim::PanelOptions&, int probeBytes)> set;
};

const Fault kFaults[] = {
    {"silent", WriteVerdict::NoAnswer, [](sim::PanelOptions& o, int) { o.silent = true; }},
    {"no handshake", WriteVerdict::NoAnswer,
     [](sim::PanelOptions& o, int) { o.handshakeBytes = 0; }},
    // In the middle of data frame 3.
    {"unplugged in the write", WriteVerdict::PartlyWritten,
     [](sim::PanelOptions& o, int probeBytes) { o.hangUpAfter = probeBytes + 17 + 3 * 17 + 5; }},
    {"verify mismatch", WriteVerdict::Mismatch,
     [](sim::PanelOptions& o, int) { o.wrongByteAt = 40; }},
    {"read-back unanswered", WriteVerdict::NotVerified,
     [](sim::PanelOptions& o, int) { o.silentAfterWrite = true; }},
};
constexpr int kFaultCount = int(std::size(kFaults));

enum FrontEnd { kWindow, kSingle, kBatch, kEach, kFrontEnds };

// keyloom-cli's words for a verdict: what every CLI front end must print.
cli::WriteWords CliWords(WriteVerdict verdict) {
    WriteJobResult job;
    job.verdict = verdict;
    return cli::WordWrite(job, PortChoice{}, QString(), false);
}

QString Device(const sim::VirtualPanel& panel) {
    return QString::fromStdString(panel.devicePath());
}

// Whether only read commands reached the panel: a probe changes nothing.
bool OnlyReadCommands(const sim::VirtualPanel& panel) {
    const std::vector<sim::ReceivedByte> received = panel.received();
    for (std::size_t i = 0; i < received.size(); i += 17) {
        if (received[i].value != 0xFE)
            return false;
    }
    return true;
}

} // namespace

class SameVerdictTest : public QObject {
    Q_OBJECT
private slots:
    void everyFrontEndGivesTheSameVerdict();
};

void SameVerdictTest::everyFrontEndGivesTheSameVerdict() {
    TempConfig config;
    QTemporaryDir dir;
    const ScopedHistory history(dir.filePath(QStringLiteral("history.jsonl")));
    const SpdImage image = PatternImage(5);
    const QString file = dir.filePath(QStringLiteral("room.SPD"));
    QVERIFY(WriteBytes(file, Bytes(image)));

    std::unique_ptr<sim::VirtualPanel> panels[kFrontEnds][kFaultCount];
    std::vector<std::unique_ptr<PortStandIn>> standIns;
    for (int end = 0; end < kFrontEnds; ++end) {
        for (int f = 0; f < kFaultCount; ++f) {
            sim::PanelOptions options = Simulated();
            kFaults[f].set(options, end == kEach ? 17 : 0);
            panels[end][f] = std::make_unique<sim::VirtualPanel>(options);
            QVERIFY(panels[end][f]->start().ok());
            standIns.push_back(PlaceBehind(1 + end * kFaultCount + f, *panels[end][f]));
        }
    }
    const auto devices = [&](FrontEnd end) {
        QStringList args;
        for (int f = 0; f < kFaultCount; ++f)
            args << QStringLiteral("--port") << Device(*panels[end][f]);
        return args;
    };

    // The window: one for each fault, its panel behind the chosen COM number.
    std::vector<std::unique_ptr<Window>> windows;
    for (int f = 0; f < kFaultCount; ++f) {
        config.set(QStringLiteral("ComPortIndex"), kWindow * kFaultCount + f);
        windows.push_back(std::make_unique<Window>());
        Window& w = *windows.back();
        QVERIFY((*w.form).portSelector().isOpen());
        PutImage(*w.form, image);
        QTest::mouseClick(w.child<QPushButton>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const auto& w : windows) {
                if ((*w->form).transfers().isRunning())
                    return false;
            }
            return true;
        },
        60000));

    // keyloom-cli: each fault's port on its own, all of them in one batch, and
    // all of them served by --each.
    std::vector<CliRun> singles;
    for (int f = 0; f < kFaultCount; ++f)
        singles.push_back(RunCli({QStringLiteral("write"), QStringLiteral("--port"),
                                  Device(*panels[kSingle][f]), file}));
    const CliRun batch =
        RunCli(QStringList{QStringLiteral("write"), QStringLiteral("--json"), file} << devices(kBatch));

    // --each runs until its lines go: once every panel's line has passed two
    // minutes (the write, a read-back that waits out its 21 s, the probes
    // after), the panels are taken away.
    CliRun eachRun;
    std::thread each([&] {
        eachRun = RunCli(QStringList{QStringLiteral("write"), QStringLiteral("--each"), file}
                         << devices(kEach));
    });
    const bool served = QTest::qWaitFor(
        [&] {
            for (const auto& panel : panels[kEach]) {
                if (!panel->hungUp() && panel->toolLine()->clock().nowUs() < 120'000'000)
                    return false;
            }
            return true;
        },
        60000);
    for (const auto& panel : panels[kEach])
        panel->stop();
    each.join();
    QVERIFY(served);
    const QString eachErr = eachRun.err;
    const auto eachTold = [&](int f) {
        return eachErr.contains(Device(*panels[kEach][f]) + QStringLiteral(": panel 1: "));
    };

    const QJsonArray rows = QJsonDocument::fromJson(batch.out.toUtf8()).array();
    QCOMPARE(rows.size(), kFaultCount);
    for (int f = 0; f < kFaultCount; ++f) {
        const Fault& fault = kFaults[f];
        const cli::WriteWords words = CliWords(fault.verdict);
        const QString why = QString::fromUtf8(fault.name);

        const TransferReport& window = (*windows[std::size_t(f)]->form).transfers().lastReport();
        QVERIFY2(window.verdict == fault.verdict, qPrintable(why + u' ' + window.reason));

        const CliRun& single = singles[std::size_t(f)];
        const QString singleSaid = single.out + single.err;
        QVERIFY2(single.code == words.code, qPrintable(why + u'\n' + singleSaid));
        QVERIFY2(singleSaid.contains(words.result + u':'), qPrintable(why + u'\n' + singleSaid));

        const QJsonObject row = rows[f].toObject();
        QCOMPARE(row[QStringLiteral("verdict")].toString(), cli::VerdictName(fault.verdict));
        QCOMPARE(row[QStringLiteral("result")].toString(), words.result);
        QCOMPARE(row[QStringLiteral("code")].toInt(), words.code);

        // --each waits for a panel that answers: a silent line has none, so
        // nothing is written there; every other fault is told as the others tell it.
        if (f == 0) {
            QVERIFY2(!eachTold(f), qPrintable(eachErr));
            QVERIFY(OnlyReadCommands(*panels[kEach][f]));
        } else {
            QVERIFY2(eachErr.contains(Device(*panels[kEach][f]) + QStringLiteral(": panel 1: ") +
                                      words.result),
                     qPrintable(why + u'\n' + eachErr));
        }
    }
}

QTEST_MAIN(SameVerdictTest)
#include "test_same_verdict.moc"
