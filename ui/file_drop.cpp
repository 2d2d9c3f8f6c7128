#include "file_drop.h"

#include <memory>

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace keyloom {

FileDropTarget::FileDropTarget(QWidget* window) : QObject(window) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    // Controls that take drops would paste a file's path in as text. Those of
    // the window's own dialogs are not the window's surface.
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (control->acceptDrops() && control->window() == window)
            control->installEventFilter(this);
    }
}

QStringList FileDropTarget::DroppedPaths(const QMimeData& data) {
    QStringList paths;
    const QList<QUrl> urls = data.urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QMimeData* data = drag->mimeData();
        if (!data || !data->hasUrls())
            return QObject::eventFilter(watched, event); // text for a field
        if (m_accepting && !DroppedPaths(*data).isEmpty() &&
            drag->possibleActions().testFlag(Qt::CopyAction)) {
            // The file is read, never moved or linked.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QMimeData* data = drop->mimeData();
        if (!data || !data->hasUrls())
            return QObject::eventFilter(watched, event);
        if (!m_accepting || DroppedPaths(*data).isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // After the drop has returned: the question about unsaved edits must
        // not hold the file manager the file came from. The data goes with
        // the drag, so what it says is taken now.
        auto copy = std::make_shared<QMimeData>();
        copy->setUrls(data->urls());
        QTimer::singleShot(0, this, [this, copy] { onDropped(*copy); });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void FileDropTarget::onDropped(const QMimeData& data) {
    const qsizetype count = data.urls().size();
    const QStringList paths = DroppedPaths(data);
    if (count > 1) {
        emit userMessage(tr("File not opened"),
                         tr("%1 items were dropped. Keyloom opens one file at a time: drop a "
                            "single .SPD file.")
                             .arg(count));
        return;
    }
    const QString& path = paths.first();
    if (QFileInfo(path).isDir()) {
        emit userMessage(tr("File not opened"),
                         tr("\"%1\" is a folder. Drop a single .SPD file from it instead.")
                             .arg(QDir(path).dirName()));
        return;
    }
    emit openWanted(path);
}

} // namespace keyloom
