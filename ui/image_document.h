#pragma once

#include <cstdint>

#include <QList>
#include <QObject>
#include <QString>
#include <QUndoStack>

#include "core/spd_image.h"

namespace keyloom {

// One byte the user or a transfer sets: where, and to what.
struct ByteEdit {
    int offset;
    std::uint8_t value;
};

// The image the window edits, as a document: the 512 bytes, the file they came
// from, whether they hold edits not kept anywhere, and the history of changes.
// Bytes change only through commands on the undo stack, so every change can be
// undone, and every change is announced with the offsets it touched; views show
// and edit the image through this object and hold no copy of their own.
class ImageDocument : public QObject {
    Q_OBJECT
public:
    // Steps kept for undo; older ones are dropped.
    static constexpr int kHistoryLimit = 300;

    explicit ImageDocument(QObject* parent = nullptr);

    const SpdImage& image() const { return m_image; }
    std::uint8_t byteAt(int offset) const { return m_image[std::size_t(offset)]; }

    // Edits, each one undoable step named `what`. A step is made only when a
    // byte changes; the result says whether one was made. Later edits of the
    // same offset win.
    bool setByte(int offset, std::uint8_t value, const QString& what);
    bool setBytes(const QList<ByteEdit>& edits, const QString& what);
    bool setBytes(int offset, const QByteArray& bytes, const QString& what);

    // The whole image from a file (`filePath`) or from the panel (no path): one
    // step, even when no byte changes, after which the image counts as kept.
    // Undoing it leaves the image with no file.
    // Edits the views still hold are taken in first, as steps of their own, so
    // undoing the replacement gives them back.
    void replaceImage(const SpdImage& image, const QString& what, const QString& filePath = {});

    // Kept: saved to a file or confirmed in the panel. `kept` is what was kept,
    // which for a write is the image taken at the click, not the one shown now.
    void markKept() { markKept(m_image); }
    void markKept(const SpdImage& kept);
    // The image was saved to `path`: kept, and that file holds it.
    void markSaved(const QString& path);
    // Edits not kept anywhere: the image differs from the last one kept. Undoing
    // back to that image clears it.
    bool isModified() const { return m_modified; }
    // The all-zero start image, never read, loaded or edited (or every step
    // since undone): writing it would blank the panel for no reason.
    bool isFromNowhere() const { return m_startReachable && m_history.index() == 0; }

    // The file the image came from or was last saved to; empty: none.
    const QString& filePath() const { return m_filePath; }
    // The file when it holds exactly `image` (as loaded or saved); empty
    // otherwise: what a record or a sheet may name as the image's file.
    QString fileHolding(const SpdImage& image) const {
        return !m_filePath.isEmpty() && image == m_fileImage ? m_filePath : QString();
    }
    void setFilePath(const QString& path) { m_filePath = path; }

    QUndoStack& history() { return m_history; }
    bool canUndo() const { return m_history.canUndo(); }
    void undo() { m_history.undo(); }
    void redo() { m_history.redo(); }

    // Before the image is used (a write, a save, a page or mode switch): asks
    // the views to put in the edits they hold. Returns the offsets whose text
    // is not a byte, in order; what the image holds there is not what shows.
    QList<int> gatherEdits();
    // Called by a view while gathering: the text at `offset` is not a byte.
    void reportUnreadable(int offset);

    // Applies `values` at `offsets` (the undo commands' one way in).
    void apply(const QList<int>& offsets, const QByteArray& values);

signals:
    // Bytes at these offsets (ascending) changed, by an edit, undo or redo.
    void bytesChanged(const QList<int>& offsets);
    void modifiedChanged(bool modified);
    // gatherEdits(): put what you hold into the image now.
    void editsWanted();

private:
    void push(QUndoCommand* command);
    void updateModified();

    SpdImage m_image{};
    SpdImage m_kept{};
    SpdImage m_fileImage{}; // what m_filePath holds, as last loaded or saved
    bool m_modified = false;
    bool m_startReachable = true; // the history still reaches back to the start
    bool m_gathering = false;
    QList<int> m_unreadable;
    QString m_filePath;
    QUndoStack m_history;
};

// "bytes 10, 40 and 41" for the message that refuses a use of the image.
QString UnreadableCellsText(const QList<int>& offsets);

} // namespace keyloom
