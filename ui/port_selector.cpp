#include "port_selector.h"

#include <cerrno>

#include <QComboBox>
#include <QLabel>

#include "link/port_names.h"
#include "storage/port_device.h"
#include "storage/settings_store.h"
#include "storage/utf8.h"
#include "ui/widgets.h"

namespace keyloom {

namespace {

// Why a port did not open and what to do, in the window's words.
QString OpenProblem(const QString& device, int code) {
    switch (code) {
    case EACCES:
    case EPERM:
#ifdef Q_OS_LINUX
        return PortSelector::tr("You have no permission to use %1. Join the dialout group (sudo "
                                "adduser $USER dialout), then log out and in again.")
            .arg(device);
#else
        return PortSelector::tr("You have no permission to use %1.").arg(device);
#endif
    case EBUSY:
        return PortSelector::tr("%1 is busy: another program (a Keyloom window, a terminal "
                                "program, keyloom-cli) holds it. Close that, or pick another port.")
            .arg(device);
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return PortSelector::tr(
                   "%1 does not exist now: is the adapter plugged in? A COM number "
                   "can be pointed at another device in the settings file (Ports/COMn).")
            .arg(device);
    case ENOTTY:
        return PortSelector::tr("%1 is no serial line: check the port.").arg(device);
    default:
        return PortSelector::tr("%1 could not be opened (system error %2): check the adapter and "
                                "the port.")
            .arg(device)
            .arg(code);
    }
}

// The port list reads its items afresh each time it opens, so an adapter
// plugged in or a settings entry edited since start shows without a restart.
class PortList final : public QComboBox {
public:
    PortList(QWidget* parent, PortSelector* selector) : QComboBox(parent), m_selector(selector) {}
    void showPopup() override {
        m_selector->updateItems();
        QComboBox::showPopup();
    }

private:
    PortSelector* m_selector;
};

const QString kPortOpen = QStringLiteral("COM Port 開啟中");
const QString kPortFailed = QStringLiteral("COM Port 無法開啟");
} // namespace

PortSelector::PortSelector(QWidget* window) : QObject(window) {
    MakeLabel(window, "Label1", QStringLiteral("Com Port"), {16, 17, 57, 13});
    m_portList = new PortList(window, this);
    m_portList->setObjectName(QStringLiteral("ComboBox1"));
    m_portList->setGeometry(72, 14, 81, m_portList->sizeHint().height());
    // Only the user's pick reopens the port; selecting the stored choice does not.
    connect(m_portList, &QComboBox::activated, this, [this] { openChosenPort(); });
    m_statusLabel = MakeLabel(window, "Label18", QString(), {171, 16, 142, 25});
}

void PortSelector::fillList() {
    for (int n = 1; n <= kPortCount; ++n)
        m_portList->addItem(FromUtf8(PortItemText(n)));
    updateItems();
}

QString PortSelector::deviceFor(int portNumber) const {
    if (isDemo() && portNumber == m_demoPort)
        return m_demoDevice;
    return DeviceForPort(portNumber);
}

void PortSelector::updateItems() {
    QFont present = m_portList->font();
    present.setBold(true);
    for (int n = 1; n <= kPortCount && n <= m_portList->count(); ++n) {
        const QString device = deviceFor(n);
        const bool exists = DeviceExists(device);
        QString tip = device;
        if (isDemo() && n == m_demoPort) {
            tip += QLatin1Char('\n') + tr("(the demo panel, for this run only)");
        } else if (exists) {
            if (const QString adapter = DescribeAdapter(device); !adapter.isEmpty())
                tip += QLatin1Char('\n') + adapter;
        } else {
#ifdef Q_OS_LINUX
            tip += QLatin1Char('\n') + tr("(no such device now)");
#endif
        }
        m_portList->setItemData(n - 1, tip, Qt::ToolTipRole);
        m_portList->setItemData(n - 1, exists ? QVariant(present) : QVariant(), Qt::FontRole);
    }
}

void PortSelector::openChosenPort() {
    const int n = PortNumberForIndex(m_portList->currentIndex());
    // The old port is free for other programs before the new one is tried.
    m_port.close();
    m_path = FromUtf8(PortPath(n));
    m_device = deviceFor(n);
    openPort();
}

void PortSelector::openPort() {
    const Status opened = m_port.open(m_device.toStdString());
    m_opened = opened.ok();
    m_statusLabel->setText(m_opened ? kPortOpen : kPortFailed);
    if (m_opened && isDemo() && m_device == m_demoDevice) {
        m_statusLabel->setToolTip(
            tr("Demo: a virtual panel inside Keyloom stands behind %1 for this run only (%2). "
               "It holds a sample room; what is written to it is forgotten when Keyloom "
               "closes. Nothing is stored in the settings.")
                .arg(FromUtf8(PortItemText(m_demoPort)), m_device));
        return;
    }
    if (m_opened) {
        m_statusLabel->setToolTip(m_device);
        return;
    }
    // The status text stays as designed; the tooltip says why and what to do.
    m_statusLabel->setToolTip(OpenProblem(m_device, opened.error().code));
}

void PortSelector::closePort() {
    m_port.close();
}

void PortSelector::markLost(const QString& why) {
    m_port.close();
    m_opened = false;
    m_statusLabel->setText(kPortFailed);
    m_statusLabel->setToolTip(
        why + QLatin1Char('\n') +
        tr("Plug the adapter in again and pick the port in the list to open it anew."));
}

void PortSelector::setListEnabled(bool enabled) {
    m_portList->setEnabled(enabled);
}

void PortSelector::loadPortChoice() {
    const SettingsStore store;
    if (store.readProblem()) {
        // Told once: the store's refusal to keep the choice, which follows from
        // the same file, is part of this.
        m_saveProblemTold = true;
        emit userMessage(
            tr("Settings not readable"),
            tr("Keyloom cannot read its settings file, so the port chosen last time and the "
               "devices set for the COM numbers (Ports/COMn) are unknown: COM1 is chosen, and "
               "every COM number stands for its default device, which may be another panel "
               "than before.\n\n%1\n\nCheck that this file can be read.")
                .arg(store.location()));
    }
    const std::optional<int> stored = store.comPortIndex();
    if (isDemo()) {
        // The demo needs a port to stand behind and stores nothing: a missing or
        // unusable choice means COM1 for this run.
        const bool usable = stored && *stored >= 0 && *stored < m_portList->count();
        m_portList->setCurrentIndex(usable ? *stored : 0);
        m_demoPort = PortNumberForIndex(m_portList->currentIndex());
        updateItems();
        return;
    }
    if (stored) {
        // No range check: an index outside the list leaves nothing selected.
        m_portList->setCurrentIndex(*stored);
        return;
    }
    m_portList->setCurrentIndex(0);
    savePortChoice();
}

void PortSelector::savePortChoice() {
    if (isDemo())
        return;
    const SettingsStore store;
    const Status saved = store.setComPortIndex(m_portList->currentIndex());
    if (saved || m_saveProblemTold)
        return;
    m_saveProblemTold = true;
    emit userMessage(
        tr("Port choice not stored"),
        tr("Keyloom could not store the chosen port, so the next start will not "
           "find it chosen again.\n\n%1\n\nCheck that this file or its folder can be written.")
            .arg(store.location()));
}

} // namespace keyloom
