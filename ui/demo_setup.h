#pragma once

#include <memory>

#include <QCoreApplication>
#include <QString>

#include "core/spd_image.h"

namespace keyloom {

namespace sim {
class VirtualPanel;
}

// `keyloom --demo`: a virtual panel inside the program, on a pseudo-terminal of
// its own, so Keyloom can be tried without the hardware. It holds a sample room
// until a write replaces it, and forgets everything when the program ends.
// Linux only: the virtual panel needs pseudo-terminals.
class DemoSetup {
    Q_DECLARE_TR_FUNCTIONS(keyloom::DemoSetup)
public:
    DemoSetup();
    ~DemoSetup(); // stops the panel
    DemoSetup(const DemoSetup&) = delete;
    DemoSetup& operator=(const DemoSetup&) = delete;

    static QString optionHelp();

    // Starts the panel; empty on success, else why not, in the window's language.
    QString start();
    QString device() const; // the pseudo-terminal the window opens
    SpdImage memory() const;

    // A small room: power-on and shutdown sequences, the screen, 19200 baud.
    static SpdImage SampleRoom();

private:
    std::unique_ptr<sim::VirtualPanel> m_panel;
};

} // namespace keyloom
