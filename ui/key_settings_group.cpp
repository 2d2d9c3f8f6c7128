/*
 * Builds the key-settings group box: captions, one editable link-action list and two note fields
 * per key, and a baud list, each list tied to one document offset. Picking an entry writes its
 * index at once as an undo step. Typed text is tracked in m_edited and written when the field is
 * left, when the document gathers edits, or dropped by takeBackTyping. Byte changes from the
 * document redraw the affected lists through showByte. While an ImageComparison is shown, lists
 * whose byte differs are painted blue, with the other value in a tooltip and a context-menu entry
 * that takes it.
 */
#include "key_settings_group.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

#include "storage/utf8.h"
#include "core/cell_codec.h"
#include "ui/image_comparison.h"
#include "ui/image_document.h"
#include "ui/widgets.h"
#include "ui/window_keys.h"

namespace keyloom {

namespace {

// A plain named field at a fixed geometry, parented to the group.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(geometry);
    return edit;
}

// The editingFinished handler below is connected here, before connectUserEdits connects its own.
// Qt runs slots in connection order, so the text is matched to an entry before a typed choice is
// taken.
QComboBox* MakeList(QWidget* parent, const QString& name, const QRect& geometry,
                    const QStringList& entries) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(true);
    // Typed text never becomes a new entry; only an entry's index is ever stored.
    list->setInsertPolicy(QComboBox::NoInsert);
    list->addItems(entries);
    list->setGeometry(geometry);
    // The open list is as wide as its longest name; the closed one keeps its size.
    list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) +
                                  list->view()->verticalScrollBar()->sizeHint().width());
    // A typed text that names an entry selects it; any other text is put back to
    // the selected entry, so the list never shows what it would not store.
    QObject::connect(list->lineEdit(), &QLineEdit::editingFinished, list, [list] {
        // Qt::MatchFixedString compares the whole text without regard to case, so a differently
        // cased entry name still selects that entry.
        const int match = list->findText(list->currentText(), Qt::MatchFixedString);
        if (match >= 0)
            list->setCurrentIndex(match);
        else
            list->setEditText(list->currentIndex() >= 0 ? list->itemText(list->currentIndex())
                                                        : QString());
    });
    return list;
}

} // namespace

