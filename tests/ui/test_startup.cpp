// Start-up, the main window's frame, the serial port choice and where it is kept.
#include <unistd.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "link/serial_port.h"
#include "ui/tab_control.h"
#include "tests/ui/ui_fixture.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {
// kOpen is the status text Label18 is expected to show once the chosen port has opened, and
// kFailed is what it shows when no port is selected or opening failed.
const QString kOpen = QStringLiteral("COM Port 開啟中");
const QString kFailed = QStringLiteral("COM Port 無法開啟");
// A path under a folder that does not exist, so any COM number mapped to it fails to open as a
// missing device.
const QString kMissing = QStringLiteral("/nonexistent/ttyKeyloom");
} // namespace

// Each private slot runs as one test, with init before it and cleanup after it, so each test and
// each data row starts from a fresh temporary settings store.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    // Mappings and stored choices made by one test never reach the next, because the store is
    // replaced here and dropped in cleanup.
    void init() { m_config = std::make_unique<TempConfig>(); }
    void cleanup() { m_config.reset(); }

    void startsOnTheMainPageWithItsControls();
    // A slot ending in _data supplies rows: QtTest runs the slot of the same name once per row,
    // and QFETCH reads that row's columns.
    void controlsStandWhereDesigned_data();
    void controlsStandWhereDesigned();
    void portPathFollowsTheSelection_data();
    void portPathFollowsTheSelection();
    void mappedPortOpensAndShowsItsDevice();
    void portListIsReadAgainWhenItOpens();
    void unsavedEditsAskBeforeClosing();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void changingTheChoiceFreesTheOldPort();
    void goodChoiceAfterAFailedOne();
    void storedChoice_data();
    void storedChoice();
    void everyWayOfClosingStoresTheChoice_data();
    void everyWayOfClosingStoresTheChoice();
    void refusedSettingsWriteIsToldOnceAndStartupGoesOn();
    void unreadableSettingsAreToldOnce();

private:
    // Owned for the length of one test and empty between tests.
    std::unique_ptr<TempConfig> m_config;
};

void StartupTest::startsOnTheMainPageWithItsControls() {
    Window w;
    QCOMPARE(w->windowTitle(), QStringLiteral("Keyloom"));
    QCOMPARE(w->size(), QSize(913, 662));
    QCOMPARE(w.child<TabControl>(QStringLiteral("TabControl1"))->currentIndex(), 0);
    QCOMPARE(w.child<QLabel>(QStringLiteral("Label6"))->text(), QStringLiteral(":"));
    QCOMPARE(w.child<QLabel>(QStringLiteral("Label3"))->text(), QStringLiteral("DEVIEC NAME "));
    QCOMPARE(w.child<QLabel>(QStringLiteral("Label86"))->text(), QStringLiteral("SPD FILE :"));
    auto* bar = w.child<QProgressBar>(QStringLiteral("ProgressBar1"));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->maximum(), 128);

    auto* ports = w.child<QComboBox>(QStringLiteral("ComboBox1"));
    // One entry per COM number from COM1 to COM49, so index i is COM(i+1): index 11 is COM12,
    // index 48 is COM49.
    QCOMPARE(ports->count(), 49);
    for (int i = 0; i < 49; ++i)
        QCOMPARE(ports->itemText(i), QStringLiteral("COM%1").arg(i + 1));

    for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton3"}) {
        auto* button = w.child<QPushButton>(QLatin1String(name));
        QCOMPARE(button->font().pointSize(), 14);
        QVERIFY(button->font().bold());
        // Reachable from the keyboard, with the key named in the tooltip.
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
        // Only checks that an opening parenthesis appears in the tooltip, not which key it names;
        // the message prints the whole tooltip on failure.
        QVERIFY2(button->toolTip().contains(u'('), qPrintable(button->toolTip()));
    }
    // Visibility is checked only after show, because isVisible is false for every widget until its
    // window is shown.
    w.show();
    for (const char* name : {"Panel1", "Panel2", "GroupBox1"})
        QVERIFY2(w.child(QLatin1String(name))->isVisible(), name);
    // These panels and the first and last grid cells exist at start-up but are hidden on the first
    // page.
    for (const char* name : {"Panel3", "Panel5", "Panel6", "Panel8", "E0", "E255"})
        QVERIFY2(!w.child(QLatin1String(name))->isVisible(), name);

    // The header fields take the keyboard in their designed order.
    QStringList order;
    QWidget* edit = w.child(QStringLiteral("Edit2"));
    // Steps eight times along the focus chain from Edit2; comparing the joined names checks both
    // which fields take focus and in what order.
    for (int i = 0; i < 8; ++i, edit = edit->nextInFocusChain())
        order << edit->objectName();
    QCOMPARE(order.join(u' '), QStringLiteral("Edit2 Edit3 Edit4 Edit5 Edit1 Edit6 Edit8 Edit9"));
}

