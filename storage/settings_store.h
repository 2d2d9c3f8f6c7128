#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "core/result.h"

namespace keyloom {

// What Keyloom keeps between runs (the port choice, the folder of the file
// dialogs) and the per-port device overrides. Windows: HKEY_LOCAL_MACHINE\SOFTWARE\Tevrano\Keyloom.
// Elsewhere: the user's config file for organisation "Tevrano", application
// "Keyloom" ($XDG_CONFIG_HOME/Tevrano/Keyloom.conf on Linux).
class SettingsStore {
public:
    // The stored ComPortIndex, or nothing when it is missing or not an integer.
    std::optional<int> comPortIndex() const;

    // Stores ComPortIndex as given, without a range check. Fails when the store
    // refuses the write (read-only folder, no rights on the registry key).
    Status setComPortIndex(int index) const;

    // The device that "Ports/COMn" names for port n; empty when there is none.
    QString portDevice(int portNumber) const;

    // Whether the window reads the panel back after a write to check it
    // ("VerifyWrites"): true unless the settings say false (false, 0, no, off).
    bool verifyWrites() const;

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

    // Where the settings are kept: the config file, or the registry key.
    QString location() const;

    static constexpr const char* kComPortIndexKey = "ComPortIndex";
    static constexpr const char* kVerifyWritesKey = "VerifyWrites";
    static constexpr const char* kLastFolderKey = "LastFolder";
    static constexpr const char* kRecentFilesKey = "RecentFiles";
};

} // namespace keyloom
