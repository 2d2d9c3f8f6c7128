#include "byte_grid.h"

#include <optional>

#include <QStringEncoder>
#include <QToolButton>

#ifdef Q_OS_WIN
#include <qt_windows.h>
constexpr UINT kBig5CodePage = 950;
#endif

#include "core/cell_codec.h"
#include "ui/cell_edit.h"
#include "ui/grid_geometry.h"
#include "storage/utf8.h"
#include "ui/pictures.h"
#include "ui/widgets.h"

namespace keyloom {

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

// `text` in Big5, or nothing when a character has no Big5 code.
std::optional<QByteArray> EncodeBig5(const QString& text) {
    if (text.isEmpty())
        return QByteArray();
#ifdef Q_OS_WIN
    // Qt for Windows has no ICU and so no Big5 codec; Windows' code page 950 is
    // Big5 (with Microsoft's few additions).
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int length = int(text.size());
    BOOL unmappable = FALSE;
    const int size = WideCharToMultiByte(kBig5CodePage, WC_NO_BEST_FIT_CHARS, wide, length,
                                         nullptr, 0, nullptr, &unmappable);
    if (size <= 0 || unmappable)
        return std::nullopt;
    QByteArray bytes(size, '\0');
    WideCharToMultiByte(kBig5CodePage, WC_NO_BEST_FIT_CHARS, wide, length, bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
#else
    QStringEncoder big5("Big5");
    const QByteArray bytes = big5.encode(text);
    if (big5.hasError() || !big5.isValid())
        return std::nullopt;
    return bytes;
#endif
}

CellCommit CommitAscii(const QString& text) {
    // The stand-in only says "no character of its own": the byte stays as it is.
    if (text == kStandIn)
        return {};
    const std::optional<QByteArray> bytes = EncodeBig5(text);
    if (!bytes)
        return {std::nullopt, QObject::tr("This character has no Big5 code.")};
    return {AsciiCommit(std::string_view(bytes->constData(), std::size_t(bytes->size()))), {}};
}

} // namespace

ByteGrid::ByteGrid(QWidget* page, QWidget* toolPanel, SpdImage& image)
    : QObject(page), m_page(page), m_image(image) {
    auto* hex =
        MakePictureButton(toolPanel, "SpeedButtonHEX", {312, 24, 50, 60},
                          DrawToolButtonPicture(ButtonPicture::Sheet, QStringLiteral("HEX")),
                          tr("Show the bytes in hex"));
    auto* ascii =
        MakePictureButton(toolPanel, "SpeedButtonACSII", {364, 24, 50, 60},
                          DrawToolButtonPicture(ButtonPicture::Sheet, QStringLiteral("ASCII")),
                          tr("Show the bytes as characters"));
    connect(hex, &QToolButton::clicked, this, [this] { showHex(); });
    connect(ascii, &QToolButton::clicked, this, [this] { showAscii(); });
}

void ByteGrid::buildCells() {
    QFont font = m_page->font();
    font.setPointSize(10);
    QWidget* previous = nullptr;
    for (int i = 0; i < kGridBytes; ++i) {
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
        if (previous)
            QWidget::setTabOrder(previous, cell);
        previous = cell;
    }
}

void ByteGrid::onCellEdited(CellEdit* cell) {
    // Say at once that a text is no byte, rather than only when it is not committed.
    const CellCommit c = m_hexMode ? CommitHex(cell->text()) : CommitAscii(cell->text());
    cell->setInvalid(!c.invalidBecause.isEmpty(), c.invalidBecause);
    emit userEdited();
}

void ByteGrid::refresh() {
    refreshCells(false);
}

void ByteGrid::refreshKeepingInvalid() {
    refreshCells(true);
}

void ByteGrid::refreshCells(bool keepInvalid) {
    for (int i = 0; i < kGridBytes; ++i) {
        const std::uint8_t b = m_image[std::size_t(i)];
        CellEdit* cell = m_cells[std::size_t(i)];
        if (keepInvalid && cell->isInvalid())
            continue;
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
}

void ByteGrid::commit() {
    for (int i = 0; i < kGridBytes; ++i) {
        CellEdit* cell = m_cells[std::size_t(i)];
        // Untouched cells keep their bytes: viewing never rewrites the image.
        if (!cell->isEdited())
            continue;
        const CellCommit c = m_hexMode ? CommitHex(cell->text()) : CommitAscii(cell->text());
        if (c.byte)
            m_image[std::size_t(i)] = *c.byte;
        cell->setInvalid(!c.invalidBecause.isEmpty(), c.invalidBecause);
    }
}

void ByteGrid::setCellsVisible(bool visible) {
    for (CellEdit* cell : m_cells)
        cell->setVisible(visible);
}

void ByteGrid::showHex() {
    emit modeAboutToChange();
    m_hexMode = true;
    emit modeChanged();
}

void ByteGrid::showAscii() {
    emit modeAboutToChange();
    m_hexMode = false;
    emit modeChanged();
}

} // namespace keyloom
