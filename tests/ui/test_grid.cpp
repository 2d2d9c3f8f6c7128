// The byte grid, the key settings lists and the pages, driven through the real
// widgets by their designer names.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QAbstractItemView>
#include <QtTest>

#include "ui/cell_edit.h"
#include "ui/grid_geometry.h"
#include "ui/tab_control.h"
#include "tests/ui/ui_fixture.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

// Builds a cell's designer name, so Cell(7) gives "E7"; the tests find every cell by this name and
// also use it to check the focus order.
QString Cell(int i) {
    return QStringLiteral("E%1").arg(i);
}

// Key presses carrying `text`, CJK characters included.
void Keys(QWidget* widget, const QString& text) {
    // Sends one click per QChar with Qt::Key_unknown and the character as the event text, so the
    // widget reacts to the text alone. Characters outside the BMP would arrive as two surrogate
    // halves.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The user focuses a cell from the keyboard and types over its text.
void TypeInto(CellEdit* cell, const QString& text) {
    // TabFocusReason makes the cell select all of its text (cellsStandOnTheirGrid checks this), so
    // the typed keys replace the old byte instead of being added to it.
    cell->setFocus(Qt::TabFocusReason);
    Keys(cell, text);
}

} // namespace

// Every test function and data row gets a fresh TempConfig and Window from init, so edits, page
// choices and messages never carry over from one test to the next.
class GridTest : public QObject {
    Q_OBJECT
private slots:
    // The config is created before the window, so the window is built while that config exists.
    void init() {
        m_config = std::make_unique<TempConfig>();
        m_window = std::make_unique<Window>();
        m_window->show();
    }
    // Tears down in the reverse order of init: the window goes first, then the config it was built
    // under.
    void cleanup() {
        m_window.reset();
        m_config.reset();
    }

    void startUpShowsTheZeroImage();
    void cellsStandOnTheirGrid_data();
    void cellsStandOnTheirGrid();
    void pagesShowTheirGroups_data();
    void pagesShowTheirGroups();
    void typedByteIsCommittedByAHoverOverTheMargin();
    void hoverOverControlsDoesNotCommit_data();
    void hoverOverControlsDoesNotCommit();
    void editsOnTheExplanationPageWaitForTheDataPage();
    void listsAreCommittedOnEveryPageAfterTheCells();
    void byteThatIsNoEntryShowsAnEmptyList_data();
    void byteThatIsNoEntryShowsAnEmptyList();
    void modeSwitchKeepsTypedBytes();
    void openListsShowWholeNames();
    void pageSwitchShowsEachViewTheOthersEdits();
    void asciiViewingLeavesTheBytesAlone();
    void asciiTypedTextCommitsItsFirstBig5Byte_data();
    void asciiTypedTextCommitsItsFirstBig5Byte();
    void invalidHexTextIsMarkedAndKeepsTheByte_data();
    void invalidHexTextIsMarkedAndKeepsTheByte();
    void keySettingsPanelAsDesigned_data();
    void keySettingsPanelAsDesigned();
    void dataPageTools();

private:
    // The form gives direct access to the byte image and the byte grid, so tests can check state
    // that no widget shows.
    MainWindow& form() { return *m_window->form; }
    CellEdit* cell(int i) { return m_window->child<CellEdit>(Cell(i)); }
    // Lists are found by number. The tests use 4 to 12 for the key lists, which show "無連動" at
    // start, and 13 for the baud list.
    QComboBox* list(int n) {
        return m_window->child<QComboBox>(QStringLiteral("ComboBox%1").arg(n));
    }
    // Switches pages through the TabControl, as a click on a tab would. Index 0, 1 and 2 are the
    // pages named in the rows of pagesShowTheirGroups, and a switch commits whatever was typed.
    void selectPage(int index) {
        m_window->child<TabControl>(QStringLiteral("TabControl1"))->setCurrentIndex(index);
    }

    // Both are owned here so that cleanup can destroy them in a fixed order.
    std::unique_ptr<TempConfig> m_config;
    std::unique_ptr<Window> m_window;
};

