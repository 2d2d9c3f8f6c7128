// The transfer engine over a line the fuzzer plays: which bytes arrive when,
// gaps, write errors, purge failures and hang-ups, on fake time, with a stop at
// a time of its choosing. Asserts the engine's promises:
// - a write succeeds only when all 32 frames went out after a real handshake
//   (bytes that arrived after the command);
// - a read is complete only with exactly 512 bytes that came after its command,
//   and they are the image;
// - the image is untouched (all zero) otherwise;
// - everything ends within its deadline on the fake clock, and within 100 ms of
//   a stop, with nothing sent after it.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "link/transfer.h"

using namespace keyloom;

namespace {

[[noreturn]] void Violated(const char* what) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // The next byte, or `otherwise` once the input is used up.
    std::uint8_t next(std::uint8_t otherwise) { return m_at < m_size ? m_data[m_at++] : otherwise; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

class FuzzClock final : public Clock {
public:
    FuzzClock(StopFlag& stop, std::int64_t stopAt) : m_stop(stop), m_stopAt(stopAt) {}
    // The flag goes up the moment fake time reaches the stop, however it moves,
    // as a signal would raise it.
    std::int64_t nowUs() override { return m_now; }
    void sleepUs(std::int64_t us) override {
        if (us > 0)
            advance(us);
    }
    void advance(std::int64_t us) {
        if (m_stopAt >= 0 && m_now < m_stopAt && m_now + us >= m_stopAt)
            m_stop = true;
        m_now += us;
    }

private:
    std::int64_t m_now = 0;
    StopFlag& m_stop;
    std::int64_t m_stopAt;
};

// Every call takes its fate from the input; once the input is used up the line
// is quiet and takes every byte.
class FuzzLine final : public SerialLine {
public:
    FuzzLine(Input& input, FuzzClock& clock) : m_in(input), m_clock(clock) {}

    Status purge() override {
        if (m_lost || m_in.next(0) == 0xFF)
            return lose();
        return {};
    }
    Status writeByte(std::uint8_t byte) override {
        if (m_lost)
            return lose();
        const std::uint8_t fate = m_in.next(0x10);
        if (fate == 0)
            return Error{ETIMEDOUT, "not taken"};
        if (fate == 1) {
            m_clock.advance(kWriteTimeoutMs * 1000);
            return Error{ETIMEDOUT, "not taken"};
        }
        if (fate == 2)
            return lose();
        if (m_written.empty())
            m_commandAt = m_clock.nowUs();
        m_written.push_back(byte);
        m_writeTimes.push_back(m_clock.nowUs());
        m_clock.advance((fate % 3) * 1042);
        return {};
    }
    Result<std::size_t> readFor(std::uint8_t* buf, std::size_t n,
                                std::int64_t timeoutUs) override {
        if (m_lost)
            return lose();
        const std::uint8_t fate = m_in.next(0);
        std::size_t got = 0;
        switch (fate % 4) {
        case 0: // nothing
            m_clock.advance(timeoutUs);
            break;
        case 1:   // a burst within the read
        case 3: { // a burst that fills the buffer early
            const std::size_t want = std::min<std::size_t>(n, m_in.next(0) * (fate >> 4 | 1));
            for (; got < want; ++got)
                buf[got] = m_in.next(std::uint8_t(got));
            m_clock.advance(got == n ? std::min<std::int64_t>(std::int64_t(got) * 1042 / 8 + 1,
                                                              timeoutUs)
                                     : timeoutUs);
            break;
        }
        case 2: // hang-up
            return lose();
        }
        if (!m_written.empty())
            m_afterCommand.insert(m_afterCommand.end(), buf, buf + got);
        else
            m_beforeCommand += got;
        if (!m_written.empty() && got > 0 && m_firstAnswerAt < 0)
            m_firstAnswerAt = m_clock.nowUs();
        return got;
    }

    std::vector<std::uint8_t> m_written;
    std::vector<std::int64_t> m_writeTimes;
    std::vector<std::uint8_t> m_afterCommand; // every byte read after the first command byte
    std::size_t m_beforeCommand = 0;
    std::int64_t m_commandAt = -1;
    std::int64_t m_firstAnswerAt = -1;

private:
    Error lose() {
        m_lost = true;
        return Error{EIO, "gone"};
    }

    Input& m_in;
    FuzzClock& m_clock;
    bool m_lost = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::uint8_t mode = input.next(0);
    const bool write = mode & 1;
    // A stop at a time the fuzzer picks (in 10 ms steps, up to 25 s), or none.
    const std::int64_t stopAt =
        (mode & 2) ? std::int64_t(input.next(0) << 8 | input.next(0)) * 10'000 % 25'000'000 : -1;
    StopFlag stop{stopAt == 0};
    FuzzClock clock(stop, stopAt);
    FuzzLine line(input, clock);
    TransferObserver quiet;

    constexpr std::int64_t kWrite = 3 * 1042;  // the most a byte can cost here
    constexpr std::int64_t kReadMs = 40'000;
    if (write) {
        SpdImage image{};
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = std::uint8_t(i * 7 + 1);
        const WriteOutcome outcome = RunWrite(line, clock, image, quiet, &stop);
        if (outcome.ok) {
            if (outcome.stopped || line.m_written.size() != 17 + 32 * 17 || outcome.framesSent != 32)
                Violated("write success without every frame");
            if (outcome.handshakeCount <= 0 || line.m_afterCommand.empty() ||
                line.m_firstAnswerAt < line.m_writeTimes[16])
                Violated("write success without a handshake after the command");
            for (int j = 0; j < 32; ++j)
                if (!std::equal(line.m_written.begin() + 17 * (j + 1) + 1,
                                line.m_written.begin() + 17 * (j + 2), image.begin() + 16 * j))
                    Violated("a data frame is not the image");
        }
        const std::int64_t bound = kSettleLimitUs + kReadMs + 17 * kWrite + kHandshakePauseUs +
                                   kReadMs + 32 * (17 * kWrite + kFramePauseUs) + 500'000 +
                                   kReadMs;
        if (clock.nowUs() > bound)
            Violated("write past its deadline");
    } else {
        const ReadOutcome outcome = RunRead(line, clock, quiet, &stop);
        if (outcome.complete) {
            if (outcome.stopped || line.m_afterCommand.size() != kImageSize ||
                !std::equal(line.m_afterCommand.begin(), line.m_afterCommand.end(),
                            outcome.image.begin()))
                Violated("read complete without exactly 512 bytes after the command");
        } else if (outcome.image != SpdImage{}) {
            Violated("a failed read left an image");
        }
        const std::int64_t bound = kSettleLimitUs + kReadMs + 17 * (kWrite + kReadCommandPauseUs) +
                                   SerialLine::kWriteTimeoutMs * 1000 + kReadDeadlineUs + kReadMs +
                                   kSettleLimitUs + kReadMs;
        if (clock.nowUs() > bound)
            Violated("read past its deadline");
    }
    if (stopAt >= 0 && stop) {
        if (clock.nowUs() > std::max(stopAt, std::int64_t{0}) + 100'000 + 500'000)
            Violated("a stop took more than 100 ms (plus one held byte)");
        for (const std::int64_t t : line.m_writeTimes)
            if (t > stopAt)
                Violated("a byte was sent after the stop");
    }
    return 0;
}
