#include "open_requests.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <algorithm>
#include <thread>

#include <QDeadlineTimer>

#include <windows.h>
#else
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#endif

namespace keyloom {

namespace {

// What a request starts with, so anything else that finds the socket is
// turned away; and the one byte that says the file was taken.
const QByteArray kRequestTag = QByteArrayLiteral("keyloom-open-1");
constexpr char kTaken = 'k';
// A local socket connects at once and the window answers from its event loop,
// which a question it shows keeps running; a few seconds allow a loaded machine.
constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 10000;
// Somebody who connects and says nothing is let go.
constexpr int kIdleMs = 10000;
// A path is a few hundred bytes; more is not a request.
constexpr qsizetype kLargestRequest = 64 * 1024;
constexpr auto kStreamVersion = QDataStream::Qt_6_0;

QByteArray Request(const QString& path) {
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kRequestTag << QFileInfo(path).absoluteFilePath();
    return request;
}

enum class Parsed { Incomplete, Invalid, Complete };

// The request at the start of `bytes`, once all of it has come.
Parsed ParseRequest(const QByteArray& bytes, QString& path) {
    static const QByteArray start = [] {
        QByteArray tag;
        QDataStream out(&tag, QIODevice::WriteOnly);
        out.setVersion(kStreamVersion);
        out << kRequestTag;
        return tag;
    }();
    if (bytes.size() < start.size())
        return start.startsWith(bytes) ? Parsed::Incomplete : Parsed::Invalid;
    if (!bytes.startsWith(start) || bytes.size() > kLargestRequest)
        return Parsed::Invalid;
    QDataStream in(bytes.sliced(start.size()));
    in.setVersion(kStreamVersion);
    in >> path;
    if (in.status() == QDataStream::ReadPastEnd)
        return Parsed::Incomplete;
    return in.status() == QDataStream::Ok && !path.isEmpty() ? Parsed::Complete : Parsed::Invalid;
}

#ifdef Q_OS_WIN
std::wstring PipePath(const QString& serverName) {
    return (QStringLiteral("\\\\.\\pipe\\") + serverName).toStdWString();
}

// Runs one overlapped operation on `handle` (`start` begins it) and waits for
// it, for `stop` to be set, or for `ms` to pass; a wait that ends otherwise
// cancels it. True when it completed; `done` is the bytes it moved.
template <class Start>
bool Overlapped(HANDLE handle, HANDLE stop, DWORD ms, Start&& start, DWORD* done = nullptr) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!overlapped.hEvent)
        return false;
    DWORD moved = 0;
    bool completed = false;
    const BOOL started = start(&overlapped);
    const DWORD error = started ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_PIPE_CONNECTED) {
        completed = true; // a client came before the wait began
    } else if (started || error == ERROR_IO_PENDING) {
        const HANDLE events[] = {overlapped.hEvent, stop};
        const DWORD woke = WaitForMultipleObjects(stop ? 2 : 1, events, FALSE, ms);
        if (woke != WAIT_OBJECT_0)
            CancelIo(handle);
        completed = GetOverlappedResult(handle, &overlapped, &moved, TRUE) && woke == WAIT_OBJECT_0;
    }
    CloseHandle(overlapped.hEvent);
    if (done)
        *done = moved;
    return completed;
}
#endif

} // namespace

QString OpenRequestServerName(const QString& home) {
    const QByteArray hash =
        QCryptographicHash::hash(home.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("keyloom-") + QString::fromLatin1(hash);
}

StartLock::StartLock(const QString& serverName)
    : m_lock(QDir::tempPath() + u'/' + serverName + QStringLiteral(".lock")) {
    // A lock whose holder is gone counts as free at once.
    m_lock.tryLock(5000);
}

#ifdef Q_OS_WIN

// A named pipe with one instance, served by a thread of its own: it waits for
// a client, takes the request, answers, waits for the client to go (so the
// answer is not thrown away with the connection) and waits for the next.
struct OpenRequestServer::Ends {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE stop = nullptr;
    std::thread thread;

    ~Ends() {
        if (thread.joinable()) {
            SetEvent(stop);
            thread.join();
        }
        if (pipe != INVALID_HANDLE_VALUE)
            CloseHandle(pipe);
        if (stop)
            CloseHandle(stop);
    }

    void serve(OpenRequestServer* owner) {
        while (WaitForSingleObject(stop, 0) != WAIT_OBJECT_0) {
            if (Overlapped(pipe, stop, INFINITE,
                           [this](OVERLAPPED* o) { return ConnectNamedPipe(pipe, o); })) {
                QString path;
                if (takeRequest(path)) {
                    QMetaObject::invokeMethod(
                        owner, [owner, path] { emit owner->fileHandedOver(path); },
                        Qt::QueuedConnection);
                }
            }
            DisconnectNamedPipe(pipe);
        }
    }

    bool takeRequest(QString& path) {
        QByteArray bytes;
        Parsed parsed = Parsed::Incomplete;
        while (parsed == Parsed::Incomplete) {
            char chunk[512];
            DWORD got = 0;
            if (!Overlapped(
                    pipe, stop, kIdleMs,
                    [&](OVERLAPPED* o) { return ReadFile(pipe, chunk, sizeof chunk, nullptr, o); },
                    &got) ||
                got == 0)
                return false;
            bytes.append(chunk, got);
            parsed = ParseRequest(bytes, path);
        }
        if (parsed != Parsed::Complete)
            return false;
        Overlapped(pipe, stop, kConnectMs,
                   [this](OVERLAPPED* o) { return WriteFile(pipe, &kTaken, 1, nullptr, o); });
        // The client closes once it has the answer; the read ends then.
        char rest;
        Overlapped(pipe, stop, kConnectMs,
                   [&](OVERLAPPED* o) { return ReadFile(pipe, &rest, 1, nullptr, o); });
        return true;
    }
};

OpenRequestServer::OpenRequestServer(QObject* parent) : QObject(parent) {}

OpenRequestServer::~OpenRequestServer() = default;

bool OpenRequestServer::isListening() const {
    return m_ends && m_ends->thread.joinable();
}

bool OpenRequestServer::listen(const QString& serverName) {
    auto ends = std::make_unique<Ends>();
    // The first instance of the name, or none: a live window holds it already.
    // The pipe goes with the process, so a crashed Keyloom leaves nothing.
    ends->pipe = CreateNamedPipeW(
        PipePath(serverName).c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 512, 512,
        0, nullptr);
    ends->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ends->pipe == INVALID_HANDLE_VALUE || !ends->stop)
        return false;
    Ends* raw = ends.get();
    ends->thread = std::thread([raw, this] { raw->serve(this); });
    m_ends = std::move(ends);
    return true;
}

