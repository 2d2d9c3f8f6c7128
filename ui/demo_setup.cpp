#include "demo_setup.h"

#include <cstring>

#include "ports/port_stand_in.h"
#include "sim/virtual_panel.h"
#include "storage/utf8.h"

namespace keyloom {

DemoSetup::DemoSetup() = default;

DemoSetup::~DemoSetup() = default;

QString DemoSetup::optionHelp() {
    return tr("Try Keyloom without a panel: a virtual panel inside the program, holding a "
              "sample room, stands behind the chosen COM port for this run only. Nothing is "
              "stored in the settings.");
}

QString DemoSetup::start() {
    m_standIn.reset();
    sim::PanelOptions options;
    // No device node is needed: the window reaches the panel through the port
    // place, as it would a port, on every platform.
    options.inProcess = true;
    m_panel = std::make_unique<sim::VirtualPanel>(options);
    if (const Status started = m_panel->start(); !started) {
        const QString why = FromUtf8(started.error().message);
        // A panel that failed is dropped, so device() and memory() answer empty and placeBehind()
        // places nothing.
        m_panel.reset();
        return tr("The demo panel could not be started: %1").arg(why);
    }
    m_panel->setMemory(SampleRoom());
    return {};
}

void DemoSetup::placeBehind(int portNumber) {
    m_standIn.reset();
    if (m_panel)
        m_standIn = std::make_unique<PortStandIn>(portNumber, m_panel->toolLine(), device());
}

QString DemoSetup::device() const {
    return m_panel ? FromUtf8(m_panel->devicePath()) : QString();
}

SpdImage DemoSetup::memory() const {
    return m_panel ? m_panel->memory() : SpdImage{};
}

SpdImage DemoSetup::SampleRoom() {
    SpdImage image{};
    // Nine blocks of 16 bytes, at 0, 16, …, 128, each opening with two bytes that count up from
    // 0x10 and 0xA0: block 2 gets 0x12 at byte 32 and 0xA2 at byte 33.
    for (std::size_t k = 0; k < 9; ++k) {
        image[16 * k] = static_cast<std::uint8_t>(0x10 + k);
        image[16 * k + 1] = static_cast<std::uint8_t>(0xA0 + k);
    }
    image[144] = 12; // K1: 開機行程1
    image[145] = 14; // K2: 關機行程1
    image[146] = 1;  // K3: 布幕上
    image[152] = 2;  // K9: 布幕下
    image[288] = 1;  // 19200 baud
    const char caption[] = "Room 301 - Hall ";
    // The caption is exactly 16 characters, trailing space included, so the copy fills bytes
    // 160..175 and leaves out the string's terminating zero.
    std::memcpy(image.data() + 160, caption, 16);
    return image;
}

} // namespace keyloom
