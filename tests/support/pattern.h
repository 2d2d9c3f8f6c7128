#pragma once

// The test image: every byte differs from its neighbours, so a shifted, dropped
// or repeated byte shows. `seed` gives different images of the same kind.

#include <cstddef>
#include <cstdint>

#include "core/spd_image.h"

namespace keyloom::test {

inline SpdImage PatternImage(int seed) {
    SpdImage image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(seed)) & 0xFF);
    return image;
}

} // namespace keyloom::test