void GridTest::startUpShowsTheZeroImage() {
    // Before anything is loaded, each of the kGridBytes cells shows "00".
    for (int i = 0; i < kGridBytes; ++i)
        QCOMPARE(cell(i)->text(), QStringLiteral("00"));
    for (int n = 4; n <= 12; ++n)
        QCOMPARE(list(n)->currentText(), QStringLiteral("無連動"));
    QCOMPARE(list(13)->currentText(), QStringLiteral("9600"));
    // Checks the image itself, not only its views, so a view that merely looks blank cannot pass.
    QVERIFY(
        std::all_of(form().image().begin(), form().image().end(), [](auto b) { return b == 0; }));
    // Cells sit on the page control and page 0 is current at start, so they stay hidden until page
    // 1 is chosen.
    QVERIFY(!cell(0)->isVisible());
    selectPage(1);
    QVERIFY(cell(0)->isVisible() && cell(255)->isVisible());
    QVERIFY(m_window->child(QStringLiteral("Image2"))->isVisible());
    // Pins the designer geometry of Image2 and Image3 exactly; any change to their layout fails
    // here.
    QCOMPARE(m_window->child(QStringLiteral("Image2"))->geometry(), QRect(15, 8, 604, 20));
    QCOMPARE(m_window->child(QStringLiteral("Image3"))->geometry(), QRect(15, 26, 48, 308));
}

// E0 and E144 start rows and E31 and E255 end them, which fits sixteen cells per row. Columns are
// not equally spaced (col 0 at x 74, col 8 at 348, col 10 at 416), so each point is checked
// exactly as given.
void GridTest::cellsStandOnTheirGrid_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("E0") << 0 << QPoint(74, 70);
    QTest::newRow("E10") << 10 << QPoint(416, 70);
    QTest::newRow("E31") << 31 << QPoint(588, 89);
    QTest::newRow("E144") << 144 << QPoint(74, 238);
    QTest::newRow("E200") << 200 << QPoint(348, 293);
    QTest::newRow("E255") << 255 << QPoint(588, 349);
}

void GridTest::cellsStandOnTheirGrid() {
    QFETCH(int, index);
    QFETCH(QPoint, topLeft);
    CellEdit* c = cell(index);
    // Cells are direct children of TabControl1, so the expected points are relative to that
    // control.
    QCOMPARE(c->parentWidget()->objectName(), QStringLiteral("TabControl1"));
    QCOMPARE(c->geometry(), QRect(topLeft, QSize(38, 21)));
    // Two characters is enough for one byte as two hex digits.
    QCOMPARE(c->maxLength(), 2);
    QCOMPARE(c->font().pointSize(), 10);
    QCOMPARE(c->palette().color(QPalette::Text), QColor(0, 0, 255));
    // Keyboard focus runs in index order.
    if (index < 255)
        QCOMPARE(c->nextInFocusChain()->objectName(), Cell(index + 1));
    // Focus from the keyboard selects the whole text, so typing replaces it.
    selectPage(1);
    // Page 1 is selected first because a hidden widget does not take focus until it is shown.
    c->setFocus(Qt::TabFocusReason);
    QCOMPARE(c->selectedText(), QStringLiteral("00"));
}

void GridTest::pagesShowTheirGroups_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    // Splits a space-separated string of object names into a list.
    const auto names = [](const char* text) { return QString::fromLatin1(text).split(u' '); };
    QTest::newRow("主畫面") << 0 << names("GroupBox1 Panel1 Panel2")
                            << names("E0 E255 Panel3 Panel5 Panel6 Panel8");
    QTest::newRow("SPD Data") << 1 << names("E0 E255 Panel2 Panel3 Panel5 SpeedButtonOpen")
                              << names("GroupBox1 Panel1 Panel6 Panel8");
    QTest::newRow("SPD 說明") << 2 << names("E0 E255 Panel2 Panel3 Panel8")
                              << names("GroupBox1 Panel1 Panel5 Panel6");
}

