/*
 * Builds the tab strip with its three pages, the four frames the data pages use, and a table
 * saying which control shows on which page. The constructor makes the tabs; buildDataFrames then
 * creates the frames and their labels, and it must run before placeDataFrames, toolFrame users and
 * addDataFrameRows, which use those frame pointers and find them null until then. Each table row
 * pairs a show-or-hide function with one flag per page. showCurrentPage applies the current tab's
 * column to every row.
 */
#include "pages.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>

#include "core/spd_image.h"
#include "storage/utf8.h"
#include "ui/pictures.h"
#include "ui/tab_control.h"
#include "ui/widgets.h"

namespace keyloom {

namespace {

// Only style and name are set here. Size and place come later from placeDataFrames, so a new frame
// sits at its default geometry until then.
QFrame* MakePageFrame(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return frame;
}

// Where the page frames stand on the page control once start-up has placed them.
constexpr QRect kGridFramePlace{8, 40, 665, 370};
// The grid frame and "Panel6" share one place, and the tool frame and the notes frame share the
// other. The page table decides which of each pair is seen.
constexpr QRect kToolFramePlace{8, 420, 665, 126};
constexpr QPoint kColumnHeaderAt{15, 8};
constexpr QPoint kRowHeaderAt{15, 26};

} // namespace

Pages::Pages(QWidget* window) : QObject(window) {
    m_tabs = new TabControl(window);
    m_tabs->setObjectName(QStringLiteral("TabControl1"));
    m_tabs->setGeometry(10, 80, 871, 561);
    m_tabs->addTab(QStringLiteral("主畫面"));
    m_tabs->addTab(QStringLiteral("SPD Data"));
    m_tabs->addTab(QStringLiteral("SPD 說明"));
    connect(m_tabs, &TabControl::currentChanged, this, [this] { emit pageChanged(); });
}

int Pages::currentPage() const {
    return m_tabs->currentIndex();
}

QWidget* Pages::toolFrame() const {
    return m_toolFrame;
}

void Pages::buildDataFrames() {
    m_gridFrame = MakePageFrame(m_tabs, "Panel3");
    m_toolFrame = MakePageFrame(m_tabs, "Panel5");
    m_emptyFrame = MakePageFrame(m_tabs, "Panel6");
    m_notesFrame = MakePageFrame(m_tabs, "Panel8");

    // Grid headers, drawn to line up with the cells over them.
    auto* image2 = new QLabel(m_gridFrame);
    image2->setObjectName(QStringLiteral("Image2"));
    // The pictures are drawn from where they stand on the page control, not in the frame. The
    // column header starts at 8 + 15 = 23, and the row header below at 40 + 26 = 66.
    image2->setPixmap(DrawColumnHeader(kGridFramePlace.left() + kColumnHeaderAt.x()));
    image2->setGeometry(QRect(kColumnHeaderAt, QSize(604, 20)));
    auto* image3 = new QLabel(m_gridFrame);
    image3->setObjectName(QStringLiteral("Image3"));
    image3->setPixmap(DrawRowHeader(kGridFramePlace.top() + kRowHeaderAt.y()));
    image3->setGeometry(QRect(kRowHeaderAt, QSize(48, 308)));

    // The file and display-mode buttons join them, from their own components.
    QWidget* p5 = m_toolFrame;

    // Key offset legend, three keys to a line.
    QLabel* heading = MakeLabel(p5, "Label8", QStringLiteral("Key 對應位置:"), {8, 8, 89, 17});
    heading->setWordWrap(false);
    const struct {
        const char* name;
        QRect geometry;
    } legend[kKeyCount] = {
        {"Label12", {8, 32, 33, 17}}, {"Label16", {56, 32, 33, 17}}, {"Label25", {104, 32, 33, 17}},
        {"Label14", {8, 46, 33, 17}}, {"Label22", {56, 46, 33, 17}}, {"Label26", {104, 46, 33, 17}},
        {"Label15", {8, 60, 33, 17}}, {"Label24", {56, 60, 41, 17}}, {"Label28", {104, 60, 41, 17}},
    };
    // Entry k of the legend table names and places the label for kKeys[k]. The labels run in lines
    // at y 32, 46 and 60, with three columns at x 8, 56 and 104.
    for (int k = 0; k < kKeyCount; ++k) {
        const std::string_view text = kKeys[std::size_t(k)].legend;
        MakeLabel(p5, legend[k].name, FromUtf8(text), legend[k].geometry);
    }

    // Explanation lines of the second data page.
    MakeLabel(m_notesFrame, "Label29", QStringLiteral("開機行程1 : Down + Relay_Out ON"),
              {8, 8, 209, 13});
    MakeLabel(m_notesFrame, "Label30", QStringLiteral("關機行程1 : UP + Relay_Out OFF"),
              {8, 24, 209, 13});
}

void Pages::placeDataFrames() {
    m_gridFrame->setGeometry(kGridFramePlace);
    m_toolFrame->setGeometry(kToolFramePlace);
    m_emptyFrame->setGeometry(kGridFramePlace);
    m_notesFrame->setGeometry(kToolFramePlace);
}

void Pages::addRow(Row row) {
    m_table.push_back(std::move(row));
}

void Pages::addRow(QWidget* control, bool onMain, bool onData, bool onNotes) {
    addRow({[control](bool shown) { control->setVisible(shown); }, {onMain, onData, onNotes}});
}

void Pages::addDataFrameRows() {
    //                  main   data   notes
    addRow(m_gridFrame, false, true, true);
    addRow(m_toolFrame, false, true, false);
    // "Panel6" is off on all three pages, so every showCurrentPage hides it.
    addRow(m_emptyFrame, false, false, false);
    addRow(m_notesFrame, false, false, true);
}

void Pages::showCurrentPage() {
    const int page = currentPage();
    // An index outside 0..2 leaves every control as it is, and keeps shownOn from being read out
    // of range.
    if (page < kMainPage || page > kNotesPage)
        return;
    // Rows are applied in the order they were added. If a control has two rows, the later one
    // decides.
    for (const Row& row : m_table)
        row.setVisible(row.shownOn[page]);
}

} // namespace keyloom
