#pragma once

// A pseudo-terminal for the tests of the port place and the window.

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QString>

namespace keyloom::test {

// A pseudo-terminal whose slave side plays a serial device.
class Pty {
public:
    Pty() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0)
            m_path = QString::fromLocal8Bit(ptsname(m_master));
    }
    ~Pty() {
        if (m_master >= 0)
            ::close(m_master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const QString& path() const { return m_path; }
    int master() const { return m_master; }

private:
    int m_master = -1;
    QString m_path;
};

} // namespace keyloom::test
#endif
