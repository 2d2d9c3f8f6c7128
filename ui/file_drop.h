#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QMimeData;
class QWidget;

namespace keyloom {

// Files dropped anywhere on the window. One file is opened (the window asks
// about unsaved edits first); several files, a folder or something that is no
// file here get a message saying what to drop instead. It watches the window
// and every control in it that takes drops (the header fields, the cells, the
// lists' text fields), so a dropped file is the window's, never a path pasted
// in as text; dragged text still goes into those fields as before.
class FileDropTarget : public QObject {
    Q_OBJECT
public:
    // Watches `window` and the controls it holds now.
    explicit FileDropTarget(QWidget* window);

    // Off while a transfer runs: the pointer shows that nothing can be dropped.
    void setAccepting(bool accepting) { m_accepting = accepting; }

    // The local paths among what is dragged; empty when it carries no file.
    static QStringList DroppedPaths(const QMimeData& data);

signals:
    void openWanted(const QString& path);
    void userMessage(const QString& title, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onDropped(const QMimeData& data);

    bool m_accepting = true;
};

} // namespace keyloom
