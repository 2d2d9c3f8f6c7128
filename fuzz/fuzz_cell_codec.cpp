// The cell text codec: any text committed as hex or as Big5/ASCII, and every
// byte shown and committed back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/cell_codec.h"

using namespace keyloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto byte = HexToByte(text)) {
        // A committed hex text shows as that byte's two digits, which commit back.
        if (HexToByte(ByteToHex(*byte)) != byte)
            std::abort();
    }
    (void)AsciiCommit(text);
    if (size > 0) {
        const std::uint8_t b = data[0];
        if (HexToByte(ByteToHex(b)) != b)
            std::abort();
        (void)AsciiDisplay(b);
        (void)AsciiHasOwnCharacter(b);
    }
    return 0;
}