void StartupTest::controlsStandWhereDesigned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // A null text means the row's text is not checked, while an empty string means the control
    // must show empty text.
    const struct {
        const char *name, *parent;
        QRect geometry;
        const char* text;
    } rows[] = {
        {"Label1", "Form1", {16, 17, 57, 13}, "Com Port"},
        {"Label18", "Form1", {171, 16, 142, 25}, nullptr},
        {"TabControl1", "Form1", {10, 80, 871, 561}, nullptr},
        {"Panel2", "TabControl1", {688, 32, 178, 506}, nullptr},
        {"Panel1", "TabControl1", {16, 432, 665, 105}, nullptr},
        {"GroupBox1", "TabControl1", {16, 32, 665, 393}, nullptr},
        {"Image1", "Panel2", {8, 8, 153, 113}, nullptr},
        {"ProgressBar1", "Panel2", {10, 100, 160, 17}, nullptr},
        {"Label91", "Panel2", {8, 208, 153, 13}, "Serial Number :"},
        {"Label6", "Panel2", {10, 236, 119, 18}, ":"},
        {"SpeedButton1", "Panel2", {8, 280, 164, 73}, "燒錄 SPD"},
        {"SpeedButton2", "Panel2", {8, 352, 164, 73}, "讀取 SPD"},
        {"SpeedButton3", "Panel2", {8, 424, 164, 65}, "離開"},
        {"Label2", "Panel1", {18, 12, 81, 18}, "SPD FILE"},
        {"Label96", "Panel1", {376, 60, 97, 18}, "Serial Number"},
        {"Edit9", "Panel1", {440, 78, 49, 19}, ""},
        {"Panel3", "TabControl1", {8, 40, 665, 370}, nullptr},
        {"Panel5", "TabControl1", {8, 420, 665, 126}, nullptr},
        {"Panel6", "TabControl1", {8, 40, 665, 370}, nullptr},
        {"Panel8", "TabControl1", {8, 420, 665, 126}, nullptr},
    };
    // Each row is named after its control, and a null text becomes a null QString that the test
    // skips.
    for (const auto& r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.parent)
                              << r.geometry << (r.text ? QString::fromUtf8(r.text) : QString());
}

void StartupTest::controlsStandWhereDesigned() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    Window w;
    // QVERIFY fails the row on a missing control before it is dereferenced.
    QWidget* control = w.child(name);
    QVERIFY(control);
    // The parent is the direct parent widget, and the geometry is relative to it.
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
    if (!text.isNull()) {
        // Text is compared only for labels, buttons and line edits; a control of any other kind
        // passes the text check whatever it shows.
        if (auto* label = qobject_cast<QLabel*>(control))
            QCOMPARE(label->text(), text);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            QCOMPARE(button->text(), text);
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            QCOMPARE(edit->text(), text);
    }
}

// The device names of the COM numbers themselves are tested with the port
// place (tests/ports); here the window follows them.
void StartupTest::portPathFollowsTheSelection_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("device");
    // Each row pairs a combo index with the device its COM number maps to by default; -1 means
    // nothing selected and expects a null device.
    QTest::newRow("item 0") << 0 << QStringLiteral("/dev/ttyS0");
    QTest::newRow("item 9") << 9 << QStringLiteral("/dev/ttyUSB5");
    QTest::newRow("item 48") << 48 << QStringLiteral("/dev/ttyUSB44");
    QTest::newRow("no selection") << -1 << QString();
}

