// The keyloom-cli executable as scripts run it: exit codes, streams and the
// settings file found through the environment.
#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include "sim/virtual_panel.h"
#include "tests/cli/cli_fixture.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

struct ProcessRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs keyloom-cli with its settings in `configDir` ($XDG_CONFIG_HOME/Tevrano/Keyloom.conf).
ProcessRun RunProcess(const QStringList& args, const QString& configDir) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KEYLOOM_CLI), args);
    ProcessRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class CliProcessTest : public QObject {
    Q_OBJECT
private slots:
    void versionIsTheNewestRelease();
    void helpAndShowJson();
    void readAndFailedWrite();
    void interruptsStopCleanly_data();
    void interruptsStopCleanly();
    void overLongAnswersAreNoSuccess();
};

void CliProcessTest::versionIsTheNewestRelease() {
    QFile changelog(QStringLiteral(KEYLOOM_SOURCE_DIR "/CHANGELOG.md"));
    QVERIFY(changelog.open(QIODevice::ReadOnly));
    const QRegularExpression heading(QStringLiteral("^## (\\d+\\.\\d+\\.\\d+)"),
                                     QRegularExpression::MultilineOption);
    const QString newest = heading.match(QString::fromUtf8(changelog.readAll())).captured(1);
    QVERIFY(!newest.isEmpty());
    TempConfig config;
    const ProcessRun version = RunProcess({QStringLiteral("--version")}, config.dir());
    QCOMPARE(version.code, 0);
    QCOMPARE(QString::fromUtf8(version.out), QStringLiteral("keyloom-cli ") + newest + u'\n');
}

void CliProcessTest::helpAndShowJson() {
    TempConfig config;
    const ProcessRun help = RunProcess({QStringLiteral("--help")}, config.dir());
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.startsWith("Usage: keyloom-cli COMMAND"));
    QVERIFY(help.err.isEmpty());

    QTemporaryDir dir;
    SpdImage image{};
    image[147] = 1;
    const QString file = dir.filePath(QStringLiteral("房間12.SPD"));
    QVERIFY(WriteBytes(file, Bytes(image)));
    const ProcessRun show =
        RunProcess({QStringLiteral("show"), file, QStringLiteral("--json")}, config.dir());
    QCOMPARE(show.code, 0);
    const QJsonObject json = QJsonDocument::fromJson(show.out).object();
    QCOMPARE(json[QStringLiteral("source")].toString(), file);
    QCOMPARE(json[QStringLiteral("keys")][3][QStringLiteral("linkActionName")].toString(),
             QStringLiteral("布幕上"));

    const ProcessRun usage = RunProcess({QStringLiteral("show")}, config.dir());
    QCOMPARE(usage.code, 2);
    QVERIFY(usage.out.isEmpty());
    QVERIFY(usage.err.contains("Try 'keyloom-cli show --help'."));
}

void CliProcessTest::readAndFailedWrite() {
    TempConfig config;
    sim::VirtualPanel panel;
    panel.setMemory(Pattern(7));
    QVERIFY(panel.start().ok());
    config.mapPort(12, QString::fromStdString(panel.devicePath()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("panel.SPD"));

    // stderr is a pipe here: no progress, nothing at all on success.
    const ProcessRun read = RunProcess({QStringLiteral("read"), QStringLiteral("--port"),
                                        QStringLiteral("COM12"), QStringLiteral("-o"), file},
                                       config.dir());
    QCOMPARE(read.code, 0);
    QCOMPARE(ReadBytes(file), Bytes(Pattern(7)));
    QVERIFY(QString::fromUtf8(read.out).startsWith(QStringLiteral("read complete")));
    QCOMPARE(read.err, QByteArray());
    // "-": the image itself on stdout, byte for byte (0A and 00 included); words on stderr.
    const ProcessRun piped =
        RunProcess({QStringLiteral("read"), QStringLiteral("--port"), QStringLiteral("COM12"),
                    QStringLiteral("-o"), QStringLiteral("-")},
                   config.dir());
    QCOMPARE(piped.code, 0);
    QCOMPARE(piped.out, Bytes(Pattern(7)));
    QVERIFY(QString::fromUtf8(piped.err).contains(QStringLiteral("standard output")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("-")));
    panel.stop();

    sim::PanelOptions options;
    options.silent = true;
    sim::VirtualPanel silent(options);
    QVERIFY(silent.start().ok());
    config.mapPort(12, QString::fromStdString(silent.devicePath()));
    const ProcessRun write = RunProcess(
        {QStringLiteral("write"), QStringLiteral("--port"), QStringLiteral("com12"), file},
        config.dir());
    QCOMPARE(write.code, 3);
    QVERIFY(write.out.isEmpty());
    QVERIFY(QString::fromUtf8(write.err).contains(QStringLiteral("write failed")));
}

// SIGINT or SIGTERM during a write or a read: the transfer stops at once, the
// port is released (no exclusive mode left on the pseudo-terminal), no file is
// written, the message says plainly what happened, and the status is 130 / 143.
void CliProcessTest::interruptsStopCleanly_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("signal");
    QTest::addRow("write, SIGINT") << "write" << SIGINT;
    QTest::addRow("write, SIGTERM") << "write" << SIGTERM;
    QTest::addRow("read, SIGINT") << "read" << SIGINT;
    QTest::addRow("write --backup, SIGTERM in the backup read") << "backup" << SIGTERM;
}

