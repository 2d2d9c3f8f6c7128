#include "panel_transport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "link/serial_port.h"

namespace keyloom::sim {

namespace {

std::int64_t SteadyUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// How often the panel looks at an idle line. Each look that finds it empty is
// an instant before which the next byte had not arrived.
constexpr int kLookEveryMs = 5;

Error SystemError(const std::string& what, int err) {
    return Error{err, what + ": " + std::strerror(err)};
}


// The panel on a pseudo-terminal's master, or on a device. On a pseudo-terminal
// it never touches the line settings: both ends share one termios.
class PseudoTerminalTransport final : public PanelTransport {
public:
    explicit PseudoTerminalTransport(std::string device) : m_device(std::move(device)) {}
    ~PseudoTerminalTransport() override { close(); }

    Status open() override {
        if (::pipe2(m_stopPipe, O_CLOEXEC) != 0)
            return SystemError("pipe", errno);
        return openLine();
    }

    const std::string& path() const override { return m_path; }

    // The line is looked at every kLookEveryMs even when idle, and read until
    // it is empty, so that every byte is known to have come after a recent
    // instant at which the line was seen empty (see HeardByte).
    Heard listen(HeardByte* out, std::size_t n, std::int64_t timeoutUs, bool owing) override {
        Heard heard;
        if (m_lineFd < 0) {
            heard.closed = true;
            return heard;
        }
        std::int64_t waitUs = kLookEveryMs * 1000;
        if (timeoutUs >= 0)
            waitUs = std::min(waitUs, timeoutUs);
        const int timeoutMs = static_cast<int>((waitUs + 999) / 1000);
        pollfd fds[2] = {{m_lineFd, static_cast<short>(POLLIN | (owing ? POLLOUT : 0)), 0},
                         {m_stopPipe[0], POLLIN, 0}};
        const std::int64_t entered = SteadyUs();
        const int r = ::poll(fds, 2, timeoutMs);
        if ((r < 0 && errno != EINTR) || fds[1].revents != 0) {
            heard.closed = true;
            return heard;
        }
        if (r == 0) // nothing came before the poll's last look, at least this late
            m_quietAtUs = std::max(m_quietAtUs, entered + std::int64_t{timeoutMs} * 1000);
        if (fds[0].revents & POLLIN) {
            std::uint8_t buffer[1024];
            while (heard.count < n) {
                const std::int64_t before = SteadyUs();
                const ssize_t got = ::read(m_lineFd, buffer,
                                           std::min(n - heard.count, sizeof buffer));
                if (got < 0 && errno == EAGAIN) {
                    // Empty at some moment after `before`: what comes next came later.
                    m_quietAtUs = std::max(m_quietAtUs, before);
                    break;
                }
                if (got <= 0)
                    break;
                const std::int64_t by = SteadyUs();
                for (ssize_t i = 0; i < got; ++i)
                    out[heard.count++] = {m_quietAtUs, by, buffer[i]};
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            heard.absent = true;
        }
        return heard;
    }

    std::size_t send(const std::uint8_t* bytes, std::size_t n) override {
        const ssize_t w = m_lineFd >= 0 ? ::write(m_lineFd, bytes, n) : -1;
        return w > 0 ? static_cast<std::size_t>(w) : 0;
    }

    void interrupt() override {
        const char stopByte = 0;
        (void)!::write(m_stopPipe[1], &stopByte, 1);
    }

    // Closing the master is the hang-up the tool's side sees (EIO, POLLHUP).
    void hangUp() override {
        for (int* fd : {&m_lineFd, &m_slaveHoldFd}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    void close() override {
        for (int* fd : {&m_lineFd, &m_slaveHoldFd, &m_stopPipe[0], &m_stopPipe[1]}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

private:
    Status openLine() {
        if (!m_device.empty()) {
            m_lineFd = ::open(m_device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (m_lineFd < 0)
                return SystemError(m_device, errno);
            if (auto configured = SetRaw9600(m_lineFd); !configured)
                return configured;
            m_path = m_device;
            return {};
        }
        m_lineFd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_lineFd < 0)
            return SystemError("cannot open a pseudo-terminal", errno);
        if (grantpt(m_lineFd) != 0 || unlockpt(m_lineFd) != 0)
            return SystemError("cannot unlock the pseudo-terminal", errno);
        const char* slave = ptsname(m_lineFd);
        if (!slave)
            return SystemError("cannot name the pseudo-terminal", errno);
        m_path = slave;
        // While nobody has the slave open the master sees a hang-up, so every
        // close of the tool's port would look like a lost line. Holding the slave
        // ourselves keeps the panel listening across them; this descriptor is
        // never read and never changes the line settings.
        m_slaveHoldFd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_slaveHoldFd < 0)
            return SystemError(m_path, errno);
        return {};
    }

    std::string m_device;
    std::string m_path;
    int m_lineFd = -1;
    int m_slaveHoldFd = -1; // keeps the pty's slave open, see openLine()
    int m_stopPipe[2] = {-1, -1};
    std::int64_t m_quietAtUs = 0; // the last instant the line was seen empty
};

} // namespace

std::unique_ptr<PanelTransport> MakePseudoTerminalTransport(const std::string& device) {
    return std::make_unique<PseudoTerminalTransport>(device);
}

} // namespace keyloom::sim
