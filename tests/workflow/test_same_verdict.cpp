// The window, `keyloom-cli write`, `write --port A --port B` and `write --each`
// all run the one write job, so the same fault gives the same verdict in all
// four. Each front end writes to virtual panels of its own, one for each
// fault, all at the same time (a write takes about 17 s; a read-back that gets
// no answer waits 21 s more).
#include <csignal>

#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include "cli/write_words.h"
#include "sim/virtual_panel.h"
#include "tests/support/pattern.h"
#include "tests/support/real_time_panel.h"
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
    const SpdImage image = PatternImage(5);
    const QString file = dir.filePath(QStringLiteral("room.SPD"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
    }

    std::unique_ptr<sim::VirtualPanel> panels[kFrontEnds][kFaultCount];
    for (int end = 0; end < kFrontEnds; ++end) {
        for (int f = 0; f < kFaultCount; ++f) {
            sim::PanelOptions options = RealTimePanelOptions();
            kFaults[f].set(options, end == kEach ? 17 : 0);
            panels[end][f] = std::make_unique<sim::VirtualPanel>(options);
            QVERIFY(panels[end][f]->start().ok());
        }
    }
    const auto devices = [&](FrontEnd end) {
        QStringList args;
        for (int f = 0; f < kFaultCount; ++f)
            args << QStringLiteral("--port") << Device(*panels[end][f]);
        return args;
    };

    // keyloom-cli: each fault's port on its own, all of them in one batch, and
    // all of them served by --each.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.dir());
    std::vector<std::unique_ptr<QProcess>> singles;
    const auto startCli = [&](const QStringList& args) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(KEYLOOM_CLI), args);
        return process;
    };
    for (int f = 0; f < kFaultCount; ++f)
        singles.push_back(startCli({QStringLiteral("write"), QStringLiteral("--port"),
                                    Device(*panels[kSingle][f]), file}));
    const auto batch = startCli(QStringList{QStringLiteral("write"), QStringLiteral("--json"), file}
                                << devices(kBatch));
    const auto each = startCli(QStringList{QStringLiteral("write"), QStringLiteral("--each"), file}
                               << devices(kEach));

    // The window: one for each fault, its panel behind the chosen COM number.
    std::vector<std::unique_ptr<Window>> windows;
    for (int f = 0; f < kFaultCount; ++f) {
        config.mapPort(f + 1, Device(*panels[kWindow][f]));
        config.set(QStringLiteral("ComPortIndex"), f);
        windows.push_back(std::make_unique<Window>());
        Window& w = *windows.back();
        QVERIFY((*w.form).portSelector().isOpen());
        PutImage(*w.form, image);
        QTest::mouseClick(w.child<QPushButton>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    }

    // --each tells each panel on a line of its own; it runs until stopped.
    QString eachErr;
    const auto eachTold = [&](int f) {
        return eachErr.contains(Device(*panels[kEach][f]) + QStringLiteral(": panel 1: "));
    };
    const auto allDone = [&] {
        for (const auto& w : windows) {
            if ((*w->form).transfers().isRunning())
                return false;
        }
        for (const auto& process : singles) {
            if (process->state() != QProcess::NotRunning)
                return false;
        }
        eachErr += QString::fromUtf8(each->readAllStandardError());
        for (int f = 1; f < kFaultCount; ++f) {
            if (!eachTold(f))
                return false;
        }
        return batch->state() == QProcess::NotRunning;
    };
    QVERIFY(QTest::qWaitFor(allDone, 120000));
    ::kill(pid_t(each->processId()), SIGINT);
    QVERIFY(each->waitForFinished(10000));
    eachErr += QString::fromUtf8(each->readAllStandardError());

    const QJsonArray rows = QJsonDocument::fromJson(batch->readAllStandardOutput()).array();
    QCOMPARE(rows.size(), kFaultCount);
    for (int f = 0; f < kFaultCount; ++f) {
        const Fault& fault = kFaults[f];
        const cli::WriteWords words = CliWords(fault.verdict);
        const QString why = QString::fromUtf8(fault.name);

        const TransferReport& window = (*windows[std::size_t(f)]->form).transfers().lastReport();
        QVERIFY2(window.verdict == fault.verdict, qPrintable(why + u' ' + window.reason));

        QProcess& single = *singles[std::size_t(f)];
        const QString singleSaid =
            QString::fromUtf8(single.readAllStandardOutput() + single.readAllStandardError());
        QVERIFY2(single.exitCode() == words.code, qPrintable(why + u'\n' + singleSaid));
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
