#pragma once

// The settings file of one test, in a folder of its own: QSettings (and so the
// window and keyloom-cli) find it as $XDG_CONFIG_HOME/Tevrano/Keyloom.conf.
// The history of transfers goes into the same folder, never the user's.

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace keyloom::test {

class TempConfig {
public:
    TempConfig() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        qputenv("KEYLOOM_HISTORY", QFile::encodeName(historyFile()));
    }
    ~TempConfig() { qunsetenv("KEYLOOM_HISTORY"); }
    TempConfig(const TempConfig&) = delete;
    TempConfig& operator=(const TempConfig&) = delete;
    QString historyFile() const { return m_dir.path() + QStringLiteral("/history.jsonl"); }
    QString dir() const { return m_dir.path(); }
    QString file() const { return m_dir.path() + QStringLiteral("/Tevrano/Keyloom.conf"); }

    void set(const QString& key, const QVariant& value) {
        QSettings s(file(), QSettings::IniFormat);
        s.setValue(key, value);
    }
    QVariant get(const QString& key) const {
        QSettings s(file(), QSettings::IniFormat);
        return s.value(key);
    }
    // Stands `device` behind COMn.
    void mapPort(int portNumber, const QString& device) {
        set(QStringLiteral("Ports/COM%1").arg(portNumber), device);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace keyloom::test
