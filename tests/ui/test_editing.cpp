// Editing the image from the keyboard, as in any editor: undo and redo, cells
// that edit like a hex editor's, the window's keys and focus order, and the
// guards before a write or a save.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

#include "core/cell_codec.h"
#include "tests/support/pattern.h"
#include "tests/ui/ui_fixture.h"
#include "ui/cell_edit.h"
#include "ui/tab_control.h"
#include "ui/window_keys.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

// Where the views disagree with `image`; empty when they show it.
QString ViewsDisagree(const Window& w, const SpdImage& image) {
    // The grid is checked first, then the lists, and only the first disagreement is returned, so a
    // failure names one view even when several are off.
    for (int i = 0; i < kGridBytes; ++i) {
        const QString text = w->byteGrid().cell(i)->text();
        if (text != QString::fromStdString(ByteToHex(image[std::size_t(i)])))
            return QStringLiteral("E%1 shows %2").arg(i).arg(text);
    }
    // ComboBox4 to ComboBox12 stand on kLinkActionOffset + 0 to + 8 (ComboBox7 is
    // kLinkActionOffset + 3), and ComboBox13 on kBaudIndexOffset; each list's own entry count goes
    // to ByteToListIndex, so a byte is judged against the length of the list that shows it.
    for (int n = 4; n <= 13; ++n) {
        const int offset = n == 13 ? kBaudIndexOffset : kLinkActionOffset + n - 4;
        const int entries = n == 13 ? int(kBaudTexts.size()) : int(kLinkActionTexts.size());
        const auto* list = w.child<QComboBox>(QStringLiteral("ComboBox%1").arg(n));
        if (list->currentIndex() != ByteToListIndex(image[std::size_t(offset)], entries))
            return QStringLiteral("ComboBox%1 shows %2").arg(n).arg(list->currentIndex());
    }
    return {};
}

// init maps this port to a device path that does not exist, so a read or write started here fails
// at once instead of waiting on a panel.
constexpr int kNoPanelPort = 1;

} // namespace

// Each test gets fresh settings and a fresh shown window; cleanup destroys the window before the
// settings, so the window is gone before TempConfig restores the environment and, on Windows,
// empties the registry keys.
class EditingTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void undoAndRedoFromACell_data();
    void undoAndRedoFromACell();
    void undoTakesBackAHalfTypedTextFirst_data();
    void undoTakesBackAHalfTypedTextFirst();
    void typingReplacesTheCellText_data();
    void typingReplacesTheCellText();
    void arrowsAndEnterMoveBetweenCells_data();
    void arrowsAndEnterMoveBetweenCells();
    void focusRunsInReadingOrder();
    void transferButtonsHaveKeys_data();
    void transferButtonsHaveKeys();
    void blankStartImageAsksBeforeAWrite_data();
    void blankStartImageAsksBeforeAWrite();
    void cellsThatAreNoByteRefuseWriteAndSave_data();
    void cellsThatAreNoByteRefuseWriteAndSave();

private:
    MainWindow& form() { return *m_window->form; }
    CellEdit* cell(int i) { return form().byteGrid().cell(i); }
    QComboBox* list(int n) {
        return m_window->child<QComboBox>(QStringLiteral("ComboBox%1").arg(n));
    }
    void selectPage(int index) {
        m_window->child<TabControl>(QStringLiteral("TabControl1"))->setCurrentIndex(index);
    }
    // The user types `text` into cell `i`, coming to it by Tab.
    void typeInto(int i, const QString& text) {
        // Tab as the reason matters: a QLineEdit entered by Tab selects its whole text, so the
        // typed text replaces the cell's "00" instead of being added to it.
        cell(i)->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(cell(i), text);
    }
    QString file(const QString& name) const { return m_files.path() + u'/' + name; }
    // The image goes to disk as its raw bytes and nothing else; a failed open ends only this
    // helper, since QVERIFY returns from the function it is in.
    void writeFile(const QString& name, const SpdImage& image) {
        QFile f(file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
    }
    QString status() const { return m_window->child<QLabel>(QStringLiteral("Label6"))->text(); }

    std::unique_ptr<TempConfig> m_config;
    QTemporaryDir m_files;
    std::unique_ptr<Window> m_window;
};

