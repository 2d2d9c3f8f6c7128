#pragma once

#include <vector>

#include <QString>

#include "core/image_compare.h"
#include "core/spd_image.h"

namespace keyloom::cli {

// Where an image came from, for headings: a file (with its real length, which may
// differ from 512) or a panel.
struct ImageSource {
    QString name;                          // file path, or the port's label
    qint64 fileBytes = qint64(kImageSize); // a panel always gives 512
    bool fromPanel = false;

    // "room.SPD (100 bytes; 100..511 count as 00)" and the like.
    QString describe() const;
};

// The image in words for `show`: keys with caption and linked action, the baud
// rate, then the key records and the other bytes in hex.
QString ShowText(const SpdImage& image, const ImageSource& source);

// The differences for `diff`: per key and setting in words, then per byte.
QString DiffText(const SpdImage& a, const ImageSource& sourceA, const SpdImage& b,
                 const ImageSource& sourceB);

// One line per differing byte: "    147  01  02  K4 linked action", under a heading
// whose column titles are `titleA` and `titleB`.
QString ByteDifferenceTable(const std::vector<ByteDifference>& differences, const QString& titleA,
                            const QString& titleB);

} // namespace keyloom::cli
