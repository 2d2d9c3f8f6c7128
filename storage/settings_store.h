#pragma once

#include <optional>

#include <QString>
#include <QVariant>
#include <QStringList>

#include "core/result.h"

namespace keyloom {

// What Keyloom keeps between runs (the port choice, the folder of the file
// dialogs) and the per-port device overrides.
//
// Windows: the registry key SOFTWARE\Tevrano\Keyloom, under HKEY_CURRENT_USER
// (the user's own) and HKEY_LOCAL_MACHINE (for everyone, set by an
// administrator or the installer). Every setting is read from the user's key
// first, then the machine's. The port choice is stored for the machine, and
// for the user alone where the machine's key refuses the write: a standard
// user's 64-bit program may not write HKEY_LOCAL_MACHINE. The folder of the
// file dialogs is the user's own and goes to the user's key.
//
// Elsewhere: the user's config file for organisation "Tevrano", application
// "Keyloom" ($XDG_CONFIG_HOME/Tevrano/Keyloom.conf on Linux), the one place for
// everything.
class SettingsStore {
public:
    // Which stores refuse every write. Wine gives every program administrator
    // rights, so the tests stand in for a standard user's refused
    // HKEY_LOCAL_MACHINE here. Only Windows has a machine store.
    struct Refusals {
        bool machine = false;
        bool user = false;
    };

    SettingsStore() = default;
    explicit SettingsStore(Refusals refused) : m_refused(refused) {}

    // The stored ComPortIndex, or nothing when it is missing or not an integer.
    // The user's entry, when there is one, decides, even if it is unreadable.
    std::optional<int> comPortIndex() const;

    // Stores ComPortIndex as given, without a range check: for the machine, or
    // where that is refused, for the user. Storing it for the machine removes
    // the user's own entry, which would hide it at the next start. Fails only
    // when neither store takes it.
    Status setComPortIndex(int index) const;

    // The device that "Ports/COMn" names for port n; empty when there is none.
    QString portDevice(int portNumber) const;

    // Whether the window reads the panel back after a write to check it
    // ("VerifyWrites"): true unless the settings say false (false, 0, no, off).
    bool verifyWrites() const;
    // Whether 燒錄 SPD first reads the panel and writes nothing when it holds
    // the image already ("SkipSameWrite"): false unless the settings say true.
    bool skipSameWrite() const;
    // Whether the window appends its transfers to the history ("History"):
    // true unless the settings say false.
    bool keepHistory() const;

    // The folder the file dialogs used last ("LastFolder"); empty when none.
    QString lastFolder() const;
    // A convenience only: a store that refuses it is not worth telling the user.
    void setLastFolder(const QString& folder) const;

    // The files opened or saved last, newest first ("RecentFiles"), at most
    // kRecentFileLimit; empty entries are left out.
    QStringList recentFiles() const;
    // A convenience, like the folder: a store that refuses it is not worth telling.
    void setRecentFiles(const QStringList& paths) const;
    static constexpr int kRecentFileLimit = 8;

    // Where the port choice is kept: the config file, or the registry keys.
    QString location() const;

    // Why the settings cannot be read, or nothing when they can (or there are
    // none yet). Unreadable, every value above falls back to its default, and
    // a COM number falls back to its default device: with adapters plugged
    // in, another panel. Callers tell it and refuse what would guess.
    std::optional<Error> readProblem() const;

    static constexpr const char* kComPortIndexKey = "ComPortIndex";
    static constexpr const char* kVerifyWritesKey = "VerifyWrites";
    static constexpr const char* kSkipSameWriteKey = "SkipSameWrite";
    static constexpr const char* kHistoryKey = "History";
    static constexpr const char* kLastFolderKey = "LastFolder";
    static constexpr const char* kRecentFilesKey = "RecentFiles";

private:
    enum class Scope { User, Machine };

    // The user's value of `key` when there is one, else the machine's.
    QVariant value(const QString& key) const;
    // Sets (or, with an invalid value, removes) `key` in one store; false when
    // that store refuses.
    bool write(Scope scope, const QString& key, const QVariant& value) const;

    Refusals m_refused;
};

} // namespace keyloom
