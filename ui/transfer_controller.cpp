// Writing the image into the panel and reading it back, on a worker thread so
// the window keeps repainting; the labels and the bar follow through queued calls.
#include "transfer_controller.h"

#include <algorithm>
#include <memory>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QElapsedTimer>
#include <QThread>

#include "link/serial_port.h"
#include "link/transfer.h"
#include "storage/settings_store.h"
#include "ui/image_document.h"
#include "ui/pictures.h"
#include "ui/widgets.h"
#include "ui/window_keys.h"

namespace keyloom {

QString TransferPhaseText(TransferKind kind, TransferPhase phase) {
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
        return kind == TransferKind::Write ? QStringLiteral("燒錄失敗")
                                           : QStringLiteral("讀取失敗");
    }
    return {};
}

int ReadProgress(int bytesReceived) {
    if (bytesReceived >= static_cast<int>(kImageSize))
        return kProgressReadDone;
    if (bytesReceived <= 0)
        return kProgressWaiting;
    return kProgressWaiting +
           bytesReceived * (kProgressMax - kProgressWaiting) / static_cast<int>(kImageSize);
}

namespace {

// Status colours: the texts stay as designed, the colour tells them apart.
const QColor kSucceededColour(0x00, 0x80, 0x00);
const QColor kNotVerifiedColour(0xB0, 0x60, 0x00);
const QColor kFailedColour(0xC0, 0x00, 0x00);

bool DeviceGone(int code) {
    return code == EIO || code == ENXIO || code == ENODEV;
}

QString LostDeviceText() {
    return QObject::tr("The port's device went away (was the adapter unplugged?).");
}

QString LineFailureText(const Error& error) {
    if (error.code == EBADF)
        return QObject::tr("The port is not open: pick a port that opens.");
    if (error.code == ETIMEDOUT)
        return QObject::tr("The line took no byte for half a second.");
    return QObject::tr("The line failed (system error %1).").arg(error.code);
}

// "10, 11, 40" for the first differing offsets, and how many differ in all.
QString FirstDifferences(const SpdImage& a, const SpdImage& b, int* count) {
    QStringList offsets;
    *count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        if (++*count <= 8)
            offsets << QString::number(i);
    }
    return offsets.join(QStringLiteral(", "));
}

} // namespace

TransferReport ReportWrite(const WriteOutcome& write, const ReadOutcome* check,
                           const SpdImage& sent) {
    using End = TransferReport::End;
    TransferReport report;
    if (!write.ok) {
        report.status = TransferPhaseText(TransferKind::Write, TransferPhase::Failed);
        const bool partly = write.framesSent > 0;
        const QString partlyText =
            QObject::tr("The panel is partly written (%1 of %2 data frames): write again.")
                .arg(write.framesSent)
                .arg(kDataFrames);
        if (write.stopped) {
            report.reason = partly ? QObject::tr("Stopped.") + QLatin1Char(' ') + partlyText
                                   : QObject::tr("Stopped before any data was sent.");
        } else if (DeviceGone(write.error.code)) {
            report.deviceLost = true;
            report.tellNow = true;
            report.reason = LostDeviceText();
            if (partly)
                report.reason += QLatin1Char(' ') + partlyText;
        } else if (write.handshakeCount == 0 && write.error.code == ETIMEDOUT &&
                   write.framesSent == 0) {
            report.reason = QObject::tr("The panel did not answer the write command, so nothing "
                                        "was sent. Check that the panel is on and the cable is "
                                        "in this port.");
        } else {
            report.reason = LineFailureText(write.error);
            if (partly) {
                report.tellNow = true;
                report.reason += QLatin1Char(' ') + partlyText;
            }
        }
        return report;
    }
    if (!check) {
        report.end = End::Succeeded;
        report.status = TransferPhaseText(TransferKind::Write, TransferPhase::Written);
        report.reason = QObject::tr("All %1 data frames were sent. The check after writing is "
                                    "turned off in the settings.")
                            .arg(kDataFrames);
        return report;
    }
    if (check->complete) {
        int count = 0;
        const QString offsets = FirstDifferences(sent, check->image, &count);
        if (count == 0) {
            report.end = End::Succeeded;
            report.status = TransferPhaseText(TransferKind::Write, TransferPhase::Written);
            report.reason = QObject::tr("Read back after writing: the panel holds the image.");
            return report;
        }
        report.status = TransferPhaseText(TransferKind::Write, TransferPhase::Failed);
        report.tellNow = true;
        report.reason = QObject::tr("Read back after writing, %n byte(s) differ from the image, "
                                    "first at offset %1. Write again; if the same bytes differ, "
                                    "the panel's memory may be faulty.",
                                    nullptr, count)
                            .arg(offsets);
        return report;
    }
    report.end = End::NotVerified;
    report.status = QObject::tr("Written, not verified");
    QString why;
    if (check->stopped)
        why = QObject::tr("The check was stopped.");
    else if (DeviceGone(check->error.code)) {
        report.deviceLost = true;
        report.tellNow = true;
        why = LostDeviceText();
    } else if (check->count == 0)
        why = QObject::tr("The panel did not answer the read-back.");
    else
        why = QObject::tr("The panel's answer to the read-back stopped after %1 of %2 bytes.")
                  .arg(check->count)
                  .arg(kImageSize);
    report.reason = QObject::tr("All %1 data frames were sent, but whether the panel holds the "
                                "image is not known.")
                        .arg(kDataFrames) +
                    QLatin1Char(' ') + why;
    return report;
}

