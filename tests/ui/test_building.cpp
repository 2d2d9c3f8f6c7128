// The window's tools for a building of panels: the comparison with a file or
// the panel, the fingerprints, the history of transfers, the skip of a write
// the panel already holds, and the handover sheet.
#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/cell_codec.h"
#include "core/fingerprint.h"
#include "sim/virtual_panel.h"
#include "storage/history.h"
#include "storage/settings_store.h"
#include "storage/spd_file.h"
#include "tests/support/pattern.h"
#include "tests/support/panel_behind_port.h"
#include "tests/support/real_time_panel.h"
#include "tests/ui/ui_fixture.h"
#include "ui/cell_edit.h"
#include "ui/image_comparison.h"
#include "ui/key_settings_group.h"
#include "ui/recent_files.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

constexpr int kPanelPort = 8; // COM8 stands on the virtual panel

// The other side of a comparison: `mine` with a linked action (K2), a grid
// cell, the baud byte and a byte the window does not show changed.
SpdImage OtherSide(const SpdImage& mine) {
    SpdImage other = mine;
    other[145] = std::uint8_t((mine[145] + 1) % 16);
    other[10] = std::uint8_t(mine[10] ^ 0x5A);
    other[288] = std::uint8_t((mine[288] + 1) % 5);
    other[400] = std::uint8_t(mine[400] ^ 0xFF);
    return other;
}

// A readable image: valid list entries, so the lists show them.
SpdImage Mine() {
    SpdImage image = PatternImage(7);
    for (int k = 0; k < kKeyCount; ++k)
        image[std::size_t(kLinkActionOffset + k)] = std::uint8_t(k);
    image[288] = 1;
    return image;
}

QAction* Entry(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    qWarning("no entry %s", qPrintable(text));
    return nullptr;
}

QString Fp(const SpdImage& image) {
    return QString::fromStdString(Fingerprint(image));
}

} // namespace

class BuildingTest : public QObject {
    Q_OBJECT
private slots:
    void init() { m_config = std::make_unique<TempConfig>(); }
    void cleanup() {
        m_standIn.reset();
        m_config.reset();
    }

    void comparisonWithAFileMarksTakesAndEnds();
    void comparisonWithThePanelLeavesTheImageAndIsRecorded();
    void skippedAndWrittenWritesAndReadsAreRecorded();
    void historyThatCannotBeWrittenIsToldOnce_data();
    void historyThatCannotBeWrittenIsToldOnce();
    void handoverSheetOfTheImageOnScreen();

private:
    std::unique_ptr<Window> OpenWindow(sim::VirtualPanel& panel) {
        if (panel.toolLine())
            m_standIn = PlaceBehind(kPanelPort, panel);
        else
            m_config->mapPort(kPanelPort, QString::fromStdString(panel.devicePath()));
        m_config->set(QStringLiteral("ComPortIndex"), kPanelPort - 1);
        auto w = std::make_unique<Window>();
        w->show();
        [&] { QVERIFY((*w)->portSelector().isOpen()); }();
        return w;
    }
    static bool WaitForEnd(const Window& w, int ms) {
        return QTest::qWaitFor([&] { return !w->transfers().isRunning(); }, ms);
    }
    QList<HistoryEntry> HistoryLines() const {
        History::waitForAppends(5000); // the window appends on a thread of its own
        QString error;
        const auto entries = History::read(&error);
        if (!entries)
            qWarning("%s", qPrintable(error));
        return entries.value_or(QList<HistoryEntry>());
    }
    // The marks as the views show them: cells, lists, the summary.
    static void CheckMarks(const Window& w, const QList<int>& cells, const QList<int>& lists) {
        for (int i = 0; i < kGridBytes; ++i)
            QVERIFY2(w->byteGrid().cell(i)->isMarkedDifferent() == cells.contains(i),
                     qPrintable(QString::number(i)));
        for (int offset = kLinkActionOffset; offset < kLinkActionOffset + kKeyCount; ++offset)
            QCOMPARE(w->keySettings().listAt(offset)->property("differs").toBool(),
                     lists.contains(offset));
        QCOMPARE(w->keySettings().listAt(kBaudIndexOffset)->property("differs").toBool(),
                 lists.contains(kBaudIndexOffset));
    }

    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<PortStandIn> m_standIn;
};

