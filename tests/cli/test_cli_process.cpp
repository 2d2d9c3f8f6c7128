// The keyloom-cli executable as scripts run it: exit codes, streams and the
// settings file found through the environment.
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "core/fingerprint.h"
#include "link/serial_port.h"
#include "sim/virtual_panel.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/non_regular_files.h"

using namespace keyloom;
using namespace keyloom::test;

namespace {

struct ProcessRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// The program under test: KEYLOOM_CLI in the environment names a copy (the
// unprivileged pass runs one where its user may go), else the build's own.
QString Program() {
    const QString copy = qEnvironmentVariable("KEYLOOM_CLI");
    return copy.isEmpty() ? QStringLiteral(KEYLOOM_CLI) : copy;
}

// Where standard output goes, besides a pipe the test reads.
enum class Sink { Pipe, DevFull, ClosedPipe };

// Runs keyloom-cli with its settings in `configDir` ($XDG_CONFIG_HOME/Tevrano/Keyloom.conf).
// Code -1 when it did not end by itself within `timeoutMs` (then it is killed)
// or was killed by a signal.
ProcessRun RunProcess(const QStringList& args, const QString& configDir, Sink sink = Sink::Pipe,
                      int timeoutMs = 60000) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    process.setProcessEnvironment(env);
    int closedPipe[2] = {-1, -1};
    if (sink == Sink::DevFull) {
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    } else if (sink == Sink::ClosedPipe) {
        // A pipe whose reader is gone before the first byte, as in
        // `keyloom-cli ... | head -c 0`.
        if (::pipe(closedPipe) != 0)
            return {};
        ::close(closedPipe[0]);
        process.setChildProcessModifier([fd = closedPipe[1]] { ::dup2(fd, STDOUT_FILENO); });
    }
    process.start(Program(), args);
    if (closedPipe[1] >= 0)
        ::close(closedPipe[1]);
    ProcessRun run;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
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
    void reportIsSearchableText_data();
    void reportIsSearchableText();
    void readAndFailedWrite();
    void interruptsStopCleanly_data();
    void interruptsStopCleanly();
    void overLongAnswersAreNoSuccess();
    void outputThatDidNotArriveIsNoSuccess_data();
    void outputThatDidNotArriveIsNoSuccess();
    void inputsThatWouldWaitAreRefused_data();
    void inputsThatWouldWaitAreRefused();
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

// `report` draws with QtGui, with no display, whatever platform the
// environment names: one A4 page per file whose text pdftotext gives back,
// captions and action names included. A file that cannot be read leaves no PDF.
void CliProcessTest::reportIsSearchableText_data() {
    QTest::addColumn<QString>("files"); // names in the test folder
    QTest::addColumn<bool>("output");
    QTest::addColumn<QByteArray>("platform"); // QT_QPA_PLATFORM, as SSH or cron carries it
    QTest::addColumn<int>("code");
    QTest::newRow("two files, one short") << "hall.SPD short.SPD" << true << QByteArray() << 0;
    QTest::newRow("xcb without a display") << "hall.SPD short.SPD" << true << QByteArray("xcb") << 0;
    QTest::newRow("a platform that is not there")
        << "hall.SPD short.SPD" << true << QByteArray("wayland-nowhere") << 0;
    QTest::newRow("a missing file") << "hall.SPD missing.SPD" << true << QByteArray() << 4;
    QTest::newRow("no -o") << "hall.SPD" << false << QByteArray() << 2;
    QTest::newRow("no file") << "" << true << QByteArray() << 2;
}

void CliProcessTest::reportIsSearchableText() {
    QFETCH(QString, files);
    QFETCH(bool, output);
    QFETCH(QByteArray, platform);
    QFETCH(int, code);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    TempConfig config;
    QTemporaryDir dir;
    SpdImage hall{};
    hall[147] = 1; // K4: 布幕上
    hall[288] = 1; // 19200 baud
    hall[400] = 0x5A;
    QVERIFY(WriteBytes(dir.filePath(QStringLiteral("hall.SPD")), Bytes(hall)));
    QVERIFY(WriteBytes(dir.filePath(QStringLiteral("short.SPD")), QByteArray(150, '\x01')));
    SpdImage shortImage{};
    std::fill_n(shortImage.begin(), 150, std::uint8_t(1));
    QStringList args{QStringLiteral("report")};
    for (const QString& name : files.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        args << dir.filePath(name);
    const QString pdf = dir.filePath(QStringLiteral("handover.pdf"));
    if (output)
        args << QStringLiteral("-o") << pdf;
    // No display, and the row's platform or none: the program takes one that needs none.
    const QByteArray platformBefore = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    qunsetenv("DISPLAY");
    const ProcessRun run = RunProcess(args, config.dir());
    qunsetenv("QT_QPA_PLATFORM");
    if (!platformBefore.isEmpty())
        qputenv("QT_QPA_PLATFORM", platformBefore);
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    QVERIFY2(run.code == code, run.err.constData());
    QVERIFY2(!run.err.contains("XDG_RUNTIME_DIR"), run.err.constData());
    if (code != 0) {
        QVERIFY(!QFileInfo::exists(pdf));
        return;
    }
    QProcess process;
    process.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 2);
    for (const QString& caption :
         {QStringLiteral("系統開機(K1)"), QStringLiteral("單槍開關(K9)"), QStringLiteral("布幕上")})
        QVERIFY2(pages[0].contains(caption), qPrintable(caption + QStringLiteral(":\n") + text));
    QVERIFY(pages[0].contains(QStringLiteral("hall.SPD")));
    QVERIFY(pages[0].contains(QString::fromStdString(Fingerprint(hall))));
    QVERIFY(pages[1].contains(QStringLiteral("short.SPD")));
    QVERIFY(pages[1].contains(QString::fromStdString(Fingerprint(shortImage))));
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
    // A closed terminal or SSH session, and Ctrl-\: left to their default they
    // ended the program with the port raw at 9600 and still exclusive.
    QTest::addRow("write, SIGHUP") << "write" << SIGHUP;
    QTest::addRow("read, SIGQUIT") << "read" << SIGQUIT;
    QTest::addRow("write --json (a batch), SIGHUP") << "batch" << SIGHUP;
}

void CliProcessTest::interruptsStopCleanly() {
    QFETCH(QString, command);
    QFETCH(int, signal);
    TempConfig config;
    sim::PanelOptions options;
    const bool writes = command == QLatin1String("write") || command == QLatin1String("batch");
    options.replyDelayMs = writes ? 0 : 5000; // reads wait
    sim::VirtualPanel panel(options);
    panel.setMemory(Pattern(7));
    QVERIFY(panel.start().ok());
    const QString device = QString::fromStdString(panel.devicePath());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("image.SPD"));
    QVERIFY(WriteBytes(file, Bytes(Pattern(3))));
    const QString backups = dir.filePath(QStringLiteral("backups"));
    // The line settings as another program left them: put back at the end.
    termios before{};
    {
        const int fd = ::open(panel.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        QCOMPARE(::tcgetattr(fd, &before), 0);
        ::close(fd);
    }
    QStringList args;
    if (command == QLatin1String("write"))
        args = {QStringLiteral("write"), QStringLiteral("--port"), device, file};
    else if (command == QLatin1String("batch"))
        args = {QStringLiteral("write"), QStringLiteral("--json"), QStringLiteral("--port"), device,
                file};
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
    process.start(Program(), args);
    QVERIFY(process.waitForStarted());
    // Into the data frames of a write, or into the wait for a read's answer.
    const std::size_t until = writes ? 17 * 4 : 17;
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
    const QString name = QString::fromLatin1(sigabbrev_np(signal));
    QVERIFY2(err.contains(command == QLatin1String("batch")
                              ? QStringLiteral("Stopped by SIG") + name
                              : QStringLiteral("interrupted (SIG%1)").arg(name)),
             qPrintable(err));
    if (writes)
        QVERIFY2(err.contains(QStringLiteral("write it again")), qPrintable(err));
    QVERIFY(!err.contains(QStringLiteral("write complete")));
    QCOMPARE(ReadBytes(file), Bytes(Pattern(3))); // every output file untouched
    QVERIFY(QDir(backups).entryList(QDir::Files).isEmpty());
    QCOMPARE(panel.writesStored(), 0);

    // The port was let go properly: no exclusive mode left behind (as another
    // user, the open itself would fail), the lock released, and the line
    // settings as they were before.
    const int fd = ::open(panel.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY2(fd >= 0, std::strerror(errno));
    int exclusive = -1;
    QCOMPARE(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    QCOMPARE(exclusive, 0);
    termios after{};
    QCOMPARE(::tcgetattr(fd, &after), 0);
    ::close(fd);
    QCOMPARE(after.c_lflag, before.c_lflag);
    QCOMPARE(after.c_iflag, before.c_iflag);
    QCOMPARE(after.c_cflag, before.c_cflag);
    QCOMPARE(cfgetospeed(&after), cfgetospeed(&before));
    SerialPort again;
    QVERIFY(again.open(panel.devicePath()).ok());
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
    // How much of the surplus the drain saw depends on when the panel's thread
    // got to send it; that there was one is what counts.
    QVERIFY2(QString::fromUtf8(diff.err).contains(
                 QRegularExpression(QStringLiteral("\\b\\d+ bytes past the 512"))),
             diff.err.constData());
    QVERIFY(diff.out.isEmpty());
}

// Results that could not be written (a full disk, /dev/full, a reader that
// went away) used to be followed by success, or by death from SIGPIPE after
// the success line. Now: exit 4 with the reason, and no word of success.
void CliProcessTest::outputThatDidNotArriveIsNoSuccess_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("sink");
    const struct {
        const char* name;
        Sink sink;
    } sinks[] = {{"/dev/full", Sink::DevFull}, {"closed pipe", Sink::ClosedPipe}};
    for (const auto& [name, sink] : sinks) {
        for (const char* command : {"ports", "show --json", "diff", "read -o -", "read --json"})
            QTest::addRow("%s into a %s", command, name) << command << int(sink);
    }
}

void CliProcessTest::outputThatDidNotArriveIsNoSuccess() {
    QFETCH(QString, command);
    QFETCH(int, sink);
    TempConfig config;
    sim::VirtualPanel panel;
    panel.setMemory(Pattern(7));
    QVERIFY(panel.start().ok());
    const QString device = QString::fromStdString(panel.devicePath());
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.SPD"));
    const QString b = dir.filePath(QStringLiteral("b.SPD"));
    QVERIFY(WriteBytes(a, Bytes(Pattern(1))));
    QVERIFY(WriteBytes(b, Bytes(Pattern(2))));
    const QMap<QString, QStringList> args{
        {QStringLiteral("ports"), {QStringLiteral("ports")}},
        {QStringLiteral("show --json"), {QStringLiteral("show"), a, QStringLiteral("--json")}},
        {QStringLiteral("diff"), {QStringLiteral("diff"), a, b}},
        {QStringLiteral("read -o -"),
         {QStringLiteral("read"), QStringLiteral("--port"), device, QStringLiteral("-o"),
          QStringLiteral("-")}},
        {QStringLiteral("read --json"),
         {QStringLiteral("read"), QStringLiteral("--port"), device, QStringLiteral("-o"),
          dir.filePath(QStringLiteral("c.SPD")), QStringLiteral("--json")}},
    };
    const ProcessRun run = RunProcess(args[command], config.dir(), Sink(sink), 30000);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(run.code == 4, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(err)));
    QVERIFY2(err.contains(QStringLiteral("standard output")), qPrintable(err));
    // The image did not arrive: no word that it did. (A read batch logs each
    // port's read as it ends, before its summary meets the closed output.)
    QVERIFY2(!err.contains(QStringLiteral("512 bytes from")), qPrintable(err));
}

// show, diff and write waited for ever on a FIFO that had no writer; set
// already refused one. A FIFO or a socket is refused before it is opened,
// exit 4; a device node such as /dev/zero still reads at once.
void CliProcessTest::inputsThatWouldWaitAreRefused_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    for (const char* command : {"show", "diff", "write", "set", "new --force"}) {
        for (const char* kind : {"fifo", "socket", "link to fifo"})
            QTest::addRow("%s, %s", command, kind) << command << kind;
    }
    QTest::addRow("show, /dev/zero") << "show"
                                     << "/dev/zero";
}

