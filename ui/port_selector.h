#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "link/serial_line.h"

class QComboBox;
class QLabel;
class QWidget;

namespace keyloom {

class DemoSetup;
enum class PortOpenFailure;

// The port: the COM list, the status label beside it, the open port and the
// stored choice. Only the user's pick in the list reopens the port.
class PortSelector : public QObject {
    Q_OBJECT
public:
    // Builds "Com Port", the list and the status label on `window`.
    explicit PortSelector(QWidget* window);
    ~PortSelector() override;

    // `keyloom --demo`: the demo's virtual panel stands behind the COM number
    // chosen at start, for this run only; nothing goes into the settings.
    // Before loadPortChoice().
    void setDemo(DemoSetup* demo);
    bool isDemo() const { return m_demo != nullptr; }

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

    bool isOpen() const;
    const QString& device() const { return m_device; } // what is opened
    QString portName() const;                          // "COM8"; empty before a choice
    QString adapter() const;                           // the adapter behind the device, where known
    // The line of whichever port is open now, for the transfers; while none
    // is, every operation on it fails as "not open".
    SerialLine& line();

    // While a transfer runs the list takes no pick.
    void setListEnabled(bool enabled);

    // Why a port did not open and what to do, in the window's words.
    static QString openProblemText(PortOpenFailure failure, const QString& device, int systemCode);

signals:
    void userMessage(const QString& title, const QString& text);

private:
    class ChosenLine;

    QString deviceFor(int portNumber) const;

    QComboBox* m_portList = nullptr;      // "ComboBox1"
    QLabel* m_statusLabel = nullptr;      // "Label18": open or not; the tooltip says why
    std::unique_ptr<SerialLine> m_open;   // the port while it is open
    std::unique_ptr<ChosenLine> m_chosen; // hands the transfers on to m_open
    int m_portNumber = 0;
    QString m_device;
    bool m_saveProblemTold = false;
    DemoSetup* m_demo = nullptr;
    QString m_demoDevice; // the demo line's name
    int m_demoPort = 0;   // the COM number the demo panel stands behind; 0: none
};

} // namespace keyloom