void BuildingTest::comparisonWithAFileMarksTakesAndEnds() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("room 12.SPD"));
    const SpdImage mine = Mine();
    const SpdImage other = OtherSide(mine);
    QVERIFY(SaveSpdFile(path, other).ok());
    Window w;
    w.show();
    PutImage(*w.form, mine);
    w.answerFileDialogs(path, QString());

    // From the open button's menu, below the recent files.
    RecentFiles& recent = w->fileActions().recentFiles();
    emit recent.menu()->aboutToShow();
    QAction* compare = Entry(*recent.menu(), QStringLiteral("Compare with a file…"));
    QVERIFY(compare);
    QVERIFY(!Entry(*recent.menu(), QStringLiteral("End the comparison"))->isVisible());
    compare->trigger();
    ImageComparison& comparison = w->comparison();
    QVERIFY(comparison.isActive());
    QCOMPARE(w->image(), mine); // the document is not touched
    QVERIFY(!w->hasUnsavedEdits());
    CheckMarks(w, {10, 145}, {145, 288});
    QCOMPARE(
        w->byteGrid().cell(10)->toolTip(),
        QStringLiteral("room 12.SPD holds %1").arg(QString::fromStdString(ByteToHex(other[10]))));
    QCOMPARE(w->keySettings().listAt(145)->toolTip(),
             QStringLiteral("room 12.SPD holds %1")
                 .arg(QString::fromUtf8(kLinkActionTexts[other[145]].data(),
                                        qsizetype(kLinkActionTexts[other[145]].size()))));
    QVERIFY(w->keySettings().listAt(288)->toolTip().endsWith(
        QString::fromUtf8(kBaudTexts[other[288]].data())));
    const auto* summary = w.child<QLabel>(QStringLiteral("ComparisonSummary"));
    QVERIFY(summary->isVisible());
    QCOMPARE(summary->text(), QStringLiteral("4 byte(s) differ from room 12.SPD"));
    const ImageComparison::Counts counts = comparison.counts();
    QCOMPARE(counts.keys, 1);
    QCOMPARE(counts.cells, 2);
    QVERIFY(counts.baud);
    QCOMPARE(counts.hidden, 1);

    // K2's value taken over: one step, undone as one.
    const int steps = w->document().history().count();
    QVERIFY(w->keySettings().takeOtherValue(145));
    QCOMPARE(w->document().history().count(), steps + 1);
    QCOMPARE(w->image()[145], other[145]);
    QCOMPARE(w->keySettings().listAt(145)->currentIndex(), int(other[145]));
    CheckMarks(w, {10}, {288});
    QCOMPARE(summary->text(), QStringLiteral("3 byte(s) differ from room 12.SPD"));
    w->undo();
    QCOMPARE(w->image(), mine);
    CheckMarks(w, {10, 145}, {145, 288});
    // A cell's value, then an edit that makes another cell differ.
    QVERIFY(w->byteGrid().takeOtherValue(10));
    QVERIFY(!w->byteGrid().takeOtherValue(11)); // the same on both sides: no step
    w->document().setByte(11, std::uint8_t(mine[11] ^ 1), QStringLiteral("edit"));
    CheckMarks(w, {11, 145}, {145, 288});
    QCOMPARE(w->byteGrid().cell(10)->toolTip(), QString());

    // Ended from the same menu: no marks, no summary; edits no longer mark.
    emit recent.menu()->aboutToShow();
    QAction* end = Entry(*recent.menu(), QStringLiteral("End the comparison"));
    QVERIFY(end->isVisible());
    end->trigger();
    QVERIFY(!comparison.isActive());
    CheckMarks(w, {}, {});
    QVERIFY(!summary->isVisible());
    w->document().setByte(12, std::uint8_t(mine[12] ^ 1), QStringLiteral("edit"));
    CheckMarks(w, {}, {});
}

