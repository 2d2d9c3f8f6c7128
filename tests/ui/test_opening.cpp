// Every way of opening a file besides the open button: the command line, files
// dropped on the window, the recent files, and a file handed over by a second
// start to the window already running.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include "core/cell_codec.h"
#include "tests/support/pattern.h"
#include "tests/ui/ui_fixture.h"
#include "ui/command_line.h"
#include "ui/demo_setup.h"
#include "ui/open_requests.h"
#include "ui/recent_files.h"
#include "ui/tab_control.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

// Copies the image's bytes into a QByteArray, so two images compare as plain byte arrays and any
// difference shows in the failure output.
QByteArray Bytes(const SpdImage& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
}

// Writes the image to path, replacing any file there. QVERIFY and QCOMPARE return only from this
// helper, so a failed write is recorded while the calling test goes on.
void Write(const QString& path, const SpdImage& image) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The count that write() returns must equal image.size(); a short write fails here instead of
    // later as a wrong image.
    QCOMPARE(f.write(Bytes(image)), qint64(image.size()));
}

// Texts from plain literals, for tables.
QStringList L(std::initializer_list<const char*> texts = {}) {
    // Called with no texts it gives an empty list, which is the "nothing" row of commandLine_data.
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// Where droppedOnTheWindow lets a drop go: a point of the form itself, the Edit1 field, or the E5
// cell, which is on the second tab.
enum class DropOn { Window, CodeField, Cell };

// Drags `data` to `pos` of `form` and lets it go, as the window system would:
// to the control under the point that takes drops, else its nearest parent
// that does. False when the drag was refused (the drop is then not made).
bool DragAndDrop(MainWindow& form, const QPoint& pos, const QMimeData& data) {
    // childAt gives the deepest visible child under pos, or null when the point lies on the form
    // itself.
    QWidget* target = form.childAt(pos);
    if (!target)
        target = &form;
    // The walk stops at the form even when the form takes no drops; the enter event then goes to
    // the form and may be refused.
    while (!target->acceptDrops() && target != &form)
        target = target->parentWidget();
    // Events carry positions in the target's own coordinates, so pos is mapped from the form to
    // the target.
    const QPointF at = target->mapFrom(&form, pos);
    // Offers copy, move and link, so the target picks the action it wants; enter.dropAction() then
    // carries that choice into the drop event.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused enter means no move or drop would follow, so none is sent and the whole drag
    // counts as refused.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at.toPoint(), enter.possibleActions(), &data, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    // QDropEvent takes a QPointF, so the unrounded mapped point is passed here.
    QDropEvent drop(at, enter.dropAction(), &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The result is what the target's drop handler decided, not what it said on enter.
    return drop.isAccepted();
}

} // namespace

// Each test function, and each data row, gets fresh settings, a fresh files folder and a fresh
// home folder from init(), and loses them in cleanup().
class OpeningTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void programTellsItsArgument_data();
    void programTellsItsArgument();
    void fileGivenAtStart_data();
    void fileGivenAtStart();
    void droppedOnTheWindow_data();
    void droppedOnTheWindow();
    void dropsRefusedWhileATransferRuns();
    void recentFilesNewestFirstAndKept();
    void goneRecentFileIsShownAndDroppedWhenPicked();
    void demoStoresNoRecentFiles();
    void secondStartHandsItsFileToTheRunningWindow_data();
    void secondStartHandsItsFileToTheRunningWindow();

private:
    // Absolute path in this test's files folder; a name such as "rooms/" keeps its trailing slash.
    QString path(const QString& name) const { return m_files->path() + u'/' + name; }
    // A window serving the hand-overs of starts whose home is m_home.
    std::unique_ptr<Window> servingWindow() {
        MainWindow::StartOptions options;
        options.openRequestServer = OpenRequestServerName(m_home->path());
        auto w = std::make_unique<Window>(options);
        w->show();
        return w;
    }
    // Rebuilds the menu first, so it shows the current list. It skips separators and every action
    // that entries() lists, and keeps only the text before the first tab.
    QStringList recentShown(Window& w) {
        RecentFiles& recent = w->fileActions().recentFiles();
        recent.updateMenu();
        QStringList texts;
        // The files and their own entries; not what other features add below.
        for (QAction* a : recent.menu()->actions()) {
            if (!a->isSeparator() && !recent.entries().contains(a))
                texts << a->text().section(u'\t', 0, 0);
        }
        return texts;
    }
    // The index counts every action of the rebuilt menu. With i.SPD down to b.SPD listed, index 2
    // is g.SPD, the file that recentFilesNewestFirstAndKept expects to open.
    void pickRecent(Window& w, int index) {
        w->fileActions().recentFiles().updateMenu();
        w->fileActions().recentFiles().menu()->actions().at(index)->trigger();
    }

    // Made in init() and freed in cleanup(), so no test sees the settings or files of another.
    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<QTemporaryDir> m_home;
};