void GridTest::pagesShowTheirGroups() {
    QFETCH(int, page);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    // Types on page 1, then goes to a page other than the one under test and then to it. Row 1
    // runs 1→0→1 and row 0 runs 1→2→0, so every row reaches its page through a real switch.
    selectPage(1);
    TypeInto(cell(7), QStringLiteral("AB"));
    selectPage(page == 0 ? 2 : 0);
    selectPage(page);
    for (const QString& name : shown)
        QVERIFY2(m_window->child(name)->isVisible(), qPrintable(name));
    for (const QString& name : hidden)
        QVERIFY2(!m_window->child(name)->isVisible(), qPrintable(name));
    // A page change commits what was typed, and the views show the image again.
    QCOMPARE(cell(7)->text(), QStringLiteral("AB"));
    // The switch has written the typed "AB" into byte 7 as 0xAB.
    QCOMPARE(int(form().image()[7]), 0xAB);
    // After a commit the cell no longer counts as edited.
    QVERIFY(!cell(7)->isEdited());
}

void GridTest::typedByteIsCommittedByAHoverOverTheMargin() {
    selectPage(1);
    TypeInto(cell(3), QStringLiteral("5A"));
    QCOMPARE(int(form().image()[3]), 0); // not before the pointer passes the margin
    // Moving the pointer over the window's margin commits pending cell text.
    m_window->hoverMargin();
    QCOMPARE(int(form().image()[3]), 0x5A);
    // Lower case is a byte too, shown in upper case after the next refresh.
    TypeInto(cell(4), QStringLiteral("ff"));
    // A hover at this point commits in the same way as hoverMargin does.
    m_window->hover(QPoint(5, 400)); // the margin left of the page control
    QCOMPARE(int(form().image()[4]), 0xFF);
    // showHex redraws every cell from the image, which turns the typed "ff" into "FF".
    form().byteGrid().showHex();
    QCOMPARE(cell(4)->text(), QStringLiteral("FF"));
}

void GridTest::hoverOverControlsDoesNotCommit_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("tracking");
    // Every point lies on a control and not on the window's bare surface, so none of these hovers
    // may commit.
    QTest::newRow("page control") << QPoint(300, 117) << false;
    // A child that tracks the pointer and ignores the move hands it up to the
    // window; that must not count as the window's own surface either.
    QTest::newRow("page control, tracking") << QPoint(300, 117) << true;
    QTest::newRow("tab strip") << QPoint(40, 92) << false;
    // Each sum reads as the offset (10, 80) plus a control's own position plus a few pixels; here
    // E0's top-left (74, 70) plus 5 lands inside that cell.
    QTest::newRow("a cell") << QPoint(10 + 74 + 5, 80 + 70 + 5) << false;
    QTest::newRow("transfer button") << QPoint(10 + 688 + 40, 80 + 32 + 300) << false;
    QTest::newRow("port list") << QPoint(100, 20) << false;
    QTest::newRow("port label") << QPoint(30, 22) << false;
}

void GridTest::hoverOverControlsDoesNotCommit() {
    QFETCH(QPoint, pos);
    QFETCH(bool, tracking);
    selectPage(1);
    // Turns on mouse tracking of TabControl1 only for the rows that ask for it.
    m_window->child(QStringLiteral("TabControl1"))->setMouseTracking(tracking);
    TypeInto(cell(3), QStringLiteral("5A"));
    // A list change is left pending as well; list 4 writes byte 144, so byte 144 must also stay 0.
    list(4)->setCurrentIndex(2);
    m_window->hover(pos);
    QCOMPARE(int(form().image()[3]), 0);
    QCOMPARE(int(form().image()[144]), 0);
}

void GridTest::editsOnTheExplanationPageWaitForTheDataPage() {
    selectPage(2);
    TypeInto(cell(20), QStringLiteral("7F"));
    m_window->hoverMargin();
    // On page 2 the typed text is not committed, even by a hover over the margin.
    QCOMPARE(int(form().image()[20]), 0);
    selectPage(1);
    m_window->hoverMargin();
    // Only after the switch back to page 1 and a hover does byte 20 take 0x7F.
    QCOMPARE(int(form().image()[20]), 0x7F);
}

