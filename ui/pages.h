#pragma once

#include <functional>
#include <vector>

#include <QObject>

class QFrame;
class QWidget;

namespace keyloom {

class TabControl;

// The three pages of the tab strip ("主畫面", "SPD Data", "SPD 說明"), the
// frames only the data pages have, and the table of which control shows on which page.
class Pages : public QObject {
    Q_OBJECT
public:
    enum Page { kMainPage = 0, kDataPage = 1, kNotesPage = 2 };

    // Builds "TabControl1" on `window`.
    explicit Pages(QWidget* window);

    TabControl* tabs() const { return m_tabs; }
    int currentPage() const;

    // "Panel3" (grid headers), "Panel5" (tools and key legend), "Panel6", "Panel8"
    // (explanations), built now; placed at start-up.
    void buildDataFrames();
    QWidget* toolFrame() const;
    void placeDataFrames();

    // A row of the page table: how to show or hide a control, and on which of
    // the three pages it shows.
    struct Row {
        std::function<void(bool)> setVisible;
        bool shownOn[3];
    };
    void addRow(Row row);
    void addRow(QWidget* control, bool onMain, bool onData, bool onNotes);
    void addDataFrameRows(); // the four frames above: rows of their own
    void showCurrentPage();

signals:
    void pageChanged();

private:
    TabControl* m_tabs = nullptr;   // "TabControl1"
    QFrame* m_gridFrame = nullptr;  // "Panel3"
    QFrame* m_toolFrame = nullptr;  // "Panel5"
    QFrame* m_emptyFrame = nullptr; // "Panel6"
    QFrame* m_notesFrame = nullptr; // "Panel8"
    std::vector<Row> m_table;
};

} // namespace keyloom