void OpeningTest::init() {
    m_config = std::make_unique<TempConfig>();
    m_files = std::make_unique<QTemporaryDir>();
    m_home = std::make_unique<QTemporaryDir>();
}

// Freed in the reverse order of their creation.
void OpeningTest::cleanup() {
    m_home.reset();
    m_files.reset();
    m_config.reset();
}

// The arguments come after the program name. The other columns are what CommandLine should report:
// the demo flag, the file, and whether it is a usage error.
void OpeningTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("usageError");
    QTest::newRow("nothing") << L() << false << QString() << false;
    QTest::newRow("a file") << L({"room7.SPD"}) << false << "room7.SPD" << false;
    QTest::newRow("demo and a file") << L({"--demo", "room7.SPD"}) << true << "room7.SPD" << false;
    // --demo counts wherever it stands, before or after the file.
    QTest::newRow("a file, then demo")
        << L({"room7.SPD", "--demo"}) << true << "room7.SPD" << false;
    // After "--" a name that starts with "-" is taken as the file, not as an option.
    QTest::newRow("a name like an option, after --")
        << L({"--", "-7.SPD"}) << false << "-7.SPD" << false;
    // For usage errors the file column is empty and never compared; commandLine returns before
    // checking it.
    QTest::newRow("two files") << L({"a.SPD", "b.SPD"}) << false << QString() << true;
    QTest::newRow("an unknown option") << L({"--room", "a.SPD"}) << false << QString() << true;
}

void OpeningTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, demo);
    QFETCH(QString, file);
    QFETCH(bool, usageError);
    // CommandLine takes the whole argument list with the program's name first, hence the "keyloom"
    // in front.
    const CommandLine line(QStringList{QStringLiteral("keyloom")} + arguments);
    // problem() is empty exactly in the rows without a usage error.
    QCOMPARE(line.problem().isEmpty(), !usageError);
    if (usageError) {
        // The problem text carries the usage line, so the user sees how to call the program.
        QVERIFY2(line.problem().contains(QStringLiteral("keyloom [--demo] [file]")),
                 qPrintable(line.problem()));
        return;
    }
    QCOMPARE(line.demo(), demo);
    QCOMPARE(line.file(), file);
    // The help text names the [file] argument in every row that parses.
    QVERIFY(line.helpText().contains(QStringLiteral("[file]")));
}

// The program itself: no window starts for these.
void OpeningTest::programTellsItsArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // what stdout (exit 0) or stderr says
    // --help ends with 0 and prints on stdout. For the other rows the output column is the number
    // of files named, so --demo with a.SPD, b.SPD and c.SPD is four arguments but expects "3".
    QTest::newRow("--help") << L({"--help"}) << 0 << "[檔案]";
    QTest::newRow("two files") << L({"a.SPD", "b.SPD"}) << 2 << "2";
    QTest::newRow("three files, with --demo")
        << L({"--demo", "a.SPD", "b.SPD", "c.SPD"}) << 2 << "3";
}

