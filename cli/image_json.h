#pragma once

#include <QJsonObject>

#include "cli/image_words.h"

namespace keyloom::cli {

// `show --json`: the image as one object (keys, baud, otherBytes, image).
QJsonObject ShowJson(const SpdImage& image, const ImageSource& source);

// `diff --json`: the differences as one object (equal, settings, blocks, bytes).
QJsonObject DiffJson(const SpdImage& a, const ImageSource& sourceA, const SpdImage& b,
                     const ImageSource& sourceB);

} // namespace keyloom::cli
