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

// Reads and throws away until one read of `quietUs` brings nothing (the line has
// stopped sending) and returns how many bytes went. An error when the line
// fails, is stopped, or is still busy after kSettleLimitUs.
Result<int> DrainUntilQuiet(SerialLine& line, Clock& clock, const StopFlag* stop,
                            std::int64_t quietUs) {
    const std::int64_t limit = clock.nowUs() + kSettleLimitUs;
    std::array<std::uint8_t, 256> scratch{};
    int drained = 0;
    for (;;) {
        if (Stopped(stop))
            return kStoppedError;
        const auto read = line.readFor(scratch.data(), scratch.size(), quietUs);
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
    auto drained = DrainUntilQuiet(line, clock, stop, kSettleQuietUs);
    if (!drained && drained.error().code != ECANCELED)
        return Context("before the command", drained.error());
    return drained;
}

// Ends `outcome` as failed with `error`: its kind (the one given, else the
// error's), whether a stop caused it, and the observer told. A copy to return.
template <class Outcome>
Outcome Failed(Outcome& outcome, TransferObserver& observer, Error error, LineFailure failure) {
    outcome.failure = failure != LineFailure::None ? failure : ClassifyLineError(error.code);
    outcome.stopped = outcome.failure == LineFailure::Stopped;
    outcome.error = std::move(error);
    observer.phase(TransferPhase::Failed);
    return outcome;
}

// The answer is read in slices of a few byte times, so that the engine sees
// when its bytes arrive: the gaps between them tell how long a quiet line must
// stay quiet before the answer counts as ended.
constexpr std::int64_t kAnswerSliceUs = 2 * SerialLine::kByteTimeUs;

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
    const auto fail = [&](Error error, LineFailure failure = LineFailure::None) {
        return Failed(outcome, observer, std::move(error), failure);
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
    // The pauses count from the end of a frame on the wire, as the panel sees it.
    if (auto drained = line.drain(); !drained)
        return fail(Context("write command", drained.error()));
    if (!pacer.pause(kHandshakePauseUs))
        return fail(kStoppedError);

    std::array<std::uint8_t, kHandshakeLimit> reply{};
    const auto replied = line.read(reply.data(), reply.size());
    if (!replied)
        return fail(Context("handshake", replied.error()));
    if (*replied == 0)
        return fail(Error{ETIMEDOUT, "the panel did not answer the write command"},
                    LineFailure::NoAnswer);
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
            ++outcome.dataBytesSent;
        }
        if (auto drained = line.drain(); !drained)
            return fail(Context("data frame " + std::to_string(block), drained.error()));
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
    const auto fail = [&](Error error, LineFailure failure = LineFailure::None) {
        return Failed(outcome, observer, std::move(error), failure);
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
    std::int64_t longestGap = 0; // between two arrivals of the answer
    while (got < buffer.size()) {
        if (Stopped(stop))
            return fail(kStoppedError);
        const std::int64_t now = clock.nowUs();
        if (now >= deadline)
            break;
        if (got > 0 && now - lastByteAt >= kReadQuietGapUs)
            break;
        const std::int64_t slice = got > 0 ? kAnswerSliceUs : SerialLine::kReadTimeoutMs * 1000;
        const auto read = line.readFor(buffer.data() + got, buffer.size() - got, slice);
        if (!read)
            return fail(Context("read answer", read.error()));
        if (*read == 0)
            continue;
        const std::int64_t arrived = clock.nowUs();
        if (got > 0)
            longestGap = std::max(longestGap, arrived - lastByteAt);
        got += *read;
        lastByteAt = arrived;
        outcome.count = static_cast<int>(got);
        observer.bytesReceived(outcome.count);
    }

    if (got < buffer.size()) {
        if (got == 0)
            return fail(Error{ETIMEDOUT, "the panel did not answer the read command"},
                        LineFailure::NoAnswer);
        return fail(Error{ETIMEDOUT, "the panel's answer stopped after " + std::to_string(got) +
                                         " of " + std::to_string(buffer.size()) + " bytes"},
                    LineFailure::ShortAnswer);
    }
    // An answer that runs on past 512 bytes is drained here, not left to arrive
    // during the next transfer, where it would pass for that one's answer. The
    // line counts as quiet after twice the longest gap the answer itself showed.
    const std::int64_t quiet = std::clamp(2 * longestGap, kSettleQuietUs, kLongestQuietUs);
    const auto surplus = DrainUntilQuiet(line, clock, stop, quiet);
    if (!surplus)
        return fail(surplus.error().code == ECANCELED
                        ? surplus.error()
                        : Context("after the answer", surplus.error()));
    outcome.surplusBytes = *surplus;
    if (outcome.surplusBytes > 0)
        return fail(Error{EPROTO, "the panel's answer ran " + std::to_string(outcome.surplusBytes) +
                                      " bytes past the 512 of an image; which 512 are the image "
                                      "cannot be told, so none was taken"},
                    LineFailure::LongAnswer);
    outcome.complete = true;
    outcome.image = buffer;
    observer.phase(TransferPhase::Read);
    return outcome;
}

LineFailure ClassifyLineError(int code) {
    switch (code) {
    case 0:
        return LineFailure::None;
    case ECANCELED:
        return LineFailure::Stopped;
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE:
        return LineFailure::DeviceLost;
    case EBADF:
        return LineFailure::NotOpen;
    case EBUSY:
        return LineFailure::LineBusy;
    case ETIMEDOUT:
        return LineFailure::ByteNotTaken;
    default:
        return LineFailure::Other;
    }
}

bool PauseUnlessStopped(Clock& clock, std::int64_t us, const StopFlag* stop) {
    const std::int64_t end = clock.nowUs() + us;
    for (std::int64_t now = clock.nowUs(); now < end; now = clock.nowUs()) {
        if (Stopped(stop))
            return false;
        clock.sleepUs(std::min(end - now, kStopCheckUs));
    }
    return !Stopped(stop);
}

ProbeOutcome ProbeForPanel(SerialLine& line, Clock& clock, const StopFlag* stop) {
    ProbeOutcome outcome;
    const auto fail = [&](Error error) {
        outcome.failure = ClassifyLineError(error.code);
        outcome.error = std::move(error);
        return outcome;
    };
    if (auto purged = line.purge(); !purged)
        return fail(purged.error());
    Pacer pacer(clock, stop);
    for (const std::uint8_t byte : CommandFrame(kReadCommand)) {
        if (Stopped(stop))
            return fail(kStoppedError);
        if (auto written = line.writeByte(byte); !written)
            return fail(written.error());
        if (!pacer.pause(kReadCommandPauseUs))
            return fail(kStoppedError);
    }
    std::array<std::uint8_t, kImageSize> scratch{};
    const std::int64_t asked = clock.nowUs();
    while (!outcome.answered && clock.nowUs() - asked < kProbeAnswerUs) {
        if (Stopped(stop))
            return fail(kStoppedError);
        const auto got = line.read(scratch.data(), scratch.size());
        if (!got)
            return fail(got.error());
        outcome.answered = *got > 0;
    }
    if (!outcome.answered)
        return outcome;
    // The rest of the answer runs out before anything else is sent.
    std::int64_t lastByteAt = clock.nowUs();
    const std::int64_t drainEnd = lastByteAt + kProbeDrainLimitUs;
    for (std::int64_t now = lastByteAt; now - lastByteAt < kProbeQuietUs && now < drainEnd;
         now = clock.nowUs()) {
        if (Stopped(stop))
            return fail(kStoppedError);
        const auto got = line.read(scratch.data(), scratch.size());
        if (!got)
            return fail(got.error());
        if (*got > 0)
            lastByteAt = clock.nowUs();
    }
    return outcome;
}

} // namespace keyloom
