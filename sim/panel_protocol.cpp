#include "panel_protocol.h"

#include <algorithm>
#include <cstdio>

namespace keyloom::sim {

namespace {

// What the panel knows of the tool's frames, kept apart from the tool's own
// definitions so the panel checks the tool instead of agreeing with it.
constexpr std::uint8_t kWriteCommand = 0xFF;
constexpr std::uint8_t kReadCommand = 0xFE;
constexpr std::size_t kFrameLength = 17;
constexpr int kBlocks = 32;
constexpr int kBlockSize = 16;
constexpr std::uint8_t kHandshakeByte = 0x06;
constexpr std::uint8_t kLongAnswerFill = 0xEE;
constexpr std::int64_t kFramePauseUs = 500'000;
constexpr std::int64_t kReadCommandPauseUs = 10'000;
constexpr std::int64_t kByteTimeUs = 1042; // 10 bits at 9600 baud
// A frame's bytes come back to back, or 10 ms apart in a read command; a
// silence inside a frame this long means the frame was cut short. Far above
// 10 ms, because a busy machine can hold the tool (or the pseudo-terminal that
// carries its bytes) up for a good part of a second between two of them; just
// below the 500 ms between data frames, so a frame cut short is still told
// from the next one.
constexpr std::int64_t kFrameGapUs = 450'000;

std::string Ms(std::int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(us) / 1000.0);
    return text;
}

} // namespace

PanelProtocol::PanelProtocol(const PanelOptions& options)
    : m_options(options), m_random(options.seed) {}

void PanelProtocol::logLine(std::int64_t t, const std::string& text) {
    if (log)
        log(t, text);
}

void PanelProtocol::violation(std::int64_t t, const std::string& text) {
    logLine(t, "!! " + text);
    std::lock_guard lock(m_mutex);
    m_violations.push_back(text);
}

void PanelProtocol::reply(std::int64_t t, const std::vector<std::uint8_t>& bytes,
                          const char* what) {
    // m_writesStored changes on the runner's thread only.
    if (m_options.silent || (m_options.silentAfterWrite && m_writesStored > 0))
        return;
    std::int64_t due = t + std::int64_t{m_options.replyDelayMs} * 1000;
    if (!m_outgoing.empty())
        due = std::max(due, m_outgoing.back().dueUs + (m_options.lineTime ? kByteTimeUs : 0));
    for (const std::uint8_t b : bytes) {
        m_outgoing.push_back({due, b});
        if (m_options.lineTime)
            due += kByteTimeUs;
    }
    logLine(t, std::string("tx ") + what + ", " + std::to_string(bytes.size()) + " bytes");
}

void PanelProtocol::receive(Arrival arrival, std::uint8_t byte) {
    const std::int64_t t = arrival.byUs;
    if (log) {
        char text[16];
        std::snprintf(text, sizeof text, "rx %02X", byte);
        logLine(t, text);
    }
    {
        std::lock_guard lock(m_mutex);
        m_received.push_back({t, byte});
    }
    ++m_receivedTotal;
    // Cut short only when the line was seen empty for longer than a gap.
    if (!m_frame.empty() && arrival.afterUs - m_lastByte.byUs > kFrameGapUs) {
        violation(t, "frame cut short after " + std::to_string(m_frame.size()) + " of 17 bytes");
        m_frame.clear();
        m_frameTimes.clear();
    }
    m_lastByte = arrival;
    m_frame.push_back(byte);
    m_frameTimes.push_back(arrival);
    if (m_frame.size() == kFrameLength) {
        onFrame();
        m_frame.clear();
        m_frameTimes.clear();
    }
}

bool PanelProtocol::hear(Arrival arrival, std::uint8_t byte, bool connected) {
    m_joining = m_joining || (connected && !m_wasConnected);
    m_wasConnected = connected;
    const std::int64_t t = arrival.byUs;
    // How long the line surely was quiet before this byte.
    const std::int64_t quietUs = arrival.afterUs - m_lastHeardUs;
    m_lastHeardUs = t;
    if (!connected) {
        // No panel on the cable: the bytes fall on the floor.
        m_outgoing.clear();
        m_frame.clear();
        m_frameTimes.clear();
        m_writing = false;
        return false;
    }
    if (m_joining) {
        // A panel plugged in while a frame is on its way hears only its tail;
        // it waits for a pause before it takes a frame.
        if (quietUs < kFrameGapUs)
            return false;
        m_joining = false;
    }
    receive(arrival, byte);
    return m_options.hangUpAfter >= 0 && m_receivedTotal >= m_options.hangUpAfter;
}

void PanelProtocol::lineEnded(std::int64_t t) {
    if (!m_frame.empty())
        violation(t, "frame cut short after " + std::to_string(m_frame.size()) + " of 17 bytes");
    m_frame.clear();
    m_frameTimes.clear();
    endWrite(t);
}

