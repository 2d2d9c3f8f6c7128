#pragma once

#include <atomic>
#include <functional>

#include <QElapsedTimer>

#include "link/write_job.h"
#include "ui/transfer_frames.h"

class QObject;
class QThread;

namespace keyloom {

// The thread the window's transfers run on, so the window keeps repainting.
// Made when first used; stopped (quit, then wait) before its owner goes.
class TransferWorker {
public:
    explicit TransferWorker(QObject* owner) : m_owner(owner) {}
    ~TransferWorker() { stop(); }
    TransferWorker(const TransferWorker&) = delete;
    TransferWorker& operator=(const TransferWorker&) = delete;

    // Runs `work` on the thread.
    void run(std::function<void()> work);
    void stop();

private:
    QObject* m_owner;
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr; // lives on m_thread
};

// Hands what the engine reports on the worker thread to the labels and the bar
// of the transfer frames, in the window's words, through queued calls. `context`
// is the receiver of every call, so nothing runs once it is gone. The read-back
// after a write reads silently: the labels still tell the write.
class WindowProgress final : public WriteJobObserver {
public:
    WindowProgress(TransferKind kind, QObject* context, const TransferFrames& frames,
                   std::atomic<bool>* checking);

    void step(WriteStep step) override;
    void phase(TransferPhase phase) override;
    void handshake(int count) override;
    void frameSent(int frame) override;
    void bytesReceived(int count) override;

    // How long the read-back took, in ms; 0 when there was none.
    qint64 checkMs() const { return m_check.isValid() ? m_check.elapsed() : 0; }

private:
    template <class F> void post(F&& f);
    void showReadCount(int count);
    void showBar(int position);

    TransferKind m_kind;
    QObject* m_context;
    TransferFrames m_frames;
    std::atomic<bool>* m_checking; // set once the read-back begins
    bool m_silent = false;
    int m_received = 0; // on the worker thread only
    QElapsedTimer m_check;
};

} // namespace keyloom
