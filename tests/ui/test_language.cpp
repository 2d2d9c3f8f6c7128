// With the window's language loaded, what Keyloom adds to the window (outcome
// reasons, questions) and Qt's own dialog buttons carry no English.
#include <cerrno>

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

#include "link/serial_port.h"
#include "core/fingerprint.h"
#include "link/transfer.h"
#include "storage/spd_file.h"
#include "tests/ui/ui_fixture.h"
#include "ui/demo_setup.h"
#include "ui/transfer_words.h"
#include "ui/cell_edit.h"
#include "ui/command_line.h"
#include "ui/file_actions.h"
#include "ui/image_comparison.h"
#include "ui/image_document.h"
#include "ui/key_settings_group.h"
#include "ui/recent_files.h"
#include "ui/tab_control.h"
#include "ui/translations.h"

using namespace keyloom;
using namespace keyloom::test;

// Translations are installed once for the whole run, and each test gets its own temporary config.
class LanguageTest : public QObject {
    Q_OBJECT
private slots:
    // Every check below depends on the translations being installed.
    void initTestCase() { QVERIFY(InstallTranslations()); }
    void init() { m_config = std::make_unique<TempConfig>(); }
    void cleanup() { m_config.reset(); }
    void noEnglishInWhatTheWindowSays();
    void noEnglishInTheDemoAndTheOpenDialog();
    void unreadableSettingsAreToldInChinese();
    void noEnglishInTheWaysToOpenAFile();
    void noEnglishInTheBuildingTools();

private:
    std::unique_ptr<TempConfig> m_config;
};

