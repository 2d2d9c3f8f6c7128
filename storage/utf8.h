#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace keyloom {

// The one way between the std::string texts of core/ and link/ (UTF-8) and QString.
inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline std::string ToUtf8(const QString& text) {
    return text.toStdString();
}

} // namespace keyloom
