#include "port_device.h"

#include <cerrno>

#include "link/port_names.h"
#include "storage/settings_store.h"

namespace keyloom {

QString DeviceForPort(int portNumber) {
    if (portNumber < 1 || portNumber > kPortCount)
        return {};
    const QString mapped = SettingsStore().portDevice(portNumber);
    return mapped.isEmpty() ? QString::fromStdString(DefaultDevice(portNumber)) : mapped;
}

bool PortIsMapped(int portNumber) {
    return portNumber >= 1 && portNumber <= kPortCount &&
           !SettingsStore().portDevice(portNumber).isEmpty();
}

QString PortOpenAdvice(int errorCode) {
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