void EditingTest::init() {
    m_config = std::make_unique<TempConfig>();
    // No panel anywhere: a transfer that starts ends at once, failed.
    m_config->mapPort(kNoPanelPort, QStringLiteral("/nonexistent/ttyKeyloom"));
    m_window = std::make_unique<Window>();
    m_window->show();
}

void EditingTest::cleanup() {
    m_window.reset();
    m_config.reset();
}

// Each row makes one undoable step a different way and redoes it with one of the two redo keys.
void EditingTest::undoAndRedoFromACell_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QKeySequence>("redoKey");
    QTest::newRow("cell, Ctrl+Y") << QStringLiteral("cell") << keys::kRedo;
    QTest::newRow("list, Ctrl+Shift+Z") << QStringLiteral("list") << keys::kRedoAlso;
    QTest::newRow("load by Ctrl+O, Ctrl+Y") << QStringLiteral("load") << keys::kRedo;
}

void EditingTest::undoAndRedoFromACell() {
    QFETCH(QString, change);
    QFETCH(QKeySequence, redoKey);
    selectPage(1);
    const SpdImage before = form().image();
    if (change == QStringLiteral("cell")) {
        typeInto(3, QStringLiteral("5A"));
        QTest::keyClick(cell(3), Qt::Key_Tab); // leaving the cell makes the step
    } else if (change == QStringLiteral("list")) {
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice,
        // so it is emitted by hand to make the change count as the user's.
        list(7)->setCurrentIndex(1);
        emit list(7)->activated(1);
    } else {
        writeFile(QStringLiteral("room.SPD"), PatternImage(4));
        m_window->answerFileDialogs(file(QStringLiteral("room.SPD")), {});
        // The open key is pressed while a cell has focus, as the window's keys must work from a
        // cell.
        cell(0)->setFocus();
        Press(form(), keys::kOpen);
    }
    const SpdImage after = form().image();
    QVERIFY(after != before);
    QCOMPARE(ViewsDisagree(*m_window, after), QString());

    // Focus moves by mouse to a cell that holds no edit, so undo and redo act on the document's
    // steps, not on a half-typed text.
    cell(20)->setFocus(Qt::MouseFocusReason);
    Press(form(), keys::kUndo);
    QCOMPARE(form().image(), before);
    QCOMPARE(ViewsDisagree(*m_window, before), QString());
    Press(form(), redoKey);
    QCOMPARE(form().image(), after);
    QCOMPARE(ViewsDisagree(*m_window, after), QString());
}

void EditingTest::undoTakesBackAHalfTypedTextFirst_data() {
    QTest::addColumn<bool>("inAList");
    QTest::newRow("cell") << false;
    QTest::newRow("list") << true;
}

void EditingTest::undoTakesBackAHalfTypedTextFirst() {
    QFETCH(bool, inAList);
    selectPage(1);
    typeInto(3, QStringLiteral("5A"));
    QTest::keyClick(cell(3), Qt::Key_Tab);
    QLineEdit* typing = cell(10);
    QString shown = QStringLiteral("00");
    if (inAList) {
        selectPage(0);
        list(7)->setFocus(Qt::TabFocusReason);
        typing = list(7)->lineEdit();
        shown = list(7)->currentText();
    } else {
        cell(10)->setFocus(Qt::TabFocusReason);
    }
    QTest::keyClicks(typing, QStringLiteral("7"));
    QVERIFY(typing->text() != shown);

    // The first undo only restores the shown text; byte 3 keeps the committed 0x5A.
    Press(form(), keys::kUndo); // the typing, and nothing else
    QCOMPARE(typing->text(), shown);
    QCOMPARE(int(form().image()[3]), 0x5A);
    // Both bytes are unsigned, so a sum of zero means neither byte 10 nor byte 147 took the typed
    // "7".
    QCOMPARE(form().image()[10] + form().image()[147], 0);
    Press(form(), keys::kUndo); // then the step before it
    QCOMPARE(int(form().image()[3]), 0);
}