void StartupTest::portPathFollowsTheSelection() {
    QFETCH(int, index);
    QFETCH(QString, device);
    Window w;
    w.pickPort(index);
    QCOMPARE(w->portSelector().device(), device);
    // With no selection the status shows failure; otherwise the first line of the item's tooltip
    // must name the same device as the selector.
    if (index < 0)
        QCOMPARE(w.child<QLabel>(QStringLiteral("Label18"))->text(), kFailed);
    else
        QCOMPARE(w.child<QComboBox>(QStringLiteral("ComboBox1"))
                     ->itemData(index, Qt::ToolTipRole)
                     .toString()
                     .section(QLatin1Char('\n'), 0, 0),
                 device);
}

void StartupTest::mappedPortOpensAndShowsItsDevice() {
    // A pseudo-terminal gives a path that really opens; mapPort takes the 1-based COM number, so
    // COM7 is picked below as index 6.
    Pty pty;
    m_config->mapPort(7, pty.path());
    Window w;
    w.pickPort(6);
    QCOMPARE(w.child<QLabel>(QStringLiteral("Label18"))->text(), kOpen);
    QVERIFY(w->portSelector().isOpen());
    QCOMPARE(w->portSelector().device(), pty.path());
    QCOMPARE(
        w.child<QComboBox>(QStringLiteral("ComboBox1"))->itemData(6, Qt::ToolTipRole).toString(),
        pty.path());
}

// The list reads mapping and devices afresh each time it opens: an entry added
// to the settings file while the window runs shows at once, marked as present.
void StartupTest::portListIsReadAgainWhenItOpens() {
    Window w;
    w.show();
    auto* ports = w.child<QComboBox>(QStringLiteral("ComboBox1"));
    Pty pty;
    m_config->mapPort(12, pty.path());
    m_config->mapPort(13, kMissing);
    // Before the popup the item does not show the new mapping, which proves the list is refreshed
    // by showPopup and not by the settings write.
    QVERIFY(ports->itemData(11, Qt::ToolTipRole).toString() != pty.path());
    ports->showPopup();
    QCOMPARE(ports->itemText(11), QStringLiteral("COM12"));
    QCOMPARE(ports->itemData(11, Qt::ToolTipRole).toString().section(QLatin1Char('\n'), 0, 0),
             pty.path());
    // A present device gives its item a bold font; the item mapped to the missing path has no font
    // data at all.
    QVERIFY(ports->itemData(11, Qt::FontRole).value<QFont>().bold());
    QCOMPARE(ports->itemData(12, Qt::ToolTipRole).toString().section(QLatin1Char('\n'), 0, 0),
             kMissing);
    QVERIFY(!ports->itemData(12, Qt::FontRole).isValid());
    ports->hidePopup();
}

// Closing with edits that were neither saved nor written asks first.
void StartupTest::unsavedEditsAskBeforeClosing() {
    // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's pick
    // would, to count as an edit.
    Window w;
    w.show();
    auto* k1 = w.child<QComboBox>(QStringLiteral("ComboBox4"));
    k1->setCurrentIndex(2);
    emit k1->activated(2);
    // With "no" the close is refused and the window stays; the second close with "yes" hides it,
    // and each close asked exactly once.
    w.answer = false;
    w->close();
    QCOMPARE(w.questions.size(), 1);
    QVERIFY(w->isVisible());
    w.answer = true;
    w->close();
    QCOMPARE(w.questions.size(), 2);
    QVERIFY(!w->isVisible());
}

void StartupTest::portThatCannotBeOpened_data() {
    QTest::addColumn<QString>("why");
    // The hint is only a fragment, so the check survives other wording in the tooltip.
    QTest::addColumn<QString>("hint"); // a part of what the status tooltip says
    QTest::newRow("missing device") << QStringLiteral("missing") << QStringLiteral("plugged in");
    QTest::newRow("held by another open")
        << QStringLiteral("held") << QStringLiteral("another program");
    QTest::newRow("no permission") << QStringLiteral("denied") << QStringLiteral("dialout");
}