void BuildingTest::comparisonWithThePanelLeavesTheImageAndIsRecorded() {
    const SpdImage mine = Mine();
    const SpdImage held = OtherSide(mine);
    sim::VirtualPanel panel(OnThisRunsLine(RealTimePanelOptions()));
    QVERIFY(panel.start().ok());
    panel.setMemory(held);
    auto w = OpenWindow(panel);
    PutImage(*w->form, mine);
    // The status tooltip names the image on screen; the panel is not known yet.
    QVERIFY((*w)->transfers().statusToolTip().contains(Fp(mine)));
    QVERIFY(!(*w)->transfers().statusToolTip().contains(Fp(held)));

    auto* readMenu = w->child<QMenu>(QStringLiteral("ReadMenu"));
    emit readMenu->aboutToShow();
    Entry(*readMenu, QStringLiteral("Compare with the panel"))->trigger();
    QVERIFY((*w)->transfers().isRunning());
    QVERIFY(WaitForEnd(*w, 25000));
    QCOMPARE(w->child<QLabel>(QStringLiteral("Label6"))->text(), QStringLiteral("讀取完成"));
    QCOMPARE((*w)->image(), mine);
    QVERIFY(!(*w)->hasUnsavedEdits());
    QVERIFY((*w)->comparison().isActive());
    CheckMarks(*w, {10, 145}, {145, 288});
    QCOMPARE(w->child<QLabel>(QStringLiteral("ComparisonSummary"))->text(),
             QStringLiteral("4 byte(s) differ from the panel"));
    QCOMPARE((*w)->byteGrid().cell(10)->toolTip(),
             QStringLiteral("The panel holds %1").arg(QString::fromStdString(ByteToHex(held[10]))));
    const QString tip = (*w)->transfers().statusToolTip();
    QVERIFY2(tip.contains(Fp(mine)) && tip.contains(Fp(held)) &&
                 tip.contains(QStringLiteral("COM8")),
             qPrintable(tip));

    // Every value of the panel, one step: the image is the panel's, and the marks go.
    QVERIFY((*w)->comparison().takeAll());
    QCOMPARE((*w)->image(), held);
    CheckMarks(*w, {}, {});
    QCOMPARE(w->child<QLabel>(QStringLiteral("ComparisonSummary"))->text(),
             QStringLiteral("Same as the panel"));
    (*w)->undo();
    QCOMPARE((*w)->image(), mine);
    emit readMenu->aboutToShow();
    Entry(*readMenu, QStringLiteral("End the comparison"))->trigger();
    CheckMarks(*w, {}, {});

    const QList<HistoryEntry> lines = HistoryLines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].program, QStringLiteral("keyloom"));
    QCOMPARE(lines[0].operation, QStringLiteral("compare"));
    QCOMPARE(lines[0].result, QStringLiteral("mismatch"));
    QCOMPARE(lines[0].fingerprint, Fp(held));
    QCOMPARE(lines[0].port, QStringLiteral("COM8"));
    QCOMPARE(lines[0].device, QString::fromStdString(panel.devicePath()));
}

void BuildingTest::skippedAndWrittenWritesAndReadsAreRecorded() {
    QVERIFY(!SettingsStore().skipSameWrite()); // the designed write stays the default
    m_config->set(QStringLiteral("SkipSameWrite"), QStringLiteral("true"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("room.SPD"));
    const SpdImage held = Mine();
    QVERIFY(SaveSpdFile(path, held).ok());
    sim::VirtualPanel panel(OnThisRunsLine(RealTimePanelOptions()));
    QVERIFY(panel.start().ok());
    panel.setMemory(held);
    auto w = OpenWindow(panel);
    QVERIFY((*w)->openFile(path));
    auto* status = w->child<QLabel>(QStringLiteral("Label6"));
    auto* writeButton = w->child<QPushButton>(QStringLiteral("SpeedButton1"));

    // The panel holds the image: read, nothing written, said so in green.
    QElapsedTimer skipped;
    skipped.start();
    QTest::mouseClick(writeButton, Qt::LeftButton);
    QVERIFY(WaitForEnd(*w, 25000));
    const qint64 skippedMs = skipped.elapsed();
    QCOMPARE(status->text(), QStringLiteral("Already in the panel"));
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0x00));
    QCOMPARE(panel.writesStored(), 0);
    QCOMPARE(panel.readCommands(), 1);

    // One byte more: the write goes as designed.
    SpdImage changed = held;
    changed[20] ^= 0x0F;
    (*w)->document().setByte(20, changed[20], QStringLiteral("edit"));
    QElapsedTimer written;
    written.start();
    const QDateTime clicked = QDateTime::currentDateTimeUtc();
    QTest::mouseClick(writeButton, Qt::LeftButton);
    QVERIFY(WaitForEnd(*w, 40000));
    const qint64 writtenMs = written.elapsed();
    QCOMPARE(status->text(), QStringLiteral("燒錄成功"));
    QCOMPARE(panel.writesStored(), 1);
    QCOMPARE(panel.memory(), changed);
    QCOMPARE((*w)->transfers().panelFingerprint(), Fp(changed));
    qInfo("a skipped write took %lld ms, a written one %lld ms", skippedMs, writtenMs);

    QTest::mouseClick(w->child<QPushButton>(QStringLiteral("SpeedButton2")), Qt::LeftButton);
    QVERIFY(WaitForEnd(*w, 25000));
    QVERIFY((*w)->transfers().statusToolTip().contains(Fp(changed)));

    // Without the read-back nobody knows what the panel took: the history
    // says so as keyloom-cli does, and the panel's fingerprint is forgotten.
    m_config->set(QStringLiteral("VerifyWrites"), QStringLiteral("false"));
    SpdImage unchecked = changed;
    unchecked[21] ^= 0x0F;
    (*w)->document().setByte(21, unchecked[21], QStringLiteral("edit"));
    QTest::mouseClick(writeButton, Qt::LeftButton);
    QVERIFY(WaitForEnd(*w, 40000));
    QCOMPARE(panel.writesStored(), 2);
    QCOMPARE((*w)->transfers().panelFingerprint(), QString());

    const QList<HistoryEntry> lines = HistoryLines();
    QCOMPARE(lines.size(), 4);
    const struct {
        const char* operation;
        const char* result;
        SpdImage image;
        QString file;
    } expected[] = {{"write", "skipped", held, path},
                    // Edited since it was opened: room.SPD does not hold it.
                    {"write", "ok", changed, QString()},
                    // What a read brings is the panel's, from no file.
                    {"read", "ok", changed, QString()},
                    // Since that read the image is no file's.
                    {"write", "not-verified", unchecked, QString()}};
    // A line is stamped with when its transfer began, as keyloom-cli stamps it.
    QVERIFY2(qAbs(clicked.msecsTo(lines[1].time)) < writtenMs / 2,
             qPrintable(lines[1].time.toString(Qt::ISODateWithMs)));
    for (int i = 0; i < 4; ++i) {
        const HistoryEntry& line = lines[i];
        QCOMPARE(line.program, QStringLiteral("keyloom"));
        QCOMPARE(line.operation, QLatin1String(expected[i].operation));
        QCOMPARE(line.result, QLatin1String(expected[i].result));
        QCOMPARE(line.fingerprint, Fp(expected[i].image));
        QCOMPARE(line.port, QStringLiteral("COM8"));
        QCOMPARE(line.device, QString::fromStdString(panel.devicePath()));
        QCOMPARE(line.file, expected[i].file);
        QVERIFY(line.seconds > 0);
        QVERIFY(line.time.isValid());
    }
    QVERIFY(lines[0].seconds < lines[1].seconds);
}

