/*
 * Runs a virtual panel on one of three lines: a pseudo-terminal or device, an in-process line, or
 * a SimulatedLine. start() loads the memory file, opens the log and the line, then either returns
 * (on simulated time the protocol runs inside the tool's own calls) or starts run() on a thread.
 * run() loops: listen, pass what was heard to the protocol, hand over due replies. The protocol's
 * callbacks feed the log and save each stored write whole through SaveWhole. stop() ends the line,
 * joins the thread, then tells the protocol the line has ended.
 */
#include "virtual_panel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "sim/panel_transport.h"
#include "sim/simulated_line.h"

namespace keyloom::sim {

namespace {

// Same steady clock as the pseudo-terminal transport's HeardByte times, so subtracting startUs
// puts those times on the panel's own scale.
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
    // A fixed temporary name; close() runs before the stream check so that a failed flush also
    // counts as a failed save.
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
    // mkstemp rewrites the XXXXXX in place, so the later rename and unlink use the name actually
    // created.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    bool saved = fd >= 0;
    // Partial writes continue from `done`; EINTR retries; a zero or failed write ends the loop
    // with saved false.
    for (std::size_t done = 0; saved && done < image.size();) {
        const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        saved = n > 0;
        done += saved ? static_cast<std::size_t>(n) : 0;
    }
    // mkstemp creates the file with mode 0600, so it is widened to 0644; fsync before rename keeps
    // a crash from exposing an unsynced image under the real name.
    saved = saved && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        saved = ::close(fd) == 0 && saved;
    saved = saved && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!saved && fd >= 0)
        ::unlink(temp.c_str());
    return saved;
#endif
}

} // namespace

struct VirtualPanel::Impl {
    // `protocol` is built from `options`, so options must stay declared first. The callbacks
    // capture `this`, which stays valid because Impl lives on the heap behind m_impl.
    explicit Impl(PanelOptions o) : options(std::move(o)), protocol(options) {
        protocol.log = [this](std::int64_t t, const std::string& text) { logLine(t, text); };
        protocol.onWriteStored = [this](const SpdImage& image) { saveMemory(image); };
    }

    PanelOptions options;
    PanelProtocol protocol;
    std::unique_ptr<PanelTransport> line;
    std::shared_ptr<MemoryLinePair> inProcessLine;  // when the panel is on one
    std::shared_ptr<SimulatedLine> simulatedLine;   // when on simulated time
    std::string path;
    // Condition of run()'s loop; it is never set on simulated time.
    bool lineOpen = false; // until the hang-up fault or stop
    std::thread thread;
    std::FILE* log = nullptr;
    bool ownLog = false;
    // Set just before the thread starts; on simulated time it stays 0.
    std::int64_t startUs = 0;
    // Atomic because VirtualPanel::hungUp() may read it while run() sets it.
    std::atomic<bool> hungUp{false};
    std::atomic<bool> connected{true};

    // Microseconds since start: the simulated clock, or the steady clock minus startUs.
    std::int64_t now() const {
        if (simulatedLine)
            return simulatedLine->clock().nowUs();
        return SteadyUs() - startUs;
    }

    // `t` is printed as seconds, e.g. 1500000 becomes "   1.500000".
    void logLine(std::int64_t t, const std::string& text) {
        if (log)
            std::fprintf(log, "%11.6f %s\n", static_cast<double>(t) / 1e6, text.c_str());
    }

