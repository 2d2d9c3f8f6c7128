/*
 * Encodes text as Big5 bytes and returns nullopt when a character has no Big5 code. Empty text
 * gives empty bytes without calling an encoder. Windows uses code page 950 in two passes, one for
 * the size and one to fill; other platforms use QStringEncoder.
 */
#include "big5_codec.h"

#include <QStringEncoder>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace keyloom {

namespace {

#ifdef Q_OS_WIN
constexpr UINT kBig5CodePage = 950;

std::optional<QByteArray> EncodeWithCodePage(const QString& text) {
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int length = int(text.size());
    // No best fit: a character without a code is refused, not swapped for a look-alike.
    BOOL unmappable = FALSE;
    const int size = WideCharToMultiByte(kBig5CodePage, WC_NO_BEST_FIT_CHARS, wide, length, nullptr,
                                         0, nullptr, &unmappable);
    // A size of zero or less means the call failed, and any unmappable character refuses the whole
    // text.
    if (size <= 0 || unmappable)
        return std::nullopt;
    QByteArray bytes(size, '\0');
    WideCharToMultiByte(kBig5CodePage, WC_NO_BEST_FIT_CHARS, wide, length, bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}
#endif

} // namespace

std::optional<QByteArray> Big5Codec::encode(const QString& text) {
    if (text.isEmpty())
        return QByteArray();
#ifdef Q_OS_WIN
    return EncodeWithCodePage(text);
#else
    QStringEncoder big5("Big5");
    const QByteArray bytes = big5.encode(text);
    // An encoder that does not know "Big5" is invalid, so it is refused like a bad character.
    if (big5.hasError() || !big5.isValid())
        return std::nullopt;
    return bytes;
#endif
}

} // namespace keyloom
