#include "panel_transport.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace keyloom::sim {

namespace {

// The panel on the second end of an in-process pair. The line stamps each byte
// with the time it arrived, so the panel's pacing checks see the line's times,
// not when its thread got to run.
class InProcessTransport final : public PanelTransport {
public:
    explicit InProcessTransport(std::shared_ptr<MemoryLinePair> pair)
        : m_pair(std::move(pair)), m_end(m_pair->second()) {}

    Status open() override { return {}; }
    const std::string& path() const override { return m_pair->name(); }

    Heard listen(HeardByte* out, std::size_t n, std::int64_t timeoutUs, bool) override {
        const std::int64_t until = timeoutUs < 0 ? -1 : m_clock.nowUs() + timeoutUs;
        LineByte bytes[1024];
        const auto got = m_end.receive(bytes, std::min(n, std::size(bytes)), until);
        Heard heard;
        if (!got) {
            heard.closed = true; // hung up, by the fault or by stop
            return heard;
        }
        for (std::size_t i = 0; i < *got; ++i)
            out[i] = {bytes[i].timeUs, bytes[i].timeUs, bytes[i].value};
        heard.count = *got;
        return heard;
    }

    std::size_t send(const std::uint8_t* bytes, std::size_t n) override {
        return m_end.send(bytes, n) ? n : 0;
    }

    // Stopping the panel cuts the line, as closing a pseudo-terminal's master
    // does: the tool's side then sees its device gone.
    void interrupt() override { m_end.hangUp(); }
    void hangUp() override { m_end.hangUp(); }
    void close() override {}

private:
    std::shared_ptr<MemoryLinePair> m_pair;
    MemoryLineEnd& m_end;
    SteadyClock m_clock;
};

} // namespace

std::unique_ptr<PanelTransport> MakeInProcessTransport(std::shared_ptr<MemoryLinePair> pair) {
    return std::make_unique<InProcessTransport>(std::move(pair));
}

} // namespace keyloom::sim
