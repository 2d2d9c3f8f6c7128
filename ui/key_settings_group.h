#pragma once

#include <array>

#include <QList>
#include <QObject>
#include <QSet>

#include "core/spd_image.h"
#include "ui/image_document.h"

class QComboBox;
class QGroupBox;
class QWidget;

namespace keyloom {

class ImageComparison;

// The key settings of the main page: a link-action list for each of the nine
// keys, the baud list, and the code fields the installer keeps notes in. The
// lists show and set bytes 144..152 and 288 of the document: a choice is one
// step, taken at once; a text typed into a list when the list is left.
class KeySettingsGroup : public QObject {
    Q_OBJECT
public:
    // Builds "GroupBox1" and its contents on `page`.
    KeySettingsGroup(QWidget* page, ImageDocument& document);

    QWidget* widget() const;

    void refresh(); // document -> lists
    // What every list shows, as the bytes the designed commit on hover stores:
    // the baud byte first, then 144..152; a list that shows no entry gives 0xFF.
    QList<ByteEdit> choices() const;
    // Only the lists with a typed text not yet taken, so a byte that is no
    // entry's index survives a save or a write it was not edited for.
    void commitEdited();
    // Ctrl+Z with a half-typed list text: the list shows its entry again.
    bool takeBackTyping();
    // Marks the lists whose byte the compared image holds otherwise (its entry
    // in the tooltip), and offers that value in their context menus.
    void showComparison(ImageComparison& comparison);
    // A marked list's context menu entry, by the list's offset (144..152, 288).
    bool takeOtherValue(int offset);
    QComboBox* listAt(int offset) const;
    void selectFirstActions(); // every link-action list on its first entry (start-up)
    // The designed keyboard order inside the group.
    const QList<QWidget*>& focusOrder() const { return m_focusOrder; }

protected:
    // Undo and redo typed into a list go to the window, as in the cells.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectUserEdits(QComboBox* list);
    void takeChoice(QComboBox* list);
    void showByte(QComboBox* list);
    int offsetOf(const QComboBox* list) const;
    QString stepName(const QComboBox* list) const;
    void onBytesChanged(const QList<int>& offsets);
    void markDifferences();
    void markDifference(QComboBox* list);
    void showListMenu(QComboBox* list, QWidget* from, const QPoint& at);

    ImageDocument& m_document;
    QGroupBox* m_group = nullptr;                      // "GroupBox1"
    std::array<QComboBox*, kKeyCount> m_actionLists{}; // "ComboBox4".."ComboBox12"
    QComboBox* m_baudList = nullptr;                   // "ComboBox13"
    QSet<QComboBox*> m_edited;                         // a typed text not yet taken
    QList<QWidget*> m_focusOrder;
    ImageComparison* m_comparison = nullptr;
};

} // namespace keyloom
