// The one place for ports: COM numbers and their devices, --port texts and
// ranges, the stems of a port's file names, and why a port did not open.
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "link/serial_port.h"
#include "ports/port_choice.h"
#include "ports/port_device.h"
#include "ports/port_list.h"
#include "ports/port_names.h"
#include "ports/port_open.h"
#include "storage/utf8.h"
#include "tests/support/pty.h"
#include "tests/support/temp_config.h"

using namespace keyloom;
using namespace keyloom::test;

// Registering PortOpenFailure as a metatype is what lets it be a QTest data column and be read
// back with QFETCH in openFailuresAreToldApart.
Q_DECLARE_METATYPE(keyloom::PortOpenFailure)

class PortsTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before each test function and before each data row, so every row starts
    // from a fresh TempConfig and no port mapping carries over from an earlier row.
    void init() { m_config = std::make_unique<TempConfig>(); }
    void cleanup() { m_config.reset(); }

    void comNumbersStandForTheirDevices_data();
    void comNumbersStandForTheirDevices();
    void portLists_data();
    void portLists();
    void fileStemsKeepPortsApart();
    void openFailuresAreToldApart_data();
    void openFailuresAreToldApart();

private:
    // Owned here from init until cleanup resets it; mapPort calls in the tests go through it.
    std::unique_ptr<TempConfig> m_config;
};

// The list's item i is COM(i + 1); its Windows name, and the device it stands
// for here: the settings' entry when there is one, else the default rule.
void PortsTest::comNumbersStandForTheirDevices_data() {
    // Default rule as the rows show it: COM1 to COM4 are /dev/ttyS0 to ttyS3, and from COM5 on the
    // device is ttyUSB(n - 5), so COM49 gives ttyUSB44.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("device");
    QTest::newRow("item 0") << 0 << QStringLiteral("\\\\.\\COM1") << QStringLiteral("/dev/ttyS0");
    QTest::newRow("item 3") << 3 << QStringLiteral("\\\\.\\COM4") << QStringLiteral("/dev/ttyS3");
    QTest::newRow("item 4") << 4 << QStringLiteral("\\\\.\\COM5") << QStringLiteral("/dev/ttyUSB0");
    QTest::newRow("item 9") << 9 << QStringLiteral("\\\\.\\COM10")
                            << QStringLiteral("/dev/ttyUSB5");
    QTest::newRow("item 48") << 48 << QStringLiteral("\\\\.\\COM49")
                             << QStringLiteral("/dev/ttyUSB44");
    // Index 6 is COM7, which the test maps in the settings, so the mapped path replaces the
    // default /dev/ttyUSB2.
    QTest::newRow("mapped in the settings")
        << 6 << QStringLiteral("\\\\.\\COM7") << QStringLiteral("/dev/serial/by-id/usb-A");
    // Both -1 and 49 (one past the last item, COM49) become number 0, with the path COM0 and an
    // empty device.
    QTest::newRow("no selection") << -1 << QStringLiteral("\\\\.\\COM0") << QString();
    QTest::newRow("outside the list") << 49 << QStringLiteral("\\\\.\\COM0") << QString();
}

void PortsTest::comNumbersStandForTheirDevices() {
    QFETCH(int, index);
    QFETCH(QString, path);
    QFETCH(QString, device);
    // Only COM7 is mapped, in every row, so the other rows also show that one mapping leaves the
    // default rule in force for the rest.
    m_config->mapPort(7, QStringLiteral("/dev/serial/by-id/usb-A"));
    const int number = PortNumberForIndex(index);
    QCOMPARE(FromUtf8(PortPath(number)), path);
    const PortChoice port = ComPort(number);
    QCOMPARE(port.device, device);
    QCOMPARE(port.number, number);
    // PortIsMapped must hold for COM7 and nowhere else.
    QCOMPARE(PortIsMapped(number), number == 7);
    // Number 0 has no device, so its label is not checked.
    if (number > 0)
        QCOMPARE(port.label(), QStringLiteral("COM%1 (%2)").arg(number).arg(device));
}

