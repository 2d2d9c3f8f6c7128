/*
 * Maps image offsets and byte codes to the names and hex texts used by the show, diff and set
 * output. Key indexes are 0-based here and named from K1; offsets come from kKeys. A code that is
 * no list entry gets an empty name, which the Words functions turn into a "names no action" or
 * "names no baud rate" text.
 */
#include "image_parts.h"

#include <QStringList>

#include "core/cell_codec.h"
#include "storage/utf8.h"

namespace keyloom::cli {

QString KeyName(int key) {
    // Key 0 is named K1.
    return QStringLiteral("K%1").arg(key + 1);
}

int RecordOffset(int key) {
    return kKeys[std::size_t(key)].recordOffset;
}

int LinkOffset(int key) {
    return kKeys[std::size_t(key)].linkActionOffset;
}

QString HexByte(std::uint8_t value) {
    return QString::fromStdString(ByteToHex(value));
}

QString LinkActionName(std::uint8_t code) {
    // A negative index means the code is outside the list; the name is then empty.
    const int index = ByteToListIndex(code, int(kLinkActionTexts.size()));
    return index < 0 ? QString() : FromUtf8(kLinkActionTexts[std::size_t(index)]);
}

QString BaudName(std::uint8_t code) {
    const int index = ByteToListIndex(code, int(kBaudTexts.size()));
    return index < 0 ? QString() : FromUtf8(kBaudTexts[std::size_t(index)]);
}

QString LinkActionWords(std::uint8_t code) {
    const QString name = LinkActionName(code);
    // Example: code 0 with its name gives "無連動 (0)".
    return name.isEmpty() ? QStringLiteral("%1 (names no action)").arg(code)
                          : QStringLiteral("%1 (%2)").arg(name).arg(code);
}

QString BaudWords(std::uint8_t code) {
    const QString name = BaudName(code);
    return name.isEmpty() ? QStringLiteral("%1 (names no baud rate)").arg(code)
                          : QStringLiteral("%1 (%2)").arg(name).arg(code);
}

QString PartAt(int offset) {
    // Keys are checked in turn, and the first key whose record or linked action holds the offset
    // names it.
    for (int k = 0; k < kKeyCount; ++k) {
        if (offset >= RecordOffset(k) && offset < RecordOffset(k) + kKeyRecordSize)
            return KeyName(k) + QStringLiteral(" record");
        if (offset == LinkOffset(k))
            return KeyName(k) + QStringLiteral(" linked action");
    }
    if (offset == kBaudIndexOffset)
        return QStringLiteral("baud rate");
    return QStringLiteral("other");
}

QString HexBytes(const SpdImage& image, int offset, int count, const QString& separator) {
    QStringList parts;
    // No range check here: offset + count must stay within the image.
    for (int i = offset; i < offset + count; ++i)
        parts << HexByte(image[std::size_t(i)]);
    return parts.join(separator);
}

bool IsOther(int offset) {
    // Defined through PartAt, so "other" means no key record, no linked action and not the baud
    // byte.
    return PartAt(offset) == QLatin1String("other");
}

std::vector<int> DifferingOffsets(const std::vector<ByteDifference>& differences, int begin,
                                  int end) {
    std::vector<int> offsets;
    for (const ByteDifference& d : differences) {
        if (d.offset >= begin && d.offset < end)
            offsets.push_back(d.offset);
    }
    return offsets;
}

} // namespace keyloom::cli
