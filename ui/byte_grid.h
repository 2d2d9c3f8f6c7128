#pragma once

#include <array>

#include <QObject>

#include "core/spd_image.h"

class QWidget;

namespace keyloom {

class CellEdit;

// The byte grid of the data pages: 256 cells E0..E255 over bytes 0..255 of the
// image, in hex or ASCII, with the HEX and ASCII buttons that switch the mode.
class ByteGrid : public QObject {
    Q_OBJECT
public:
    // `page` holds the cells, `toolPanel` the two mode buttons (built now).
    ByteGrid(QWidget* page, QWidget* toolPanel, SpdImage& image);

    void buildCells(); // the 256 cells, at their start-up step
    void refresh();    // image -> cells; clears the edited and invalid marks
    // image -> cells, except cells whose text is no byte: they keep text and mark.
    void refreshKeepingInvalid();
    void commit();    // edited cells -> image; a text that is no byte is marked
    void showHex();   // the HEX button
    void showAscii(); // the ASCII button
    void setCellsVisible(bool visible);

    bool hexMode() const { return m_hexMode; }
    CellEdit* cell(int index) const { return m_cells[std::size_t(index)]; }

signals:
    // A mode button was pressed: commit the views while the old mode still reads them.
    void modeAboutToChange();
    // The mode changed: every view wants refreshing.
    void modeChanged();
    // The user typed into a cell.
    void userEdited();

private:
    void onCellEdited(CellEdit* cell);
    void refreshCells(bool keepInvalid);

    QWidget* m_page;
    SpdImage& m_image;
    bool m_hexMode = true;
    std::array<CellEdit*, kGridBytes> m_cells{};
};

} // namespace keyloom
