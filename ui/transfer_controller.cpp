// Writing the image into the panel and reading it back: the workflow of a
// click, from the guards before it to the outcome shown after it.
#include "transfer_controller.h"

#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>

#include "core/fingerprint.h"
#include "link/transfer.h"
#include "link/write_job.h"
#include "storage/history.h"
#include "storage/settings_store.h"
#include "storage/utf8.h"
#include "ui/image_document.h"
#include "ui/transfer_worker.h"
#include "ui/window_keys.h"

namespace keyloom {

namespace {

// A read's outcome as the history words it.
QString ReadResult(const ReadOutcome& read) {
    if (read.complete)
        return QStringLiteral("ok");
    return read.stopped ? QStringLiteral("stopped") : QStringLiteral("failed");
}

} // namespace

TransferController::TransferController(QWidget* page, ImageDocument& document, SerialLine& line)
    : QObject(page), m_document(document), m_line(line), m_frames(BuildTransferFrames(page)),
      m_worker(std::make_unique<TransferWorker>(this)) {
    m_frames.writeButton->setToolTip(
        tr("Write the image into the panel (%1)").arg(KeyText(keys::kWrite)));
    m_frames.readButton->setToolTip(
        tr("Read the image from the panel (%1)").arg(KeyText(keys::kRead)));
    m_frames.exitButton->setToolTip(tr("Close Keyloom (%1)").arg(KeyText(keys::kExit)));
    connect(m_frames.writeButton, &QPushButton::clicked, this, [this] { onWriteClicked(); });
    connect(m_frames.readButton, &QPushButton::clicked, this, [this] { onReadClicked(); });
    connect(m_frames.exitButton, &QPushButton::clicked, this, [this] { emit exitClicked(); });
    // The fingerprints join the status tooltip when it shows: the label
    // beside the transfers' outcome, seen on every page, and nothing moves.
    m_frames.statusLabel->installEventFilter(this);
}

QString TransferController::statusToolTip() const {
    QStringList lines;
    if (const QString reason = m_frames.statusLabel->toolTip(); !reason.isEmpty())
        lines << reason << QString();
    lines << tr("Fingerprint of the image on screen: %1")
                 .arg(FromUtf8(Fingerprint(m_document.image())));
    if (!m_panelFingerprint.isEmpty())
        lines << tr("Fingerprint of the panel on %1, as last read or written: %2")
                     .arg(m_panelFingerprintPort, m_panelFingerprint);
    return lines.join(QLatin1Char('\n'));
}

bool TransferController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_frames.statusLabel && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), statusToolTip(), m_frames.statusLabel);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

TransferController::~TransferController() {
    stopWorker();
}

QList<QWidget*> TransferController::buttons() const {
    return {m_frames.writeButton, m_frames.readButton, m_frames.exitButton};
}

void TransferController::useLargeButtonFont() {
    for (QPushButton* b : {m_frames.writeButton, m_frames.readButton, m_frames.exitButton}) {
        QFont f = b->font();
        f.setPointSize(14);
        b->setFont(f);
    }
}