void OpeningTest::programTellsItsArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcess keyloom;
    // Runs the built program named by KEYLOOM_PROGRAM; these rows end before any window would
    // start.
    keyloom.start(QStringLiteral(KEYLOOM_PROGRAM), arguments);
    // Fails when the program is still running after 60 seconds.
    QVERIFY(keyloom.waitForFinished(60000));
    QCOMPARE(keyloom.exitStatus(), QProcess::NormalExit);
    QCOMPARE(keyloom.exitCode(), exitCode);
    // Exit code 0 reads stdout; any other code reads stderr.
    const QString said = QString::fromUtf8(exitCode == 0 ? keyloom.readAllStandardOutput()
                                                         : keyloom.readAllStandardError());
    QVERIFY2(said.contains(output), qPrintable(said));
    // In the window's language, also the usage.
    QVERIFY2(said.contains(QStringLiteral("[檔案]")), qPrintable(said));
}

// With readable false no file is written, so the open at start fails.
void OpeningTest::fileGivenAtStart_data() {
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("readable");
    QTest::newRow("a file") << false << true;
    QTest::newRow("a file that is not there") << false << false;
    QTest::newRow("with --demo") << true << true;
}

void OpeningTest::fileGivenAtStart() {
    QFETCH(bool, demo);
    QFETCH(bool, readable);
    const QString room = path(QStringLiteral("room7.SPD"));
    if (readable)
        Write(room, PatternImage(7));
    // In the demo row the panel must start with an empty result before the window is given it.
    DemoSetup panel;
    MainWindow::StartOptions options;
    if (demo) {
        QCOMPARE(panel.start(), QString());
        options.demo = &panel;
    }
    // Set in every row, including the one whose file is missing.
    options.fileToOpen = room;
    Window w(options);
    w.show();
    if (readable) {
        QCOMPARE(Bytes(w->image()), Bytes(PatternImage(7)));
        // The title only has to start with this text; the demo row adds more, which the last check
        // of this test looks for.
        QVERIFY(w->windowTitle().startsWith(QStringLiteral("Farrowlink - room7.SPD")));
        QVERIFY(w.messages.isEmpty());
        QVERIFY(!w->hasUnsavedEdits());
    } else {
        // Empty, and told why.
        QCOMPARE(Bytes(w->image()), Bytes(SpdImage{}));
        QCOMPARE(w->windowTitle(), QStringLiteral("Keyloom"));
        QCOMPARE(w.messages.size(), 1);
        QVERIFY2(w.messages[0].contains(QStringLiteral("room7.SPD")), qPrintable(w.messages[0]));
    }
    // "demo" appears in the title exactly in the demo row, whether the file opened or not.
    QCOMPARE(w->windowTitle().contains(QStringLiteral("demo")), demo);
}

void OpeningTest::droppedOnTheWindow_data() {
    // A trailing "/" names a folder, which droppedOnTheWindow creates as rooms.
    QTest::addColumn<QStringList>("dropped"); // names in the files folder; "/" ends a folder
    QTest::addColumn<DropOn>("on");
    QTest::addColumn<bool>("unsavedEdits");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("told"); // part of the message; empty: none
    QTest::newRow("one file") << L({"room7.SPD"}) << DropOn::Window << false << true << QString();
    QTest::newRow("one file on a code field")
        << L({"room7.SPD"}) << DropOn::CodeField << false << true << QString();
    QTest::newRow("one file on a cell")
        << L({"room7.SPD"}) << DropOn::Cell << false << true << QString();
    QTest::newRow("one file over unsaved edits, Discard")
        << L({"room7.SPD"}) << DropOn::Window << true << true << QString();
    // All three rooms exist in every row, so the several-files rows fail only because of the
    // count; the message carries that count.
    QTest::newRow("several files")
        << L({"room7.SPD", "room8.SPD"}) << DropOn::Window << false << false << "2";
    QTest::newRow("several files on a code field")
        << L({"room7.SPD", "room8.SPD", "room9.SPD"}) << DropOn::CodeField << false << false << "3";
    QTest::newRow("a folder") << L({"rooms/"}) << DropOn::Window << false << false << "rooms";
    QTest::newRow("a file that is not there")
        << L({"gone.SPD"}) << DropOn::Window << false << false << "gone.SPD";
}

