#pragma once

#include <functional>
#include <vector>

#include "tests/link/fake_line.h"

namespace keyloom::test {

// A panel on a scripted line and fake time: it hears the frames written to the
// line, answers a write command with a handshake and a read command with its
// memory at 9600 baud, and stores data frames. Each reply can be scripted away
// (`answers`), and `onFrame` lets a test put a fault at a chosen frame.
class FakePanel final : public SerialLine {
public:
    explicit FakePanel(FakeClock& clock) : m_clock(clock), m_line(clock) {}

    SpdImage memory{};
    // Length of the answer to the n-th read command (0-based); missing: 512.
    std::vector<int> answers;
    bool handshakes = true;
    // A faulty memory cell: this offset is stored inverted; < 0 none.
    int wrongByteAt = -1;
    // Called with the number of each complete frame written (0 = the first
    // frame of the run) and its first byte, before the panel acts on it.
    std::function<void(int frame, std::uint8_t head)> onFrame;

    FakeLine& line() { return m_line; }
    int readCommands() const { return m_readCommands; }
    int writesStored() const { return m_writesStored; }

    Status purge() override { return m_line.purge(); }
    Result<std::size_t> readFor(std::uint8_t* buf, std::size_t n, std::int64_t timeoutUs) override {
        return m_line.readFor(buf, n, timeoutUs);
    }
    Status writeByte(std::uint8_t byte) override {
        if (auto written = m_line.writeByte(byte); !written)
            return written;
        m_frame.push_back(byte);
        if (m_frame.size() == kFrameLength) {
            heard();
            m_frame.clear();
        }
        return {};
    }

private:
    void heard() {
        const std::uint8_t head = m_frame[0];
        if (onFrame)
            onFrame(m_frames, head);
        ++m_frames;
        const std::int64_t now = m_clock.nowUs();
        if (head == kWriteCommand) {
            if (handshakes)
                m_line.arrive(now + 20'000, {0x06});
        } else if (head == kReadCommand) {
            const int index = m_readCommands++;
            const int length = index < int(answers.size()) ? answers[std::size_t(index)] : 512;
            std::vector<std::uint8_t> bytes(memory.begin(), memory.begin() + std::min(length, 512));
            bytes.resize(std::size_t(std::max(length, 0)), 0xEE);
            // After the command's last pause, at line rate.
            m_line.arrive(now + kReadCommandPauseUs + 1'000, bytes, 1042);
        } else if (head < kDataFrames) {
            std::copy(m_frame.begin() + 1, m_frame.end(), memory.begin() + head * kBytesPerFrame);
            if (wrongByteAt >= 0 && wrongByteAt / kBytesPerFrame == head)
                memory[std::size_t(wrongByteAt)] ^= 0xFF;
            if (head == kDataFrames - 1)
                ++m_writesStored;
        }
    }

    FakeClock& m_clock;
    FakeLine m_line;
    std::vector<std::uint8_t> m_frame;
    int m_frames = 0;
    int m_readCommands = 0;
    int m_writesStored = 0;
};

} // namespace keyloom::test