void GridTest::listsAreCommittedOnEveryPageAfterTheCells() {
    selectPage(1);
    TypeInto(cell(144), QStringLiteral("12"));
    list(4)->setCurrentIndex(3);
    list(13)->setCurrentIndex(4);
    m_window->hoverMargin();
    // Cells are committed first and lists after them, so list index 3 overwrites the typed 0x12.
    QCOMPARE(int(form().image()[144]), 3); // the list wins over the cell
    // The baud list, list 13, writes its index into byte 288.
    QCOMPARE(int(form().image()[288]), 4);
    QCOMPARE(cell(144)->text(), QStringLiteral("03")); // and the cell shows what the image holds
    // On the explanation page the lists are hidden and still committed.
    selectPage(2);
    // Key lists 4 to 12 map to bytes 144 to 152 (byte = 140 + n), so list 7 writes byte 147.
    list(7)->setCurrentIndex(1); // K4: 布幕上
    m_window->hoverMargin();
    QCOMPARE(int(form().image()[147]), 1);
}

void GridTest::byteThatIsNoEntryShowsAnEmptyList_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("listNumber");
    QTest::addColumn<int>("value");
    // In every row the value is no item of its list, so the list must show no selection.
    QTest::newRow("byte 144 = 0x20") << 144 << 4 << 0x20;
    QTest::newRow("byte 152 = 16") << 152 << 12 << 16;
    QTest::newRow("byte 288 = 9") << 288 << 13 << 9;
    QTest::newRow("byte 288 = 5") << 288 << 13 << 5;
}

void GridTest::byteThatIsNoEntryShowsAnEmptyList() {
    QFETCH(int, offset);
    QFETCH(int, listNumber);
    QFETCH(int, value);
    PutByte(form(), offset, std::uint8_t(value));
    // A byte with no matching entry leaves the list at index -1 with empty text.
    QCOMPARE(list(listNumber)->currentIndex(), -1);
    QCOMPARE(list(listNumber)->currentText(), QString());
    QCOMPARE(int(form().image()[std::size_t(offset)]), value); // kept until the next commit
    m_window->hoverMargin();
    // At the next commit, the empty list writes 0xFF over the unmatched byte.
    QCOMPARE(int(form().image()[std::size_t(offset)]), 0xFF);
}

void GridTest::modeSwitchKeepsTypedBytes() {
    selectPage(1);
    PutByte(form(), 9, 0x41);
    TypeInto(cell(9), QStringLiteral("42"));
    // The switch to ASCII commits the typed "42" first, so byte 9 becomes 0x42 and is shown as
    // "B".
    form().byteGrid().showAscii();
    QCOMPARE(int(form().image()[9]), 0x42);
    QCOMPARE(cell(9)->text(), QStringLiteral("B"));
    cell(9)->selectAll(); // still focused: type over it
    TypeInto(cell(9), QStringLiteral("C"));
    // Text typed in ASCII mode is committed on the switch back: "C" becomes 0x43.
    form().byteGrid().showHex();
    QCOMPARE(int(form().image()[9]), 0x43);
    QCOMPARE(cell(9)->text(), QStringLiteral("43"));
    // No message appears as long as every cell holds a byte.
    QVERIFY(m_window->messages.isEmpty());

    // A text that is no byte cannot go over: the cell shows the byte it kept,
    // and the switch says so instead of dropping the text without a word.
    cell(9)->selectAll();
    TypeInto(cell(9), QStringLiteral("ZZ"));
    // "ZZ" is not two hex digits, so the switch keeps 0x43 and redraws the cell from it.
    form().byteGrid().showAscii();
    QCOMPARE(int(form().image()[9]), 0x43);
    QCOMPARE(cell(9)->text(), QStringLiteral("C"));
    // Exactly one message, and it names cell 9.
    QCOMPARE(m_window->messages.size(), 1);
    QVERIFY2(m_window->messages[0].contains(QStringLiteral("9")), qPrintable(m_window->messages[0]));
}

