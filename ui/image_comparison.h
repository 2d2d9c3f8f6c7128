#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "core/spd_image.h"

class QLabel;
class QWidget;

namespace keyloom {

class ImageDocument;

// The image being edited against another one (what a panel holds, or a file),
// kept apart from the document: which bytes differ, counted by where the window
// shows them, kept up to date while the document changes, and the way to take
// the other side's bytes into the document as one undoable step.
class ImageComparison : public QObject {
    Q_OBJECT
public:
    enum class Side { Panel, File };

    // How the differences fall: the window shows keys (the linked actions), the
    // baud list and the grid cells; the rest of the image it does not show.
    struct Counts {
        int bytes = 0; // of all 512
        int keys = 0;  // linked actions, 144..152
        int cells = 0; // grid cells, 0..255
        bool baud = false;
        int hidden = 0; // 256..511 besides the baud byte
    };

    explicit ImageComparison(ImageDocument& document, QObject* parent = nullptr);

    // Starts (or restarts) a comparison with `other`; `fileName` names a file's side.
    void start(const SpdImage& other, Side side, const QString& fileName = {});
    void end();

    bool isActive() const { return m_active; }
    Side side() const { return m_side; }
    const SpdImage& other() const { return m_other; }
    std::uint8_t otherByte(int offset) const { return m_other[std::size_t(offset)]; }
    bool differs(int offset) const;
    Counts counts() const;

    // "the panel" or the file's name, for the texts that name the other side.
    QString otherName() const;
    // The line that names the other side's value in a tooltip: "The panel: 3F".
    QString otherValueTip(const QString& value) const;
    // The context menu entry that takes the other side's value.
    QString takeText() const;
    QString summary() const; // a few words, for the label
    QString details() const; // where the differences are, for its tooltip

    // The other side's bytes at `offsets` into the document, one step; false
    // when none of them differs.
    bool take(const QList<int>& offsets);
    bool takeAll();

signals:
    // Started, ended, or the differences moved (an edit, undo or redo).
    void changed();

private:
    ImageDocument& m_document;
    SpdImage m_other{};
    Side m_side = Side::Panel;
    QString m_fileName;
    bool m_active = false;
};

// The summary on the transfer frame, in the room between the status and the
// write button: shown only while a comparison lasts; its tooltip says where
// the differences are, its context menu takes every value or ends it.
QLabel* MakeComparisonSummary(QWidget* frame, ImageComparison& comparison);

} // namespace keyloom