bool HandOverFile(const QString& serverName, const QString& path) {
    const std::wstring pipePath = PipePath(serverName);
    const QDeadlineTimer deadline(kConnectMs);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        pipe = CreateFileW(pipePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            break;
        // Busy: the window is answering another start.
        if (GetLastError() != ERROR_PIPE_BUSY || deadline.hasExpired())
            return false;
        WaitNamedPipeW(pipePath.c_str(), DWORD(std::max<qint64>(1, deadline.remainingTime())));
    }
    // The user just started this process, so it may come to the front; it
    // passes that on to the window that opens the file.
    AllowSetForegroundWindow(ASFW_ANY);
    const QByteArray request = Request(path);
    char answer = 0;
    DWORD got = 0;
    const bool taken =
        Overlapped(pipe, nullptr, kConnectMs,
                   [&](OVERLAPPED* o) {
                       return WriteFile(pipe, request.constData(), DWORD(request.size()), nullptr,
                                        o);
                   }) &&
        Overlapped(
            pipe, nullptr, kAnswerMs,
            [&](OVERLAPPED* o) { return ReadFile(pipe, &answer, 1, nullptr, o); }, &got) &&
        got == 1 && answer == kTaken;
    CloseHandle(pipe);
    return taken;
}

#else // a local socket (QLocalServer), here a Unix domain socket

struct OpenRequestServer::Ends {
    QLocalServer server;
};

OpenRequestServer::OpenRequestServer(QObject* parent)
    : QObject(parent), m_ends(std::make_unique<Ends>()) {
    // Only the user's own programs may hand files to the window.
    m_ends->server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_ends->server, &QLocalServer::newConnection, this,
            &OpenRequestServer::onNewConnection);
}

OpenRequestServer::~OpenRequestServer() = default;

bool OpenRequestServer::isListening() const {
    return m_ends->server.isListening();
}

bool OpenRequestServer::listen(const QString& serverName) {
    {
        // A window that answers is alive: it serves, this one does not.
        QLocalSocket probe;
        probe.connectToServer(serverName);
        if (probe.waitForConnected(kConnectMs)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    QLocalServer& server = m_ends->server;
    if (server.listen(serverName))
        return true;
    // Nobody answered, yet the name is taken: the socket file of a Keyloom that
    // crashed.
    if (server.serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalServer::removeServer(serverName);
    return server.listen(serverName);
}

void OpenRequestServer::onNewConnection() {
    while (QLocalSocket* socket = m_ends->server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kIdleMs, socket, [socket] { socket->abort(); });
        auto bytes = std::make_shared<QByteArray>();
        const auto read = [this, socket, bytes] {
            *bytes += socket->readAll();
            QString path;
            switch (ParseRequest(*bytes, path)) {
            case Parsed::Incomplete:
                return;
            case Parsed::Invalid:
                socket->abort();
                return;
            case Parsed::Complete:
                socket->write(QByteArray(1, kTaken));
                socket->disconnectFromServer(); // after what was written has gone
                emit fileHandedOver(path);
                return;
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        if (socket->bytesAvailable() > 0)
            read();
    }
}

bool HandOverFile(const QString& serverName, const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(Request(path));
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kAnswerMs))
            return false;
    }
    return socket.read(1) == QByteArray(1, kTaken);
}

#endif

} // namespace keyloom