void CliProcessTest::interruptsStopCleanly() {
    QFETCH(QString, command);
    QFETCH(int, signal);
    TempConfig config;
    sim::PanelOptions options;
    options.replyDelayMs = command == QLatin1String("write") ? 0 : 5000; // reads wait
    sim::VirtualPanel panel(options);
    panel.setMemory(Pattern(7));
    QVERIFY(panel.start().ok());
    const QString device = QString::fromStdString(panel.devicePath());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("image.SPD"));
    QVERIFY(WriteBytes(file, Bytes(Pattern(3))));
    const QString backups = dir.filePath(QStringLiteral("backups"));
    QStringList args;
    if (command == QLatin1String("write"))
        args = {QStringLiteral("write"), QStringLiteral("--port"), device, file};
    else if (command == QLatin1String("read"))
        args = {QStringLiteral("read"), QStringLiteral("--port"), device, QStringLiteral("-o"),
                file};
    else
        args = {QStringLiteral("write"),
                QStringLiteral("--port"),
                device,
                QStringLiteral("--backup"),
                backups,
                file};

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.dir());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KEYLOOM_CLI), args);
    QVERIFY(process.waitForStarted());
    // Into the data frames of a write, or into the wait for a read's answer.
    const std::size_t until = command == QLatin1String("write") ? 17 * 4 : 17;
    QTRY_VERIFY_WITH_TIMEOUT(panel.received().size() >= until, 10000);
    QTest::qWait(100);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(5000));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains(signal == SIGINT ? QStringLiteral("interrupted (SIGINT)")
                                           : QStringLiteral("interrupted (SIGTERM)")),
             qPrintable(err));
    if (command == QLatin1String("write"))
        QVERIFY2(err.contains(QStringLiteral("write it again")), qPrintable(err));
    QVERIFY(!err.contains(QStringLiteral("write complete")));
    QCOMPARE(ReadBytes(file), Bytes(Pattern(3))); // every output file untouched
    QVERIFY(QDir(backups).entryList(QDir::Files).isEmpty());
    QCOMPARE(panel.writesStored(), 0);

    // The port was let go properly: no exclusive mode left behind.
    const int fd = ::open(panel.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    int exclusive = -1;
    QCOMPARE(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 0);
    ::close(fd);
}

// A panel that answers a read with 3000 bytes at 9600 baud. The tail of the
// answer no longer passes for the handshake of the write after a backup read,
// nor for the second read of diff --port D --port D: both fail, exit 3, and
// say the answer was too long.
void CliProcessTest::overLongAnswersAreNoSuccess() {
    TempConfig config;
    sim::PanelOptions options;
    options.answerBytes = 3000;
    options.lineTime = true;
    options.handshakeBytes = 0; // a panel that sends no handshake
    sim::VirtualPanel panel(options);
    panel.setMemory(Pattern(7));
    QVERIFY(panel.start().ok());
    const QString device = QString::fromStdString(panel.devicePath());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("image.SPD"));
    QVERIFY(WriteBytes(file, Bytes(Pattern(3))));

    const ProcessRun write =
        RunProcess({QStringLiteral("write"), QStringLiteral("--port"), device,
                    QStringLiteral("--backup"), dir.filePath(QStringLiteral("b")), file},
                   config.dir());
    QCOMPARE(write.code, 3);
    QVERIFY(!QString::fromUtf8(write.out).contains(QStringLiteral("write complete")));
    QVERIFY2(QString::fromUtf8(write.err).contains(QStringLiteral("bytes past the 512")),
             write.err.constData());

    const ProcessRun diff = RunProcess({QStringLiteral("diff"), QStringLiteral("--port"), device,
                                        QStringLiteral("--port"), device},
                                       config.dir());
    QCOMPARE(diff.code, 3);
    QVERIFY2(QString::fromUtf8(diff.err).contains(QStringLiteral("2488 bytes past the 512")),
             diff.err.constData());
    QVERIFY(diff.out.isEmpty());
}

QTEST_GUILESS_MAIN(CliProcessTest)
#include "test_cli_process.moc"
