/*
 * Turns SPD images into the text that `show` and `diff` print. ShowText writes the source heading
 * and fingerprint, then a table of every key with its caption and its linked action in words, the
 * baud rate, and a hex dump of the key records and of the remaining bytes, folding runs of
 * all-zero rows into one line. DiffText runs CompareImages once and summarises the result per key
 * (linked action in words, record bytes as a count and offsets), then the baud rate and the other
 * bytes. It then appends ByteDifferenceTable, one line per differing byte, and a total. The
 * helpers from image_parts name the parts and format the hex.
 */
#include "image_words.h"

#include <QStringList>

#include "cli/image_parts.h"
#include "cli/text_columns.h"
#include "core/fingerprint.h"
#include "storage/utf8.h"

namespace keyloom::cli {

namespace {

// "64, 70" for a few offsets, "64, 65, ... and 300 more" for many.
QString OffsetList(const std::vector<int>& offsets) {
    // Caps the list: 13 offsets print the first ten, then " and 3 more".
    constexpr std::size_t kShown = 10;
    QStringList parts;
    for (std::size_t i = 0; i < offsets.size() && i < kShown; ++i)
        parts << QString::number(offsets[i]);
    QString text = parts.join(QStringLiteral(", "));
    if (offsets.size() > kShown)
        text += QStringLiteral(" and %1 more").arg(offsets.size() - kShown);
    return text;
}

// The verb agrees with the count: n = 1 gives "1 byte differs", n = 3 gives "3 bytes differ".
QString CountOfBytes(std::size_t n, const char* verb) {
    return QStringLiteral("%1 byte%2 %3%4")
        .arg(n)
        .arg(n == 1 ? QString() : QStringLiteral("s"))
        .arg(QLatin1String(verb))
        .arg(n == 1 ? QStringLiteral("s") : QString());
}

} // namespace

// A panel is checked first because fileBytes means nothing for it. Both uses of %2 take the same
// argument: fileBytes 100 gives "x (100 bytes; bytes 100..511 are not in the file and count as
// 00)".
QString ImageSource::describe() const {
    if (fromPanel)
        return QStringLiteral("panel on %1").arg(name);
    const qint64 size = qint64(kImageSize);
    if (fileBytes == size)
        return QStringLiteral("%1 (512 bytes)").arg(name);
    if (fileBytes < size)
        return QStringLiteral("%1 (%2 bytes; bytes %2..511 are not in the file and count as 00)")
            .arg(name)
            .arg(fileBytes);
    return QStringLiteral("%1 (%2 bytes; only the first 512 are the image)")
        .arg(name)
        .arg(fileBytes);
}

QString ShowText(const SpdImage& image, const ImageSource& source) {
    QString text;
    // Each call adds one line; a call with no argument adds an empty line.
    const auto line = [&](const QString& s = {}) { text += s + QLatin1Char('\n'); };

    line(source.describe());
    line(QStringLiteral("Fingerprint: %1").arg(QString::fromStdString(Fingerprint(image))));
    line();
    // Captions come from kKeys, not from the image. The caption column is padded to width 17 so
    // the linked action column lines up under its heading. Only the linked action code is read
    // from the image.
    line(QStringLiteral("Key  %1Linked action").arg(PadToWidth(QStringLiteral("Caption"), 17)));
    for (int k = 0; k < kKeyCount; ++k) {
        line(QStringLiteral("%1   %2%3")
                 .arg(KeyName(k), PadToWidth(FromUtf8(kKeys[std::size_t(k)].caption), 17),
                      LinkActionWords(image[std::size_t(LinkOffset(k))])));
    }
    line(QStringLiteral("Baud rate: %1").arg(BaudWords(image[kBaudIndexOffset])));
    line();

    // Rows of 16 with a decimal offset, as the window's grid counts them.
    const auto row = [&](const QString& head, int offset) {
        line(QStringLiteral("%1  %2").arg(head, HexBytes(image, offset, 16, QStringLiteral(" "))));
    };
    line(QStringLiteral("Key records (hex)"));
    for (int k = 0; k < kKeyCount; ++k)
        row(QStringLiteral("  %1%2").arg(KeyName(k)).arg(RecordOffset(k), 6), RecordOffset(k));

    line(QStringLiteral("Other bytes (hex; 144..152 are the linked actions, 288 the baud rate)"));
    // The dump of other bytes starts right after kKeyCount records of kKeyRecordSize each.
    const int firstOther = kKeyCount * kKeyRecordSize;
    const auto zeroRow = [&](int offset) {
        for (int i = offset; i < offset + 16; ++i) {
            if (image[std::size_t(i)] != 0)
                return false;
        }
        return true;
    };
    // Grows `end` over consecutive all-zero rows. For example, if rows 320, 336 and 352 are zero
    // and 368 is not, end becomes 368. That span is 48 bytes, at least 32, so it prints as one
    // line "320..367  all 00". A single zero row (span 16) and a non-zero row (span 0) each print
    // as a plain hex row.
    for (int offset = firstOther; offset < int(kImageSize);) {
        int end = offset;
        while (end < int(kImageSize) && zeroRow(end))
            end += 16;
        // Two or more rows of zeros in a row say so in one line; a lone one is shown.
        if (end - offset >= 32) {
            // The range is right-aligned in 10 columns, the same width as the offset heading of a
            // hex row.
            line(QStringLiteral("%1  all 00")
                     .arg(QStringLiteral("%1..%2").arg(offset).arg(end - 1), 10));
            offset = end;
            continue;
        }
        row(QStringLiteral("%1").arg(offset, 10), offset);
        offset += 16;
    }
    return text;
}

QString ByteDifferenceTable(const std::vector<ByteDifference>& differences, const QString& titleA,
                            const QString& titleB) {
    // Each column is at least 2 wide so a hex byte fits under a one-letter title such as "A".
    const int widthA = std::max(2, DisplayWidth(titleA));
    const int widthB = std::max(2, DisplayWidth(titleB));
    QString text = QStringLiteral("Offset  %1  %2  Part\n")
                       .arg(PadToWidth(titleA, widthA), PadToWidth(titleB, widthB));
    for (const ByteDifference& d : differences) {
        text += QStringLiteral("%1  %2  %3  %4\n")
                    .arg(d.offset, 6)
                    .arg(PadToWidth(HexByte(d.a), widthA), PadToWidth(HexByte(d.b), widthB),
                         PartAt(d.offset));
    }
    return text;
}

QString DiffText(const SpdImage& a, const ImageSource& sourceA, const SpdImage& b,
                 const ImageSource& sourceB) {
    // The per-byte table and the record and other-byte counts come from this one comparison.
    // Linked actions and the baud rate are compared directly on the images below.
    const std::vector<ByteDifference> differences = CompareImages(a, b);
    QString text = QStringLiteral("A: %1\nB: %2\n").arg(sourceA.describe(), sourceB.describe());
    if (differences.empty())
        return text + QStringLiteral("The same: all 512 bytes are equal.\n");

    for (int k = 0; k < kKeyCount; ++k) {
        const std::size_t link = std::size_t(LinkOffset(k));
        // A linked action is told in words, old and new, not counted as a byte.
        if (a[link] != b[link]) {
            text += QStringLiteral("%1 linked action: %2 -> %3\n")
                        .arg(KeyName(k), LinkActionWords(a[link]), LinkActionWords(b[link]));
        }
        // Each key's record spans kKeyRecordSize bytes from its RecordOffset.
        const std::vector<int> record =
            DifferingOffsets(differences, RecordOffset(k), RecordOffset(k) + kKeyRecordSize);
        if (!record.empty()) {
            text += QStringLiteral("%1 record: %2 (%3)\n")
                        .arg(KeyName(k), CountOfBytes(record.size(), "differ"), OffsetList(record));
        }
    }
    if (a[kBaudIndexOffset] != b[kBaudIndexOffset]) {
        text += QStringLiteral("Baud rate: %1 -> %2\n")
                    .arg(BaudWords(a[kBaudIndexOffset]), BaudWords(b[kBaudIndexOffset]));
    }
    std::vector<int> other;
    for (const ByteDifference& d : differences) {
        // Only bytes outside the records, linked actions and baud rate are collected here, so no
        // difference is summarised twice.
        if (IsOther(d.offset))
            other.push_back(d.offset);
    }
    if (!other.empty()) {
        text += QStringLiteral("Other bytes: %1 (%2)\n")
                    .arg(CountOfBytes(other.size(), "differ"), OffsetList(other));
    }
    text += QLatin1Char('\n');
    text += ByteDifferenceTable(differences, QStringLiteral("A"), QStringLiteral("B"));
    // The last line totals every differing byte, for example "3 bytes differ.".
    text += CountOfBytes(differences.size(), "differ") + QStringLiteral(".\n");
    return text;
}

} // namespace keyloom::cli
