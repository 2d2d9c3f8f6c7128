#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "core/result.h"
#include "core/spd_image.h"
#include "link/clock.h"
#include "link/serial_line.h"

namespace keyloom {

// Constants of the exchange with the panel.
inline constexpr std::uint8_t kWriteCommand = 0xFF;
inline constexpr std::uint8_t kReadCommand = 0xFE;
// Bytes 1..16 of a command frame. The panel acts on byte 0 only; zeros are the
// plainest filler and can never be taken for a command byte.
inline constexpr std::uint8_t kCommandFill = 0x00;
inline constexpr int kFrameLength = 17;
inline constexpr int kDataFrames = 32;
inline constexpr int kBytesPerFrame = 16;
inline constexpr int kHandshakeLimit = 128;

// Pacing, in microseconds. The panel relies on the write pauses and the read
// command's byte pauses; they are kept exactly.
inline constexpr std::int64_t kHandshakePauseUs = 100'000;  // write command .. handshake read
inline constexpr std::int64_t kFramePauseUs = 500'000;      // after each data frame
inline constexpr std::int64_t kReadCommandPauseUs = 10'000; // after each read command byte
// A read answer that has started and then stays quiet this long has ended short.
// Far above a 9600-baud byte (about 1 ms) and above the largest latency timer a
// USB adapter can be set to (255 ms), so an answer is never cut by the adapter.
inline constexpr std::int64_t kReadQuietGapUs = 500'000;
// A read gives up this long after it began, as ten 2.04 s polls after the command would.
inline constexpr std::int64_t kReadDeadlineUs = 20'600'000;
// A line that brings nothing for this long has stopped sending: a sender at
// 9600 baud puts a byte on it every kByteTimeUs, so eight byte times of silence
// is no gap between its bytes. Before a command the line must be quiet this long
// (no byte sent before a command may count as its answer), and after a read's
// 512th byte too (an over-long answer is drained, not left for the next
// transfer). After an answer that came in bursts (a USB adapter hands bytes
// over every few milliseconds) the wait is twice the longest burst gap, up to
// kLongestQuietUs. A line that does not go quiet within kSettleLimitUs (a
// babbling device, the wrong port) fails the transfer before anything is sent.
inline constexpr std::int64_t kSettleQuietUs = 8 * SerialLine::kByteTimeUs;
inline constexpr std::int64_t kLongestQuietUs = SerialLine::kReadTimeoutMs * 1000;
inline constexpr std::int64_t kSettleLimitUs = 5'000'000;
// The longest the engine goes without looking at its stop flag (besides a
// single byte write that the line holds up to kWriteTimeoutMs).
inline constexpr std::int64_t kStopCheckUs = 20'000;

using Frame = std::array<std::uint8_t, kFrameLength>;

// `command` followed by kCommandFill.
Frame CommandFrame(std::uint8_t command);
// Block index `block` (0..31) followed by image bytes 16 * block .. 16 * block + 15.
Frame DataFrame(const SpdImage& image, int block);

// Where a transfer stands. A write goes Writing, then Written or Failed; a read
// goes Reading, then Read or Failed. A line that fails before the transfer has
// begun (the first purge) gives Failed alone.
enum class TransferPhase { Writing, Written, Reading, Read, Failed };
// Which transfer a phase belongs to, for those who word a failure.
enum class TransferKind { Write, Read };

// Why a transfer failed, decided where it happened, so that no front end has to
// look at system error codes. The window and keyloom-cli each word these once.
enum class LineFailure {
    None,
    Stopped,      // the stop flag was raised
    NoAnswer,     // the panel said nothing: no handshake, or no byte of an answer
    ShortAnswer,  // the answer stopped before its 512th byte
    LongAnswer,   // the answer ran past 512 bytes: which 512 are the image cannot be told
    LineBusy,     // the line did not go quiet before the command
    DeviceLost,   // hang-up, unplugged adapter
    NotOpen,      // there was no open port to talk on
    ByteNotTaken, // the line took no byte within kWriteTimeoutMs
    Other,        // any other failure the system reported
};
// The failure a line error stands for, by its errno-style code.
LineFailure ClassifyLineError(int code);

// What a transfer reports while it runs: what happened, never how to show it.
// Called on the thread that runs the transfer; the window and keyloom-cli each
// turn the events into their own words and progress (the window through queued
// signals).
class TransferObserver {
public:
    virtual ~TransferObserver() = default;
    virtual void phase(TransferPhase phase) { (void)phase; }
    // Write: the panel answered the write command with `count` bytes (1..kHandshakeLimit).
    virtual void handshake(int count) { (void)count; }
    // Write: all kFrameLength bytes of data frame `frame` (0..kDataFrames - 1) went
    // out; reported before the pause that follows the frame.
    virtual void frameSent(int frame) { (void)frame; }
    // Read: `count` bytes of the answer are in so far. 0 once the command frame
    // has gone out (the wait for the answer begins), then each time more arrive,
    // kImageSize last when the answer is complete.
    virtual void bytesReceived(int count) { (void)count; }
};

// Asks a running transfer to stop: set from another thread (the window's stop
// button) or a signal handler (keyloom-cli on SIGINT/SIGTERM/SIGHUP/SIGQUIT); the
// engine looks at it before every byte and at least every kStopCheckUs of a
// pause or a read, and then ends as a failure with `stopped` set.
using StopFlag = std::atomic<bool>;
static_assert(StopFlag::is_always_lock_free, "set from a signal handler");

struct WriteOutcome {
    bool ok = false;
    bool stopped = false;   // ended by the stop flag
    int staleBytes = 0;     // drained before the command: sent before it, not an answer
    int handshakeCount = 0; // reply bytes taken, at most kHandshakeLimit
    int framesSent = 0;     // data frames handed to the line completely
    int dataBytesSent = 0;  // bytes of data frames handed to the line, 0..32 * 17
    LineFailure failure = LineFailure::None;
    Error error; // why it failed, when it did
};

struct ReadOutcome {
    bool complete = false; // all 512 bytes arrived; only then is `image` valid
    bool stopped = false;  // ended by the stop flag
    int count = 0;         // bytes received, at most 512
    int staleBytes = 0;    // drained before the command: sent before it, not an answer
    int surplusBytes = 0;  // drained after byte 512: the answer was too long
    SpdImage image{};      // the answer when complete, all zero otherwise
    LineFailure failure = LineFailure::None;
    Error error;
};

// Write `image` (a copy taken at the click) to the panel. Purge and wait for a
// quiet line, command frame, handshake, purge, 32 paced data frames. Any line
// error (a byte not taken, a lost device) or a stop ends the write at once with
// TransferPhase::Failed; Written means every byte was handed to the line.
WriteOutcome RunWrite(SerialLine& line, Clock& clock, const SpdImage& image,
                      TransferObserver& observer, const StopFlag* stop = nullptr);

// Read the panel's 512 bytes. Purge and wait for a quiet line, paced command
// frame, then bytes as they come until 512 are in, the answer has gone quiet for
// kReadQuietGapUs, or kReadDeadlineUs has passed; then the line is drained until
// quiet. Only exactly 512 bytes give TransferPhase::Read; fewer, more (an
// over-long answer: which 512 of them are the image cannot be told), a line
// error or a stop are Failed.
ReadOutcome RunRead(SerialLine& line, Clock& clock, TransferObserver& observer,
                    const StopFlag* stop = nullptr);

// Whether a panel is on the line (keyloom-cli --each): sends the read command,
// which changes nothing in the panel, waits up to kProbeAnswerUs for the first
// byte of an answer, then lets the answer run out so the next transfer starts
// on a quiet line. False for silence; an error when the line itself fails or a
// stop is asked for (failure Stopped).
inline constexpr std::int64_t kProbeAnswerUs = 1'000'000; // a real panel answers within ms
inline constexpr std::int64_t kProbeQuietUs = 150'000;    // the answer has run out
inline constexpr std::int64_t kProbeDrainLimitUs = 3'000'000;
struct ProbeOutcome {
    bool answered = false;
    LineFailure failure = LineFailure::None;
    Error error;
};
ProbeOutcome ProbeForPanel(SerialLine& line, Clock& clock, const StopFlag* stop = nullptr);

// Sleeps `us` on `clock`, in slices of kStopCheckUs; false when a stop came first.
bool PauseUnlessStopped(Clock& clock, std::int64_t us, const StopFlag* stop);

} // namespace keyloom
