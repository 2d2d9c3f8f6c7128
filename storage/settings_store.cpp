#include "settings_store.h"

#include <cerrno>
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace keyloom {

namespace {

#ifdef Q_OS_WIN
constexpr bool kHasMachineStore = true;
#else
constexpr bool kHasMachineStore = false;
#endif

std::unique_ptr<QSettings> Open(bool machine) {
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(
        machine ? QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tevrano\\Keyloom")
                : QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Tevrano\\Keyloom"),
        QSettings::NativeFormat);
#else
    (void)machine;
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Tevrano"), QStringLiteral("Keyloom"));
#endif
}

} // namespace

QVariant SettingsStore::value(const QString& key) const {
    const auto user = Open(false);
    if (user->status() == QSettings::NoError && user->contains(key))
        return user->value(key);
    if (!kHasMachineStore)
        return {};
    const auto machine = Open(true);
    if (machine->status() != QSettings::NoError)
        return {};
    return machine->value(key);
}

bool SettingsStore::write(Scope scope, const QString& key, const QVariant& value) const {
    const bool machine = scope == Scope::Machine;
    if (machine ? m_refused.machine : m_refused.user)
        return false;
    const auto settings = Open(machine);
    if (value.isValid())
        settings->setValue(key, value);
    else
        settings->remove(key);
    settings->sync();
    return settings->status() == QSettings::NoError && settings->isWritable();
}

std::optional<int> SettingsStore::comPortIndex() const {
    const QVariant value = this->value(QLatin1String(kComPortIndexKey));
#ifdef Q_OS_WIN
    // The registry keeps types: only a DWORD counts, text that reads as a number does not.
    const int type = value.metaType().id();
    if (type != QMetaType::Int && type != QMetaType::UInt)
        return std::nullopt;
    return static_cast<int>(value.toUInt());
#else
    // A config file has no types: the value counts when all of it is a decimal integer.
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const int index = value.toString().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return index;
#endif
}

Status SettingsStore::setComPortIndex(int index) const {
    const QString key = QLatin1String(kComPortIndexKey);
    if (kHasMachineStore && write(Scope::Machine, key, index)) {
        // The user's own entry is read first and would hide the new choice.
        if (!Open(false)->contains(key) || write(Scope::User, key, QVariant()))
            return {};
    } else if (write(Scope::User, key, index)) {
        return {};
    }
    return Error{
        0,
        QStringLiteral("The port choice could not be stored in %1.").arg(location()).toStdString()};
}

QString SettingsStore::portDevice(int portNumber) const {
    return value(QStringLiteral("Ports/COM%1").arg(portNumber)).toString().trimmed();
}

QString SettingsStore::lastFolder() const {
    return value(QLatin1String(kLastFolderKey)).toString();
}

void SettingsStore::setLastFolder(const QString& folder) const {
    (void)write(Scope::User, QLatin1String(kLastFolderKey), folder);
}

QStringList SettingsStore::recentFiles() const {
    // A list in the registry (REG_MULTI_SZ); a config file gives a single entry
    // back as plain text.
    const QVariant value = this->value(QLatin1String(kRecentFilesKey));
    QStringList paths = value.toStringList();
    paths.removeAll(QString());
    return paths.mid(0, kRecentFileLimit);
}

void SettingsStore::setRecentFiles(const QStringList& paths) const {
    (void)write(Scope::User, QLatin1String(kRecentFilesKey), paths.mid(0, kRecentFileLimit));
}

QString SettingsStore::location() const {
    if (!kHasMachineStore)
        return Open(false)->fileName();
    return Open(true)->fileName() + QLatin1Char('\n') + Open(false)->fileName();
}

std::optional<Error> SettingsStore::readProblem() const {
    // The user's store is read first; on Windows the machine's after it.
    for (const bool machine : {false, true}) {
        if (machine && !kHasMachineStore)
            break;
        const auto settings = Open(machine);
        QString reason;
#ifndef Q_OS_WIN
        // QSettings says AccessError, but not why; the file itself does.
        QFile file(settings->fileName());
        if (file.exists() && !file.open(QIODevice::ReadOnly))
            reason = file.errorString();
        else if (QFileInfo(settings->fileName()).isDir())
            reason = QStringLiteral("it is a folder");
#endif
        if (reason.isEmpty() && settings->status() == QSettings::AccessError)
            reason = QStringLiteral("access denied");
        if (!reason.isEmpty())
            return Error{EACCES, QStringLiteral("The settings file %1 cannot be read (%2).")
                                     .arg(settings->fileName(), reason)
                                     .toStdString()};
    }
    return std::nullopt;
}

namespace {

// A switch in the settings: `fallback` unless the value says otherwise
// (true, 1, yes, on; false, 0, no, off). Anything else keeps the fallback.
bool Switch(const QVariant& value, bool fallback) {
    if (!value.isValid())
        return fallback;
    const QString text = value.toString().trimmed().toLower();
    for (const char* on : {"true", "1", "yes", "on"}) {
        if (text == QLatin1String(on))
            return true;
    }
    for (const char* off : {"false", "0", "no", "off"}) {
        if (text == QLatin1String(off))
            return false;
    }
    return fallback;
}

} // namespace

bool SettingsStore::verifyWrites() const {
    return Switch(value(QLatin1String(kVerifyWritesKey)), true);
}

bool SettingsStore::skipSameWrite() const {
    return Switch(value(QLatin1String(kSkipSameWriteKey)), false);
}

bool SettingsStore::keepHistory() const {
    return Switch(value(QLatin1String(kHistoryKey)), true);
}

} // namespace keyloom