// Parented to the page, so the group lives as long as the page does; all geometry below is in the
// group's coordinates.
KeySettingsGroup::KeySettingsGroup(QWidget* page, ImageDocument& document)
    : QObject(page), m_document(document) {
    m_group = new QGroupBox(QStringLiteral("Resoult of Module  Test"), page);
    m_group->setObjectName(QStringLiteral("GroupBox1"));
    m_group->setGeometry(16, 32, 665, 393);
    QWidget* g = m_group;

    // Three caption columns at x 160, one block per row of keys, lined up with the list and the
    // two code fields of that row.
    const struct {
        const char* name;
        QRect geometry;
        const char* caption;
    } rowCaptions[] = {
        {"Label9", {160, 48, 65, 16}, "連動"},     {"Label10", {160, 80, 65, 18}, "Code 1"},
        {"Label11", {160, 112, 73, 16}, "Code 2"}, {"Label20", {160, 168, 65, 16}, "連動"},
        {"Label21", {160, 200, 65, 18}, "Code 1"}, {"Label23", {160, 232, 73, 16}, "Code 2"},
        {"Label37", {160, 288, 65, 16}, "連動"},   {"Label38", {160, 320, 65, 18}, "Code 1"},
        {"Label39", {160, 352, 73, 16}, "Code 2"}, {"Label7", {56, 56, 81, 16}, "Baud rate"},
    };
    for (const auto& c : rowCaptions)
        MakeLabel(g, c.name, QString::fromUtf8(c.caption), c.geometry, 10, true);

    // Per key, in key order: its caption label's name and width, and the names of its two code
    // fields.
    const struct {
        const char* label;
        int labelWidth;
        const char* code1;
        const char* code2;
    } keys[kKeyCount] = {
        {"Label98", 97, "Edit7", "Edit10"},   {"Label13", 97, "Edit11", "Edit12"},
        {"Label19", 81, "Edit13", "Edit14"},  {"Label27", 97, "Edit15", "Edit16"},
        {"Label32", 105, "Edit17", "Edit18"}, {"Label36", 105, "Edit19", "Edit20"},
        {"Label43", 81, "Edit21", "Edit22"},  {"Label47", 81, "Edit23", "Edit24"},
        {"Label51", 97, "Edit25", "Edit26"},
    };
    QStringList linkEntries;
    for (std::string_view text : kLinkActionTexts)
        linkEntries << FromUtf8(text);
    QStringList baudEntries;
    for (std::string_view text : kBaudTexts)
        baudEntries << FromUtf8(text);

    // Three keys per row, 120 pixels apart. Example: k = 4 gives left 360, top 144; the label is
    // at 144, the list at 168, and the code fields at 196 and 226.
    for (int k = 0; k < kKeyCount; ++k) {
        const int left = 240 + 120 * (k % 3);
        const int top = 24 + 120 * (k / 3);
        MakeLabel(g, keys[k].label, FromUtf8(kKeys[std::size_t(k)].caption),
                  {left, top, keys[k].labelWidth, 16}, 8, false);
        // Named ComboBox4..ComboBox12 by key index.
        QComboBox* list = MakeList(g, QStringLiteral("ComboBox%1").arg(4 + k),
                                   {left, top + 24, 105, 21}, linkEntries);
        list->setFont(DesignFont(8));
        m_actionLists[std::size_t(k)] = list;
        // The code fields are kept for the installer's notes only; nothing reads them.
        MakeEdit(g, keys[k].code1, {left, top + 52, 105, 21});
        MakeEdit(g, keys[k].code2, {left, top + 82, 105, 21});
    }
    m_baudList = MakeList(g, QStringLiteral("ComboBox13"), {56, 80, 81, 21}, baudEntries);

    // Focus order: Edit7, Edit10, Edit11, Edit13 .. Edit26, Edit12, the nine
    // link-action lists, the baud list.
    QList<QWidget*> order;
    // Collected by object name, so these names must match the keys table above.
    for (const char* name : {"Edit7", "Edit10", "Edit11"})
        order << g->findChild<QWidget*>(QLatin1String(name));
    for (int n = 13; n <= 26; ++n)
        order << g->findChild<QWidget*>(QStringLiteral("Edit%1").arg(n));
    order << g->findChild<QWidget*>(QStringLiteral("Edit12"));
    for (QComboBox* list : m_actionLists)
        order << list;
    // After MakeList has connected its own editingFinished handler, so the order described there
    // holds.
    for (QComboBox* list : m_actionLists)
        connectUserEdits(list);
    connectUserEdits(m_baudList);
    order << m_baudList;
    // Chains each widget to the next, giving the order listed above.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    m_focusOrder = order;
    // Document changes redraw the lists, and a gathering of edits takes the typed ones.
    connect(&m_document, &ImageDocument::bytesChanged, this, &KeySettingsGroup::onBytesChanged);
    connect(&m_document, &ImageDocument::editsWanted, this, &KeySettingsGroup::commitEdited);
}

void KeySettingsGroup::connectUserEdits(QComboBox* list) {
    // activated fires only on a user's pick, not on setCurrentIndex, so showByte redrawing a list
    // never makes a step.
    connect(list, &QComboBox::activated, this, [this, list] { takeChoice(list); });
    // textEdited also fires only for the user's typing, not for setEditText, so m_edited holds
    // only lists with real typing.
    connect(list->lineEdit(), &QLineEdit::textEdited, this,
            [this, list] { m_edited.insert(list); });
    // After the list has matched the text to an entry (connected first, in MakeList).
    connect(list->lineEdit(), &QLineEdit::editingFinished, this, [this, list] {
        if (m_edited.contains(list))
            takeChoice(list);
    });
    // The comparison's entries join the text field's own menu.
    list->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list->lineEdit(), &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { showListMenu(list, list->lineEdit(), at); });
    // The list hands the shortcut check straight to its text field, past any
    // filter there, so the list itself is watched.
    list->installEventFilter(this);
}