void EditingTest::typingReplacesTheCellText_data() {
    QTest::addColumn<QString>("arrival");
    QTest::newRow("click") << QStringLiteral("click");
    QTest::newRow("Tab") << QStringLiteral("Tab");
    QTest::newRow("arrow") << QStringLiteral("arrow");
}

void EditingTest::typingReplacesTheCellText() {
    QFETCH(QString, arrival);
    selectPage(1);
    // Byte 3 shows "C4" before the cell is entered, so leftover characters would show if typing
    // did not replace them.
    PutByte(form(), 3, 0xC4);
    if (arrival == QStringLiteral("click")) {
        // The click lands right of the text, where a plain click would only place the caret at the
        // end; the cell must still select its text.
        QTest::mouseClick(cell(3), Qt::LeftButton, {}, QPoint(30, 10)); // right of the text
    } else {
        cell(2)->setFocus();
        QTest::keyClick(cell(2), arrival == QStringLiteral("Tab") ? Qt::Key_Tab : Qt::Key_Right);
    }
    QVERIFY(cell(3)->hasFocus());
    QTest::keyClicks(cell(3), QStringLiteral("5a"));
    // While typing, the text stays as typed in lower case; only after Tab is it read as 0x5A and
    // shown again as "5A".
    QCOMPARE(cell(3)->text(), QStringLiteral("5a"));
    QTest::keyClick(cell(3), Qt::Key_Tab);
    QCOMPARE(int(form().image()[3]), 0x5A);
    QCOMPARE(cell(3)->text(), QStringLiteral("5A"));
}

void EditingTest::arrowsAndEnterMoveBetweenCells_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    // The rows are 16 cells wide: 15 Right wraps to 16, 20 Up is 4, 3 Down is 19; at the edges
    // focus stays, as 250 + 16 and 255 + 1 fall past the last cell 255.
    QTest::newRow("right, on to the next row") << 15 << int(Qt::Key_Right) << 16;
    QTest::newRow("left, back to the row before") << 16 << int(Qt::Key_Left) << 15;
    QTest::newRow("up a row") << 20 << int(Qt::Key_Up) << 4;
    QTest::newRow("down a row") << 3 << int(Qt::Key_Down) << 19;
    QTest::newRow("left of the first cell") << 0 << int(Qt::Key_Left) << 0;
    QTest::newRow("below the last row") << 250 << int(Qt::Key_Down) << 250;
    QTest::newRow("right of the last cell") << 255 << int(Qt::Key_Right) << 255;
    QTest::newRow("Enter, to the next cell") << 7 << int(Qt::Key_Return) << 8;
    QTest::newRow("Enter in the last cell") << 255 << int(Qt::Key_Enter) << 255;
}

void EditingTest::arrowsAndEnterMoveBetweenCells() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    selectPage(1);
    // Typing "7" before the key checks that moving away commits the edit, even on edge rows where
    // focus does not move.
    typeInto(from, QStringLiteral("7"));
    QTest::keyClick(cell(from), Qt::Key(key));
    QVERIFY2(cell(to)->hasFocus(), qPrintable(QApplication::focusWidget()->objectName()));
    // The cell's edit is taken either way, and the cell now under the caret is
    // ready to be typed over.
    QCOMPARE(int(form().image()[std::size_t(from)]), 7);
    // The single digit is taken as 0x07 and shown padded to two digits.
    QCOMPARE(cell(from)->text(), QStringLiteral("07"));
    QCOMPARE(cell(to)->selectedText(), cell(to)->text());
    // Exactly one step is recorded, whether or not focus moved.
    QCOMPARE(form().document().history().count(), 1);
}

