// The socket (a named pipe on Windows) through which a second start hands its
// file to the running window. The start's side blocks, so it runs on a thread
// of its own while this one serves.
#include <atomic>
#include <thread>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#endif

#include <QFileInfo>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

#include "ui/open_requests.h"

using namespace keyloom;

namespace {

// A name no other test or Keyloom uses.
QString FreshName() {
    return OpenRequestServerName(QUuid::createUuid().toString());
}

// HandOverFile on a thread; the result once it has returned.
class HandOver {
public:
    HandOver(const QString& name, const QString& path)
        : m_thread([this, name, path] {
              m_taken = HandOverFile(name, path);
              m_done = true;
          }) {}
    ~HandOver() { m_thread.join(); }
    // Serves this thread's events until the hand-over has returned.
    bool result() {
        if (!QTest::qWaitFor([this] { return m_done.load(); }, 30000))
            qFatal("the hand-over never returned");
        return m_taken;
    }

private:
    std::atomic<bool> m_done{false};
    bool m_taken = false;
    std::thread m_thread;
};

} // namespace

class OpenRequestsTest : public QObject {
    Q_OBJECT
private slots:
    void namesDifferPerHome();
    void handsOverAnAbsolutePath();
    void nobodyServing();
    void oneServerPerName();
    void junkIsTurnedAwayAndServingGoesOn();
    void nameLeftByACrashIsTakenOver();
};

void OpenRequestsTest::namesDifferPerHome() {
    QCOMPARE(OpenRequestServerName(QStringLiteral("/home/ana")),
             OpenRequestServerName(QStringLiteral("/home/ana")));
    QVERIFY(OpenRequestServerName(QStringLiteral("/home/ana")) !=
            OpenRequestServerName(QStringLiteral("/home/bo")));
    QVERIFY(OpenRequestServerName().startsWith(QStringLiteral("keyloom-")));
}

void OpenRequestsTest::handsOverAnAbsolutePath() {
    const QString name = FreshName();
    OpenRequestServer server;
    QVERIFY(server.listen(name));
    QSignalSpy handedOver(&server, &OpenRequestServer::fileHandedOver);
    for (const QString& path :
         {QStringLiteral("rooms/room7.SPD"), QStringLiteral("/srv/會議室 1/room 8.SPD")}) {
        QVERIFY(HandOver(name, path).result());
        QTRY_COMPARE(handedOver.size(), 1);
        QCOMPARE(handedOver.takeFirst().at(0).toString(), QFileInfo(path).absoluteFilePath());
    }
}

void OpenRequestsTest::nobodyServing() {
    QVERIFY(!HandOver(FreshName(), QStringLiteral("room7.SPD")).result());
}

// A second window leaves the serving to the first, and takes it over once the
// first has gone.
void OpenRequestsTest::oneServerPerName() {
    const QString name = FreshName();
    auto first = std::make_unique<OpenRequestServer>();
    QVERIFY(first->listen(name));
    OpenRequestServer second;
    QVERIFY(!second.listen(name));
    QVERIFY(!second.isListening());
    QSignalSpy toFirst(first.get(), &OpenRequestServer::fileHandedOver);
    QVERIFY(HandOver(name, QStringLiteral("a.SPD")).result());
    QTRY_COMPARE(toFirst.size(), 1);

    first.reset();
    QVERIFY(second.listen(name));
    QSignalSpy toSecond(&second, &OpenRequestServer::fileHandedOver);
    QVERIFY(HandOver(name, QStringLiteral("b.SPD")).result());
    QTRY_COMPARE(toSecond.size(), 1);
}

void OpenRequestsTest::junkIsTurnedAwayAndServingGoesOn() {
#ifdef _WIN32
    QSKIP("the pipe's client is Win32 code; the junk is sent through a Unix socket");
#else
    const QString name = FreshName();
    OpenRequestServer server;
    QVERIFY(server.listen(name));
    QSignalSpy handedOver(&server, &OpenRequestServer::fileHandedOver);
    QLocalSocket junk;
    junk.connectToServer(name);
    QVERIFY(junk.waitForConnected(5000));
    junk.write(QByteArray(100, 'x'));
    junk.flush();
    QTRY_COMPARE(junk.state(), QLocalSocket::UnconnectedState);
    QVERIFY(HandOver(name, QStringLiteral("room7.SPD")).result());
    QTRY_COMPARE(handedOver.size(), 1);
#endif
}

// Linux: a Keyloom that crashed leaves its socket file, which nobody answers.
void OpenRequestsTest::nameLeftByACrashIsTakenOver() {
#ifdef _WIN32
    QSKIP("a named pipe goes with its process");
#else
    const QString name = FreshName();
    const QByteArray file = QFile::encodeName(QDir::tempPath() + u'/' + name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(file.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd); // never listened, never removed
    QVERIFY(QFileInfo::exists(QFile::decodeName(file)));

    OpenRequestServer server;
    QVERIFY(server.listen(name));
    QSignalSpy handedOver(&server, &OpenRequestServer::fileHandedOver);
    QVERIFY(HandOver(name, QStringLiteral("room7.SPD")).result());
    QTRY_COMPARE(handedOver.size(), 1);
#endif
}

QTEST_MAIN(OpenRequestsTest)
#include "test_open_requests.moc"
