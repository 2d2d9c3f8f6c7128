/*
 * Parses one `set` assignment and applies it to an SPD image, returning a before-and-after line or
 * an error text. The key picks one of three forms: a key's linked action, the baud index, or a raw
 * byte by offset. Each form checks its value before touching the image, so a rejected assignment
 * leaves it unchanged. Entry matches list texts case-insensitively or takes an index, and Number
 * accepts only plain decimal or 0x hex. The Accepted functions build the lists quoted in errors.
 */
#include "image_edit.h"

#include <QRegularExpression>
#include <QStringList>

#include "cli/image_parts.h"
#include "core/cell_codec.h"

namespace keyloom::cli {

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A decimal number, or hex after "0x": ASCII digits only, nothing else. Qt's
// toInt() would also take a sign, spaces and other scripts' digits
// ("0x+5", "0x-0"), which no one means as a byte.
std::optional<int> Number(const QString& text) {
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QString digits = hex ? text.mid(2) : text;
    // Empty digits, as in a bare "0x", and more than 8 digits are refused before any conversion.
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    for (const QChar c : digits) {
        const bool decimal = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        // Letters a to f pass only after 0x: "1f" is refused, "0x1f" gives 31.
        if (!decimal && !(hex && letter))
            return std::nullopt;
    }
    return digits.toInt(nullptr, hex ? 16 : 10);
}

// An entry by its text (as the window's lists match typed text: Latin letters
// in any case) or by its index.
template <std::size_t N>
std::optional<int> Entry(const QString& value, const std::array<std::string_view, N>& texts) {
    // Texts are tried first, so a text that looks like a number matches as text: baud=19200
    // matches the rate text, baud=2 the index 2.
    for (std::size_t i = 0; i < N; ++i) {
        if (value.compare(FromUtf8(texts[i]), Qt::CaseInsensitive) == 0)
            return int(i);
    }
    const std::optional<int> n = Number(value);
    // Indexes outside 0..N-1 are refused.
    if (n && *n >= 0 && *n < int(N))
        return n;
    return std::nullopt;
}

template <std::size_t N> QString Entries(const std::array<std::string_view, N>& texts) {
    QStringList list;
    // Example: with texts {a, b} the result is "0=a, 1=b".
    for (std::size_t i = 0; i < N; ++i)
        list << QStringLiteral("%1=%2").arg(i).arg(FromUtf8(texts[i]));
    return list.join(QStringLiteral(", "));
}

QString Change(const QString& part, const QString& before, const QString& after) {
    // A script that sets what is already there learns that nothing moved.
    if (before == after)
        return QStringLiteral("%1: %2 unchanged").arg(part, before);
    return QStringLiteral("%1: %2 -> %3").arg(part, before, after);
}

} // namespace

QString AcceptedKeys() {
    return QStringLiteral("K1..K9, baud, byte:N (N = 0..511)");
}

QString AcceptedActions() {
    return Entries(kLinkActionTexts);
}

QString AcceptedBauds() {
    return Entries(kBaudTexts);
}

std::optional<QString> ApplyAssignment(const QString& assignment, SpdImage& image, QString* error) {
    // Only the first '=' splits, so the value may itself hold '='; both sides are then trimmed, so
    // "K1 = 3" is accepted.
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    if (equals < 0) {
        *error =
            QStringLiteral("\"%1\" is no KEY=VALUE; keys are %2").arg(assignment, AcceptedKeys());
        return std::nullopt;
    }
    const QString key = assignment.left(equals).trimmed();
    const QString value = assignment.mid(equals + 1).trimmed();

    // Static, so the pattern is compiled once; it admits only K1 to K9, in either case.
    static const QRegularExpression keyPattern(QStringLiteral("^K([1-9])$"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = keyPattern.match(key); m.hasMatch()) {
        const int k = m.captured(1).toInt();
        const std::optional<int> code = Entry(value, kLinkActionTexts);
        if (!code) {
            *error = QStringLiteral("K%1: \"%2\" is no linked action; accepted are the codes and "
                                    "texts %3")
                         .arg(k)
                         .arg(value, AcceptedActions());
            return std::nullopt;
        }
        // k is 1..9 here, so k - 1 indexes kKeys from 0.
        std::uint8_t& byte = image[std::size_t(kKeys[std::size_t(k - 1)].linkActionOffset)];
        const std::uint8_t before = byte;
        // The list index is stored through ListIndexToByte, and the change line is built from the
        // bytes before and after.
        byte = ListIndexToByte(*code);
        return Change(QStringLiteral("K%1 linked action").arg(k), LinkActionWords(before),
                      LinkActionWords(byte));
    }

    // The key is matched in any case, like the K keys.
    if (key.compare(QLatin1String("baud"), Qt::CaseInsensitive) == 0) {
        const std::optional<int> index = Entry(value, kBaudTexts);
        if (!index) {
            *error = QStringLiteral("baud: \"%1\" is no baud rate; accepted are the indexes and "
                                    "rates %2")
                         .arg(value, AcceptedBauds());
            return std::nullopt;
        }
        std::uint8_t& byte = image[kBaudIndexOffset];
        const std::uint8_t before = byte;
        byte = ListIndexToByte(*index);
        return Change(QStringLiteral("Baud rate"), BaudWords(before), BaudWords(byte));
    }

    // The rest of the key is the offset: "byte:0x1F" names offset 31.
    if (key.startsWith(QLatin1String("byte:"), Qt::CaseInsensitive)) {
        const std::optional<int> offset = Number(key.mid(5));
        // kImageSize bounds the offset; the message gives the range as 0 to 511.
        if (!offset || *offset < 0 || *offset >= int(kImageSize)) {
            *error = QStringLiteral("%1: byte offsets run from 0 to 511").arg(key);
            return std::nullopt;
        }
        const std::optional<int> v = Number(value);
        if (!v || *v < 0 || *v > 0xFF) {
            *error = QStringLiteral("%1: \"%2\" is no byte; accepted are 0..255 and 0x00..0xFF")
                         .arg(key, value);
            return std::nullopt;
        }
        std::uint8_t& byte = image[std::size_t(*offset)];
        const std::uint8_t before = byte;
        // A raw byte is stored as given, with no list mapping, and both values are shown in hex.
        byte = std::uint8_t(*v);
        return Change(QStringLiteral("Byte %1 (%2)").arg(*offset).arg(PartAt(*offset)),
                      QString::fromStdString(ByteToHex(before)),
                      QString::fromStdString(ByteToHex(byte)));
    }

    *error = QStringLiteral("unknown setting \"%1\"; accepted are %2").arg(key, AcceptedKeys());
    // Any other key ends here with the accepted keys named.
    return std::nullopt;
}

} // namespace keyloom::cli
