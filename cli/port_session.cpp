/*
 * Holds one opened port for a command. open() moves the line from OpenPort into the session and
 * stamps when it opened; logBytes() then wraps that line in a LoggingLine, and line() hands out
 * the wrapper when there is one.
 */
#include "port_session.h"

namespace keyloom::cli {

PortSession::PortSession(PortChoice port, const StopFlag* stop)
    : m_port(std::move(port)), m_stop(stop) {}

// The byte log goes before the port it wraps.
PortSession::~PortSession() {
    // The LoggingLine refers to *m_line, so it must go first or it would outlive the line it
    // wraps.
    m_log.reset();
    m_line.reset();
}

std::optional<PortOpenError> PortSession::open() {
    PortOpening opening = OpenPort(m_port);
    if (!opening)
        return opening.problem;
    m_line = std::move(opening.line);
    m_openedUs = m_line->clock().nowUs();
    return std::nullopt;
}

void PortSession::logBytes(QTextStream& log) {
    // Before a successful open() there is no line, so no log is made.
    if (m_line)
        m_log = std::make_unique<LoggingLine>(*m_line, log);
}

SerialLine& PortSession::line() {
    return m_log ? static_cast<SerialLine&>(*m_log) : *m_line;
}

} // namespace keyloom::cli
