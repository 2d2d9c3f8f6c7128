#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace keyloom {

// Big5, the encoding the panel's texts and the ASCII cells use. On Linux Qt's
// ICU codec does the work; Qt for Windows has no ICU, so there it is the
// system's code page 950 (Big5 with Microsoft's few additions).
class Big5Codec {
public:
    // `text` in Big5, or nothing when a character has no Big5 code. The empty
    // text is the empty byte string.
    static std::optional<QByteArray> encode(const QString& text);
};

} // namespace keyloom
