// The window's transfers against the virtual panel on an in-process line
// behind a COM number, on every platform: on simulated time, or on the
// machine's clock with KEYLOOM_PANEL_LINE=in-process (the real-time form).
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "sim/simulated_line.h"
#include "sim/virtual_panel.h"
#include "core/cell_codec.h"
#include "ui/cell_edit.h"
#include "ui/demo_setup.h"
#include "ui/tab_control.h"
#include "ui/window_keys.h"
#include "tests/support/panel_behind_port.h"
#include "tests/support/pattern.h"
#include "tests/support/real_time_panel.h"
#include "tests/ui/ui_fixture.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

constexpr int kPanelPort = 8; // COM8 stands on the virtual panel

SpdImage Pattern(int seed) {
    return PatternImage(seed);
}

sim::PanelOptions Line(sim::PanelOptions options = RealTimePanelOptions()) {
    return OnThisRunsLine(options);
}

} // namespace

class TransfersTest : public QObject {
    Q_OBJECT
private slots:
    void init() { m_config = std::make_unique<TempConfig>(); }
    void cleanup() {
        m_standIns.clear();
        m_config.reset();
    }

    void writeThenReadBackInAFreshWindow();
    void silentPanelFailsTheWriteAndChangesNothing();
    void hangUpDuringAWriteFailsIt();
    void stopAndCloseDuringTransfers();
    void checkAfterWriteTellsWhatThePanelHolds();
    void shortAnswerLeavesImageAndViewsAlone();
    void completeReadIsOneStepThatGivesTheEditsBack();
    void stopQuestionClosesWhenTheWriteEnds();
    void demoPanelStandsBehindTheChosenPortAndStoresNothing_data();
    void demoPanelStandsBehindTheChosenPortAndStoresNothing();
    void chosenPortGetsEveryCallOfTheTransfers();

private:
    // A window whose stored choice is the panel's port. A later panel stands
    // in front of an earlier one; a window keeps the line it opened.
    std::unique_ptr<Window> OpenWindow(sim::VirtualPanel& panel) {
        m_standIns.push_back(PlaceBehind(kPanelPort, panel));
        m_config->set(QStringLiteral("ComPortIndex"), kPanelPort - 1);
        auto w = std::make_unique<Window>();
        w->show();
        [&] { QVERIFY((*w)->portSelector().isOpen()); }();
        return w;
    }
    static QString Text(const Window& w, const char* label) {
        return w.child<QLabel>(QLatin1String(label))->text();
    }
    static bool WaitForEnd(const Window& w, int ms) {
        return QTest::qWaitFor([&] { return !w->transfers().isRunning(); }, ms);
    }

    std::unique_ptr<TempConfig> m_config;
    std::vector<std::unique_ptr<PortStandIn>> m_standIns;
};