void PanelProtocol::endWrite(std::int64_t t) {
    if (m_writing)
        violation(t, "write ended after " + std::to_string(m_blocksThisWrite) + " of 32 blocks");
    m_writing = false;
}

void PanelProtocol::onFrame() {
    const std::int64_t first = m_frameTimes.front().byUs;
    const std::int64_t last = m_frameTimes.back().byUs;
    const std::uint8_t head = m_frame[0];
    if (head == kWriteCommand) {
        endWrite(first);
        m_writing = true;
        m_nextBlock = 0;
        m_blocksThisWrite = 0;
        m_lastFrameEnd = m_frameTimes.back();
        reply(last, std::vector<std::uint8_t>(std::max(0, m_options.handshakeBytes), kHandshakeByte),
              "handshake");
    } else if (head == kReadCommand) {
        endWrite(first);
        // The longest each pause can have been; short only if that is.
        std::int64_t shortest = kReadCommandPauseUs;
        for (std::size_t i = 1; i < m_frameTimes.size(); ++i)
            shortest = std::min(shortest, m_frameTimes[i].byUs - m_frameTimes[i - 1].afterUs);
        if (shortest < kReadCommandPauseUs - m_options.pacingSlackUs)
            violation(first, "read command bytes at most " + Ms(shortest) + " apart; 10 ms expected");
        {
            std::lock_guard lock(m_mutex);
            ++m_readCommands;
        }
        reply(last, answer(), "answer");
    } else if (head < kBlocks) {
        onDataFrame(head, first);
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "frame starts with 0x%02X: no command, no block", head);
        violation(first, text);
    }
}

void PanelProtocol::onDataFrame(int block, std::int64_t first) {
    if (!m_writing) {
        violation(first, "block " + std::to_string(block) + " without a write command");
        return;
    }
    if (block != m_nextBlock)
        violation(first, "block " + std::to_string(block) + " where block " +
                             std::to_string(m_nextBlock) + " was due");
    // The panel needs the pause to store a block; the one after the write
    // command is the tool's handshake time and not the panel's concern. The
    // pause is at most from when the last frame surely had not ended yet to
    // when this one had surely begun.
    const std::int64_t pauseAtMost = m_frameTimes.front().byUs - m_lastFrameEnd.afterUs;
    if (m_nextBlock > 0 && pauseAtMost < kFramePauseUs - m_options.pacingSlackUs)
        violation(first, "block " + std::to_string(block) + " came at most " + Ms(pauseAtMost) +
                             " after the one before; 500 ms expected");
    SpdImage stored;
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < kBlockSize; ++i) {
            const int offset = block * kBlockSize + i;
            std::uint8_t value = m_frame[1 + std::size_t(i)];
            if (offset == m_options.wrongByteAt)
                value = static_cast<std::uint8_t>(~value);
            m_memory[std::size_t(offset)] = value;
        }
        stored = m_memory;
    }
    m_lastFrameEnd = m_frameTimes.back();
    m_nextBlock = block + 1;
    ++m_blocksThisWrite;
    if (block == kBlocks - 1) {
        m_writing = false;
        // Counted once the file holds it too: whoever waits for the count
        // finds the file whole.
        if (onWriteStored)
            onWriteStored(stored);
        {
            std::lock_guard lock(m_mutex);
            ++m_writesStored;
        }
        logLine(m_frameTimes.back().byUs, "write stored");
    }
}

std::vector<std::uint8_t> PanelProtocol::answer() {
    const std::size_t length = static_cast<std::size_t>(std::max(0, m_options.answerBytes));
    std::vector<std::uint8_t> bytes(length, kLongAnswerFill);
    if (m_options.garbage) {
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(m_random());
        return bytes;
    }
    std::lock_guard lock(m_mutex);
    std::copy_n(m_memory.begin(), std::min(length, m_memory.size()), bytes.begin());
    return bytes;
}

SpdImage PanelProtocol::memory() const {
    std::lock_guard lock(m_mutex);
    return m_memory;
}

void PanelProtocol::setMemory(const SpdImage& image) {
    std::lock_guard lock(m_mutex);
    m_memory = image;
}

std::vector<std::string> PanelProtocol::violations() const {
    std::lock_guard lock(m_mutex);
    return m_violations;
}

std::vector<ReceivedByte> PanelProtocol::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::size_t PanelProtocol::receivedCount() const {
    std::lock_guard lock(m_mutex);
    return m_received.size();
}

int PanelProtocol::writesStored() const {
    std::lock_guard lock(m_mutex);
    return m_writesStored;
}

int PanelProtocol::readCommands() const {
    std::lock_guard lock(m_mutex);
    return m_readCommands;
}

} // namespace keyloom::sim
