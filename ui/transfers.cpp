// Writing the image into the panel and reading it back, on a worker thread so
// the window keeps repainting; the labels and the bar follow through queued calls.
#include "form1.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include "link/transfer.h"

namespace keyloom {

namespace {

// The window's words and bar positions for what the engine reports, in one place.
constexpr int kProgressMax = 128;      // the bar runs 0..kProgressMax
constexpr int kProgressPerFrame = 4;   // a write sets 4 * j after data frame j
constexpr int kProgressWaiting = 5;    // a read, from its command until the first byte
constexpr int kProgressReadDone = 130; // a complete read: past the maximum, so full

QString PhaseText(TransferKind kind, TransferPhase phase) {
    switch (phase) {
    case TransferPhase::Writing:
        return QStringLiteral("燒錄中 ...");
    case TransferPhase::Written:
        return QStringLiteral("燒錄成功");
    case TransferPhase::Reading:
        return QStringLiteral("讀取中 ...");
    case TransferPhase::Read:
        return QStringLiteral("讀取完成");
    case TransferPhase::Failed:
        return kind == TransferKind::Write ? QStringLiteral("燒錄失敗") : QStringLiteral("讀取失敗");
    }
    return {};
}

int ReadProgress(int count) {
    if (count >= static_cast<int>(kImageSize))
        return kProgressReadDone;
    if (count <= 0)
        return kProgressWaiting;
    return kProgressWaiting +
           count * (kProgressMax - kProgressWaiting) / static_cast<int>(kImageSize);
}

// Hands what the engine reports on the worker thread to the window's thread. The
// window is the context of every call, so nothing runs once it is gone.
class WindowObserver final : public TransferObserver {
public:
    WindowObserver(TransferKind kind, QObject* window, QLabel* label6, QLabel* label3,
                   QLabel* label86, QProgressBar* bar)
        : m_kind(kind), m_window(window), m_label6(label6), m_label3(label3), m_label86(label86),
          m_bar(bar) {}

    void phase(TransferPhase phase) override {
        Post([label = m_label6, text = PhaseText(m_kind, phase)] { label->setText(text); });
        // A read shows its count from the start; a failed one leaves the count it got to.
        if (phase == TransferPhase::Reading || (phase == TransferPhase::Failed && m_kind == TransferKind::Read))
            showCount(m_received);
    }
    void handshake(int count) override {
        Post([label = m_label3, count] { label->setText(QString::number(count)); });
    }
    void frameSent(int frame) override { showBar(kProgressPerFrame * frame); }
    void bytesReceived(int count) override {
        m_received = count;
        showCount(count);
        showBar(ReadProgress(count));
    }

private:
    template <class F>
    void Post(F&& f) {
        QMetaObject::invokeMethod(m_window, std::forward<F>(f), Qt::QueuedConnection);
    }
    void showCount(int count) {
        Post([label = m_label86, count] { label->setText(QString::number(count)); });
    }
    void showBar(int position) {
        Post([bar = m_bar, position] {
            bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
        });
    }

    TransferKind m_kind;
    int m_received = 0;
    QObject* m_window;
    QLabel* m_label6;
    QLabel* m_label3;
    QLabel* m_label86;
    QProgressBar* m_bar;
};

} // namespace

void TForm1::StartTransfer(TransferKind kind, std::function<void(TransferObserver&)> work) {
    if (m_transferRunning)
        return;
    if (!m_transferThread) {
        m_transferThread = new QThread(this);
        m_transferThread->setObjectName(QStringLiteral("transfer"));
        m_transferContext = new QObject;
        m_transferContext->moveToThread(m_transferThread);
        connect(m_transferThread, &QThread::finished, m_transferContext, &QObject::deleteLater);
        m_transferThread->start();
    }
    m_transferRunning = true;
    // One transfer at a time, on the port it started on, with the image it
    // started with.
    for (QWidget* w : std::initializer_list<QWidget*>{m_speedButton1, m_speedButton2, m_comboBox1,
                                                      m_speedButtonOpen})
        w->setEnabled(false);
    auto observer = std::make_shared<WindowObserver>(kind, this, m_label6, m_label3, m_label86,
                                                     m_progressBar1);
    QMetaObject::invokeMethod(
        m_transferContext, [observer, work = std::move(work)] { work(*observer); },
        Qt::QueuedConnection);
}

void TForm1::TransferEnded() {
    m_transferRunning = false;
    for (QWidget* w : std::initializer_list<QWidget*>{m_speedButton1, m_speedButton2, m_comboBox1,
                                                      m_speedButtonOpen})
        w->setEnabled(true);
    if (m_closeAfterTransfer)
        close();
}

void TForm1::SpeedButton1Click() {
    const SpdImage copy = m_image; // what was committed at the click, and nothing later
    StartTransfer(TransferKind::Write, [this, copy](TransferObserver& observer) {
        SteadyClock clock;
        RunWrite(m_port, clock, copy, observer);
        QMetaObject::invokeMethod(this, [this] { TransferEnded(); }, Qt::QueuedConnection);
    });
}

void TForm1::SpeedButton2Click() {
    StartTransfer(TransferKind::Read, [this](TransferObserver& observer) {
        SteadyClock clock;
        ReadOutcome outcome = RunRead(m_port, clock, observer);
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                // The image changes only with a complete answer.
                if (outcome.complete) {
                    m_image = outcome.image;
                    ImageToViews();
                }
                TransferEnded();
            },
            Qt::QueuedConnection);
    });
}

} // namespace keyloom