void StartupTest::portThatCannotBeOpened() {
    QFETCH(QString, why);
    QFETCH(QString, hint);
    Pty pty;
    // In the "held" row this second port opens the pty first, so the window's open of the same
    // device must fail.
    SerialPort other;
    if (why == QStringLiteral("missing")) {
        m_config->mapPort(3, kMissing);
    } else if (why == QStringLiteral("held")) {
        m_config->mapPort(3, pty.path());
        QVERIFY(other.open(pty.path().toStdString()).ok());
    } else {
        // Root bypasses file permission checks, so under effective uid 0 the no-permission row
        // would open and is skipped.
        if (geteuid() == 0)
            QSKIP("root opens any device; this case runs in the unprivileged pass");
        // A device node we may not open, as /dev/ttyS* (root:dialout) is to most users.
        const QString locked = m_config->dir() + QStringLiteral("/ttyLocked");
        QFile node(locked);
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        // Empty permission flags clear every permission bit, so an unprivileged open of the file
        // is refused.
        QVERIFY(QFile::setPermissions(locked, {}));
        m_config->mapPort(3, locked);
    }
    Window w;
    // Index 2 is COM3, the number every row mapped above.
    w.pickPort(2);
    QCOMPARE(w.child<QLabel>(QStringLiteral("Label18"))->text(), kFailed);
    QVERIFY(!w->portSelector().isOpen());
    const QString tip = w.child<QLabel>(QStringLiteral("Label18"))->toolTip();
    QVERIFY2(tip.contains(hint), qPrintable(tip));
}

void StartupTest::changingTheChoiceFreesTheOldPort() {
    Pty pty;
    m_config->mapPort(5, pty.path());
    m_config->mapPort(6, kMissing);
    Window w;
    w.pickPort(4);
    QVERIFY(w->portSelector().isOpen());
    SerialPort other;
    // While the window holds the pty, a second open fails, which shows the port is held
    // exclusively.
    QVERIFY(!other.open(pty.path().toStdString()).ok());
    w.pickPort(5); // fails, but the old port is already free
    QVERIFY(!w->portSelector().isOpen());
    // After a failed pick the first pty opens again, so the old port was closed before the new
    // open was tried.
    QVERIFY(other.open(pty.path().toStdString()).ok());
}

void StartupTest::goodChoiceAfterAFailedOne() {
    Pty pty;
    m_config->mapPort(2, kMissing);
    m_config->mapPort(3, pty.path());
    Window w;
    auto* label = w.child<QLabel>(QStringLiteral("Label18"));
    // Index 1 is COM2 on the missing path and index 2 is COM3 on the pty; the label must recover
    // from the failure.
    w.pickPort(1);
    QCOMPARE(label->text(), kFailed);
    w.pickPort(2);
    QCOMPARE(label->text(), kOpen);
}

void StartupTest::storedChoice_data() {
    // Further columns: the index selected at start, whether the port opens, and the index found
    // stored after closing.
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored yet
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("storedOnClose");
    // Index 5 is COM6 on a pty; 49 is past the last index 48 and -3 is negative, so nothing is
    // selected and -1 is stored; the text "5x" falls back to index 0.
    QTest::newRow("first run") << QVariant() << 0 << true << 0;
    QTest::newRow("stored 5") << QVariant(5) << 5 << true << 5;
    QTest::newRow("stored 49") << QVariant(49) << -1 << false << -1;
    QTest::newRow("stored -3") << QVariant(-3) << -1 << false << -1;
    QTest::newRow("text 5x") << QVariant(QStringLiteral("5x")) << 0 << true << 0;
}

