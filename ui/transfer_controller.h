#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include "core/spd_image.h"
#include "ui/transfer_frames.h"
#include "ui/transfer_words.h"

class QWidget;

namespace keyloom {

class ImageDocument;
class SerialLine;
class TransferWorker;
class WindowProgress;
using StopFlag = std::atomic<bool>;

// Where a transfer runs, as the history keeps it.
struct TransferPlace {
    QString port;    // "COM8"
    QString device;  // what is opened
    QString adapter; // empty when unknown
};

// The window's transfers: writing the image into the panel (the write job:
// the write, then the read-back check unless the settings turn it off) and
// reading it back, on a worker thread, shown on the two transfer frames.
class TransferController : public QObject {
    Q_OBJECT
public:
    // Builds "Panel2" and then "Panel1" on `page`. A write sends a copy of the
    // document's image taken at the click, and keeps it when the panel confirms
    // it; a complete read replaces the image as one undoable step. Both talk
    // on `line`, whichever port stands behind it when they start.
    TransferController(QWidget* page, ImageDocument& document, SerialLine& line);
    ~TransferController() override;

    QWidget* transferFrame() const { return m_frames.transferFrame; }
    QWidget* headerFrame() const { return m_frames.headerFrame; }
    bool isRunning() const { return m_running; }
    // A write whose data frames are still going: stopping it leaves the panel
    // partly written.
    bool isWritingFrames() const;
    // Ends the running transfer at the engine's next byte or pause.
    void requestStop() { m_stop.store(true); }
    // Asks whether to stop a write (the window's question); true: stop.
    using StopQuestion = std::function<bool()>;
    void setStopQuestion(StopQuestion ask) { m_askStopWrite = std::move(ask); }
    // Asks whether to write the start image, which would blank the panel; true: write.
    void setBlankImageQuestion(StopQuestion ask) { m_askWriteBlank = std::move(ask); }
    // Esc, or the running transfer's button again: a read stops at once, a
    // write after the question. True unless the user chose to let it run.
    bool onStopWanted();
    const TransferReport& lastReport() const { return m_lastReport; }
    // How long the read-back after the last write took, in ms (0: none).
    qint64 lastCheckMs() const { return m_lastCheckMs; }
    void useLargeButtonFont(); // the buttons' 14 pt face, set at start-up
    // The write, read and exit buttons, in keyboard order.
    QList<QWidget*> buttons() const;
    // The header fields, in their designed keyboard order.
    const QList<QWidget*>& headerFields() const { return m_frames.headerFields; }
    void stopWorker(); // quit, then wait; the window calls it before it goes

    // Where the transfers run, asked at each one's end for the history.
    void setPlace(std::function<TransferPlace()> place) { m_place = std::move(place); }
    // Off: no line goes into the history (the demo stores nothing).
    void setKeepHistory(bool keep) { m_keepHistory = keep; }

    void onWriteClicked();
    void onReadClicked();
    // The read button's "Compare with the panel": reads the panel as a read
    // does, into panelCompared() instead of the document.
    void onCompareWithPanel();

    // The fingerprint of what the panel was last known to hold (after a read,
    // a comparison or a confirmed write), and where; empty: not known.
    const QString& panelFingerprint() const { return m_panelFingerprint; }
    // The status label's tooltip as it shows: the outcome's reason, then the
    // fingerprints of the image on screen and of the panel.
    QString statusToolTip() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A comparison's read brought the whole image.
    void panelCompared(const SpdImage& image);
    void runningChanged(bool running);
    void deviceLost(const QString& why);
    void userMessage(const QString& title, const QString& text);
    void exitClicked();

private:
    void start(TransferKind kind, std::function<void(WindowProgress&)> work);
    void finish(const TransferReport& report);
    void showOutcome(const TransferReport& report);
    void startRead(bool compare);
    // One line in the history; a history that cannot be written is told once.
    void record(const QString& operation, const QString& result, const SpdImage* image);
    void historyNotWritten(); // told once a run
    void panelHolds(const SpdImage& image);
    void panelUnknown();

    ImageDocument& m_document;
    SerialLine& m_line;
    TransferFrames m_frames;
    std::unique_ptr<TransferWorker> m_worker;
    bool m_running = false;
    TransferKind m_kind{};
    std::atomic<bool> m_checking{false}; // the write's frames are out; reading back
    StopFlag m_stop{false};
    StopQuestion m_askStopWrite;
    StopQuestion m_askWriteBlank;
    TransferReport m_lastReport;
    qint64 m_lastCheckMs = 0;
    QElapsedTimer m_started;
    double m_lineSeconds = 0; // the last transfer's length on its line's clock
    std::function<TransferPlace()> m_place;
    bool m_keepHistory = true;
    bool m_historyProblemTold = false;
    QString m_panelFingerprint;
    QString m_panelFingerprintPort;
};

} // namespace keyloom