bool KeySettingsGroup::eventFilter(QObject* watched, QEvent* event) {
    // A true result consumes the event before the list handles it; any other event takes the
    // default path.
    if (LeaveHistoryKeyToWindow(event))
        return true;
    return QObject::eventFilter(watched, event);
}

QWidget* KeySettingsGroup::widget() const {
    return m_group;
}

// The inverse of listAt: the baud list, then an action list by its key index; -1 for any other
// list.
int KeySettingsGroup::offsetOf(const QComboBox* list) const {
    if (list == m_baudList)
        return kBaudIndexOffset;
    for (int k = 0; k < kKeyCount; ++k) {
        if (m_actionLists[std::size_t(k)] == list)
            return kLinkActionOffset + k;
    }
    return -1;
}

// Called only with the group's own lists, so k is a valid key index here.
QString KeySettingsGroup::stepName(const QComboBox* list) const {
    if (list == m_baudList)
        return tr("Baud rate");
    const int k = offsetOf(list) - kLinkActionOffset;
    return tr("Linked action of %1").arg(FromUtf8(kKeys[std::size_t(k)].caption));
}

void KeySettingsGroup::selectFirstActions() {
    for (QComboBox* list : m_actionLists)
        list->setCurrentIndex(0);
}

// Cleared first, so a later gathering does not take the same text again. setByte makes a step only
// when the byte changes, and bytesChanged then brings the list back through showByte.
void KeySettingsGroup::takeChoice(QComboBox* list) {
    m_edited.remove(list);
    m_document.setByte(offsetOf(list), ListIndexToByte(list->currentIndex()), stepName(list));
}

// Reads every list, typed or not, in baud-then-key order, for the window's commit.
QList<ByteEdit> KeySettingsGroup::choices() const {
    QList<ByteEdit> edits{{kBaudIndexOffset, ListIndexToByte(m_baudList->currentIndex())}};
    for (const QComboBox* list : m_actionLists)
        edits.append({offsetOf(list), ListIndexToByte(list->currentIndex())});
    return edits;
}

// Connected to editsWanted: each typed list becomes its own step, the baud list first.
void KeySettingsGroup::commitEdited() {
    if (m_edited.contains(m_baudList))
        takeChoice(m_baudList);
    for (QComboBox* list : m_actionLists) {
        if (m_edited.contains(list))
            takeChoice(list);
    }
}

// Only the focused list counts, so at most one list is reset. True tells the window's undo that
// nothing is to be undone in the document this time.
bool KeySettingsGroup::takeBackTyping() {
    const auto typing = std::find_if(m_edited.cbegin(), m_edited.cend(),
                                     [](const QComboBox* list) { return list->hasFocus(); });
    if (typing == m_edited.cend())
        return false;
    showByte(*typing);
    return true;
}

// Discards any typing in this list. ByteToListIndex returns a negative index for a byte that
// matches no entry, and the list is then left with no selection and an empty text.
void KeySettingsGroup::showByte(QComboBox* list) {
    m_edited.remove(list);
    const int entries = list == m_baudList ? int(kBaudTexts.size()) : int(kLinkActionTexts.size());
    const int index = ByteToListIndex(m_document.byteAt(offsetOf(list)), entries);
    list->setCurrentIndex(index);
    // The index may be the same while a typed text shows: put the entry back.
    list->setEditText(index >= 0 ? list->itemText(index) : QString());
}

void KeySettingsGroup::refresh() {
    showByte(m_baudList);
    for (QComboBox* list : m_actionLists)
        showByte(list);
}

