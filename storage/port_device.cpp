/*
 * Resolves a COM port number to a device path and describes the device behind it. A number outside
 * 1..kPortCount gets nothing. Inside that range, the Ports/COMn setting wins over DefaultDevice,
 * and it is read afresh on every call through a new SettingsStore. Only on Linux are devices
 * checked and described, from the /dev/serial/by-id links or the USB descriptor files in sysfs;
 * elsewhere both give nothing. PortOpenAdvice turns an errno from opening a port into advice for
 * the user.
 */
#include "port_device.h"

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "link/port_names.h"
#include "storage/settings_store.h"

namespace keyloom {

QString DeviceForPort(int portNumber) {
    if (portNumber < 1 || portNumber > kPortCount)
        return {};
    // A new SettingsStore on each call, so a changed settings file shows at once; an empty trimmed
    // setting means no override.
    const QString mapped = SettingsStore().portDevice(portNumber);
    return mapped.isEmpty() ? QString::fromStdString(DefaultDevice(portNumber)) : mapped;
}

bool PortIsMapped(int portNumber) {
    return portNumber >= 1 && portNumber <= kPortCount &&
           !SettingsStore().portDevice(portNumber).isEmpty();
}

bool DeviceExists(const QString& device) {
#ifdef Q_OS_LINUX
    // An empty name never counts; exists follows links, so a broken link does not count either.
    return !device.isEmpty() && QFileInfo::exists(device);
#else
    (void)device;
    return false;
#endif
}

QString DescribeAdapter(const QString& device) {
#ifdef Q_OS_LINUX
    // Resolves links, so /dev/serial/by-id entries and the given path can be compared; empty when
    // the device is not there.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    // udev names these links after the USB descriptor: usb-VENDOR_MODEL_SERIAL-ifNN.
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    // QDir::System lets through entries that resolve to device files, which Files alone would
    // leave out.
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files)) {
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
    // Walks at most four folders up from the tty's resolved device folder, such as the one behind
    // /sys/class/tty/ttyUSB0/device, stopping at the first that has a product file.
    for (int up = 0; up < 4 && !dir.isEmpty() && dir != QLatin1String("/"); ++up) {
        const QString product = read(dir + QStringLiteral("/product"));
        if (!product.isEmpty()) {
            QStringList parts{read(dir + QStringLiteral("/manufacturer")), product};
            if (const QString serial = read(dir + QStringLiteral("/serial")); !serial.isEmpty())
                parts << serial;
            // Drops a missing manufacturer or other empty part, so the join leaves no stray space.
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

QString PortOpenAdvice(int errorCode) {
    // Any errno not listed gets the general advice.
    switch (errorCode) {
    case EACCES:
    case EPERM:
#ifdef Q_OS_LINUX
        return QStringLiteral("Permission denied: your user may not use serial ports. Join the "
                              "dialout group (sudo adduser $USER dialout), then log out and in "
                              "again.");
#else
        return QStringLiteral("Permission denied: ask for the rights to use this device.");
#endif
    case EBUSY:
        return QStringLiteral("The port is busy. Another program (a Keyloom window, a terminal "
                              "program, keyloom-cli) holds it: close that, or pick another port.");
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QStringLiteral("No such device now: is the adapter plugged in? A COM number can be "
                              "pointed at another device in the settings file (Ports/COMn); "
                              "'keyloom-cli ports' lists the devices that exist.");
    case ENOTTY:
        return QStringLiteral("This device is no serial line: check the port.");
    default:
        return QStringLiteral("Check the adapter and the port.");
    }
}

} // namespace keyloom