void PortsTest::portLists_data() {
    QTest::addColumn<QStringList>("texts");
    // A row with no names expects ParsePorts to refuse the texts and to give an error that
    // contains the problem text.
    QTest::addColumn<QStringList>("names"); // empty: refused
    QTest::addColumn<QString>("problem");

    // A range counts both of its ends: COM5-COM8 gives four ports.
    QTest::newRow("range") << QStringList{QStringLiteral("COM5-COM8")}
                           << QStringList{QStringLiteral("COM5"), QStringLiteral("COM6"),
                                          QStringLiteral("COM7"), QStringLiteral("COM8")}
                           << QString();
    // The COM prefix is matched in any case, and the name comes back in capitals.
    QTest::newRow("range of one, any case") << QStringList{QStringLiteral("com9-Com9")}
                                            << QStringList{QStringLiteral("COM9")} << QString();
    // Ports keep the order in which they are given, so COM12 stays ahead of COM2; they are not
    // sorted.
    QTest::newRow("ports and ranges in order")
        << QStringList{QStringLiteral("COM12"), QStringLiteral("COM2-COM3")}
        << QStringList{QStringLiteral("COM12"), QStringLiteral("COM2"), QStringLiteral("COM3")}
        << QString();
    // A dash inside a device path does not make a range.
    QTest::newRow("a device path with dashes is one port")
        << QStringList{QStringLiteral("/dev/serial/by-id/usb-FTDI-A-if00")}
        << QStringList{QStringLiteral("/dev/serial/by-id/usb-FTDI-A-if00")} << QString();
    QTest::newRow("backwards") << QStringList{QStringLiteral("COM8-COM5")} << QStringList{}
                               << QStringLiteral("runs backwards");
    // COM49 is the last port, so the whole range is refused rather than cut short.
    QTest::newRow("beyond the list") << QStringList{QStringLiteral("COM48-COM50")} << QStringList{}
                                     << QStringLiteral("COM50 is not a port");
    // Duplicates are found in any letter case.
    QTest::newRow("named twice") << QStringList{QStringLiteral("COM5"), QStringLiteral("com5")}
                                 << QStringList{} << QStringLiteral("COM5 is named twice");
    // A port that a range already covers counts as named twice.
    QTest::newRow("inside a range")
        << QStringList{QStringLiteral("COM5-COM7"), QStringLiteral("COM6")} << QStringList{}
        << QStringLiteral("COM6 is named twice");
    // COM3 is mapped to /dev/keyloom-test (see the mapPort call below), so naming that path beside
    // COM3 gives one device twice.
    QTest::newRow("two numbers, one device")
        << QStringList{QStringLiteral("COM3"), QStringLiteral("/dev/keyloom-test")} << QStringList{}
        << QStringLiteral("both stand for /dev/keyloom-test");
}

void PortsTest::portLists() {
    QFETCH(QStringList, texts);
    QFETCH(QStringList, names);
    QFETCH(QString, problem);
    // Needed only by the two-numbers-one-device row; the other rows are unaffected because they
    // never name COM3.
    m_config->mapPort(3, QStringLiteral("/dev/keyloom-test"));
    QString error;
    const auto ports = ParsePorts(texts, &error);
    // Success must match exactly the rows that list names.
    QCOMPARE(ports.has_value(), !names.isEmpty());
    if (!ports) {
        // Partial match, so the error can carry more words; on failure the whole error is printed.
        QVERIFY2(error.contains(problem), qPrintable(error));
        return;
    }
    QStringList got;
    for (const PortChoice& port : *ports)
        got << port.name;
    QCOMPARE(got, names);
}

// Backups and the files of read -o DIR are named after their port. Names
// that differ only where a file name cannot follow ("p:1", "p;1", "甲", "乙",
// "./COM5" beside COM5) used to give one file for two ports.
void PortsTest::fileStemsKeepPortsApart() {
    QStringList stems;
    const QStringList devices{QStringLiteral("/dev/ttyUSB0"),
                              QStringLiteral("/dev/COM5"),
                              QStringLiteral("./COM5"),
                              QStringLiteral("links/甲"),
                              QStringLiteral("links/乙"),
                              QStringLiteral("/tmp/p:1"),
                              QStringLiteral("/tmp/p;1"),
                              QStringLiteral("/tmp/p_1"),
                              QStringLiteral("/dev/serial/by-id/usb-A"),
                              QStringLiteral("/dev/.x")};
    // Each path is given as both name and device with number 0, so the stem can come only from the
    // path.
    for (const QString& device : devices)
        stems << PortFileStem({device, device, 0});
    // The COM port that stands for /dev/ttyUSB0 is added last, and its stem must differ from
    // stems[0], which comes from the same device.
    stems << PortFileStem({QStringLiteral("COM5"), QStringLiteral("/dev/ttyUSB0"), 5});
    // All 11 stems must be different from one another.
    QCOMPARE(QSet<QString>(stems.begin(), stems.end()).size(), stems.size());
    for (const QString& stem : stems) {
        // Each stem starts with a letter, digit or underscore, never a dot or a dash, and holds
        // only letters, digits and ._+-.
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._+-]*$"))
                     .match(stem)
                     .hasMatch(),
                 qPrintable(stem));
    }
    // Readable where nothing was lost; the port's readable part otherwise.
    QCOMPARE(stems[0], QStringLiteral("ttyUSB0"));
    // A port with a COM number is named by that number, not by its device.
    QCOMPARE(stems.back(), QStringLiteral("COM5"));
    // /dev/COM5 would clash with the real COM5's stem, so it gets "+" and a tail that tells it
    // apart.
    QVERIFY2(stems[1].startsWith(QStringLiteral("COM5+")), qPrintable(stems[1]));
    // The slash becomes "-" and the character that cannot be kept becomes "_", followed by "+" and
    // a tail that keeps 甲 apart from 乙.
    QVERIFY2(stems[3].startsWith(QStringLiteral("links-_+")), qPrintable(stems[3]));
}