void GridTest::openListsShowWholeNames() {
    for (int n = 4; n <= 13; ++n) {
        QComboBox* l = list(n);
        int widest = 0;
        for (int i = 0; i < l->count(); ++i)
            widest = std::max(widest, l->view()->fontMetrics().horizontalAdvance(l->itemText(i)));
        // Strictly greater, so even the widest name fits with room left.
        QVERIFY2(l->view()->minimumWidth() > widest, qPrintable(l->objectName()));
    }
}

// Page switches commit both ways: the grid shows what a list now says, a list
// what the grid now says; a text that is no byte keeps its byte and its mark.
void GridTest::pageSwitchShowsEachViewTheOthersEdits() {
    PutByte(form(), 10, 0x33);
    list(7)->setCurrentIndex(1); // K4 = byte 147
    // setCurrentIndex does not emit activated, which Qt emits only for user choices, so it is
    // emitted here to act like a pick by the user.
    emit list(7)->activated(1);
    selectPage(1);
    // The page switch carries the list's choice into cell 147 as "01".
    QCOMPARE(cell(147)->text(), QStringLiteral("01"));
    TypeInto(cell(148), QStringLiteral("02"));
    TypeInto(cell(10), QStringLiteral("G"));
    selectPage(0);
    // Cell 148 is byte 148, which belongs to list 8; the typed 0x02 now shows as list index 2.
    QCOMPARE(list(8)->currentIndex(), 2);
    // "G" is not a hex byte, so byte 10 keeps 0x33 while the cell keeps the text and is marked
    // invalid.
    QCOMPARE(int(form().image()[10]), 0x33);
    QCOMPARE(cell(10)->text(), QStringLiteral("G"));
    QVERIFY(cell(10)->isInvalid());
}

void GridTest::asciiViewingLeavesTheBytesAlone() {
    selectPage(1);
    // SpdImage{} starts with every byte zero.
    SpdImage bytes{};
    bytes[0] = 0x2E;
    bytes[1] = 0x01;
    bytes[2] = 0xA4;
    bytes[3] = 0x41;
    PutImage(form(), bytes);
    // A reference, so the checks after the hover read the image as it is after that commit.
    const auto& image = form().image();
    form().byteGrid().showAscii();
    QCOMPARE(cell(0)->text(), QStringLiteral("."));
    // The control byte 0x01 is shown as U+25A1, with its hex value as the tooltip.
    QCOMPARE(cell(1)->text(), QStringLiteral("\u25A1")); // a visible stand-in
    QCOMPARE(cell(1)->toolTip(), QStringLiteral("0x01"));
    QCOMPARE(cell(2)->text(), QStringLiteral("\u25A1"));
    QCOMPARE(cell(3)->text(), QStringLiteral("A"));
    QCOMPARE(cell(4)->text(), QString()); // byte 0
    // A commit in ASCII view must not rebuild bytes from their shown text; for example, byte 1
    // shown as U+25A1 must still be 0x01.
    m_window->hoverMargin();
    QCOMPARE(int(image[0]), 0x2E);
    QCOMPARE(int(image[1]), 0x01);
    QCOMPARE(int(image[2]), 0xA4);
    QCOMPARE(int(image[3]), 0x41);
}

void GridTest::asciiTypedTextCommitsItsFirstBig5Byte_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("byte");
    QTest::newRow("A") << QStringLiteral("A") << 0x41;
    QTest::newRow("AB") << QStringLiteral("AB") << 0x41;
    // Text that starts with "." commits 0, even though byte 0x2E is shown as ".".
    QTest::newRow(".") << QStringLiteral(".") << 0;
    QTest::newRow(".A") << QStringLiteral(".A") << 0;
    // Only the first byte of the character's Big5 encoding is committed.
    QTest::newRow("許 (B3 5C)") << QStringLiteral("許") << 0xB3;
    // A cleared cell commits 0 in ASCII mode and is not marked invalid.
    QTest::newRow("cleared") << QString() << 0;
}

