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
    TempConfig()
        : m_hadHistory(qEnvironmentVariableIsSet("KEYLOOM_HISTORY")),
          m_historyBefore(qgetenv("KEYLOOM_HISTORY")) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        // A history the test run names already (ctest's environment) stays.
        if (!m_hadHistory)
            qputenv("KEYLOOM_HISTORY", QFile::encodeName(historyFile()));
    }
    ~TempConfig() {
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
    bool m_hadHistory;
    QByteArray m_historyBefore;
};

} // namespace keyloom::test
