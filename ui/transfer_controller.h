#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include "core/spd_image.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QWidget;

namespace keyloom {

class ImageDocument;
class SerialPort;
class TransferObserver;
using StopFlag = std::atomic<bool>;
enum class TransferKind;
enum class TransferPhase;

// The window's words and bar positions for what the engine reports; the one
// place that knows them.
inline constexpr int kProgressMax = 128;      // the bar runs 0..kProgressMax
inline constexpr int kProgressPerFrame = 4;   // a write shows 4 * j after data frame j
inline constexpr int kProgressWaiting = 5;    // a read, from its command to the first byte
inline constexpr int kProgressReadDone = 130; // a complete read: past the maximum, so full
QString TransferPhaseText(TransferKind kind, TransferPhase phase);
int ReadProgress(int bytesReceived);

struct WriteOutcome;
struct ReadOutcome;

// How a transfer ended, as the window tells it: the status text (as designed,
// plus "written, not verified"), the reason for its tooltip, and what the user
// must know at once.
struct TransferReport {
    enum class End { Succeeded, NotVerified, Failed };
    End end = End::Failed;
    QString status;       // Label6
    QString reason;       // Label6's tooltip, and the message box text
    bool tellNow = false; // a message box: the user has something to do
    bool deviceLost = false;
};
// `check` is the read-back after the write (none when the write failed or the
// check is off); `sent` the image the write sent.
TransferReport ReportWrite(const WriteOutcome& write, const ReadOutcome* check,
                           const SpdImage& sent);
TransferReport ReportRead(const ReadOutcome& read);

// The transfer panel of the main page (picture, bar, counts, status, the write,
// read and exit buttons), the header panel below the key settings (whose
// "DEVIEC NAME" label shows the handshake count), and the worker thread that
// runs the engine on the port.
class TransferController : public QObject {
    Q_OBJECT
public:
    // Builds "Panel2" and then "Panel1" on `page`. A write sends a copy of the
    // document's image taken at the click, and keeps it when the panel confirms
    // it; a complete read replaces the image as one undoable step.
    TransferController(QWidget* page, ImageDocument& document, SerialPort& port);
    ~TransferController() override;

    QWidget* transferPanel() const;
    QWidget* headerPanel() const;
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
    const QList<QWidget*>& headerFields() const { return m_headerFields; }
    void stopWorker(); // quit, then wait; the window calls it before it goes

    void onWriteClicked();
    void onReadClicked();

signals:
    void runningChanged(bool running);
    void deviceLost(const QString& why);
    void userMessage(const QString& title, const QString& text);
    void exitClicked();

private:
    void start(TransferKind kind, std::function<void(TransferObserver&)> work);
    void finish(const TransferReport& report);
    void showOutcome(const TransferReport& report);

    ImageDocument& m_document;
    SerialPort& m_port;
    bool m_running = false;
    TransferKind m_kind{};
    std::atomic<bool> m_checking{false}; // the write's frames are out; reading back
    StopFlag m_stop{false};
    StopQuestion m_askStopWrite;
    StopQuestion m_askWriteBlank;
    TransferReport m_lastReport;
    qint64 m_lastCheckMs = 0;
    QThread* m_worker = nullptr;
    QObject* m_workerContext = nullptr; // lives on m_worker

    QWidget* m_transferPanel = nullptr;      // "Panel2"
    QWidget* m_headerPanel = nullptr;        // "Panel1"
    QProgressBar* m_progressBar = nullptr;   // "ProgressBar1"
    QLabel* m_readCountLabel = nullptr;      // "Label86": bytes of the read so far
    QLabel* m_handshakeCountLabel = nullptr; // "Label3" on the header panel: handshake bytes
    QLabel* m_statusLabel = nullptr;         // "Label6": 燒錄中 ..., 讀取完成, ...
    QPushButton* m_writeButton = nullptr;    // "SpeedButton1": 燒錄 SPD
    QPushButton* m_readButton = nullptr;     // "SpeedButton2": 讀取 SPD
    QPushButton* m_exitButton = nullptr;     // "SpeedButton3": 離開
    QList<QWidget*> m_headerFields;          // "Edit2".."Edit9"
};

} // namespace keyloom
