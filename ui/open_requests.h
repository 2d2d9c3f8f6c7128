#pragma once

#include <memory>

#include <QDir>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace keyloom {

// One window per user: a file opened while Keyloom runs (a double-click in the
// file manager, a second `keyloom FILE`) goes to the running window through a
// local socket named for the user, instead of into a second window.

// The socket's name for the user whose home folder is `home`: every user has
// a name of their own (and each test, with a home of its own).
QString OpenRequestServerName(const QString& home = QDir::homePath());

// Held while a start decides whether to hand its file over or to become the
// window that serves: two Keylooms started at the same moment end in one
// window. A start that cannot get it within a few seconds goes on without.
class StartLock {
public:
    explicit StartLock(const QString& serverName);
    void release() { m_lock.unlock(); }

private:
    QLockFile m_lock;
};

// Gives `path` (made absolute here, where the working folder is known) to the
// window serving `serverName`. True once that window has taken it; false when
// no window serves there or it did not answer.
bool HandOverFile(const QString& serverName, const QString& path);

// The running window's end: a QLocalServer, and on Windows (whose Qt is built
// without networking) a named pipe of the same name served by a thread.
class OpenRequestServer : public QObject {
    Q_OBJECT
public:
    explicit OpenRequestServer(QObject* parent = nullptr);
    ~OpenRequestServer() override;

    // Serves `serverName`, unless a live window serves it already. A name a
    // crashed Keyloom left behind is cleared first.
    bool listen(const QString& serverName);
    bool isListening() const;

signals:
    // A file handed over by another start, as an absolute path.
    void fileHandedOver(const QString& path);

private:
    struct Ends;
    void onNewConnection();

    std::unique_ptr<Ends> m_ends;
};

} // namespace keyloom