void CliProcessTest::inputsThatWouldWaitAreRefused() {
    QFETCH(QString, command);
    QFETCH(QString, kind);
    TempConfig config;
    QTemporaryDir dir;
    QString special = kind;
    if (!kind.startsWith(QLatin1Char('/'))) {
        special = dir.filePath(QStringLiteral("special.SPD"));
        QVERIFY(MakeSpecial(kind, special));
    }
    const QString other = dir.filePath(QStringLiteral("other.SPD"));
    QVERIFY(WriteBytes(other, Bytes(Pattern(1))));
    QStringList args{command.section(QLatin1Char(' '), 0, 0)};
    if (command == QLatin1String("diff"))
        args << other << special;
    else if (command == QLatin1String("write"))
        args << QStringLiteral("--port") << dir.filePath(QStringLiteral("ttyNONE")) << special;
    else if (command == QLatin1String("set"))
        args << special << QStringLiteral("K4=1");
    else if (command == QLatin1String("new --force"))
        args << special << QStringLiteral("--force");
    else
        args << special;
    const ProcessRun run = RunProcess(args, config.dir(), Sink::Pipe, 10000);
    const QString err = QString::fromUtf8(run.err);
    if (kind == QLatin1String("/dev/zero")) {
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.contains("all 00"));
        return;
    }
    QVERIFY2(run.code == 4, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(err)));
    QVERIFY2(err.contains(kind == QLatin1String("socket") ? QStringLiteral("socket")
                                                          : QStringLiteral("named pipe")),
             qPrintable(err));
}

QTEST_GUILESS_MAIN(CliProcessTest)
#include "test_cli_process.moc"