void TransferController::stopWorker() {
    m_worker->stop();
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

void TransferController::start(TransferKind kind, std::function<void(WindowProgress&)> work) {
    if (m_running)
        return;
    m_kind = kind;
    m_stop.store(false);
    m_checking.store(false);
    m_running = true;
    m_started.start();
    // One transfer at a time, on the port it started on, with the image it
    // started with. The running transfer's own button stays: a click stops it.
    (kind == TransferKind::Write ? m_frames.readButton : m_frames.writeButton)->setEnabled(false);
    emit runningChanged(true);
    auto progress = std::make_shared<WindowProgress>(kind, this, m_frames, &m_checking);
    m_worker->run([progress, work = std::move(work)] { work(*progress); });
}

void TransferController::showOutcome(const TransferReport& report) {
    m_lastReport = report;
    m_frames.statusLabel->setText(report.status);
    m_frames.statusLabel->setToolTip(report.reason);
    QPalette pal = m_frames.statusLabel->palette();
    pal.setColor(QPalette::WindowText, report.colour);
    m_frames.statusLabel->setPalette(pal);
}

void TransferController::finish(const TransferReport& report) {
    m_running = false;
    m_frames.writeButton->setEnabled(true);
    m_frames.readButton->setEnabled(true);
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
    WriteJobOptions options;
    // Read at each write, so a changed settings file counts without a restart.
    const SettingsStore settings;
    options.verify = settings.verifyWrites();
    options.skipIfHeld = settings.skipSameWrite();
    start(TransferKind::Write, [this, copy, options](WindowProgress& progress) {
        Clock& clock = m_line.clock(); // the port's: a stand-in may bring its own
        const std::int64_t startUs = clock.nowUs();
        const WriteJobResult job = RunWriteJob(m_line, clock, copy, options, progress, &m_stop);
        const double seconds = double(clock.nowUs() - startUs) / 1e6;
        const TransferReport report = ReportWriteJob(job);
        const qint64 checkMs = progress.checkMs();
        const bool stopped = job.stopped();
        const bool panelChanged = job.panelChanged();
        QMetaObject::invokeMethod(
            this,
            [this, report, checkMs, copy, stopped, panelChanged, seconds] {
                m_lineSeconds = seconds;
                if (report.end == TransferReport::End::Succeeded) {
                    // The bar shows a write whole only when it is known to be.
                    m_frames.progressBar->setValue(m_frames.progressBar->maximum());
                    // Kept when the panel is known to hold it (or, with the check
                    // off, took all of it); edits made meanwhile stay unsaved.
                    m_document.markKept(copy);
                }
                m_lastCheckMs = checkMs;
                const WriteVerdict verdict = report.verdict.value_or(WriteVerdict::LineError);
                record(QStringLiteral("write"),
                       QString::fromLatin1(HistoryResultOf(verdict, stopped)), &copy);
                // Only a read-back (or a skip) shows what the panel holds.
                if (verdict == WriteVerdict::Verified || verdict == WriteVerdict::AlreadyHeld)
                    panelHolds(copy);
                else if (panelChanged)
                    panelUnknown(); // the last fingerprint no longer names what it holds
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
    startRead(false);
}

void TransferController::onCompareWithPanel() {
    if (!m_running)
        startRead(true);
}

void TransferController::startRead(bool compare) {
    start(TransferKind::Read, [this, compare](WindowProgress& progress) {
        Clock& clock = m_line.clock(); // the port's: a stand-in may bring its own
        const std::int64_t startUs = clock.nowUs();
        ReadOutcome outcome = RunRead(m_line, clock, progress, &m_stop);
        const double seconds = double(clock.nowUs() - startUs) / 1e6;
        QMetaObject::invokeMethod(
            this,
            [this, outcome, compare, seconds] {
                m_lineSeconds = seconds;
                const SpdImage* received = outcome.complete ? &outcome.image : nullptr;
                if (compare) {
                    // The document stays as it is: the panel's image goes to the comparison.
                    QString result = ReadResult(outcome);
                    if (outcome.complete && outcome.image != m_document.image())
                        result = QStringLiteral("mismatch");
                    record(QStringLiteral("compare"), result, received);
                } else {
                    // The image changes only with a complete answer.
                    // One step: undoing it gives back what the read replaced.
                    if (outcome.complete)
                        m_document.replaceImage(outcome.image, tr("Read from the panel"));
                    record(QStringLiteral("read"), ReadResult(outcome), received);
                }
                if (outcome.complete)
                    panelHolds(outcome.image);
                finish(ReportRead(outcome));
                if (compare && outcome.complete)
                    emit panelCompared(outcome.image);
            },
            Qt::QueuedConnection);
    });
}

void TransferController::panelHolds(const SpdImage& image) {
    m_panelFingerprint = FromUtf8(Fingerprint(image));
    m_panelFingerprintPort = m_place ? m_place().port : QString();
}

void TransferController::panelUnknown() {
    m_panelFingerprint.clear();
    m_panelFingerprintPort.clear();
}

void TransferController::record(const QString& operation, const QString& result,
                                const SpdImage* image) {
    if (!m_keepHistory || !SettingsStore().keepHistory())
        return;
    HistoryEntry entry;
    // When the transfer began, as keyloom-cli records it.
    entry.time = QDateTime::currentDateTimeUtc().addMSecs(-m_started.elapsed());
    entry.program = QStringLiteral("keyloom");
    entry.operation = operation;
    if (m_place) {
        const TransferPlace place = m_place();
        entry.port = place.port;
        entry.device = place.device;
        entry.adapter = place.adapter;
    }
    // The file only when the bytes are that file's: never a name for an image it
    // does not hold.
    if (image)
        entry.file = m_document.fileHolding(*image);
    if (image)
        entry.fingerprint = FromUtf8(Fingerprint(*image));
    entry.result = result;
    entry.seconds = m_lineSeconds;
    // Never on this thread: a history that blocks must not freeze the window.
    History::appendLater(entry, [controller = QPointer<TransferController>(this)](Status appended) {
        QCoreApplication* app = QCoreApplication::instance();
        if (appended || !app)
            return;
        QMetaObject::invokeMethod(
            app,
            [controller] {
                if (controller)
                    controller->historyNotWritten();
            },
            Qt::QueuedConnection);
    });
}

void TransferController::historyNotWritten() {
    if (m_historyProblemTold)
        return;
    // Once a run, like a setting that could not be stored: the transfers go on.
    m_historyProblemTold = true;
    emit userMessage(tr("History not written"),
                     tr("The transfer could not be added to the history of transfers, %1: "
                        "the file or its folder cannot be written. Transfers go on as before; "
                        "this is told only once.")
                         .arg(QDir::toNativeSeparators(History::path())));
}

} // namespace keyloom
