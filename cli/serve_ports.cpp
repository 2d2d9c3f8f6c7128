/*
 * Runs one piece of work per port in parallel and shows the progress on a shared board. ServePorts
 * starts a thread per port; each opens its session, reports an open failure itself or else runs
 * work, then stores its report under a mutex and counts itself down. Meanwhile the calling thread
 * refreshes the board until the count reaches zero. RowProgress is an observer that turns transfer
 * and write-job events into text for one row. Its step() sets the kind and prefix that later
 * phase, frame and byte events use.
 */
#include "serve_ports.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/interrupt.h"
#include "cli/port_words.h"
#include "cli/run_history.h"

namespace keyloom::cli {

RowProgress::RowProgress(Board& board, int row, TransferKind kind)
    : m_board(board), m_row(row), m_kind(kind) {}

void RowProgress::step(WriteStep step) {
    // Step must come before that step's phase events; otherwise they carry the previous step's
    // prefix.
    m_kind = StepKind(step);
    m_prefix = StepPrefix(step, m_backupFirst);
}

void RowProgress::phase(TransferPhase phase) {
    // Only a beginning makes a log line: how a step ended is logged with the
    // port's result, or shows in the step that follows it.
    const bool begins = phase == TransferPhase::Writing || phase == TransferPhase::Reading;
    m_board.show(m_row, m_prefix + PhaseWords(m_kind, phase), begins);
}

// Frame counts from 0, so the first frame shows as "frame 1 of kDataFrames".
void RowProgress::frameSent(int frame) {
    m_board.show(m_row,
                 QStringLiteral("%1%2 frame %3 of %4")
                     .arg(m_prefix, PhaseWords(m_kind, TransferPhase::Writing))
                     .arg(frame + 1)
                     .arg(kDataFrames),
                 false);
}

void RowProgress::bytesReceived(int count) {
    // A count of 0, or a full image, shows nothing here; the phase words cover the start and the
    // end.
    if (count > 0 && count < int(kImageSize))
        m_board.show(m_row,
                     QStringLiteral("%1%2 bytes %3 of %4")
                         .arg(m_prefix, PhaseWords(m_kind, TransferPhase::Reading))
                         .arg(count)
                         .arg(kImageSize),
                     false);
}

std::vector<PortReport> ServePorts(const std::vector<PortChoice>& ports, Console& console,
                                   const QString& operation, const PortWork& work,
                                   const RecordedImage& named) {
    Board board(console, ports);
    // Reports are indexed by port, so the result order matches ports whatever order the threads
    // finish in.
    std::vector<PortReport> reports(ports.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t running = ports.size();
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // Locals are captured by reference; they stay valid because each thread is joined before
        // the function returns.
        threads.emplace_back([&, i] {
            const int row = int(i);
            PortSession session(ports[i], &InterruptGuard::stopFlag());
            PortReport report;
            if (const std::optional<PortOpenError> problem = session.open()) {
                report = OpenFailedReport(ports[i], *problem);
                board.show(row, FinalState(report), true);
                // A port that never opened is recorded as failed with 0 seconds; this function
                // records nothing for a port that opened.
                if (console.history)
                    console.history->record(operation, ports[i], named.file, named.fingerprint,
                                            QStringLiteral("failed"),
                                            0);
            } else {
                report = work(session, board, row);
            }
            std::lock_guard lock(mutex);
            reports[i] = std::move(report);
            --running;
            finished.notify_all();
        });
    }
    // Drawing stays on this thread, so the console is never shared.
    for (;;) {
        std::unique_lock lock(mutex);
        // Wakes on a notify or after 100 ms at most, so the board is redrawn at least that often
        // while threads run.
        finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; });
        const bool allDone = running == 0;
        // Unlocked before drawing, so threads storing reports do not wait on the console.
        lock.unlock();
        board.refresh();
        if (allDone)
            break;
    }
    for (std::thread& thread : threads)
        thread.join();
    // One more refresh once every thread has ended.
    board.refresh();
    return reports;
}

} // namespace keyloom::cli