// Returns nullptr for any offset the group does not show.
QComboBox* KeySettingsGroup::listAt(int offset) const {
    if (offset == kBaudIndexOffset)
        return m_baudList;
    if (offset >= kLinkActionOffset && offset < kLinkActionOffset + kKeyCount)
        return m_actionLists[std::size_t(offset - kLinkActionOffset)];
    return nullptr;
}

// Marks the lists at once, then again on every change of the comparison.
void KeySettingsGroup::showComparison(ImageComparison& comparison) {
    m_comparison = &comparison;
    connect(m_comparison, &ImageComparison::changed, this, &KeySettingsGroup::markDifferences);
    markDifferences();
}

void KeySettingsGroup::markDifferences() {
    markDifference(m_baudList);
    for (QComboBox* list : m_actionLists)
        markDifference(list);
}

// The "differs" property remembers an earlier mark, so a list that stops differing is set back to
// a white base and loses its tooltip.
void KeySettingsGroup::markDifference(QComboBox* list) {
    const int offset = offsetOf(list);
    const bool differs = m_comparison && m_comparison->differs(offset);
    // A list never marked keeps its look untouched.
    if (!differs && !list->property("differs").toBool())
        return;
    QString tip;
    if (differs) {
        const std::uint8_t other = m_comparison->otherByte(offset);
        // The list's own entry count decides whether the other byte names an entry.
        const int index = ByteToListIndex(other, list->count());
        // A byte that is no entry's index is told as the byte it is.
        const QString value = index >= 0 ? list->itemText(index)
                                         : tr("no entry (byte %1)").arg(FromUtf8(ByteToHex(other)));
        tip = m_comparison->otherValueTip(value);
    }
    // Blue, as the grid marks its cells; the red of a wrong cell is another matter.
    QPalette pal = list->palette();
    pal.setColor(QPalette::Base, differs ? QColor(0xC8, 0xE0, 0xFF) : QColor(Qt::white));
    // The editable list's text field paints its own base, so it gets the palette too.
    list->setPalette(pal);
    list->lineEdit()->setPalette(pal);
    list->setToolTip(tip);
    list->setProperty("differs", differs);
}

// Pending typing is taken first, as its own steps, so the taken value lands after it. Returns
// false when no comparison is shown or the offset is not a list's.
bool KeySettingsGroup::takeOtherValue(int offset) {
    if (!m_comparison || !listAt(offset))
        return false;
    m_document.gatherEdits();
    return m_comparison->take({offset});
}

void KeySettingsGroup::showListMenu(QComboBox* list, QWidget* from, const QPoint& at) {
    // The text field's usual menu, deleted when it closes. It is shown without blocking, so the
    // offset is captured by value.
    QMenu* menu = list->lineEdit()->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int offset = offsetOf(list);
    if (m_comparison && m_comparison->isActive()) {
        menu->addSeparator();
        QAction* take = menu->addAction(m_comparison->takeText());
        // Shown whenever a comparison is active, but usable only when this byte differs.
        take->setEnabled(m_comparison->differs(offset));
        connect(take, &QAction::triggered, this, [this, offset] { takeOtherValue(offset); });
        connect(menu->addAction(ImageComparison::tr("End the comparison")), &QAction::triggered,
                m_comparison, &ImageComparison::end);
    }
    menu->popup(from->mapToGlobal(at));
}

void KeySettingsGroup::onBytesChanged(const QList<int>& offsets) {
    // Offsets outside the lists are ignored. Each touched list is redrawn, which drops any
    // half-typed text in it.
    for (int offset : offsets) {
        if (offset == kBaudIndexOffset)
            showByte(m_baudList);
        else if (offset >= kLinkActionOffset && offset < kLinkActionOffset + kKeyCount)
            showByte(m_actionLists[std::size_t(offset - kLinkActionOffset)]);
    }
}

} // namespace keyloom