void EditingTest::focusRunsInReadingOrder() {
    QStringList expected{QStringLiteral("ComboBox1"), QStringLiteral("TabControl1Tabs")};
    // The key settings in their designed order.
    for (int n : {7, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 12})
        expected << QStringLiteral("Edit%1").arg(n);
    for (int n = 4; n <= 13; ++n)
        expected << QStringLiteral("ComboBox%1").arg(n);
    for (int n : {2, 3, 4, 5, 1, 6, 8, 9})
        expected << QStringLiteral("Edit%1").arg(n);
    for (int i = 0; i < kGridBytes; ++i)
        expected << QStringLiteral("E%1").arg(i);
    expected << QStringLiteral("SpeedButtonOpen") << QStringLiteral("RecentFilesButton")
             << QStringLiteral("SpeedButtonSave") << QStringLiteral("SpeedButtonHEX")
             << QStringLiteral("SpeedButtonACSII") << QStringLiteral("SpeedButton1")
             << QStringLiteral("SpeedButton2") << QStringLiteral("SpeedButton3");

    // The walk follows nextInFocusChain from ComboBox1 until it comes back round; the chain does
    // not care whether a widget is visible, so the cells of a page not shown are listed too.
    QWidget* first = m_window->child(QStringLiteral("ComboBox1"));
    QStringList order;
    QWidget* w = first;
    do {
        // StrongFocus and TabFocus set this bit; a widget that takes focus only by click is left
        // out.
        const bool takesTab = w->focusPolicy() & Qt::TabFocus;
        // Controls of the window, not the parts inside a list or the tab strip.
        const bool part = qobject_cast<QComboBox*>(w->parentWidget()) ||
                          qobject_cast<QTabBar*>(w->parentWidget());
        // Widgets of other top-level windows and widgets without an object name are skipped, so
        // only the named controls are compared.
        if (takesTab && w->window() == &form() && !w->objectName().isEmpty() && !part)
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    QCOMPARE(order, expected);
}

void EditingTest::transferButtonsHaveKeys_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("燒錄 SPD") << QStringLiteral("SpeedButton1") << keys::kWrite;
    QTest::newRow("讀取 SPD") << QStringLiteral("SpeedButton2") << keys::kRead;
    QTest::newRow("離開") << QStringLiteral("SpeedButton3") << keys::kExit;
}

void EditingTest::transferButtonsHaveKeys() {
    QFETCH(QString, button);
    QFETCH(QKeySequence, key);
    // Each button's tooltip must name its key as KeyText writes it.
    QVERIFY(m_window->child(button)->toolTip().contains(KeyText(key)));
    selectPage(1);
    cell(5)->setFocus(); // the keys work from a cell
    // Every question is answered No, so a write on the blank image stops at the question.
    m_window->answer = false;
    Press(form(), key);
    if (button == QStringLiteral("SpeedButton1")) {
        QCOMPARE(m_window->questions.size(), 1); // the blank image: asked, and left alone
        QCOMPARE(status(), QStringLiteral(":"));
    } else if (button == QStringLiteral("SpeedButton2")) {
        // The read fails only once the transfer has ended, which happens after the key press
        // returns, so the status is polled.
        QTRY_COMPARE(status(), QStringLiteral("讀取失敗")); // no panel behind the port
    } else {
        QVERIFY(!form().isVisible());
    }
}

void EditingTest::blankStartImageAsksBeforeAWrite_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("asks");
    QTest::newRow("fresh window") << QStringLiteral("nothing") << true;
    QTest::newRow("a cell edited") << QStringLiteral("edit") << false;
    // The "typed" row leaves the text uncommitted in cell 9; the click on the write button must
    // still take it as a change.
    QTest::newRow("a cell typed, straight to the button") << QStringLiteral("typed") << false;
    // Undoing the only edit brings back the blank start image, so the question comes back.
    QTest::newRow("every edit undone") << QStringLiteral("undone") << true;
    // An image loaded from a file, even one written from SpdImage{}, counts as chosen and is
    // written without asking.
    QTest::newRow("an all-zero file loaded") << QStringLiteral("load") << false;
}

