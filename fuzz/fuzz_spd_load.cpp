// The .SPD loader on files of any content and length: at most 512 bytes taken,
// exactly the file's first ones, the rest of the image untouched.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QTemporaryDir>

#include "storage/spd_file.h"

using namespace keyloom;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("fuzz.SPD"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    SpdImage image;
    image.fill(0xA5);
    const Result<int> got = LoadSpdFile(path, image);
    if (!got)
        std::abort();
    const std::size_t n = std::min<std::size_t>(size, kImageSize);
    if (std::size_t(*got) != n || !std::equal(data, data + n, image.begin()) ||
        std::any_of(image.begin() + long(n), image.end(), [](std::uint8_t b) { return b != 0xA5; }))
        std::abort();
    return 0;
}