void OpeningTest::droppedOnTheWindow() {
    QFETCH(QStringList, dropped);
    QFETCH(DropOn, on);
    QFETCH(bool, unsavedEdits);
    QFETCH(bool, opened);
    QFETCH(QString, told);
    // Every row writes all three files, so a refused drop is never caused by a missing file.
    for (const char* name : {"room7.SPD", "room8.SPD", "room9.SPD"})
        Write(path(QLatin1String(name)), PatternImage(7));
    // The folder for the "a folder" row.
    QVERIFY(QDir().mkpath(path(QStringLiteral("rooms"))));
    Window w;
    w.show();
    // setByte leaves an unsaved edit, so the drop must ask first; choice is the answer given to
    // that question.
    if (unsavedEdits) {
        w->document().setByte(3, 0x33, QStringLiteral("edit"));
        w.choice = QMessageBox::Discard;
    }
    QList<QUrl> urls;
    for (const QString& name : dropped)
        urls << QUrl::fromLocalFile(path(name));
    QMimeData data;
    data.setUrls(urls);
    // The first path is also offered as text, so a field that pasted text instead of opening the
    // file would show it; the field check at the end catches that.
    data.setText(urls.first().toLocalFile()); // as file managers offer it too

    QWidget* field = nullptr;
    if (on == DropOn::CodeField) {
        field = w.child(QStringLiteral("Edit1"));
    } else if (on == DropOn::Cell) {
        // E5 is on tab 1; it must be the current tab, or the hidden cell would not be found by
        // childAt.
        w.child<TabControl>(QStringLiteral("TabControl1"))->setCurrentIndex(1);
        field = w.child(QStringLiteral("E5"));
    }
    // The field's text before the drop, to compare after it.
    const QString fieldText = field ? static_cast<QLineEdit*>(field)->text() : QString();
    // A field is aimed at its centre, mapped to form coordinates; otherwise the fixed point 500,50
    // of the form is used.
    const QPoint at = field ? field->mapTo(w.form.get(), field->rect().center()) : QPoint(500, 50);
    // Every row expects the drag to be taken, even the rows that end with a message instead of an
    // opened file.
    QVERIFY(DragAndDrop(*w.form, at, data));
    if (opened) {
        QTRY_VERIFY(w->windowTitle().startsWith(QStringLiteral("Farrowlink - room7.SPD")));
        QCOMPARE(Bytes(w->image()), Bytes(PatternImage(7)));
    } else {
        // QTRY serves events while it waits, so a message shown after the drop has returned still
        // counts.
        QTRY_COMPARE(w.messages.size(), 1);
        QVERIFY2(w.messages[0].contains(told), qPrintable(w.messages[0]));
        QCOMPARE(w->windowTitle(), QStringLiteral("Keyloom"));
    }
    QCOMPARE(w.questions.size(), unsavedEdits ? 1 : 0);
    // Never a path pasted in as text: the field shows what it showed, or the
    // cell the byte of the file.
    if (field) {
        // After an opened drop on a cell, E5 shows byte 5 of pattern 7 as hex; in every other case
        // the field keeps its old text.
        const QString shown = on == DropOn::Cell && opened
                                  ? QString::fromStdString(ByteToHex(PatternImage(7)[5]))
                                  : fieldText;
        QCOMPARE(static_cast<QLineEdit*>(field)->text(), shown);
    }
}