void LanguageTest::noEnglishInWhatTheWindowSays() {
    QStringList texts;
    // The words of every write verdict are checked in test_write_words.
    ReadOutcome silent;
    // Three failing reads: no answer, a short answer, and a long answer.
    silent.failure = LineFailure::NoAnswer;
    ReadOutcome shortAnswer;
    // The short answer carries a count, so its reason can give how much arrived.
    shortAnswer.count = 300;
    shortAnswer.failure = LineFailure::ShortAnswer;
    ReadOutcome longAnswer;
    longAnswer.failure = LineFailure::LongAnswer;
    // Both the status and the reason of each report must be free of English.
    for (const TransferReport& r :
         {ReportRead(silent), ReportRead(shortAnswer), ReportRead(longAnswer)})
        texts << r.status << r.reason;

    // A port that does not open, a file that does not load, a busy port.
    m_config->mapPort(3, QStringLiteral("/nonexistent/ttyKeyloom"));
    // Port 3 maps to a path that cannot open and port 4 to the pty, which is opened below so that
    // it is busy.
    Pty pty;
    m_config->mapPort(4, pty.path());
    SerialPort other;
    QVERIFY(other.open(pty.path().toStdString()).ok());
    Window w;
    w.show();
    // After each pick, Label18's tooltip is collected with the device paths removed, since paths
    // are not words.
    for (int index : {2, 3}) {
        w.pickPort(index);
        texts << w.child(QStringLiteral("Label18"))
                     ->toolTip()
                     .remove(pty.path())
                     .remove(QStringLiteral("/nonexistent/ttyKeyloom"));
    }
    // The open dialog returns a missing file, so opening fails with a message.
    w->fileActions().setFileDialogs(
        {[] { return QStringLiteral("/nonexistent/room.SPD"); }, [] { return QString(); }});
    w->fileActions().onOpenClicked();
    // The file name is removed because it is not a word in any language.
    texts << w.messages.replaceInStrings(QStringLiteral("room"), QString());
    auto* k1 = w.child<QComboBox>(QStringLiteral("ComboBox4"));
    // Choosing a list item makes an unsaved edit, so close asks a question; answer false declines
    // it.
    emit k1->activated(1);
    w.answer = false;
    w->close();
    texts << w.questions;
    // The guards and the keys: a write of the blank start image, cells that are
    // no byte, opening over unsaved edits, the tooltips that name the keys.
    Window fresh;
    fresh.show();
    fresh.answer = false;
    // The first click tries to write the blank start image; the second, below, tries to write with
    // cell 10 holding "G1".
    QTest::mouseClick(fresh.child(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    fresh.child<TabControl>(QStringLiteral("TabControl1"))->setCurrentIndex(1);
    fresh->byteGrid().cell(10)->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(fresh->byteGrid().cell(10), QStringLiteral("G1"));
    QTest::mouseClick(fresh.child(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    // Save is also tried while cell 10 holds no byte.
    fresh->fileActions().onSaveClicked();
    // Cell 10 is corrected and a list is changed, so opening a file asks about unsaved edits.
    fresh->byteGrid().cell(10)->setText(QStringLiteral("01"));
    emit fresh.child<QComboBox>(QStringLiteral("ComboBox4"))->activated(2);
    fresh->fileActions().setFileDialogs(
        {[] { return QStringLiteral("/nonexistent/room.SPD"); }, [] { return QString(); }});
    fresh->fileActions().onOpenClicked();
    // Exact counts ensure that each guard above spoke once.
    QCOMPARE(fresh.questions.size(), 2);
    QCOMPARE(fresh.messages.size(), 2);
    texts << fresh.questions.replaceInStrings(QStringLiteral("room"), QString()) << fresh.messages;
    for (const char* name :
         {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButtonOpen", "SpeedButtonSave"})
        texts << fresh.child(QLatin1String(name))->toolTip();
    // Also covers the longer form of the list of unreadable cells.
    texts << UnreadableCellsText({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Qt's own buttons in its dialogs.
    texts << QCoreApplication::translate("QPlatformTheme", "&Yes")
          << QCoreApplication::translate("QPlatformTheme", "&No")
          << QCoreApplication::translate("QPlatformTheme", "Save")
          << QCoreApplication::translate("QPlatformTheme", "Discard")
          << QCoreApplication::translate("QPlatformTheme", "Cancel")
          << QCoreApplication::translate("QFileDialog", "File &name:");

    // An empty text would pass the English check trivially, so each text must also be non-empty.
    for (const QString& text : texts) {
        QVERIFY(!text.isEmpty());
        QVERIFY2(!HasEnglish(text), qPrintable(text));
    }
}

void LanguageTest::noEnglishInTheDemoAndTheOpenDialog() {
    DemoSetup demo;
    // An empty string from start is taken as success.
    QCOMPARE(demo.start(), QString());
    Window w(MainWindow::StartOptions{&demo});
    w.show();
    // The device path and the *.SPD pattern are removed, since they are not words.
    const QStringList texts{
        w->windowTitle(),
        w.child(QStringLiteral("Label18"))->toolTip().remove(demo.device()),
        DemoSetup::optionHelp(),
        FileActions::openFilters().remove(QStringLiteral("*.SPD")),
    };
    for (const QString& text : texts) {
        QVERIFY(!text.isEmpty());
        QVERIFY2(!HasEnglish(text), qPrintable(text));
    }
}

void LanguageTest::unreadableSettingsAreToldInChinese() {
    QVERIFY(QDir().mkpath(m_config->file())); // a folder in its place: unreadable even to root
    Window w;
    // The unreadable config is reported exactly once, while the window is built.
    QCOMPARE(w.messages.size(), 1);
    const QString text = w.messages.first();
    QVERIFY2(text.contains(QStringLiteral("無法讀取設定檔")), qPrintable(text));
    // The config path is removed before the check, since a path may contain Latin letters.
    QVERIFY2(!HasEnglish(QString(text).remove(m_config->file())), qPrintable(text));
    // Removes the folder so that nothing is left in the config's place.
    QVERIFY(QDir(m_config->file()).removeRecursively());
}

// Drops, the recent files, the command line, a file handed over during a transfer.
void LanguageTest::noEnglishInTheWaysToOpenAFile() {
    QTemporaryDir files;
    const QString gone = files.path() + QStringLiteral("/gone.SPD");
    // The recent list names a file that never exists, so choosing it fails.
    m_config->set(QStringLiteral("RecentFiles"), QStringList{gone});
    Pty pty;
    m_config->mapPort(5, pty.path());
    // Port index 4 paired with pty mapping 5 lets the window open the pty at start.
    m_config->set(QStringLiteral("ComPortIndex"), 4);
    Window w;
    w.show();
    QStringList texts;
    // Sends a drag-enter and then a drop to the form, as a real drag from a file manager would.
    const auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(500, 50), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(w.form.get(), &enter);
        QDropEvent drop(QPointF(500, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.form.get(), &drop);
    };
    // Drops a folder, then the missing file twice; the test waits until two messages have come.
    drop({QUrl::fromLocalFile(files.path())});
    drop({QUrl::fromLocalFile(gone), QUrl::fromLocalFile(gone)});
    QTRY_COMPARE(w.messages.size(), 2);
    RecentFiles& recent = w->fileActions().recentFiles();
    recent.updateMenu();
    // Only the part before the tab, minus the file name, is checked as words.
    for (QAction* entry : recent.menu()->actions()) {
        if (!entry->isSeparator())
            texts << entry->text().section(u'\t', 0, 0).remove(QStringLiteral("gone.SPD"));
    }
    // Choosing the missing recent file changes the menu, so it is rebuilt and read again.
    recent.menu()->actions().first()->trigger();
    recent.updateMenu();
    texts << recent.menu()->actions().first()->text() << recent.button()->text()
          << recent.button()->toolTip();
    // A file handed over while a transfer is running gives two more messages before the stop.
    QTest::mouseClick(w.child(QStringLiteral("SpeedButton2")), Qt::LeftButton);
    QVERIFY(w->transfers().isRunning());
    w->openFromOutside(gone);
    QTRY_COMPARE(w.messages.size(), 4);
    w->transfers().onStopWanted();
    QTRY_VERIFY(!w->transfers().isRunning());
    // Paths and file names are removed in both their native and plain forms.
    texts << w.messages.replaceInStrings(QDir::toNativeSeparators(gone), QString())
                 .replaceInStrings(files.path(), QString())
                 .replaceInStrings(QDir(files.path()).dirName(), QString())
                 .replaceInStrings(QStringLiteral("gone.SPD"), QString());

    // Two file arguments are a problem; the usage line is removed from it before the check.
    const CommandLine twoFiles(
        {QStringLiteral("keyloom"), QStringLiteral("a"), QStringLiteral("b")});
    texts << QString(twoFiles.problem()).remove(QStringLiteral("keyloom [--demo] "));
    const CommandLine none({QStringLiteral("keyloom")});
    // Only the help text after "--demo" is checked, minus the word "file".
    texts << none.helpText().section(QStringLiteral("--demo"), 1).remove(QStringLiteral("file"));

    for (const QString& text : texts) {
        QVERIFY(!text.isEmpty());
        QVERIFY2(!HasEnglish(text), qPrintable(text));
    }
}

void LanguageTest::noEnglishInTheBuildingTools() {
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("r.SPD"));
    // The file differs from the blank panel in a cell, a key byte, a byte with no list entry, the
    // baud byte and byte 300.
    SpdImage other{};
    other[10] = 0x31;
    other[145] = 1;    // 布幕上
    other[146] = 0x20; // no entry
    other[288] = 2;
    other[300] = 7;
    QVERIFY(SaveSpdFile(path, other).ok());
    Pty pty;
    m_config->mapPort(5, pty.path());
    m_config->set(QStringLiteral("ComPortIndex"), 4);
    Window w;
    w.show();
    // The open dialog answers with the file just saved.
    w.answerFileDialogs(path, QString());
    QStringList texts;
    w->fileActions().onCompareWithFileClicked();
    ImageComparison& comparison = w->comparison();
    QVERIFY(comparison.isActive());
    texts << comparison.summary() << comparison.details() << comparison.takeText()
          << w->byteGrid().cell(10)->toolTip();
    // The compared key bytes show their differences in the list tooltips.
    for (int offset : {145, 146, 288})
        texts << w->keySettings().listAt(offset)->toolTip();
    // Compares again with the panel as the given side.
    comparison.start(other, ImageComparison::Side::Panel);
    texts << comparison.summary() << comparison.details() << comparison.takeText()
          << w->byteGrid().cell(10)->toolTip();
    for (const char* menu : {"ReadMenu", "SaveMenu"}) {
        for (QAction* entry : w.child<QMenu>(QLatin1String(menu))->actions())
            texts << entry->text();
    }
    // The file name is removed from every text collected so far.
    texts.replaceInStrings(QStringLiteral("r.SPD"), QString());
    // The fingerprints are hex digits, which say nothing in any language.
    texts << QString(w->transfers().statusToolTip())
                 .remove(QString::fromStdString(Fingerprint(w->image())));
    // A history that cannot be written, told after a read that is stopped.
    QFile blocker(files.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    const QString history = blocker.fileName() + QStringLiteral("/history.jsonl");
    // KEYLOOM_HISTORY sends the history to that path, so writing it fails.
    qputenv("KEYLOOM_HISTORY", QFile::encodeName(history));
    QTest::mouseClick(w.child(QStringLiteral("SpeedButton2")), Qt::LeftButton);
    w->transfers().onStopWanted();
    QTRY_VERIFY(!w->transfers().isRunning());
    QTRY_COMPARE(w.messages.size(), 1); // told once the history's thread has tried
    // A sheet that cannot be written.
    w->fileActions().setFileDialogs(
        {{}, {}, [&] { return files.filePath(QStringLiteral("gone/s.pdf")); }});
    // The sheet goes to a folder that does not exist, which gives the second message.
    w->fileActions().writeHandoverSheet();
    QCOMPARE(w.messages.size(), 2);
    // The history path and the sheet path are removed before the check.
    texts << w.messages.replaceInStrings(QDir::toNativeSeparators(history), QString())
                 .replaceInStrings(files.filePath(QStringLiteral("gone/s.pdf")), QString());

    for (const QString& text : texts) {
        QVERIFY(!text.isEmpty());
        QVERIFY2(!HasEnglish(text), qPrintable(text));
    }
}

QTEST_MAIN(LanguageTest)
#include "test_language.moc"