void GridTest::asciiTypedTextCommitsItsFirstBig5Byte() {
    QFETCH(QString, typed);
    QFETCH(int, byte);
    selectPage(1);
    // Byte 30 starts at 0x55, so every row's expected byte is a visible change.
    PutByte(form(), 30, 0x55);
    form().byteGrid().showAscii();
    CellEdit* c = cell(30);
    c->setFocus(Qt::TabFocusReason);
    // Delete removes the text selected on focus, so the typed text starts from an empty cell.
    QTest::keyClick(c, Qt::Key_Delete);
    Keys(c, typed);
    m_window->hoverMargin();
    QCOMPARE(int(form().image()[30]), byte);
    QVERIFY(!c->isInvalid());
}

void GridTest::invalidHexTextIsMarkedAndKeepsTheByte_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("G1") << QStringLiteral("G1");
    QTest::newRow("1G") << QStringLiteral("1G");
    // A leading space, a non-hex letter, and empty text all count as no byte in hex mode; empty
    // text is valid in ASCII mode.
    QTest::newRow("space 7") << QStringLiteral(" 7");
    QTest::newRow("empty") << QString();
}

void GridTest::invalidHexTextIsMarkedAndKeepsTheByte() {
    QFETCH(QString, typed);
    selectPage(1);
    PutByte(form(), 40, 0x33);
    CellEdit* c = cell(40);
    c->setFocus(Qt::TabFocusReason);
    QTest::keyClick(c, Qt::Key_Delete);
    Keys(c, typed);
    m_window->hoverMargin();
    // The invalid text leaves the byte as it was, 0x33.
    QCOMPARE(int(form().image()[40]), 0x33);
    QVERIFY(c->isInvalid());
    QVERIFY(!c->toolTip().isEmpty());
    QCOMPARE(c->text(), typed); // kept as typed until corrected
    // Correcting it commits and clears the mark.
    QTest::keyClick(c, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(c, QStringLiteral("4"));
    m_window->hoverMargin();
    QCOMPARE(int(form().image()[40]), 0x04);
    QVERIFY(!c->isInvalid());
}

// Each row gives a widget's position relative to GroupBox1 and, for labels, its text.
void GridTest::keySettingsPanelAsDesigned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QString>("text");
    QTest::newRow("Label9") << QStringLiteral("Label9") << QPoint(160, 48)
                            << QStringLiteral("連動");
    QTest::newRow("Label7") << QStringLiteral("Label7") << QPoint(56, 56)
                            << QStringLiteral("Baud rate");
    QTest::newRow("Label98") << QStringLiteral("Label98") << QPoint(240, 24)
                             << QStringLiteral("系統開機(K1)");
    QTest::newRow("Label32") << QStringLiteral("Label32") << QPoint(360, 144)
                             << QStringLiteral("筆計型電腦(K5)");
    QTest::newRow("Label51") << QStringLiteral("Label51") << QPoint(480, 264)
                             << QStringLiteral("單槍開關(K9)");
    // Rows with empty text check only position, plus size for line edits.
    QTest::newRow("ComboBox4") << QStringLiteral("ComboBox4") << QPoint(240, 48) << QString();
    QTest::newRow("ComboBox12") << QStringLiteral("ComboBox12") << QPoint(480, 288) << QString();
    QTest::newRow("ComboBox13") << QStringLiteral("ComboBox13") << QPoint(56, 80) << QString();
    QTest::newRow("Edit7") << QStringLiteral("Edit7") << QPoint(240, 76) << QString();
    QTest::newRow("Edit12") << QStringLiteral("Edit12") << QPoint(360, 106) << QString();
    QTest::newRow("Edit26") << QStringLiteral("Edit26") << QPoint(480, 346) << QString();
}