void TransfersTest::writeThenReadBackInAFreshWindow() {
    sim::VirtualPanel panel(Line());
    QVERIFY(panel.start().ok());
    const SpdImage edited = [&] {
        auto w = OpenWindow(panel);
        PutImage(*w->form, Pattern(3));
        // A list edit, committed by the pointer over the margin: K4 = 布幕上.
        w->child<QComboBox>(QStringLiteral("ComboBox7"))->setCurrentIndex(1);
        w->hoverMargin();
        // A byte typed into the grid, then straight to the button: it goes too.
        w->child<TabControl>(QStringLiteral("TabControl1"))->setCurrentIndex(1);
        CellEdit* cell = (*w)->byteGrid().cell(10);
        cell->setFocus(Qt::TabFocusReason);
        cell->selectAll();
        QTest::keyClicks(cell, QStringLiteral("5A"));
        SpdImage sent = (*w)->image();
        sent[10] = 0x5A;
        const bool editedBefore = (*w)->hasUnsavedEdits();
        TransferHold hold(panel, 17 * 3); // in the data frames
        QTest::mouseClick(w->child<QPushButton>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
        [&] {
            QVERIFY(editedBefore);
            QVERIFY((*w)->transfers().isRunning());
            QTRY_VERIFY_WITH_TIMEOUT(hold.reached(), 5000);
            // One transfer at a time, on the port it started on.
            for (const char* name : {"SpeedButton2", "ComboBox1"})
                QVERIFY2(!w->child(QLatin1String(name))->isEnabled(), name);
            QTRY_COMPARE_WITH_TIMEOUT(Text(*w, "Label6"), QStringLiteral("燒錄中 ..."), 2000);
            // An edit made while the write runs does not reach the frames still to go.
            (*w)->document().setByte(500, std::uint8_t(sent[500] ^ 0xFF), QStringLiteral("edit"));
            hold.go();
            QVERIFY(WaitForEnd(*w, 25000));
            QCOMPARE(Text(*w, "Label6"), QStringLiteral("燒錄成功"));
            QCOMPARE(Text(*w, "Label3"), QStringLiteral("1"));
            // Read back and found whole: the bar is full.
            QCOMPARE(w->child<QProgressBar>(QStringLiteral("ProgressBar1"))->value(), 128);
            QCOMPARE(panel.readCommands(), 1);
            // The panel holds the image of the click: the edit made since is
            // not kept, until it is undone.
            QVERIFY((*w)->hasUnsavedEdits());
            (*w)->undo();
            QVERIFY(!(*w)->hasUnsavedEdits());
            qInfo("read-back after the write took %lld ms", (*w)->transfers().lastCheckMs());
            for (const char* name : {"SpeedButton1", "SpeedButton2", "ComboBox1"})
                QVERIFY2(w->child(QLatin1String(name))->isEnabled(), name);
        }();
        return sent;
    }();
    QCOMPARE(int(edited[147]), 1);
    QCOMPARE(int(edited[10]), 0x5A);
    QCOMPARE(panel.memory(), edited);
    for (const std::string& v : panel.violations())
        qWarning("%s", v.c_str());
    QVERIFY(panel.violations().empty());

    auto fresh = OpenWindow(panel);
    QTest::mouseClick(fresh->child<QPushButton>(QStringLiteral("SpeedButton2")), Qt::LeftButton);
    QVERIFY(WaitForEnd(*fresh, 25000));
    QCOMPARE(Text(*fresh, "Label6"), QStringLiteral("讀取完成"));
    QCOMPARE(Text(*fresh, "Label86"), QStringLiteral("512"));
    QCOMPARE(fresh->child<QProgressBar>(QStringLiteral("ProgressBar1"))->value(), 128);
    QCOMPARE((*fresh)->image(), edited);
    QCOMPARE(fresh->child<QComboBox>(QStringLiteral("ComboBox7"))->currentText(),
             QStringLiteral("布幕上"));
    QCOMPARE((*fresh)->byteGrid().cell(1)->text(), QString::fromStdString(ByteToHex(edited[1])));
}

void TransfersTest::silentPanelFailsTheWriteAndChangesNothing() {
    sim::PanelOptions options;
    options.silent = true;
    sim::VirtualPanel panel(Line(options));
    QVERIFY(panel.start().ok());
    auto w = OpenWindow(panel);
    QTest::mouseClick(w->child<QPushButton>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    QVERIFY(WaitForEnd(*w, 5000));
    QCOMPARE(Text(*w, "Label6"), QStringLiteral("燒錄失敗"));
    QCOMPARE(Text(*w, "Label3"), QStringLiteral("DEVIEC NAME "));
    QCOMPARE(w->child<QProgressBar>(QStringLiteral("ProgressBar1"))->value(), 0);
    QCOMPARE(panel.received().size(), std::size_t(17)); // the command frame and nothing more
}

void TransfersTest::hangUpDuringAWriteFailsIt() {
    sim::PanelOptions options;
    options.hangUpAfter = 17 + 3 * 17 + 5; // in the middle of data frame 3
    sim::VirtualPanel panel(Line(options));
    QVERIFY(panel.start().ok());
    auto w = OpenWindow(panel);
    QTest::mouseClick(w->child<QPushButton>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    QVERIFY(WaitForEnd(*w, 10000));
    QCOMPARE(Text(*w, "Label6"), QStringLiteral("燒錄失敗"));
    // The user must act: told at once, with the reason also on the status label.
    QCOMPARE(w->messages.size(), 1);
    QVERIFY2(w->messages[0].contains(QStringLiteral("partly written")), qPrintable(w->messages[0]));
    QCOMPARE(w->child(QStringLiteral("Label6"))->toolTip(), w->messages[0]);
    // The port no longer claims to be open.
    QCOMPARE(Text(*w, "Label18"), QStringLiteral("COM Port 無法開啟"));
    QVERIFY(!(*w)->portSelector().isOpen());
}

void TransfersTest::stopAndCloseDuringTransfers() {
    sim::VirtualPanel panel(Line());
    QVERIFY(panel.start().ok());
    auto w = OpenWindow(panel);
    PutImage(*w->form, Pattern(2)); // not the blank start image, which would ask first
    auto* write = w->child<QPushButton>(QStringLiteral("SpeedButton1"));
    auto* read = w->child<QPushButton>(QStringLiteral("SpeedButton2"));
    QElapsedTimer timer;

    // Esc during a write asks; "no" lets it go on, "yes" stops it.
    // In a pause between data frames, where a write spends nearly all its time.
    auto hold = std::make_unique<TransferHold>(panel, 17 * 3);
    QTest::mouseClick(write, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(hold->reached(), 5000);
    w->answer = false;
    QTest::keyClick((*w).form.get(), Qt::Key_Escape);
    QCOMPARE(w->questions.size(), 1);
    QTest::qWait(600);
    QVERIFY((*w)->transfers().isRunning());
    w->answer = true;
    timer.start();
    QTest::mouseClick(write, Qt::LeftButton); // the running write's own button
    hold->go();
    QVERIFY(WaitForEnd(*w, 2000));
    qInfo("write stopped %lld ms after the answer", timer.elapsed());
    QCOMPARE(w->questions.size(), 2);
    QCOMPARE(Text(*w, "Label6"), QStringLiteral("燒錄失敗"));
    QVERIFY((*w)->transfers().lastReport().reason.contains(QStringLiteral("partly")));
    QCOMPARE(panel.writesStored(), 0);
    QVERIFY(w->messages.isEmpty()); // the user chose it

    // A read stops at once, without a question.
    hold.reset(); // one hold at a time
    hold = std::make_unique<TransferHold>(panel, 3); // within the read command's paced bytes
    QTest::mouseClick(read, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(hold->reached(), 2000);
    timer.start();
    QTest::keyClick((*w).form.get(), Qt::Key_Escape);
    hold->go();
    QVERIFY(WaitForEnd(*w, 2000));
    qInfo("read stopped %lld ms after Esc", timer.elapsed());
    QCOMPARE(w->questions.size(), 2);
    QCOMPARE(Text(*w, "Label6"), QStringLiteral("讀取失敗"));

    // Closing during a write asks the same question and closes once stopped.
    hold.reset();
    hold = std::make_unique<TransferHold>(panel, 17 * 3);
    QTest::mouseClick(write, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(hold->reached() && (*w)->transfers().isWritingFrames(), 5000);
    w->answer = false;
    (*w)->close();
    QCOMPARE(w->questions.size(), 3);
    QTest::qWait(200);
    QVERIFY((*w)->isVisible());
    w->answer = true;
    timer.start();
    (*w)->close();
    hold->go();
    QTRY_VERIFY_WITH_TIMEOUT(!(*w)->isVisible(), 1000);
    qInfo("window closed %lld ms after the answer", timer.elapsed());
    QCOMPARE(m_config->get(QStringLiteral("ComPortIndex")).toInt(), kPanelPort - 1);
}

// Three panels at once (the check's outcomes take a write each): one that
// stores a byte wrongly, one that never answers the read-back, and a wrong one
// with the check turned off in the settings.
void TransfersTest::checkAfterWriteTellsWhatThePanelHolds() {
    using End = TransferReport::End;
    struct Row {
        const char* name;
        sim::PanelOptions options;
        bool verify;
        End end;
        QString status;
        bool told;
    };
    sim::PanelOptions wrong;
    wrong.wrongByteAt = 10;
    sim::PanelOptions silentCheck;
    silentCheck.answerBytes = 0;
    const Row rows[] = {
        {"mismatch", wrong, true, End::Failed, QStringLiteral("燒錄失敗"), true},
        {"no answer to the check", silentCheck, true, End::NotVerified, {}, false},
        {"check off", wrong, false, End::Succeeded, QStringLiteral("燒錄成功"), false},
    };
    std::vector<std::unique_ptr<sim::VirtualPanel>> panels;
    std::vector<std::unique_ptr<Window>> windows;
    for (const Row& row : rows) {
        panels.push_back(std::make_unique<sim::VirtualPanel>(Line(row.options)));
        QVERIFY(panels.back()->start().ok());
        m_config->set(QStringLiteral("VerifyWrites"),
                      row.verify ? QStringLiteral("true") : QStringLiteral("false"));
        windows.push_back(OpenWindow(*panels.back()));
        PutImage(*windows.back()->form, Pattern(5));
        (*windows.back())->document().setByte(200, 0x5A, QStringLiteral("edit"));
        QTest::mouseClick(windows.back()->child<QPushButton>(QStringLiteral("SpeedButton1")),
                          Qt::LeftButton);
    }
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const Window& w = *windows[i];
        QVERIFY2(WaitForEnd(w, 60000), row.name);
        const TransferReport& report = w->transfers().lastReport();
        QVERIFY2(report.end == row.end,
                 qPrintable(QString::fromUtf8(row.name) + u' ' + report.reason));
        if (!row.status.isEmpty())
            QCOMPARE(Text(w, "Label6"), row.status);
        QCOMPARE(w.child(QStringLiteral("Label6"))->toolTip(), report.reason);
        QCOMPARE(w.messages.size(), row.told ? 1 : 0);
        QCOMPARE(panels[i]->readCommands(), row.verify ? 1 : 0);
        if (row.end == End::Failed)
            QVERIFY2(report.reason.contains(QStringLiteral("offset 10")),
                     qPrintable(report.reason));
        // Only a write told as a success shows the bar full, and keeps the edit.
        QCOMPARE(w.child<QProgressBar>(QStringLiteral("ProgressBar1"))->value(),
                 row.end == End::Succeeded ? 128 : 124);
        QCOMPARE(w->hasUnsavedEdits(), row.end != End::Succeeded);
    }
}

void TransfersTest::shortAnswerLeavesImageAndViewsAlone() {
    sim::PanelOptions options;
    options.answerBytes = 300;
    sim::VirtualPanel panel(Line(options));
    panel.setMemory(Pattern(9));
    QVERIFY(panel.start().ok());
    auto w = OpenWindow(panel);
    PutImage(*w->form, Pattern(1));
    const SpdImage before = (*w)->image();
    QTest::mouseClick(w->child<QPushButton>(QStringLiteral("SpeedButton2")), Qt::LeftButton);
    QVERIFY(WaitForEnd(*w, 25000));
    // A loaded machine can stretch the read command past what the panel takes
    // as one frame, and it does not answer at all: tried again, as a user would.
    for (int retry = 0; retry < 2 && Text(*w, "Label86") == QStringLiteral("0"); ++retry) {
        QCOMPARE((*w)->image(), before);
        QTest::mouseClick(w->child<QPushButton>(QStringLiteral("SpeedButton2")), Qt::LeftButton);
        QVERIFY(WaitForEnd(*w, 25000));
    }
    QCOMPARE(Text(*w, "Label6"), QStringLiteral("讀取失敗"));
    QCOMPARE(Text(*w, "Label86"), QStringLiteral("300"));
    QCOMPARE((*w)->image(), before);
    QCOMPARE((*w)->byteGrid().cell(0)->text(), QString::fromStdString(ByteToHex(before[0])));
}

// A read over the installer's edits (one still being typed) replaces them as
// one step; undo gives them back. While the read runs, undo does nothing.
void TransfersTest::completeReadIsOneStepThatGivesTheEditsBack() {
    sim::PanelOptions options;
    options.replyDelayMs = 1500; // long enough to press keys while it runs
    sim::VirtualPanel panel(Line(options));
    panel.setMemory(Pattern(9));
    QVERIFY(panel.start().ok());
    auto w = OpenWindow(panel);
    PutImage(*w->form, Pattern(1));
    w->child<TabControl>(QStringLiteral("TabControl1"))->setCurrentIndex(1);
    CellEdit* cell = (*w)->byteGrid().cell(3);
    cell->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(cell, QStringLiteral("5A"));
    QTest::keyClick(cell, Qt::Key_Tab);
    QTest::keyClicks((*w)->byteGrid().cell(4), QStringLiteral("6B")); // not left yet
    SpdImage edited = (*w)->image();
    edited[4] = 0x6B;

    TransferHold hold(panel, 17); // the read command is out; the answer is to come
    Press(*w->form, keys::kRead);
    QVERIFY((*w)->transfers().isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(hold.reached(), 5000);
    Press(*w->form, keys::kUndo);
    QCOMPARE(int((*w)->image()[3]), 0x5A);
    hold.go();
    QVERIFY(WaitForEnd(*w, 25000));
    // A loaded machine can stretch the read command past what the panel takes
    // as one frame. A read that got no answer changes nothing, so it is tried again.
    for (int retry = 0; retry < 2 && Text(*w, "Label6") != QStringLiteral("讀取完成"); ++retry) {
        QCOMPARE(int((*w)->image()[3]), 0x5A); // untouched by the failed read
        Press(*w->form, keys::kRead);
        QVERIFY(WaitForEnd(*w, 25000));
    }
    QVERIFY2(Text(*w, "Label6") == QStringLiteral("讀取完成"),
             qPrintable((*w)->transfers().lastReport().reason));
    QCOMPARE((*w)->image(), Pattern(9));
    QVERIFY(!(*w)->hasUnsavedEdits()); // the panel holds it

    Press(*w->form, keys::kUndo);
    QCOMPARE((*w)->image(), edited);
    QCOMPARE((*w)->byteGrid().cell(4)->text(), QStringLiteral("6B"));
    QVERIFY((*w)->hasUnsavedEdits());
    Press(*w->form, keys::kRedo);
    QCOMPARE((*w)->image(), Pattern(9));
    QVERIFY(!(*w)->hasUnsavedEdits());
}

// The real question box: the write ends (the line drops) while it is open, so
// it closes by itself and the outcome shows.
void TransfersTest::stopQuestionClosesWhenTheWriteEnds() {
    sim::VirtualPanel panel(Line());
    QVERIFY(panel.start().ok());
    auto w = OpenWindow(panel);
    PutImage(*w->form, Pattern(4));
    (*w)->setUserQuestion({});
    // Data frames going. A loaded machine can stretch the write command past
    // what the panel takes as one frame; unanswered, it is tried again. On
    // simulated time the write stands there until the panel goes.
    std::unique_ptr<TransferHold> hold;
    for (int attempt = 0; attempt < 3; ++attempt) {
        hold.reset();
        hold = std::make_unique<TransferHold>(panel, 17 * 3);
        QTest::mouseClick(w->child<QPushButton>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
        if (QTest::qWaitFor([&] { return hold->reached(); }, 5000))
            break;
        hold->go();
        QVERIFY(WaitForEnd(*w, 5000));
    }
    QVERIFY((*w)->transfers().isWritingFrames());
    QString asked;
    bool leftOpen = false;
    QElapsedTimer sinceStop;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (asked.isEmpty()) {
            asked = box->text();
            panel.stop();
            sinceStop.start();
        } else if (sinceStop.elapsed() > 20000) {
            leftOpen = true; // fail rather than wait for ever
            box->reject();
        }
    });
    watch.start(20);
    QTest::keyClick(w->form.get(), Qt::Key_Escape); // returns once the question has gone
    watch.stop();
    QVERIFY(!leftOpen);
    QVERIFY2(asked.contains(QStringLiteral("partly written")), qPrintable(asked));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!(*w)->transfers().isRunning());
    QCOMPARE(Text(*w, "Label6"), QStringLiteral("燒錄失敗"));
    QCOMPARE(w->messages.size(), 1); // the line went, the panel partly written: told at once
    QVERIFY((*w)->isVisible());
}

void TransfersTest::demoPanelStandsBehindTheChosenPortAndStoresNothing_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("port");
    QTest::addRow("no choice stored: COM1") << QVariant() << 1;
    QTest::addRow("COM7 stored and mapped elsewhere") << QVariant(6) << 7;
    QTest::addRow("choice outside the list: COM1") << QVariant(70) << 1;
}

void TransfersTest::demoPanelStandsBehindTheChosenPortAndStoresNothing() {
    QFETCH(QVariant, stored);
    QFETCH(int, port);
    if (stored.isValid())
        m_config->set(QStringLiteral("ComPortIndex"), stored);
    m_config->mapPort(7, QStringLiteral("/nonexistent/ttyKeyloom"));
    DemoSetup demo;
    QCOMPARE(demo.start(), QString());
    QTemporaryDir files;
    {
        Window w(MainWindow::StartOptions{&demo});
        w.show();
        QVERIFY(w->portSelector().isOpen());
        QCOMPARE(w->portSelector().device(), demo.device());
        QVERIFY(w->windowTitle().startsWith(QStringLiteral("Keyloom")));
        QVERIFY(w->windowTitle() != QStringLiteral("Keyloom"));
        const QString tip = w.child(QStringLiteral("Label18"))->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("COM%1").arg(port)) && tip.contains(demo.device()),
                 qPrintable(tip));

        QTest::mouseClick(w.child<QPushButton>(QStringLiteral("SpeedButton2")), Qt::LeftButton);
        QVERIFY(WaitForEnd(w, 25000));
        QVERIFY2(Text(w, "Label6") == QStringLiteral("讀取完成"),
                 qPrintable(w->transfers().lastReport().reason));
        QCOMPARE(w->image(), DemoSetup::SampleRoom());

        // A file title keeps the demo mark; the folder is not remembered.
        const QString saved = files.filePath(QStringLiteral("room.SPD"));
        w->fileActions().setFileDialogs({[] { return QString(); }, [saved] { return saved; }});
        w->fileActions().onSaveClicked();
        QVERIFY(w->windowTitle().startsWith(QStringLiteral("Farrowlink - room.SPD")));
        QVERIFY(w->windowTitle() != QStringLiteral("Farrowlink - room.SPD"));
        w->close();
    }
    QCOMPARE(m_config->get(QStringLiteral("ComPortIndex")), stored);
    QVERIFY(!m_config->get(QStringLiteral("LastFolder")).isValid());
    QCOMPARE(m_config->get(QStringLiteral("Ports/COM%1").arg(port)).isValid(), port == 7);
    // Nor does the read go into the history.
    QVERIFY(!QFile::exists(m_config->historyFile()));
}

// The transfers talk to the port through the window's one line object; each
// call must reach the port, the drain too: a real port without it starts the
// pause after a frame before the frame has left, a frame's time short.
void TransfersTest::chosenPortGetsEveryCallOfTheTransfers() {
    struct CountingLine final : SerialLine {
        int purges = 0, writes = 0, drains = 0, reads = 0;
        Status purge() override {
            ++purges;
            return {};
        }
        Status writeByte(std::uint8_t) override {
            ++writes;
            return {};
        }
        Status drain() override {
            ++drains;
            return {};
        }
        Result<std::size_t> readFor(std::uint8_t*, std::size_t, std::int64_t) override {
            ++reads;
            return std::size_t{0};
        }
        // A stand-in's own time: the transfers must pace by it, not the machine's.
        Clock& clock() override { return ownClock; }
        sim::SimulatedClock ownClock;
    };
    const auto counting = std::make_shared<CountingLine>();
    m_standIns.push_back(
        std::make_unique<PortStandIn>(kPanelPort, counting, QStringLiteral("counting line")));
    m_config->set(QStringLiteral("ComPortIndex"), kPanelPort - 1);
    Window w;
    QVERIFY(w->portSelector().isOpen());
    SerialLine& line = w->portSelector().line();
    const auto counts = [&] {
        return QList<int>{counting->purges, counting->writes, counting->drains, counting->reads};
    };
    const QList<int> before = counts(); // whatever opening the port did
    std::uint8_t byte = 0;
    QVERIFY(line.purge().ok());
    QVERIFY(line.writeByte(0xFE).ok());
    QVERIFY(line.drain().ok());
    QVERIFY(line.readFor(&byte, 1, 0).ok());
    QList<int> calls = counts();
    for (qsizetype i = 0; i < calls.size(); ++i)
        calls[i] -= before[i];
    QCOMPARE(calls, (QList<int>{1, 1, 1, 1}));
    QCOMPARE(&line.clock(), &counting->clock());
}

QTEST_MAIN(TransfersTest)
#include "test_transfers.moc"
