/*
 * Runs transfer jobs on one worker thread, made on first use, and relays the engine's callbacks
 * from that thread to the window's labels and bar. TransferWorker::run queues each job on a
 * context object that lives on the thread, so jobs run one after another in the order they were
 * queued. stop quits the thread's loop and waits, and the context is deleted once the thread
 * finishes. WindowProgress is called on the worker thread and posts every widget change to its
 * context as a queued lambda. Once the read-back starts, it drops phase and byte-count updates,
 * sets the shared checking flag and times the check.
 */
#include "transfer_worker.h"

#include <algorithm>

#include <QLabel>
#include <QProgressBar>
#include <QThread>

#include "ui/transfer_words.h"

namespace keyloom {

void TransferWorker::run(std::function<void()> work) {
    if (!m_thread) {
        m_thread = new QThread(m_owner);
        m_thread->setObjectName(QStringLiteral("transfer"));
        m_context = new QObject;
        m_context->moveToThread(m_thread);
        // The context has no parent, so nothing else deletes it; its deletion is tied to the
        // thread ending.
        QObject::connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
        m_thread->start();
    }
    // Queued on the context, the job runs in the worker thread's event loop, after any job queued
    // before it.
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

void TransferWorker::stop() {
    if (!m_thread)
        return;
    m_thread->quit();
    // Blocks until the job that is running returns.
    m_thread->wait();
}

WindowProgress::WindowProgress(TransferKind kind, QObject* context, const TransferFrames& frames,
                               std::atomic<bool>* checking)
    : m_kind(kind), m_context(context), m_frames(frames), m_checking(checking) {}

template <class F> void WindowProgress::post(F&& f) {
    QMetaObject::invokeMethod(m_context, std::forward<F>(f), Qt::QueuedConnection);
}

void WindowProgress::step(WriteStep step) {
    if (step != WriteStep::Verify)
        return;
    // From here on, phase and bytesReceived post nothing, so the labels keep telling the write;
    // handshake and frameSent still post.
    m_silent = true;
    m_checking->store(true);
    m_check.start();
}

void WindowProgress::phase(TransferPhase phase) {
    if (m_silent)
        return;
    // The end is told by the report, which knows about the check and the reason.
    if (phase == TransferPhase::Writing || phase == TransferPhase::Reading)
        post([label = m_frames.statusLabel, text = TransferPhaseText(m_kind, phase)] {
            // Black text and an empty tooltip clear the colour and reason that an earlier report
            // left on the label.
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, Qt::black);
            label->setPalette(pal);
            label->setToolTip(QString());
            label->setText(text);
        });
    // A read shows its count from its start; a failed one the count it got to.
    if (m_kind == TransferKind::Read &&
        (phase == TransferPhase::Reading || phase == TransferPhase::Failed))
        showReadCount(m_received);
}

void WindowProgress::handshake(int count) {
    post([label = m_frames.handshakeCountLabel, count] { label->setText(QString::number(count)); });
}

void WindowProgress::frameSent(int frame) {
    // For example, frame 10 posts 40, and frame 32 reaches kProgressMax (128).
    showBar(kProgressPerFrame * frame);
}

void WindowProgress::bytesReceived(int count) {
    if (m_silent)
        return;
    // Kept so that a later Reading or Failed phase can show the last count again.
    m_received = count;
    showReadCount(count);
    showBar(ReadProgress(count));
}

void WindowProgress::showReadCount(int count) {
    post([label = m_frames.readCountLabel, count] { label->setText(QString::number(count)); });
}

void WindowProgress::showBar(int position) {
    // A complete read reports past the maximum, which shows as full.
    post([bar = m_frames.progressBar, position] {
        // The clamp uses the bar's range as it stands when the call runs, so on a 0..128 bar a
        // position of 160 shows as 128.
        bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    });
}

} // namespace keyloom
