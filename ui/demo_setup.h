#pragma once

#include <memory>

#include <QCoreApplication>
#include <QString>

#include "core/spd_image.h"

namespace keyloom {

class PortStandIn;

namespace sim {
class VirtualPanel;
}

// `keyloom --demo`: a virtual panel inside the program, on an in-process line
// that stands behind the chosen COM number, so Keyloom can be tried without
// the hardware on every platform. It holds a sample room until a write
// replaces it, and forgets everything when the program ends.
class DemoSetup {
    Q_DECLARE_TR_FUNCTIONS(keyloom::DemoSetup)
public:
    DemoSetup();
    ~DemoSetup(); // takes the line from its COM number, then stops the panel
    DemoSetup(const DemoSetup&) = delete;
    DemoSetup& operator=(const DemoSetup&) = delete;

    static QString optionHelp();

    // Starts the panel; empty on success, else why not, in the window's language.
    QString start();
    // Puts the panel's line behind COM `portNumber` for this run (the window
    // decides which, once it knows the stored choice); again: behind another.
    void placeBehind(int portNumber);
    QString device() const; // the line's name, what the window opens
    SpdImage memory() const;

    // A small room: power-on and shutdown sequences, the screen, 19200 baud.
    static SpdImage SampleRoom();

private:
    std::unique_ptr<sim::VirtualPanel> m_panel;
    std::unique_ptr<PortStandIn> m_standIn; // goes before the panel
};

} // namespace keyloom
