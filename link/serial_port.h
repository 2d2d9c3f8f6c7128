#pragma once

#include <memory>
#include <string>

#include "link/serial_line.h"

namespace keyloom {

// The one real serial port: raw, 9600 baud, 8N1, no flow control, exclusive.
// On Linux termios with TIOCEXCL and an flock (root ignores TIOCEXCL); on
// Windows the Win32 comm calls. Close puts back the line settings found at open
// (and clears the exclusive mode), so a terminal or another program's port is
// left as it was.
class SerialPort final : public SerialLine {
public:
    SerialPort();
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens and configures `device`. A device that opened but refused the line
    // settings is closed again before the error is returned, so it is never held.
    Status open(const std::string& device);
    void close();
    bool isOpen() const;
    const std::string& device() const { return m_device; }

    Status purge() override;
    Status writeByte(std::uint8_t byte) override;
    Status drain() override;
    Result<std::size_t> readFor(std::uint8_t* buf, std::size_t n, std::int64_t timeoutUs) override;

private:
    struct SavedSettings; // the platform's line settings as found at open
    std::unique_ptr<SavedSettings> m_saved;
#ifdef _WIN32
    void* m_handle = nullptr;
    unsigned long m_readTimeoutMs = 0; // the driver's read limit as last set
#else
    int m_fd = -1;
#endif
    std::string m_device;
};

#ifndef _WIN32
// Sets the line at `fd` to what the panel speaks: raw 9600 8N1, no flow
// control, a read returning as soon as a byte is there. The port and the
// virtual panel's end of a real cable both use it.
Status SetRaw9600(int fd);
#endif

} // namespace keyloom
