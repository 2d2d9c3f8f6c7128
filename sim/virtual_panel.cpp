#include "virtual_panel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "sim/panel_transport.h"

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

std::int64_t SteadyUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

Error SystemError(const std::string& what, int err) {
    return Error{err, what + ": " + std::strerror(err)};
}

// Replaces `path` whole with `image`, never leaving half an image: a temporary
// of its own beside it, written and synced, then put in its place.
bool SaveWhole(const std::string& path, const SpdImage& image) {
#ifdef _WIN32
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    // std::rename does not replace an existing file on Windows.
    if (!MoveFileExA(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
#else
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    bool saved = fd >= 0;
    for (std::size_t done = 0; saved && done < image.size();) {
        const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        saved = n > 0;
        done += saved ? static_cast<std::size_t>(n) : 0;
    }
    saved = saved && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        saved = ::close(fd) == 0 && saved;
    saved = saved && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!saved && fd >= 0)
        ::unlink(temp.c_str());
    return saved;
#endif
}

std::string Ms(std::int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(us) / 1000.0);
    return text;
}

} // namespace

// When a byte arrived, as far as the panel can know it, relative to start():
// after `afterUs` (the line was seen empty then) and by `byUs`. On a
// pseudo-terminal the panel's thread stamps what it reads when it gets to run,
// which on a busy machine can be long after the byte came; a gap between two
// bytes lies between the bounds these give, and the panel reports a fault only
// when the bounds prove it: a late wake-up widens the bounds, it never makes a
// pause look short. On an in-process line both are the exact arrival.
struct Arrival {
    std::int64_t afterUs;
    std::int64_t byUs;
};

struct VirtualPanel::Impl {
    explicit Impl(PanelOptions o) : options(std::move(o)), random(options.seed) {}

    PanelOptions options;
    std::unique_ptr<PanelTransport> line;
    std::shared_ptr<MemoryLinePair> inProcessLine; // when the panel is on one
    std::string path;
    bool lineOpen = false; // until the hang-up fault or stop
    std::thread thread;
    std::FILE* log = nullptr;
    bool ownLog = false;
    std::int64_t startUs = 0;

    mutable std::mutex mutex; // guards what the queries read
    SpdImage memory{};
    std::vector<std::string> violations;
    std::vector<ReceivedByte> received;
    int writesStored = 0;
    int readCommands = 0;
    std::atomic<bool> hungUp{false};
    std::atomic<bool> connected{true};

    // Owned by the panel's thread.
    struct Outgoing {
        std::int64_t dueUs;
        std::uint8_t byte;
    };
    std::deque<Outgoing> outgoing;
    std::vector<std::uint8_t> frame;
    std::vector<Arrival> frameTimes;
    Arrival lastByte{-1, -1};
    std::int64_t lastHeardUs = -1000000; // any byte on the line, the panel on it or not
    bool wasConnected = true;
    bool joining = false; // just put on the line: a frame may be half through
    bool writing = false; // between a write command and block 31
    int nextBlock = 0;
    int blocksThisWrite = 0;
    Arrival lastFrameEnd{0, 0};
    long receivedTotal = 0;
    std::mt19937 random;

    std::int64_t now() const { return SteadyUs() - startUs; }

    void logLine(std::int64_t t, const std::string& text) {
        if (log)
            std::fprintf(log, "%11.6f %s\n", static_cast<double>(t) / 1e6, text.c_str());
    }

    void violation(std::int64_t t, const std::string& text) {
        logLine(t, "!! " + text);
        std::lock_guard lock(mutex);
        violations.push_back(text);
    }

    void reply(std::int64_t t, const std::vector<std::uint8_t>& bytes, const char* what) {
        // writesStored changes on this thread only.
        if (options.silent || (options.silentAfterWrite && writesStored > 0))
            return;
        std::int64_t due = t + std::int64_t{options.replyDelayMs} * 1000;
        if (!outgoing.empty())
            due = std::max(due, outgoing.back().dueUs + (options.lineTime ? kByteTimeUs : 0));
        for (const std::uint8_t b : bytes) {
            outgoing.push_back({due, b});
            if (options.lineTime)
                due += kByteTimeUs;
        }
        logLine(t, std::string("tx ") + what + ", " + std::to_string(bytes.size()) + " bytes");
    }

