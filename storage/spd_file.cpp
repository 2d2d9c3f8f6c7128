#include "spd_file.h"

#include <algorithm>
#include <array>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keyloom {

namespace {

Error FileError(const QString& path, const QString& what, const QString& reason) {
    return Error{
        0, QStringLiteral("%1 \"%2\": %3").arg(what, SpdFileName(path), reason).toStdString()};
}

// What stands at `path` when it is neither a regular file nor a folder.
SaveRefusal OtherKind(const QString& path) {
#ifndef _WIN32
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISFIFO(st.st_mode))
            return SaveRefusal::NamedPipe;
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            return SaveRefusal::Device;
        if (S_ISSOCK(st.st_mode))
            return SaveRefusal::Socket;
    }
#else
    (void)path;
#endif
    return SaveRefusal::NotRegular;
}

QString KindWords(SaveRefusal kind) {
    switch (kind) {
    case SaveRefusal::NamedPipe:
        return QStringLiteral("a named pipe (FIFO)");
    case SaveRefusal::Device:
        return QStringLiteral("a device");
    case SaveRefusal::Socket:
        return QStringLiteral("a socket");
    default:
        return QStringLiteral("not a regular file");
    }
}

// A name that was not UTF-8 reaches us with U+FFFD in place of its bytes; the
// file it names is another one (or none), so such a name is never used.
bool HoldsReplacementCharacter(const QString& path) {
    return path.contains(QChar(QChar::ReplacementCharacter));
}

const QString kNotUtf8 = QStringLiteral(
    "the name holds \uFFFD, which stands for bytes that are not UTF-8, so which file is "
    "meant cannot be told; rename the file (or folder) to a UTF-8 name");

// The file a save really replaces: the end of a chain of links, or `path`.
QString FinalTarget(const QString& path) {
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

#ifndef _WIN32
// QSaveFile's temporary is the name plus ".XXXXXX", too long beside a name of
// 249..255 bytes. For those the same atomic replace is done here with a short
// temporary name in the same folder: written whole, synced, then renamed over.
bool NeedsShortTemporary(const QString& target) {
    const QFileInfo info(target);
    const long nameMax =
        ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    const qsizetype limit = nameMax > 0 ? nameMax : 255;
    return QFile::encodeName(info.fileName()).size() + 7 > limit;
}

Status SaveWithShortTemporary(const QString& path, const QString& target, const SpdImage& image) {
    const QFileInfo info(target);
    const QByteArray finalName = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat existing {};
    const bool replaces = ::stat(finalName.constData(), &existing) == 0;
    std::random_device random;
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "/.keyloom-" + QByteArray::number(random(), 16) + ".tmp";
        // 0666 less the umask, as any new file; an existing file's mode follows.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return FileError(path, QStringLiteral("Cannot save"),
                         QString::fromLocal8Bit(std::strerror(errno)));
    const auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temporary.constData());
        return FileError(path, QStringLiteral("Cannot save"),
                         QString::fromLocal8Bit(std::strerror(err)));
    };
    if (replaces) {
        if (::fchmod(fd, existing.st_mode & 07777) != 0)
            return fail(errno);
        // Only root may give the file back its owner; anyone else keeps their own.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        }
    }
    std::size_t done = 0;
    while (done < image.size()) {
        const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temporary.constData());
        return FileError(path, QStringLiteral("Cannot save"),
                         QString::fromLocal8Bit(std::strerror(err)));
    }
    if (::rename(temporary.constData(), finalName.constData()) != 0) {
        const int err = errno;
        ::unlink(temporary.constData());
        return FileError(path, QStringLiteral("Cannot save"),
                         QString::fromLocal8Bit(std::strerror(err)));
    }
    return {};
}
#endif

} // namespace

SaveRefusal SaveTargetRefusal(const QString& path) {
    if (HoldsReplacementCharacter(path))
        return SaveRefusal::NotUtf8;
    const QFileInfo info(path);
    if (info.isSymLink() && !QFileInfo::exists(FinalTarget(path)))
        return SaveRefusal::LinkToNothing;
    if (info.isDir())
        return SaveRefusal::Folder;
    if (info.exists() && !info.isFile())
        return OtherKind(path);
    return SaveRefusal::None;
}

