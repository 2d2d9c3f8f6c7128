#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/spd_image.h"

namespace keyloom {

// CRC-32 as zlib and Python's zlib.crc32 compute it (CRC-32/ISO-HDLC:
// reflected polynomial 0xEDB88320, initial and final value 0xFFFFFFFF).
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

// The fingerprint that names an image: the CRC-32 of its 512 bytes as eight
// lower-case hex digits. Two images with different fingerprints differ; the
// installer compares these at a glance.
std::string Fingerprint(const SpdImage& image);

} // namespace keyloom
