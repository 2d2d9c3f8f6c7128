/*
 * Builds a PDF handover sheet with one page per image, written through QSaveFile so the target
 * file changes only on a successful commit. Each page lists the file name, fingerprint and date,
 * then a table with each key's caption and the action named by its link byte. It ends with the
 * baud rate byte and a count of the remaining non-zero bytes. DrawPage lays out lines by moving a
 * y cursor down by multiples of the current font's height, with column x positions taken as
 * fractions of the page width. WriteHandoverReport sets up the writer and painter, starts a new
 * page for each image after the first, and commits only after drawing ends.
 */
#include "handover_report.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringList>

#include "core/fingerprint.h"

namespace keyloom {

namespace {

QString Utf8(std::string_view text) {
    // The length is passed explicitly, so the view need not end in a null character.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString ActionWords(std::uint8_t code) {
    // A known code shows its text with the number in brackets; a code past the table's end shows
    // only the number and a note.
    if (code < kLinkActionTexts.size())
        return QStringLiteral("%1 (%2)").arg(Utf8(kLinkActionTexts[code])).arg(code);
    return QStringLiteral("%1 (names no action)").arg(code);
}

// Same scheme as ActionWords, using the baud texts table.
QString BaudWords(std::uint8_t code) {
    if (code < kBaudTexts.size())
        return QStringLiteral("%1 baud (%2)").arg(Utf8(kBaudTexts[code])).arg(code);
    return QStringLiteral("%1 (names no baud rate)").arg(code);
}

// A face that holds the Traditional Chinese captions on each platform. Qt embeds
// it as a subset and maps each glyph back to the lowest character that uses it;
// Noto CJK draws 行 and the Kangxi radical ⾏ with one glyph, so its text would
// come back as radicals. AR PL UMing (Debian's fonts-arphic-uming) keeps them
// apart, as Windows' own faces do; Noto is the last resort.
QFont ReportFont(int pointSize, bool bold = false) {
    // Qt tries the families in the order listed and uses the first one installed.
    QFont font;
    font.setFamilies({QStringLiteral("AR PL UMing TW"), QStringLiteral("Microsoft JhengHei"),
                      QStringLiteral("PMingLiU"), QStringLiteral("Noto Sans CJK TC")});
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

void DrawPage(QPainter& painter, const QRect& area, const HandoverPage& page) {
    // `y` is the top of the current line; the lambda adds the font's ascent so the text's baseline
    // sits below it.
    int y = area.top();
    const auto text = [&](const QFont& font, int x, const QString& words) {
        painter.setFont(font);
        painter.drawText(QPoint(area.left() + x, y + painter.fontMetrics().ascent()), words);
    };
    const QFont title = ReportFont(18, true);
    const QFont body = ReportFont(11);
    const QFont bold = ReportFont(11, true);
    painter.setFont(title);
    // The title font must be set before measuring, since fontMetrics reports on the painter's
    // current font.
    const int titleLine = painter.fontMetrics().height();
    text(title, 0, QStringLiteral("Keyloom handover sheet"));
    y += titleLine * 3 / 2;

    painter.setFont(body);
    // Body lines are one and a half font heights apart; values start at a quarter of the width.
    const int bodyLine = painter.fontMetrics().height() * 3 / 2;
    const int valueColumn = area.width() / 4;
    const QStringList heads{QStringLiteral("File"), QStringLiteral("Fingerprint"),
                            QStringLiteral("Date")};
    // Each value lines up by index with the heading in `heads`.
    const QStringList values{page.fileName, QString::fromStdString(Fingerprint(page.image)),
                             page.date.toString(Qt::ISODate)};
    for (qsizetype i = 0; i < heads.size(); ++i) {
        text(bold, 0, heads[i]);
        text(body, valueColumn, values[i]);
        y += bodyLine;
    }
    y += bodyLine / 2;

    // The nine keys.
    const int captionColumn = area.width() / 10;
    const int actionColumn = area.width() / 2;
    text(bold, 0, QStringLiteral("Key"));
    text(bold, captionColumn, QStringLiteral("Caption"));
    text(bold, actionColumn, QStringLiteral("Linked action"));
    y += bodyLine;
    // The rule sits a quarter line above the advanced `y`, between the heading row and the first
    // key.
    painter.drawLine(area.left(), y - bodyLine / 4, area.right(), y - bodyLine / 4);
    for (int k = 0; k < kKeyCount; ++k) {
        const KeyInfo& key = kKeys[std::size_t(k)];
        text(body, 0, QStringLiteral("K%1").arg(k + 1));
        text(body, captionColumn, Utf8(key.caption));
        // Each key's action comes from the image byte at that key's own link offset.
        text(body, actionColumn, ActionWords(page.image[std::size_t(key.linkActionOffset)]));
        y += bodyLine;
    }
    y += bodyLine / 2;
    text(bold, 0, QStringLiteral("Baud rate"));
    text(body, valueColumn, BaudWords(page.image[kBaudIndexOffset]));
    y += bodyLine;
    text(bold, 0, QStringLiteral("Other bytes"));
    // The total excludes the nine link bytes and the baud byte, matching what OtherNonZeroBytes
    // skips.
    text(body, valueColumn,
         QStringLiteral("%1 of the other %2 bytes are not 00")
             .arg(OtherNonZeroBytes(page.image))
             .arg(int(kImageSize) - kKeyCount - 1));
}

} // namespace

int OtherNonZeroBytes(const SpdImage& image) {
    int count = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        // A byte counts as a setting if it lies in the kKeyCount bytes from kLinkActionOffset or
        // is the baud byte; only non-zero bytes outside these are counted.
        const bool setting = (i >= std::size_t(kLinkActionOffset) &&
                              i < std::size_t(kLinkActionOffset + kKeyCount)) ||
                             i == std::size_t(kBaudIndexOffset);
        if (!setting && image[i] != 0)
            ++count;
    }
    return count;
}

Status WriteHandoverReport(const QString& pdfPath, const QList<HandoverPage>& pages) {
    // Refused before the file is touched, so no empty PDF and no partial file is left.
    if (pages.isEmpty())
        return Error{EINVAL, "no page to write"};
    // Written whole or not at all, as every file Keyloom writes.
    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly))
        return Error{EACCES, (pdfPath + QStringLiteral(": ") + file.errorString()).toStdString()};
    {
        // The writer and painter live in this block, so the PDF is finished before the file is
        // committed.
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        pdf.setTitle(QStringLiteral("Keyloom handover sheet"));
        pdf.setCreator(QStringLiteral("Keyloom"));
        // At 300 dpi, pixel coordinates, page rectangle and font metrics all use this resolution.
        pdf.setResolution(300);
        QPainter painter;
        if (!painter.begin(&pdf)) {
            // Discards the unfinished file so the existing file at `pdfPath` stays as it was.
            file.cancelWriting();
            return Error{EIO, (pdfPath + QStringLiteral(": cannot draw the PDF")).toStdString()};
        }
        // Painter coordinates already start inside the margins, so only the paint area's size is
        // kept, moved to the origin.
        const QRect area = pdf.pageLayout().paintRectPixels(pdf.resolution());
        const QRect inside(0, 0, area.width(), area.height());
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // The writer starts with one page open, so a new page is added only before the second
            // and later pages.
            if (i > 0)
                pdf.newPage();
            DrawPage(painter, inside, pages[i]);
        }
        painter.end();
    }
    // A failed commit leaves the earlier file in place and reports the save file's reason.
    if (!file.commit())
        return Error{EIO, (pdfPath + QStringLiteral(": ") + file.errorString()).toStdString()};
    return {};
}

} // namespace keyloom
