#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "core/spd_image.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QWidget;

namespace keyloom {

class SerialPort;
class TransferObserver;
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

// The transfer panel of the main page (picture, bar, counts, status, the write,
// read and exit buttons), the header panel below the key settings (whose
// "DEVIEC NAME" label shows the handshake count), and the worker thread that
// runs the engine on the port.
class TransferController : public QObject {
    Q_OBJECT
public:
    // Builds "Panel2" and then "Panel1" on `page`. Writes send a copy of `image` taken at the click;
    // a complete read replaces it.
    TransferController(QWidget* page, SpdImage& image, SerialPort& port);
    ~TransferController() override;

    QWidget* transferPanel() const;
    QWidget* headerPanel() const;
    bool isRunning() const { return m_running; }
    void useLargeButtonFont(); // the buttons' 14 pt face, set at start-up
    void stopWorker();         // quit, then wait; the window calls it before it goes

    void onWriteClicked();
    void onReadClicked();

signals:
    void runningChanged(bool running);
    void imageRead();      // a complete read replaced the image
    void exitClicked();

private:
    void start(TransferKind kind, std::function<void(TransferObserver&)> work);
    void finish();

    SpdImage& m_image;
    SerialPort& m_port;
    bool m_running = false;
    QThread* m_worker = nullptr;
    QObject* m_workerContext = nullptr; // lives on m_worker

    QWidget* m_transferPanel = nullptr;        // "Panel2"
    QWidget* m_headerPanel = nullptr;          // "Panel1"
    QProgressBar* m_progressBar = nullptr;     // "ProgressBar1"
    QLabel* m_readCountLabel = nullptr;        // "Label86": bytes of the read so far
    QLabel* m_handshakeCountLabel = nullptr;   // "Label3" on the header panel: handshake bytes
    QLabel* m_statusLabel = nullptr;           // "Label6": 燒錄中 ..., 讀取完成, ...
    QPushButton* m_writeButton = nullptr;      // "SpeedButton1": 燒錄 SPD
    QPushButton* m_readButton = nullptr;       // "SpeedButton2": 讀取 SPD
    QPushButton* m_exitButton = nullptr;       // "SpeedButton3": 離開
};

} // namespace keyloom
