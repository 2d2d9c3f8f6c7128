#include "port_stand_in.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace keyloom {

struct PortStandIn::Entry {
    int number = 0;
    QString name;
    std::shared_ptr<SerialLine> line;
    // Set by ClaimStandIn and cleared by ~ClaimedLine, so at most one claimed line exists per
    // entry.
    bool inUse = false; // under the registry's mutex
};

namespace {

// The stand-ins of this run, latest last. Entries leave with their PortStandIn.
class StandIns {
public:
    static StandIns& instance() {
        static StandIns standIns;
        return standIns;
    }
    std::mutex mutex;
    std::vector<std::shared_ptr<PortStandIn::Entry>> entries;

    // Under `mutex`.
    std::shared_ptr<PortStandIn::Entry> byNumber(int number) const {
        // The scan runs newest to oldest, so the most recently registered match is returned.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if ((*it)->number == number)
                return *it;
        return nullptr;
    }
    std::shared_ptr<PortStandIn::Entry> byName(const QString& name) const {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if ((*it)->name == name)
                return *it;
        return nullptr;
    }
};

// The claimed line: hands every call on, and frees the stand-in when let go.
// It keeps the line alive even when the stand-in is withdrawn meanwhile.
class ClaimedLine final : public SerialLine {
public:
    explicit ClaimedLine(std::shared_ptr<PortStandIn::Entry> entry)
        : m_entry(std::move(entry)), m_line(m_entry->line) {}
    ~ClaimedLine() override {
        StandIns& standIns = StandIns::instance();
        std::lock_guard lock(standIns.mutex);
        m_entry->inUse = false;
    }
    ClaimedLine(const ClaimedLine&) = delete;
    ClaimedLine& operator=(const ClaimedLine&) = delete;

    Status purge() override { return m_line->purge(); }
    Status writeByte(std::uint8_t byte) override { return m_line->writeByte(byte); }
    Status drain() override { return m_line->drain(); }
    Result<std::size_t> readFor(std::uint8_t* buf, std::size_t n, std::int64_t timeoutUs) override {
        return m_line->readFor(buf, n, timeoutUs);
    }
    Clock& clock() override { return m_line->clock(); }

private:
    std::shared_ptr<PortStandIn::Entry> m_entry;
    // A separate copy of the line pointer: the line outlives both the entry and its PortStandIn
    // while claimed.
    std::shared_ptr<SerialLine> m_line;
};

} // namespace

PortStandIn::PortStandIn(int number, std::shared_ptr<SerialLine> line, QString name)
    : m_entry(std::make_shared<Entry>()) {
    m_entry->number = number;
    m_entry->name = std::move(name);
    m_entry->line = std::move(line);
    StandIns& standIns = StandIns::instance();
    std::lock_guard lock(standIns.mutex);
    standIns.entries.push_back(m_entry);
}

PortStandIn::~PortStandIn() {
    StandIns& standIns = StandIns::instance();
    std::lock_guard lock(standIns.mutex);
    std::erase(standIns.entries, m_entry);
}

int PortStandIn::number() const {
    return m_entry->number;
}

const QString& PortStandIn::name() const {
    return m_entry->name;
}

QString StandInNameFor(int number) {
    StandIns& standIns = StandIns::instance();
    std::lock_guard lock(standIns.mutex);
    const auto entry = standIns.byNumber(number);
    // Returns only the name; the line itself is reached through ClaimStandIn.
    return entry ? entry->name : QString();
}

bool IsStandInName(const QString& device) {
    if (device.isEmpty())
        return false;
    StandIns& standIns = StandIns::instance();
    std::lock_guard lock(standIns.mutex);
    return standIns.byName(device) != nullptr;
}

StandInClaim ClaimStandIn(const QString& device) {
    StandInClaim claim;
    if (device.isEmpty())
        return claim;
    StandIns& standIns = StandIns::instance();
    std::shared_ptr<PortStandIn::Entry> entry;
    {
        std::lock_guard lock(standIns.mutex);
        entry = standIns.byName(device);
        if (!entry)
            return claim;
        claim.found = true;
        // `found` is true but no line is given; OpenPort reports this as held by this run.
        if (entry->inUse)
            return claim;
        entry->inUse = true;
    }
    claim.line = std::make_unique<ClaimedLine>(std::move(entry));
    // A new user starts on a quiet line, as on a port just opened.
    (void)claim.line->purge();
    return claim;
}

} // namespace keyloom
