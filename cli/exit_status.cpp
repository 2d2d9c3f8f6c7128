#include "exit_status.h"

#include <algorithm>
#include <csignal>

#include "cli/interrupt.h"

namespace keyloom::cli {

int MostSerious(const std::vector<int>& codes) {
    // The losses a code stands for, least first: nothing, a panel that holds
    // something else than it should, a file not saved, a panel not served.
    static constexpr int kRank[] = {kExitOk, kExitDifferent, kExitFile, kExitDevice};
    const auto rank = [](int code) {
        return int(std::find(std::begin(kRank), std::end(kRank), code) - std::begin(kRank));
    };
    int worst = kExitOk;
    for (const int code : codes) {
        if (rank(code) > rank(worst))
            worst = code;
    }
    return worst;
}

int BatchExit(const std::vector<PortReport>& reports, Console& console) {
    if (const int signal = InterruptGuard::signalNumber(); signal != 0) {
        // Only a write that had begun leaves a panel half new; a read or a
        // write stopped before its data frames changed nothing.
        const bool halfWritten = std::any_of(reports.begin(), reports.end(),
                                             [](const PortReport& r) { return r.partlyWritten; });
        const QString by = signal == SIGINT ? QStringLiteral("Ctrl-C")
                                            : QLatin1String(InterruptGuard::signalName());
        console.error(halfWritten ? QStringLiteral("Stopped by %1. A panel whose write was stopped "
                                                   "holds part of the new image: write it again.")
                                        .arg(by)
                                  : QStringLiteral("Stopped by %1.").arg(by));
        return 128 + signal;
    }
    std::vector<int> codes;
    for (const PortReport& report : reports)
        codes.push_back(report.code);
    return MostSerious(codes);
}

} // namespace keyloom::cli