void OpeningTest::dropsRefusedWhileATransferRuns() {
    // A read from a port where nothing answers runs until it is stopped.
    Pty pty;
    // With the pty mapped to port 1 and ComPortIndex 0, the window opens the pty at start, as
    // isOpen() confirms.
    m_config->mapPort(1, pty.path());
    m_config->set(QStringLiteral("ComPortIndex"), 0);
    Write(path(QStringLiteral("room7.SPD")), PatternImage(7));
    Window w;
    w.show();
    QVERIFY(w->portSelector().isOpen());
    // SpeedButton2 starts the read, which isRunning() then confirms.
    QTest::mouseClick(w.child(QStringLiteral("SpeedButton2")), Qt::LeftButton);
    QVERIFY(w->transfers().isRunning());

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(path(QStringLiteral("room7.SPD")))});
    // File drops are refused both on a free point of the form and on Edit1 while the transfer
    // runs.
    QVERIFY(!DragAndDrop(*w.form, QPoint(500, 50), file));
    QVERIFY(!DragAndDrop(*w.form, w.child(QStringLiteral("Edit1"))->geometry().center(), file));
    // Text still goes into a field.
    auto* edit1 = w.child<QLineEdit>(QStringLiteral("Edit1"));
    QMimeData text;
    text.setText(QStringLiteral("R7"));
    // A text drop is still taken and replaces the field's text.
    QVERIFY(DragAndDrop(*w.form, edit1->mapTo(w.form.get(), edit1->rect().center()), text));
    QCOMPARE(edit1->text(), QStringLiteral("R7"));
    // Handed over meanwhile: told, not opened.
    w->openFromOutside(path(QStringLiteral("room7.SPD")));
    QTRY_COMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains(QStringLiteral("room7.SPD")), qPrintable(w.messages[0]));

    // onStopWanted() must report true; the read then has up to 10 seconds to end.
    QVERIFY(w->transfers().onStopWanted());
    QTRY_VERIFY_WITH_TIMEOUT(!w->transfers().isRunning(), 10000);
    // Still the plain title: neither the drops nor the hand-over opened anything during the
    // transfer.
    QCOMPARE(w->windowTitle(), QStringLiteral("Keyloom"));
    // Once the transfer has ended, the same file drop is taken and opens the file.
    QVERIFY(DragAndDrop(*w.form, QPoint(500, 50), file));
    QTRY_VERIFY(w->windowTitle().startsWith(QStringLiteral("Farrowlink - room7.SPD")));
}

