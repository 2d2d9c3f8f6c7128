// How the window keeps up while a write runs: a 10 ms timer on the GUI thread,
// and the longest gap between two of its runs from the click until the write
// has ended; what the read-back check adds to a write (against a panel that
// answers at 9600-baud pace); how soon a stop ends a write and a read. Prints
// figures; never fails on time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "sim/virtual_panel.h"
#include "ui/main_window.h"
#include "ui/byte_grid.h"
#include "ui/transfer_controller.h"

using namespace keyloom;
using WallClock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());

    sim::PanelOptions options;
    options.lineTime = true; // the read-back's answer takes its real 533 ms
    sim::VirtualPanel panel(options);
    if (const Status started = panel.start(); !started) {
        std::fprintf(stderr, "virtual panel: %s\n", started.error().message.c_str());
        return 1;
    }
    {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tevrano"),
                    QStringLiteral("Keyloom"));
        s.setValue(QStringLiteral("Ports/COM1"), QString::fromStdString(panel.devicePath()));
        s.setValue(QStringLiteral("ComPortIndex"), 0);
    }
    MainWindow form([](const QString&, const QString&) {});
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);

    double longestGapMs = 0;
    long ticks = 0;
    auto last = WallClock::now();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &form, [&] {
        const auto now = WallClock::now();
        longestGapMs =
            std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++ticks;
    });

    const auto t0 = WallClock::now();
    last = t0;
    timer.start(10);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return !form.transfers().isRunning(); }, 30000);
    timer.stop();
    const double wallMs = std::chrono::duration<double, std::milli>(WallClock::now() - t0).count();

    std::printf("write from the window: %s in %.1f ms\n",
                qPrintable(form.findChild<QLabel*>(QStringLiteral("Label6"))->text()), wallMs);
    std::printf("GUI thread 10 ms timer: %ld runs, longest gap %.1f ms  (target < 50 ms)\n", ticks,
                longestGapMs);
    std::printf("read-back check after the write: %lld ms\n",
                static_cast<long long>(form.transfers().lastCheckMs()));

    {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tevrano"),
                    QStringLiteral("Keyloom"));
        s.setValue(QStringLiteral("VerifyWrites"), QStringLiteral("false"));
    }
    const auto t1 = WallClock::now();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("SpeedButton1")), Qt::LeftButton);
    (void)QTest::qWaitFor([&] { return !form.transfers().isRunning(); }, 30000);
    std::printf("write without the check: %.1f ms\n",
                std::chrono::duration<double, std::milli>(WallClock::now() - t1).count());

    // Stops, asked for while each transfer runs.
    for (const char* name : {"SpeedButton1", "SpeedButton2"}) {
        QTest::mouseClick(form.findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
        // A write is then in a frame pause; a read in its answer's line time.
        QTest::qWait(name == std::string_view("SpeedButton1") ? 1000 : 400);
        const auto asked = WallClock::now();
        form.transfers().requestStop();
        (void)QTest::qWaitFor([&] { return !form.transfers().isRunning(); }, 5000);
        std::printf("%s stopped %.1f ms after the request  (target < 100 ms)\n",
                    name == std::string_view("SpeedButton1") ? "write" : "read",
                    std::chrono::duration<double, std::milli>(WallClock::now() - asked).count());
    }
    return 0;
}
