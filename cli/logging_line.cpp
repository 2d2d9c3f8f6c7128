/*
 * Wraps another SerialLine: each call goes to the inner line first, and then a line stamped with
 * the time since construction is written to the log stream. Time is read from the inner line's
 * clock, and every entry is flushed as soon as it is written.
 */
#include "logging_line.h"

#include <QStringList>

#include "core/cell_codec.h"

namespace keyloom::cli {

LoggingLine::LoggingLine(SerialLine& inner, QTextStream& log)
    : m_inner(inner), m_log(log), m_startUs(inner.clock().nowUs()) {}

// Seconds are right-aligned in 3 columns and microseconds zero-padded to 6: 1,234,567 µs gives "[
// 1.234567]".
QString LoggingLine::stamp() {
    const std::int64_t us = m_inner.clock().nowUs() - m_startUs;
    return QStringLiteral("[%1.%2]")
        .arg(us / 1'000'000, 3)
        .arg(us % 1'000'000, 6, 10, QLatin1Char('0'));
}

void LoggingLine::failed(const Error& error) {
    m_log << stamp() << " ! " << QString::fromStdString(error.message) << '\n';
    m_log.flush();
}

void LoggingLine::note(const QString& text) {
    m_log << stamp() << ' ' << text << '\n';
    m_log.flush();
}

// The purge is logged after the inner call returns, and a failure adds its own "!" line.
Status LoggingLine::purge() {
    Status status = m_inner.purge();
    m_log << stamp() << " purge\n";
    if (!status)
        failed(status.error());
    m_log.flush();
    return status;
}

Status LoggingLine::writeByte(std::uint8_t byte) {
    Status status = m_inner.writeByte(byte);
    m_log << stamp() << " > " << QString::fromStdString(ByteToHex(byte));
    // A refused byte is told on the same line as the byte itself.
    if (!status)
        m_log << " not taken: " << QString::fromStdString(status.error().message);
    m_log << '\n';
    m_log.flush();
    return status;
}

Result<std::size_t> LoggingLine::readFor(std::uint8_t* buf, std::size_t n,
                                         std::int64_t timeoutUs) {
    Result<std::size_t> result = m_inner.readFor(buf, n, timeoutUs);
    if (!result) {
        failed(result.error());
        return result;
    }
    // A quiet read (nothing arrived within its time) is not logged: a silent panel
    // would fill the log with hundreds of empty lines.
    if (*result == 0)
        return result;
    const QString head = stamp() + QStringLiteral(" < ");
    // One read may log several lines of up to 16 bytes, all with the same stamp: 40 bytes give
    // lines of 16, 16 and 8.
    for (std::size_t i = 0; i < *result; i += 16) {
        QStringList bytes;
        for (std::size_t j = i; j < *result && j < i + 16; ++j)
            bytes << QString::fromStdString(ByteToHex(buf[j]));
        m_log << head << bytes.join(QLatin1Char(' ')) << '\n';
    }
    m_log.flush();
    return result;
}

} // namespace keyloom::cli
