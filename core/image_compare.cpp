/*
 * Lists each byte offset where two images differ, with both values, walking them once in order.
 */
#include "image_compare.h"

namespace keyloom {

std::vector<ByteDifference> CompareImages(const SpdImage& a, const SpdImage& b) {
    std::vector<ByteDifference> differences;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            differences.push_back({static_cast<int>(i), a[i], b[i]});
    }
    return differences;
}

} // namespace keyloom
