#pragma once

#include <QObject>
#include <QString>

#include "link/serial_port.h"

class QComboBox;
class QLabel;
class QWidget;

namespace keyloom {

// The port: the COM list, the status label beside it, the open serial port and
// the stored choice. Only the user's pick in the list reopens the port.
class PortSelector : public QObject {
    Q_OBJECT
public:
    // Builds "Com Port", the list and the status label on `window`.
    explicit PortSelector(QWidget* window);

    // `keyloom --demo`: `device` (the in-process virtual panel) stands behind the
    // COM number chosen at start, for this run only; nothing goes into the settings.
    // Before loadPortChoice().
    void setDemoDevice(const QString& device) { m_demoDevice = device; }
    bool isDemo() const { return !m_demoDevice.isEmpty(); }

    void fillList(); // COM1..COM49, each with its device as tooltip
    // The mapping, the settings' Ports entries and the devices read afresh:
    // items whose device exists are bold, tooltips name device and adapter.
    void updateItems();
    void loadPortChoice(); // selects the stored index (storing 0 when there is none)
    void savePortChoice(); // stores the selected index; a refusal is told once
    void openChosenPort(); // closes the port, then opens the selected one
    void openPort();       // opens the current device and shows how that went
    void closePort();
    // The device went away under a transfer: the port is closed and says so.
    void markLost(const QString& why);

    bool isOpen() const { return m_opened; }
    const QString& path() const { return m_path; }     // "\\.\COMn"
    const QString& device() const { return m_device; } // what is opened
    SerialPort& port() { return m_port; }

    // While a transfer runs the list takes no pick.
    void setListEnabled(bool enabled);

signals:
    void userMessage(const QString& title, const QString& text);

private:
    QString deviceFor(int portNumber) const;

    QComboBox* m_portList = nullptr; // "ComboBox1"
    QLabel* m_statusLabel = nullptr; // "Label18": open or not; the tooltip says why
    SerialPort m_port;
    QString m_path;
    QString m_device;
    bool m_opened = false;
    bool m_saveProblemTold = false;
    QString m_demoDevice;
    int m_demoPort = 0; // the COM number the demo panel stands behind; 0: none
};

} // namespace keyloom