void BuildingTest::historyThatCannotBeWrittenIsToldOnce_data() {
    QTest::addColumn<bool>("turnedOff");
    QTest::newRow("unwritable") << false;
    QTest::newRow("turned off") << true;
}

void BuildingTest::historyThatCannotBeWrittenIsToldOnce() {
    QFETCH(bool, turnedOff);
    // A folder that cannot be made, even by root: a file stands where it would be.
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString history = blocker + QStringLiteral("/history.jsonl");
    if (turnedOff)
        m_config->set(QStringLiteral("History"), QStringLiteral("false"));
    sim::VirtualPanel panel(OnThisRunsLine(RealTimePanelOptions()));
    QVERIFY(panel.start().ok());
    panel.setMemory(Mine());
    auto w = OpenWindow(panel);
    qputenv("KEYLOOM_HISTORY", QFile::encodeName(history));
    for (int read = 0; read < 2; ++read) {
        QTest::mouseClick(w->child<QPushButton>(QStringLiteral("SpeedButton2")), Qt::LeftButton);
        QVERIFY(WaitForEnd(*w, 25000));
        // The transfer is what it is, history or not.
        QCOMPARE(w->child<QLabel>(QStringLiteral("Label6"))->text(), QStringLiteral("讀取完成"));
        QCOMPARE((*w)->image(), Mine());
    }
    // Told once the history's own thread has tried.
    History::waitForAppends(5000);
    QTRY_COMPARE(w->messages.size(), turnedOff ? 0 : 1);
    if (!turnedOff)
        QVERIFY2(w->messages[0].contains(history), qPrintable(w->messages[0]));
}

void BuildingTest::handoverSheetOfTheImageOnScreen() {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    Window w;
    w.show();
    PutImage(*w.form, Mine());
    int asked = 0;
    w->fileActions().setFileDialogs({{}, {}, [&] {
                                         ++asked;
                                         return pdf;
                                     }});
    auto* menu = w.child<QMenu>(QStringLiteral("SaveMenu"));
    Entry(*menu, QStringLiteral("Handover sheet (PDF)…"))->trigger();
    QCOMPARE(asked, 1);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(5) == "%PDF-");
    QVERIFY(w.messages.isEmpty());
    // A folder that is not there: told, nothing claimed.
    w->fileActions().setFileDialogs(
        {{}, {}, [&] { return dir.filePath(QStringLiteral("gone/sheet.pdf")); }});
    QVERIFY(!w->fileActions().writeHandoverSheet());
    QCOMPARE(w.messages.size(), 1);
}

QTEST_MAIN(BuildingTest)
#include "test_building.moc"
