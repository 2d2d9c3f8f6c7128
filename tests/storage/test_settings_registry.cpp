// The settings on Windows (run under Wine): the port choice is a DWORD named
// ComPortIndex under SOFTWARE\Tevrano\Keyloom, as other tools of the panel read
// it; a value of another type is no choice. HKEY_LOCAL_MACHINE takes it where
// it may be written, else HKEY_CURRENT_USER; every setting is read from the
// user's key first. Wine runs everything as administrator, so a standard
// user's refused HKEY_LOCAL_MACHINE comes from SettingsStore::Refusals.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "storage/settings_store.h"
#include "tests/support/check.h"

using namespace keyloom;

namespace {

const wchar_t* const kKey = L"SOFTWARE\\Tevrano\\Keyloom";
const wchar_t* const kIndex = L"ComPortIndex";

void Delete(HKEY root, const wchar_t* name) {
    RegDeleteKeyValueW(root, kKey, name);
}

void Clear() {
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const wchar_t* name : {kIndex, L"LastFolder", L"VerifyWrites"})
            Delete(root, name);
        RegDeleteKeyW(root, L"SOFTWARE\\Tevrano\\Keyloom\\Ports");
    }
}

void Set(HKEY root, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    CHECK_EQ(RegCreateKeyExW(root, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
             LONG(ERROR_SUCCESS));
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void SetDword(HKEY root, const wchar_t* name, DWORD value) {
    Set(root, name, REG_DWORD, &value, sizeof value);
}

void SetText(HKEY root, const wchar_t* name, const std::wstring& text) {
    Set(root, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The DWORD stored under `name`; nothing when the value is missing or of another type.
std::optional<DWORD> GetDword(HKEY root, const wchar_t* name) {
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegGetValueW(root, kKey, name, RRF_RT_ANY, &type, &value, &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return value;
}

bool Exists(HKEY root, const wchar_t* name) {
    return RegGetValueW(root, kKey, name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

} // namespace

TEST_CASE(the_choice_is_a_dword_under_hklm_and_reads_back) {
    Clear();
    const SettingsStore store;
    CHECK(!store.comPortIndex().has_value());
    for (const int index : {0, 6, 48, -1}) {
        CHECK(store.setComPortIndex(index).ok());
        CHECK(GetDword(HKEY_LOCAL_MACHINE, kIndex) == static_cast<DWORD>(index));
        CHECK(!Exists(HKEY_CURRENT_USER, kIndex));
        CHECK(store.comPortIndex() == index);
    }
    Clear();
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
    Clear();
}

// Where the choice comes from: the user's entry when there is one (even one
// that cannot be read: it is replaced at the next store), else the machine's.
TEST_CASE(the_users_choice_is_read_first) {
    const struct {
        const char* name;
        std::optional<DWORD> user;
        const wchar_t* userText; // a value of the wrong type instead
        std::optional<DWORD> machine;
        std::optional<int> expected;
    } table[] = {
        {"machine only", std::nullopt, nullptr, 7, 7},
        {"user over machine", 5, nullptr, 7, 5},
        {"user only", 11, nullptr, std::nullopt, 11},
        {"user's text hides the machine", std::nullopt, L"6", 7, std::nullopt},
    };
    for (const auto& row : table) {
        Clear();
        if (row.user)
            SetDword(HKEY_CURRENT_USER, kIndex, *row.user);
        if (row.userText)
            SetText(HKEY_CURRENT_USER, kIndex, row.userText);
        if (row.machine)
            SetDword(HKEY_LOCAL_MACHINE, kIndex, *row.machine);
        const std::optional<int> got = SettingsStore().comPortIndex();
        if (got != row.expected)
            std::fprintf(stderr, "row: %s: got %d\n", row.name, got ? *got : -999);
        CHECK(got == row.expected);
    }
    Clear();
}

// Storing the choice: HKLM where it may be written (and then the user's older
// entry goes, or it would hide the new one), else HKCU without a word, and an
// error only when neither takes it.
TEST_CASE(the_choice_goes_where_it_may_be_written) {
    const struct {
        const char* name;
        SettingsStore::Refusals refused;
        bool userHadOne;
        bool ok;
        std::optional<DWORD> machine; // afterwards; the machine had 3
        std::optional<DWORD> user;
    } table[] = {
        {"administrator", {}, false, true, 9, std::nullopt},
        {"administrator, user's older choice", {}, true, true, 9, std::nullopt},
        {"standard user", {true, false}, false, true, 3, 9},
        {"standard user, user's older choice", {true, false}, true, true, 3, 9},
        {"neither", {true, true}, true, false, 3, 5},
    };
    for (const auto& row : table) {
        Clear();
        SetDword(HKEY_LOCAL_MACHINE, kIndex, 3);
        if (row.userHadOne)
            SetDword(HKEY_CURRENT_USER, kIndex, 5);
        const SettingsStore store(row.refused);

        const Status stored = store.setComPortIndex(9);

        if (stored.ok() != row.ok)
            std::fprintf(stderr, "row: %s\n", row.name);
        CHECK_EQ(stored.ok(), row.ok);
        CHECK(GetDword(HKEY_LOCAL_MACHINE, kIndex) == row.machine);
        CHECK(GetDword(HKEY_CURRENT_USER, kIndex) == row.user);
        if (row.ok) {
            CHECK(store.comPortIndex() == 9);
        } else {
            // The message names both places.
            const std::string& why = stored.error().message;
            CHECK(why.find("HKEY_LOCAL_MACHINE") != std::string::npos);
            CHECK(why.find("HKEY_CURRENT_USER") != std::string::npos);
        }
    }
    Clear();
}

// The other settings follow the same reading order; the folder of the file
// dialogs is the user's own and is stored for the user.
TEST_CASE(the_other_settings_read_the_user_first) {
    Clear();
    SetText(HKEY_LOCAL_MACHINE, L"VerifyWrites", L"false");
    CHECK(!SettingsStore().verifyWrites());
    SetText(HKEY_CURRENT_USER, L"VerifyWrites", L"true");
    CHECK(SettingsStore().verifyWrites());

    HKEY ports = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tevrano\\Keyloom\\Ports", 0, nullptr, 0,
                    KEY_SET_VALUE, nullptr, &ports, nullptr);
    const std::wstring device = L"\\\\.\\COM12";
    RegSetValueExW(ports, L"COM3", 0, REG_SZ, reinterpret_cast<const BYTE*>(device.c_str()),
                   static_cast<DWORD>((device.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(ports);
    CHECK(SettingsStore().portDevice(3) == QStringLiteral("\\\\.\\COM12"));
    CHECK(SettingsStore().portDevice(4).isEmpty());

    const SettingsStore standardUser({true, false});
    standardUser.setLastFolder(QStringLiteral("C:/Users/Public/Documents/Panels"));
    CHECK(Exists(HKEY_CURRENT_USER, L"LastFolder"));
    CHECK(!Exists(HKEY_LOCAL_MACHINE, L"LastFolder"));
    CHECK(SettingsStore().lastFolder() == QStringLiteral("C:/Users/Public/Documents/Panels"));
    Clear();
}

int main() {
    return keyloom::test::RunAll();
}