// Nine files against a list that keeps eight, so the oldest one falls off.
void OpeningTest::recentFilesNewestFirstAndKept() {
    const QStringList names =
        L({"a.SPD", "b.SPD", "c.SPD", "d.SPD", "e.SPD", "f.SPD", "g.SPD", "h.SPD", "i.SPD"});
    for (const QString& name : names)
        Write(path(name), PatternImage(1));
    {
        Window w;
        w.show();
        QCOMPARE(recentShown(w), QStringList{QStringLiteral("No recent files")});
        w->openFile(path(QStringLiteral("a.SPD")));
        w.answerFileDialogs({}, path(QStringLiteral("saved.SPD")));
        // Saving as saved.SPD adds it in front of a.SPD, so the list becomes saved, a.
        w->fileActions().saveAs();
        // Opened again by another way of naming it: one entry, first again.
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(m_files->path());
        // The relative name resolves to the same absolute path, so a.SPD moves to the front
        // instead of being listed twice; the old folder is then restored.
        w->openFile(QStringLiteral("./a.SPD"));
        QDir::setCurrent(cwd);
        QCOMPARE(w->fileActions().recentFiles().paths(),
                 (QStringList{path(QStringLiteral("a.SPD")), path(QStringLiteral("saved.SPD"))}));
        QCOMPARE(recentShown(w), L({"&1 a.SPD", "&2 saved.SPD", "Clear the list"}));
        // The list becomes i, h, g, f, e, d, c, b, a, saved, and only the first eight are kept: i
        // down to b.
        for (const QString& name : names)
            w->openFile(path(name));
    }
    // The next run has them, the last eight, newest first.
    Window next;
    QStringList expected;
    // names[8] down to names[1] gives i.SPD to b.SPD, newest first.
    for (qsizetype i = names.size() - 1; i >= 1; --i)
        expected << path(names[i]);
    QCOMPARE(next->fileActions().recentFiles().paths(), expected);
    QCOMPARE(m_config->get(QStringLiteral("RecentFiles")).toStringList(), expected);
    QCOMPARE(recentShown(next).first(), QStringLiteral("&1 i.SPD"));
    // Reached from the data page's file tools.
    next.show();
    next.child<TabControl>(QStringLiteral("TabControl1"))->setCurrentIndex(1);
    auto* button = next.child<QToolButton>(QStringLiteral("RecentFilesButton"));
    QVERIFY(button->isVisible());
    QCOMPARE(button->menu(), next->fileActions().recentFiles().menu());
    QCOMPARE(next.child(QStringLiteral("SpeedButtonOpen"))->contextMenuPolicy(),
             Qt::CustomContextMenu);
    // Picking one opens it, asking first about unsaved edits.
    next->document().setByte(0, 0x44, QStringLiteral("edit"));
    // With an unsaved edit and Cancel, one question is asked and nothing opens.
    next.choice = QMessageBox::Cancel;
    pickRecent(next, 2);
    QCOMPARE(next.questions.size(), 1);
    QCOMPARE(next->windowTitle().startsWith(QStringLiteral("Farrowlink")), false);
    next.choice = QMessageBox::Discard;
    // With Discard, g.SPD opens and moves to the front of the list.
    pickRecent(next, 2);
    QVERIFY(next->windowTitle().startsWith(QStringLiteral("Farrowlink - g.SPD")));
    QCOMPARE(next->fileActions().recentFiles().paths().first(), path(QStringLiteral("g.SPD")));
    // And the list can be cleared.
    const QList<QAction*> entries = next->fileActions().recentFiles().menu()->actions();
    // The index of "Clear the list" is found by its text, since its place depends on how many
    // files are listed.
    pickRecent(next, int(std::find_if(entries.begin(), entries.end(),
                                      [](const QAction* a) {
                                          return a->text() == QStringLiteral("Clear the list");
                                      }) -
                         entries.begin()));
    // Clearing also empties the stored setting.
    QVERIFY(m_config->get(QStringLiteral("RecentFiles")).toStringList().isEmpty());
}

void OpeningTest::goneRecentFileIsShownAndDroppedWhenPicked() {
    for (const char* name : {"a.SPD", "b.SPD", "c.SPD"})
        Write(path(QLatin1String(name)), PatternImage(2));
    Window w;
    w.show();
    for (const char* name : {"a.SPD", "b.SPD", "c.SPD"})
        w->openFile(path(QLatin1String(name)));
    // b.SPD is removed after opening, so it is still listed but marked as gone.
    QVERIFY(QFile::remove(path(QStringLiteral("b.SPD"))));
    QCOMPARE(recentShown(w).mid(0, 3), L({"&1 c.SPD", "&2 b.SPD (gone)", "&3 a.SPD"}));
    // Picking the gone entry gives a message with its native path, leaves c.SPD open, and drops
    // b.SPD from both the list and the settings.
    pickRecent(w, 1);
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains(QDir::toNativeSeparators(path(QStringLiteral("b.SPD")))),
             qPrintable(w.messages[0]));
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("Farrowlink - c.SPD")));
    const QStringList left{path(QStringLiteral("c.SPD")), path(QStringLiteral("a.SPD"))};
    QCOMPARE(w->fileActions().recentFiles().paths(), left);
    QCOMPARE(m_config->get(QStringLiteral("RecentFiles")).toStringList(), left);
}

void OpeningTest::demoStoresNoRecentFiles() {
    Write(path(QStringLiteral("a.SPD")), PatternImage(3));
    Write(path(QStringLiteral("b.SPD")), PatternImage(3));
    // The settings start with a.SPD, so the demo run's list starts from it.
    m_config->set(QStringLiteral("RecentFiles"), QStringList{path(QStringLiteral("a.SPD"))});
    DemoSetup panel;
    QCOMPARE(panel.start(), QString());
    // The panel goes in as the demo option, as in fileGivenAtStart.
    Window w(MainWindow::StartOptions{&panel});
    w.show();
    w->openFile(path(QStringLiteral("b.SPD")));
    // This run shows it; the settings do not change.
    QCOMPARE(w->fileActions().recentFiles().paths(),
             (QStringList{path(QStringLiteral("b.SPD")), path(QStringLiteral("a.SPD"))}));
    QCOMPARE(m_config->get(QStringLiteral("RecentFiles")).toStringList(),
             QStringList{path(QStringLiteral("a.SPD"))});
}