void StartupTest::storedChoice() {
    QFETCH(QVariant, stored);
    QFETCH(int, selected);
    QFETCH(bool, opens);
    QFETCH(int, storedOnClose);
    // Every port that can be selected stands on a pseudo-terminal.
    Pty ptys[2];
    // COM1 and COM6 are indexes 0 and 5, the only indexes any row selects, so each selected port
    // can open.
    m_config->mapPort(1, ptys[0].path());
    m_config->mapPort(6, ptys[1].path());
    if (stored.isValid())
        m_config->set(QStringLiteral("ComPortIndex"), stored);
    {
        Window w;
        QCOMPARE(w.child<QComboBox>(QStringLiteral("ComboBox1"))->currentIndex(), selected);
        QCOMPARE(w->portSelector().isOpen(), opens);
        QCOMPARE(w.child<QLabel>(QStringLiteral("Label18"))->text(), opens ? kOpen : kFailed);
        // With nothing stored or a text value, index 0 is already written during start-up, before
        // any close.
        if (!stored.isValid() || stored.typeId() == QMetaType::QString)
            QCOMPARE(m_config->get(QStringLiteral("ComPortIndex")).toInt(), 0); // stored at once
        w->close();
        // No row, even a failing one, shows a message.
        QVERIFY(w.messages.isEmpty());
    }
    QCOMPARE(m_config->get(QStringLiteral("ComPortIndex")).toInt(), storedOnClose);
}

void StartupTest::everyWayOfClosingStoresTheChoice_data() {
    QTest::addColumn<bool>("byExitButton");
    QTest::newRow("離開") << true;
    QTest::newRow("close box") << false;
}

void StartupTest::everyWayOfClosingStoresTheChoice() {
    QFETCH(bool, byExitButton);
    Window w;
    w.show();
    w.pickPort(11);                                                     // COM12
    QCOMPARE(m_config->get(QStringLiteral("ComPortIndex")).toInt(), 0); // not stored yet
    if (byExitButton)
        QTest::mouseClick(w.child<QPushButton>(QStringLiteral("SpeedButton3")), Qt::LeftButton);
    else
        w->close();
    QVERIFY(!w->isVisible());
    QVERIFY(w.questions.isEmpty()); // nothing was edited
    QCOMPARE(m_config->get(QStringLiteral("ComPortIndex")).toInt(), 11);
    // A second close request stores nothing more: the stored value stays as it was.
    m_config->set(QStringLiteral("ComPortIndex"), 3);
    w->close();
    QCOMPARE(m_config->get(QStringLiteral("ComPortIndex")).toInt(), 3);
}

void StartupTest::refusedSettingsWriteIsToldOnceAndStartupGoesOn() {
    // A file where the settings folder should be refuses the write even to root.
    QFile blocker(m_config->dir() + QStringLiteral("/Tevrano"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The window is still built despite the refused write; the checks below show start-up
    // finished.
    Window w;
    // Start-up ran to its end: cells built, first page shown, COM1 chosen.
    QVERIFY(w.child(QStringLiteral("E255")));
    QCOMPARE(w.child<QComboBox>(QStringLiteral("ComboBox1"))->currentIndex(), 0);
    // Exactly one message, naming the settings file; after show and close there is still one, so
    // the failed store on closing is not told again.
    QCOMPARE(w.messages.size(), 1);
    QVERIFY(w.messages.first().contains(QStringLiteral("Keyloom.conf")));
    w.show();
    w->close();
    QVERIFY(!w->isVisible());
    QCOMPARE(w.messages.size(), 1);
}

// An unreadable settings file used to be passed over in silence: COM1 chosen,
// every COM number at its default device. Told once, naming the file; the
// failed store of the choice that follows is not told again.
void StartupTest::unreadableSettingsAreToldOnce() {
    m_config->mapPort(8, QStringLiteral("/dev/keyloom-elsewhere"));
    // The settings file is removed and a folder is made at its path, so reading it fails.
    QVERIFY(QFile::remove(m_config->file()));
    QVERIFY(QDir().mkpath(m_config->file())); // a folder in its place: unreadable even to root
    Window w;
    w.show();
    QCOMPARE(w.child<QComboBox>(QStringLiteral("ComboBox1"))->currentIndex(), 0);
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages.first().contains(m_config->file()) &&
                 w.messages.first().contains(QStringLiteral("cannot read its settings file")),
             qPrintable(w.messages.first()));
    w->close();
    QCOMPARE(w.messages.size(), 1);
    // Removes the folder so the settings path is free again after the test.
    QVERIFY(QDir(m_config->file()).removeRecursively());
}

// Creates the application and runs every private slot; the .moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(StartupTest)
#include "test_startup.moc"
