#include "port_list.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace keyloom {

namespace {

// "COM5-COM12" (any letter case); anything else, device paths with dashes
// included, is one port.
std::optional<std::vector<PortChoice>> ParseOne(const QString& text, QString* error) {
    static const QRegularExpression range(QStringLiteral("^(COM[0-9]+)-(COM[0-9]+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = range.match(text.trimmed());
    if (!match.hasMatch()) {
        std::optional<PortChoice> port = ParsePort(text, error);
        if (!port)
            return std::nullopt;
        return std::vector<PortChoice>{*port};
    }
    const std::optional<PortChoice> first = ParsePort(match.captured(1), error);
    const std::optional<PortChoice> last = first ? ParsePort(match.captured(2), error) : first;
    if (!first || !last)
        return std::nullopt;
    if (last->number < first->number) {
        *error = QStringLiteral("the range %1 runs backwards; write %2-%3")
                     .arg(text, last->name, first->name);
        return std::nullopt;
    }
    std::vector<PortChoice> ports;
    for (int n = first->number; n <= last->number; ++n)
        ports.push_back(*ParsePort(QStringLiteral("COM%1").arg(n), error));
    return ports;
}

// The device itself: links (/dev/serial/by-id/..., a link of one's own)
// followed, so two names of one device are seen as one.
QString Canonical(const QString& device) {
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

} // namespace

std::optional<std::vector<PortChoice>> ParsePorts(const QStringList& texts, QString* error) {
    std::vector<PortChoice> ports;
    std::vector<QString> devices; // canonical, one for each of `ports`
    for (const QString& text : texts) {
        const std::optional<std::vector<PortChoice>> some = ParseOne(text, error);
        if (!some)
            return std::nullopt;
        for (const PortChoice& port : *some) {
            const QString device = Canonical(port.device);
            for (std::size_t i = 0; i < ports.size(); ++i) {
                const PortChoice& earlier = ports[i];
                if (earlier.name == port.name) {
                    *error = QStringLiteral("%1 is named twice").arg(port.name);
                    return std::nullopt;
                }
                // Two transfers of this run on one line would spoil each other,
                // and the second could only be told that the port is busy.
                if (devices[i] == device) {
                    *error = QStringLiteral("%1 and %2 both stand for %3; name each device once")
                                 .arg(earlier.name, port.name, device);
                    return std::nullopt;
                }
            }
            ports.push_back(port);
            devices.push_back(device);
        }
    }
    return ports;
}

} // namespace keyloom
