#pragma once

#include <cstddef>
#include <cstdint>

#include "core/result.h"
#include "link/clock.h"

namespace keyloom {

// The three things the transfer engine does with a line. The real port and the
// test fakes both implement it.
class SerialLine {
public:
    virtual ~SerialLine() = default;

    // Throw away everything received and not yet read. Nothing is sent.
    virtual Status purge() = 0;

    // Hand one byte to the line; gives up (error) after kWriteTimeoutMs.
    virtual Status writeByte(std::uint8_t byte) = 0;

    // Wait until every byte handed over has left for the line: writeByte returns
    // once the system holds the byte, which on a real port is before it is on
    // the wire. The panel times its pauses from the end of a frame on the wire,
    // so the engine drains before it starts one. Gives up (error) after
    // kWriteTimeoutMs. A line whose writeByte already returns with the byte on
    // the wire need not override this.
    virtual Status drain() { return {}; }

    // Read up to n bytes into buf. Returns when n bytes have arrived or
    // `timeoutUs` after the call, with the count read (possibly 0). A lost
    // device (hang-up, unplugged adapter) is an error, not 0 bytes.
    virtual Result<std::size_t> readFor(std::uint8_t* buf, std::size_t n,
                                        std::int64_t timeoutUs) = 0;

    // The time this line runs on: the pauses a transfer makes on it and the
    // times it reads by. A real port runs on the machine's clock; a stand-in
    // (a simulated panel) may bring its own, so its transfers wait for nothing.
    // Whoever passes a line on passes its clock on too.
    virtual Clock& clock() { return MachineClock(); }

    // The protocol's read: at most kReadTimeoutMs. The engine also reads for
    // shorter spans, a few byte times, to tell a quiet line without waiting.
    Result<std::size_t> read(std::uint8_t* buf, std::size_t n) {
        return readFor(buf, n, std::int64_t{kReadTimeoutMs} * 1000);
    }

    static constexpr int kWriteTimeoutMs = 500;
    static constexpr int kReadTimeoutMs = 40;
    // One byte on the line at 9600 baud, 8N1: ten bit times.
    static constexpr std::int64_t kByteTimeUs = 1042;
};

} // namespace keyloom
