#include "port_device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "ports/port_names.h"
#include "ports/port_stand_in.h"
#include "storage/settings_store.h"

namespace keyloom {

QString DeviceForPort(int portNumber) {
    if (portNumber < 1 || portNumber > kPortCount)
        return {};
    if (const QString standIn = StandInNameFor(portNumber); !standIn.isEmpty())
        return standIn;
    const QString mapped = SettingsStore().portDevice(portNumber);
    // An empty settings entry counts as no entry and falls back to the default rule.
    return mapped.isEmpty() ? QString::fromStdString(DefaultDevice(portNumber)) : mapped;
}

bool PortIsMapped(int portNumber) {
    return portNumber >= 1 && portNumber <= kPortCount &&
           !SettingsStore().portDevice(portNumber).isEmpty();
}

bool DeviceExists(const QString& device) {
    if (device.isEmpty())
        return false;
    if (IsStandInName(device))
        return true;
#ifdef Q_OS_WIN
    // "\\.\COMn" is no file; the DOS device table knows whether COMn is there now.
    QString name = device;
    // QueryDosDeviceW takes the bare "COMn", so the four-character "\\.\" prefix is cut.
    if (name.startsWith(QLatin1String("\\\\.\\")))
        name = name.mid(4);
    wchar_t target[1024];
    // Only whether the name has a mapping matters; the mapping written into `target` is never
    // read.
    return QueryDosDeviceW(reinterpret_cast<const wchar_t*>(name.utf16()), target, 1024) != 0;
#else
    return QFileInfo::exists(device);
#endif
}

QString DescribeAdapter(const QString& device) {
#ifdef Q_OS_LINUX
    // canonicalFilePath is empty when the path does not resolve, so a missing device gets no
    // description.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    // udev names these links after the USB descriptor: usb-VENDOR_MODEL_SERIAL-ifNN.
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files)) {
        // Both sides are resolved, so any by-id link to the same tty matches; the first match's
        // name is returned.
        if (link.canonicalFilePath() == target)
            return link.fileName();
    }
    // Otherwise the USB device's own descriptor strings, a few levels above the tty.
    QString dir =
        QFileInfo(QStringLiteral("/sys/class/tty/%1/device").arg(QFileInfo(target).fileName()))
            .canonicalFilePath();
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    };
    // At most four levels are tried, stopping at the root. The first directory with a non-empty
    // "product" wins.
    for (int up = 0; up < 4 && !dir.isEmpty() && dir != QLatin1String("/"); ++up) {
        const QString product = read(dir + QStringLiteral("/product"));
        if (!product.isEmpty()) {
            QStringList parts{read(dir + QStringLiteral("/manufacturer")), product};
            if (const QString serial = read(dir + QStringLiteral("/serial")); !serial.isEmpty())
                parts << serial;
            // An empty manufacturer is dropped here, so "Widget 123" comes out without a leading
            // space.
            parts.removeAll(QString());
            return parts.join(QLatin1Char(' '));
        }
        dir = QFileInfo(dir).path();
    }
    return {};
#else
    (void)device;
    return {};
#endif
}

} // namespace keyloom