void EditingTest::blankStartImageAsksBeforeAWrite() {
    QFETCH(QString, before);
    QFETCH(bool, asks);
    selectPage(1);
    if (before != QStringLiteral("nothing") && before != QStringLiteral("load")) {
        typeInto(9, QStringLiteral("01"));
        if (before != QStringLiteral("typed"))
            QTest::keyClick(cell(9), Qt::Key_Tab);
        if (before == QStringLiteral("undone"))
            Press(form(), keys::kUndo);
    }
    if (before == QStringLiteral("load")) {
        writeFile(QStringLiteral("zero.SPD"), SpdImage{});
        QVERIFY(form().openFile(file(QStringLiteral("zero.SPD"))));
    }
    m_window->answer = false;
    QTest::mouseClick(m_window->child<QPushButton>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    QCOMPARE(m_window->questions.size(), asks ? 1 : 0);
    if (asks) {
        // Yes writes, No (the default, as Enter answers) leaves the panel alone.
        QCOMPARE(m_window->lastButtons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(m_window->lastDefault, QMessageBox::No);
        QCOMPARE(status(), QStringLiteral(":"));
        QVERIFY(!form().transfers().isRunning());
    } else {
        // With no question, the write starts and fails on the missing device.
        QTRY_COMPARE(status(), QStringLiteral("燒錄失敗")); // it went; no panel took it
    }
}

void EditingTest::cellsThatAreNoByteRefuseWriteAndSave_data() {
    QTest::addColumn<QString>("use");
    QTest::newRow("燒錄 SPD") << QStringLiteral("write");
    QTest::newRow("存檔") << QStringLiteral("save button");
    QTest::newRow("Ctrl+S over the file in use") << QStringLiteral("Ctrl+S");
}

void EditingTest::cellsThatAreNoByteRefuseWriteAndSave() {
    QFETCH(QString, use);
    writeFile(QStringLiteral("room.SPD"), PatternImage(6));
    QVERIFY(form().openFile(file(QStringLiteral("room.SPD"))));
    const SpdImage loaded = form().image();
    // A save dialog, if one were shown, would answer new.SPD; the checks below prove no dialog
    // opened and no such file appeared.
    m_window->answerFileDialogs({}, file(QStringLiteral("new.SPD")));
    selectPage(1);
    // Cell 40 is typed before cell 10, yet the refusal must list them as "10, 40", so the bad
    // cells are reported in grid order.
    typeInto(40, QStringLiteral("ZZ"));
    typeInto(10, QStringLiteral("G1"));
    // Cell 200 is left without Tab; byte 200 still reads 0x5A afterwards, so the valid pending
    // text is committed even though the action is refused.
    typeInto(200, QStringLiteral("5A")); // a good edit beside them goes in
    if (use == QStringLiteral("write"))
        QTest::mouseClick(m_window->child<QPushButton>(QStringLiteral("SpeedButton1")),
                          Qt::LeftButton);
    else if (use == QStringLiteral("save button"))
        QTest::mouseClick(m_window->child(QStringLiteral("SpeedButtonSave")), Qt::LeftButton);
    else
        Press(form(), keys::kSave);

    QCOMPARE(m_window->messages.size(), 1);
    QVERIFY2(m_window->messages[0].contains(QStringLiteral("10, 40")),
             qPrintable(m_window->messages[0]));
    // Nothing went anywhere, and nothing was asked.
    QCOMPARE(status(), QStringLiteral(":"));
    QCOMPARE(m_window->fileDialogs, 0);
    QVERIFY(!QFile::exists(file(QStringLiteral("new.SPD"))));
    QFile saved(file(QStringLiteral("room.SPD")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file on disk must still match the 512 bytes first loaded, so Ctrl+S over the file in use
    // wrote nothing.
    QCOMPARE(saved.readAll(), QByteArray(reinterpret_cast<const char*>(loaded.data()), 512));
    // The texts stay as typed and marked; the bytes under them as they were.
    QCOMPARE(cell(40)->text(), QStringLiteral("ZZ"));
    // The bad cells stay marked with their texts, and the bytes under them keep the values loaded
    // from room.SPD.
    QVERIFY(cell(10)->isInvalid() && cell(40)->isInvalid());
    QCOMPARE(form().image()[10], loaded[10]);
    QCOMPARE(int(form().image()[200]), 0x5A);
}

QTEST_MAIN(EditingTest)
#include "test_editing.moc"