// Each way a port can fail to open has its kind, so the window and
// keyloom-cli can each say what to do about it.
void PortsTest::openFailuresAreToldApart_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<PortOpenFailure>("failure");
    QTest::newRow("no port chosen") << "none" << PortOpenFailure::NoDevice;
    QTest::newRow("missing device") << "missing" << PortOpenFailure::NoSuchDevice;
    QTest::newRow("a file, no serial line") << "file" << PortOpenFailure::NotSerialLine;
    QTest::newRow("held by another program") << "busy" << PortOpenFailure::Busy;
    QTest::newRow("held by this program") << "held" << PortOpenFailure::HeldByThisRun;
    // The alias path differs from the held path as text, yet the row must still read as
    // HeldByThisRun.
    QTest::newRow("held by this program, under another name")
        << "link" << PortOpenFailure::HeldByThisRun;
    QTest::newRow("no permission") << "denied" << PortOpenFailure::NoPermission;
}

void PortsTest::openFailuresAreToldApart() {
    QFETCH(QString, setup);
    QFETCH(PortOpenFailure, failure);
    // Holds the missing path, the plain file, the alias and the locked node; each case's path
    // lives inside it.
    QTemporaryDir dir;
    Pty pty;
    // Without a setup change the port is the pty, by name and device, with number 0.
    PortChoice port{pty.path(), pty.path(), 0};
    // Declared outside the branches so that a hold taken in one branch lasts through the OpenPort
    // call below.
    SerialPort other;  // another program's hold
    PortOpening first; // this program's first hold
    if (setup == QLatin1String("none")) {
        // COM0 has an empty device, as in the no-selection row above.
        port = ComPort(0);
    } else if (setup == QLatin1String("missing")) {
        port.device = dir.filePath(QStringLiteral("ttyMissing"));
    } else if (setup == QLatin1String("file")) {
        port.device = dir.filePath(QStringLiteral("notes.txt"));
        // The file only has to exist; it stays empty and is not a serial line.
        QFile file(port.device);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (setup == QLatin1String("busy")) {
        // The pty is opened with SerialPort directly, not through OpenPort, and this is what must
        // come out as Busy.
        QVERIFY(other.open(ToUtf8(pty.path())).ok());
    } else if (setup == QLatin1String("held") || setup == QLatin1String("link")) {
        // A successful PortOpening tests true; the hold is kept in first until the end.
        first = OpenPort(port);
        QVERIFY(first);
        if (setup == QLatin1String("link")) {
            port.device = dir.filePath(QStringLiteral("alias"));
            // The link is made after the first open and points at the held pty.
            QVERIFY(QFile::link(pty.path(), port.device));
        }
    } else {
        // Running as root would open the locked node anyway, so the denied case cannot be seen
        // there.
        if (geteuid() == 0)
            QSKIP("root opens any device; this case runs in the unprivileged pass");
        // A device node we may not open, as /dev/ttyS* (root:dialout) is to most users.
        port.device = dir.filePath(QStringLiteral("ttyLocked"));
        QFile node(port.device);
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        // Empty flags leave the node with mode 0, so it exists but cannot be opened.
        QVERIFY(QFile::setPermissions(port.device, {}));
    }

    const PortOpening opening = OpenPort(port);
    QVERIFY(!opening);
    QCOMPARE(opening.problem.failure, failure);
    // Every failure kind must carry a message as well as its kind.
    QVERIFY(!opening.problem.error.message.empty());

    // Let go, a port this program held opens again.
    if (first) {
        // Releasing the first hold's line is enough for the same port, the alias included, to open
        // again.
        first.line.reset();
        QVERIFY(OpenPort(port));
    }
}

// The ports tests need no GUI application.
QTEST_GUILESS_MAIN(PortsTest)
#include "test_ports.moc"
