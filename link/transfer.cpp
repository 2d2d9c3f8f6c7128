#include "transfer.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace keyloom {

namespace {

bool Stopped(const StopFlag* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

const Error kStoppedError{ECANCELED, "stopped"};

// Keeps pauses on an absolute schedule. Time spent working (writes, reads) moves
// the schedule on, so every pause is whole after the work before it; only the
// lateness of waking up is not carried over, so oversleeping does not add up
// over 33 pauses. A late wake-up shortens the next pause by at most
// kMaxCatchUpUs, so the panel never sees a pause noticeably short. A pause is
// slept in slices of kStopCheckUs so a stop is seen within one.
class Pacer {
public:
    Pacer(Clock& clock, const StopFlag* stop)
        : m_clock(clock), m_stop(stop), m_due(clock.nowUs()), m_woke(m_due) {}

    // False when stopped during the pause.
    bool pause(std::int64_t us) {
        std::int64_t now = m_clock.nowUs();
        m_due += (now - m_woke) + us;
        m_due = std::max(m_due, now + us - kMaxCatchUpUs);
        while (m_due > now) {
            if (Stopped(m_stop))
                return false;
            m_clock.sleepUs(std::min(m_due - now, kStopCheckUs));
            now = m_clock.nowUs();
        }
        m_woke = now;
        return !Stopped(m_stop);
    }

private:
    static constexpr std::int64_t kMaxCatchUpUs = 1'000;

    Clock& m_clock;
    const StopFlag* m_stop;
    std::int64_t m_due;  // when the last pause was due to end
    std::int64_t m_woke; // when it really ended
};

Error Context(const std::string& step, const Error& error) {
    return Error{error.code, step + ": " + error.message};
}

// Reads and throws away until one whole read brings nothing (the line has been
// quiet for kSettleQuietUs) and returns how many bytes went. An error when the
// line fails, is stopped, or is still busy after kSettleLimitUs.
Result<int> DrainUntilQuiet(SerialLine& line, Clock& clock, const StopFlag* stop) {
    const std::int64_t limit = clock.nowUs() + kSettleLimitUs;
    std::array<std::uint8_t, 256> scratch{};
    int drained = 0;
    for (;;) {
        if (Stopped(stop))
            return kStoppedError;
        const auto read = line.read(scratch.data(), scratch.size());
        if (!read)
            return read.error();
        if (*read == 0)
            return drained;
        drained += static_cast<int>(*read);
        if (clock.nowUs() >= limit)
            return Error{EBUSY, "the line did not go quiet: " + std::to_string(drained) +
                                    " bytes kept arriving for " +
                                    std::to_string(kSettleLimitUs / 1'000'000) + " s"};
    }
}

// Before a command: what has arrived goes, and what is still arriving is waited
// out, so everything read after the command was sent after it.
Result<int> Settle(SerialLine& line, Clock& clock, const StopFlag* stop) {
    if (auto purged = line.purge(); !purged)
        return Context("discarding input", purged.error());
    auto drained = DrainUntilQuiet(line, clock, stop);
    if (!drained && drained.error().code != ECANCELED)
        return Context("before the command", drained.error());
    return drained;
}

} // namespace

Frame CommandFrame(std::uint8_t command) {
    Frame frame;
    frame.fill(kCommandFill);
    frame[0] = command;
    return frame;
}

Frame DataFrame(const SpdImage& image, int block) {
    Frame frame{};
    frame[0] = static_cast<std::uint8_t>(block);
    const auto begin = image.begin() + block * kBytesPerFrame;
    std::copy(begin, begin + kBytesPerFrame, frame.begin() + 1);
    return frame;
}

WriteOutcome RunWrite(SerialLine& line, Clock& clock, const SpdImage& image,
                      TransferObserver& observer, const StopFlag* stop) {
    WriteOutcome outcome;
    const auto fail = [&](Error error) {
        outcome.stopped = error.code == ECANCELED;
        outcome.error = std::move(error);
        observer.phase(TransferPhase::Failed);
        return outcome;
    };

    const auto settled = Settle(line, clock, stop);
    if (!settled)
        return fail(settled.error());
    outcome.staleBytes = *settled;
    observer.phase(TransferPhase::Writing);

    Pacer pacer(clock, stop);
    for (const std::uint8_t byte : CommandFrame(kWriteCommand)) {
        if (Stopped(stop))
            return fail(kStoppedError);
        if (auto written = line.writeByte(byte); !written)
            return fail(Context("write command", written.error()));
    }
    if (!pacer.pause(kHandshakePauseUs))
        return fail(kStoppedError);

    std::array<std::uint8_t, kHandshakeLimit> reply{};
    const auto replied = line.read(reply.data(), reply.size());
    if (!replied)
        return fail(Context("handshake", replied.error()));
    if (*replied == 0)
        return fail(Error{ETIMEDOUT, "the panel did not answer the write command"});
    outcome.handshakeCount = static_cast<int>(*replied);
    observer.handshake(outcome.handshakeCount);

    // What the handshake read did not take must not linger for the next read.
    if (auto purged = line.purge(); !purged)
        return fail(Context("discarding input", purged.error()));

    for (int block = 0; block < kDataFrames; ++block) {
        const Frame frame = DataFrame(image, block);
        for (int i = 0; i < kFrameLength; ++i) {
            if (Stopped(stop))
                return fail(kStoppedError);
            if (auto written = line.writeByte(frame[i]); !written)
                return fail(
                    Context("data frame " + std::to_string(block) + ", byte " + std::to_string(i),
                            written.error()));
        }
        outcome.framesSent = block + 1;
        observer.frameSent(block);
        if (!pacer.pause(kFramePauseUs))
            return fail(kStoppedError);
    }

    outcome.ok = true;
    observer.phase(TransferPhase::Written);
    return outcome;
}

ReadOutcome RunRead(SerialLine& line, Clock& clock, TransferObserver& observer,
                    const StopFlag* stop) {
    ReadOutcome outcome;
    const auto fail = [&](Error error) {
        outcome.stopped = error.code == ECANCELED;
        outcome.error = std::move(error);
        observer.phase(TransferPhase::Failed);
        return outcome;
    };

    const auto settled = Settle(line, clock, stop);
    if (!settled)
        return fail(settled.error());
    outcome.staleBytes = *settled;
    // The deadline counts from the command, as the protocol's polls do.
    const std::int64_t deadline = clock.nowUs() + kReadDeadlineUs;
    observer.phase(TransferPhase::Reading);

    Pacer pacer(clock, stop);
    for (const std::uint8_t byte : CommandFrame(kReadCommand)) {
        if (Stopped(stop))
            return fail(kStoppedError);
        if (auto written = line.writeByte(byte); !written)
            return fail(Context("read command", written.error()));
        if (!pacer.pause(kReadCommandPauseUs))
            return fail(kStoppedError);
    }
    observer.bytesReceived(0);

    // The answer lands here, never in the caller's image: a short answer must not
    // leave a half-new image behind.
    SpdImage buffer{};
    std::size_t got = 0;
    std::int64_t lastByteAt = 0;
    while (got < buffer.size()) {
        if (Stopped(stop))
            return fail(kStoppedError);
        const std::int64_t now = clock.nowUs();
        if (now >= deadline)
            break;
        if (got > 0 && now - lastByteAt >= kReadQuietGapUs)
            break;
        const auto read = line.read(buffer.data() + got, buffer.size() - got);
        if (!read)
            return fail(Context("read answer", read.error()));
        if (*read == 0)
            continue;
        got += *read;
        lastByteAt = clock.nowUs();
        outcome.count = static_cast<int>(got);
        observer.bytesReceived(outcome.count);
    }

    if (got < buffer.size()) {
        if (got == 0)
            return fail(Error{ETIMEDOUT, "the panel did not answer the read command"});
        return fail(Error{ETIMEDOUT, "the panel's answer stopped after " + std::to_string(got) +
                                         " of " + std::to_string(buffer.size()) + " bytes"});
    }
    // An answer that runs on past 512 bytes is drained here, not left to arrive
    // during the next transfer, where it would pass for that one's answer.
    const auto surplus = DrainUntilQuiet(line, clock, stop);
    if (!surplus)
        return fail(surplus.error().code == ECANCELED
                        ? surplus.error()
                        : Context("after the answer", surplus.error()));
    outcome.surplusBytes = *surplus;
    if (outcome.surplusBytes > 0)
        return fail(Error{EPROTO, "the panel's answer ran " +
                                      std::to_string(outcome.surplusBytes) +
                                      " bytes past the 512 of an image; which 512 are the image "
                                      "cannot be told, so none was taken"});
    outcome.complete = true;
    outcome.image = buffer;
    observer.phase(TransferPhase::Read);
    return outcome;
}

} // namespace keyloom
