#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "core/image_compare.h"
#include "core/spd_image.h"

namespace keyloom::cli {

// Where things stand in the image, in keyloom-cli's words: the parts a byte
// belongs to and the entries its codes name. Text and JSON both ask here.

// "K1".."K9" for key index 0..8, and where its record and its linked action are.
QString KeyName(int key);
int RecordOffset(int key);
int LinkOffset(int key);

// The entry a code names, or an empty text when it names none.
QString LinkActionName(std::uint8_t code);
QString BaudName(std::uint8_t code);

// "布幕上 (1)", or "20 (names no action)" for a code that is no entry's.
QString LinkActionWords(std::uint8_t code);
QString BaudWords(std::uint8_t code);

// The part of the image a byte belongs to: "K3 record", "K3 linked action",
// "baud rate" or "other".
QString PartAt(int offset);
bool IsOther(int offset);

// Upper-case hex of one byte, and of `count` bytes from `offset` separated by
// `separator`.
QString HexByte(std::uint8_t value);
QString HexBytes(const SpdImage& image, int offset, int count, const QString& separator);

// The offsets in [begin, end) among `differences`.
std::vector<int> DifferingOffsets(const std::vector<ByteDifference>& differences, int begin,
                                  int end);

} // namespace keyloom::cli
