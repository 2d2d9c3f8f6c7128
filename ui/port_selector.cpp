#include "port_selector.h"

#include <cerrno>

#include <QComboBox>
#include <QLabel>

#include "ports/port_device.h"
#include "ports/port_names.h"
#include "ports/port_open.h"
#include "storage/settings_store.h"
#include "storage/utf8.h"
#include "ui/demo_setup.h"
#include "ui/widgets.h"

namespace keyloom {

namespace {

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
const QString kPortFailed = QString::fromUtf8(kPortNotOpened);

const Error kNotOpen{EBADF, "the port is not open"};

} // namespace

// Stays the same object while ports are opened and closed under it, so the
// transfers are given it once. Only the GUI thread changes the port, and only
// while no transfer runs (the list is disabled then).
class PortSelector::ChosenLine final : public SerialLine {
public:
    explicit ChosenLine(const std::unique_ptr<SerialLine>& open) : m_open(open) {}
    Status purge() override { return m_open ? m_open->purge() : Status(kNotOpen); }
    Status writeByte(std::uint8_t byte) override {
        return m_open ? m_open->writeByte(byte) : Status(kNotOpen);
    }
    // Without it a real port's pauses would start before a frame had left.
    Status drain() override { return m_open ? m_open->drain() : Status(kNotOpen); }
    Result<std::size_t> readFor(std::uint8_t* buf, std::size_t n, std::int64_t timeoutUs) override {
        if (!m_open)
            return kNotOpen;
        return m_open->readFor(buf, n, timeoutUs);
    }
    // The open port's clock: a stand-in's may not be the machine's.
    Clock& clock() override { return m_open ? m_open->clock() : MachineClock(); }

private:
    const std::unique_ptr<SerialLine>& m_open;
};

QString PortSelector::openProblemText(PortOpenFailure failure, const QString& device,
                                      int systemCode) {
    switch (failure) {
    case PortOpenFailure::NoPermission:
#ifdef Q_OS_LINUX
        return tr("You have no permission to use %1. Join the dialout group (sudo "
                  "adduser $USER dialout), then log out and in again.")
            .arg(device);
#else
        return tr("You have no permission to use %1.").arg(device);
#endif
    case PortOpenFailure::Busy:
        return tr("%1 is busy: another program (a Keyloom window, a terminal "
                  "program, keyloom-cli) holds it. Close that, or pick another port.")
            .arg(device);
    case PortOpenFailure::HeldByThisRun:
        return tr("%1 is open in this Keyloom already.").arg(device);
    case PortOpenFailure::NoSuchDevice:
        return tr("%1 does not exist now: is the adapter plugged in? A COM number "
                  "can be pointed at another device in the settings file (Ports/COMn).")
            .arg(device);
    case PortOpenFailure::NoDevice:
        return tr("No port is chosen: pick one in the list.");
    case PortOpenFailure::NotSerialLine:
        return tr("%1 is no serial line: check the port.").arg(device);
    case PortOpenFailure::None:
    case PortOpenFailure::Other:
        break;
    }
    return tr("%1 could not be opened (system error %2): check the adapter and "
              "the port.")
        .arg(device)
        .arg(systemCode);
}

PortSelector::PortSelector(QWidget* window)
    : QObject(window), m_chosen(std::make_unique<ChosenLine>(m_open)) {
    MakeLabel(window, "Label1", QStringLiteral("Com Port"), {16, 17, 57, 13});
    m_portList = new PortList(window, this);
    m_portList->setObjectName(QStringLiteral("ComboBox1"));
    m_portList->setGeometry(72, 14, 81, m_portList->sizeHint().height());
    // Only the user's pick reopens the port; selecting the stored choice does not.
    connect(m_portList, &QComboBox::activated, this, [this] { openChosenPort(); });
    m_statusLabel = MakeLabel(window, "Label18", QString(), {171, 16, 142, 25});
}

PortSelector::~PortSelector() = default;

bool PortSelector::isOpen() const {
    return m_open != nullptr;
}

SerialLine& PortSelector::line() {
    return *m_chosen;
}

void PortSelector::fillList() {
    for (int n = 1; n <= kPortCount; ++n)
        m_portList->addItem(FromUtf8(PortItemText(n)));
    updateItems();
}

void PortSelector::setDemo(DemoSetup* demo) {
    m_demo = demo;
    m_demoDevice = demo ? demo->device() : QString();
}

QString PortSelector::deviceFor(int portNumber) const {
    // The demo's line stands behind its COM number in the port place.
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
            tip += QLatin1Char('\n') + tr("(no such device now)");
        }
        m_portList->setItemData(n - 1, tip, Qt::ToolTipRole);
        m_portList->setItemData(n - 1, exists ? QVariant(present) : QVariant(), Qt::FontRole);
    }
}

QString PortSelector::portName() const {
    return m_portNumber > 0 ? FromUtf8(PortItemText(m_portNumber)) : QString();
}

QString PortSelector::adapter() const {
    return m_device.isEmpty() ? QString() : DescribeAdapter(m_device);
}

void PortSelector::openChosenPort() {
    // The old port is free for other programs before the new one is tried.
    closePort();
    m_portNumber = PortNumberForIndex(m_portList->currentIndex());
    m_device = deviceFor(m_portNumber);
    openPort();
}

void PortSelector::openPort() {
    closePort();
    PortOpening opening =
        OpenPort(PortChoice{FromUtf8(PortItemText(m_portNumber)), m_device, m_portNumber});
    m_open = std::move(opening.line);
    m_statusLabel->setText(isOpen() ? kPortOpen : kPortFailed);
    if (isOpen() && isDemo() && m_device == m_demoDevice) {
        m_statusLabel->setToolTip(
            tr("Demo: a virtual panel inside Keyloom stands behind %1 for this run only (%2). "
               "It holds a sample room; what is written to it is forgotten when Keyloom "
               "closes. Nothing is stored in the settings.")
                .arg(FromUtf8(PortItemText(m_demoPort)), m_device));
        return;
    }
    if (isOpen()) {
        m_statusLabel->setToolTip(m_device);
        return;
    }
    // The status text stays as designed; the tooltip says why and what to do.
    m_statusLabel->setToolTip(
        openProblemText(opening.problem.failure, m_device, opening.problem.error.code));
}

void PortSelector::closePort() {
    m_open.reset();
}

void PortSelector::markLost(const QString& why) {
    closePort();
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
        m_demo->placeBehind(m_demoPort);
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
