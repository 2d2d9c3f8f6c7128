#pragma once

#include <QList>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace keyloom {

// The two designed frames the transfers show on: "Panel2" (picture, bar,
// counts, status, the write, read and exit buttons) and "Panel1" (the header
// fields below the key settings, whose "DEVIEC NAME" label shows the handshake
// count).
struct TransferFrames {
    QWidget* transferFrame = nullptr;      // "Panel2"
    QWidget* headerFrame = nullptr;        // "Panel1"
    QProgressBar* progressBar = nullptr;   // "ProgressBar1"
    QLabel* readCountLabel = nullptr;      // "Label86": bytes of the read so far
    QLabel* handshakeCountLabel = nullptr; // "Label3" on the header frame: handshake bytes
    QLabel* statusLabel = nullptr;         // "Label6": 燒錄中 ..., 讀取完成, ...
    QPushButton* writeButton = nullptr;    // "SpeedButton1": 燒錄 SPD
    QPushButton* readButton = nullptr;     // "SpeedButton2": 讀取 SPD
    QPushButton* exitButton = nullptr;     // "SpeedButton3": 離開
    QList<QWidget*> headerFields;          // "Edit2".."Edit9", in their keyboard order
};

// Builds "Panel2" and then "Panel1" on `page`, as designed.
TransferFrames BuildTransferFrames(QWidget* page);

} // namespace keyloom