    // A missing file is no error. A short file fills only the front of the image and the rest
    // stays zero; only the first kImageSize bytes of a longer file are read. Only in.bad() fails,
    // since a short read sets eof and fail.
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
        SpdImage image{};
        std::copy_n(buffer, in.gcount(), image.begin());
        protocol.setMemory(image);
        return {};
    }

    // A failed save is only reported; the protocol keeps the image in memory.
    void saveMemory(const SpdImage& image) {
        if (options.memoryFile.empty())
            return;
        if (!SaveWhole(options.memoryFile, image))
            std::fprintf(stderr, "keyloom-panel: cannot save %s\n", options.memoryFile.c_str());
    }

    // Runs on the panel's thread. The flag is set before the line closes, so a tool that sees its
    // device gone finds hungUp() true. Replies not yet sent are dropped.
    void hangUp(std::int64_t t) {
        logLine(t, "hang-up after " + std::to_string(protocol.receivedTotal()) + " bytes");
        // Known before the tool can see its device gone.
        hungUp = true;
        line->hangUp();
        lineOpen = false;
        protocol.outgoing().clear();
    }

    // Hands over every reply byte that is due; what the line does not take now
    // waits for the next round.
    void sendDue() {
        // Sends only the due prefix, up to 4096 bytes. If 10 are due and send() takes 6, the other
        // 4 stay at the front and go in the next round.
        auto& outgoing = protocol.outgoing();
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
        // The connection state is read once per batch. Once a byte triggers the hang-up, lineOpen
        // is false and the rest of the batch is ignored.
        const bool on = connected;
        for (std::size_t i = 0; i < count && lineOpen; ++i) {
            const Arrival arrival{bytes[i].afterUs - startUs, bytes[i].byUs - startUs};
            if (protocol.hear(arrival, bytes[i].value, on))
                hangUp(arrival.byUs);
        }
    }

    // With nothing owed the wait has no limit; replies due in 3000 µs give a 3000 µs timeout.
    // Replies already due give 10 ms with `owing`, so the line wakes when it has room.
    void run() {
        HeardByte heard[1024];
        auto& outgoing = protocol.outgoing();
        while (lineOpen) {
            std::int64_t timeoutUs = -1;
            if (!outgoing.empty())
                timeoutUs = std::max<std::int64_t>(0, outgoing.front().dueUs - now());
            const bool due = !outgoing.empty() && outgoing.front().dueUs <= now();
            // A line that only owes bytes the driver will not take yet is polled
            // for room; one that owes bytes later wakes up when they are due.
            const PanelTransport::Heard got =
                line->listen(heard, std::size(heard), due ? 10'000 : timeoutUs, due);
            // Set by interrupt() from stop(), or by a failed poll.
            if (got.closed)
                break;
            if (got.count > 0) {
                hear(heard, got.count);
            } else if (got.absent) {
                // The other end is closed (a device unplugged): wait for it to return.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // hear() may have hung up and closed the line, so nothing is sent on it.
            if (lineOpen)
                sendDue();
        }
    }

    // On simulated time there is neither a transport nor a thread. The counter numbers the names
    // of all such lines in the process, and the current connection state is applied before the
    // tool can write.
    Status openLine() {
        if (options.inProcess && options.simulatedTime) {
            static std::atomic<int> lines{0};
            simulatedLine = std::make_shared<SimulatedLine>(
                protocol, "simulated line " + std::to_string(++lines));
            simulatedLine->setConnected(connected);
            path = simulatedLine->name();
            return {};
        }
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
        // On failure `line` stays set; start() then calls closeAll().
        if (auto opened = line->open(); !opened)
            return opened;
        path = line->path();
        lineOpen = true;
        return {};
    }

    // stderr is never closed, since only a log this panel opened is owned.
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

// Memory is loaded before the line opens, so the first read already answers with the file's image.
Status VirtualPanel::start() {
    Impl& m = *m_impl;
    if (m.thread.joinable() || m.line || m.simulatedLine)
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
    m.logLine(0, "listening on " + m.path);
    if (m.simulatedLine)
        return {}; // runs inside the tool's calls
    m.startUs = SteadyUs();
    // The thread holds a reference to Impl; ~VirtualPanel calls stop(), which joins it before Impl
    // is destroyed.
    m.thread = std::thread([&m] { m.run(); });
    return {};
}

// isHungUp() keeps a second stop() from ending the simulated line twice. On a thread, lineEnded
// runs only after join, so the protocol is never used by two threads at once.
void VirtualPanel::stop() {
    Impl& m = *m_impl;
    if (m.simulatedLine && !m.simulatedLine->isHungUp()) {
        // As closing a pseudo-terminal's master: the tool's side sees its device gone.
        m.simulatedLine->hangUp();
        m.protocol.lineEnded(m.now());
    }
    if (m.thread.joinable()) {
        m.line->interrupt();
        m.thread.join();
        // What was left unfinished is only known now.
        m.protocol.lineEnded(m.now());
    }
    if (m.log)
        std::fflush(m.log);
    m.closeAll();
}

const std::string& VirtualPanel::devicePath() const {
    return m_impl->path;
}

std::shared_ptr<SerialLine> VirtualPanel::toolLine() const {
    if (m_impl->simulatedLine)
        return m_impl->simulatedLine;
    const std::shared_ptr<MemoryLinePair>& pair = m_impl->inProcessLine;
    if (!pair)
        return nullptr;
    // The aliasing constructor shares ownership of the whole pair while pointing at its first end.
    return std::shared_ptr<MemoryLineEnd>(pair, &pair->first());
}

void VirtualPanel::setConnected(bool connected) {
    // Atomic for run(); the simulated line also drops replies that have not yet arrived.
    m_impl->connected = connected;
    if (m_impl->simulatedLine)
        m_impl->simulatedLine->setConnected(connected);
}

SpdImage VirtualPanel::memory() const {
    return m_impl->protocol.memory();
}

void VirtualPanel::setMemory(const SpdImage& image) {
    m_impl->protocol.setMemory(image);
}

std::vector<std::string> VirtualPanel::violations() const {
    return m_impl->protocol.violations();
}

std::vector<ReceivedByte> VirtualPanel::received() const {
    return m_impl->protocol.received();
}

std::size_t VirtualPanel::receivedCount() const {
    return m_impl->protocol.receivedCount();
}

int VirtualPanel::writesStored() const {
    return m_impl->protocol.writesStored();
}

int VirtualPanel::readCommands() const {
    return m_impl->protocol.readCommands();
}

bool VirtualPanel::hungUp() const {
    // stop() also cuts a simulated line, so the fault is told apart by the received count having
    // reached hangUpAfter; a negative hangUpAfter never counts as the fault.
    if (m_impl->simulatedLine)
        return m_impl->simulatedLine->isHungUp() && m_impl->options.hangUpAfter >= 0 &&
               m_impl->protocol.receivedTotal() >= m_impl->options.hangUpAfter;
    return m_impl->hungUp;
}

void VirtualPanel::holdAfter(std::size_t bytes) {
    // Without a simulated line this does nothing.
    if (m_impl->simulatedLine)
        m_impl->simulatedLine->holdAfter(bytes);
}

bool VirtualPanel::held() const {
    return m_impl->simulatedLine && m_impl->simulatedLine->held();
}

bool VirtualPanel::simulatedTime() const {
    return m_impl->simulatedLine != nullptr;
}

void VirtualPanel::release() {
    if (m_impl->simulatedLine)
        m_impl->simulatedLine->release();
}

void VirtualPanel::feed(std::int64_t timeUs, std::uint8_t byte) {
    // Uses receive() rather than hear(): there is no connection state and no hang-up, and the
    // replies are discarded.
    m_impl->protocol.receive(Arrival{timeUs, timeUs}, byte);
    m_impl->protocol.outgoing().clear(); // replies go nowhere without a line
}

} // namespace keyloom::sim
