// The port choice on Windows (run under Wine): a DWORD named ComPortIndex under
// HKEY_LOCAL_MACHINE\SOFTWARE\Tevrano\Keyloom, as other tools of the panel read
// it; a value of another type is no choice.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "storage/settings_store.h"
#include "tests/support/check.h"

using namespace keyloom;

namespace {

const wchar_t* const kKey = L"SOFTWARE\\Tevrano\\Keyloom";

void DeleteValue() {
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, L"ComPortIndex");
}

} // namespace

TEST_CASE(the_choice_is_a_dword_under_hklm_and_reads_back) {
    DeleteValue();
    const SettingsStore store;
    CHECK(!store.comPortIndex().has_value());
    for (const int index : {0, 6, 48, -1}) {
        CHECK(store.setComPortIndex(index).ok());
        DWORD type = 0, value = 0, size = sizeof value;
        CHECK_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kKey, L"ComPortIndex", RRF_RT_ANY, &type, &value,
                              &size),
                 LONG(ERROR_SUCCESS));
        CHECK_EQ(type, DWORD(REG_DWORD));
        CHECK_EQ(value, static_cast<DWORD>(index));
        CHECK(store.comPortIndex() == index);
    }
    DeleteValue();
}

TEST_CASE(a_value_of_another_type_is_no_choice) {
    HKEY key = nullptr;
    CHECK_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                             nullptr),
             LONG(ERROR_SUCCESS));
    const wchar_t text[] = L"6";
    RegSetValueExW(key, L"ComPortIndex", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   sizeof text);
    RegCloseKey(key);
    CHECK(!SettingsStore().comPortIndex().has_value());
    DeleteValue();
}

int main() {
    return keyloom::test::RunAll();
}
