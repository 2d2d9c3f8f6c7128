#include "serial_port.h"

#include <cerrno>
#include <string>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace keyloom {

struct SerialPort::SavedSettings {
    termios tio;
};

namespace {

Error SystemError(const std::string& what, int err) {
    return Error{err, what + ": " + std::strerror(err)};
}

const Error kNotOpen{EBADF, "the port is not open"};

std::int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// poll() counts whole milliseconds; a read of a few byte times needs finer.
int PollFor(pollfd& p, std::int64_t us) {
    const timespec limit{static_cast<time_t>(us / 1'000'000),
                         static_cast<long>(us % 1'000'000) * 1000};
    return ::ppoll(&p, 1, &limit, nullptr);
}

} // namespace

Status SetRaw9600(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return SystemError("not a serial line", errno);
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // VMIN 1 with O_NONBLOCK: no data is EAGAIN, so a read of 0 bytes can only
    // mean a hang-up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, B9600) != 0 || cfsetospeed(&tio, B9600) != 0)
        return SystemError("cannot set 9600 baud", errno);
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        return SystemError("the line refused 9600 8N1", errno);
    return {};
}

namespace {

// A hang-up is reported by poll as POLLHUP/POLLERR and by read as EIO.
bool IsLost(short revents) {
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

const Error kLost{EIO, "the device is gone (hang-up or unplugged)"};

} // namespace

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
    close();
}

Status SerialPort::open(const std::string& device) {
    close();
    if (device.empty())
        return Error{ENOENT, "no device stands behind this port"};
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return SystemError(device, errno);
    // TIOCEXCL keeps other non-root openers out; the flock also binds root and
    // any other program that locks the device.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return SystemError(device + " is in use", err == EWOULDBLOCK ? EBUSY : err);
    }
    // What the line was set to before us, to put back at close: pointed at a
    // terminal, Keyloom must not leave it raw at 9600.
    auto saved = std::make_unique<SavedSettings>();
    if (tcgetattr(fd, &saved->tio) != 0) {
        const int err = errno;
        ::close(fd);
        return SystemError(device + ": not a serial line", err);
    }
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        const int err = errno;
        ::close(fd);
        return SystemError(device, err);
    }
    if (const auto configured = SetRaw9600(fd); !configured) {
        tcsetattr(fd, TCSANOW, &saved->tio);
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        return Error{configured.error().code, device + ": " + configured.error().message};
    }
    tcflush(fd, TCIOFLUSH);
    m_saved = std::move(saved);
    m_fd = fd;
    m_device = device;
    return {};
}

void SerialPort::close() {
    if (m_fd >= 0) {
        // The exclusive mode belongs to the tty, not to our descriptor: a
        // pseudo-terminal whose other end stays open would keep it, and lock
        // everyone but root out after we are gone.
        ioctl(m_fd, TIOCNXCL);
        if (m_saved) {
            // TCSANOW, not TCSADRAIN: a line that takes nothing would hold the
            // close for ever. Every transfer ends with its bytes out (a write's
            // last pause, a read's quiet line); a gone device refuses, and then
            // there is nothing left to restore.
            tcsetattr(m_fd, TCSANOW, &m_saved->tio);
            m_saved.reset();
        }
        ::close(m_fd); // releases the flock
        m_fd = -1;
    }
    m_device.clear();
}

bool SerialPort::isOpen() const {
    return m_fd >= 0;
}

Status SerialPort::purge() {
    if (m_fd < 0)
        return kNotOpen;
    if (tcflush(m_fd, TCIFLUSH) != 0)
        return errno == EIO || errno == ENXIO || errno == ENODEV ? kLost
                                                                 : SystemError("purge", errno);
    return {};
}

Status SerialPort::writeByte(std::uint8_t byte) {
    if (m_fd < 0)
        return kNotOpen;
    const std::int64_t deadline = NowUs() + std::int64_t{kWriteTimeoutMs} * 1000;
    for (;;) {
        const ssize_t n = ::write(m_fd, &byte, 1);
        if (n == 1)
            return {};
        if (n < 0 && errno == EIO)
            return kLost;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return SystemError("write", errno);
        const std::int64_t left = deadline - NowUs();
        if (left <= 0)
            return Error{ETIMEDOUT,
                         "the line took no byte within " + std::to_string(kWriteTimeoutMs) + " ms"};
        pollfd p{m_fd, POLLOUT, 0};
        const int r = PollFor(p, left);
        if (r < 0 && errno != EINTR)
            return SystemError("write", errno);
        if (r > 0 && IsLost(p.revents) && !(p.revents & POLLOUT))
            return kLost;
    }
}

Status SerialPort::drain() {
    if (m_fd < 0)
        return kNotOpen;
    // The bytes still in the system's output queue, looked at every millisecond
    // rather than tcdrain(), which has no time limit.
    const std::int64_t deadline = NowUs() + std::int64_t{kWriteTimeoutMs} * 1000;
    for (;;) {
        int queued = 0;
        if (ioctl(m_fd, TIOCOUTQ, &queued) != 0)
            return errno == EIO ? kLost : SystemError("drain", errno);
        if (queued <= 0)
            return {};
        if (NowUs() >= deadline)
            return Error{ETIMEDOUT, "the line did not send its bytes within " +
                                        std::to_string(kWriteTimeoutMs) + " ms"};
        pollfd p{m_fd, 0, 0};
        PollFor(p, 1000);
        if (IsLost(p.revents))
            return kLost;
    }
}

Result<std::size_t> SerialPort::readFor(std::uint8_t* buf, std::size_t n, std::int64_t timeoutUs) {
    if (m_fd < 0)
        return kNotOpen;
    std::size_t got = 0;
    const std::int64_t deadline = NowUs() + timeoutUs;
    while (got < n) {
        const ssize_t r = ::read(m_fd, buf + got, n - got);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
            continue;
        }
        if (r == 0 || (r < 0 && errno == EIO))
            return kLost;
        if (errno != EAGAIN && errno != EINTR)
            return SystemError("read", errno);
        const std::int64_t left = deadline - NowUs();
        if (left <= 0)
            break;
        pollfd p{m_fd, POLLIN, 0};
        const int pr = PollFor(p, left);
        if (pr < 0 && errno != EINTR)
            return SystemError("read", errno);
        if (pr > 0 && IsLost(p.revents) && !(p.revents & POLLIN))
            return kLost;
    }
    return got;
}

} // namespace keyloom
