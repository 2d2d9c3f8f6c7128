// A line standing in for a COM number this run: named and opened through the
// port place like any port, by one user at a time, and gone with its owner.

#include <QtTest>

#include "link/memory_line.h"
#include "ports/port_choice.h"
#include "ports/port_device.h"
#include "ports/port_open.h"
#include "ports/port_stand_in.h"
#include "storage/utf8.h"
#include "tests/support/temp_config.h"

using namespace keyloom;

namespace {

// The pair's first end as a line of its own, keeping the pair alive.
std::shared_ptr<SerialLine> FirstEnd(const std::shared_ptr<MemoryLinePair>& pair) {
    return std::shared_ptr<SerialLine>(pair, &pair->first());
}

// Whether a byte written on `line` reaches the pair's far end.
bool Carries(SerialLine& line, MemoryLinePair& pair, std::uint8_t value) {
    if (!line.writeByte(value))
        return false;
    LineByte got{};
    const auto taken = pair.second().receive(&got, 1, -1);
    return taken && *taken == 1 && got.value == value;
}

} // namespace

class PortStandInTest : public QObject {
    Q_OBJECT
private slots:
    void init() { m_config = std::make_unique<test::TempConfig>(); }
    void cleanup() { m_config.reset(); }

    void opensLikeAPortForOneUserAtATime();
    void laterStandInHidesAnEarlierUntilItGoes();
    void withdrawnStandInLeavesTheNumberItsDevice();

private:
    std::unique_ptr<test::TempConfig> m_config;
};

void PortStandInTest::opensLikeAPortForOneUserAtATime() {
    auto pair = std::make_shared<MemoryLinePair>();
    const QString name = FromUtf8(pair->name());
    PortStandIn standIn(5, FirstEnd(pair), name);
    const PortChoice port = ComPort(5);
    QCOMPARE(port.device, name);
    QVERIFY(DeviceExists(name));
    QCOMPARE(ComPort(6).device, DeviceForPort(6)); // only its own number

    PortOpening first = OpenPort(port);
    QVERIFY(first);
    QVERIFY(Carries(*first.line, *pair, 0x5A));
    // A second user of this run is refused, without touching the line.
    const PortOpening second = OpenPort(port);
    QVERIFY(!second);
    QCOMPARE(second.problem.failure, PortOpenFailure::HeldByThisRun);
    QVERIFY(!second.problem.error.message.empty());
    QVERIFY(Carries(*first.line, *pair, 0xA5));

    first.line.reset();
    PortOpening again = OpenPort(port);
    QVERIFY(again);
    QVERIFY(Carries(*again.line, *pair, 0x11));
}

void PortStandInTest::laterStandInHidesAnEarlierUntilItGoes() {
    auto early = std::make_shared<MemoryLinePair>();
    auto late = std::make_shared<MemoryLinePair>();
    PortStandIn earlier(7, FirstEnd(early), FromUtf8(early->name()));
    {
        PortStandIn later(7, FirstEnd(late), FromUtf8(late->name()));
        QCOMPARE(ComPort(7).device, FromUtf8(late->name()));
        PortOpening opened = OpenPort(ComPort(7));
        QVERIFY(opened);
        QVERIFY(Carries(*opened.line, *late, 0x42));
    }
    QCOMPARE(ComPort(7).device, FromUtf8(early->name()));
    PortOpening opened = OpenPort(ComPort(7));
    QVERIFY(opened);
    QVERIFY(Carries(*opened.line, *early, 0x24));
}

// A line in use when its stand-in goes keeps working until let go; after
// that, nothing of it is left in the port place.
void PortStandInTest::withdrawnStandInLeavesTheNumberItsDevice() {
    auto pair = std::make_shared<MemoryLinePair>();
    const QString name = FromUtf8(pair->name());
    const QString device = DeviceForPort(3);
    PortOpening held;
    {
        PortStandIn standIn(3, FirstEnd(pair), name);
        held = OpenPort(ComPort(3));
        QVERIFY(held);
    }
    QCOMPARE(ComPort(3).device, device);
    QVERIFY(!DeviceExists(name));
    QVERIFY(Carries(*held.line, *pair, 0x33));
    held.line.reset();
    QVERIFY(!OpenPort(PortChoice{name, name, 0}));
}

QTEST_GUILESS_MAIN(PortStandInTest)
#include "test_port_stand_in.moc"
