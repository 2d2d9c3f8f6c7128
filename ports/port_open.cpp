#include "port_open.h"

#include <cerrno>
#include <mutex>
#include <set>

#include <QFileInfo>

#include "link/serial_port.h"
#include "ports/port_stand_in.h"
#include "storage/utf8.h"

namespace keyloom {

namespace {

// The devices this program holds open now, by the name they are known by at
// the bottom of their links, so two names of one device are seen as one. The
// exclusive open would refuse a second hold too, but only as "in use",
// which here would send the user looking for another program.
class HeldDevices {
public:
    static HeldDevices& instance() {
        static HeldDevices held;
        return held;
    }
    bool claim(const QString& key) {
        std::lock_guard lock(m_mutex);
        return m_keys.insert(key).second;
    }
    void release(const QString& key) {
        std::lock_guard lock(m_mutex);
        m_keys.erase(key);
    }

private:
    std::mutex m_mutex;
    std::set<QString> m_keys;
};

QString DeviceKey(const QString& device) {
    const QString canonical = QFileInfo(device).canonicalFilePath();
#ifdef Q_OS_WIN
    // "\\.\COMn" is no file: its name is the key, in one letter case.
    return canonical.isEmpty() ? device.toUpper() : canonical.toUpper();
#else
    return canonical.isEmpty() ? device : canonical;
#endif
}

// The serial port for as long as this program holds it.
class HeldPort final : public SerialLine {
public:
    explicit HeldPort(QString key) : m_key(std::move(key)) {}
    ~HeldPort() override {
        m_port.close();
        HeldDevices::instance().release(m_key);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    SerialPort& port() { return m_port; }

    Status purge() override { return m_port.purge(); }
    Status writeByte(std::uint8_t byte) override { return m_port.writeByte(byte); }
    Status drain() override { return m_port.drain(); }
    Result<std::size_t> readFor(std::uint8_t* buf, std::size_t n, std::int64_t timeoutUs) override {
        return m_port.readFor(buf, n, timeoutUs);
    }

private:
    QString m_key;
    SerialPort m_port;
};

} // namespace

PortOpenFailure ClassifyOpenFailure(int code) {
    switch (code) {
    case 0:
        return PortOpenFailure::None;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return PortOpenFailure::NoSuchDevice;
    case EACCES:
    case EPERM:
        return PortOpenFailure::NoPermission;
    case EBUSY:
        return PortOpenFailure::Busy;
    case ENOTTY:
    case EINVAL:
        return PortOpenFailure::NotSerialLine;
    default:
        return PortOpenFailure::Other;
    }
}

PortOpening OpenPort(const PortChoice& port) {
    PortOpening opening;
    if (port.device.isEmpty()) {
        opening.problem = {PortOpenFailure::NoDevice,
                           Error{ENOENT, "no device stands behind this port"}};
        return opening;
    }
    if (StandInClaim standIn = ClaimStandIn(port.device); standIn.found) {
        if (!standIn.line) {
            opening.problem = {PortOpenFailure::HeldByThisRun,
                               Error{EBUSY, ToUtf8(port.device) + " is in use in this program"}};
            return opening;
        }
        opening.line = std::move(standIn.line);
        return opening;
    }
    const QString key = DeviceKey(port.device);
    if (!HeldDevices::instance().claim(key)) {
        opening.problem = {PortOpenFailure::HeldByThisRun,
                           Error{EBUSY, ToUtf8(port.device) + " is open in this program already"}};
        return opening;
    }
    auto held = std::make_unique<HeldPort>(key);
    if (const Status opened = held->port().open(ToUtf8(port.device)); !opened) {
        opening.problem = {ClassifyOpenFailure(opened.error().code), opened.error()};
        return opening; // `held` lets the claim go
    }
    opening.line = std::move(held);
    return opening;
}

} // namespace keyloom
