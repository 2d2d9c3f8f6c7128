#pragma once

#include <cstdint>
#include <vector>

#include "core/spd_image.h"

namespace keyloom {

// One byte that two images hold differently.
struct ByteDifference {
    int offset;
    std::uint8_t a;
    std::uint8_t b;
};

// Every offset at which `a` and `b` differ, in offset order.
std::vector<ByteDifference> CompareImages(const SpdImage& a, const SpdImage& b);

} // namespace keyloom