    void receive(std::int64_t t, std::uint8_t byte) { receive(Arrival{t, t}, byte); }

    void receive(Arrival arrival, std::uint8_t byte) {
        const std::int64_t t = arrival.byUs;
        if (log) {
            char text[16];
            std::snprintf(text, sizeof text, "rx %02X", byte);
            logLine(t, text);
        }
        {
            std::lock_guard lock(mutex);
            received.push_back({t, byte});
        }
        ++receivedTotal;
        // Cut short only when the line was seen empty for longer than a gap.
        if (!frame.empty() && arrival.afterUs - lastByte.byUs > kFrameGapUs) {
            violation(t, "frame cut short after " + std::to_string(frame.size()) + " of 17 bytes");
            frame.clear();
            frameTimes.clear();
        }
        lastByte = arrival;
        frame.push_back(byte);
        frameTimes.push_back(arrival);
        if (frame.size() == kFrameLength) {
            onFrame();
            frame.clear();
            frameTimes.clear();
        }
    }

    void endWrite(std::int64_t t) {
        if (writing)
            violation(t, "write ended after " + std::to_string(blocksThisWrite) + " of 32 blocks");
        writing = false;
    }

    void onFrame() {
        const std::int64_t first = frameTimes.front().byUs;
        const std::int64_t last = frameTimes.back().byUs;
        const std::uint8_t head = frame[0];
        if (head == kWriteCommand) {
            endWrite(first);
            writing = true;
            nextBlock = 0;
            blocksThisWrite = 0;
            lastFrameEnd = frameTimes.back();
            reply(last,
                  std::vector<std::uint8_t>(std::max(0, options.handshakeBytes), kHandshakeByte),
                  "handshake");
        } else if (head == kReadCommand) {
            endWrite(first);
            // The longest each pause can have been; short only if that is.
            std::int64_t shortest = kReadCommandPauseUs;
            for (std::size_t i = 1; i < frameTimes.size(); ++i)
                shortest = std::min(shortest, frameTimes[i].byUs - frameTimes[i - 1].afterUs);
            if (shortest < kReadCommandPauseUs - options.pacingSlackUs)
                violation(first,
                          "read command bytes at most " + Ms(shortest) + " apart; 10 ms expected");
            {
                std::lock_guard lock(mutex);
                ++readCommands;
            }
            reply(last, answer(), "answer");
        } else if (head < kBlocks) {
            onDataFrame(head, first);
        } else {
            char text[64];
            std::snprintf(text, sizeof text, "frame starts with 0x%02X: no command, no block",
                          head);
            violation(first, text);
        }
    }

    void onDataFrame(int block, std::int64_t first) {
        if (!writing) {
            violation(first, "block " + std::to_string(block) + " without a write command");
            return;
        }
        if (block != nextBlock)
            violation(first, "block " + std::to_string(block) + " where block " +
                                 std::to_string(nextBlock) + " was due");
        // The panel needs the pause to store a block; the one after the write
        // command is the tool's handshake time and not the panel's concern. The
        // pause is at most from when the last frame surely had not ended yet
        // to when this one had surely begun.
        const std::int64_t pauseAtMost = frameTimes.front().byUs - lastFrameEnd.afterUs;
        if (nextBlock > 0 && pauseAtMost < kFramePauseUs - options.pacingSlackUs)
            violation(first, "block " + std::to_string(block) + " came at most " + Ms(pauseAtMost) +
                                 " after the one before; 500 ms expected");
        {
            std::lock_guard lock(mutex);
            for (int i = 0; i < kBlockSize; ++i) {
                const int offset = block * kBlockSize + i;
                std::uint8_t value = frame[1 + i];
                if (offset == options.wrongByteAt)
                    value = static_cast<std::uint8_t>(~value);
                memory[offset] = value;
            }
        }
        lastFrameEnd = frameTimes.back();
        nextBlock = block + 1;
        ++blocksThisWrite;
        if (block == kBlocks - 1) {
            writing = false;
            // Counted once the file holds it too: whoever waits for the count
            // finds the file whole.
            saveMemory();
            {
                std::lock_guard lock(mutex);
                ++writesStored;
            }
            logLine(frameTimes.back().byUs, "write stored");
        }
    }

