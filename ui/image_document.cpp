/*
 * Holds the 512-byte image and sends every byte change through QUndoStack commands. Each command
 * calls apply, which writes the bytes, emits the touched offsets and compares the image with the
 * last kept one to set the modified flag. setBytes first drops out-of-range and unchanged bytes,
 * so a step exists only for a real change. replaceImage first gathers the views' pending edits,
 * then pushes one step that also sets or clears the file path. gatherEdits and reportUnreadable
 * share m_gathering, so views can report unreadable text only while editsWanted is being emitted.
 */
#include "image_document.h"

#include <algorithm>
#include <map>

#include <QStringList>
#include <QUndoCommand>

namespace keyloom {

namespace {

// One step of the history: bytes at some offsets, with the values before and after.
class ChangeBytesCommand final : public QUndoCommand {
public:
    // The three lists run in parallel: byte i of before and after belongs to offsets[i].
    ChangeBytesCommand(ImageDocument& document, QList<int> offsets, QByteArray before,
                       QByteArray after, const QString& what)
        : QUndoCommand(what), m_document(document), m_offsets(std::move(offsets)),
          m_before(std::move(before)), m_after(std::move(after)) {}

    // QUndoStack::push calls redo at once, so redo is also how a new step first reaches the image.
    void redo() override { m_document.apply(m_offsets, m_after); }
    void undo() override { m_document.apply(m_offsets, m_before); }

private:
    ImageDocument& m_document;
    QList<int> m_offsets;
    QByteArray m_before;
    QByteArray m_after;
};

// A whole image from a file or the panel. Undone, the image is no longer that
// file's, so a save asks where instead of replacing the file with other bytes;
// redone, it is that file's again.
class ReplaceImageCommand final : public QUndoCommand {
public:
    // The byte command is a plain member, not a child command, so redo and undo below drive it by
    // hand after setting the path.
    ReplaceImageCommand(ImageDocument& document, QList<int> offsets, QByteArray before,
                        QByteArray after, QString filePath, const QString& what)
        : QUndoCommand(what), m_document(document),
          m_bytes(document, std::move(offsets), std::move(before), std::move(after), what),
          m_filePath(std::move(filePath)) {}

    void redo() override {
        m_document.setFilePath(m_filePath);
        m_bytes.redo();
    }
    void undo() override {
        m_document.setFilePath({});
        m_bytes.undo();
    }

private:
    ImageDocument& m_document;
    ChangeBytesCommand m_bytes;
    QString m_filePath;
};

} // namespace

// QUndoStack takes a limit only while it is empty, so it is set here, before anything is pushed.
ImageDocument::ImageDocument(QObject* parent) : QObject(parent) {
    m_history.setUndoLimit(kHistoryLimit);
}

bool ImageDocument::setByte(int offset, std::uint8_t value, const QString& what) {
    return setBytes(QList<ByteEdit>{{offset, value}}, what);
}

bool ImageDocument::setBytes(int offset, const QByteArray& bytes, const QString& what) {
    QList<ByteEdit> edits;
    // Offsets past the image's end are built here too; the list overload drops them.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        edits.append({offset + int(i), std::uint8_t(bytes[i])});
    return setBytes(edits, what);
}

bool ImageDocument::setBytes(const QList<ByteEdit>& edits, const QString& what) {
    // Example: edits (10,1), (10,2), (600,5) leave only {10: 2}, and if byte 10 already holds 2,
    // no step is made and false is returned.
    std::map<int, std::uint8_t> wanted; // by offset, the last edit winning
    for (const ByteEdit& e : edits) {
        if (e.offset >= 0 && e.offset < int(kImageSize))
            wanted[e.offset] = e.value;
    }
    QList<int> offsets;
    QByteArray before;
    QByteArray after;
    for (const auto& [offset, value] : wanted) {
        if (m_image[std::size_t(offset)] == value)
            continue;
        offsets.append(offset);
        before.append(char(m_image[std::size_t(offset)]));
        after.append(char(value));
    }
    if (offsets.isEmpty())
        return false;
    push(new ChangeBytesCommand(*this, std::move(offsets), std::move(before), std::move(after),
                                what));
    return true;
}

void ImageDocument::replaceImage(const SpdImage& image, const QString& what,
                                 const QString& filePath) {
    // Pending view edits become their own earlier steps, so undoing the replacement returns to the
    // image with those edits in.
    gatherEdits();
    QList<int> offsets;
    QByteArray before;
    QByteArray after;
    for (std::size_t i = 0; i < kImageSize; ++i) {
        if (m_image[i] == image[i])
            continue;
        offsets.append(int(i));
        before.append(char(m_image[i]));
        after.append(char(image[i]));
    }
    // Set before the push, so the updateModified that apply runs during redo already compares
    // against the new image and reports unmodified.
    m_kept = image;
    if (!filePath.isEmpty())
        m_fileImage = image;
    // A step even when nothing changes: the load or read happened, and the
    // image no longer comes from nowhere.
    push(new ReplaceImageCommand(*this, std::move(offsets), std::move(before), std::move(after),
                                 filePath, what));
    updateModified();
}

void ImageDocument::push(QUndoCommand* command) {
    // With the history full, the oldest step goes, and the start with it.
    if (m_history.index() >= m_history.undoLimit())
        m_startReachable = false;
    m_history.push(command);
}

void ImageDocument::apply(const QList<int>& offsets, const QByteArray& values) {
    // Callers pass equal-length lists of in-range offsets; both command builders guarantee this.
    for (qsizetype i = 0; i < offsets.size(); ++i)
        m_image[std::size_t(offsets[i])] = std::uint8_t(values[i]);
    if (!offsets.isEmpty())
        emit bytesChanged(offsets);
    updateModified();
}

void ImageDocument::markKept(const SpdImage& kept) {
    m_kept = kept;
    updateModified();
}

void ImageDocument::markSaved(const QString& path) {
    m_filePath = path;
    m_fileImage = m_image;
    markKept();
}

void ImageDocument::updateModified() {
    // modifiedChanged fires only when the state flips, not on every change.
    const bool modified = m_image != m_kept;
    if (modified == m_modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

QList<int> ImageDocument::gatherEdits() {
    // Views call reportUnreadable while the emit runs; duplicates from several reports of one
    // offset are removed after sorting.
    m_unreadable.clear();
    m_gathering = true;
    emit editsWanted();
    m_gathering = false;
    std::sort(m_unreadable.begin(), m_unreadable.end());
    m_unreadable.erase(std::unique(m_unreadable.begin(), m_unreadable.end()), m_unreadable.end());
    return m_unreadable;
}

void ImageDocument::reportUnreadable(int offset) {
    // Reports outside a gathering are ignored, so a stray call cannot leak into the next result.
    if (m_gathering)
        m_unreadable.append(offset);
}

QString UnreadableCellsText(const QList<int>& offsets) {
    // Example: 10 offsets give the first eight joined by commas, then " and 2 more", with the
    // plural chosen by %n; an empty list gives an empty text.
    constexpr int kNamed = 8;
    QStringList named;
    for (int offset : offsets.first(std::min<qsizetype>(offsets.size(), kNamed)))
        named << QString::number(offset);
    QString text = named.join(QStringLiteral(", "));
    if (offsets.size() > kNamed)
        text += ImageDocument::tr(" and %n more", nullptr, int(offsets.size() - kNamed));
    return text;
}

} // namespace keyloom
