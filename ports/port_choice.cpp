#include "port_choice.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include "ports/port_device.h"
#include "ports/port_names.h"
#include "storage/utf8.h"

namespace keyloom {

QString PortChoice::label() const {
    if (number == 0 || device == name)
        return device;
    return QStringLiteral("%1 (%2)").arg(name, device);
}

PortChoice ComPort(int portNumber) {
    return PortChoice{FromUtf8(PortItemText(portNumber)), DeviceForPort(portNumber), portNumber};
}

namespace {

// The number of "COM5" (ASCII, any letter case); -1 for a COM text whose
// number is none (COM0, too many digits); 0 for any other text.
int ComNumber(const QString& text, bool* inList) {
    static const QRegularExpression com(QStringLiteral("^COM([0-9]+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = com.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const int n = match.captured(1).toInt(&ok);
    *inList = ok && n >= 1 && n <= kPortCount;
    return ok && n > 0 ? n : -1;
}

bool HasPathSeparator(const QString& text) {
    return text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'));
}

} // namespace

std::optional<PortChoice> ParsePort(const QString& text, QString* error) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        *error =
            QStringLiteral("the port is empty; give COM1..COM%1 or a device path").arg(kPortCount);
        return std::nullopt;
    }
    bool inList = false;
    if (const int n = ComNumber(trimmed, &inList); n != 0) {
        if (!inList) {
            *error = QStringLiteral(
                         "%1 is not a port of the list; the COM numbers run from COM1 to COM%2")
                         .arg(text)
                         .arg(kPortCount);
            return std::nullopt;
        }
        return ComPort(n);
    }
    if (HasPathSeparator(trimmed) || DeviceExists(text))
        return PortChoice{text, text, 0};
    // Full-width letters and digits become ASCII under NFKC: "ＣＯＭ５" looks like
    // COM5 to the eye, and a user who typed it meant a COM port.
    const QString folded = trimmed.normalized(QString::NormalizationForm_KC);
    if (folded.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        QString meant = folded;
        meant.remove(QLatin1Char(' '));
        bool meantInList = false;
        const bool suggest = ComNumber(meant, &meantInList) > 0 && meantInList;
        *error = QStringLiteral("\"%1\" is no COM port: write COM1..COM%2 in plain letters and "
                                "digits, with nothing before or after the number%3")
                     .arg(text)
                     .arg(kPortCount)
                     .arg(suggest ? QStringLiteral(" (%1?)").arg(meant.toUpper()) : QString());
        return std::nullopt;
    }
    *error = QStringLiteral("\"%1\" is neither a COM port (COM1..COM%2) nor a device path; a "
                            "device is named by its path, e.g. /dev/%1")
                 .arg(text)
                 .arg(kPortCount);
    return std::nullopt;
}

QString PortFileStem(const PortChoice& port) {
    if (port.number > 0)
        return port.name;
    // Longer readable parts are cut; the hash keeps them apart.
    constexpr qsizetype kReadableMax = 64;
    static const QRegularExpression plainDevice(
        QStringLiteral("^/dev/([A-Za-z0-9_][A-Za-z0-9._-]*)$"));
    const QString& device = port.device;
    if (const QRegularExpressionMatch match = plainDevice.match(device); match.hasMatch()) {
        const QString plain = match.captured(1);
        // A device named like a COM port ("/dev/COM5") must not share a name
        // with that COM port.
        bool inList = false;
        if (plain.size() <= kReadableMax && ComNumber(plain, &inList) == 0)
            return plain;
    }
    QString readable = device;
    for (const QLatin1String prefix : {QLatin1String("/dev/"), QLatin1String("\\\\.\\")}) {
        if (readable.startsWith(prefix)) {
            readable = readable.mid(prefix.size());
            break;
        }
    }
    // A file name of plain characters on every system, whatever the path holds.
    QString plain;
    for (const QChar c : readable) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            plain += QLatin1Char('-');
        else if ((c.isLetterOrNumber() && c.unicode() < 0x80) || c == QLatin1Char('.') ||
                 c == QLatin1Char('_') || c == QLatin1Char('-'))
            plain += c;
        else
            plain += QLatin1Char('_');
    }
    while (plain.startsWith(QLatin1Char('-')) || plain.startsWith(QLatin1Char('.')))
        plain.remove(0, 1);
    plain.truncate(kReadableMax);
    if (plain.isEmpty())
        plain = QStringLiteral("port");
    // '+' never stands in a plain name above, so a hashed name cannot equal one.
    const QByteArray hash =
        QCryptographicHash::hash(device.toUtf8(), QCryptographicHash::Sha256).left(4).toHex();
    return plain + QLatin1Char('+') + QString::fromLatin1(hash);
}

} // namespace keyloom
