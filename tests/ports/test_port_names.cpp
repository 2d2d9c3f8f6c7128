// COM numbers and their names: the list's items, the Windows device names,
// and the device each number stands for by the default rule of the platform.

#include <string>

#include "ports/port_names.h"
#include "tests/support/check.h"

using namespace keyloom;

// Indexes count from 0, so index 9 gives COM10. Indexes outside 0 to 48, such as -1, 49 or -7,
// give 0.
TEST_CASE(items_name_the_numbers_of_the_list) {
    CHECK_EQ(kPortCount, 49);
    CHECK_EQ(PortItemText(1), std::string("COM1"));
    CHECK_EQ(PortItemText(49), std::string("COM49"));
    const struct {
        int index;
        int number;
    } table[] = {{0, 1}, {9, 10}, {48, 49}, {-1, 0}, {49, 0}, {-7, 0}};
    for (const auto& row : table)
        CHECK_EQ(PortNumberForIndex(row.index), row.number);
}

#ifdef _WIN32
// Numbers 1 to 49 map to the \\.\COMn form, including two-digit ones, and anything outside that
// range gives an empty name.
TEST_CASE(com_numbers_map_to_their_device_names) {
    const struct {
        int port;
        const char* device;
    } table[] = {{1, "\\\\.\\COM1"},
                 {9, "\\\\.\\COM9"},
                 {10, "\\\\.\\COM10"},
                 {49, "\\\\.\\COM49"},
                 {0, ""},
                 {50, ""},
                 {-1, ""}};
    for (const auto& row : table)
        CHECK_EQ(DefaultDevice(row.port), std::string(row.device));
    // PortPath formats any number, so 0, which DefaultDevice rejects, still gets a name.
    CHECK_EQ(PortPath(0), std::string("\\\\.\\COM0"));
}
#else
// COM1 to COM4 map to /dev/ttyS0 to /dev/ttyS3, and from COM5 on to /dev/ttyUSB(n-5), so COM49
// gives /dev/ttyUSB44. Numbers out of range give an empty name.
TEST_CASE(com_numbers_map_to_their_device_names) {
    const struct {
        int port;
        const char* device;
    } table[] = {
        {1, "/dev/ttyS0"}, {4, "/dev/ttyS3"}, {5, "/dev/ttyUSB0"}, {49, "/dev/ttyUSB44"}, {0, ""},
        {50, ""},          {-1, ""}};
    for (const auto& row : table)
        CHECK_EQ(DefaultDevice(row.port), std::string(row.device));
    // PortPath yields the Windows-style name on this platform as well.
    CHECK_EQ(PortPath(10), std::string("\\\\.\\COM10"));
    CHECK_EQ(PortPath(0), std::string("\\\\.\\COM0"));
}
#endif

int main() {
    return test::RunAll();
}
