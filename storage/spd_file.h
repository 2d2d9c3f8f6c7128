#pragma once

#include <QString>

#include "core/result.h"
#include "core/spd_image.h"

namespace keyloom {

// .SPD files hold the 512 image bytes and nothing else. A file of any length
// loads: its first bytes (at most 512) go to the start of the image.

// Reads at most 512 bytes of `path` into the start of `image`, and returns how
// many. On any failure the image is left exactly as it was. A FIFO or a socket
// is refused before it is opened (a FIFO would wait for a writer).
Result<int> LoadSpdFile(const QString& path, SpdImage& image);

// Replaces `path` with the 512 bytes of `image`, whole or not at all: a failure
// leaves an existing file as it was. Only a new name or a regular file (also
// through a symbolic link to one, which stays a link) is written; see
// CheckSaveTarget.
Status SaveSpdFile(const QString& path, const SpdImage& image);

// Whether a save may write at `path`, as far as can be told without writing: a
// new name in an existing folder, or a regular file, also through a link to one.
// A folder, FIFO, device node or socket, a link to nothing, and a name that
// holds U+FFFD (what a name that is not UTF-8 turns into on its way here, so
// it may stand for another file) are refused with the reason.
Status CheckSaveTarget(const QString& path);

// Why CheckSaveTarget refuses `path`, for callers that word it themselves.
enum class SaveRefusal {
    None,
    NotUtf8,
    LinkToNothing,
    Folder,
    NamedPipe,
    Device,
    Socket,
    NotRegular
};
SaveRefusal SaveTargetRefusal(const QString& path);

// Claims a new file name in `dir` for a save to come: creates `dir/<stem>.SPD`,
// or `<stem>-2.SPD`, `<stem>-3.SPD`, ... when that is taken, empty and
// exclusively (it never opens a file that exists), and returns its path. Two
// threads or programs asking at once get two names; SaveSpdFile then replaces
// the empty file whole. Whoever does not save after all removes it.
Result<QString> ReserveNewSpdFile(const QString& dir, const QString& stem);

// Whether anything stands at `path` already (a file that cannot be read included),
// so a save asks before it replaces it.
bool SpdPathTaken(const QString& path);

// The file name without its folder, for titles and dialogs.
QString SpdFileName(const QString& path);

} // namespace keyloom