Status CheckSaveTarget(const QString& path) {
    const QString cannot = QStringLiteral("Cannot save");
    switch (const SaveRefusal refusal = SaveTargetRefusal(path)) {
    case SaveRefusal::None:
        return {};
    case SaveRefusal::NotUtf8:
        return FileError(path, cannot, kNotUtf8);
    case SaveRefusal::LinkToNothing:
        return FileError(path, cannot,
                         QStringLiteral("it is a link to %1, which does not exist")
                             .arg(QDir::toNativeSeparators(QFileInfo(path).symLinkTarget())));
    case SaveRefusal::Folder:
        return FileError(path, cannot, QStringLiteral("it is a folder"));
    default:
        return FileError(path, cannot,
                         QStringLiteral("it is %1, and a save only ever replaces a regular "
                                        "file; it was left alone")
                             .arg(KindWords(refusal)));
    }
}

Result<int> LoadSpdFile(const QString& path, SpdImage& image) {
    if (HoldsReplacementCharacter(path))
        return FileError(path, QStringLiteral("Cannot open"), kNotUtf8);
    QFile file(path);
    if (QFileInfo(path).isDir())
        return FileError(path, QStringLiteral("Cannot open"), QStringLiteral("it is a folder"));
    // Opening a FIFO waits for a writer, for ever if none comes; a socket
    // cannot be opened at all. A device node (/dev/zero) answers at once.
    if (const SaveRefusal kind = OtherKind(path);
        kind == SaveRefusal::NamedPipe || kind == SaveRefusal::Socket)
        return FileError(path, QStringLiteral("Cannot open"),
                         QStringLiteral("it is %1, not a file; an image is read only from a "
                                        "file or a device")
                             .arg(KindWords(kind)));
    if (!file.open(QIODevice::ReadOnly))
        return FileError(path, QStringLiteral("Cannot open"), file.errorString());
    // Only the first 512 bytes matter, however large the file is.
    std::array<char, kImageSize> buffer{};
    qint64 got = 0;
    while (got < qint64(kImageSize)) {
        const qint64 n = file.read(buffer.data() + got, qint64(kImageSize) - got);
        if (n < 0)
            return FileError(path, QStringLiteral("Cannot read"), file.errorString());
        if (n == 0)
            break;
        got += n;
    }
    std::copy_n(reinterpret_cast<const std::uint8_t*>(buffer.data()), got, image.begin());
    return int(got);
}

Status SaveSpdFile(const QString& path, const SpdImage& image) {
    // QSaveFile would rename its temporary over whatever stands there: a FIFO,
    // a device node (as root, /dev/null itself), a socket.
    if (const Status allowed = CheckSaveTarget(path); !allowed)
        return allowed;
    const QString target = FinalTarget(path);
#ifndef _WIN32
    if (NeedsShortTemporary(target))
        return SaveWithShortTemporary(path, target, image);
#endif
    QSaveFile file(target);
    // Unbuffered, so a full disk shows in write() itself and not only in a
    // commit() that might report success over an empty file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return FileError(path, QStringLiteral("Cannot save"), file.errorString());
    const qint64 written =
        file.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
    if (written != qint64(image.size()) || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return FileError(path, QStringLiteral("Cannot save"), reason);
    }
    if (!file.commit())
        return FileError(path, QStringLiteral("Cannot save"), file.errorString());
    return {};
}

Result<QString> ReserveNewSpdFile(const QString& dir, const QString& stem) {
    const QDir folder(dir);
    // Far more than any folder of backups holds at one second's name.
    constexpr int kMaxTries = 10'000;
    for (int n = 1; n <= kMaxTries; ++n) {
        const QString path = folder.filePath(n == 1 ? stem + QStringLiteral(".SPD")
                                                    : QStringLiteral("%1-%2.SPD").arg(stem).arg(n));
        QFile file(path);
        // NewOnly is O_EXCL (CREATE_NEW on Windows): the check for a name and
        // its creation are one step, so no one else can take it in between.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!SpdPathTaken(path))
            return FileError(path, QStringLiteral("Cannot create"), file.errorString());
    }
    return FileError(folder.filePath(stem + QStringLiteral(".SPD")),
                     QStringLiteral("Cannot create"),
                     QStringLiteral("%1 names are taken").arg(kMaxTries));
}

bool SpdPathTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString SpdFileName(const QString& path) {
    return QFileInfo(QDir::fromNativeSeparators(path)).fileName();
}

} // namespace keyloom