    std::vector<std::uint8_t> answer() {
        const std::size_t length = static_cast<std::size_t>(std::max(0, options.answerBytes));
        std::vector<std::uint8_t> bytes(length, kLongAnswerFill);
        if (options.garbage) {
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(random());
            return bytes;
        }
        std::lock_guard lock(mutex);
        std::copy_n(memory.begin(), std::min(length, memory.size()), bytes.begin());
        return bytes;
    }

    Status loadMemory() {
        if (options.memoryFile.empty())
            return {};
        std::ifstream in(options.memoryFile, std::ios::binary);
        if (!in)
            return {}; // a new file: the first stored write creates it
        char buffer[kImageSize];
        in.read(buffer, sizeof buffer);
        if (in.bad())
            return SystemError(options.memoryFile, errno);
        std::lock_guard lock(mutex);
        std::copy_n(buffer, in.gcount(), memory.begin());
        return {};
    }

    void saveMemory() {
        if (options.memoryFile.empty())
            return;
        SpdImage copy;
        {
            std::lock_guard lock(mutex);
            copy = memory;
        }
        if (!SaveWhole(options.memoryFile, copy))
            std::fprintf(stderr, "keyloom-panel: cannot save %s\n", options.memoryFile.c_str());
    }

    void hangUp(std::int64_t t) {
        logLine(t, "hang-up after " + std::to_string(receivedTotal) + " bytes");
        line->hangUp();
        lineOpen = false;
        outgoing.clear();
        hungUp = true;
    }

    // Hands over every reply byte that is due; what the line does not take now
    // waits for the next round.
    void sendDue() {
        if (!connected) {
            outgoing.clear();
            return;
        }
        const std::int64_t t = now();
        std::uint8_t buffer[4096];
        std::size_t n = 0;
        while (n < sizeof buffer && n < outgoing.size() && outgoing[n].dueUs <= t) {
            buffer[n] = outgoing[n].byte;
            ++n;
        }
        if (n == 0)
            return;
        const std::size_t taken = line->send(buffer, n);
        outgoing.erase(outgoing.begin(), outgoing.begin() + static_cast<std::ptrdiff_t>(taken));
    }

    // What the tool sent, each byte with the bounds of its arrival.
    void hear(const HeardByte* bytes, std::size_t count) {
        const bool on = connected;
        joining = joining || (on && !wasConnected);
        wasConnected = on;
        for (std::size_t i = 0; i < count && lineOpen; ++i) {
            const Arrival arrival{bytes[i].afterUs - startUs, bytes[i].byUs - startUs};
            const std::int64_t t = arrival.byUs;
            // How long the line surely was quiet before this byte.
            const std::int64_t quietUs = arrival.afterUs - lastHeardUs;
            lastHeardUs = t;
            if (!on) {
                // No panel on the cable: the bytes fall on the floor.
                outgoing.clear();
                frame.clear();
                frameTimes.clear();
                writing = false;
                continue;
            }
            if (joining) {
                // A panel plugged in while a frame is on its way hears only
                // its tail; it waits for a pause before it takes a frame.
                if (quietUs < kFrameGapUs)
                    continue;
                joining = false;
            }
            receive(arrival, bytes[i].value);
            if (options.hangUpAfter >= 0 && receivedTotal >= options.hangUpAfter)
                hangUp(t);
        }
    }

