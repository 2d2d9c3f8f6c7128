#pragma once

#include <array>

#include <QObject>
#include <QSet>

#include "core/spd_image.h"

class QComboBox;
class QGroupBox;
class QWidget;

namespace keyloom {

// The key settings of the main page: a link-action list for each of the nine
// keys, the baud list, and the code fields the installer keeps notes in. The
// lists show and store bytes 144..152 and 288 of the image.
class KeySettingsPanel : public QObject {
    Q_OBJECT
public:
    // Builds "GroupBox1" and its contents on `page`.
    KeySettingsPanel(QWidget* page, SpdImage& image);

    QWidget* widget() const;

    void refresh(); // image -> lists
    void commit();  // lists -> image: the baud byte first, then 144..152
    // Only the lists the user changed since the last refresh -> image, so a byte
    // that is no entry's index survives a save or a write it was not edited for.
    void commitEdited();
    void selectFirstActions(); // every link-action list on its first entry (start-up)

signals:
    // The user picked an entry or typed into a list.
    void userEdited();

private:
    void connectUserEdits(QComboBox* list);

    SpdImage& m_image;
    QGroupBox* m_group = nullptr;                      // "GroupBox1"
    std::array<QComboBox*, kKeyCount> m_actionLists{}; // "ComboBox4".."ComboBox12"
    QComboBox* m_baudList = nullptr;                   // "ComboBox13"
    QSet<QComboBox*> m_edited;                         // changed by the user since the last refresh
};

} // namespace keyloom
