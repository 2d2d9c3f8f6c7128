#pragma once

#include <functional>
#include <vector>

#include "sim/panel_protocol.h"
#include "tests/link/fake_line.h"

namespace keyloom::test {

// The virtual panel's own protocol on a scripted line and fake time: it hears
// the frames written to the line, answers a write command with a handshake
// and a read command with its memory at 9600 baud, and stores data frames, as
// the virtual panel does. The script adds what a panel cannot do by itself:
// each answer's length, a line that fails (`line()`), and `onFrame`, which
// lets a test put a fault at a chosen frame.
class FakePanel final : public SerialLine {
public:
    struct Options {
        // Length of the answer to the n-th read command (0-based); missing: 512.
        std::vector<int> answers;
        bool handshakes = true;
        // A faulty memory cell: this offset is stored inverted; < 0 none.
        int wrongByteAt = -1;
    };

    FakePanel(FakeClock& clock, Options options)
        : m_clock(clock), m_line(clock), m_options(std::move(options)),
          m_protocol(ProtocolOptions(m_options)) {}

    // Called with the number of each complete frame written (0 = the first
    // frame of the run) and its first byte, before the panel acts on it.
    std::function<void(int frame, std::uint8_t head)> onFrame;

    FakeLine& line() { return m_line; }
    SpdImage memory() const { return m_protocol.memory(); }
    void setMemory(const SpdImage& image) { m_protocol.setMemory(image); }
    int readCommands() const { return m_protocol.readCommands(); }
    int writesStored() const { return m_protocol.writesStored(); }

    Status purge() override { return m_line.purge(); }
    Result<std::size_t> readFor(std::uint8_t* buf, std::size_t n, std::int64_t timeoutUs) override {
        return m_line.readFor(buf, n, timeoutUs);
    }
    Status writeByte(std::uint8_t byte) override {
        if (auto written = m_line.writeByte(byte); !written)
            return written;
        m_frame.push_back(byte);
        if (m_frame.size() == kFrameLength) {
            if (onFrame)
                onFrame(m_frames, m_frame[0]);
            ++m_frames;
            if (m_frame[0] == kReadCommand) {
                const std::size_t index = std::size_t(m_protocol.readCommands());
                m_protocol.setAnswerBytes(index < m_options.answers.size() ? m_options.answers[index]
                                                                           : 512);
            }
            m_frame.clear();
        }
        const std::int64_t now = m_clock.nowUs();
        m_protocol.hear({now, now}, byte, true);
        // The replies reach the line one byte time apart, from when the panel
        // hands them over.
        for (const sim::PanelProtocol::Outgoing& reply : m_protocol.outgoing()) {
            m_lastReplyUs = std::max(reply.dueUs, m_lastReplyUs) + SerialLine::kByteTimeUs;
            m_line.arrive(m_lastReplyUs, {reply.byte});
        }
        m_protocol.outgoing().clear();
        return {};
    }

private:
    static sim::PanelOptions ProtocolOptions(const Options& options) {
        sim::PanelOptions panel;
        panel.handshakeBytes = options.handshakes ? 1 : 0;
        panel.wrongByteAt = options.wrongByteAt;
        return panel;
    }

    FakeClock& m_clock;
    FakeLine m_line;
    Options m_options;
    sim::PanelProtocol m_protocol;
    std::vector<std::uint8_t> m_frame;
    int m_frames = 0;
    std::int64_t m_lastReplyUs = 0;
};

} // namespace keyloom::test
