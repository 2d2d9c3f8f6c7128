#pragma once

#include <array>

#include <QList>
#include <QObject>

#include "core/spd_image.h"
#include "ui/grid_geometry.h"

class QWidget;

namespace keyloom {

class CellEdit;
class ImageComparison;
class ImageDocument;

// The byte grid of the data pages: 256 cells E0..E255 over bytes 0..255 of the
// image, in hex or ASCII, with the HEX and ASCII buttons that switch the mode.
// It shows every change of the document at once; a cell's edit goes into the
// document as one step when the user leaves the cell, presses Enter, or the
// image is about to be used.
class ByteGrid : public QObject {
    Q_OBJECT
public:
    // `page` holds the cells, `toolFrame` the two mode buttons (built now).
    ByteGrid(QWidget* page, QWidget* toolFrame, ImageDocument& document);

    void buildCells(); // the 256 cells, at their start-up step
    void refresh();    // document -> every cell; clears the edited and invalid marks
    // Edited cells -> document, one step each; a text that is no byte keeps its
    // byte and is marked (and reported, when the document is gathering edits).
    void commit();
    // Ctrl+Z with a half-typed cell: the cell shows its byte again. False when
    // the focus is in no cell with an edit of its own.
    bool takeBackTyping();
    void showHex();   // the HEX button
    void showAscii(); // the ASCII button
    void setCellsVisible(bool visible);
    // Marks the cells whose byte the compared image holds otherwise, and offers
    // its value in their context menus, while a comparison lasts.
    void showComparison(ImageComparison& comparison);

signals:
    // Something the user must know (a mode switch that dropped typed text).
    void userMessage(const QString& title, const QString& text);

public:
    // A marked cell's context menu entry: the other side's byte into the image.
    bool takeOtherValue(int index);

    CellEdit* cell(int index) const { return m_cells[std::size_t(index)]; }
    // The cells in keyboard order, then the two mode buttons.
    QList<QWidget*> cellFocusOrder() const;
    QList<QWidget*> modeButtons() const { return {m_hexButton, m_asciiButton}; }

private:
    void onCellEdited(CellEdit* cell);
    void onBytesChanged(const QList<int>& offsets);
    void commitCell(int index);
    void showByte(int index);
    void moveTo(CellEdit* from, int index);
    void switchMode(bool hex);
    int indexOf(const CellEdit* cell) const;
    void markDifferences();
    void showCellMenu(CellEdit* cell, const QPoint& at);

    QWidget* m_page;
    ImageDocument& m_document;
    bool m_hexMode = true;
    std::array<CellEdit*, kGridCells> m_cells{};
    QWidget* m_hexButton = nullptr;   // "SpeedButtonHEX"
    QWidget* m_asciiButton = nullptr; // "SpeedButtonACSII"
    ImageComparison* m_comparison = nullptr;
};

} // namespace keyloom