TransferReport ReportRead(const ReadOutcome& read) {
    TransferReport report;
    if (read.complete) {
        report.end = TransferReport::End::Succeeded;
        report.status = TransferPhaseText(TransferKind::Read, TransferPhase::Read);
        report.reason = QObject::tr("All %1 bytes arrived.").arg(kImageSize);
        return report;
    }
    report.status = TransferPhaseText(TransferKind::Read, TransferPhase::Failed);
    const QString untouched = QObject::tr("The image was left as it was.");
    if (read.stopped)
        report.reason = QObject::tr("Stopped.");
    else if (DeviceGone(read.error.code)) {
        report.deviceLost = true;
        report.tellNow = true;
        report.reason = LostDeviceText();
    } else if (read.count == 0 && read.error.code == ETIMEDOUT)
        report.reason = QObject::tr("The panel did not answer the read command.");
    else if (read.error.code == ETIMEDOUT)
        report.reason = QObject::tr("The panel's answer stopped after %1 of %2 bytes.")
                            .arg(read.count)
                            .arg(kImageSize);
    else
        report.reason = LineFailureText(read.error);
    report.reason += QLatin1Char(' ') + untouched;
    return report;
}

namespace {

QFrame* MakePanel(QWidget* parent, const char* name, const QRect& geometry) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setGeometry(geometry);
    return panel;
}

QPushButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption,
                             const QRect& geometry, const QColor& colour, const QString& toolTip) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // Reachable from the keyboard: Tab, then Space or Enter.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoDefault(true);
    button->setToolTip(toolTip);
    button->setFont(DesignFont(12, true));
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, colour);
    button->setPalette(pal);
    return button;
}

// Hands what the engine reports on the worker thread to the labels and the bar,
// in the window's words. The controller is the context of every call, so nothing
// runs once it is gone.
class WindowObserver final : public TransferObserver {
public:
    WindowObserver(TransferKind kind, QObject* context, QLabel* status, QLabel* handshakeCount,
                   QLabel* readCount, QProgressBar* bar)
        : m_kind(kind), m_context(context), m_status(status), m_handshakeCount(handshakeCount),
          m_readCount(readCount), m_bar(bar) {}

