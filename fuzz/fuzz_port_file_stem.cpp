// The stem that names a port's files (backups, read -o DIR): two different
// ports never get one stem, and a stem is always a plain, safe file name.
// Input: two port names separated by a NUL byte; each is a COM number when it
// reads as one, else a device path, as --port takes them.
#include <cstdint>
#include <cstdlib>

#include <QRegularExpression>
#include <QString>

#include "ports/port_choice.h"

using namespace keyloom;

namespace {

PortChoice Port(const QString& text) {
    static const QRegularExpression com(QStringLiteral("^COM([1-9]|[1-4][0-9])$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = com.match(text); match.hasMatch()) {
        const int n = match.captured(1).toInt();
        // The device does not take part in a COM port's name.
        return PortChoice{QStringLiteral("COM%1").arg(n), QStringLiteral("/dev/ttyS0"), n};
    }
    return PortChoice{text, text, 0};
}

bool Plain(const QString& stem) {
    if (stem.isEmpty() || stem.size() > 100 || stem.startsWith(QLatin1Char('.')) ||
        stem.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : stem) {
        const bool ascii = c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('.') ||
                                                  c == QLatin1Char('_') || c == QLatin1Char('-') ||
                                                  c == QLatin1Char('+'));
        if (!ascii)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    if (nul < 0)
        return 0;
    const PortChoice a = Port(QString::fromUtf8(bytes.left(nul)));
    const PortChoice b = Port(QString::fromUtf8(bytes.mid(nul + 1)));
    const QString stemA = PortFileStem(a);
    const QString stemB = PortFileStem(b);
    if (!Plain(stemA) || !Plain(stemB))
        std::abort();
    const bool samePort =
        a.number > 0 ? a.number == b.number : b.number == 0 && a.device == b.device;
    if (!samePort && stemA == stemB)
        std::abort();
    return 0;
}
