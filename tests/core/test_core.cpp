/*
 * Checks the byte codec behind the hex and ASCII cells, the fixed layout of the nine key records,
 * the mapping between a list selection and its stored byte, and the CRC-32 fingerprint of an
 * image. Each TEST_CASE is run by the check harness's RunAll, whose status main returns.
 */
#include <set>
#include <string>

#include "core/cell_codec.h"
#include "core/fingerprint.h"
#include "core/spd_image.h"
#include "tests/support/check.h"

using namespace keyloom;

TEST_CASE(hex_display_table) {
    const struct {
        int byte;
        const char* text;
    } table[] = {{0, "00"}, {10, "0A"}, {16, "10"}, {171, "AB"}, {255, "FF"}};
    for (const auto& row : table)
        CHECK_EQ(ByteToHex(static_cast<std::uint8_t>(row.byte)), std::string(row.text));
}

// Commit ignores letter case and reads at most two digits: "123" yields 0x12 and drops the 3,
// while a single digit such as "5" is taken as 0x05.
TEST_CASE(hex_commit_table) {
    const struct {
        const char* text;
        int byte;
    } table[] = {{"00", 0x00}, {"0A", 0x0A}, {"10", 0x10}, {"7f", 0x7F}, {"A5", 0xA5},
                 {"aB", 0xAB}, {"FF", 0xFF}, {"ff", 0xFF}, {"123", 0x12}, {"5", 0x05}};
    for (const auto& row : table) {
        const auto value = HexToByte(row.text);
        CHECK(value.has_value());
        if (value)
            CHECK_EQ(int{*value}, row.byte);
    }
}

// Anything but hex digits fails, including a leading or trailing space, a sign and a 0x prefix,
// where the 'x' is the digit that is refused.
TEST_CASE(hex_commit_rejects_what_is_no_byte) {
    for (const char* text : {"", "G1", "1G", " 7", "5 ", "-1", "0x"})
        CHECK(!HexToByte(text).has_value());
}

// The display of every byte must commit back to the same byte, so the two functions stay inverse
// over the whole range 0 to 255.
TEST_CASE(hex_round_trips_every_byte) {
    for (int b = 0; b < 256; ++b) {
        const auto value = HexToByte(ByteToHex(static_cast<std::uint8_t>(b)));
        CHECK(value && *value == b);
    }
}

// Commit looks only at the first byte of the text: "AB" gives 0x41, ".A" gives 0 because a leading
// dot commits as 0, and an empty text also gives 0, matching the empty display of byte 0.
TEST_CASE(ascii_display_and_commit) {
    CHECK_EQ(AsciiDisplay(0x41), std::string("A"));
    CHECK_EQ(int{AsciiCommit("A")}, 0x41);
    CHECK_EQ(AsciiDisplay(0), std::string());
    CHECK_EQ(int{AsciiCommit("")}, 0);
    CHECK_EQ(AsciiDisplay(0x2E), std::string("."));
    CHECK_EQ(int{AsciiCommit(".")}, 0);
    CHECK_EQ(int{AsciiCommit("AB")}, 0x41);
    CHECK_EQ(int{AsciiCommit(".A")}, 0);
    CHECK_EQ(int{AsciiCommit("\xB3\x5C")}, 0xB3); // first byte of a Big5 character
}

TEST_CASE(ascii_stand_in_for_bytes_without_a_character) {
    for (int b : {0x01, 0x1F, 0x7F, 0x80, 0xA4, 0xFF}) {
        CHECK(!AsciiHasOwnCharacter(static_cast<std::uint8_t>(b)));
        CHECK_EQ(AsciiDisplay(static_cast<std::uint8_t>(b)), std::string(kAsciiStandIn));
    }
    // Every printable byte shows as itself and commits back to itself, except ".".
    for (int b = 0x20; b <= 0x7E; ++b) {
        const std::string shown = AsciiDisplay(static_cast<std::uint8_t>(b));
        CHECK_EQ(int{AsciiCommit(shown)}, b == '.' ? 0 : b);
    }
}

// The expected legend is rebuilt from k. For k = 2 it is "K3:32", and k = 0 shows its offset as
// "00". Both sets must reach nine, so every record offset and every link-action offset has to be
// distinct.
TEST_CASE(layout_of_the_key_table) {
    std::set<int> records, links;
    for (int k = 0; k < kKeyCount; ++k) {
        CHECK_EQ(kKeys[k].recordOffset, 16 * k);
        CHECK_EQ(kKeys[k].linkActionOffset, kLinkActionOffset + k);
        // Built with appends: GCC 12 at -O3 warns falsely (-Wrestrict) on the
        // chained operator+ of the same text.
        std::string legend = "K";
        legend += std::to_string(k + 1);
        legend += ':';
        legend += k == 0 ? std::string("00") : std::to_string(16 * k);
        CHECK_EQ(std::string(kKeys[k].legend), legend);
        records.insert(kKeys[k].recordOffset);
        links.insert(kKeys[k].linkActionOffset);
    }
    CHECK_EQ(records.size(), std::size_t{9});
    CHECK_EQ(links.size(), std::size_t{9});
    CHECK_EQ(std::string(kLinkActionTexts[0]), std::string("無連動"));
    CHECK_EQ(std::string(kLinkActionTexts[15]), std::string("關機行程2"));
    CHECK_EQ(std::string(kBaudTexts[0]), std::string("9600"));
}

// An index of -1 (nothing selected) stores 0xFF. Any byte at or beyond the list's size, 0xFF
// included, reads back as -1.
TEST_CASE(list_selection_and_stored_byte) {
    CHECK_EQ(int{ListIndexToByte(-1)}, 0xFF);
    CHECK_EQ(int{ListIndexToByte(15)}, 15);
    CHECK_EQ(ByteToListIndex(15, 16), 15);
    CHECK_EQ(ByteToListIndex(16, 16), -1);
    CHECK_EQ(ByteToListIndex(4, 5), 4);
    CHECK_EQ(ByteToListIndex(5, 5), -1);
    CHECK_EQ(ByteToListIndex(0xFF, 16), -1);
}

// Fingerprints against zlib.crc32 (Python): the check value of the CRC
// catalogue, and images a file load gives (a short file is padded with zeros).
TEST_CASE(fingerprint_is_zlibs_crc32) {
    const std::string check = "123456789";
    CHECK_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()),
             0xCBF43926u);
    SpdImage zeros{};
    SpdImage ones;
    ones.fill(0xFF);
    // Each byte holds its index cut to eight bits, so the pattern wraps after 255.
    SpdImage counting{};
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<std::uint8_t>(i);
    const struct {
        const SpdImage* image;
        const char* fingerprint;
    } table[] = {{&zeros, "b2aa7578"}, {&ones, "bd7bc39f"}, {&counting, "1c613576"}};
    for (const auto& row : table)
        CHECK_EQ(Fingerprint(*row.image), std::string(row.fingerprint));
}

int main() {
    return keyloom::test::RunAll();
}