    void run() {
        HeardByte heard[1024];
        while (lineOpen) {
            std::int64_t timeoutUs = -1;
            if (!outgoing.empty())
                timeoutUs = std::max<std::int64_t>(0, outgoing.front().dueUs - now());
            const bool due = !outgoing.empty() && outgoing.front().dueUs <= now();
            // A line that only owes bytes the driver will not take yet is polled
            // for room; one that owes bytes later wakes up when they are due.
            const PanelTransport::Heard got =
                line->listen(heard, std::size(heard), due ? 10'000 : timeoutUs, due);
            if (got.closed)
                break;
            if (got.count > 0) {
                hear(heard, got.count);
            } else if (got.absent) {
                // The other end is closed (a device unplugged): wait for it to return.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (lineOpen)
                sendDue();
        }
    }

    Status openLine() {
        if (options.inProcess) {
            inProcessLine = std::make_shared<MemoryLinePair>();
            line = MakeInProcessTransport(inProcessLine);
        } else {
#ifdef _WIN32
            return Error{ENOTSUP, "the virtual panel has no pseudo-terminals here: use an "
                                  "in-process line"};
#else
            line = MakePseudoTerminalTransport(options.device);
#endif
        }
        if (auto opened = line->open(); !opened)
            return opened;
        path = line->path();
        lineOpen = true;
        return {};
    }

    void closeAll() {
        if (line)
            line->close();
        line.reset();
        lineOpen = false;
        if (log && ownLog)
            std::fclose(log);
        log = nullptr;
    }
};

VirtualPanel::VirtualPanel(PanelOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options))) {}

VirtualPanel::~VirtualPanel() {
    stop();
}

Status VirtualPanel::start() {
    Impl& m = *m_impl;
    if (m.thread.joinable() || m.line)
        return Error{EBUSY, "the panel is already running"};
    if (auto loaded = m.loadMemory(); !loaded)
        return loaded;
    if (m.options.logFile == "-") {
        m.log = stderr;
    } else if (!m.options.logFile.empty()) {
        m.log = std::fopen(m.options.logFile.c_str(), "w");
        if (!m.log)
            return SystemError(m.options.logFile, errno);
        m.ownLog = true;
    }
    if (auto opened = m.openLine(); !opened) {
        m.closeAll();
        return opened;
    }
    m.startUs = SteadyUs();
    m.logLine(0, "listening on " + m.path);
    m.thread = std::thread([&m] { m.run(); });
    return {};
}

void VirtualPanel::stop() {
    Impl& m = *m_impl;
    if (m.thread.joinable()) {
        m.line->interrupt();
        m.thread.join();
        // What was left unfinished is only known now.
        const std::int64_t t = m.now();
        if (!m.frame.empty())
            m.violation(t,
                        "frame cut short after " + std::to_string(m.frame.size()) + " of 17 bytes");
        m.frame.clear();
        m.endWrite(t);
    }
    if (m.log)
        std::fflush(m.log);
    m.closeAll();
}

const std::string& VirtualPanel::devicePath() const {
    return m_impl->path;
}

std::shared_ptr<MemoryLineEnd> VirtualPanel::toolLine() const {
    const std::shared_ptr<MemoryLinePair>& pair = m_impl->inProcessLine;
    if (!pair)
        return nullptr;
    return std::shared_ptr<MemoryLineEnd>(pair, &pair->first());
}

void VirtualPanel::setConnected(bool connected) {
    m_impl->connected = connected;
}

SpdImage VirtualPanel::memory() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->memory;
}

void VirtualPanel::setMemory(const SpdImage& image) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->memory = image;
}

std::vector<std::string> VirtualPanel::violations() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->violations;
}

std::vector<ReceivedByte> VirtualPanel::received() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->received;
}

int VirtualPanel::writesStored() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->writesStored;
}

int VirtualPanel::readCommands() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->readCommands;
}

bool VirtualPanel::hungUp() const {
    return m_impl->hungUp;
}

void VirtualPanel::feed(std::int64_t timeUs, std::uint8_t byte) {
    m_impl->receive(timeUs, byte);
    m_impl->outgoing.clear(); // replies go nowhere without a line
}

} // namespace keyloom::sim