void OpeningTest::secondStartHandsItsFileToTheRunningWindow_data() {
    QTest::addColumn<bool>("unsavedEdits");
    // The answer is kept as an int and turned back into a StandardButton; NoButton goes with the
    // row where nothing is asked.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opened");
    QTest::newRow("nothing unsaved") << false << int(QMessageBox::NoButton) << true;
    QTest::newRow("unsaved edits, Discard") << true << int(QMessageBox::Discard) << true;
    QTest::newRow("unsaved edits, Cancel") << true << int(QMessageBox::Cancel) << false;
}

void OpeningTest::secondStartHandsItsFileToTheRunningWindow() {
    QFETCH(bool, unsavedEdits);
    QFETCH(int, answer);
    QFETCH(bool, opened);
    Write(path(QStringLiteral("room8.SPD")), PatternImage(8));
    auto w = servingWindow();
    QVERIFY((*w)->servesOpenRequests());
    // A plain second window starts as before, and leaves the serving to the first.
    MainWindow::StartOptions same;
    same.openRequestServer = OpenRequestServerName(m_home->path());
    Window second(same);
    QVERIFY(!second->servesOpenRequests());

    if (unsavedEdits)
        (*w)->document().setByte(3, 0x33, QStringLiteral("edit"));
    // The image before the hand-over, which must survive the Cancel row unchanged.
    const QByteArray before = Bytes((*w)->image());
    w->choice = QMessageBox::StandardButton(answer);
    // Another window in front, and the running one minimised.
    QWidget other;
    other.show();
    // Another widget is active and the serving window minimised, so the checks below can show that
    // a hand-over raises and restores it.
    other.activateWindow();
    (*w)->showMinimized();

    // `keyloom room8.SPD`, from the folder the file is in.
    QProcess start;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The started program works from m_home, the home the serving window's name was made from.
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path());
    start.setProcessEnvironment(env);
    // The file is named relative to m_files, so the window receives it as an absolute path.
    start.setWorkingDirectory(m_files->path());
    start.start(QStringLiteral(KEYLOOM_PROGRAM), {QStringLiteral("room8.SPD")});
    // The window answers from this event loop, so the wait keeps it running.
    QTRY_COMPARE_WITH_TIMEOUT(start.state(), QProcess::NotRunning, 60000);
    // It handed the file over and ended: no second window.
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    // Exit code 0 with a normal exit: the file was handed over and no second window ran.
    QCOMPARE(start.exitCode(), 0);
    // Raised and restored in every row, even the one where Cancel keeps the file from opening.
    QTRY_VERIFY((*w)->isActiveWindow());
    QVERIFY(!(*w)->isMinimized());
    if (opened) {
        QTRY_VERIFY((*w)->windowTitle().startsWith(QStringLiteral("Farrowlink - room8.SPD")));
        QCOMPARE(Bytes((*w)->image()), Bytes(PatternImage(8)));
    } else {
        QTRY_COMPARE(w->questions.size(), 1);
        QCOMPARE(Bytes((*w)->image()), before);
        QCOMPARE((*w)->windowTitle().startsWith(QStringLiteral("Keyloom")), true);
    }
    // A question is asked only when there were unsaved edits, and no message appears in any row.
    QCOMPARE(w->questions.size(), unsavedEdits ? 1 : 0);
    QVERIFY(w->messages.isEmpty());
    // The second window is left with its plain title.
    QCOMPARE(second->windowTitle(), QStringLiteral("Keyloom"));
}

QTEST_MAIN(OpeningTest)
#include "test_opening.moc"
