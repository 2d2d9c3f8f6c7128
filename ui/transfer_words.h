#pragma once

#include <optional>

#include <QColor>
#include <QString>

namespace keyloom {

enum class TransferKind;
enum class TransferPhase;
enum class WriteVerdict;
struct ReadOutcome;
struct WriteJobResult;

// The window's words, colours and bar positions for what the engine reports;
// the one place that knows them.
inline constexpr int kProgressMax = 128;      // the bar runs 0..kProgressMax
inline constexpr int kProgressPerFrame = 4;   // a write shows 4 * j after data frame j
inline constexpr int kProgressWaiting = 5;    // a read, from its command to the first byte
inline constexpr int kProgressReadDone = 130; // a complete read: past the maximum, so full
QString TransferPhaseText(TransferKind kind, TransferPhase phase);
int ReadProgress(int bytesReceived);

// How a transfer ended, as the window tells it: the status text (as designed,
// plus "written, not verified"), its colour, the reason for its tooltip, and
// what the user must know at once.
struct TransferReport {
    enum class End { Succeeded, NotVerified, Failed };
    End end = End::Failed;
    QString status;       // Label6
    QColor colour;        // Label6's text: green, amber or red
    QString reason;       // Label6's tooltip, and the message box text
    bool tellNow = false; // a message box: the user has something to do
    bool deviceLost = false;
    std::optional<WriteVerdict> verdict; // a write's
};

// A write job's verdict in the window's words.
TransferReport ReportWriteJob(const WriteJobResult& job);
TransferReport ReportRead(const ReadOutcome& read);

} // namespace keyloom
