#pragma once

// Things that are not regular files, for the tests that a save never replaces
// them: a FIFO, a socket, a device node (root only), links to them and a link
// to nothing. POSIX only.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QFile>
#include <QString>

namespace keyloom::test {

// Makes `kind` ("fifo", "socket", "device", "link to fifo", "dangling link") at
// `path`; false when it cannot be made here (a device node needs root).
inline bool MakeSpecial(const QString& kind, const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(p.constData(), 0644) == 0;
    if (kind == QLatin1String("device"))
        return ::geteuid() == 0 && ::mknod(p.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd < 0 || std::size_t(p.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, p.constData(), std::size_t(p.size()));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd); // the socket file stays
        return bound;
    }
    if (kind == QLatin1String("link to fifo"))
        return MakeSpecial(QStringLiteral("fifo"), path + QStringLiteral(".target")) &&
               ::symlink(QFile::encodeName(path + QStringLiteral(".target")).constData(),
                         p.constData()) == 0;
    if (kind == QLatin1String("dangling link"))
        return ::symlink(QFile::encodeName(path + QStringLiteral(".nowhere")).constData(),
                         p.constData()) == 0;
    return false;
}

// The type and identity of what stands at `path`, without following a link, and
// of what a link points to: equal before and after means nothing was replaced.
inline QString Identity(const QString& path) {
    struct stat st{};
    QString text;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    text = QStringLiteral("%1:%2").arg(st.st_mode & S_IFMT).arg(st.st_ino);
    if (S_ISLNK(st.st_mode) && ::stat(QFile::encodeName(path).constData(), &st) == 0)
        text += QStringLiteral(" -> %1:%2").arg(st.st_mode & S_IFMT).arg(st.st_ino);
    return text;
}

} // namespace keyloom::test