    void phase(TransferPhase phase) override {
        // The end is told by the report, which knows about the check and the reason.
        if (phase == TransferPhase::Writing || phase == TransferPhase::Reading)
            Post([label = m_status, text = TransferPhaseText(m_kind, phase)] {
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
    void handshake(int count) override {
        Post([label = m_handshakeCount, count] { label->setText(QString::number(count)); });
    }
    void frameSent(int frame) override { showBar(kProgressPerFrame * frame); }
    void bytesReceived(int count) override {
        m_received = count;
        showReadCount(count);
        showBar(ReadProgress(count));
    }

private:
    template <class F> void Post(F&& f) {
        QMetaObject::invokeMethod(m_context, std::forward<F>(f), Qt::QueuedConnection);
    }
    void showReadCount(int count) {
        Post([label = m_readCount, count] { label->setText(QString::number(count)); });
    }
    void showBar(int position) {
        // A complete read reports past the maximum, which shows as full.
        Post([bar = m_bar, position] {
            bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
        });
    }

    TransferKind m_kind;
    int m_received = 0; // on the worker thread only
    QObject* m_context;
    QLabel* m_status;
    QLabel* m_handshakeCount;
    QLabel* m_readCount;
    QProgressBar* m_bar;
};

} // namespace

TransferController::TransferController(QWidget* page, ImageDocument& document, SerialPort& port)
    : QObject(page), m_document(document), m_port(port) {
    m_transferPanel = MakePanel(page, "Panel2", {688, 32, 178, 506});
    QWidget* p2 = m_transferPanel;

    auto* picture = new QLabel(p2);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(8, 8, 153, 113);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(DrawPanelPicture());

    m_progressBar = new QProgressBar(p2);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setGeometry(10, 100, 160, 17);
    m_progressBar->setRange(0, kProgressMax);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->raise(); // drawn over the lower edge of the picture

    m_readCountLabel = MakeLabel(p2, "Label86", QStringLiteral("SPD FILE :"), {8, 128, 0, 0});
    MakeLabel(p2, "Label87", QStringLiteral("DEVIEC NAME :"), {8, 144, 0, 0});
    MakeLabel(p2, "Label88", QStringLiteral("Year  :"), {8, 160, 0, 0});
    MakeLabel(p2, "Label89", QStringLiteral("Week  :"), {8, 176, 0, 0});
    MakeLabel(p2, "Label90", QStringLiteral("Record :"), {8, 192, 0, 0});
    MakeLabel(p2, "Label91", QStringLiteral("Serial Number :"), {8, 208, 153, 13});
    m_statusLabel = MakeLabel(p2, "Label6", QStringLiteral(":"), {10, 236, 119, 18}, 10, true);

    m_writeButton = MakeSpeedButton(
        p2, "SpeedButton1", QStringLiteral("燒錄 SPD"), {8, 280, 164, 73}, Qt::black,
        tr("Write the image into the panel (%1)").arg(KeyText(keys::kWrite)));
    m_readButton = MakeSpeedButton(
        p2, "SpeedButton2", QStringLiteral("讀取 SPD"), {8, 352, 164, 73}, Qt::black,
        tr("Read the image from the panel (%1)").arg(KeyText(keys::kRead)));
    m_exitButton = MakeSpeedButton(p2, "SpeedButton3", QStringLiteral("離開"), {8, 424, 164, 65},
                                   Qt::red, tr("Close Keyloom (%1)").arg(KeyText(keys::kExit)));
    connect(m_writeButton, &QPushButton::clicked, this, [this] { onWriteClicked(); });
    connect(m_readButton, &QPushButton::clicked, this, [this] { onReadClicked(); });
    connect(m_exitButton, &QPushButton::clicked, this, [this] { emit exitClicked(); });

    // The header fields below the key settings; nothing reads them, but the
    // "DEVIEC NAME" caption shows the handshake count of a write.
    m_headerPanel = MakePanel(page, "Panel1", {16, 432, 665, 105});
    m_headerPanel->setFont(DesignFont(8, true));
    QWidget* p1 = m_headerPanel;
    MakeLabel(p1, "Label2", QStringLiteral("SPD FILE"), {18, 12, 81, 18}, 10, true);
    m_handshakeCountLabel =
        MakeLabel(p1, "Label3", QStringLiteral("DEVIEC NAME "), {192, 12, 137, 18}, 10, true);
    MakeLabel(p1, "Label4", QStringLiteral("Year"), {368, 12, 57, 15}, 8, true);
    MakeLabel(p1, "Label5", QStringLiteral("Week"), {440, 12, 57, 18}, 10, true);
    MakeLabel(p1, "Label93", QStringLiteral("Record"), {18, 60, 81, 18}, 10, true);
    MakeLabel(p1, "Label94", QStringLiteral("Work Order"), {192, 60, 81, 18}, 10, true);
    MakeLabel(p1, "Label96", QStringLiteral("Serial Number"), {376, 60, 97, 18}, 10, true);
    MakeLabel(p1, "Label97", QStringLiteral("-"), {430, 78, 17, 15}, 8, true);
    // Created in the keyboard order the header fields are filled in.
    const struct {
        const char* name;
        QRect geometry;
    } edits[] = {
        {"Edit2", {16, 32, 161, 19}}, {"Edit3", {192, 32, 161, 19}}, {"Edit4", {368, 32, 57, 19}},
        {"Edit5", {440, 32, 49, 19}}, {"Edit1", {16, 78, 161, 19}},  {"Edit6", {192, 78, 161, 19}},
        {"Edit8", {376, 78, 49, 19}}, {"Edit9", {440, 78, 49, 19}},
    };
    QWidget* previous = nullptr;
    for (const auto& e : edits) {
        QLineEdit* edit = MakeFlatEdit(p1, e.name, e.geometry);
        edit->setFont(DesignFont(8, true));
        if (previous)
            QWidget::setTabOrder(previous, edit);
        previous = edit;
        m_headerFields << edit;
    }
}

TransferController::~TransferController() {
    stopWorker();
}

QWidget* TransferController::transferPanel() const {
    return m_transferPanel;
}

QWidget* TransferController::headerPanel() const {
    return m_headerPanel;
}

QList<QWidget*> TransferController::buttons() const {
    return {m_writeButton, m_readButton, m_exitButton};
}

void TransferController::useLargeButtonFont() {
    for (QPushButton* b : {m_writeButton, m_readButton, m_exitButton}) {
        QFont f = b->font();
        f.setPointSize(14);
        b->setFont(f);
    }
}

void TransferController::stopWorker() {
    if (!m_worker)
        return;
    m_worker->quit();
    m_worker->wait();
}

bool TransferController::isWritingFrames() const {
    return m_running && m_kind == TransferKind::Write && !m_checking.load();
}

bool TransferController::onStopWanted() {
    if (!m_running)
        return false;
    // The panel is partly written if a write stops now: ask first. A read, or
    // the check after a write, loses nothing and stops at once.
    if (isWritingFrames() && m_askStopWrite && !m_askStopWrite())
        return false;
    if (m_running) // it may have ended while the question was open
        requestStop();
    return true;
}

void TransferController::start(TransferKind kind, std::function<void(TransferObserver&)> work) {
    if (m_running)
        return;
    m_kind = kind;
    m_stop.store(false);
    m_checking.store(false);
    if (!m_worker) {
        m_worker = new QThread(this);
        m_worker->setObjectName(QStringLiteral("transfer"));
        m_workerContext = new QObject;
        m_workerContext->moveToThread(m_worker);
        connect(m_worker, &QThread::finished, m_workerContext, &QObject::deleteLater);
        m_worker->start();
    }
    m_running = true;
    // One transfer at a time, on the port it started on, with the image it
    // started with. The running transfer's own button stays: a click stops it.
    (kind == TransferKind::Write ? m_readButton : m_writeButton)->setEnabled(false);
    emit runningChanged(true);
    auto observer = std::make_shared<WindowObserver>(
        kind, this, m_statusLabel, m_handshakeCountLabel, m_readCountLabel, m_progressBar);
    QMetaObject::invokeMethod(
        m_workerContext, [observer, work = std::move(work)] { work(*observer); },
        Qt::QueuedConnection);
}

void TransferController::showOutcome(const TransferReport& report) {
    m_lastReport = report;
    m_statusLabel->setText(report.status);
    m_statusLabel->setToolTip(report.reason);
    QPalette pal = m_statusLabel->palette();
    pal.setColor(QPalette::WindowText,
                 report.end == TransferReport::End::Succeeded     ? kSucceededColour
                 : report.end == TransferReport::End::NotVerified ? kNotVerifiedColour
                                                                  : kFailedColour);
    m_statusLabel->setPalette(pal);
}

void TransferController::finish(const TransferReport& report) {
    m_running = false;
    m_writeButton->setEnabled(true);
    m_readButton->setEnabled(true);
    showOutcome(report);
    emit runningChanged(false);
    if (report.deviceLost)
        emit deviceLost(report.reason);
    if (report.tellNow)
        emit userMessage(report.status, report.reason);
}

void TransferController::onWriteClicked() {
    if (m_running) {
        if (m_kind == TransferKind::Write)
            onStopWanted();
        return;
    }
    // What the window shows goes in first; a cell whose text is no byte would
    // send the old byte under it, so nothing goes.
    if (const QList<int> unreadable = m_document.gatherEdits(); !unreadable.isEmpty()) {
        emit userMessage(tr("Not written"),
                         tr("Nothing was written: the cells of bytes %1 hold text that is not a "
                            "byte, so the panel would not get what the window shows. Correct "
                            "them first.")
                             .arg(UnreadableCellsText(unreadable)));
        return;
    }
    if (m_document.isFromNowhere() && m_askWriteBlank && !m_askWriteBlank())
        return;
    const SpdImage copy = m_document.image(); // as at the click, and nothing later
    // Read at each write, so a changed settings file counts without a restart.
    const bool verify = SettingsStore().verifyWrites();
    start(TransferKind::Write, [this, copy, verify](TransferObserver& observer) {
        SteadyClock clock;
        const WriteOutcome written = RunWrite(m_port, clock, copy, observer, &m_stop);
        std::optional<ReadOutcome> check;
        qint64 checkMs = 0;
        if (written.ok && verify) {
            // The check reads silently: the labels still tell the write.
            m_checking.store(true);
            QElapsedTimer timer;
            timer.start();
            TransferObserver quiet;
            check = RunRead(m_port, clock, quiet, &m_stop);
            checkMs = timer.elapsed();
        }
        TransferReport report = ReportWrite(written, check ? &*check : nullptr, copy);
        QMetaObject::invokeMethod(
            this,
            [this, report, checkMs, copy] {
                // The bar shows a write whole only when it is known to be.
                if (report.end == TransferReport::End::Succeeded)
                    m_progressBar->setValue(m_progressBar->maximum());
                // Kept when the panel is known to hold it (or, with the check
                // off, took all of it); edits made meanwhile stay unsaved.
                if (report.end == TransferReport::End::Succeeded)
                    m_document.markKept(copy);
                m_lastCheckMs = checkMs;
                finish(report);
            },
            Qt::QueuedConnection);
    });
}

void TransferController::onReadClicked() {
    if (m_running) {
        if (m_kind == TransferKind::Read)
            onStopWanted();
        return;
    }
    start(TransferKind::Read, [this](TransferObserver& observer) {
        SteadyClock clock;
        ReadOutcome outcome = RunRead(m_port, clock, observer, &m_stop);
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                // The image changes only with a complete answer.
                // One step: undoing it gives back what the read replaced.
                if (outcome.complete)
                    m_document.replaceImage(outcome.image, tr("Read from the panel"));
                finish(ReportRead(outcome));
            },
            Qt::QueuedConnection);
    });
}

} // namespace keyloom
