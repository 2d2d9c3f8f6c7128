#pragma once

// The settings of one test. Elsewhere than Windows, a file in a folder of its
// own: QSettings (and so the window and keyloom-cli) find it as
// $XDG_CONFIG_HOME/Tevrano/Keyloom.conf. On Windows the settings live in the
// registry, which has no such folder: the keys SOFTWARE\Tevrano\Keyloom are
// emptied before and after the test, so tests that use them run one at a time.
// On every platform the history of transfers goes into the test's folder,
// never the user's.

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace keyloom::test {

class TempConfig {
public:
    TempConfig()
        : m_hadHistory(qEnvironmentVariableIsSet("KEYLOOM_HISTORY")),
          m_historyBefore(qgetenv("KEYLOOM_HISTORY")) {
#ifdef _WIN32
        clear();
#else
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
#endif
        // A history the test run names already (ctest's environment) stays.
        if (!m_hadHistory)
            qputenv("KEYLOOM_HISTORY", QFile::encodeName(historyFile()));
    }
    ~TempConfig() {
#ifdef _WIN32
        clear();
#endif
        if (m_hadHistory)
            qputenv("KEYLOOM_HISTORY", m_historyBefore);
        else
            qunsetenv("KEYLOOM_HISTORY");
    }
    TempConfig(const TempConfig&) = delete;
    TempConfig& operator=(const TempConfig&) = delete;

    // Where the transfers of this test go into the history.
    QString historyFile() const {
        return m_hadHistory ? QFile::decodeName(m_historyBefore)
                            : m_dir.path() + QStringLiteral("/history.jsonl");
    }
    QString dir() const { return m_dir.path(); }

#ifdef _WIN32
    QString file() const { return QString::fromLatin1(kUserKey); }

    // Set as the user's own; read as the program reads: the user's, else the machine's.
    void set(const QString& key, const QVariant& value) {
        QSettings(QString::fromLatin1(kUserKey), QSettings::NativeFormat).setValue(key, value);
    }
    QVariant get(const QString& key) const {
        const QSettings user(QString::fromLatin1(kUserKey), QSettings::NativeFormat);
        if (user.contains(key))
            return user.value(key);
        return QSettings(QString::fromLatin1(kMachineKey), QSettings::NativeFormat).value(key);
    }
#else
    QString file() const { return m_dir.path() + QStringLiteral("/Tevrano/Keyloom.conf"); }

    void set(const QString& key, const QVariant& value) {
        QSettings s(file(), QSettings::IniFormat);
        s.setValue(key, value);
    }
    QVariant get(const QString& key) const {
        QSettings s(file(), QSettings::IniFormat);
        return s.value(key);
    }
#endif
    // Stands `device` behind COMn.
    void mapPort(int portNumber, const QString& device) {
        set(QStringLiteral("Ports/COM%1").arg(portNumber), device);
    }

private:
#ifdef _WIN32
    static constexpr const char* kUserKey = "HKEY_CURRENT_USER\\SOFTWARE\\Tevrano\\Keyloom";
    static constexpr const char* kMachineKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tevrano\\Keyloom";
    static void clear() {
        for (const char* key : {kUserKey, kMachineKey})
            QSettings(QString::fromLatin1(key), QSettings::NativeFormat).clear();
    }
#endif
    QTemporaryDir m_dir;
    bool m_hadHistory;
    QByteArray m_historyBefore;
};

} // namespace keyloom::test
