#include "byte_grid.h"

#include <optional>

#include <QMenu>
#include <QToolButton>

#include "core/cell_codec.h"
#include "storage/utf8.h"
#include "ui/big5_codec.h"
#include "ui/cell_edit.h"
#include "ui/image_comparison.h"
#include "ui/image_document.h"
#include "ui/pictures.h"
#include "ui/widgets.h"

namespace keyloom {

static_assert(kGridCells == kGridBytes);

namespace {

const QString kStandIn = FromUtf8(kAsciiStandIn);

struct CellCommit {
    std::optional<std::uint8_t> byte; // nothing: keep the image's byte
    QString invalidBecause;           // set when the text is no byte
};

CellCommit CommitHex(const QString& text) {
    if (const auto byte = HexToByte(text.toStdString()))
        return {byte, {}};
    return {std::nullopt, QObject::tr("Not a byte: type one or two hex digits (0-9, A-F).")};
}

CellCommit CommitAscii(const QString& text) {
    // The stand-in only says "no character of its own": the byte stays as it is.
    if (text == kStandIn)
        return {};
    const std::optional<QByteArray> bytes = Big5Codec::encode(text);
    if (!bytes)
        return {std::nullopt, QObject::tr("This character has no Big5 code.")};
    return {AsciiCommit(std::string_view(bytes->constData(), std::size_t(bytes->size()))), {}};
}

} // namespace

ByteGrid::ByteGrid(QWidget* page, QWidget* toolFrame, ImageDocument& document)
    : QObject(page), m_page(page), m_document(document) {
    auto* hex =
        MakePictureButton(toolFrame, "SpeedButtonHEX", {312, 24, 50, 60},
                          DrawToolButtonPicture(ButtonPicture::Sheet, QStringLiteral("HEX")),
                          tr("Show the bytes in hex"));
    auto* ascii =
        MakePictureButton(toolFrame, "SpeedButtonACSII", {364, 24, 50, 60},
                          DrawToolButtonPicture(ButtonPicture::Sheet, QStringLiteral("ASCII")),
                          tr("Show the bytes as characters"));
    m_hexButton = hex;
    m_asciiButton = ascii;
    connect(hex, &QToolButton::clicked, this, [this] { showHex(); });
    connect(ascii, &QToolButton::clicked, this, [this] { showAscii(); });
    connect(&m_document, &ImageDocument::bytesChanged, this, &ByteGrid::onBytesChanged);
    connect(&m_document, &ImageDocument::editsWanted, this, &ByteGrid::commit);
}

void ByteGrid::buildCells() {
    QFont font = m_page->font();
    font.setPointSize(10);
    QWidget* previous = nullptr;
    for (int i = 0; i < kGridCells; ++i) {
        auto* cell = new CellEdit(m_page);
        m_cells[std::size_t(i)] = cell;
        cell->setText(QStringLiteral("00"));
        cell->setEnabled(true);
        cell->setMaxLength(2);
        cell->setFont(font);
        QPalette pal = cell->palette();
        pal.setColor(QPalette::Text, QColor(0x00, 0x00, 0xFF));
        cell->setPalette(pal);
        cell->setGeometry(CellLeft(i), CellTop(i), kCellWidth, kCellHeight);
        cell->setObjectName(QStringLiteral("E%1").arg(i));
        connect(cell, &CellEdit::userEdited, this, &ByteGrid::onCellEdited);
        connect(cell, &CellEdit::left, this, [this](CellEdit* c) {
            const int index = indexOf(c);
            commitCell(index);
            // A cell left with a text of its own ("5", "ff") shows the byte's.
            if (!c->isInvalid())
                showByte(index);
        });
        connect(cell, &CellEdit::stepWanted, this,
                [this](CellEdit* c, CellStep step) { moveTo(c, NeighbourCell(indexOf(c), step)); });
        connect(cell, &CellEdit::enterPressed, this, [this](CellEdit* c) {
            const int index = indexOf(c);
            commitCell(index);
            moveTo(c, NeighbourCell(index, CellStep::Right));
        });
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(cell, &QWidget::customContextMenuRequested, this,
                [this, cell](const QPoint& at) { showCellMenu(cell, at); });
        if (previous)
            QWidget::setTabOrder(previous, cell);
        previous = cell;
    }
    markDifferences();
}

void ByteGrid::showComparison(ImageComparison& comparison) {
    m_comparison = &comparison;
    connect(m_comparison, &ImageComparison::changed, this, &ByteGrid::markDifferences);
    markDifferences();
}

void ByteGrid::markDifferences() {
    if (!m_comparison || !m_cells[0])
        return;
    for (int i = 0; i < kGridCells; ++i) {
        m_cells[std::size_t(i)]->setDifference(
            m_comparison->differs(i)
                ? m_comparison->otherValueTip(FromUtf8(ByteToHex(m_comparison->otherByte(i))))
                : QString());
    }
}

bool ByteGrid::takeOtherValue(int index) {
    if (!m_comparison)
        return false;
    // What is typed elsewhere goes in first, as its own step.
    m_document.gatherEdits();
    return m_comparison->take({index});
}

void ByteGrid::showCellMenu(CellEdit* cell, const QPoint& at) {
    // The line edit's own entries (copy, paste, ...) stay; the comparison adds its own.
    QMenu* menu = cell->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int index = indexOf(cell);
    if (m_comparison && m_comparison->isActive()) {
        menu->addSeparator();
        QAction* take = menu->addAction(m_comparison->takeText());
        take->setEnabled(m_comparison->differs(index));
        connect(take, &QAction::triggered, this, [this, index] { takeOtherValue(index); });
        connect(menu->addAction(ImageComparison::tr("End the comparison")), &QAction::triggered,
                m_comparison, &ImageComparison::end);
    }
    menu->popup(cell->mapToGlobal(at));
}

QList<QWidget*> ByteGrid::cellFocusOrder() const {
    return QList<QWidget*>(m_cells.begin(), m_cells.end());
}

int ByteGrid::indexOf(const CellEdit* cell) const {
    const auto it = std::find(m_cells.begin(), m_cells.end(), cell);
    return int(it - m_cells.begin());
}

void ByteGrid::onCellEdited(CellEdit* cell) {
    // Say at once that a text is no byte, rather than only when it is not committed.
    const CellCommit c = m_hexMode ? CommitHex(cell->text()) : CommitAscii(cell->text());
    cell->setInvalid(!c.invalidBecause.isEmpty(), c.invalidBecause);
}

void ByteGrid::moveTo(CellEdit* from, int index) {
    if (index < 0) {
        // The edge of the grid: the cell stays, its edit taken.
        const int here = indexOf(from);
        commitCell(here);
        if (!from->isInvalid())
            showByte(here);
        from->selectAll();
        return;
    }
    // Leaving the cell takes its edit; the next one comes up selected.
    m_cells[std::size_t(index)]->setFocus(Qt::OtherFocusReason);
}

void ByteGrid::refresh() {
    for (int i = 0; i < kGridCells; ++i)
        showByte(i);
}

void ByteGrid::showByte(int index) {
    const std::uint8_t b = m_document.byteAt(index);
    CellEdit* cell = m_cells[std::size_t(index)];
    if (m_hexMode) {
        cell->showRefreshed(FromUtf8(ByteToHex(b)));
    } else if (AsciiHasOwnCharacter(b) || b == 0) {
        cell->showRefreshed(FromUtf8(AsciiDisplay(b)));
    } else {
        // The stand-in does not say which byte it stands for; the tooltip does.
        cell->showRefreshed(FromUtf8(AsciiDisplay(b)),
                            QStringLiteral("0x") + FromUtf8(ByteToHex(b)));
    }
}

void ByteGrid::onBytesChanged(const QList<int>& offsets) {
    for (int offset : offsets) {
        if (offset >= kGridCells)
            break;
        CellEdit* cell = m_cells[std::size_t(offset)];
        // The user is still in the cell whose text just went in: "5" stays "5"
        // rather than turning into "05" under the caret.
        if (cell->hasFocus() && !cell->isEdited()) {
            const CellCommit c = m_hexMode ? CommitHex(cell->text()) : CommitAscii(cell->text());
            if (c.byte && *c.byte == m_document.byteAt(offset))
                continue;
        }
        showByte(offset);
        // An undo under the caret: the byte shown is ready to be typed over.
        if (cell->hasFocus())
            cell->selectAll();
    }
}

void ByteGrid::commit() {
    for (int i = 0; i < kGridCells; ++i)
        commitCell(i);
}

void ByteGrid::commitCell(int index) {
    CellEdit* cell = m_cells[std::size_t(index)];
    // Untouched cells keep their bytes: viewing never rewrites the image.
    if (!cell->isEdited())
        return;
    const CellCommit c = m_hexMode ? CommitHex(cell->text()) : CommitAscii(cell->text());
    cell->setInvalid(!c.invalidBecause.isEmpty(), c.invalidBecause);
    if (!c.invalidBecause.isEmpty()) {
        m_document.reportUnreadable(index);
        return; // the text stays as typed, edited and marked, until corrected
    }
    cell->markTaken();
    if (c.byte)
        m_document.setByte(index, *c.byte, tr("Edit byte %1").arg(index));
    if (!cell->hasFocus())
        showByte(index);
}

bool ByteGrid::takeBackTyping() {
    for (int i = 0; i < kGridCells; ++i) {
        CellEdit* cell = m_cells[std::size_t(i)];
        if (!cell->hasFocus())
            continue;
        if (!cell->isEdited())
            return false;
        showByte(i);
        cell->selectAll();
        return true;
    }
    return false;
}

void ByteGrid::setCellsVisible(bool visible) {
    for (CellEdit* cell : m_cells)
        cell->setVisible(visible);
}

void ByteGrid::showHex() {
    switchMode(true);
}

void ByteGrid::showAscii() {
    switchMode(false);
}

void ByteGrid::switchMode(bool hex) {
    // What is typed goes in while the old mode still reads it. A text that is
    // no byte cannot be read in the other mode either (nor may it turn into
    // one there), so its cell shows the byte it kept, and the user is told.
    QList<int> dropped;
    for (const int offset : m_document.gatherEdits()) {
        if (offset < kGridCells)
            dropped << offset;
    }
    m_hexMode = hex;
    refresh();
    if (!dropped.isEmpty())
        emit userMessage(tr("Cells not taken"),
                         tr("The cells of bytes %1 held text that is not a byte; they show the "
                            "byte they kept.")
                             .arg(UnreadableCellsText(dropped)));
}

} // namespace keyloom