void GridTest::keySettingsPanelAsDesigned() {
    QFETCH(QString, name);
    QFETCH(QPoint, topLeft);
    QFETCH(QString, text);
    auto* group = m_window->child<QGroupBox>(QStringLiteral("GroupBox1"));
    QCOMPARE(group->title(), QStringLiteral("Resoult of Module  Test"));
    QWidget* w = m_window->child(name);
    QCOMPARE(w->parentWidget(), group);
    QCOMPARE(w->pos(), topLeft);
    // The casts decide which checks apply: a label's text, or a line edit's size.
    if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->text(), text);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        QCOMPARE(edit->size(), QSize(105, 21));
    // The list contents and the focus order are checked once, on the ComboBox4 row.
    if (name == QStringLiteral("ComboBox4")) {
        auto* box = qobject_cast<QComboBox*>(w);
        QCOMPARE(box->count(), 16);
        QCOMPARE(box->itemText(1), QStringLiteral("布幕上"));
        QCOMPARE(box->itemText(15), QStringLiteral("關機行程2"));
        // Focus order inside the group: ... Edit26, Edit12, the lists, the baud list.
        QCOMPARE(m_window->child(QStringLiteral("Edit26"))->nextInFocusChain()->objectName(),
                 QStringLiteral("Edit12"));
        // Edit12 hands focus to ComboBox4, the first key list.
        QCOMPARE(m_window->child(QStringLiteral("Edit12"))->nextInFocusChain(), w);
    }
}

void GridTest::dataPageTools() {
    selectPage(1);
    // The four tool buttons stand 52 pixels apart on one row, each 50 by 60.
    const struct {
        const char* name;
        QRect geometry;
    } buttons[] = {{"SpeedButtonOpen", {208, 24, 50, 60}},
                   {"SpeedButtonSave", {260, 24, 50, 60}},
                   {"SpeedButtonHEX", {312, 24, 50, 60}},
                   {"SpeedButtonACSII", {364, 24, 50, 60}}};
    for (const auto& b : buttons) {
        auto* button = m_window->child<QToolButton>(QLatin1String(b.name));
        QCOMPARE(button->geometry(), b.geometry);
        // A button may carry text only if it is drawn icon-only, so no text is ever visible.
        QVERIFY(button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly);
        // These buttons act on each click and hold no on or off state.
        QVERIFY(!button->isCheckable());
    }
    // Collects the labels in the order the legend is read.
    QStringList legend;
    for (const char* name : {"Label8", "Label12", "Label16", "Label25", "Label14", "Label22",
                             "Label26", "Label15", "Label24", "Label28"})
        legend << m_window->child<QLabel>(QLatin1String(name))->text();
    // The key offsets grow by 16, from K1 at 00 to K9 at 128.
    QCOMPARE(
        legend.join(u'|'),
        QStringLiteral("Key 對應位置:|K1:00|K2:16|K3:32|K4:48|K5:64|K6:80|K7:96|K8:112|K9:128"));
    QCOMPARE(m_window->child<QLabel>(QStringLiteral("Label29"))->text(),
             QStringLiteral("開機行程1 : Down + Relay_Out ON"));
    QCOMPARE(m_window->child<QLabel>(QStringLiteral("Label30"))->text(),
             QStringLiteral("關機行程1 : UP + Relay_Out OFF"));
    // The ASCII button refreshes in ASCII; the HEX button back in hex.
    PutByte(form(), 5, 0x41);
    // A real mouse click, so the button's own handler redraws byte 5 (0x41) as "A".
    QTest::mouseClick(m_window->child<QToolButton>(QStringLiteral("SpeedButtonACSII")),
                      Qt::LeftButton);
    QCOMPARE(cell(5)->text(), QStringLiteral("A"));
    QTest::mouseClick(m_window->child<QToolButton>(QStringLiteral("SpeedButtonHEX")),
                      Qt::LeftButton);
    QCOMPARE(cell(5)->text(), QStringLiteral("41"));
}

QTEST_MAIN(GridTest)
#include "test_grid.moc"
