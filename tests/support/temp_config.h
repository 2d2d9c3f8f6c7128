#pragma once

// The settings of one test. Elsewhere than Windows, a file in a folder of its
// own: QSettings (and so the window and keyloom-cli) find it as
// $XDG_CONFIG_HOME/Tevrano/Keyloom.conf. On Windows the settings live in the
// registry, which has no such folder: the keys SOFTWARE\Tevrano\Keyloom are
// emptied before and after the test, so tests that use them run one at a time.

#include <QSettings>
#include <QTemporaryDir>

namespace keyloom::test {

class TempConfig {
public:
#ifdef _WIN32
    TempConfig() {
        clear();
    }
    ~TempConfig() {
        clear();
    }
    TempConfig(const TempConfig&) = delete;
    TempConfig& operator=(const TempConfig&) = delete;

    QString dir() const {
        return m_dir.path();
    }
    QString file() const {
        return QString::fromLatin1(kUserKey);
    }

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
    TempConfig() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }
    QString dir() const {
        return m_dir.path();
    }
    QString file() const {
        return m_dir.path() + QStringLiteral("/Tevrano/Keyloom.conf");
    }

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
};

} // namespace keyloom::test
